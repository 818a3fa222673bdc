// The GS back end pointed elsewhere than the frame buffer: render targets, the depth read-back
// over a synthetic depth buffer, the movie blit's transfer packets and the raw GS-memory copies.
#include <gtest/gtest.h>

#include <vector>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Render/DMAChannel.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/GifStream.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Include/ThreadSafe.h"

namespace {
namespace rendertargettest_cpp {

using gs::GetField;

class RenderTargetTest : public testing::Test {
protected:
    void SetUp() override {
        sdk::gs::Reset();
        sdk::dma::Reset();
        for (int f : {kDebugEnableTexturing, kDebugTextureFilter, kDebugLoopedMode})
            g_DebugSettings.SetState(f, 0);
        display.SetRenderWindow(0, 0, 640, 448);
        g_pDisplay = &display;
        renderer = new RendererPS2();
        g_pRender = renderer;
        renderer->InitDevice(&display);
        // The renderer's set-up registers reach the GS with its first frame.
        renderer->RenderBegin();
        renderer->RenderEnd();
        g_DMAGIF.SyncDMA();
    }
    void TearDown() override {
        renderer->GetZBufferHandler().Free();
        for (Texture* t : textures) delete t;
        renderer->GetTextureCache().ClearCache();
        g_RenderedResources.ReleaseAllResources();
        delete renderer;
        g_pRender = nullptr;
        g_pDisplay = nullptr;
    }

    Texture* Target(int side, int bits) {
        auto* t = new Texture(0);
        t->Create(static_cast<unsigned int>(side), static_cast<unsigned int>(side),
                  static_cast<unsigned int>(bits), 0x400000, nullptr);
        t->SetupGSRegisters();
        t->SetState(eDataUnitValid);
        textures.push_back(t);
        EXPECT_NE(renderer->GetTextureCache().AddTexture(t), nullptr);
        return t;
    }

    Display display;
    RendererPS2* renderer = nullptr;
    std::vector<Texture*> textures;
};

TEST_F(RenderTargetTest, RenderTargetsNarrowTheScissorAndRestoreTheFrame) {
    const uint64_t frame = renderer->Image(gs::FRAME_1);
    Texture* t = Target(128, 32);

    renderer->InitRenderTarget(t, 0);
    const uint64_t bound = renderer->Image(gs::FRAME_1);
    EXPECT_EQ(GetField(bound, 0, 9), t->GetGSLocation(0) / 256 / 32);
    EXPECT_EQ(GetField(bound, 16, 6), 2u);
    EXPECT_EQ(GetField(bound, 24, 6), static_cast<uint64_t>(gs::PSMCT32));
    uint64_t sc = renderer->Image(gs::SCISSOR_1);
    EXPECT_EQ(GetField(sc, 0, 11), 0u);  // border 0: neither cleared nor narrowed
    EXPECT_EQ(GetField(sc, 16, 11), 127u);
    EXPECT_EQ(GetField(renderer->Image(gs::XYOFFSET_1), 0, 16), (2048u - 64u) * 16u);
    EXPECT_EQ(renderer->SavedFrameImage(), frame);
    renderer->RestoreFromRenderTarget();
    EXPECT_EQ(renderer->Image(gs::FRAME_1), frame);
    EXPECT_EQ(renderer->Image(gs::XYOFFSET_1), 0x720000006C00ull);
    EXPECT_EQ(renderer->Image(gs::SCISSOR_1), 0x1BF0000027F0000ull);

    renderer->InitRenderTarget(t, 1);
    sc = renderer->Image(gs::SCISSOR_1);
    for (int shift : {0, 32}) EXPECT_EQ(GetField(sc, shift, 11), 1u);
    for (int shift : {16, 48}) EXPECT_EQ(GetField(sc, shift, 11), 126u);
    renderer->RestoreFromRenderTarget();
    EXPECT_EQ(renderer->Image(gs::FRAME_1), frame);

    // The target's bit depth picks its pixel format.
    renderer->InitRenderTarget(Target(64, 16), 0);
    EXPECT_EQ(GetField(renderer->Image(gs::FRAME_1), 24, 6), static_cast<uint64_t>(gs::PSMCT16));
    renderer->RestoreFromRenderTarget();
}

TEST_F(RenderTargetTest, DepthReadBackCountsTheNearerSamples) {
    // A depth buffer at 0.5 everywhere (2^30), with a nearer square at the top left and a
    // farther one further right.
    std::vector<uint32_t> depth(640 * 448, 1u << 30);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) depth[static_cast<size_t>(y * 640 + x)] = 0xF0000000u;
    for (int y = 200; y < 300; ++y)
        for (int x = 300; x < 400; ++x) depth[static_cast<size_t>(y * 640 + x)] = 1u << 20;
    sdk::gs::WritePixels(8960, 10, gs::PSMZ32, 0, 0, 640, 448, depth.data());

