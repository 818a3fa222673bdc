// The demo level's machinery south of the platform in scripted headless runs of the built game:
// the blade swinging round its post strikes a hero standing in its sweep, and the lift carries the
// hero from the ground up onto the platform, also after a game saved while it rises has been
// loaded. "+traceplayer" gives the
// hero's place, state and health each frame, "+tracemechanisms" each running mechanism's slide
// and turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Render/GoldenTestSupport.h"
#include "support/DemoRunTest.h"
#include "support/PngRead.h"
#include "support/RunTalvo.h"

namespace {
namespace demomechanismruntest_cpp {

namespace fs = std::filesystem;

constexpr unsigned kLift = 946, kBlade = 947;  // their template units

// One frame of a run: the hero's line and the mechanisms traced before it (they run first).
struct Frame {
    float x = 0.0f, y = 0.0f, z = 0.0f, health = -1.0f;
    std::string state;
    float liftY = -1.0f, bladeTurn = -1.0f;
    int liftPhase = -1, bladePhase = -1;
    float cameraX = 0.0f, cameraY = 0.0f, cameraZ = 0.0f;  // traced after the hero's line
};

std::vector<Frame> Frames(const std::string& out) {
    std::vector<Frame> frames;
    Frame next;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("player ", 0) == 0) {
            char state[64] = {};
            if (std::sscanf(line.c_str(), "player %f %f %f on %*s states \"%63[^\"]\"", &next.x, &next.y,
                            &next.z, state) < 4)
                continue;
            next.state = state;
            const size_t at = line.find(" health ");
            if (at != std::string::npos) std::sscanf(line.c_str() + at, " health %f", &next.health);
            frames.push_back(next);
            next = Frame();
            continue;
        }
        if (line.rfind("camera ", 0) == 0 && !frames.empty()) {
            Frame& f = frames.back();
            std::sscanf(line.c_str(), "camera %f %f %f", &f.cameraX, &f.cameraY, &f.cameraZ);
            continue;
        }
        unsigned db = 0, unit = 0;
        float x = 0, y = 0, z = 0, slide = 0, turn = 0;
        int slidePhase = 0, turnPhase = 0;
        if (std::sscanf(line.c_str(), "mechanism %u:%u %f %f %f slide %f phase %d turn %f phase %d", &db,
                        &unit, &x, &y, &z, &slide, &slidePhase, &turn, &turnPhase) != 9)
            continue;
        if (unit == kLift) {
            next.liftY = y;
            next.liftPhase = slidePhase;
        } else if (unit == kBlade) {
            next.bladeTurn = turn;
            next.bladePhase = turnPhase;
        }
    }
    return frames;
}

class DemoMechanismRun : public testsupport::DemoRunTest {
protected:
    testsupport::RunResult Run(const std::string& script, int frames, const std::string& extra,
                               bool pictures = false) {
        if (pictures) fs::create_directories(dir_ / "frames");
        const fs::path input = dir_ / "input.txt";
        std::ofstream(input) << script;
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        return testsupport::RunShell(
            "TALVO_SHOW_ERRORS=1 timeout 240 " + std::string(TALVO_BINARY_DIR) +
            "/talvo --headless --lockstep --unpaced --disc '" + disc + "' --memcard-dir '" +
            (dir_ / "card").string() + "' --frames " + std::to_string(frames) +
            (pictures ? " --frames-dir '" + (dir_ / "frames").string() + "'" : "") + " --play-input '" +
            input.string() + "' -- +traceplayer +tracemechanisms +fixedcamera " + extra +
            " +level '\"Levels/Demo.lvl\"'");
    }
    static void ExpectNoErrors(const std::string& out) {
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_FALSE(line.rfind("Error:", 0) == 0 || line.rfind("WARNING!", 0) == 0) << line;
    }

