// The hero in the demo level, steered by a scripted input file through headless frames of the
// built game; "+traceplayer" gives its position, the model it walks on and its states each frame.
// Frame timing is the machine's, so outcomes are checked with tolerances, never exactly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunTalvo.h"

namespace {

namespace fs = std::filesystem;

struct Sample {
    float x, y, z;
    std::string floor;   // template name of the model walked on, "land" for the landscape
    std::string states;  // the player's states, " - " between them
};

std::vector<Sample> ParseTrace(const std::string& out) {
    std::vector<Sample> samples;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        Sample s{};
        char floor[128] = {}, states[256] = {};
        if (std::sscanf(line.c_str(), "player %f %f %f on \"%127[^\"]\" states \"%255[^\"]\"", &s.x, &s.y,
                        &s.z, floor, states) < 4)
            continue;
        s.floor = floor;
        s.states = states;
        samples.push_back(s);
    }
    return samples;
}

class DemoCourseRun : public testing::Test {
protected:
    void SetUp() override {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
        GTEST_SKIP() << "a paced run of drawn frames is far slower than its pace under a sanitizer";
#endif
        dir_ = fs::temp_directory_path() / ("talvo-course-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // A paced headless run of the demo level: a frame is a thirtieth of a second of game time, as
    // the scripted frame numbers assume. It draws every frame (a text console reads no pads), so
    // sanitized builds, which draw about a frame a second, do not run it.
    testsupport::RunResult Run(const std::string& script, int frames, const std::string& extra = "") {
        const fs::path input = dir_ / "input.txt";
        std::ofstream(input) << "talvo-input 1\n" << script;
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        return testsupport::RunTalvo("--headless --disc '" + disc + "' --memcard-dir '" +
                                     (dir_ / "card").string() + "' --frames " + std::to_string(frames) +
                                     " --play-input '" + input.string() + "' " + extra +
                                     " -- +traceplayer +level '\"Levels/Demo.lvl\"'");
    }

    fs::path dir_;
};

// Held forward, the stick walks the hero straight away from the camera behind it (south) over the
// hills; the trace names the landscape as the floor.
TEST_F(DemoCourseRun, HeldForwardTheHeroWalksStraightAwayFromTheCamera) {
    const testsupport::RunResult run = Run("0 0 dualshock2\n30 0 dualshock2 ly=0\n", 120);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    ASSERT_GT(trace.size(), 60u) << run.out;
    const Sample& first = trace.front();
    const Sample& last = trace.back();
    EXPECT_NEAR(first.x, 24576.0f, 1.0f);
    EXPECT_NEAR(first.z, 52000.0f, 1.0f);
    EXPECT_LT(last.z, first.z - 4000.0f) << "walked south";
    for (const Sample& s : trace) {
        EXPECT_NEAR(s.x, first.x, 300.0f) << "a straight line";
        EXPECT_EQ(s.floor, "land");
        EXPECT_TRUE(std::isfinite(s.y));
    }
    EXPECT_NE(last.states.find("Move"), std::string::npos) << last.states;
}

}  // namespace
