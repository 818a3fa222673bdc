// The demo level's landscape as the level tool writes it: its layers load, the developer menu's
// memory listing counts them, and the element outline draws them.
#include <gtest/gtest.h>

#include <fstream>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/DebugPrimitive.h"
#include "Engine/DebugMenu/EngineStats.h"
#include "Engine/Land/LandTestSupport.h"
#include "Engine/Render/CoreRenderer.h"

namespace landtest {
namespace {
namespace landdebugtest_cpp {

struct RecordingCore : CoreRenderer {
    std::vector<std::vector<VECTOR3D>> lines;
    void RenderPolyLine(const VECTOR3D* points, const PackedColor*, int count) override {
        lines.emplace_back(points, points + count);
    }
};

class DemoLandscape : public ::testing::Test {
protected:
    void SetUp() override {
        g_Land.Reset();
        g_Land.SetSize(32, 32);
        std::ifstream in(std::string(TALVO_SOURCE_DIR) + "/data/levels/demo/landscape.json");
        ASSERT_TRUE(in.good());
        const json desc = json::parse(in);
        ASSERT_EQ(Load(g_Land, Resource(desc, std::string(TALVO_SOURCE_DIR) + "/data/levels/demo")), 0)
            << g_Land.GetReadError().message;
    }
    void TearDown() override {
        g_Land.Reset();
        Layer::FreeLinkNodeHeap();
    }
};

TEST_F(DemoLandscape, FloorPlatformCeilingAndWaterLoad) {
    ASSERT_EQ(g_Land.NumLayers(), 4);
    EXPECT_EQ(g_Land.GetLayer(0)->Type(), eLayerFloor);
    EXPECT_EQ(g_Land.GetLayer(1)->Type(), eLayerFloor);
    EXPECT_EQ(g_Land.GetLayer(2)->Type(), eLayerCeiling);
    EXPECT_EQ(g_Land.GetLayer(3)->Type(), eLayerWater);
    // The ramp climbs to the platform; above the platform the ground search answers it.
    EXPECT_NEAR(g_Land.ActualHeight(0, 12 * 2048.0f, 5000, 23 * 2048.0f, 0, 0), 1500.0f, 4.0f);
    EXPECT_EQ(g_Land.LayerBelow(0, 20 * 2048.0f, 3500, 23 * 2048.0f, 5), 1);
    EXPECT_EQ(g_Land.LayerBelow(0, 20 * 2048.0f, 2500, 23 * 2048.0f, 5), 0);
    // Under the cave roof, above the ground.
    EXPECT_EQ(g_Land.LayerAbove(0, 4.5f * 2048.0f, 3000, 20.5f * 2048.0f), 2);
    // The pond lies over the basin and counts only when water may.
    EXPECT_EQ(g_Land.LayerBelow(-1, 25 * 2048.0f, 0, 8 * 2048.0f, 1), 3);
    EXPECT_EQ(g_Land.LayerBelow(-1, 25 * 2048.0f, 0, 8 * 2048.0f, 5), 0);
}

TEST_F(DemoLandscape, MemoryListingCountsTheLayers) {
    ASSERT_NE(g_Debug.GetOutput(), nullptr);
    testing::internal::CaptureStderr();
    EngineDisplayMemoryUsage();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Layer Totals: (4 layers)\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  Elems Usage:  "), std::string::npos);
}

TEST_F(DemoLandscape, ElementOutlinesFloatAboveTheirLayer) {
    RecordingCore core;
    CoreRenderer* saved = g_pCoreRenderer;
    g_pCoreRenderer = &core;
    DebugColorArray colours;
    colours.Add(PackedColor(0x80FF0000u));
    DebugShowLU(2, 3, 1, colours).Render();   // the platform: two triangles
    DebugShowLU(3, 3, 3, colours).Render();   // the cave roof's hole: nothing
    DebugShowLU(99, 0, 0, colours).Render();  // no such layer
    g_pCoreRenderer = saved;
    ASSERT_EQ(core.lines.size(), 2u);
    for (const auto& l : core.lines) {
        ASSERT_EQ(l.size(), 4u);
        EXPECT_EQ(l.front(), l.back());
        for (const VECTOR3D& p : l) {
            EXPECT_FLOAT_EQ(p.y, 3080.0f);
            EXPECT_GE(p.x, 19 * 2048.0f);
            EXPECT_LE(p.x, 20 * 2048.0f);
        }
    }
}

}  // namespace landdebugtest_cpp
}  // namespace
}  // namespace landtest
