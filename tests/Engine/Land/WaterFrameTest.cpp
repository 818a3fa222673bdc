// A water layer 107 elements wide, the widest a level may hold, in a basin of ground, drawn through
// the world pass, the vector unit and the GS for many frames: the waves move, the field is computed
// once a frame, and frames at fixed points hold their pictures.
#include <gtest/gtest.h>

#include "ConsoleSdk/Vu/Vu1.h"
#include "Engine/Light/ShadowTestSupport.h"
#include "Engine/Render/GoldenTestSupport.h"

namespace {
namespace waterframetest_cpp {

using namespace shadowtest;
using nlohmann::json;

constexpr int kWide = Layer::kMaxWaterWidth;

class WaterFrameTest : public ShadowWorld {
protected:
    void BuildBasin() {
        const json light = {
            {"azimuth", 135}, {"elevation", 50}, {"colour", {160, 150, 140}}, {"ambient", {96, 100, 112}}};
        const json land = {
            {"layers",
             {{{"id", 1},
               {"origin", {0, 0}},
               {"size", {112, 24}},
               {"base", 0},
               {"texture", kGroundTexture},
               {"lighting", light},
               {"visible", "all"},
               {"splat", {{"base", kSplatBase}, {"size", 128}, {"texels", {0, 55, 0, 11}}, {"hints", true}}}},
              {{"id", 2},
               {"kind", "water"},
               {"origin", {2, 4}},
               {"size", {kWide, 16}},
               // The waves move about the layer's base height.
               {"base", 400},
               {"flatHeight", 400},
               {"texture", landtest::kWaterTexture},
               {"lighting", light},
               {"visible", "all"}}}}};
        ASSERT_NO_FATAL_FAILURE(LoadLand(land, 112, 24));
    }
};

TEST_F(WaterFrameTest, TheWidestWaterLayerRipplesFrameByFrame) {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    const int frames = 60;
#else
    const int frames = 600;
#endif
    ASSERT_NO_FATAL_FAILURE(BuildBasin());
    Layer* water = g_Land.GetLayer(1);
    ASSERT_EQ(water->Type(), eLayerWater);
    Look(VECTOR3D(56 * E, 9000.0f, 23.5f * E), VECTOR3D(56 * E, 400.0f, 10 * E));
    // The water's texture loads as the layer is first drawn.
    for (int k = 0; k < 200; ++k) {
        DrawFrame();
        if (Layer::s_dwLastRenderWavesComputed == static_cast<uint32_t>(g_GameState.GetRenderCounter()))
            break;
        sdk::KernelYield();
    }
    uint64_t previousHash = 0;
    int changed = 0;
    for (int f = 0; f < frames; ++f) {
        // The wave clock moves a thirtieth of a second a frame, whatever the machine.
        Layer::s_rWaterTime = static_cast<float>(f) / 30.0f - g_GameState.GetTimeStep();
        DrawFrame();
        ASSERT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;
        ASSERT_EQ(Layer::s_dwLastRenderWavesComputed, static_cast<uint32_t>(g_GameState.GetRenderCounter()))
            << "the field is computed in the frame it is drawn";
        ASSERT_TRUE(water->HasSplats()) << "frame " << f;
        const std::vector<uint32_t> pixels = DrawnFrame(frame);
        const uint64_t hash = sdk::gs::HashPicture(pixels);
        if (f > 0 && hash != previousHash) ++changed;
        previousHash = hash;
        if (frames == 600 && (f == 10 || f == 300 || f == 599))
            ExpectGoldenPicture(pixels, "water", "basin-" + std::to_string(f));
    }
    EXPECT_GT(changed, frames / 2) << "the water moves";
    // One element row a band, and a last band of the bottom vertex row alone, which draws nothing.
    EXPECT_EQ(water->GetSplats()->m_nChunks, 17);
}

}  // namespace waterframetest_cpp
}  // namespace
