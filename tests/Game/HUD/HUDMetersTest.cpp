// The meters: the variable meter's frame stretched by its range, its bar, glass and indicator; the
// fixed meter's frame order and fallback bar; the radial meter's fill, halo and pulse.
#include <gtest/gtest.h>

#include "Engine/Debug/ErrorSink.h"
#include "Game/HUD/HUDMeter.h"
#include "Game/HUD/HUDRadialMeter.h"
#include "Game/HUD/HUDVarMeter.h"
#include "HUDTestSupport.h"

namespace {
namespace hudmeterstest_cpp {

using hudtest::Draw;
using hudtest::HUDTest;
using V = HUDVariableMeterDef;
using M = HUDMeterDef;
using R = HUDRadialMeterDef;

class HUDMetersTest : public HUDTest {
protected:
    // A variable meter row over the sheet with the registry's default layout.
    int VarMeter() {
        const int row = Hud(V::kClassId, 10.0f, 10.0f, false, 0.0f, 0.0f);
        SetParam(row, V::Texture, static_cast<int>(sheet->GetID()));
        return row;
    }
    std::vector<Draw> DrawsOf(Texture* t) const {
        std::vector<Draw> out;
        for (const Draw& d : backend.draws)
            if (d.texture == t) out.push_back(d);
        return out;
    }
};

// Range 100 at one pixel a unit with caps 22 and 21, tile 19 and bar offsets 6 and 6:
// ⌈(100 + 12 − 43) / 19⌉ = 4 tiles, 22 + 76 + 21 = 119 wide, 107 pixels of bar.
TEST_F(HUDMetersTest, TheVariableMeterStretchesItsFrameToItsRange) {
    HUDVarMeter meter(100.0f, 100.0f, VarMeter());
    ASSERT_TRUE(meter.Setup());
    EXPECT_EQ(meter.GetCenterTiles(), 4);
    EXPECT_FLOAT_EQ(meter.GetSize().x, 119.0f);
    EXPECT_FLOAT_EQ(meter.GetSize().y, 26.0f);
    EXPECT_FLOAT_EQ(meter.GetMaxBarPixels(), 107.0f);
    meter.SetStatus(eGUIInactive);
    backend.draws.clear();
    EXPECT_TRUE(meter.DrawBeforeChildren());
    const std::vector<Draw> pieces = DrawsOf(sheet);
    // Frame: cap, 4 tiles, cap; then the glass the same.
    ASSERT_EQ(pieces.size(), 12u);
    const float x = 64.0f, y = 44.8f;
    const float frameX[] = {x, x + 22, x + 41, x + 60, x + 79, x + 98};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(pieces[i].x0, frameX[i]) << i;
        EXPECT_FLOAT_EQ(pieces[i].y0, y) << i;
        EXPECT_FLOAT_EQ(pieces[i + 6].x0, frameX[i]) << i;
    }
    EXPECT_FLOAT_EQ(W(pieces[0]), 22.0f);
    EXPECT_FLOAT_EQ(W(pieces[1]), 19.0f);
    EXPECT_FLOAT_EQ(W(pieces[5]), 21.0f);
    // Texels: the left cap from (15, 8), the right glass from (71, 42).
    EXPECT_FLOAT_EQ(pieces[0].u0 * 128.0f, 15.0f);
    EXPECT_FLOAT_EQ(128.0f - pieces[0].v0 * 128.0f, 8.0f);
    EXPECT_FLOAT_EQ(pieces[11].u0 * 128.0f, 71.0f);
    EXPECT_FLOAT_EQ(128.0f - pieces[11].v0 * 128.0f, 42.0f);
    const std::vector<Draw> bar = DrawsOf(white);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_FLOAT_EQ(bar[0].x0, x + 6.0f);
    EXPECT_FLOAT_EQ(bar[0].y0, y + 6.0f);
    EXPECT_FLOAT_EQ(W(bar[0]), 107.0f);
    EXPECT_FLOAT_EQ(H(bar[0]), 13.0f);
    // Half the value, half the bar.
    meter.SetBarSize(50.0f, false, false);
    backend.draws.clear();
    meter.DrawBeforeChildren();
    ASSERT_EQ(DrawsOf(white).size(), 1u);
    EXPECT_FLOAT_EQ(W(DrawsOf(white)[0]), 53.5f);
}

TEST_F(HUDMetersTest, ASmallOrEmptyRangeDrawsNoTilesAndNoBar) {
    struct Case {
        float range;
        int tiles;
        float width;
        size_t bars;
    } cases[] = {{5.0f, -1, 24.0f, 1}, {31.0f, 0, 43.0f, 1}, {32.0f, 1, 62.0f, 1}, {0.0f, -1, 24.0f, 0}};
    for (const Case& c : cases) {
        HUDVarMeter meter(c.range, c.range, VarMeter());
        meter.ShowIndicator(true);
        meter.SetIndicatorValue(1.0f);
        ASSERT_TRUE(meter.Setup());
        EXPECT_EQ(meter.GetCenterTiles(), c.tiles) << c.range;
        EXPECT_FLOAT_EQ(meter.GetSize().x, c.width) << c.range;
        backend.draws.clear();
        meter.DrawBeforeChildren();
        // Caps only for the frame and the glass, and the indicator while there is a range.
        EXPECT_EQ(DrawsOf(sheet).size(), 4u + 2u * static_cast<size_t>(c.tiles > 0 ? c.tiles : 0) + c.bars)
            << c.range;
        EXPECT_EQ(DrawsOf(white).size(), c.bars) << c.range;
    }
}

// The indicator at value v stands at LBXOffset + v × (bar length / range), centred on its width.
TEST_F(HUDMetersTest, TheIndicatorStandsAtItsValueAlongTheBar) {
    HUDVarMeter meter(100.0f, 40.0f, VarMeter());
    ASSERT_TRUE(meter.Setup());
    meter.ShowIndicator(true);
    for (float v : {0.0f, 50.0f, 100.0f}) {
        meter.SetIndicatorValue(v);
        backend.draws.clear();
        meter.DrawIndicator();
        ASSERT_EQ(backend.draws.size(), 1u);
        EXPECT_FLOAT_EQ(backend.draws[0].x0, 64.0f + 6.0f + v * 1.07f - 7.5f) << v;
        EXPECT_FLOAT_EQ(backend.draws[0].y0, 44.8f - 6.0f);
        EXPECT_FLOAT_EQ(H(backend.draws[0]), 40.0f);
    }
}

TEST_F(HUDMetersTest, AVariableMeterWaitsForItsTextureAndNeedsATemplate) {
    const int row = VarMeter();
    SetParam(row, V::Texture, 0x00770042);
    HUDVarMeter waiting(100.0f, 10.0f, row);
    EXPECT_FALSE(waiting.Setup());
    waiting.Show();
    backend.draws.clear();
    waiting.DrawAll();
    EXPECT_TRUE(backend.draws.empty());

    ErrorSink::Clear();
    HUDVarMeter bare(100.0f, 10.0f, -1);
    EXPECT_FALSE(bare.Setup());
    EXPECT_EQ(ErrorSink::Take(),
              (std::vector<std::string>{"Meter has no template!", "Meter has no template!"}));
}

TEST_F(HUDMetersTest, TheFixedMeterDrawsItsFrameBeforeOrAfterAndFallsBackToAFlatBar) {
    Texture* frame = g_Texturedb.CreateUniqueTexture(128, 64, 32, Texture::kHardwareValid, nullptr);
    ASSERT_NE(frame, nullptr);
    const int row = Hud(M::kClassId, 0.0f, 0.0f, false, 0.0f, 0.0f);
    SetParam(row, M::Texture_459, static_cast<int>(frame->GetID()));
    for (int order : {0, 1}) {
        SetParam(row, M::FrameDrawOrder, order);
        HUDMeter meter(50.0f, 25.0f, row);
        backend.draws.clear();
        EXPECT_FALSE(meter.DrawBeforeChildren());
        ASSERT_EQ(backend.draws.size(), 2u);
        const Draw& f = backend.draws[order == 0 ? 0 : 1];
        const Draw& b = backend.draws[order == 0 ? 1 : 0];
        EXPECT_EQ(f.texture, frame);
        EXPECT_FLOAT_EQ(W(f), 100.0f);
        EXPECT_FLOAT_EQ(H(f), 50.0f);
        // No bar texture: the flat bar at the bar offsets, a pixel a unit.
        EXPECT_EQ(b.texture, white);
        EXPECT_FLOAT_EQ(b.x0, 2.0f);
        EXPECT_FLOAT_EQ(W(b), 25.0f);
    }
    // With the bar texture the bar is cut from its strip.
    SetParam(row, M::Texture, static_cast<int>(sheet->GetID()));
    HUDMeter textured(50.0f, 25.0f, row);
    backend.draws.clear();
    textured.DrawBeforeChildren();
    EXPECT_EQ(DrawsOf(sheet).size(), 2u);
    frame->Release(0);
    ErrorSink::Clear();
    HUDMeter bare(50.0f, 25.0f, -1);
    bare.DrawFrame();
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"No template object for Meter frame!"});
}

