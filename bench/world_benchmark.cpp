// The world pass of the demo level's view: the built game runs the demo level headless and unpaced
// and writes, for every frame in world view, the main thread's processor time from the landscape's
// RenderBegin to its RenderEnd (the vis walk, the scene-graph queries, the layers' splats, the
// objects by model, the held translucent objects and particles, the chains handed to the chips);
// the GS rasterises on its own thread and is not counted. The same run records a GS dump, which is
// then replayed (bench/DumpPeer.h): llvmpipe draws each frame's recorded primitives with the
// textures the GS sampled, and every frame's two pictures must cover the same pixels
// (bench/Coverage.h) for the ratio to be printed; then the GS stand-in plays the decoded dump
// twice with nothing recorded, each frame timed alone. With THREADS 1 both sides run on this
// thread (llvmpipe with LP_NUM_THREADS=0) timed by its CPU time; with more, the GS rasterises on
// that many band threads and llvmpipe on as many, timed by the wall clock. The first differing
// frame's pictures (or the last frame's) are written beside the program as PNG files.
//
//   world_benchmark [FRAMES [THREADS [DUMP]]]   (default 300 and 1; the level shows from about frame 40)
//
// With DUMP (a file `talvo --gs-dump` wrote), the game is not run: that dump is replayed, so that
// runs comparing two builds of the GS play the same frames.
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
    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    if (frames < 120) {
        std::fprintf(stderr, "world_benchmark: at least 120 frames\n");
        return 2;
    }
    const fs::path kept = argc > 3 ? fs::path(argv[3]) : fs::path();
    const fs::path dir = fs::temp_directory_path() / ("talvo-world-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path times = dir / "times.txt", dump = dir / "gs.dump";
    const std::string command = "TALVO_WORLD_PASS_TIMES='" + times.string() +
                                "' " TALVO_BINARY_DIR "/talvo --headless --unpaced --disc " TALVO_BINARY_DIR
                                "/disc --frames " +
                                std::to_string(frames) + " --gs-dump '" + dump.string() +
                                "' -- +level '\"Levels/Demo.lvl\"' > /dev/null 2>&1";
    const size_t skip = 90;
    std::vector<double> world;
    if (kept.empty() && std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "world_benchmark: the game run failed: %s\n", command.c_str());
        fs::remove_all(dir);
        return 1;
    }
    if (kept.empty()) {
        std::ifstream in(times);
        for (double us; in >> us;) world.push_back(us);
    }
    if (kept.empty() && world.size() <= skip) {
        std::fprintf(stderr, "world_benchmark: only %zu frames in world view\n", world.size());
        fs::remove_all(dir);
        return 1;
    }
    dumppeer::Mapped file(kept.empty() ? dump : kept);
    fs::remove_all(dir);  // the mapping stays
    if (kept.empty()) {
        world.erase(world.begin(), world.begin() + skip);
        std::printf("world pass of the demo level's view, main thread, GS raster excluded (%zu frames):\n",
                    world.size());
        std::printf("  median %8.0f us a frame   90th percentile %8.0f us   target under 3300 us\n",
                    Median(world), Percentile(world, 0.9));
    }
    if (!file.data) {
        std::fprintf(stderr, "world_benchmark: no GS dump\n");
        return 1;
    }
    setenv("LP_NUM_THREADS", std::to_string(threads > 1 ? threads : 0).c_str(), 1);
    dumppeer::Peer peer;
    if (!peer.Open()) {
        std::printf("llvmpipe (EGL surfaceless) is not available\n");
        return 0;
    }
    dumppeer::Dump decoded;
    dumppeer::Result result;
    std::string error;
    if (!decoded.Decode(file, &error) ||
        !dumppeer::Replay(decoded, peer, int(skip), threads, 2, "world", result, &error)) {
        std::fprintf(stderr, "world_benchmark: %s\n", error.c_str());
        return 1;
    }
    if (result.ours.empty()) {
        std::fprintf(stderr, "world_benchmark: the dump has no frames after the first %zu\n", skip);
        return 1;
    }
    dumppeer::Print(result, peer, threads);
    peer.Close();
    return 0;
}
