// The demo sword striking a figure in a scripted headless run of the built game: the hero takes the
// sword from the chest, steps east towards the figure that stands on the platform and swings the
// three blows of the chain. Each blow strikes the figure once: the sword's leaf spheres, carried by
// the hero's attack clips, sweep into the sphere tree the character tool writes for the figure.
// "+tracefight" gives each figure's template, place and health every frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunTalvo.h"

namespace {
namespace demoswordruntest_cpp {

namespace fs = std::filesystem;

struct Frame {
    std::string states;          // the hero's
    float figureHealth = -1.0f;  // the platform figure's
};

// One entry a frame: the hero's line, and the health of the figure near (38600, 52000).
std::vector<Frame> ParseTrace(const std::string& out) {
    std::vector<Frame> frames;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        char states[256] = {};
        float x = 0, y = 0, z = 0, health = 0;
        if (std::sscanf(line.c_str(), "player %f %f %f on \"%*[^\"]\" states \"%255[^\"]\"", &x, &y, &z,
                        states) == 4) {
            frames.push_back({states, frames.empty() ? -1.0f : frames.back().figureHealth});
        } else if (std::sscanf(line.c_str(), "fighter 2:60 %f %f %f health %f", &x, &y, &z, &health) == 4 &&
                   x > 37000.0f && !frames.empty()) {
            frames.back().figureHealth = health;
        }
    }
    return frames;
}

class DemoSwordRun : public testing::Test {
protected:
    void SetUp() override {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
        GTEST_SKIP() << "a run of drawn frames is far slower than its pace under a sanitizer";
#endif
        dir_ = fs::temp_directory_path() / ("talvo-sword-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    fs::path dir_;
};

// The camera stays where the level puts it, so the stick's right is east. The hero stands north
// of the chest with the sword by frame 200, steps east to about 1.6 level units short of the
// figure and presses square three times, each within the combo window of the blow before.
TEST_F(DemoSwordRun, EachOfTheChainsThreeBlowsStrikesTheFigureOnce) {
    const fs::path input = dir_ / "input.txt";
    std::ofstream(input) << "talvo-input 1\n0 0 dualshock2\n30 0 dualshock2 lx=255 ly=128\n72 0 dualshock2\n"
                            "200 0 dualshock2 lx=255 ly=128\n203 0 dualshock2\n"
                            "220 0 dualshock2 square\n222 0 dualshock2\n235 0 dualshock2 square\n"
                            "237 0 dualshock2\n250 0 dualshock2 square\n252 0 dualshock2\n";
    const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
    const testsupport::RunResult run =
        testsupport::RunTalvo("--headless --lockstep --disc '" + disc + "' --memcard-dir '" +
                              (dir_ / "card").string() + "' --frames 300 --play-input '" + input.string() +
                              "' -- +traceplayer +tracefight +fixedcamera +level '\"Levels/Demo.lvl\"'");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Frame> trace = ParseTrace(run.out);
    ASSERT_GT(trace.size(), 250u) << run.out;
    int firstAttack = -1;
    std::vector<float> healths;  // each change of the figure's health, from its first value
    for (size_t i = 0; i < trace.size(); ++i) {
        if (firstAttack < 0 && trace[i].states.find("Attack") != std::string::npos)
            firstAttack = static_cast<int>(i);
        const float h = trace[i].figureHealth;
        if (h < 0.0f || (!healths.empty() && healths.back() == h)) continue;
        if (!healths.empty()) {
            EXPECT_GE(firstAttack, 0) << "frame " << i << ": the figure was hurt before the first swing";
        }
        healths.push_back(h);
    }
    ASSERT_GE(firstAttack, 0) << "the hero never attacked";
    // The figure's 100 health and three blows of the sword's 25: the slash, the backhand and the
    // chop (whose double damage the figure's own multiplier leaves at one blow's worth).
    ASSERT_FALSE(healths.empty());
    EXPECT_EQ(healths.front(), 100.0f);
    EXPECT_EQ(healths.size(), 4u) << "one strike a blow";
    EXPECT_LT(healths.back(), 100.0f) << "the sword never struck the figure";
}

}  // namespace demoswordruntest_cpp
}  // namespace
