// The demo level's switching crystals in a scripted headless run of the built game: walking
// west and then north from the start into the first crystal the player becomes the hooded second
// hero, who keeps the first one's health within its own maximum; walking on west into the second
// crystal it is the first hero again, with all of its health back. Walking through the trap and
// on west to the healing pillar, the hero's health is filled again. "+traceplayer" gives the hero's
// position, health and template each frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/DemoRunTest.h"
#include "support/RunTalvo.h"

namespace {
namespace demoswitchruntest_cpp {

namespace fs = std::filesystem;

struct Sample {
    float x = 0.0f, z = 0.0f, health = -1.0f;
    unsigned int hero = 0;
};

std::vector<Sample> ParseTrace(const std::string& out) {
    std::vector<Sample> samples;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("player ", 0) != 0) continue;
        Sample s;
        float y = 0.0f;
        std::sscanf(line.c_str(), "player %f %f %f", &s.x, &y, &s.z);
        if (const size_t at = line.rfind(" health "); at != std::string::npos)
            std::sscanf(line.c_str() + at, " health %f", &s.health);
        unsigned int db = 0, unit = 0;
        if (const size_t at = line.rfind(" hero ");
            at != std::string::npos && std::sscanf(line.c_str() + at, " hero %u:%u", &db, &unit) == 2)
            s.hero = unit;
        samples.push_back(s);
    }
    return samples;
}

class DemoSwitchRun : public testsupport::DemoRunTest {};

// The camera stays where the level puts it, looking south: the stick's down is north, its left
// west. The first crystal stands at (17500, 64000), the second at (13000, 64000); the second
// hero's template (630) holds 80 health at most.
TEST_F(DemoSwitchRun, TheCrystalsTurnThePlayerIntoTheSecondHeroAndBack) {
    const fs::path input = dir_ / "input.txt";
    std::ofstream(input) << "talvo-input 1\n0 0 dualshock2\n30 0 dualshock2 lx=0\n58 0 dualshock2 ly=255\n"
                            "106 0 dualshock2\n130 0 dualshock2 lx=0\n148 0 dualshock2\n";
    const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
    const testsupport::RunResult run =
        testsupport::RunTalvo("--headless --lockstep --disc '" + disc + "' --memcard-dir '" +
                              (dir_ / "card").string() + "' --frames 170 --play-input '" + input.string() +
                              "' -- +traceplayer +fixedcamera +level '\"Levels/Demo.lvl\"'");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    ASSERT_GT(trace.size(), 140u) << run.out;
    EXPECT_EQ(trace.front().hero, 3u);
    EXPECT_FLOAT_EQ(trace.front().health, 100.0f);
    size_t toSecond = 0, back = 0;
    for (size_t i = 1; i < trace.size(); ++i) {
        if (!toSecond && trace[i].hero == 630u) toSecond = i;
        if (toSecond && !back && trace[i].hero == 3u) back = i;
    }
    ASSERT_GT(toSecond, 0u) << "never the second hero";
    EXPECT_LT(std::hypot(trace[toSecond].x - 17500.0f, trace[toSecond].z - 64000.0f), 3000.0f)
        << "at the first crystal";
    EXPECT_FLOAT_EQ(trace[toSecond].health, 80.0f) << "the first hero's 100 within the second's 80";
    ASSERT_GT(back, toSecond) << "never the first hero again";
    EXPECT_LT(std::hypot(trace[back].x - 13000.0f, trace[back].z - 64000.0f), 3000.0f)
        << "at the second crystal";
    EXPECT_FLOAT_EQ(trace[back].health, 100.0f) << "its own health back";
    EXPECT_EQ(trace.back().hero, 3u);
}

// North from the start into the trap at (24576, 61500), which takes 20 health a second without
// holding the hero in a flinch, then west to the pillar at (20000, 60500).
TEST_F(DemoSwitchRun, TheHealingPillarFillsTheHealthTheTrapTook) {
    const fs::path input = dir_ / "input.txt";
    std::ofstream(input) << "talvo-input 1\n0 0 dualshock2\n30 0 dualshock2 ly=255\n64 0 dualshock2\n"
                            "100 0 dualshock2 lx=0\n118 0 dualshock2\n";
    const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
    const testsupport::RunResult run =
        testsupport::RunTalvo("--headless --lockstep --disc '" + disc + "' --memcard-dir '" +
                              (dir_ / "card").string() + "' --frames 140 --play-input '" + input.string() +
                              "' -- +traceplayer +fixedcamera +level '\"Levels/Demo.lvl\"'");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    ASSERT_GT(trace.size(), 120u) << run.out;
    float least = 100.0f;
    size_t healed = 0;
    for (size_t i = 1; i < trace.size(); ++i) {
        least = std::min(least, trace[i].health);
        if (!healed && least < 90.0f && trace[i].health == 100.0f) healed = i;
    }
    EXPECT_LT(least, 80.0f) << "the trap hurt the hero";
    ASSERT_GT(healed, 0u) << "never healed";
    EXPECT_LT(std::hypot(trace[healed].x - 20000.0f, trace[healed].z - 60500.0f), 2500.0f) << "at the pillar";
    EXPECT_FLOAT_EQ(trace.back().health, 100.0f);
}

}  // namespace demoswitchruntest_cpp
}  // namespace
