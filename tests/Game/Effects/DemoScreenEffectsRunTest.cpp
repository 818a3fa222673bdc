// The demo level's full-screen tints as a player meets them, in headless runs of the built game on
// the demo disc: the picture fading in once the level has loaded, the vent's fire-orange glow while
// the hero stands in the flames and its fading back once it steps out, and the fade to black at the
// hero's death. Each keeps a picture half way through its fade (tests/fixtures/screenfx).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Render/GoldenTestSupport.h"
#include "support/DemoRunTest.h"
#include "support/PngRead.h"
#include "support/RunTalvo.h"

namespace {
namespace demoscreeneffectsruntest_cpp {

namespace fs = std::filesystem;

class DemoScreenEffectsRun : public testsupport::DemoRunTest {
protected:
    // A run of the demo level from a pad script; frames are read afterwards by Frame.
    void Run(const std::string& script, int frames, const std::string& extra = "") {
        fs::create_directories(dir_ / "f");
        std::ofstream(dir_ / "input.txt") << "talvo-input 1\n" << script;
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        const testsupport::RunResult run = testsupport::RunTalvo(
            "--headless --lockstep --unpaced --disc '" + disc + "' --memcard-dir '" +
            (dir_ / "card").string() + "' --frames " + std::to_string(frames) + " --frames-dir '" +
            (dir_ / "f").string() + "' --play-input '" + (dir_ / "input.txt").string() +
            "' -- +level '\"Levels/Demo.lvl\"'" + extra);
        ASSERT_EQ(run.status, 0) << run.out;
        loading_ = testsupport::LoadingFrames(dir_ / "f", frames);
    }
    // Game frame n: the frame file past the loading screen's.
    std::vector<uint32_t> Frame(int n) const {
        char file[32];
        std::snprintf(file, sizeof file, "frame-%06d.png", n + loading_);
        int w = 0, h = 0;
        std::vector<uint32_t> px = testsupport::ReadPng((dir_ / "f" / file).string(), &w, &h);
        EXPECT_EQ(px.size(), size_t{640 * 448}) << file;
        return px;
    }

    int loading_ = 0;
};

// The mean of the red, green and blue bytes over the picture.
double Brightness(const std::vector<uint32_t>& px) {
    double sum = 0.0;
    for (uint32_t p : px) sum += (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF);
    return px.empty() ? 0.0 : sum / (3.0 * static_cast<double>(px.size()));
}

// The picture's middle pixel as {red, green, blue}.
std::vector<int> Middle(const std::vector<uint32_t>& px) {
    if (px.size() != 640 * 448) return {};
    const uint32_t p = px[300 * 640 + 320];
    return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>((p >> 16) & 0xFF)};
}

// The level's start fader holds the picture black while the level warms up and fades it in over
// half a second once it has.
TEST_F(DemoScreenEffectsRun, ThePictureFadesInOnceTheLevelHasLoaded) {
    Run("0 0 dualshock2\n", 40);
    const double held = Brightness(Frame(12)), half = Brightness(Frame(23)), in = Brightness(Frame(35));
    EXPECT_LT(held, 1.0) << "black while the level warms up";
    EXPECT_GT(half, in * 0.3);
    EXPECT_LT(half, in * 0.7) << "half way in";
    ExpectGoldenPicture(Frame(23), "screenfx", "fade-in");
}

// North from the start and east into the vent's flames: the picture turns fire-orange within half a
// second and holds it while the hero stands there; walking on out of them it fades back.
TEST_F(DemoScreenEffectsRun, TheVentGlowsWhileTheHeroStandsInItsFlames) {
    Run("0 0 dualshock2\n30 0 dualshock2 ly=255\n50 0 dualshock2 lx=255\n82 0 dualshock2\n"
        "110 0 dualshock2 lx=255\n125 0 dualshock2\n",
        150);
    for (int n : {96, 108}) {
        const std::vector<int> held = Middle(Frame(n));
        ASSERT_EQ(held.size(), 3u);
        EXPECT_NEAR(held[0], 0xFF, 8) << n;
        EXPECT_NEAR(held[1], 0x6A, 8) << n;
        EXPECT_NEAR(held[2], 0x20, 8) << n;
    }
    const std::vector<int> after = Middle(Frame(145));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_LT(after[0], after[2] + 30) << "no orange once the hero is out";
    ExpectGoldenPicture(Frame(84), "screenfx", "vent-glow");
}

// The hero killed 40 frames into the level: once its death has begun the death fader darkens the
// picture over a second and a half to black.
TEST_F(DemoScreenEffectsRun, TheHerosDeathFadesThePictureToBlack) {
    Run("0 0 dualshock2\n", 152, " +killhero 40");
    const double before = Brightness(Frame(95)), half = Brightness(Frame(125)), end = Brightness(Frame(150));
    EXPECT_LT(Brightness(Frame(110)), before);
    EXPECT_LT(half, Brightness(Frame(110)));
    EXPECT_LT(end, 1.0) << "black";
    ExpectGoldenPicture(Frame(125), "screenfx", "death-fade");
}

}  // namespace demoscreeneffectsruntest_cpp
}  // namespace
