// The render-state diff: which hardware setters run for which changes, and the renderer's plain
// bookkeeping (presets, texture checks, statistics, the depth-range helper).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Render/RenderTestSupport.h"

namespace {
namespace renderstatetest_cpp {

class RenderStateTest : public testing::Test {
protected:
    void SetUp() override { g_DebugSettings.SetState(kDebugEnableTexturing, 1); }
    void TearDown() override { g_DebugSettings.SetState(kDebugEnableTexturing, 0); }

    // Brings the renderer to `state` and forgets the calls that took.
    void Settle(const RenderState& state) {
        r.SetRenderState(state);
        r.calls.clear();
    }

    StateRecordingRenderer r;
};

using Calls = std::vector<std::string>;

TEST_F(RenderStateTest, FirstStateSendsEveryDifferenceFromTheConstructedComplement) {
    r.SetRenderState(RenderState(RS_BLEND));
    // The constructed state is ~RS_NOBLEND: every switch of the opaque preset is off and every
    // other one on, so each setter runs whose bit differs from RS_BLEND, in group order; of the
    // values only the filter differs (0 against 1).
    const Calls expected = {"AlphaFromStage1 off", "AntiAliasing off", "BackFacing off",  "BumpMapping off",
                            "Clipping off",        "Dithering off",    "EnvMapping off",  "Fog on",
                            "FrameBufferMask on",  "Texture on",       "TextureWrap off", "Specular off",
                            "StencilWrite off",    "ZBias 0",          "ZCheck on",       "ZWrite on",
                            "TextureFilter 1"};
    EXPECT_EQ(r.calls, expected);
    EXPECT_EQ(r.GetRenderState().m_dwStates, RS_BLEND);
}

TEST_F(RenderStateTest, EqualStatesWithoutValuesSendNothing) {
    Settle(RenderState(RS_BLEND));
    r.SetRenderState(RenderState(RS_BLEND));
    EXPECT_TRUE(r.calls.empty());
    // Texturing switched off in the menu is not applied either: step 1 returns first.
    g_DebugSettings.SetState(kDebugEnableTexturing, 0);
    r.SetRenderState(RenderState(RS_BLEND));
    EXPECT_TRUE(r.calls.empty());
    EXPECT_TRUE(r.GetRenderState().Has(RS_TEXTURE));
}

TEST_F(RenderStateTest, SwitchChangesCallOnlyTheirSetters) {
    struct Case {
        ERenderStates from, to;
        Calls expected;
    };
    const Case cases[] = {
        {RS_BLEND, RS_NOBLEND, {"AlphaBlend off", "AlphaFromTexture off"}},
        {RS_NOBLEND, RS_NOBLEND | RS_DITHER | RS_ZBIAS, {"Dithering on", "ZBias 1"}},
        {RS_NOBLEND, RS_NOBLEND & ~(RS_ZCHECK | RS_ZWRITE | RS_FOG), {"Fog off", "ZCheck off", "ZWrite off"}},
        {RS_NOBLEND, RS_NOBLEND | RS_UNUSED17, {}},
        {RS_NOBLEND, RS_NOBLEND | RS_STENCILWRITE | RS_ANTIALIAS, {"AntiAliasing on", "StencilWrite on"}},
    };
    for (const Case& c : cases) {
        Settle(RenderState(c.from));
        r.SetRenderState(RenderState(c.to));
        EXPECT_EQ(r.calls, c.expected) << std::hex << c.from << " -> " << c.to;
        EXPECT_EQ(r.GetRenderState().m_dwStates, c.to);
    }
}

TEST_F(RenderStateTest, ValueFieldsAreComparedAndOnlyChangedOnesSent) {
    RenderState a(RS_BLEND, 64, eAlphaGreaterEqual, eBlendAdditive);
    ASSERT_TRUE(a.Has(RS_ALPHATEST));
    ASSERT_TRUE(a.Has(RS_BLENDMODE));
    Settle(a);

    RenderState b = a;
    r.SetRenderState(b);  // same bits, values carried: compared, nothing differs
    EXPECT_TRUE(r.calls.empty());

    b.m_eBlendMode = eBlendSubtractive;
    r.SetRenderState(b);
    EXPECT_EQ(r.calls, (Calls{"BlendMode 4"}));
    r.calls.clear();

    // A state without the value bits over one that had them sends its default values.
    r.SetRenderState(RenderState(RS_BLEND));
    EXPECT_EQ(r.calls, (Calls{"AlphaRef 5 6 0", "BlendMode 0"}));
}

TEST_F(RenderStateTest, FogValueIsSentOnlyWhenTheNewStateCarriesIt) {
    RenderState fog(RS_BLEND | RS_FOGVALUE);
    fog.m_fFogValue = 100.0f;
    Settle(RenderState(RS_BLEND));
    r.SetRenderState(fog);
    EXPECT_EQ(r.calls, (Calls{"FogValue 100"}));
    r.calls.clear();
    RenderState noFog(RS_BLEND);
    r.SetRenderState(noFog);
    EXPECT_TRUE(r.calls.empty());
}

TEST_F(RenderStateTest, TexturingOffInTheMenuLeavesEveryAppliedStateUntextured) {
    Settle(RenderState(RS_BLEND));
    g_DebugSettings.SetState(kDebugEnableTexturing, 0);
    r.SetRenderState(RenderState(RS_NOBLEND));
    EXPECT_FALSE(r.GetRenderState().Has(RS_TEXTURE));
    EXPECT_EQ(r.calls.back(), "Texture off");
    r.calls.clear();
    // The next textured state finds the bit different: it is switched on, then off again.
    r.SetRenderState(RenderState(RS_BLEND));
    EXPECT_EQ(r.calls, (Calls{"AlphaBlend on", "AlphaFromTexture on", "Texture on", "Texture off"}));
}

TEST_F(RenderStateTest, PresetsAndTheValueConstructor) {
    EXPECT_EQ(static_cast<uint32_t>(RS_NOBLEND),
              static_cast<uint32_t>(RS_FOG | RS_FRAMEBUFFERWRITE | RS_TEXTURE | RS_ZCHECK | RS_ZWRITE));
    EXPECT_EQ(static_cast<uint32_t>(RS_BLEND),
              static_cast<uint32_t>(RS_NOBLEND | RS_ALPHABLEND | RS_ALPHAFROMTEXTURE));
    const RenderState defaults(RS_BLEND, 5, eAlphaGreater, eBlendNone);
    EXPECT_EQ(defaults.m_dwStates, RS_BLEND);
    const RenderState carried(RS_BLEND | RS_ALPHATEST | RS_BLENDMODE, 5, eAlphaGreater, eBlendNone);
    EXPECT_EQ(carried.m_dwStates, RS_BLEND);
    const RenderState ref(RS_BLEND, 6, eAlphaGreater, eBlendAlpha);
    EXPECT_EQ(ref.m_dwStates, RS_BLEND | RS_ALPHATEST | RS_BLENDMODE);
    EXPECT_EQ(ref.m_eTextureFilter, eFilterBilinear);
}

TEST_F(RenderStateTest, SetDefaultRenderStatesAppliesTheBlendPresetAndStopsHolding) {
    r.EnableAlphaHolding(true);
    r.EnableAlphaSortInObject(true);
    EXPECT_TRUE(r.SetDefaultRenderStates());
    EXPECT_FALSE(r.ShouldHoldAlphas());
    EXPECT_FALSE(r.ShouldAlphaSortInObject());
    EXPECT_EQ(r.GetRenderState().m_dwStates, RS_BLEND);
}

TEST_F(RenderStateTest, FrameBracketCountsFramesAndZeroesStatistics) {
    r.AddTextureDownload(4096);
    r.AddTexturesUse(2048);
    EXPECT_TRUE(r.RenderBegin());
    EXPECT_TRUE(r.IsRendering());
    EXPECT_EQ(r.NumTextureDownloads(), 0u);
    EXPECT_EQ(r.TotalTexturesUsedInKBs(), 0u);
    EXPECT_TRUE(r.RenderEnd());
    EXPECT_FALSE(r.IsRendering());
    EXPECT_EQ(r.GetFrameCounter(), 1);
}

TEST(RendererBaseTest, TextureSizeChecksFollowTheCapabilities) {
    StateRecordingRenderer r;
    r.SetCaps(kCapsPow2Textures);
    EXPECT_TRUE(r.IsValidTexture(1, 1, 0, 0));
    EXPECT_FALSE(r.IsValidTexture(3, 4, 0, 0));
    EXPECT_TRUE(r.IsValidTexture(64, 32, 0, 0));
    r.SetCaps(kCapsSquareTextures);
    EXPECT_FALSE(r.IsValidTexture(64, 32, 0, 0));
    EXPECT_TRUE(r.IsValidTexture(32, 32, 0, 0));
    EXPECT_TRUE(r.IsValidTexture(3, 3, 0, 0));
    r.SetCaps(0);
    EXPECT_TRUE(r.IsValidTexture(3, 5, 0, 0));
}

TEST(RendererBaseTest, BookkeepingHelpers) {
    StateRecordingRenderer r;
    r.AddTexturesUse(1023);
    EXPECT_EQ(r.TotalTexturesUsedInKBs(), 0u);
    r.AddTexturesUse(2048);
    EXPECT_EQ(r.TotalTexturesUsedInKBs(), 2u);

    EXPECT_FLOAT_EQ(r.HW_GetDetailTextureDropDistance(), -4096.0f);
    r.HW_SetDetailTextureDropDistance(2048.0f);
    EXPECT_FLOAT_EQ(r.HW_GetDetailTextureDropDistance(), -2048.0f);
    EXPECT_FLOAT_EQ(r.HW_GetInverseDetailTextureDropoffDistance(), 255.0f / -2048.0f);

    EXPECT_EQ(r.GetWireFrameColor().GetPacked(), 0x80006000u);
    PackedColor black;
    black.Set(0, 0, 0, 255);
    EXPECT_EQ(r.HW_GetFogColor(), black);
    EXPECT_EQ(r.GetRenderCaps(), 0u);
    EXPECT_EQ(r.GetPolyClipInterpFunc(), ePolyClipDST1);
    r.SetPolyClipInterpFunc(ePolyClipDST1Linear);
    r.SetPolyClipInterpFunc(static_cast<ePolyClipInterpType>(7));
    EXPECT_EQ(r.GetPolyClipInterpFunc(), ePolyClipDST1Linear);
    r.UseVertexShaderRenderer(true);
    EXPECT_TRUE(r.SupportsVertexShaders());

    struct Range {
        int low, high, value, wantLow, wantHigh, wantValue;
    };
    for (Range c : {Range{-5, -7, 3, 0, 0, 0}, Range{10, 20, -1, 10, 20, 20}, Range{10, 20, 5, 10, 20, 10},
                    Range{10, 20, 25, 10, 20, 20}, Range{10, 20, 15, 10, 20, 15}}) {
        AdjustZBufferRange(c.low, c.high, c.value);
        EXPECT_EQ(c.low, c.wantLow);
        EXPECT_EQ(c.high, c.wantHigh);
        EXPECT_EQ(c.value, c.wantValue);
    }
}

}  // namespace renderstatetest_cpp
}  // namespace
