// The milestone run's frame time: the built game plays the milestone script headless and unpaced,
// and the engine's own per-frame statistics ("+framestats": main-CPU time a frame, its waits for
// the display and for the GS left out) give the median and the 99th percentile. The GS draws on
// threads of its own; the time the main CPU waited for it in each frame (a full packet ring, a
// read-back) is in the same statistics, and its drawing time comes from the GS's own figures
// (TALVO_GS_STATS); both are stated apart. The peer is the console's
// frame at 30 frames a second (33.37 ms); the target is a tenth of it. Then the same play paced like
// the console: the 99th percentile whole frame over the median (the hitches), and the game's
// processor time a frame paced over unpaced (what its idle waits cost).
//
// Usage: frame_benchmark [frames] (default: the milestone script's length).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "support/MilestoneScript.h"
#include "support/RunCommand.h"

namespace {

namespace fs = std::filesystem;

constexpr double kConsoleFrameMs = 1001.0 / 30.0;  // two fields at 59.94 Hz

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

struct Run {
    bool ok = false;
    std::string out;
    double cpuSeconds = 0;  // the game's processor time, all its threads
};

// One headless play of the milestone script, paced like the console or as fast as it draws.
Run Play(int frames, bool paced) {
    const fs::path dir = fs::temp_directory_path() / ("talvo-frame-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "input.txt") << testsupport::kMilestoneScript;
    const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const testsupport::RunResult run = testsupport::RunCommand(
        "TALVO_GS_STATS=1 " + std::string(TALVO_BINARY_DIR) + "/talvo --headless " +
        (paced ? "" : "--unpaced ") + "--frames " + std::to_string(frames) + " --disc '" + disc +
        "' --memcard-dir '" + (dir / "card").string() + "' --play-input '" + (dir / "input.txt").string() +
        "' -- +framestats +level '\"Levels/Demo.lvl\"'");
    getrusage(RUSAGE_CHILDREN, &after);
    fs::remove_all(dir);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    Run r;
    r.ok = run.status == 0;
    r.out = run.out;
    r.cpuSeconds = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                   seconds(before.ru_stime);
    if (!r.ok) std::fprintf(stderr, "frame_benchmark: the game failed:\n%s\n", run.out.c_str());
    return r;
}

struct FrameLine {
    unsigned n, cpu, msc, obj, ren, txt, snd, wait, gs, frame;
    int polys;
};

// The played frames' statistics (the first frames load the level: the play starts with the script).
std::vector<FrameLine> PlayedFrames(const std::string& out) {
    std::vector<FrameLine> v;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        FrameLine f{};
        if (std::sscanf(
                line.c_str(),
                "framestats %u cpu %u msc %u obupd %u ren %u txt %u snd %u wait %u polys %d gs %u frame %u",
                &f.n, &f.cpu, &f.msc, &f.obj, &f.ren, &f.txt, &f.snd, &f.wait, &f.polys, &f.gs,
                &f.frame) == 11 &&
            f.n > 30)
            v.push_back(f);
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : testsupport::kMilestoneFrames;
    if (frames < 60) {
        std::fprintf(stderr, "frame_benchmark: at least 60 frames\n");
        return 2;
    }
    const Run unpaced = Play(frames, false);
    if (!unpaced.ok) return 1;
    std::vector<double> cpu, objects, render, sound, gsWait, withGsWait;
    unsigned long long gsBusyNs = 0, gsStallNs = 0;
    for (const FrameLine& f : PlayedFrames(unpaced.out)) {
        cpu.push_back(f.cpu / 1000.0);  // timer ticks are microseconds
        objects.push_back(f.obj / 1000.0);
        render.push_back(f.ren / 1000.0);
        sound.push_back(f.snd / 1000.0);
        gsWait.push_back(f.gs / 1000.0);
        withGsWait.push_back((f.cpu + f.gs) / 1000.0);
    }
    {
        std::istringstream lines(unpaced.out);
        std::string line;
        while (std::getline(lines, line))
            std::sscanf(line.c_str(), "gsstats busy %llu stall %llu", &gsBusyNs, &gsStallNs);
    }
    if (cpu.empty()) {
        std::fprintf(stderr, "frame_benchmark: no frame statistics in the game's output\n");
        return 1;
    }
    const double median = Percentile(cpu, 0.5), p99 = Percentile(cpu, 0.99);
    const double perFrame = 1e-6 / static_cast<double>(frames);
    std::printf("milestone run, %zu played frames (of %d), unpaced, headless\n", cpu.size(), frames);
    std::printf("main CPU a frame (engine statistics): median %.2f ms, 99th percentile %.2f ms\n", median,
                p99);
    std::printf("  of it, medians: objects %.2f ms, render %.2f ms, sound %.2f ms\n",
                Percentile(objects, 0.5), Percentile(render, 0.5), Percentile(sound, 0.5));
    std::printf(
        "main CPU waiting for the GS a frame: median %.2f ms, 99th percentile %.2f ms "
        "(with these waits: median %.2f ms, 99th percentile %.2f ms)\n",
        Percentile(gsWait, 0.5), Percentile(gsWait, 0.99), Percentile(withGsWait, 0.5),
        Percentile(withGsWait, 0.99));
    std::printf(
        "GS on its own threads, mean a frame of the whole run: drawing %.2f ms; senders waiting %.2f ms\n",
        static_cast<double>(gsBusyNs) * perFrame, static_cast<double>(gsStallNs) * perFrame);
    std::printf("console frame %.2f ms: median / console frame = %.3f (target 0.100, %.2f ms)\n",
                kConsoleFrameMs, median / kConsoleFrameMs, kConsoleFrameMs / 10.0);

    // The same play paced like the console: its whole frames' spread, and the processor time it
    // takes a frame against the unpaced run's (idle waits should cost nothing).
    const Run paced = Play(frames, true);
    if (!paced.ok) return 1;
    std::vector<double> whole;
    for (const FrameLine& f : PlayedFrames(paced.out)) whole.push_back(f.frame / 1000.0);
    if (whole.empty()) {
        std::fprintf(stderr, "frame_benchmark: no frame statistics in the paced run's output\n");
        return 1;
    }
    const double pacedMedian = Percentile(whole, 0.5), pacedP99 = Percentile(whole, 0.99);
    std::printf("paced run, %zu played frames: whole frame median %.2f ms, 99th percentile %.2f ms\n",
                whole.size(), pacedMedian, pacedP99);
    std::printf("  hitches: 99th percentile / median = %.2fx (target 1.20x)\n", pacedP99 / pacedMedian);
    std::printf(
        "processor time a frame, all the game's threads: paced %.2f ms, unpaced %.2f ms; paced / unpaced = "
        "%.2fx (target 1.20x)\n",
        paced.cpuSeconds * 1e3 / frames, unpaced.cpuSeconds * 1e3 / frames,
        paced.cpuSeconds / unpaced.cpuSeconds);
    return 0;
}
