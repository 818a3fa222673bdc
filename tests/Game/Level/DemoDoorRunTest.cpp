// The demo level's doors in scripted headless runs of the built game: the hero walking west from
// its start opens the wooden door, which bounces against its stop and swings shut once the hero
// has gone back east; a game saved while it swings goes on swinging from where it was after the
// load; and the stone gate rises once the fight has killed both of the chest's guards.
// "+tracedoors" gives each running door's template, place, states and angle every frame,
// "+tracefight" each figure's.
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
#include "support/MilestoneScript.h"
#include "support/RunTalvo.h"

namespace {
namespace demodoorruntest_cpp {

namespace fs = std::filesystem;

struct DoorLine {
    int frame = 0;  // the hero's lines before it
    int state = 0, target = 0;
    float y = 0.0f, angle = 0.0f;
};

// The lines of the door of template unit `unit`, each with the frame it was traced in.
std::vector<DoorLine> Doors(const std::string& out, unsigned unit) {
    std::vector<DoorLine> doors;
    std::istringstream lines(out);
    int frame = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("player ", 0) == 0) ++frame;
        unsigned db = 0, u = 0;
        float x = 0, y = 0, z = 0;
        DoorLine d;
        if (std::sscanf(line.c_str(), "door %u:%u %f %f %f state %d target %d", &db, &u, &x, &y, &z, &d.state,
                        &d.target) != 7 ||
            u != unit)
            continue;
        const size_t at = line.find(" angle ");
        if (at == std::string::npos || std::sscanf(line.c_str() + at, " angle %f", &d.angle) != 1) continue;
        d.frame = frame;
        d.y = y;
        doors.push_back(d);
    }
    return doors;
}

// The first frame the figure of template unit `unit` is traced dead, -1 never.
int DeathFrame(const std::string& out, unsigned unit) {
    std::istringstream lines(out);
    int frame = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("player ", 0) == 0) ++frame;
        unsigned db = 0, u = 0;
        if (std::sscanf(line.c_str(), "fighter %u:%u", &db, &u) == 2 && u == unit &&
            line.find(" dead") != std::string::npos)
            return frame;
    }
    return -1;
}

class DemoDoorRun : public testsupport::DemoRunTest {
protected:
    testsupport::RunResult Run(const std::string& script, int frames, const std::string& extra) {
        const fs::path input = dir_ / "input.txt";
        std::ofstream(input) << script;
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        return testsupport::RunShell("TALVO_SHOW_ERRORS=1 timeout 240 " + std::string(TALVO_BINARY_DIR) +
                                     "/talvo --headless --lockstep --unpaced --disc '" + disc +
                                     "' --memcard-dir '" + (dir_ / "card").string() + "' --frames " +
                                     std::to_string(frames) + " --play-input '" + input.string() +
                                     "' -- +traceplayer +tracedoors " + "+fixedcamera " + extra +
                                     " +level '\"Levels/Demo.lvl\"'");
    }
    // The camera stays where the level puts it, looking south: the stick's left is west. West
    // from the start past the door (hinged at x 22,528), back east a little while it swings, and
    // on east beyond its close distance.
    static constexpr const char* kWalk =
        "talvo-input 1\n0 0 dualshock2\n30 0 dualshock2 lx=0\n41 0 dualshock2 lx=255\n49 0 dualshock2\n"
        "130 0 dualshock2 lx=255\n150 0 dualshock2\n";
    static constexpr unsigned kDoor = 940, kGate = 941;
};

