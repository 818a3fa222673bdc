// The hero in the demo level's mover course, steered by a scripted input file through headless
// frames of the built game: "+traceplayer" gives its position, the model it walks on and its
// states each frame, "+fixedcamera" keeps the camera still so that the stick steers in world
// directions, and "NPCs Ignore The Player" keeps the chest's guards out of the walks. Frame timing
// is the machine's, so outcomes are checked with tolerances.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/PngRead.h"
#include "support/DemoRunTest.h"
#include "support/RunTalvo.h"

namespace {
namespace democourseruntest_cpp {

namespace fs = std::filesystem;

struct Sample {
    float x, y, z;
    std::string floor;                       // template name of the model walked on, "land" for the landscape
    std::string states;                      // the player's states, " - " between them
    float fx = 0.0f, fz = 0.0f;              // the ground plane's part of the facing
    int layer = -2;                          // the landscape layer the hero is linked to, -1 for none
    unsigned int anim = 0;                   // the animation playing on the body
    std::vector<std::array<float, 3>> feet;  // where the legs' feet are
};

std::vector<Sample> ParseTrace(const std::string& out) {
    std::vector<Sample> samples;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        Sample s{};
        char floor[128] = {}, states[256] = {};
        if (std::sscanf(line.c_str(), "player %f %f %f on \"%127[^\"]\" states \"%255[^\"]\" facing %f %f",
                        &s.x, &s.y, &s.z, floor, states, &s.fx, &s.fz) < 4)
            continue;
        s.floor = floor;
        s.states = states;
        if (const size_t at = line.find(" layer "); at != std::string::npos)
            s.layer = std::atoi(line.c_str() + at + 7);
        if (const size_t at = line.find(" anim "); at != std::string::npos)
            s.anim = static_cast<unsigned int>(std::strtoul(line.c_str() + at + 6, nullptr, 16));
        if (const size_t at = line.find(" feet "); at != std::string::npos) {
            std::istringstream feet(line.substr(at + 6));
            std::array<float, 3> f{};
            while (feet >> f[0] >> f[1] >> f[2]) s.feet.push_back(f);
        }
        samples.push_back(s);
    }
    return samples;
}

class DemoCourseRun : public testsupport::DemoRunTest {
protected:
    // A headless lockstep run of the demo level: each frame is the same game time on any machine,
    // as the scripted frame numbers assume. It draws every frame (a text console reads no pads),
    // so sanitized builds, which draw about a frame a second, do not run it.
    // `extra` goes to the host, `console` to the console's command line.
    testsupport::RunResult Run(const std::string& script, int frames, const std::string& extra = "",
                               const std::string& console = "") {
        const fs::path input = dir_ / "input.txt";
        std::ofstream(input) << "talvo-input 1\n" << script;
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        return testsupport::RunTalvo("--headless --lockstep --disc '" + disc + "' --memcard-dir '" +
                                     (dir_ / "card").string() + "' --frames " + std::to_string(frames) +
                                     " --play-input '" + input.string() + "' " + extra +
                                     " -- +traceplayer +fixedcamera +devflag 'NPCs Ignore The Player' +level "
                                     "'\"Levels/Demo.lvl\"' " +
                                     console);
    }
};

// Course pieces by template unit (database 2); the course stands on the platform at y = 3000. The
// turntable's deck (2:35) is a hexagon two level units across, a tenth high, centred on kHub; it
// turns once in 20 seconds, 0.6 degrees a lockstep frame (30 a second), clockwise seen from above.
const std::string kWall = "2:30", kSlope40 = "2:31", kSlope66 = "2:32", kSteps = "2:34", kPlatform = "2:35";
constexpr float kTop = 3000.0f;
constexpr float kHubX = 42000.0f, kHubZ = 51500.0f, kDeckTop = kTop + 0.1f * 2048.0f;
constexpr float kTurnPerFrame = -0.6f * 3.14159265f / 180.0f;

// The camera stays where the level puts it (north of the hero, looking south), so the stick steers
// in world directions: right is east (+x), up is south (-z). The start (24576, 1500, 52000) lies
// on the ramp that climbs east onto the platform. Runs are in lockstep, so a script's frames mean
// the same game time on any machine; the checks still allow for small changes of the hero's pace.
std::string Stick(int frame, int lx, int ly) {
    return std::to_string(frame) + " 0 dualshock2 lx=" + std::to_string(lx) + " ly=" + std::to_string(ly) +
           "\n";
}
std::string East(int frame) { return Stick(frame, 255, 128); }
std::string South(int frame) { return Stick(frame, 128, 0); }
std::string North(int frame) { return Stick(frame, 128, 255); }
std::string Release(int frame) { return std::to_string(frame) + " 0 dualshock2\n"; }

// The hero's stand and run (HERO units 1 and 3).
constexpr unsigned int kStandAnim = 0x00130001, kRunAnim = 0x00130003;

// Of the last `frames` samples before `end`, how many play the animation.
int Playing(const std::vector<Sample>& trace, size_t end, size_t frames, unsigned int anim) {
    int n = 0;
    for (size_t i = end - frames; i < end; ++i) n += trace[i].anim == anim;
    return n;
}

// The samples in which the hero pushes against something: the stick is held and it has not moved
// for the last `frames` samples.
bool Stopped(const std::vector<Sample>& trace, size_t end, size_t frames) {
    if (end < frames || end > trace.size()) return false;
    const Sample& last = trace[end - 1];
    for (size_t i = end - frames; i < end; ++i) {
        if (std::fabs(trace[i].x - last.x) > 1.0f || std::fabs(trace[i].z - last.z) > 1.0f) return false;
        if (trace[i].states.find("Move") == std::string::npos) return false;
    }
    return true;
}

// Held forward, the stick walks the hero straight south over the ramp; the trace names the
// landscape as the floor.
TEST_F(DemoCourseRun, HeldForwardTheHeroWalksStraightAwayFromTheCamera) {
    const testsupport::RunResult run = Run("0 0 dualshock2\n" + South(30), 60);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    ASSERT_GT(trace.size(), 40u) << run.out;
    const Sample& first = trace.front();
    const Sample& last = trace.back();
    EXPECT_NEAR(first.x, 24576.0f, 1.0f);
    EXPECT_NEAR(first.z, 52000.0f, 1.0f);
    EXPECT_LT(last.z, first.z - 2000.0f) << "walked south";
    for (const Sample& s : trace) {
        EXPECT_NEAR(s.x, first.x, 1.0f) << "a straight line";
        EXPECT_EQ(s.floor, "land");
    }
    EXPECT_NE(last.states.find("Move"), std::string::npos) << last.states;
}

// Due east the hero climbs the ramp, steps onto the platform's slab (a tenth of a level unit
// high) and rides it at its height across its width, then meets the wedge's north wall and slides
// along it toward the point without entering it.
TEST_F(DemoCourseRun, RidesThePlatformAndSlidesAlongTheWedge) {
    const testsupport::RunResult run = Run("0 0 dualshock2\n" + East(30) + Release(112), 115);
    ASSERT_EQ(run.status, 0) << run.out;
    int onSlab = 0, along = 0;
    for (const Sample& s : ParseTrace(run.out)) {
        if (s.floor == kPlatform) {
            ++onSlab;
            EXPECT_NEAR(s.y, kTop + 0.1f * 2048.0f, 2.0f) << "on the slab's top";
            EXPECT_GE(s.x, 39952.0f - 400.0f);
            EXPECT_LE(s.x, 44048.0f + 400.0f);
        }
        // The wedge's north wall runs from (43453, 52048) to its point (47000, 50000); the hero
        // keeps about its leaf spheres' radius from it on the open side.
        if (s.x > 43453.0f && s.x < 46500.0f) {
            const float wallZ = 52048.0f - (s.x - 43453.0f) * (2048.0f / 3547.0f);
            const float off = (wallZ - s.z) * 0.866f;  // distance from the wall's line
            EXPECT_GT(off, 200.0f) << "inside the wedge's wall at " << s.x << " " << s.z;
            if (s.z < 51900.0f && s.y < kTop + 300.0f) ++along;
        }
    }
    EXPECT_GE(onSlab, 10) << run.out;
    EXPECT_GE(along, 5) << "slid along the wedge's wall";
}

// South-east at 45 degrees the hero reaches the south wall west of the slopes and slides east
// along its face; pushed straight into it, it stops there.
TEST_F(DemoCourseRun, SlidesAlongTheSouthWallAndStopsAgainstIt) {
    const testsupport::RunResult run =
        Run("0 0 dualshock2\n" + Stick(30, 255, 0) + South(98) + Release(140), 140);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    ASSERT_GT(trace.size(), 120u) << run.out;
    constexpr float kFace = 42405.0f;  // the wall's north face; the wall spans x 31904 to 40096
    int sliding = 0;
    for (size_t i = 1; i < trace.size(); ++i) {
        const Sample& s = trace[i];
        if (s.x > 31904.0f && s.x < 40096.0f) {
            EXPECT_GT(s.z, kFace + 200.0f) << "inside the wall, sample " << i;
        }
        if (std::fabs(s.z - trace[i - 1].z) < 1.0f && s.z < kFace + 400.0f && s.x > trace[i - 1].x + 50.0f)
            ++sliding;
    }
    EXPECT_GE(sliding, 10) << "slid east along the face";
    EXPECT_TRUE(Stopped(trace, trace.size() - 2, 30)) << run.out;
    EXPECT_LT(trace.back().z - kFace, 400.0f) << "stopped at the face";
    // Held there, it stands pushing rather than running in place.
    EXPECT_GE(Playing(trace, trace.size() - 2, 20, kStandAnim), 20) << run.out;
    EXPECT_GE(Playing(trace, 100, 40, kRunAnim), 30) << "ran while sliding";
}

// East onto the platform, south to the 40-degree slope's middle and east again: the hero walks
// straight up the walkable slope, its height on the slope's surface, to near the top. There it
// turns south, across the slope, and stands: each foot on the slope under it, the uphill one a
// third of a level unit higher than the other, the knees bent to reach.
TEST_F(DemoCourseRun, WalksUpTheFortyDegreeSlopeAndStandsAcrossIt) {
    const testsupport::RunResult run = Run(
        "0 0 dualshock2\n" + East(30) + South(61) + East(84) + Release(98) + South(110) + Release(113), 140);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    ASSERT_GT(trace.size(), 130u) << run.out;
    // The foot joint stands 0.08 level units over the sole.
    const auto slope = [](float x) { return kTop + (x - 34000.0f) * 0.8391f + 0.08f * 2048.0f; };
    for (size_t i = trace.size() - 10; i < trace.size(); ++i) {
        const Sample& s = trace[i];
        ASSERT_EQ(s.floor, kSlope40) << "sample " << i;
        EXPECT_EQ(s.states, "Idle");
        EXPECT_LT(s.fz, -0.99f) << "facing south, across the slope";
        ASSERT_EQ(s.feet.size(), 2u) << "sample " << i;
        for (const auto& f : s.feet) EXPECT_NEAR(f[1], slope(f[0]), 8.0f) << "a foot at " << f[0];
        EXPECT_GT(std::fabs(s.feet[0][1] - s.feet[1][1]), 300.0f) << "one foot uphill of the other";
    }
    float highest = 0.0f;
    int onSlope = 0;
    for (const Sample& s : trace) {
        if (s.floor != kSlope40) continue;
        ++onSlope;
        // The slope spans z 43976 to 46024 and rises east from x = 34000: tan 40 = 0.839.
        EXPECT_NEAR(s.z, 45000.0f, 700.0f);
        EXPECT_NEAR(s.y - kTop, (s.x - 34000.0f) * 0.839f, 150.0f) << s.x << " " << s.z;
        highest = std::fmax(highest, s.y);
    }
    EXPECT_GE(onSlope, 8) << run.out;
    EXPECT_GT(highest, kTop + 3000.0f) << "near the top, 3437 up";
}

// East onto the platform, south to the 66-degree slope and east into it: too steep to walk, it
// holds the hero at its foot however long the stick pushes.
TEST_F(DemoCourseRun, CannotClimbTheSixtySixDegreeSlope) {
    const testsupport::RunResult run =
        Run("0 0 dualshock2\n" + East(30) + South(63) + East(78) + Release(128), 130);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    int atFoot = 0;
    for (const Sample& s : trace) {
        // The slope's face: x 34000 (foot) to 34512 (top, 1150 up), z 47476 to 49524.
        if (s.z < 47476.0f || s.z > 49524.0f || s.x < 33000.0f) continue;
        EXPECT_NE(s.floor, kSlope66) << "stood on the steep slope at " << s.x << " " << s.z;
        EXPECT_LT(s.y, kTop + 100.0f) << "climbed the steep slope at " << s.x << " " << s.z;
        EXPECT_LT(s.x, 34200.0f);
        if (s.x > 33800.0f) ++atFoot;
    }
    EXPECT_GE(atFoot, 30) << run.out;
    ASSERT_GT(trace.size(), 100u);
    EXPECT_TRUE(Stopped(trace, trace.size() - 4, 30)) << "held at the foot";
}

// East onto the platform, south past the slopes' west ends and east: the hero climbs the five
// steps one by one, steps down off the last and stops against the east wall.
TEST_F(DemoCourseRun, ClimbsTheStepsAndStopsAtTheEastWall) {
    const testsupport::RunResult run =
        Run("0 0 dualshock2\n" + East(30) + South(63) + East(79) + Release(140), 140);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    float highest = 0.0f;
    int onSteps = 0;
    for (const Sample& s : trace) {
        if (s.floor == kSteps) {
            ++onSteps;
            // Step k (from 1) starts at x = 38500 + 819 (k - 1) and stands 102 k above the platform.
            const int k = static_cast<int>((s.x - 38500.0f) / 819.2f) + 1;
            EXPECT_LE(s.y, kTop + 102.4f * static_cast<float>(k) + 2.0f) << s.x;
            highest = std::fmax(highest, s.y);
        }
        EXPECT_LT(s.x, 44295.0f - 200.0f) << "through the east wall";
        // A step's riser does not hold the hero the way a wall does: it runs up.
        if (s.floor == kSteps && s.x < 42000.0f) {
            EXPECT_NE(s.anim, kStandAnim) << "stood at a riser, " << s.x;
        }
    }
    EXPECT_GE(onSteps, 8) << run.out;
    EXPECT_NEAR(highest, kTop + 5 * 102.4f, 2.0f) << "the top step";
    ASSERT_GT(trace.size(), 120u);
    EXPECT_TRUE(Stopped(trace, trace.size() - 2, 15)) << "stopped at the wall";
    EXPECT_GT(trace.back().x, 44295.0f - 400.0f);
    EXPECT_GE(Playing(trace, trace.size() - 2, 8, kStandAnim), 8) << "stands against the wall";
}

// Due east onto the turntable, then the stick at rest: the hero stands on the deck for eleven
// seconds and is carried round its centre, frame by frame, at the deck's turn: on the deck's top,
// at the same distance from the centre, its facing turning by the same angle as its place.
TEST_F(DemoCourseRun, RidesTheTurntableRoundItsCentre) {
    const testsupport::RunResult run = Run("0 0 dualshock2\n" + East(30) + Release(95), 440);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    auto around = [](const Sample& s) { return std::atan2(s.z - kHubZ, s.x - kHubX); };
    auto wrap = [](float a) { return std::remainder(a, 6.2831853f); };
    auto hub = [](const Sample& s) { return std::hypot(s.x - kHubX, s.z - kHubZ); };
    // From the first sample at rest on the deck: idle, and no longer slowing down on it.
    size_t first = 1;
    while (first < trace.size() && !(trace[first].floor == kPlatform && trace[first].states == "Idle" &&
                                     std::fabs(hub(trace[first]) - hub(trace[first - 1])) < 1.0f))
        ++first;
    ASSERT_LT(first + 300, trace.size()) << "standing on the deck" << run.out;
    const float radius = hub(trace[first]);
    EXPECT_GT(radius, 300.0f) << "off the centre, so that it is carried round";
    EXPECT_LT(radius, 1700.0f) << "well inside the deck";
    float turned = 0.0f;
    for (size_t i = first + 1; i < trace.size(); ++i) {
        const Sample& s = trace[i];
        const Sample& last = trace[i - 1];
        ASSERT_EQ(s.floor, kPlatform) << "left the deck, sample " << i;
        ASSERT_EQ(s.states, "Idle") << i;
        ASSERT_NEAR(s.y, kDeckTop, 1.0f) << "on the deck's top, sample " << i;
        ASSERT_NEAR(hub(s), radius, 5.0f) << "slid on the deck, sample " << i;
        const float step = wrap(around(s) - around(last));
        ASSERT_NEAR(step, kTurnPerFrame, 0.1f * std::fabs(kTurnPerFrame)) << "carried round, sample " << i;
        const float facing = wrap(std::atan2(s.fz, s.fx) - std::atan2(last.fz, last.fx));
        ASSERT_NEAR(facing, step, 0.001f) << "turned with the deck, sample " << i;
        turned += step;
    }
    const float frames = static_cast<float>(trace.size() - 1 - first);
    EXPECT_NEAR(turned, frames * kTurnPerFrame, 0.02f * std::fabs(frames * kTurnPerFrame));
    EXPECT_LT(turned, -3.0f) << "past half a turn";
}

// East up the ramp onto the platform, then north over its north edge: the hero walks off the
// ledge, falls the platform's height to the ground below and lands there, standing.
TEST_F(DemoCourseRun, WalksOffTheNorthLedgeFallsAndLands) {
    const testsupport::RunResult run = Run("0 0 dualshock2\n" + East(30) + North(64) + Release(76), 150);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    constexpr float kEdge = 53248.0f;  // the platform's north edge
    size_t off = 0;
    while (off < trace.size() &&
           !(trace[off].z > kEdge && trace[off].states.find("Fall") != std::string::npos))
        ++off;
    ASSERT_LT(off, trace.size()) << "fell past the edge" << run.out;
    EXPECT_GT(trace[off - 1].y, kTop - 50.0f) << "from the platform's height";
    size_t landed = off;
    while (landed < trace.size() && trace[landed].states.find("Fall") != std::string::npos) {
        if (landed > off) {
            EXPECT_LT(trace[landed].y, trace[landed - 1].y) << "falling, sample " << landed;
        }
        ++landed;
    }
    ASSERT_LT(landed + 30, trace.size()) << "landed and stood" << run.out;
    const float ground = trace[landed].y;
    EXPECT_LT(ground, kTop - 2000.0f) << "on the ground below";
    for (size_t i = landed; i < trace.size(); ++i) {
        EXPECT_NEAR(trace[i].y, ground, 1.0f) << "stands where it landed, sample " << i;
        EXPECT_EQ(trace[i].floor, "land");
        EXPECT_EQ(trace[i].states.find("Fall"), std::string::npos) << i;
    }
}

// Held north-west from the start, the hero reaches the level's north edge (z = 32 elements of
// 2048) within a second: the edge holds it there, on the ground layer, still walking west along it.
TEST_F(DemoCourseRun, TheLevelsEdgeHoldsTheHeroOnTheGround) {
    const testsupport::RunResult run = Run("0 0 dualshock2\n" + Stick(5, 0, 255), 90);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    ASSERT_GT(trace.size(), 60u) << run.out;
    constexpr float kNorthEdge = 32.0f * 2048.0f;
    int atEdge = 0;
    for (size_t i = 0; i < trace.size(); ++i) {
        const Sample& s = trace[i];
        EXPECT_LE(s.z, kNorthEdge) << "sample " << i;
        EXPECT_GE(s.x, 0.0f) << "sample " << i;
        EXPECT_EQ(s.layer, 0) << "on the ground layer, sample " << i;
        if (s.z > kNorthEdge - 1024.0f) ++atEdge;
    }
    EXPECT_GT(atEdge, 20) << "walked into the edge and along it";
    EXPECT_LT(trace.back().x, trace[trace.size() - 10].x - 1000.0f) << "slides west along the edge";
}

// Held east past the platform, the hero slides along the wedge's north arm into its 60-degree
// point and stays there between both arms: never inside either arm (0.1 level units thick), never
// on top of them, stopped in the point however long the stick pushes.
TEST_F(DemoCourseRun, HeldIntoTheWedgesPointTheHeroStopsBetweenItsArms) {
    const testsupport::RunResult run = Run("0 0 dualshock2\n" + East(30), 260);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    ASSERT_GT(trace.size(), 240u) << run.out;
    // The point is at (47000, 50000); the arms' inner faces run west from it at 30 degrees either
    // side of due west, to x 43453. Inward normals (toward the open side):
    constexpr float kTipX = 47000.0f, kTipZ = 50000.0f;
    const auto fromNorth = [](const Sample& s) { return -0.5f * (s.x - kTipX) - 0.866f * (s.z - kTipZ); };
    const auto fromSouth = [](const Sample& s) { return -0.5f * (s.x - kTipX) + 0.866f * (s.z - kTipZ); };
    for (size_t i = 0; i < trace.size(); ++i) {
        const Sample& s = trace[i];
        EXPECT_NE(s.floor, "2:33") << "on the wedge, sample " << i;
        if (s.x < 43600.0f) continue;
        EXPECT_LT(s.y, kTop + 300.0f) << "climbed onto an arm, sample " << i;
        EXPECT_GT(fromNorth(s), 280.0f) << "inside the north arm at " << s.x << " " << s.z;
        EXPECT_GT(fromSouth(s), 280.0f) << "inside the south arm at " << s.x << " " << s.z;
    }
    // Both faces hold the body spheres (0.15 level units) about 614 units west of the point.
    EXPECT_GT(trace.back().x, kTipX - 614.0f - 300.0f) << "got into the point";
    EXPECT_TRUE(Stopped(trace, trace.size(), 30)) << "held in the point";
}

// Pushed into the south wall with "Display Messages" and "Show Player Collider" switched on from
// the command line, the frame shows the collision messages of the hero's collider and the wall
// as text and the collider's spheres red, held back; the same run without them shows neither.
TEST_F(DemoCourseRun, DisplayMessagesShowTheWallTouchInTheFrame) {
    const std::string script = "0 0 dualshock2\n" + Stick(30, 255, 0) + South(98);
    const auto last = [&](const std::string& console) {
        const fs::path frames = dir_ / "frames";
        fs::remove_all(frames);
        const testsupport::RunResult run =
            Run(script, 131, "--frames-dir '" + frames.string() + "' --frame-every 130", console);
        EXPECT_EQ(run.status, 0) << run.out;
        int w = 0, h = 0;
        return testsupport::ReadPng((frames / "frame-000131.png").string(), &w, &h);
    };
    const auto count = [](const std::vector<uint32_t>& p, bool (*is)(uint32_t)) {
        return static_cast<int>(std::count_if(p.begin(), p.end(), is));
    };
    const auto white = [](uint32_t c) {
        return (c & 0xFF) > 0xE0 && ((c >> 8) & 0xFF) > 0xE0 && ((c >> 16) & 0xFF) > 0xE0;
    };
    const auto red = [](uint32_t c) {
        return (c & 0xFF) > 0x30 && ((c >> 8) & 0xFF) < 0x10 && ((c >> 16) & 0xFF) < 0x10;
    };
    const std::vector<uint32_t> shown = last("+devflag 'Display Messages' 'Show Player Collider'");
    const std::vector<uint32_t> plain = last("");
    ASSERT_EQ(shown.size(), 640u * 448u);
    ASSERT_EQ(plain.size(), 640u * 448u);
    EXPECT_GT(count(shown, white), count(plain, white) + 300) << "lines of text";
    // The wall is opaque and hides the lower spheres; about 80 red pixels show above it.
    EXPECT_GT(count(shown, red), 50) << "the collider's spheres, red";
    EXPECT_LT(count(plain, red), 10);
}

// With the collider's spheres, their model names and the engine stats all drawn, the hero walks
// the course into the wedge, touching model after model: no frame is the render chain's overflow
// clear (a whole picture of 170, 70, 170), and the spheres do show.
TEST_F(DemoCourseRun, TheDebugDrawingNeverOverflowsTheRenderChain) {
    const fs::path frames = dir_ / "frames";
    const testsupport::RunResult run =
        Run("0 0 dualshock2\n" + East(30), 150, "--frames-dir '" + frames.string() + "'",
            "+devflag 'Show Player Collider' 'Enable Engine Stats'");
    ASSERT_EQ(run.status, 0) << run.out;
    int overflowed = 0, withSpheres = 0;
    for (int f = 1; f <= 150; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", f);
        int w = 0, h = 0;
        const std::vector<uint32_t> pixels = testsupport::ReadPng((frames / name).string(), &w, &h);
        ASSERT_EQ(pixels.size(), 640u * 448u) << name;
        const auto overflow = std::count_if(pixels.begin(), pixels.end(),
                                            [](uint32_t c) { return (c & 0xFFFFFF) == 0xAA46AA; });
        if (overflow > static_cast<long>(pixels.size() / 4)) {
            ++overflowed;
            ADD_FAILURE() << name << " is the overflow colour";
        }
        // Green spheres, red while something holds the hero back.
        const auto spheres = std::count_if(pixels.begin(), pixels.end(), [](uint32_t c) {
            const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            return b < 0x10 && ((r > 0x30 && g < 0x10) || (g > 0x30 && r < 0x10));
        });
        if (spheres > 50) ++withSpheres;
    }
    EXPECT_EQ(overflowed, 0);
    EXPECT_GT(withSpheres, 100) << "the collider is drawn";
}

// Walked up the ramp, the hero sees the course on the raised platform: the platform's floor is
// drawn in its blue and yellow checkers (a layer is drawn only through its splats), not left out
// with the black of the sky showing under the course.
TEST_F(DemoCourseRun, ThePlatformFloorIsDrawnCheckered) {
    const fs::path frames = dir_ / "frames";
    const testsupport::RunResult run =
        Run("0 0 dualshock2\n" + East(30), 61, "--frames-dir '" + frames.string() + "' --frame-every 60");
    ASSERT_EQ(run.status, 0) << run.out;
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = testsupport::ReadPng((frames / "frame-000061.png").string(), &w, &h);
    ASSERT_EQ(pixels.size(), 640u * 448u);
    // The course's part of the picture, right of the hero, from its walls' feet down.
    int checker = 0, dark = 0;
    for (int y = 280; y < 350; ++y)
        for (int x = 400; x < 640; ++x) {
            const uint32_t c = pixels[static_cast<size_t>(y) * 640 + x];
            const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            if ((b > r + 30 && b > g + 10) || (r > b + 40 && g > b + 40)) ++checker;
            if (std::max({r, g, b}) < 24) ++dark;
        }
    // Drawn: about 2,500 checker and 1,700 dark pixels; left out, 1,200 (the crates) and 4,200.
    EXPECT_GT(checker, 1900);
    EXPECT_LT(dark, 2800);
}

}  // namespace democourseruntest_cpp
}  // namespace