class HUDRadialMeterTest : public HUDMetersTest {
protected:
    int Radial() {
        const int row = Hud(R::kClassId, 0.0f, 0.0f, false, 0.0f, 0.0f);
        SetParam(row, R::Texture, static_cast<int>(sheet->GetID()));
        return row;
    }
};

// At the default speed 1: the first frame moves 1 × step × 50, and the fill snaps within 1 %.
TEST_F(HUDRadialMeterTest, TheFillApproachesItsTargetAndSnapsWithinAPercent) {
    HUDRadialMeter meter(Radial());
    meter.SetFillPercent(50.0f, true);
    meter.UpdateAll();
    EXPECT_FLOAT_EQ(meter.GetFillPercent(), 0.0625f * 50.0f);
    int frames = 1;
    while (meter.GetFillPercent() != 50.0f && frames < 1000) {
        meter.UpdateAll();
        ++frames;
    }
    EXPECT_LT(frames, 1000);
    // Without animation only the drawn fill moves; it then goes back toward the target.
    meter.SetFillPercent(10.0f, false);
    EXPECT_FLOAT_EQ(meter.GetFillPercent(), 10.0f);
    EXPECT_FLOAT_EQ(meter.GetTargetFillPercent(), 50.0f);
}

// A rate above 2 / step would overshoot and swing: the fill lands on the target instead.
TEST_F(HUDRadialMeterTest, AFastRateLandsOnTheTargetInsteadOfSwinging) {
    const int row = Radial();
    SetFloat(row, R::MeterInterpolateSpeed, 40.0f);
    HUDRadialMeter meter(row);
    meter.SetFillPercent(80.0f, true);
    meter.UpdateAll();
    EXPECT_FLOAT_EQ(meter.GetFillPercent(), 80.0f);
}