// Closed as the level starts (the hero stands beyond its open distance); opened as the hero comes
// within it, swinging out to about its open angle and bouncing back from its stop twice; shut
// again, without an error, once the hero is beyond its close distance.
TEST_F(DemoDoorRun, TheHeroWalkingByOpensTheDoorWhichBouncesAndSwingsShutBehindIt) {
    const testsupport::RunResult run = Run(kWalk, 220, "");
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(line.rfind("Error:", 0) == 0 || line.rfind("WARNING!", 0) == 0) << line;
    const std::vector<DoorLine> door = Doors(run.out, kDoor);
    ASSERT_GT(door.size(), 100u) << run.out;
    EXPECT_EQ(door.front().target, 0);
    EXPECT_FLOAT_EQ(door.front().angle, 0.0f);
    const auto opened =
        std::find_if(door.begin(), door.end(), [](const DoorLine& d) { return d.target == 1; });
    ASSERT_NE(opened, door.end()) << "never opened";
    EXPECT_GT(opened->frame, 30) << "the hero set off on frame 30";
    float widest = 0.0f;
    int turns = 0;  // the swing's changes of way while it opens
    for (auto it = opened; it + 2 < door.end() && (it + 2)->target == 1; ++it) {
        widest = std::max(widest, it->angle);
        const float a = (it + 1)->angle - it->angle, b = (it + 2)->angle - (it + 1)->angle;
        turns += (a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f);
    }
    EXPECT_GT(widest, 1.5f) << "about its open angle of 1.57";
    EXPECT_GE(turns, 2) << "out, back from its stop, and out again";
    const auto rest = std::find_if(opened, door.end(), [](const DoorLine& d) { return d.state == 1; });
    ASSERT_NE(rest, door.end()) << "never came to rest open";
    EXPECT_LT(rest->frame, 130) << "open before the hero goes on";
    const auto shut = std::find_if(opened, door.end(), [](const DoorLine& d) { return d.target == 0; });
    ASSERT_NE(shut, door.end()) << "never swung shut";
    EXPECT_GT(shut->frame, 130) << "only once the hero went on east";
    EXPECT_EQ(door.back().target, 0);
    EXPECT_EQ(door.back().state, 0);
    EXPECT_LT(door.back().angle, 0.3f);
    EXPECT_GE(door.back().angle, 0.0f);
}

// Saved while the door swings open, the game loads with the door at its saved angle and still
// opening, and it goes on to the end of its swing.
TEST_F(DemoDoorRun, ADoorSavedMidSwingGoesOnSwingingAfterTheLoad) {
    const testsupport::RunResult saved = Run(kWalk, 60, "+savegame 40");
    ASSERT_EQ(saved.status, 0) << saved.out;
    const std::vector<DoorLine> before = Doors(saved.out, kDoor);
    const auto at =
        std::find_if(before.begin(), before.end(), [](const DoorLine& d) { return d.frame >= 40; });
    ASSERT_NE(at, before.end());
    ASSERT_EQ(at->target, 1) << "the door swings at the save";
    ASSERT_GT(at->angle, 0.05f);
    ASSERT_LT(at->angle, 1.5f);

    const testsupport::RunResult loaded = Run("talvo-input 1\n0 0 dualshock2\n", 60, "+loadgame");
    ASSERT_EQ(loaded.status, 0) << loaded.out;
    EXPECT_EQ(loaded.out.find("Loading the game failed"), std::string::npos) << loaded.out;
    const std::vector<DoorLine> after = Doors(loaded.out, kDoor);
    ASSERT_GT(after.size(), 10u) << loaded.out;
    const auto moving =
        std::find_if(after.begin(), after.end(), [](const DoorLine& d) { return d.target == 1; });
    ASSERT_NE(moving, after.end()) << "the door came back at rest";
    EXPECT_NEAR(moving->angle, at->angle, 0.15f) << "from about where it was saved";
    float widest = 0.0f;
    for (const DoorLine& d : after) widest = std::max(widest, d.angle);
    EXPECT_GT(widest, 1.5f) << "its swing went on to its open angle";
}

// The fight of the chest (the fight's own script) kills both guards; each death reaches the count
// through its relay, and the count's zero opens the gate: it stands shut until the second death,
// then rises by its distance and rests open.
TEST_F(DemoDoorRun, KillingBothGuardsRaisesTheGate) {
    const testsupport::RunResult run = Run(testsupport::FightScript(), 620, "+tracefight");
    ASSERT_EQ(run.status, 0) << run.out;
    const int swordsman = DeathFrame(run.out, 180), archer = DeathFrame(run.out, 181);
    ASSERT_GT(swordsman, 0) << "the swordsman lives";
    ASSERT_GT(archer, 0) << "the archer lives";
    const int second = std::max(swordsman, archer);
    const std::vector<DoorLine> gate = Doors(run.out, kGate);
    ASSERT_FALSE(gate.empty()) << run.out;
    const auto rising =
        std::find_if(gate.begin(), gate.end(), [](const DoorLine& d) { return d.target == 1; });
    ASSERT_NE(rising, gate.end()) << "the gate never opened";
    EXPECT_GE(rising->frame, second) << "not before the second death";
    EXPECT_LE(rising->frame, second + 2) << "at once after it";
    for (auto it = gate.begin(); it != rising; ++it) EXPECT_FLOAT_EQ(it->y, 3000.0f) << "shut until then";
    EXPECT_EQ(gate.back().state, 1) << "it rests open";
    EXPECT_NEAR(gate.back().y, 3000.0f + 5120.0f, 1.0f) << "raised by its distance";
}

}  // namespace demodoorruntest_cpp
}  // namespace
