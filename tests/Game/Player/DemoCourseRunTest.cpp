// The hero in the demo level's mover course, steered by a scripted input file through headless
// frames of the built game: "+traceplayer" gives its position, the model it walks on and its
// states each frame, "+fixedcamera" keeps the camera still so that the stick steers in world
// directions. Frame timing is the machine's, so outcomes are checked with tolerances.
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
                                     " -- +traceplayer +fixedcamera +level '\"Levels/Demo.lvl\"'");
    }

    fs::path dir_;
};

// Course pieces by template unit (database 2); the course stands on the platform at y = 3000.
const std::string kWall = "2:30", kSlope40 = "2:31", kSlope66 = "2:32", kPlatform = "2:35";
constexpr float kTop = 3000.0f;

// The camera stays where the level puts it (north of the hero, looking south), so the stick steers
// in world directions: right is east (+x), up is south (-z). The start (24576, 1500, 52000) lies
// on the ramp that climbs east onto the platform; each run leaves it in one straight direction,
// so where it meets a course piece does not depend on how long the frames take.
std::string Stick(int frame, int lx, int ly) {
    return std::to_string(frame) + " 0 dualshock2 lx=" + std::to_string(lx) + " ly=" + std::to_string(ly) +
           "\n";
}
std::string Release(int frame) { return std::to_string(frame) + " 0 dualshock2\n"; }

// Held forward, the stick walks the hero straight south over the ramp; the trace names the
// landscape as the floor.
TEST_F(DemoCourseRun, HeldForwardTheHeroWalksStraightAwayFromTheCamera) {
    const testsupport::RunResult run = Run("0 0 dualshock2\n" + Stick(30, 128, 0), 60);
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
// along it toward the point without passing through it.
TEST_F(DemoCourseRun, RidesThePlatformAndSlidesAlongTheWedge) {
    const testsupport::RunResult run = Run("0 0 dualshock2\n" + Stick(30, 255, 128) + Release(100), 100);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    int onSlab = 0, along = 0;
    for (const Sample& s : trace) {
        if (s.floor == kPlatform) {
            ++onSlab;
            EXPECT_NEAR(s.y, kTop + 0.1f * 2048.0f, 2.0f) << "on the slab's top";
            EXPECT_GE(s.x, 39952.0f - 400.0f);
            EXPECT_LE(s.x, 44048.0f + 400.0f);
        }
        // The wedge's north wall runs from (43453, 52048) to its point (47000, 50000); the hero
        // keeps its leaf spheres' width on the open side.
        if (s.x > 43453.0f && s.x < 46500.0f) {
            const float wallZ = 52048.0f - (s.x - 43453.0f) * (2048.0f / 3547.0f);
            const float off = (wallZ - s.z) * 0.866f;  // distance from the wall's line
            EXPECT_GT(off, 150.0f) << "inside the wedge's wall at " << s.x << " " << s.z;
            if (s.z < 51900.0f) ++along;
        }
    }
    EXPECT_GE(onSlab, 5) << run.out;
    EXPECT_GE(along, 5) << "slid along the wedge's wall";
}

// South-east at 45 degrees the hero reaches the south wall west of the slopes and slides east
// along its face; pushed straight into it, it stops there.
TEST_F(DemoCourseRun, SlidesAlongTheSouthWallAndStopsAgainstIt) {
    const testsupport::RunResult run =
        Run("0 0 dualshock2\n" + Stick(30, 255, 0) + Stick(78, 128, 0) + Release(118), 118);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Sample> trace = ParseTrace(run.out);
    ASSERT_GT(trace.size(), 100u) << run.out;
    constexpr float kFace = 42405.0f;  // the wall's north face; the wall spans x 31904 to 40096
    int sliding = 0;
    float lastX = 0.0f;
    for (size_t i = 0; i < trace.size(); ++i) {
        const Sample& s = trace[i];
        if (s.x > 31904.0f && s.x < 40096.0f) {
            EXPECT_GT(s.z, kFace + 200.0f) << "inside the wall, line " << i;
        }
        if (std::fabs(s.z - (kFace + 311.0f)) < 30.0f && s.x > lastX + 50.0f && i < 78) ++sliding;
        lastX = s.x;
    }
    EXPECT_GE(sliding, 5) << "slid along the face";
    // The last 30 frames push south into the wall: nothing moves.
    const Sample& held = trace[trace.size() - 30];
    for (size_t i = trace.size() - 30; i < trace.size(); ++i) {
        EXPECT_NEAR(trace[i].x, held.x, 2.0f);
        EXPECT_NEAR(trace[i].z, held.z, 2.0f);
        EXPECT_NE(trace[i].states.find("Move"), std::string::npos) << "still pushing";
    }
    EXPECT_LT(std::fabs(held.z - (kFace + 311.0f)), 30.0f) << held.z;
}

// At about 36 degrees south of east the hero reaches the walkable 40-degree slope at its foot and
// walks up it (across it, toward its south side): its height follows the slope's surface.
TEST_F(DemoCourseRun, WalksUpTheFortyDegreeSlope) {
    const testsupport::RunResult run = Run("0 0 dualshock2\n" + Stick(30, 255, 20) + Release(100), 100);
    ASSERT_EQ(run.status, 0) << run.out;
    float highest = 0.0f;
    int onSlope = 0;
    for (const Sample& s : ParseTrace(run.out)) {
        if (s.floor != kSlope40) continue;
        ++onSlope;
        // The surface rises east from x = 34000: tan 40 = 0.839.
        EXPECT_NEAR(s.y - kTop, (s.x - 34000.0f) * 0.839f, 250.0f) << s.x << " " << s.z;
        highest = std::fmax(highest, s.y);
    }
    EXPECT_GE(onSlope, 3) << run.out;
    EXPECT_GT(highest, kTop + 700.0f) << "climbed";
}

// At about 20 degrees south of east the hero runs into the 66-degree slope, which is too steep to
// walk: it does not climb it but slides along its foot to the south.
TEST_F(DemoCourseRun, SlidesOffTheSixtySixDegreeSlope) {
    const testsupport::RunResult run = Run("0 0 dualshock2\n" + Stick(30, 255, 48) + Release(100), 100);
    ASSERT_EQ(run.status, 0) << run.out;
    int contact = 0;
    float firstZ = 0.0f, lastZ = 0.0f;
    for (const Sample& s : ParseTrace(run.out)) {
        // The slope's face: x 34000 (foot) to 34512 (top, 1150 up), z 47476 to 49524.
        if (s.z < 47476.0f || s.z > 49524.0f || s.x < 33000.0f || s.x > 35000.0f) continue;
        EXPECT_LT(s.y, kTop + 300.0f) << "climbed the steep slope at " << s.x << " " << s.z;
        EXPECT_LT(s.x, 34300.0f);
        if (s.x > 33700.0f) {
            if (contact++ == 0) firstZ = s.z;
            lastZ = s.z;
        }
    }
    EXPECT_GE(contact, 3) << run.out;
    EXPECT_LT(lastZ, firstZ - 200.0f) << "slid along the slope";
}

}  // namespace