    // The camera stays where the level puts it: the stick's right is east and its up south. West
    // from the start, south down the ramp's low end to the ground and east under the platform's
    // south edge, past the blade, onto the lowered lift and against its far rail, where it sets
    // off; a push west while it rises (the ride's cut holds the controls), and north, once it is
    // up, onto the platform.
    static constexpr const char* kToTheLift =
        "talvo-input 1\n0 0 dualshock2\n30 0 dualshock2 lx=0\n45 0 dualshock2 ly=0\n92 0 dualshock2 lx=255\n"
        "168 0 dualshock2\n300 0 dualshock2 lx=255\n345 0 dualshock2\n470 0 dualshock2 ly=255\n500 0 "
        "dualshock2\n";
    static constexpr int kOnTheLift = 345, kLiftUp = 448;
    // The same way, further south: the hero waits by the blade's post, in its sweep, while it
    // swings round and back.
    static constexpr const char* kToTheBlade =
        "talvo-input 1\n0 0 dualshock2\n30 0 dualshock2 lx=0\n45 0 dualshock2 ly=0\n100 0 dualshock2 lx=255\n"
        "168 0 dualshock2\n";
    static constexpr float kPlatformSouthEdge = 40960.0f;
    // The level's camera and the two cuts of the lift's ride.
    struct Place {
        float x, y, z;
    };
    static constexpr Place kLevelCamera{30000.0f, 9000.0f, 72000.0f}, kLiftCut{40500.0f, 1200.0f, 35500.0f},
        kRideCut{52500.0f, 5000.0f, 41500.0f};
    static bool At(const Frame& f, const Place& p) {
        return std::fabs(f.cameraX - p.x) < 1.0f && std::fabs(f.cameraY - p.y) < 1.0f &&
               std::fabs(f.cameraZ - p.z) < 1.0f;
    }
    static constexpr float kPlatformTop = 3000.0f, kLiftTop = 307.2f;
};

// Standing by the blade's post, the hero is struck each time the arm comes round, losing health
// over the few frames the arm passes through it, and only while the blade swings.
TEST_F(DemoMechanismRun, TheSwingingBladeStrikesTheHeroInItsSweep) {
    const testsupport::RunResult run = Run(kToTheBlade, 300, "");
    ASSERT_EQ(run.status, 0) << run.out;
    ExpectNoErrors(run.out);
    const std::vector<Frame> frames = Frames(run.out);
    ASSERT_GE(frames.size(), 295u) << run.out;
    EXPECT_FLOAT_EQ(frames[150].health, 100.0f) << "unhurt on the way";
    ASSERT_GE(frames[170].bladePhase, 0) << "the hero coming near set the blade going";
    int strikes = 0;
    for (size_t i = 171; i < frames.size(); ++i) {
        const float lost = frames[i - 1].health - frames[i].health;
        if (lost <= 0.0f) continue;
        EXPECT_LE(lost, 2.0f) << "frame " << i;
        EXPECT_NE(frames[i].bladePhase, 3) << "frame " << i << ": struck by a pausing blade";
        strikes += frames[i - 2].health == frames[i - 1].health;  // a new pass
    }
    EXPECT_EQ(strikes, 2) << "once round and once back";
    EXPECT_GT(frames.back().health, 40.0f);
    EXPECT_LT(frames.back().health, 90.0f);
    EXPECT_TRUE(std::any_of(frames.begin() + 171, frames.end(),
                            [](const Frame& f) { return f.state == "Hit Reacting"; }));
}

// Stepped on at the ground, the lift rises with the hero on it until its top is level with the
// platform, and the hero walks off onto the platform.
TEST_F(DemoMechanismRun, TheLiftCarriesTheHeroUpOntoThePlatform) {
    const testsupport::RunResult run = Run(kToTheLift, 520, "");
    ASSERT_EQ(run.status, 0) << run.out;
    ExpectNoErrors(run.out);
    const std::vector<Frame> frames = Frames(run.out);
    ASSERT_GE(frames.size(), 515u) << run.out;
    EXPECT_FLOAT_EQ(frames[kOnTheLift].health, 100.0f) << "past the blade unhurt";
    EXPECT_LT(frames[kOnTheLift].liftY, 600.0f) << "low as the hero stepped on";
    for (int i = kOnTheLift; i < kLiftUp; ++i) {
        EXPECT_NEAR(frames[i].y, frames[i].liftY + kLiftTop, 120.0f)
            << "frame " << i << ": the hero rides it";
        EXPECT_GE(frames[i].liftY, frames[i - 1].liftY) << "frame " << i;
    }
    EXPECT_NEAR(frames[kLiftUp].liftY + kLiftTop, kPlatformTop, 1.0f) << "up to the platform's top";
    EXPECT_EQ(frames[kLiftUp].liftPhase, 3) << "waiting at the top";
    EXPECT_FLOAT_EQ(frames.back().y, kPlatformTop);
    EXPECT_GT(frames.back().z, kPlatformSouthEdge + 1000.0f) << "walked off north onto the platform";
}

