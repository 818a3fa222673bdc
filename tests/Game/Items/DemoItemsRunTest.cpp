// The demo level's items in a scripted headless run of the built game: walking east from the
// start the hero takes the mana bonus on the way into his inventory, and standing north of the
// chest on the platform he opens it, and the sword it throws out flies to him and is taken.
// "+traceplayer" gives the hero's position and the number of his inventory's entries each frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/DemoRunTest.h"
#include "support/RunTalvo.h"

namespace {
namespace demoitemsruntest_cpp {

namespace fs = std::filesystem;

struct Sample {
    float x = 0.0f, z = 0.0f;
    int items = -1;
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
        const size_t at = line.rfind(" items ");
        if (at != std::string::npos) std::sscanf(line.c_str() + at, " items %d", &s.items);
        samples.push_back(s);
    }
    return samples;
}

class DemoItemsRun : public testsupport::DemoRunTest {};

// The camera stays where the level puts it, so the stick's right is east. Thirty frames a second
// in lockstep: the chest waits 1.5 s before it throws, and the sword is in the air about as long.
TEST_F(DemoItemsRun, TheHeroTakesTheManaBonusOnTheWayAndTheSwordFromTheChest) {
    const fs::path input = dir_ / "input.txt";
    std::ofstream(input) << "talvo-input 1\n0 0 dualshock2\n30 0 dualshock2 lx=255 ly=128\n72 0 dualshock2\n";
    const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
    const testsupport::RunResult run =
        testsupport::RunTalvo("--headless --lockstep --disc '" + disc + "' --memcard-dir '" +
                              (dir_ / "card").string() + "' --frames 200 --play-input '" + input.string() +
                              "' -- +traceplayer +fixedcamera +level '\"Levels/Demo.lvl\"'");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    ASSERT_GT(trace.size(), 150u) << run.out;
    int firstOne = -1, firstTwo = -1;
    for (size_t i = 0; i < trace.size(); ++i) {
        if (firstOne < 0 && trace[i].items >= 1) firstOne = static_cast<int>(i);
        if (firstTwo < 0 && trace[i].items >= 2) firstTwo = static_cast<int>(i);
    }
    ASSERT_GE(firstOne, 0) << "the mana bonus was not taken";
    EXPECT_LT(trace[static_cast<size_t>(firstOne)].x, 30000.0f) << "taken on the way east, near x = 28000";
    ASSERT_GE(firstTwo, 0) << "the sword was not taken";
    EXPECT_GT(firstTwo, firstOne + 45) << "after the chest's delay and the sword's flight";
    const Sample& last = trace.back();
    EXPECT_NEAR(last.x, 36000.0f, 1500.0f) << "the hero stands north of the chest";
    EXPECT_EQ(last.items, 2);
}

}  // namespace demoitemsruntest_cpp
}  // namespace
