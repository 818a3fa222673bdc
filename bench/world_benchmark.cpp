// The world pass of the demo level's view: the built game runs the demo level headless and unpaced
// and writes, for every frame in world view, the main thread's processor time from the landscape's
// RenderBegin to its RenderEnd (the vis walk, the scene-graph queries, the layers' splats, the
// objects by model, the held translucent objects and particles, the chains handed to the chips);
// the GS rasterises on its own thread and is not counted. The same run records a GS dump, which is
// then replayed through the GS stand-in on this thread, its GIF packets timed, for the GS's share.
//
//   world_benchmark [FRAMES]     (default 300; the level shows from about frame 40)
//
// The world pass figures are over the frames after the level shows (frame 90 on), in microseconds.
// There is no peer here: llvmpipe drawing the dump's triangles needs the GS packets turned into GL
// draws, which nothing does yet.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Gs/GsDump.h"
#include "ConsoleSdk/KernelHost.h"

namespace {

namespace fs = std::filesystem;

double ThreadMicros() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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

    // The GS's share of the same frames: the dump played back on this thread alone.
    std::vector<uint8_t> file;
    {
        std::ifstream in(dump, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    sdk::gs::SetThreaded(false);
    if (!sdk::gs::RestoreDumpStart(file.data(), file.size())) {
        std::fprintf(stderr, "world_benchmark: the GS dump cannot be read\n");
        fs::remove_all(dir);
        return 1;
    }
    // The records between two blanks are played and timed together, the blanks apart, so that only
    // the GIF packets (the drawing) count, not the blanks' display work: a record is 'G' path u8,
    // quadword count u32 and the quadwords; 'P' address u32 and value u64; 'V'.
    double total = 0;
    size_t packets = 0, at = sdk::gs::kDumpHeaderBytes;
    std::string error;
    auto blank = [] { return true; };
    while (at < file.size()) {
        size_t end = at;
        while (end < file.size() && file[end] != 'V') {
            if (file[end] == 'G' && end + 6 <= file.size()) {
                uint32_t count;
                std::memcpy(&count, &file[end + 2], 4);
                end += 6 + size_t(count) * 16;
                ++packets;
            } else if (file[end] == 'P') {
                end += 13;
            } else {
                break;  // damaged: PlayDumpRecords says so
            }
        }
        if (end < file.size() && file[end] == 'V') {
            const double t0 = ThreadMicros();
            if (end > at && !sdk::gs::PlayDumpRecords(file.data(), end, &at, blank, &error)) break;
            total += ThreadMicros() - t0;
            ++end;
        } else {
            end = file.size();
        }
        if (!sdk::gs::PlayDumpRecords(file.data(), end, &at, blank, &error)) break;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "world_benchmark: %s\n", error.c_str());
        fs::remove_all(dir);
        return 1;
    }
    fs::remove_all(dir);
    std::printf("world pass of the demo level's view, main thread, GS raster excluded (%zu frames):\n",
                world.size());
    std::printf("  median %8.0f us a frame   90th percentile %8.0f us   target under 3300 us\n",
                Median(world), Percentile(world, 0.9));
    std::printf("GS stand-in raster of the same run, one thread (%zu packets over %d frames):\n", packets,
                frames);
    std::printf("  %8.0f us a frame on average (%.0f ms in all)\n", total / frames, total / 1000.0);
    return 0;
}
