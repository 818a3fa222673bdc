// The bar's value: stored, animated toward and flashed; the flat bar's length, colours and limits;
// the textured bar cut from its strip with the partial pixel at the receding end.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Debug/ErrorSink.h"
#include "Game/HUD/HUDMeter.h"
#include "HUDTestSupport.h"

namespace {
namespace hudbartest_cpp {

using hudtest::Draw;
using hudtest::HUDTest;
using M = HUDMeterDef;

PackedColor Stored(unsigned int word) { return PackedColor(word); }

class HUDBarTest : public HUDTest {
protected:
    // A "HUD Meter" row with distinct colours: normal, critical, decreasing and increasing flash.
    int Meter() {
        const int row = Hud(M::kClassId, 10.0f, 10.0f, false, 0.0f, 0.0f);
        SetParam(row, M::NormalColor, 0x80002000);
        SetParam(row, M::LowColor, 0x80000020);
        SetParam(row, M::SpecialColor, 0x80202000);
        SetParam(row, M::DamageColor, 0x80101010);
        SetParam(row, M::HealingColor, 0x80303030);
        return row;
    }
};

TEST_F(HUDBarTest, TheValueAndTheRangeAreNeverNegative) {
    HUDBar bar(100.0f, 50.0f, Meter());
    bar.SetBarSize(-5.0f, false, false);
    EXPECT_FLOAT_EQ(bar.GetBarSize(), 0.0f);
    EXPECT_FLOAT_EQ(bar.GetDisplayedBarSize(), 0.0f);
    bar.SetMaxBarSize(-1.0f);
    EXPECT_FLOAT_EQ(bar.GetMaxBarSize(), 0.0f);
    // Without a template: speed 5, one pixel a unit.
    HUDBar bare(10.0f, 3.0f, -1);
    bare.SetBarSize(1.0f, false, true);
    bare.UpdateAll();
    EXPECT_FLOAT_EQ(bare.GetDisplayedBarSize(), 3.0f - 5.0f * 0.0625f * 2.0f);
}

// From 50 to 30 at the default speed 2: the shown value follows by speed × step × difference and
// then arrives exactly, so the bar stops decreasing.
TEST_F(HUDBarTest, AFallingValueFlashesInTheDecreasingColourAndArrives) {
    HUDBar bar(100.0f, 50.0f, Meter());
    bar.SetBarSize(30.0f, true, true);
    EXPECT_TRUE(bar.IsFlashing());
    EXPECT_EQ(bar.GetFlashColor().GetPacked() & 0xFFFFFF, 0x101010u);
    EXPECT_TRUE(bar.IsDecreasing());
    bar.UpdateAll();
    EXPECT_FLOAT_EQ(bar.GetDisplayedBarSize(), 50.0f - 2.0f * 0.0625f * 20.0f);
    int frames = 1;
    while (bar.IsDecreasing() && frames < 1000) {
        bar.UpdateAll();
        ++frames;
    }
    EXPECT_LT(frames, 60);
    EXPECT_EQ(bar.GetDisplayedBarSize(), 30.0f);
    bar.SetBarSize(40.0f, true, true);
    EXPECT_EQ(bar.GetFlashColor().GetPacked() & 0xFFFFFF, 0x303030u);
    // A step that would pass the value lands on it: speed 20 at 1/16 s is more than the distance.
    SetFloat(bar.GetTemplateID(), M::AnimSpeed, 20.0f);
    HUDBar fast(100.0f, 50.0f, bar.GetTemplateID());
    fast.SetBarSize(0.0f, false, true);
    fast.UpdateAll();
    EXPECT_EQ(fast.GetDisplayedBarSize(), 0.0f);
}

TEST_F(HUDBarTest, TheFlashFadesTheFlashColourWithTheElementsAlpha) {
    const int row = Meter();
    SetFloat(row, M::Flash, 0.5f);
    HUDBar bar(100.0f, 50.0f, row);
    bar.SetAlpha(0.5f);
    bar.SetBarSize(20.0f, true, true);
    bar.UpdateAll();
    // 0.5 × (0.5 / 0.5) × 255 = 127, stored halved.
    EXPECT_EQ(bar.GetFlashColor().a, 63);
}

TEST_F(HUDBarTest, TheFlatBarIsMeasuredByTheRangeOrThePixelsPerUnit) {
    const int row = Meter();
    SetFloat(row, M::Pixels, 2.0f);
    SetFloat(row, M::Thickness, 9.0f);
    HUDBar bar(100.0f, 40.0f, row);
    struct Case {
        float max, value, maxPixels;
        size_t draws;
        float length;
        const char* what;
    } cases[] = {
        {100.0f, -1.0f, 0.0f, 0, 0.0f, "maxPixels 0 draws nothing"},
        {100.0f, -1.0f, -1.0f, 1, 80.0f, "the shown value at two pixels a unit"},
        {100.0f, 25.0f, 100.0f, 1, 25.0f, "the range fits 100 pixels"},
        {100.0f, 150.0f, 100.0f, 1, 100.0f, "a value past the range stays inside"},
        {100.0f, 150.0f, -1.0f, 1, 200.0f, "and at the bar's own scale too"},
        {0.0f, 10.0f, 100.0f, 0, 0.0f, "no range, no bar"},
        {0.0f, 10.0f, -1.0f, 0, 0.0f, "no range, no bar at any scale"},
    };
    for (const Case& c : cases) {
        backend.draws.clear();
        bar.SetMaxBarSize(c.max);
        bar.DrawHorizontalBar({10.0f, 20.0f}, nullptr, c.value, c.maxPixels);
        ASSERT_EQ(backend.draws.size(), c.draws) << c.what;
        if (!c.draws) continue;
        EXPECT_FLOAT_EQ(W(backend.draws[0]), c.length) << c.what;
        EXPECT_FLOAT_EQ(H(backend.draws[0]), 9.0f) << c.what;
    }
}

// The critical colour is chosen by the value in bar units against the threshold ÷ 100, not by a
// fraction of the range; a colour given by the caller wins and skips the flash overlay.
TEST_F(HUDBarTest, TheFlatBarTakesTheCriticalColourBelowTheThresholdAndFlashesOverIt) {
    const int row = Meter();
    SetFloat(row, M::LowThreshhold, 2000.0f);  // 20 units
    HUDBar bar(100.0f, 0.0f, row);
    struct Case {
        float value;
        unsigned int rgb;
    } cases[] = {{19.0f, 0x000020u}, {20.0f, 0x002000u}, {90.0f, 0x002000u}};
    for (const Case& c : cases) {
        backend.draws.clear();
        bar.DrawHorizontalBar({0.0f, 0.0f}, nullptr, c.value, -1.0f);
        ASSERT_EQ(backend.draws.size(), 1u);
        EXPECT_EQ(backend.draws[0].colour.GetPacked() & 0xFFFFFF, c.rgb) << c.value;
        EXPECT_EQ(backend.draws[0].colour.a, 0x80);
    }
    bar.SetBarSize(50.0f, true, true);
    backend.draws.clear();
    bar.DrawHorizontalBar({0.0f, 0.0f}, nullptr, -1.0f, -1.0f);
    ASSERT_EQ(backend.draws.size(), 2u);
    EXPECT_EQ(backend.draws[1].colour.GetPacked() & 0xFFFFFF, 0x303030u);
    backend.draws.clear();
    const PackedColor given = Stored(0x80405060);
    bar.DrawHorizontalBar({0.0f, 0.0f}, &given, -1.0f, -1.0f);
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(backend.draws[0].colour.GetPacked() & 0xFFFFFF, 0x405060u);
}

class HUDTexturedBarTest : public HUDBarTest {
protected:
    int Textured(int direction, float pixels) {
        const int row = Meter();
        SetParam(row, M::Texture, static_cast<int>(sheet->GetID()));
        SetFloat(row, M::ULPosX, 4.0f);
        SetFloat(row, M::ULPosY, 8.0f);
        SetFloat(row, M::Thickness, 6.0f);
        SetFloat(row, M::Pixels, pixels);
        SetParam(row, M::DecrementDir, direction);
        return row;
    }
    std::vector<Draw> DrawAt(HUDBar& bar, float shown) {
        bar.SetBarSize(shown, false, false);
        backend.draws.clear();
        bar.DrawTexturedBar({100.0f, 50.0f});
        return backend.draws;
    }
};

// 10.5 pixels in partial-pixel mode: 9 full pixels and one at alpha 0.5; exactly 10: 9 and one at
// alpha 0. The strip stands where the bar recedes.
TEST_F(HUDTexturedBarTest, ThePartialPixelIsAStripAtTheRecedingEnd) {
    HUDBar leftToRight(20.0f, 0.0f, Textured(0, 1.0f));
    std::vector<Draw> d = DrawAt(leftToRight, 10.5f);
    ASSERT_EQ(d.size(), 2u);
    // The empty part is 9.5 pixels, 9 as a coordinate; the bar starts one further.
    EXPECT_FLOAT_EQ(d[0].x0, 110.0f);
    EXPECT_FLOAT_EQ(W(d[0]), 9.0f);
    EXPECT_FLOAT_EQ(H(d[0]), 6.0f);
    EXPECT_FLOAT_EQ(d[1].x0, 109.0f);
    EXPECT_FLOAT_EQ(W(d[1]), 1.0f);
    EXPECT_EQ(d[1].colour.a, 63) << "alpha 0.5";
    d = DrawAt(leftToRight, 10.0f);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_FLOAT_EQ(W(d[0]), 9.0f);
    EXPECT_EQ(d[1].colour.a, 0);

    HUDBar rightToLeft(20.0f, 0.0f, Textured(1, 1.0f));
    d = DrawAt(rightToLeft, 10.5f);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_FLOAT_EQ(d[0].x0, 100.0f);
    EXPECT_FLOAT_EQ(W(d[0]), 9.0f);
    EXPECT_FLOAT_EQ(d[1].x0, 109.0f);

    HUDBar topToBottom(20.0f, 0.0f, Textured(2, 1.0f));
    d = DrawAt(topToBottom, 10.5f);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_FLOAT_EQ(d[0].y0, 60.0f);
    EXPECT_FLOAT_EQ(H(d[0]), 9.0f);
    EXPECT_FLOAT_EQ(W(d[0]), 6.0f);
    EXPECT_FLOAT_EQ(d[1].y0, 59.0f);

    HUDBar bottomToTop(20.0f, 0.0f, Textured(3, 1.0f));
    d = DrawAt(bottomToTop, 10.5f);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_FLOAT_EQ(d[0].y0, 50.0f);
    EXPECT_FLOAT_EQ(H(d[0]), 9.0f);
    EXPECT_FLOAT_EQ(d[1].y0, 59.0f);

    // Above one pixel a unit there is no strip.
    HUDBar coarse(20.0f, 0.0f, Textured(0, 2.0f));
    d = DrawAt(coarse, 5.25f);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FLOAT_EQ(W(d[0]), 10.0f);
    EXPECT_FLOAT_EQ(d[0].x0, 129.0f);
}

TEST_F(HUDTexturedBarTest, ABarUnderAPixelOrPastItsRangeStaysInsideItsStrip) {
    HUDBar bar(20.0f, 0.0f, Textured(0, 1.0f));
    // Under one pixel only the strip is drawn: no bar piece of width -1 or 0.
    std::vector<Draw> d = DrawAt(bar, 0.5f);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FLOAT_EQ(W(d[0]), 1.0f);
    // Past the range the bar draws as full, never before its strip's origin.
    d = DrawAt(bar, 35.0f);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_FLOAT_EQ(d[0].x0, 101.0f);
    EXPECT_FLOAT_EQ(W(d[0]), 19.0f);
    EXPECT_FLOAT_EQ(d[1].x0, 100.0f);
    EXPECT_TRUE(DrawAt(bar, 0.0f).empty());
    // Without a template the bar says so and draws nothing.
    HUDBar bare(20.0f, 10.0f, -1);
    ErrorSink::Clear();
    backend.draws.clear();
    bare.DrawTexturedBar({0.0f, 0.0f});
    EXPECT_TRUE(backend.draws.empty());
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"No template object for bar!"});
}

TEST_F(HUDTexturedBarTest, AMissingBarTextureHoldsTheSetUpBack) {
    const int row = Textured(0, 1.0f);
    SetParam(row, M::Texture, 0x00770099);
    HUDMeter meter(20.0f, 10.0f, row);
    EXPECT_FALSE(meter.Setup());
    SetParam(row, M::Texture, static_cast<int>(sheet->GetID()));
    EXPECT_TRUE(meter.Setup());
}

}  // namespace hudbartest_cpp
}  // namespace
