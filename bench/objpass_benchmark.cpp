// The object render pass of the demo level's view, and the GS raster of the same frames against
// Mesa's llvmpipe (EGL surfaceless) drawing the same primitives.
//
// The built game runs the demo level headless and unpaced with "+traceobjectpass", which prints
// the time of each frame's object pass (cull, level of detail, light choice, lighting and the
// building of the chains; the chains are sent and rasterized after it, so the GS is not in it),
// and records its GS packets with --gs-dump. The pass runs on the console's main thread alone.
//
// The dump is then played through the GS stand-in on this thread (unthreaded, no band workers)
// three times, a frame running from one clear of the screen to the next, each timed by this
// thread's CPU time, with every primitive the GS draws recorded. llvmpipe (LP_NUM_THREADS=0)
// draws each frame's primitives as it ends (Gouraud colours, depth test, blending and fog where
// the GS had them, and a checker texture of its own where the GS sampled one), timed the same
// way. Before a ratio is printed the last frame's two pictures must cover the same pixels within
// the tolerance of bench/Coverage.h; both are written beside the program as PNG files.
#include "bench/Stats.h"
#include "bench/Coverage.h"
#include "bench/DumpPeer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Gs/GsDump.h"
#include "ConsoleSdk/Host/Png.h"

namespace fs = std::filesystem;

namespace {

using benchstats::Mean;
using benchstats::Median;

using dumppeer::Mapped;
using dumppeer::Peer;
using dumppeer::Picture;
using dumppeer::Player;

constexpr int kFrames = 150;       // the game's run
constexpr int kSettleFrames = 60;  // loading and the camera settling, left out of the figures

// ---- The game's run --------------------------------------------------------------------------------

struct PassTimes {
    std::vector<double> micros;
    std::vector<int> objects;
};

bool RunGame(const fs::path& build, const fs::path& dump, PassTimes& out) {
    const std::string command = "'" + (build / "talvo").string() + "' --disc '" + (build / "disc").string() +
                                "' --headless --unpaced --frames " + std::to_string(kFrames) +
                                " --gs-dump '" + dump.string() +
                                "' -- +traceobjectpass +level '\"Levels/Demo.lvl\"' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    char line[512];
    int frame = 0;
    while (std::fgets(line, sizeof line, p)) {
        unsigned us = 0;
        int objects = 0;
        if (std::sscanf(line, "objectpass %u us %d objects", &us, &objects) != 2) continue;
        if (++frame <= kSettleFrames) continue;
        out.micros.push_back(double(us));
        out.objects.push_back(objects);
    }
    return pclose(p) == 0 && !out.micros.empty();
}

}  // namespace

int main(int, char** argv) {
    // The program lies in the build's bench folder; the game and its disc one folder up.
    const fs::path build = fs::weakly_canonical(fs::absolute(argv[0])).parent_path().parent_path();
    const fs::path dump =
        fs::temp_directory_path() / ("objpass_benchmark-" + std::to_string(getpid()) + ".gsd");
    PassTimes pass;
    const bool ran = RunGame(build, dump, pass);
    Mapped file(dump);
    fs::remove(dump);  // the mapping stays
    if (!ran || !file.data) {
        std::printf("the game's run failed (is %s built?)\n", (build / "talvo").c_str());
        return 1;
    }
    std::printf("demo level, %d headless frames, the first %d left out\n", kFrames, kSettleFrames);
    std::printf("object render pass: %.1f us a frame (median %.1f, %zu frames, %.0f objects in view)\n",
                Mean(pass.micros), Median(pass.micros), pass.micros.size(),
                Mean(std::vector<double>(pass.objects.begin(), pass.objects.end())));

    setenv("LP_NUM_THREADS", "0", 1);
    Peer peer;
    if (!peer.Open()) {
        std::printf("llvmpipe (EGL surfaceless) is not available\n");
        return 0;
    }
    // The dump is played three times; the pictures of the last frame are compared.
    Player player{peer, kSettleFrames};
    std::string error;
    if (!dumppeer::PlayRounds(file, player, 3, &error)) {
        std::printf("the dump could not be played: %s\n", error.c_str());
        return 1;
    }
    // The last frame, unfinished in the dump's end, is complete on both sides for the comparison.
    const std::vector<uint32_t> lastOurs = Picture(sdk::gs::RegisterValue(sdk::gs::FRAME_1));
    peer.Prepare(player.current);
    peer.Draw();
    const std::vector<uint32_t> lastTheirs = peer.Image();
    {
        std::vector<uint32_t> a = lastOurs, b = lastTheirs;
        for (uint32_t& px : a) px |= 0xFF000000u;
        for (uint32_t& px : b) px |= 0xFF000000u;
        sdk::host::WritePng("objpass_ours.png", a.data(), 640, 448);
        sdk::host::WritePng("objpass_llvmpipe.png", b.data(), 640, 448);
    }
    const std::vector<double>& ours = player.ours;
    const std::vector<double>& theirs = player.theirs;
    if (ours.empty()) {
        std::printf("the dump has no frames after the first %d\n", kSettleFrames);
        return 1;
    }
    std::printf(
        "GS raster, one thread, %zu frames: ours %.0f us a frame (median %.0f), llvmpipe %.0f us (median "
        "%.0f), %.0f triangles a frame (%s)\n",
        ours.size() / 3, 1e6 * Mean(ours), 1e6 * Median(ours), 1e6 * Mean(theirs), 1e6 * Median(theirs),
        player.triangles / double(theirs.size()), peer.Renderer());
    if (SameCoverage(lastOurs, lastTheirs))
        std::printf("  ratio (ours / llvmpipe, frames a second): %.2f\n", Mean(theirs) / Mean(ours));
    else
        std::printf("  no ratio: the pictures differ\n");
    peer.Close();
    return 0;
}
