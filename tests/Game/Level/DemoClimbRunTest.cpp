// Climbing in the demo level, in scripted headless runs of the built game that put the hero on the
// ground east of the platform ("+placehero"): up the ladder against the platform's east side and
// off at its top, and up to the ledge of the walls north of it, hanging, shimmying both ways and
// pulling up onto its top. Golden frames show the climb and the hang (tests/fixtures/climb).
// "+traceplayer" gives the hero's place and states each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Game/Level/PlacedHeroRun.h"
#include "support/RunTalvo.h"

namespace {
namespace democlimbruntest_cpp {

namespace fs = std::filesystem;

struct Frame {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    std::string state;
};

std::vector<Frame> Frames(const std::string& out) {
    std::vector<Frame> frames;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        Frame f;
        char state[64] = {};
        if (line.rfind("player ", 0) == 0 &&
            std::sscanf(line.c_str(), "player %f %f %f on %*s states \"%63[^\"]\"", &f.x, &f.y, &f.z,
                        state) == 4) {
            f.state = state;
            frames.push_back(f);
        }
    }
    return frames;
}

// The first frame from `from` on in the state, or frames.size().
size_t First(const std::vector<Frame>& frames, const std::string& state, size_t from = 0) {
    for (size_t i = from; i < frames.size(); ++i)
        if (frames[i].state == state) return i;
    return frames.size();
}

class DemoClimbRun : public leveltest::PlacedHeroRunTest {
protected:
    static constexpr float kPlatformEdge = 49152.0f, kPlatformTop = 3000.0f;
    static constexpr float kLedgeTop = 6144.0f, kLedgeFace = 49562.0f;
};

// Walking west into the ladder from the ground, the hero mounts it, climbs it rung by rung with the
// stick held forward and steps off its top onto the platform, where it walks on.
TEST_F(DemoClimbRun, TheHeroClimbsTheLadderOntoThePlatform) {
    const testsupport::RunResult run = Run(
        "talvo-input 1\n0 0 dualshock2\n20 0 dualshock2 ly=0\n240 0 dualshock2\n", 250, "54000 0 41800 90");
    ASSERT_EQ(run.status, 0) << run.out;
    ExpectNoErrors(run.out);
    const std::vector<Frame> frames = Frames(run.out);
    ASSERT_GE(frames.size(), 245u) << run.out;
    const size_t mount = First(frames, "Climb");
    ASSERT_LT(mount, frames.size()) << "never climbed";
    EXPECT_FLOAT_EQ(frames[mount].y, 0.0f) << "mounted from the ground";
    EXPECT_GT(frames[mount].x, kPlatformEdge + 1000.0f) << "from the east, in front of the rungs";
    size_t off = mount;
    while (off < frames.size() && frames[off].state == "Climb") ++off;
    ASSERT_LT(off, frames.size()) << "still on the ladder";
    for (size_t i = mount + 1; i < off; ++i)
        EXPECT_GE(frames[i].y, frames[i - 1].y - 1.0f) << "frame " << i << ": only up";
    EXPECT_GT(off - mount, 45u) << "a mount, a few rungs and the climb over the top take time";
    EXPECT_FLOAT_EQ(frames[off].y, kPlatformTop) << "off at the platform's top";
    EXPECT_LT(frames[off].x, kPlatformEdge) << "onto the platform";
    EXPECT_FLOAT_EQ(frames.back().y, kPlatformTop);
    EXPECT_LT(frames.back().x, frames[off].x - 2000.0f) << "walking on west";
    ExpectPicture(130, "ladder");
}

// Jumping at the wall, the hero catches its top by the hands as it comes down, hangs there, shimmies
// left (north) and right (south) along it with the stick and, the stick forward, pulls itself up
// onto its top.
TEST_F(DemoClimbRun, TheHeroHangsFromTheLedgeShimmiesAndPullsUp) {
    const testsupport::RunResult run = Run(
        "talvo-input 1\n0 0 dualshock2\n20 0 dualshock2 ly=0\n40 0 dualshock2 ly=0 cross\n44 0 dualshock2 "
        "ly=0\n70 0 dualshock2\n100 0 dualshock2 lx=0\n140 0 dualshock2\n160 0 dualshock2 lx=255\n200 0 "
        "dualshock2\n220 0 dualshock2 ly=0\n232 0 dualshock2\n",
        290, "51000 0 47500 90");
    ASSERT_EQ(run.status, 0) << run.out;
    ExpectNoErrors(run.out);
    const std::vector<Frame> frames = Frames(run.out);
    ASSERT_GE(frames.size(), 285u) << run.out;
    const size_t grab = First(frames, "Grab Ledge");
    ASSERT_LT(grab, 100u) << "never caught the ledge";
    size_t end = grab;
    while (end < frames.size() && frames[end].state == "Grab Ledge") ++end;
    ASSERT_GT(end, 200u) << "let go early";
    // Hanging, the hands hold the edge: the feet 2.05 level units below it, the body out from it.
    int held = 0;
    float north = frames[grab].z, south = frames[grab].z;
    for (size_t i = grab; i < 215; ++i) {
        held += std::fabs(frames[i].y - (kLedgeTop - 4198.0f)) < 5.0f;
        EXPECT_GT(frames[i].x, kLedgeFace + 300.0f) << "frame " << i;
        EXPECT_LT(frames[i].x, kLedgeFace + 500.0f) << "frame " << i;
        if (i < 150) north = std::max(north, frames[i].z);
        if (i > 150) south = std::min(south, frames[i].z);
    }
    EXPECT_GT(held, 100) << "held at the edge's height";
    EXPECT_GT(north, frames[grab].z + 1000.0f) << "shimmied left";
    EXPECT_LT(south, north - 1000.0f) << "and back right";
    // Pulled up: the feet on the wall's top, over the wall.
    float top = 0.0f;
    for (size_t i = 215; i < end; ++i) top = std::max(top, frames[i].y);
    EXPECT_NEAR(top, kLedgeTop, 60.0f) << "up to the top";
    EXPECT_LT(frames[end - 1].x, kLedgeFace) << "over the wall";
    ExpectPicture(105, "hanging");
    ExpectPicture(245, "pulled-up");
}

}  // namespace democlimbruntest_cpp
}  // namespace