    ZBufferOcclusionEntry e[64] = {};
    for (auto& entry : e) entry = ZBufferOcclusionEntry{500.0f, 400.0f, 0.75f, -1.0f};  // nothing nearer
    e[0] = ZBufferOcclusionEntry{50.0f, 50.0f, 0.75f, -1.0f};    // all 16 samples nearer
    e[1] = ZBufferOcclusionEntry{350.0f, 250.0f, 0.1f, -1.0f};   // behind the buffer everywhere
    e[2] = ZBufferOcclusionEntry{500.0f, 400.0f, 0.25f, -1.0f};  // the 0.5 floor is nearer
    e[3] = ZBufferOcclusionEntry{0.0f, 50.0f, 0.75f, -1.0f};     // at the frame's edge
    e[63] = ZBufferOcclusionEntry{50.0f, 50.0f, 0.75f, -1.0f};   // the last cell fills the target
    ASSERT_EQ(renderer->GetZBufferHandler().ReadZBuffer(e, 64), 0);
    EXPECT_FLOAT_EQ(e[0].result, 0.0f);
    EXPECT_FLOAT_EQ(e[1].result, 1.0f);
    EXPECT_FLOAT_EQ(e[2].result, 0.0f);
    EXPECT_FLOAT_EQ(e[3].result, 0.0f);
    EXPECT_FLOAT_EQ(e[10].result, 1.0f);
    EXPECT_FLOAT_EQ(e[63].result, 0.0f);
    // The frame buffer is bound again.
    EXPECT_EQ(renderer->Image(gs::FRAME_1), renderer->FrameBufferValue(1));

