// The world pass of the demo level's view: the built game runs the demo level headless and unpaced
// and writes, for every frame in world view, the main thread's processor time from the landscape's
// RenderBegin to its RenderEnd (the vis walk, the scene-graph queries, the layers' splats, the
// objects by model, the held translucent objects and particles, the chains handed to the chips);
// the GS rasterises on its own thread and is not counted. The same run records a GS dump, which is
// then played twice through the GS stand-in on this thread, each frame (from one clear to the
// next) timed by this thread's CPU time, while llvmpipe (LP_NUM_THREADS=0) draws the primitives
// the GS recorded for the frame, timed the same way (bench/DumpPeer.h). The ratio is printed only
// when the last frame's two pictures cover the same pixels (bench/Coverage.h); both are written
// beside the program as PNG files.
//
//   world_benchmark [FRAMES]     (default 300; the level shows from about frame 40)
//
// The figures are over the frames after the level shows (frame 90 on), in microseconds.
#include "bench/Stats.h"
#include "bench/Coverage.h"
#include "bench/DumpPeer.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Host/Png.h"
#include "ConsoleSdk/KernelHost.h"

namespace {

using benchstats::Mean;
using benchstats::Median;

namespace fs = std::filesystem;

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

}  // namespace

int main(int argc, char** argv) {
    sdk::HostMemoryScope host;  // the dump is far larger than the console heap
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    if (frames < 120) {
        std::fprintf(stderr, "world_benchmark: at least 120 frames\n");
        return 2;
    }
    const fs::path dir = fs::temp_directory_path() / ("talvo-world-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path times = dir / "times.txt", dump = dir / "gs.dump";
    const std::string command = "TALVO_WORLD_PASS_TIMES='" + times.string() +
                                "' " TALVO_BINARY_DIR "/talvo --headless --unpaced --disc " TALVO_BINARY_DIR
                                "/disc --frames " +
                                std::to_string(frames) + " --gs-dump '" + dump.string() +
                                "' -- +level '\"Levels/Demo.lvl\"' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "world_benchmark: the game run failed: %s\n", command.c_str());
        fs::remove_all(dir);
        return 1;
    }
    std::vector<double> world;
    {
        std::ifstream in(times);
        for (double us; in >> us;) world.push_back(us);
    }
    const size_t skip = 90;
    if (world.size() <= skip) {
        std::fprintf(stderr, "world_benchmark: only %zu frames in world view\n", world.size());
        fs::remove_all(dir);
        return 1;
    }
    world.erase(world.begin(), world.begin() + skip);

    dumppeer::Mapped file(dump);
    fs::remove_all(dir);  // the mapping stays
    std::printf("world pass of the demo level's view, main thread, GS raster excluded (%zu frames):\n",
                world.size());
    std::printf("  median %8.0f us a frame   90th percentile %8.0f us   target under 3300 us\n",
                Median(world), Percentile(world, 0.9));
    if (!file.data) {
        std::fprintf(stderr, "world_benchmark: no GS dump\n");
        return 1;
    }
    setenv("LP_NUM_THREADS", "0", 1);
    dumppeer::Peer peer;
    if (!peer.Open()) {
        std::printf("llvmpipe (EGL surfaceless) is not available\n");
        return 0;
    }
    dumppeer::Player player{peer, static_cast<int>(skip)};
    std::string error;
    if (!dumppeer::PlayRounds(file, player, 2, &error)) {
        std::fprintf(stderr, "world_benchmark: %s\n", error.c_str());
        return 1;
    }
    if (player.ours.empty()) {
        std::fprintf(stderr, "world_benchmark: the dump has no frames after the first %zu\n", skip);
        return 1;
    }
    // The last frame, unfinished in the dump's end, is complete on both sides for the comparison.
    const std::vector<uint32_t> lastOurs = dumppeer::Picture(sdk::gs::RegisterValue(sdk::gs::FRAME_1));
    peer.Prepare(player.current);
    peer.Draw();
    const std::vector<uint32_t> lastTheirs = peer.Image();
    {
        std::vector<uint32_t> a = lastOurs, b = lastTheirs;
        for (uint32_t& px : a) px |= 0xFF000000u;
        for (uint32_t& px : b) px |= 0xFF000000u;
        sdk::host::WritePng("world_ours.png", a.data(), 640, 448);
        sdk::host::WritePng("world_llvmpipe.png", b.data(), 640, 448);
    }
    std::printf(
        "GS raster of the same frames, one thread, %zu frames: ours %.0f us a frame (median %.0f), llvmpipe "
        "%.0f us (median %.0f), %.0f triangles a frame (%s)\n",
        player.ours.size() / 2, 1e6 * Mean(player.ours), 1e6 * Median(player.ours), 1e6 * Mean(player.theirs),
        1e6 * Median(player.theirs), player.triangles / double(player.theirs.size()), peer.Renderer());
    if (SameCoverage(lastOurs, lastTheirs))
        std::printf("  ratio (ours / llvmpipe, frames a second): %.2f\n",
                    Mean(player.theirs) / Mean(player.ours));
    else
        std::printf("  no ratio: the pictures differ\n");
    peer.Close();
    return 0;
}