// Saved while the lift rises with the hero on it, the game loads with the lift where it was and
// still rising, the hero on it, and both go on up to the platform's top.
TEST_F(DemoMechanismRun, ALiftSavedMidRiseGoesOnRisingAfterTheLoad) {
    const int save = 380;
    const testsupport::RunResult saved = Run(kToTheLift, save + 10, "+savegame " + std::to_string(save));
    ASSERT_EQ(saved.status, 0) << saved.out;
    const std::vector<Frame> before = Frames(saved.out);
    ASSERT_GT(before.size(), static_cast<size_t>(save));
    const float savedY = before[save].liftY;
    ASSERT_GT(savedY, 500.0f) << "rising at the save";
    ASSERT_LT(savedY, 2000.0f);

    const testsupport::RunResult loaded = Run("talvo-input 1\n0 0 dualshock2\n", 100, "+loadgame");
    ASSERT_EQ(loaded.status, 0) << loaded.out;
    EXPECT_EQ(loaded.out.find("Loading the game failed"), std::string::npos) << loaded.out;
    const std::vector<Frame> after = Frames(loaded.out);
    const auto first =
        std::find_if(after.begin(), after.end(), [](const Frame& f) { return f.liftY > 0.0f; });
    ASSERT_NE(first, after.end()) << "the lift came back at rest" << loaded.out;
    EXPECT_EQ(first->liftPhase, 1) << "rising at full speed, as saved";
    EXPECT_NEAR(first->liftY, savedY, 100.0f) << "from where it was saved, within a frame's rise";
    EXPECT_NEAR(first->y, first->liftY + kLiftTop, 120.0f) << "with the hero on it";
    EXPECT_NEAR(after.back().liftY + kLiftTop, kPlatformTop, 1.0f) << "it went on up";
    EXPECT_EQ(after.back().liftPhase, 3) << "and waits there";
    EXPECT_NEAR(after.back().y, kPlatformTop, 5.0f) << "carrying the hero";
}

// Stepping on the lift cuts the view to the ground west of it, looking at the lift; two seconds
// in, a second cut from above the platform's edge follows the hero up and holds the controls (a
// push on the stick moves nobody); at the top the view comes back to the level's camera, where it
// was before the first cut. The two cuts' pictures are kept (tests/fixtures/mechanisms).
TEST_F(DemoMechanismRun, TheLiftsRideCutsToTwoViewsAndGivesTheViewBack) {
    const testsupport::RunResult run = Run(kToTheLift, 470, "", true);
    ASSERT_EQ(run.status, 0) << run.out;
    ExpectNoErrors(run.out);
    const std::vector<Frame> frames = Frames(run.out);
    ASSERT_GE(frames.size(), 465u) << run.out;
    const int loading = testsupport::LoadingFrames(dir_ / "frames", 470);
    for (int i = 40; i < 300; ++i) ASSERT_TRUE(At(frames[i], kLevelCamera)) << "frame " << i;
    const auto from = [&](size_t start, const Place& p) {
        size_t i = start;
        while (i < frames.size() && !At(frames[i], p)) ++i;
        return i;
    };
    const size_t cut = from(300, kLiftCut), ride = from(cut, kRideCut), back = from(ride, kLevelCamera);
    ASSERT_LT(cut, frames.size()) << "no cut as the hero stepped on";
    EXPECT_LT(frames[cut].liftY, 100.0f) << "the cut came as the lift set off";
    ASSERT_LT(ride, frames.size()) << "no ride cut";
    EXPECT_NEAR(static_cast<float>(ride - cut), 60.0f, 2.0f) << "two seconds after the first";
    for (size_t i = cut; i < ride; ++i) EXPECT_TRUE(At(frames[i], kLiftCut)) << "frame " << i;
    ASSERT_LT(back, frames.size()) << "the view never came back";
    for (size_t i = ride; i < back; ++i) {
        EXPECT_TRUE(At(frames[i], kRideCut)) << "frame " << i;
        EXPECT_FLOAT_EQ(frames[i].x, frames[ride].x) << "frame " << i << ": the held controls moved the hero";
        EXPECT_FLOAT_EQ(frames[i].z, frames[ride].z) << "frame " << i;
    }
    EXPECT_GT(back, 412u) << "the push came while the controls were held";
    EXPECT_GT(frames[back].liftY + kLiftTop, kPlatformTop - 100.0f) << "given back at the top";
    for (size_t i = back; i < frames.size(); ++i) EXPECT_TRUE(At(frames[i], kLevelCamera)) << "frame " << i;

    const auto picture = [&](size_t frame) {
        char file[32];
        std::snprintf(file, sizeof file, "frame-%06d.png", static_cast<int>(frame) + loading);
        int w = 0, h = 0;
        return testsupport::ReadPng((dir_ / "frames" / file).string(), &w, &h);
    };
    const std::vector<uint32_t> setOff = picture(cut + 20), riding = picture(ride + 30);
    ASSERT_EQ(setOff.size(), size_t{640 * 448});
    ASSERT_EQ(riding.size(), size_t{640 * 448});
    ExpectGoldenPicture(setOff, "mechanisms", "lift-sets-off");
    ExpectGoldenPicture(riding, "mechanisms", "lift-ride");
}

}  // namespace demomechanismruntest_cpp
}  // namespace