    // Count 0 runs the pass and writes nothing; more than the 64 cells is refused.
    ZBufferOcclusionEntry many[65] = {};
    for (auto& m : many) m.result = -1.0f;
    EXPECT_EQ(renderer->GetZBufferHandler().ReadZBuffer(many, 0), 0);
    EXPECT_EQ(many[0].result, -1.0f);
    EXPECT_LT(renderer->GetZBufferHandler().ReadZBuffer(many, 65), 0);
    EXPECT_EQ(many[64].result, -1.0f);
    EXPECT_EQ(many[0].result, -1.0f);
}

// The read-back's own states pass through the renderer's record of what the hardware holds: the
// state asked for next reaches the GS whole, so the world drawn after it is filtered and
// alpha-tested as it asks, not as the read-back left it.
TEST_F(RenderTargetTest, TheDepthReadBackLeavesNoStateBehindTheRenderersBack) {
    const RenderState world(RS_BLEND | RS_TEXTURE);
    // The register images the next draw sends, and the filter its textures are set with.
    auto hardware = [&] {
        renderer->SetRenderState(world);
        return std::vector<uint64_t>{renderer->Image(gs::TEST_1), renderer->Image(gs::ALPHA_1),
                                     *renderer->GetPrimitiveRegister(),
                                     static_cast<uint64_t>(renderer->TextureFilter())};
    };
    // What the world's state is on the hardware: sent whole, every part of it changed.
    RenderState other(static_cast<ERenderStates>(~world.m_dwStates), 9, eAlphaLess, eBlendAdditive);
    other.m_eTextureFilter = eFilterNearest;
    renderer->SetRenderState(other);
    const std::vector<uint64_t> whole = hardware();
    ZBufferOcclusionEntry e[4] = {};
    ASSERT_EQ(renderer->GetZBufferHandler().ReadZBuffer(e, 4), 0);
    EXPECT_EQ(hardware(), whole);
}

// The read-back's chain is sent at once, so what the frame drew before it is sent first: it is
// seen by the read-back, and does not reach the GS after it, starting from the read-back's
// registers. Here the frame draws a near square over a depth buffer far everywhere.
TEST_F(RenderTargetTest, TheDepthReadBackSeesWhatTheFrameDrewBeforeIt) {
    std::vector<uint32_t> far(640 * 448, 0u);
    sdk::gs::WritePixels(8960, 10, gs::PSMZ32, 0, 0, 640, 448, far.data());
    renderer->RenderBegin();
    RenderState depth(RS_BLEND);
    depth.m_dwStates = (depth.m_dwStates | RS_ZCHECK | RS_ZWRITE) & ~RS_TEXTURE;
    renderer->SetRenderState(depth);
    Vertex_DST1 v[2] = {};
    for (int i = 0; i < 2; ++i) {
        v[i].x = display.GetWindowLeft() + 100.0f * static_cast<float>(i);
        v[i].y = display.GetWindowTop() + 100.0f * static_cast<float>(i);
        v[i].z = 251658240.0f;  // 0xF0000000 once in the register's fixed point
        v[i].q = 1.0f;
        v[i].color.Set(255, 255, 255, 255);
    }
    renderer->DrawPrimitive(ePS2PrimSprite, v, 2);
    ZBufferOcclusionEntry e[2] = {{50.0f, 50.0f, 0.75f, -1.0f}, {500.0f, 400.0f, 0.75f, -1.0f}};
    ASSERT_EQ(renderer->GetZBufferHandler().ReadZBuffer(e, 2), 0);
    renderer->RenderEnd();
    g_DMAGIF.SyncDMA();
    EXPECT_FLOAT_EQ(e[0].result, 0.0f) << "the square drawn before the read-back hides its point";
    EXPECT_FLOAT_EQ(e[1].result, 1.0f);
}

TEST_F(RenderTargetTest, BlitMovieSendsEveryMacroblockInPlace) {
    struct Case {
        unsigned int w, h, quadwords;
    };
    for (const Case& c : {Case{40, 28, 6724}, Case{1, 1, 10}, Case{2, 3, 40}}) {
        std::vector<uint32_t*> rows;
        for (unsigned int r = 0; r < c.h; ++r)
            rows.push_back(static_cast<uint32_t*>(ThreadSafeMalloc(1024 * c.w)));
        GifChain& chain = renderer->CurrentChain();
        renderer->SendPacket(false);
        chain.CloseOpenTag();
        const uint32_t start = chain.m_dwCursor;
        ASSERT_EQ(renderer->BlitMovie(rows.data(), 16, 32, c.w, c.h), 0);
        const QWData* q = &GifChain::QW(start);
        EXPECT_EQ(q[0].lo, gs::DmaTag(3, gs::kTagCnt, 0));
        EXPECT_EQ(q[2].hi, gs::BITBLTBUF);
        EXPECT_EQ(GetField(q[2].lo, 48, 6), 10u);  // 640 / 64
        // The last block's reference tag points at its own pixels.
        const QWData* last = q + c.quadwords - 1;
        EXPECT_EQ(last->lo, gs::DmaTag(64, gs::kTagRef, DmaPhysical(rows[c.h - 1] + 256 * (c.w - 1))));
        const QWData* pos = q + c.quadwords - 4;
        EXPECT_EQ(GetField(pos->lo, 32, 11), 16u + 16u * (c.w - 1));
        EXPECT_EQ(GetField(pos->lo, 48, 11), 32u + 16u * (c.h - 1));
        renderer->ClearRenderChains();
        for (uint32_t* r : rows) ThreadSafeFree(r);
    }
}

TEST_F(RenderTargetTest, BlurOfATextureNotInTheCacheSendsNothing) {
    auto* t = new Texture(0);
    t->Create(64, 64, 32, 0x40, nullptr);
    textures.push_back(t);
    renderer->SendPacket(false);
    const uint32_t cursor = renderer->CurrentChain().m_dwCursor;
    EXPECT_EQ(renderer->BlurTexture(t, 64), -2);
    EXPECT_EQ(renderer->CurrentChain().m_dwCursor, cursor);
}

}  // namespace rendertargettest_cpp
}  // namespace
