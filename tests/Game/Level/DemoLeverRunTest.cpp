// The field east of the demo platform in scripted headless runs of the built game that put the hero
// there ("+placehero"): the toggle lever raises its gate and lowers it again, the reset lever raises
// its own, the crate is pushed along and pulled back, and the teleport pad takes the hero back to
// the start through a fade. Golden frames show a lever thrown and the crate pushed
// (tests/fixtures/climb). "+traceplayer" gives the hero each frame, "+tracedoors" each door.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Game/Level/PlacedHeroRun.h"
#include "support/RunTalvo.h"

namespace {
namespace demoleverruntest_cpp {

namespace fs = std::filesystem;

struct Frame {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    std::string state;
    float westGate = -1.0f, eastGate = -1.0f;  // the gates' heights, traced before the hero
};

std::vector<Frame> Frames(const std::string& out) {
    std::vector<Frame> frames;
    Frame next;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        char state[64] = {};
        float x = 0, y = 0, z = 0;
        if (line.rfind("player ", 0) == 0 &&
            std::sscanf(line.c_str(), "player %f %f %f on %*s states \"%63[^\"]\"", &next.x, &next.y, &next.z,
                        state) == 4) {
            next.state = state;
            frames.push_back(next);
            next = Frame();
        } else if (std::sscanf(line.c_str(), "door 2:941 %f %f %f", &x, &y, &z) == 3 && z == 47104.0f) {
            (x == 54272.0f ? next.westGate : next.eastGate) = y;
        }
    }
    return frames;
}

class DemoLeverRun : public leveltest::PlacedHeroRunTest {
protected:
    testsupport::RunResult Run(const std::string& script, int frames, const std::string& place) {
        return PlacedHeroRunTest::Run(script, frames, place, "+traceplayer +tracedoors");
    }
    static int Count(const std::vector<Frame>& frames, const std::string& state) {
        int n = 0;
        for (const Frame& f : frames) n += f.state == state;
        return n;
    }
    static constexpr float kGateRise = 5120.0f;
};

// North of the west gate, the hero walks up to the toggle lever and uses it: it throws the lever,
// the gate grinds up out of the way; used again, the lever goes back and the gate sinks.
TEST_F(DemoLeverRun, TheToggleLeverRaisesItsGateAndLowersItAgain) {
    const testsupport::RunResult run =
        Run("talvo-input 1\n0 0 dualshock2\n20 0 dualshock2 ly=0\n26 0 dualshock2\n40 0 dualshock2 "
            "triangle\n43 0 "
            "dualshock2\n160 0 dualshock2 triangle\n163 0 dualshock2\n",
            320, "54272 0 53200 0");
    ASSERT_EQ(run.status, 0) << run.out;
    ExpectNoErrors(run.out);
    const std::vector<Frame> frames = Frames(run.out);
    ASSERT_GE(frames.size(), 315u) << run.out;
    EXPECT_GE(Count(frames, "Switch"), 40) << "two throws, each one use of the lever";
    float highest = 0.0f;
    for (size_t i = 0; i < 170; ++i) highest = std::max(highest, frames[i].westGate);
    EXPECT_FLOAT_EQ(highest, kGateRise) << "the first throw raised the gate all the way";
    EXPECT_FLOAT_EQ(frames.back().westGate, 0.0f) << "the second lowered it";
    EXPECT_LT(frames.back().eastGate, 1.0f) << "the other gate stays shut";
    ExpectPicture(60, "lever");
}

// The reset lever raises the east gate half a second after it is thrown and swings back; the gate
// stays up.
TEST_F(DemoLeverRun, TheResetLeverRaisesTheEastGate) {
    const testsupport::RunResult run =
        Run("talvo-input 1\n0 0 dualshock2\n20 0 dualshock2 ly=0\n26 0 dualshock2\n40 0 dualshock2 "
            "triangle\n43 0 "
            "dualshock2\n",
            220, "60416 0 53200 0");
    ASSERT_EQ(run.status, 0) << run.out;
    ExpectNoErrors(run.out);
    const std::vector<Frame> frames = Frames(run.out);
    ASSERT_GE(frames.size(), 215u) << run.out;
    size_t thrown = 0;
    while (thrown < frames.size() && frames[thrown].state != "Switch") ++thrown;
    ASSERT_LT(thrown, frames.size()) << "the lever was never used";
    size_t rising = thrown;
    while (rising < frames.size() && !(frames[rising].eastGate > 0.0f)) ++rising;
    ASSERT_LT(rising, frames.size()) << "the gate never moved";
    EXPECT_GE(rising - thrown, 14u) << "half a second after the throw";
    EXPECT_FLOAT_EQ(frames.back().eastGate, kGateRise);
}

// With the action command held behind the crate, the stick forward pushes it north and back pulls it
// south again; let go, the hero stands.
TEST_F(DemoLeverRun, TheCrateIsPushedAndPulledBack) {
    const testsupport::RunResult run =
        Run("talvo-input 1\n0 0 dualshock2\n10 0 dualshock2 ly=0 triangle\n100 0 dualshock2 triangle\n110 0 "
            "dualshock2 ly=255 triangle\n170 0 dualshock2 triangle\n180 0 dualshock2\n",
            200, "54272 0 39900 180");
    ASSERT_EQ(run.status, 0) << run.out;
    ExpectNoErrors(run.out);
    const std::vector<Frame> frames = Frames(run.out);
    ASSERT_GE(frames.size(), 195u) << run.out;
    EXPECT_EQ(frames[100].state, "Push/Pull");
    EXPECT_GT(frames[100].z, frames[30].z + 1500.0f) << "pushed north";
    EXPECT_LT(frames[170].z, frames[100].z - 800.0f) << "and pulled back";
    EXPECT_EQ(frames.back().state, "Idle") << "let go";
    ExpectPicture(80, "crate");
}

// Stepping onto the teleport pad, the hero is held while the picture fades to black, arrives at the
// start facing south, and plays on.
TEST_F(DemoLeverRun, TheTeleportPadTakesTheHeroBackToTheStart) {
    const testsupport::RunResult run =
        Run("talvo-input 1\n0 0 dualshock2\n20 0 dualshock2 ly=0\n50 0 dualshock2\n", 150, "60416 0 44500 0");
    ASSERT_EQ(run.status, 0) << run.out;
    ExpectNoErrors(run.out);
    const std::vector<Frame> frames = Frames(run.out);
    ASSERT_GE(frames.size(), 145u) << run.out;
    size_t on = 0;
    while (on < frames.size() && frames[on].state.find("Teleporting") == std::string::npos) ++on;
    ASSERT_LT(on, 60u) << "never teleported";
    size_t there = on;
    while (there < frames.size() && frames[there].x > 30000.0f) ++there;
    ASSERT_LT(there, frames.size()) << "never arrived";
    EXPECT_GE(there - on, 10u) << "after the fade to black";
    EXPECT_FLOAT_EQ(frames[there].x, 24576.0f);
    EXPECT_FLOAT_EQ(frames[there].z, 52000.0f);
    EXPECT_EQ(frames.back().state.find("Teleporting"), std::string::npos) << "the teleport ended";
    EXPECT_NEAR(frames.back().x, 24576.0f, 1.0f);
}

}  // namespace demoleverruntest_cpp
}  // namespace
