// The world pass with 30 shadow casters against the same pass without shadows: thirty crates
// circling over the ground and a platform with holes, drawn by the real world pass, renderer,
// vector unit and GS stand-in (the shadow suites' world, tests/Engine/Light/ShadowTestSupport.h,
// hosted by GoogleTest).
//
// Main CPU: the processor time of this thread for a frame (the shadow update, the maps' images,
// their projection onto the landscape, then the world pass), the GS rasterising on its own thread
// (one raster thread) and timed apart by its busy time. Blocks of frames with and without shadows
// alternate, so that both share the machine's load; the shadow cost is the difference.
//
// GS: a GS dump of each kind of frame is played through the GS stand-in on this thread, each frame
// (from one vertical blank to the next) timed by this thread's CPU time, while Mesa's llvmpipe
// (LP_NUM_THREADS=0) draws the primitives the GS recorded for it (bench/DumpPeer.h), timed the same
// way. The maps' images are drawn by the peer onto its one screen, where ours draws them into
// their own targets: every frame's pictures are compared outside the corner square the maps
// cover, and a ratio is printed only when all of them cover the same pixels there
// (bench/Coverage.h).
#include "bench/Stats.h"
#include "bench/Coverage.h"
#include "bench/DumpPeer.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ConsoleSdk/Gs/GsDump.h"
#include "ConsoleSdk/Host/Png.h"
#include "ConsoleSdk/KernelHost.h"
#include "Engine/Light/ShadowTestSupport.h"

namespace {
namespace shadow_benchmark_cpp {

using benchstats::Mean;
using benchstats::Median;

using namespace shadowtest;
namespace fs = std::filesystem;

constexpr int kCasters = 30;
constexpr int kRounds = 4, kSettle = 10, kBlock = 60;  // frames of each kind a round
constexpr int kDumpFrames = 40;
constexpr int kMapSize = 128;  // the object pass's maps: drawn at the corner of their targets

// The picture with the maps' corner square cleared.
std::vector<uint32_t> OutsideMaps(std::vector<uint32_t> px) {
    for (int y = 0; y < kMapSize; ++y)
        for (int x = 0; x < kMapSize; ++x) px[size_t(y) * 640 + size_t(x)] = 0;
    return px;
}

// A dump's frames, from one vertical blank to the next, played by ours and drawn by the peer, and
// each frame's pictures compared; the first that differs (or the last) is kept for its files.
struct Played {
    std::vector<double> ours, theirs;
    double triangles = 0;
    int frames = 0, compared = 0, differ = 0;
    std::vector<uint32_t> keptOurs, keptTheirs;
};

// `screens` holds the frame buffer (a FRAME value) each frame of the dump drew into.
bool Play(const dumppeer::Mapped& file, dumppeer::Peer& peer, const std::vector<uint64_t>& screens,
          Played& out, std::string* error) {
    sdk::gs::SetThreaded(false);
    sdk::gs::SetRasterThreads(1);
    if (!sdk::gs::RestoreDumpStart(file.data, file.size)) {
        *error = "not a GS dump";
        return false;
    }
    dumppeer::Frame current;
    current.memory = sdk::gs::LocalMemoryBytes();
    sdk::gs::SetPrimitiveRecorder(&dumppeer::RecordInto, &current);
    double start = dumppeer::ThreadSeconds();
    int frame = 0;
    size_t at = sdk::gs::kDumpHeaderBytes;
    const bool ok = sdk::gs::PlayDumpRecords(
        file.data, file.size, &at,
        [&] {
            const double ours = dumppeer::ThreadSeconds() - start;
            // The first frame of a dump also brings the textures the frames share.
            if (frame > 0 && !current.primitives.empty() && size_t(frame) < screens.size()) {
                out.ours.push_back(ours);
                peer.Prepare(current);
                out.triangles += double(peer.Triangles());
                out.theirs.push_back(peer.Draw(1));
                const uint64_t screen = screens[size_t(frame)];
                const std::vector<uint32_t> mine = dumppeer::Picture(screen);
                const std::vector<uint32_t> theirs = peer.Image(uint32_t(screen & 511));
                const bool same = SameCoverage(OutsideMaps(mine), OutsideMaps(theirs), false);
                ++out.compared;
                if (out.differ == 0) out.keptOurs = mine, out.keptTheirs = theirs;
                out.differ += same ? 0 : 1;
            }
            ++frame;
            current.Clear();
            start = dumppeer::ThreadSeconds();
            return true;
        },
        error);
    sdk::gs::SetPrimitiveRecorder(nullptr, nullptr);
    out.frames = frame;
    return ok;
}

class ShadowBenchmark : public ShadowWorld {
protected:
    void Place() {
        ASSERT_NO_FATAL_FAILURE(BuildLand(nlohmann::json::array({{1, 1, 3, 3}, {5, 2, 6, 6}}), 55.0));
        walkers = AddWalkers(kCasters);
        g_GameState.SetShadowDepth(200, 400, 24, 150);
        Look(VECTOR3D(16 * E, 12000.0f, 28 * E), VECTOR3D(16 * E, 0.0f, 14 * E));
    }

    // One frame of the walk with or without shadows: the main thread's CPU time and the GS's busy
    // time, in seconds.
    void Frame(bool shadows, double* main, double* gs) {
        g_Settings.graphics.iShadowSetting = shadows ? 3 : 0;
        MoveWalkers(walkers, clock);
        ++clock;
        const uint64_t before = sdk::gs::Times().busyNs;
        const double t0 = dumppeer::ThreadSeconds();
        DrawFrame();
        *main = dumppeer::ThreadSeconds() - t0;
        sdk::gs::Sync();
        *gs = double(sdk::gs::Times().busyNs - before) * 1e-9;
        sdk::gs::StepVblank();  // a frame's end in a dump
    }

