// The object render pass of the demo level's view, and the GS raster of the same frames against
// Mesa's llvmpipe (EGL surfaceless) drawing the same primitives.
//
// The built game runs the demo level headless and unpaced with "+traceobjectpass", which prints
// the time of each frame's object pass (cull, level of detail, light choice, lighting and the
// building of the chains; the chains are sent and rasterized after it, so the GS is not in it),
// and records its GS packets with --gs-dump. The pass runs on the console's main thread alone.
//
// The dump is then replayed (bench/DumpPeer.h): llvmpipe draws each frame's recorded primitives
// (Gouraud colours, depth test, blending and fog where the GS had them, the textures the GS
// sampled), every frame's two pictures must cover the same pixels within the tolerance of
// bench/Coverage.h for a ratio to be printed, and the GS stand-in plays the decoded dump three
// times with nothing recorded, each frame timed alone (its best). With THREADS 1 both run on this
// thread, timed by its CPU time; with more, on that many threads each, timed by the wall clock.
// The first differing frame's pictures (or the last frame's) are written as PNG files.
//
//   objpass_benchmark [THREADS]     (default 1)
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
#include "ConsoleSdk/KernelHost.h"

namespace fs = std::filesystem;

namespace {

using benchstats::Mean;
using benchstats::Median;

using dumppeer::Mapped;
using dumppeer::Peer;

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

int main(int argc, char** argv) {
    sdk::HostMemoryScope host;  // the replay's records are far larger than the console heap
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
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

    setenv("LP_NUM_THREADS", std::to_string(threads > 1 ? threads : 0).c_str(), 1);
    Peer peer;
    if (!peer.Open()) {
        std::printf("llvmpipe (EGL surfaceless) is not available\n");
        return 0;
    }
    dumppeer::Dump decoded;
    dumppeer::Result result;
    std::string error;
    if (!decoded.Decode(file, &error) ||
        !dumppeer::Replay(decoded, peer, kSettleFrames, threads, 3, "objpass", result, &error)) {
        std::printf("the dump could not be played: %s\n", error.c_str());
        return 1;
    }
    if (result.ours.empty()) {
        std::printf("the dump has no frames after the first %d\n", kSettleFrames);
        return 1;
    }
    dumppeer::Print(result, peer, threads);
    peer.Close();
    return 0;
}
