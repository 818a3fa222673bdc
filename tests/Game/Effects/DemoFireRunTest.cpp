// Fire in the demo level as a player meets it, in a headless run of the built game that puts the
// hero east of the wooden crate the bowman's post shoots at, beyond the fire vent ("+placehero"):
// the fire arrows that strike the crate set its north side burning and keep it burning. A golden
// frame shows the flames (tests/fixtures/fire).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/Render/GoldenTestSupport.h"
#include "Game/Level/PlacedHeroRun.h"
#include "support/PngRead.h"

namespace {
namespace demofireruntest_cpp {

class DemoFireRun : public leveltest::PlacedHeroRunTest {
protected:
    std::vector<uint32_t> Picture(int frame) const {
        char file[64];
        std::snprintf(file, sizeof file, "frame-%06d.png", frame);
        int w = 0, h = 0;
        std::vector<uint32_t> pixels = testsupport::ReadPng((dir_ / "f" / file).string(), &w, &h);
        EXPECT_EQ(pixels.size(), size_t{640 * 448}) << file;
        return pixels;
    }
};

// Flame-coloured pixels (bright red over green, little blue) round the crate's north side, which the
// view from the east shows just right of the hero.
int FlamePixels(const std::vector<uint32_t>& px) {
    if (px.size() != 640 * 448) return 0;
    int n = 0;
    for (int y = 170; y < 250; ++y)
        for (int x = 330; x < 400; ++x) {
            const uint32_t p = px[static_cast<size_t>(y * 640 + x)];
            const int r = static_cast<int>(p & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                      b = static_cast<int>((p >> 16) & 0xFF);
            if (r > 170 && g > 60 && g < 200 && b < 120 && r > g + 40) ++n;
        }
    return n;
}

// The hero stands still east of the crate, facing west: the first arrow sets the crate alight as the
// level starts and the next ones, every four seconds, keep it burning. No fire burns before the
// picture has faded in.
TEST_F(DemoFireRun, FireArrowsSetTheWoodenCrateBurningAndKeepItBurning) {
    const testsupport::RunResult run = Run("talvo-input 1\n0 0 dualshock2\n", 240, "33800 0 61400 90", "");
    ASSERT_EQ(run.status, 0) << run.out;
    ExpectNoErrors(run.out);
    EXPECT_EQ(FlamePixels(Picture(20)), 0) << "the picture is still black";
    EXPECT_GT(FlamePixels(Picture(100)), 150) << "the first arrow's fire";
    EXPECT_GT(FlamePixels(Picture(230)), 150) << "still burning after two more arrows";
    ExpectGoldenPicture(Picture(100), "fire", "burning-crate");
}

}  // namespace demofireruntest_cpp
}  // namespace