    int Shadows() const { return g_Shadows.NumShadows(); }

    std::vector<Walker> walkers;
    int clock = 0;
};

TEST_F(ShadowBenchmark, ThirtyCastersAgainstNoShadows) {
    ASSERT_NO_FATAL_FAILURE(Place());
    sdk::gs::SetThreaded(true);
    sdk::gs::SetRasterThreads(1);
    std::vector<double> main[2], gs[2];
    double shadowsInView = 0;
    double m = 0, g = 0;
    for (int round = 0; round < kRounds; ++round)
        for (int kind = 0; kind < 2; ++kind) {
            const bool shadows = (round + kind) % 2 == 0;
            for (int f = 0; f < kSettle; ++f) Frame(shadows, &m, &g);
            for (int f = 0; f < kBlock; ++f) {
                Frame(shadows, &m, &g);
                main[shadows].push_back(m);
                gs[shadows].push_back(g);
                if (shadows) shadowsInView += Shadows();
            }
        }
    ASSERT_FALSE(main[1].empty());
    std::printf(
        "the world pass over a 32 x 32 ground and a platform with holes, %d crates circling, %zu "
        "frames of each kind:\n",
        kCasters, main[1].size());
    std::printf(
        "  with shadows (%.1f shadows a frame): main CPU %.0f us a frame (median %.0f), GS %.0f us "
        "(median %.0f)\n",
        shadowsInView / double(main[1].size()), 1e6 * Mean(main[1]), 1e6 * Median(main[1]), 1e6 * Mean(gs[1]),
        1e6 * Median(gs[1]));
    std::printf("  without shadows: main CPU %.0f us a frame (median %.0f), GS %.0f us (median %.0f)\n",
                1e6 * Mean(main[0]), 1e6 * Median(main[0]), 1e6 * Mean(gs[0]), 1e6 * Median(gs[0]));
    std::printf("  the shadows' cost: main CPU %.0f us a frame, GS %.0f us a frame\n",
                1e6 * (Mean(main[1]) - Mean(main[0])), 1e6 * (Mean(gs[1]) - Mean(gs[0])));

    // The dumps: each kind of frame recorded, then played beside the peer. The stand-in's and the
    // peer's own allocations (Mesa's compiler among them) are no console memory.
    setenv("LP_NUM_THREADS", "0", 1);
    dumppeer::Peer peer;
    bool open;
    {
        sdk::HostMemoryScope host;
        open = peer.Open();
    }
    if (!open) {
        std::printf("llvmpipe (EGL surfaceless) is not available\n");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("talvo-shadow-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const bool shadows : {true, false}) {
        for (int f = 0; f < kSettle; ++f) Frame(shadows, &m, &g);
        const fs::path path = dir / (shadows ? "shadows.gsd" : "plain.gsd");
        bool started;
        {
            sdk::HostMemoryScope host;
            started = sdk::gs::StartDump(path.string());
        }
        ASSERT_TRUE(started);
        std::vector<uint64_t> screens;
        for (int f = 0; f < kDumpFrames; ++f) {
            Frame(shadows, &m, &g);
            screens.push_back(frame);
        }
        sdk::gs::Sync();
        bool stopped;
        {
            sdk::HostMemoryScope host;
            stopped = sdk::gs::StopDump();
        }
        ASSERT_TRUE(stopped);
        sdk::HostMemoryScope host;
        Played played;
        std::string error;
        {
            dumppeer::Mapped file(path);
            ASSERT_NE(file.data, nullptr);
            ASSERT_TRUE(Play(file, peer, screens, played, &error)) << error;
        }
        ASSERT_FALSE(played.ours.empty());
        {
            std::vector<uint32_t> a = played.keptOurs, b = played.keptTheirs;
            for (uint32_t& px : a) px |= 0xFF000000u;
            for (uint32_t& px : b) px |= 0xFF000000u;
            const std::string name = shadows ? "shadows" : "plain";
            sdk::host::WritePng("shadow_" + name + "_ours.png", a.data(), 640, 448);
            sdk::host::WritePng("shadow_" + name + "_llvmpipe.png", b.data(), 640, 448);
        }
        std::printf(
            "GS raster %s shadows, one thread, %zu frames: ours %.0f us a frame (median %.0f), llvmpipe "
            "%.0f us (median %.0f), %.0f triangles a frame (%s)\n",
            shadows ? "with" : "without", played.ours.size(), 1e6 * Mean(played.ours),
            1e6 * Median(played.ours), 1e6 * Mean(played.theirs), 1e6 * Median(played.theirs),
            played.triangles / double(played.theirs.size()), peer.Renderer());
        SameCoverage(OutsideMaps(played.keptOurs), OutsideMaps(played.keptTheirs));
        std::printf("  %d frames compared, %d differ (the files show the first that differs, or the last)\n",
                    played.compared, played.differ);
        if (played.frames != kDumpFrames)
            std::printf("  no ratio: the dump held %d frames, not %d\n", played.frames, kDumpFrames);
        else if (played.differ == 0)
            std::printf("  ratio (ours / llvmpipe, frames a second): %.2f\n",
                        Mean(played.theirs) / Mean(played.ours));
        else
            std::printf("  no ratio: the pictures differ\n");
        // The played dump left the GS as at its end: the world pass goes on threaded.
        sdk::gs::SetThreaded(true);
    }
    {
        sdk::HostMemoryScope host;
        peer.Close();
    }
    fs::remove_all(dir);
    sdk::gs::SetThreaded(false);
}

}  // namespace shadow_benchmark_cpp
}  // namespace