TEST_F(HUDRadialMeterTest, AFullMeterFlashesAndRaisesItsHalo) {
    HUDRadialMeter meter(Radial());
    meter.SetFillPercent(99.999f, true);
    EXPECT_FALSE(meter.IsFlashing());
    EXPECT_FLOAT_EQ(meter.GetTargetHaloAlpha(), 0.0f);
    meter.SetFillPercent(100.0f, true);
    EXPECT_TRUE(meter.IsFlashing());
    EXPECT_FLOAT_EQ(meter.GetTargetHaloAlpha(), 1.0f);
    meter.UpdateAll();
    EXPECT_FLOAT_EQ(meter.GetHaloAlpha(), 0.0625f);
}

// The alpha-test reference runs from 255 at an empty meter to 204 at a full one, in bits 16-23
// of the meter image's draw; a low meter with the halo on pulses from its first draw.
TEST_F(HUDRadialMeterTest, TheAlphaReferenceFollowsTheFillAndALowMeterPulses) {
    HUDRadialMeter meter(Radial());
    EXPECT_EQ(meter.AlphaReference(), 255);
    meter.SetFillPercent(100.0f, false);
    EXPECT_EQ(meter.AlphaReference(), 204);
    meter.SetFillPercent(10.0f, false);
    backend.draws.clear();
    EXPECT_TRUE(meter.DrawBeforeChildren());
    EXPECT_EQ(backend.draws.size(), 3u) << "halo, meter, frame";
    meter.SetHalo(true);
    backend.draws.clear();
    meter.DrawBeforeChildren();
    ASSERT_EQ(backend.draws.size(), 4u) << "and the pulse overlay";
    EXPECT_TRUE(meter.IsFlashing());
    // The pulse fades with the flash and starts again once it has run out.
    for (int i = 0; i < 40; ++i) {
        meter.UpdateAll();
        meter.DrawBeforeChildren();
        EXPECT_GT(meter.GetFlashTime(), 0.0f) << i;
    }
    HUDRadialMeter bare(-1);
    EXPECT_FALSE(bare.DrawBeforeChildren());
}

}  // namespace hudmeterstest_cpp
}  // namespace
