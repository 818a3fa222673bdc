// A whole frame through the chips' stand-in: cleared, drawn with a sprite and a polygon, sent as
// one DMA chain, flipped by the display driver and read back from the display as a picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gif.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/Render/DisplayInterfacePS2.h"
#include "Engine/Render/RendererPS2.h"

namespace {
namespace framethroughgstest_cpp {

// How the frame reaches the GS: drawn as the GIF takes it, or behind the GS thread's ring; the
// chain sent whole at the end of the frame, or kicked packet by packet (looped mode).
struct FramePath {
    const char* name;
    bool threaded;
    bool looped;
};

class FrameThroughGsTest : public testing::TestWithParam<FramePath> {
protected:
    void SetUp() override {
        sdk::gs::SetThreaded(false);
        sdk::gs::Reset();
        sdk::dma::Reset();
        sdk::gs::SetThreaded(GetParam().threaded);
        g_DebugSettings.SetState(kDebugLoopedMode, GetParam().looped ? 1 : 0);
        g_DebugSettings.SetState(kDebugEnableTexturing, 0);
        ASSERT_NO_FATAL_FAILURE(OpenConsoleRenderer(display, renderer));
        // The renderer starts drawing into buffer 1 while the driver's first flip shows buffer 0,
        // so the very first frame is never shown.
        DrawFrame(false);
    }
    void TearDown() override {
        sdk::gs::SetThreaded(false);
        g_DebugSettings.SetState(kDebugLoopedMode, 0);
        CloseConsoleRenderer(renderer);
    }

    // One frame: a red sprite and, when asked, a green triangle fan; then the flip.
    std::vector<uint32_t> DrawFrame(bool polygon, bool read = true) {
        renderer->EnableEraseBackground(true);
        renderer->RenderBegin();
        RenderState flat(RS_NOBLEND);
        flat.m_dwStates &= ~(RS_TEXTURE | RS_FOG | RS_ZCHECK);
        renderer->SetRenderState(flat);
        Vertex_DST1 sprite[2] = {};
        sprite[0].x = 1728.0f + 100.0f;
        sprite[0].y = 1824.0f + 100.0f;
        sprite[1].x = 1728.0f + 200.0f;
        sprite[1].y = 1824.0f + 150.0f;
        for (auto& v : sprite) {
            v.z = 1000.0f;
            v.q = 1.0f;
            v.color.Set(254, 0, 0, 255);
        }
        renderer->DrawPrimitive(ePS2PrimSprite, sprite, 2);
        if (polygon) {
            Vertex_DST1 fan[4] = {};
            const float corners[4][2] = {{300, 200}, {400, 200}, {400, 300}, {300, 300}};
            for (int i = 0; i < 4; ++i) {
                fan[i].x = 1728.0f + corners[i][0];
                fan[i].y = 1824.0f + corners[i][1];
                fan[i].z = 2000.0f;
                fan[i].q = 1.0f;
                fan[i].color.Set(0, 254, 0, 255);
            }
            renderer->RenderPolygonFast(fan, 4);
        }
        EndAndShowFrame(renderer, display);
        return read ? sdk::gs::ReadDisplay() : std::vector<uint32_t>{};
    }

    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) {
        return p[static_cast<size_t>(y * 640 + x)];
    }

    Display display;
    RendererPS2* renderer = nullptr;
};

// Flat colours reach the GS at half intensity (the renderer's packed colour form, copied straight
// into RGBAQ), so 254 shows as 127; the flicker filter's average of a line and the one below keeps
// a flat area's colour.
TEST_P(FrameThroughGsTest, AFrameIsDrawnFlippedAndHashed) {
    const uint64_t tags = sdk::gif::TagsDecoded(3);
    const std::vector<uint32_t> first = DrawFrame(true);
    EXPECT_GT(sdk::gif::TagsDecoded(3), tags);
    ASSERT_EQ(first.size(), 640u * 448u);
    EXPECT_EQ(At(first, 150, 125) & 0xFFFFFF, 0x00007Fu);  // the sprite, red
    EXPECT_EQ(At(first, 350, 250) & 0xFFFFFF, 0x007F00u);  // the polygon, green
    EXPECT_EQ(At(first, 20, 20) & 0xFFFFFF, 0u);           // the clear, black
    // The sprite's bottom edge: its last line averaged with the clear below it.
    EXPECT_EQ(At(first, 150, 149) & 0xFFFFFF, 0x000040u);

    // The same frame drawn into the other buffer gives the same picture; without the polygon
    // the picture differs.
    const uint64_t hash = sdk::gs::HashPicture(first);
    EXPECT_EQ(sdk::gs::HashPicture(DrawFrame(true)), hash);
    EXPECT_NE(sdk::gs::HashPicture(DrawFrame(false)), hash);

    // What a vertical blank hands the host (the window or the frame files) is that picture: the
    // flip waited for the GS to draw the frame, however far behind its thread was.
    DrawFrame(true, false);
    sdk::gs::EnableFrameCapture(true);
    sdk::gs::StepVblank();
    std::vector<uint32_t> shown;
    ASSERT_TRUE(sdk::gs::TakeFrame(shown, nullptr, nullptr));
    sdk::gs::EnableFrameCapture(false);
    EXPECT_EQ(sdk::gs::HashPicture(shown), hash);
}

// One picture hash for every path: a frame is the same however its packets travel.
INSTANTIATE_TEST_SUITE_P(Paths, FrameThroughGsTest,
                         testing::Values(FramePath{"Direct", false, false}, FramePath{"Ring", true, false},
                                         FramePath{"RingLooped", true, true}),
                         [](const testing::TestParamInfo<FramePath>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace framethroughgstest_cpp
}  // namespace
