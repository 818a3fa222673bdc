// The frame statistics on a replay of the milestone script, on the host's own clock: every frame's
// phases add up to its CPU time, and the CPU time and the two waits to the whole frame, so a wait
// is never counted twice (which showed as frames of no CPU time at all).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/MilestoneScript.h"
#include "support/RunTalvo.h"

namespace {
namespace demoframestatsruntest_cpp {

namespace fs = std::filesystem;

#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
constexpr int kFrames = 40;
#else
constexpr int kFrames = 240;
#endif

TEST(DemoFrameStatsRun, PhasesAndWaitsAddUpToEachFrame) {
    const fs::path dir = fs::temp_directory_path() / ("talvo-framestats-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "input.txt") << testsupport::kMilestoneScript;
    const testsupport::RunResult run = testsupport::RunTalvo(
        "--headless --unpaced --free-running --frames " + std::to_string(kFrames) + " --disc '" +
        std::string(TALVO_BINARY_DIR) + "/disc' --memcard-dir '" + (dir / "card").string() +
        "' --play-input '" + (dir / "input.txt").string() + "' -- +framestats +level '\"Levels/Demo.lvl\"'");
    fs::remove_all(dir);
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream lines(run.out);
    std::string line;
    int frames = 0, idle = 0;
    while (std::getline(lines, line)) {
        unsigned n, cpu, msc, obj, ren, txt, snd, wait, gs, frame;
        int polys;
        if (std::sscanf(
                line.c_str(),
                "framestats %u cpu %u msc %u obupd %u ren %u txt %u snd %u wait %u polys %d gs %u frame %u",
                &n, &cpu, &msc, &obj, &ren, &txt, &snd, &wait, &polys, &gs, &frame) != 11)
            continue;
        ++frames;
        EXPECT_EQ(msc + obj + ren + txt + snd, cpu) << line;
        EXPECT_EQ(cpu + wait + gs, frame) << line;
        if (cpu == 0) ++idle;
    }
    EXPECT_GE(frames, kFrames - 40);
    EXPECT_EQ(idle, 0);
}

}  // namespace demoframestatsruntest_cpp
}  // namespace
