// The GS back end: register images and setters, the packets it writes (checked byte by byte
// through the chain), texture transfers, and frame submission with its overflow recovery.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ConsoleSdk/Registers.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/GifStream.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Texture/Texture.h"

namespace {
namespace rendererps2test_cpp {

using namespace sdk::hw;

class RendererPS2Test : public testing::Test {
protected:
    void SetUp() override {
        for (int f : {kDebugEnableTexturing, kDebugTextureFilter, kDebugLoopedMode, kDebugAntiAliasing})
            g_DebugSettings.SetState(f, 0);
        display.SetRenderWindow(0, 0, 0, 0);
        g_pDisplay = &display;
        renderer = new RendererPS2();
        g_pRender = renderer;
        ErrorSink::Clear();
    }
    void TearDown() override {
        for (Texture* t : textures) delete t;
        delete renderer;
        g_pRender = nullptr;
        g_pDisplay = nullptr;
        g_DebugSettings.SetState(kDebugLoopedMode, 0);
        g_DebugSettings.SetState(kDebugEnableTexturing, 0);
    }

    GifChain& Chain() { return renderer->CurrentChain(); }
    // Quadwords written since `from` (a cursor value), all under the open tag.
    std::vector<QWData> Since(uint32_t from) {
        std::vector<QWData> out;
        for (uint32_t a = from; a < Chain().m_dwCursor; a += 16) out.push_back(GifChain::QW(a));
        return out;
    }
    // The GIF data of the current chain from its base.
    std::vector<GifPacket> Packets() {
        renderer->SendPacket(false);  // closes the open tag
        return DecodeGif(WrittenChainData(Chain()));
    }

    Texture* MakeTexture(int w, int h, int bits, TexturePalette* palette = nullptr) {
        auto* t = new Texture(0);
        t->Create(static_cast<unsigned int>(w), static_cast<unsigned int>(h), static_cast<unsigned int>(bits),
                  0x40, palette);
        unsigned char* pixels = nullptr;
        t->SoftwareLock(&pixels, 2);
        for (int i = 0; i < t->Size(); ++i) pixels[i] = static_cast<unsigned char>(i);
        t->SoftwareUnlock();
        t->SetupGSRegisters();
        t->SetState(eDataUnitValid);
        textures.push_back(t);
        return t;
    }

    Display display;
    RendererPS2* renderer = nullptr;
    std::vector<Texture*> textures;
};

TEST_F(RendererPS2Test, ConstructionSetsTheRegisterImages) {
    EXPECT_EQ(renderer->FrameBufferValue(0), 0xA0000u);
    EXPECT_EQ(renderer->FrameBufferValue(1), 0xA008Cu);
    EXPECT_EQ(renderer->Image(gs::FRAME_1), 0xA008Cu);  // the second buffer was cleared last
    EXPECT_EQ(renderer->Image(gs::ZBUF_1), 0x118u);
    EXPECT_EQ(renderer->Image(gs::ZBUF_2), 0x118u);
    EXPECT_EQ(renderer->Image(gs::SCISSOR_1), 0x1BF0000027F0000ull);
    EXPECT_EQ(renderer->Image(gs::XYOFFSET_2), 0x720000006C00ull);
    EXPECT_EQ(renderer->Image(gs::CLAMP_1), 5u);
    EXPECT_EQ(renderer->Image(gs::PRMODECONT), 1u);
    EXPECT_EQ(renderer->DisplayImage(GS_PMODE), 0x8023u);
    EXPECT_EQ(renderer->DisplayImage(GS_DISPLAY1), 0x1BF9FF01832280ull);
    EXPECT_EQ(renderer->DisplayImage(GS_DISPLAY2), 0x1BE9FF01832280ull);
    EXPECT_EQ(renderer->DisplayImage(GS_DISPFB2), 0x80000001400ull);
    EXPECT_EQ(renderer->DisplayImage(GS_EXTDATA), 0xDF27F01802289ull);
    EXPECT_EQ(renderer->CurrentContext(), 0);

    renderer->InitDevice(&display);
    EXPECT_EQ(renderer->GetRenderCaps(), 0x1E64Bu);
    EXPECT_EQ(renderer->GetGuardBandRect().right, 4095);
    EXPECT_EQ(renderer->GetMemoryUsage(), 0x120000u);
}

TEST_F(RendererPS2Test, SettersChangeTheirFieldsAndKeepTheOthers) {
    renderer->RSHW_SetZCheck(true);
    renderer->RSHW_SetAlphaRef(255, eAlphaGreaterEqual, eDstAlphaPassSet);
    uint64_t test = renderer->Image(gs::TEST_1);
    EXPECT_EQ(gs::GetField(test, 4, 8), 127u);  // AREF halved
    EXPECT_EQ(gs::GetField(test, 1, 3), 5u);
    EXPECT_EQ(gs::GetField(test, 14, 2), 3u);  // DATE on, DATM 1
    EXPECT_EQ(gs::GetField(test, 16, 3), 5u);  // ZTE 1, ZTST GEQUAL: kept by the alpha setter
    renderer->RSHW_SetAlphaBlend(true);
    EXPECT_EQ(renderer->Image(gs::TEST_1) & 1, 1u);
    EXPECT_TRUE(renderer->Image(gs::PRIM) & gs::kPrimABE);

    renderer->RSHW_SetBlendMode(eBlendAlpha);
    EXPECT_EQ(renderer->Image(gs::ALPHA_1) & 0xFF, 0x44u);  // (0, 1, 0, 1)
    const uint32_t before = Chain().m_dwCursor;
    renderer->RSHW_SetBlendMode(eBlendMode3);
    const std::vector<QWData> sent = Since(before);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].hi, gs::ALPHA_1);
    EXPECT_EQ(sent[1].lo & 0xFF, 0x44u);  // resent unchanged

    renderer->RSHW_SetZWrite(false);
    EXPECT_EQ(gs::GetField(renderer->Image(gs::ZBUF_1), 32, 1), 1u);
    renderer->RSHW_SetFrameBufferMask(false);
    EXPECT_EQ(gs::GetField(renderer->Image(gs::FRAME_1), 32, 32), 0xFFFFFFFFu);
    renderer->RSHW_SetTextureWrap(true);
    EXPECT_EQ(renderer->Image(gs::CLAMP_1), 0u);
    PackedColor fog;
    fog.Set(200, 100, 50, 255);
    renderer->RSHW_SetFogColor(fog);
    EXPECT_EQ(renderer->Image(gs::FOGCOL), 200u | (100u << 8) | (50u << 16));
}

TEST_F(RendererPS2Test, ScreenShiftAndGreyScale) {
    EXPECT_EQ(renderer->ShiftScreenX(-2), -2);
    EXPECT_EQ(gs::GetField(renderer->DisplayImage(GS_DISPLAY1), 0, 12), 632u);
    renderer->ShiftScreenY(5);
    EXPECT_EQ(gs::GetField(renderer->DisplayImage(GS_DISPLAY1), 12, 11), 70u);
    renderer->SetGreyScale(true);
    renderer->ShiftScreenY(5);
    EXPECT_EQ(gs::GetField(renderer->DisplayImage(GS_DISPLAY1), 12, 11), 71u);
    EXPECT_EQ(gs::GetField(renderer->DisplayImage(GS_DISPLAY2), 12, 11), 4u);
    EXPECT_EQ(gs::GetField(renderer->DisplayImage(GS_PMODE), 8, 8), 0xFFu);
    renderer->SetGreyScale(false);
    EXPECT_EQ(gs::GetField(renderer->DisplayImage(GS_DISPLAY2), 12, 11), 71u);
    EXPECT_EQ(gs::GetField(renderer->DisplayImage(GS_DISPLAY2), 44, 11), 446u);
    EXPECT_EQ(gs::GetField(renderer->DisplayImage(GS_DISPFB2), 43, 11), 1u);
}

TEST_F(RendererPS2Test, SwapContextsCarriesTheStateOver) {
    renderer->RSHW_SetBlendMode(eBlendAdditive);
    renderer->RSHW_SetZCheck(true);
    const uint32_t before = Chain().m_dwCursor;
    renderer->SwapContexts();
    EXPECT_EQ(renderer->CurrentContext(), 1);
    EXPECT_TRUE(renderer->Image(gs::PRIM) & gs::kPrimCTXT);
    EXPECT_EQ(renderer->Image(gs::ALPHA_2), renderer->Image(gs::ALPHA_1));
    EXPECT_EQ(renderer->Image(gs::TEST_2), renderer->Image(gs::TEST_1));
    const std::vector<QWData> sent = Since(before);
    ASSERT_EQ(sent.size(), 9u);
    const uint64_t order[] = {gs::FRAME_2, gs::ZBUF_2, gs::TEST_2,    gs::CLAMP_2,
                              gs::ALPHA_2, gs::FBA_2,  gs::SCISSOR_2, gs::XYOFFSET_2};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sent[static_cast<size_t>(i + 1)].hi, order[i]);
}

TEST_F(RendererPS2Test, SetRegisterWritesOneAplusDPacket) {
    const uint32_t before = Chain().m_dwCursor;
    renderer->SetRegister(gs::TEXFLUSH, 0x1234);
    const std::vector<QWData> q = Since(before);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].lo, 0x1000000000008001ull & ~0x8000ull);  // NLOOP 1, NREG 1, no EOP
    EXPECT_EQ(q[0].hi, 0xEu);
    EXPECT_EQ(q[1].lo, 0x1234u);
    EXPECT_EQ(q[1].hi, gs::TEXFLUSH);
}

TEST_F(RendererPS2Test, TerminatorSitsInTheLastQuadwordOfA128ByteLine) {
    for (uint32_t wantIndex : {7u, 0u, 1u}) {
        // Step the cursor to the wanted index within its line with single-quadword writes.
        while (((Chain().m_dwCursor / 16) % 8) != wantIndex) renderer->Reserve(1)[0] = QWData{0, 0};
        const uint32_t before = Chain().m_dwCursor;
        const uint32_t openTag = Chain().m_dwOpenTag;
        renderer->SendPacket(true);
        // The packet went under the tag that was open; a new tag follows it.
        const uint32_t written = (Chain().m_dwOpenTag - before) / 16;
        EXPECT_EQ(written, wantIndex == 7 ? 17u : wantIndex == 0 ? 24u : 23u) << wantIndex;
        const QWData last = GifChain::QW(Chain().m_dwOpenTag - 16);
        EXPECT_EQ(last.lo, 0x8000u);
        EXPECT_EQ(((Chain().m_dwOpenTag - 16) / 16) % 8, 7u);
        EXPECT_NE(openTag, 0u);
    }
}

TEST_F(RendererPS2Test, AnEmptyTagIsOverwrittenByTheNext) {
    renderer->StartFrame();  // inside a frame SendPacket(false) writes no terminator
    renderer->SendPacket(false);
    const uint32_t tag = Chain().m_dwOpenTag;
    renderer->SendPacket(false);  // nothing under the open tag: it is reused
    EXPECT_EQ(Chain().m_dwOpenTag, tag);
    renderer->SetRegister(gs::TEXFLUSH, 0);
    renderer->SendPacket(false);
    EXPECT_EQ(Chain().m_dwOpenTag, tag + 3 * 16);
    EXPECT_EQ(GifChain::QW(tag).lo, gs::DmaTag(2, gs::kTagCnt, 0));
}

TEST_F(RendererPS2Test, ClearBufferCoversTheRectangleWithPageSizedSprites) {
    struct Case {
        RECT r;
        size_t sprites;
        float right, bottom;
    };
    for (const Case& c :
         {Case{{0, 0, 640, 448}, 140, 2368.0f, 2272.0f}, Case{{0, 0, 65, 33}, 4, 1856.0f, 1888.0f}}) {
        renderer->ClearRenderChains();
        renderer->ClearBuffer(c.r, true, nullptr);
        std::vector<GifPacket> sprites;
        for (const GifPacket& p : Packets())
            if (p.pre && (p.prim & 7) == ePS2PrimSprite) sprites.push_back(p);
        ASSERT_EQ(sprites.size(), c.sprites);
        const GifPacket& last = sprites.back();
        ASSERT_EQ(last.nloop, 2u);
        EXPECT_EQ(last.regs, 0x5A12u);
        EXPECT_EQ(last.prim & gs::kPrimIIP, 0u);  // flat while clearing
        const QWData& xyz = last.data[7];
        EXPECT_EQ(static_cast<uint32_t>(xyz.lo), static_cast<uint32_t>(c.right * 16));
        EXPECT_EQ(static_cast<uint32_t>(xyz.lo >> 32), static_cast<uint32_t>(c.bottom * 16));
        EXPECT_EQ(static_cast<uint32_t>(xyz.hi), 0u);  // depth 0
    }
    // The clear leaves its state in force: no texture, depth always passes and is written.
    EXPECT_FALSE(renderer->GetRenderState().Has(RS_TEXTURE));
    EXPECT_FALSE(renderer->GetRenderState().Has(RS_ZCHECK));
    EXPECT_TRUE(renderer->GetRenderState().Has(RS_ZWRITE));
}

TEST_F(RendererPS2Test, LineStripsAreNeverTextured) {
    Vertex_DST1 v[3] = {};
    for (auto& x : v) x.q = 1.0f;
    renderer->RSHW_SetTexureEnable(true);
    const uint32_t before = Chain().m_dwCursor;
    renderer->DrawPrimitive(ePS2PrimLineStrip, v, 3);
    const std::vector<QWData> q = Since(before);
    ASSERT_EQ(q.size(), 13u);
    const uint64_t prim = (q[0].lo >> 47) & 0x7FF;
    EXPECT_EQ(prim & 7, 2u);
    EXPECT_EQ(prim & gs::kPrimTME, 0u);
    EXPECT_TRUE(renderer->Image(gs::PRIM) & gs::kPrimTME);
    const uint32_t next = Chain().m_dwCursor;
    renderer->DrawPrimitive(ePS2PrimTriangleFan, v, 3);
    EXPECT_TRUE((GifChain::QW(next).lo >> 47) & gs::kPrimTME);
}

TEST_F(RendererPS2Test, VertexQuadwordsCarryTheGsForms) {
    Vertex_DST1 v{};
    v.x = 2048.5f;
    v.y = 2000.25f;
    v.z = 4194304.0f;
    v.fog = 200.75f;
    v.s = 0.5f;
    v.t = 0.25f;
    v.q = 0.5f;
    v.color = PackedColor(0x80402010u);
    QWData st, rgba, xyz;
    RendererPS2::FillQW_STQ(st, v);
    RendererPS2::FillQW_RGBA(&rgba, &v);
    RendererPS2::FillQW_XYZ(&xyz, &v);
    float f[3];
    std::memcpy(&f[0], &st.lo, 4);
    std::memcpy(&f[1], reinterpret_cast<const char*>(&st.lo) + 4, 4);
    std::memcpy(&f[2], &st.hi, 4);
    EXPECT_FLOAT_EQ(f[0], 0.25f);
    EXPECT_FLOAT_EQ(f[1], 0.125f);
    EXPECT_FLOAT_EQ(f[2], 0.5f);
    EXPECT_EQ(rgba.lo, 0x10u | (0x20ull << 32));
    EXPECT_EQ(rgba.hi, 0x40u | (0x80ull << 32));
    EXPECT_EQ(static_cast<uint32_t>(xyz.lo), 32776u);
    EXPECT_EQ(static_cast<uint32_t>(xyz.lo >> 32), 32004u);
    EXPECT_EQ(static_cast<uint32_t>(xyz.hi), 67108864u);
    EXPECT_EQ((xyz.hi >> 36) & 0xFF, 200u);  // F in bits 100-107
}

TEST_F(RendererPS2Test, PalettisedUploadReferencesThePixelsInPlace) {
    TexturePalette source;
    source.m_iType = 1;
    source.m_iNumColors = 256;
    std::vector<uint8_t> colours(1024, 0x11);
    source.m_pColors = colours.data();
    Texture* t = MakeTexture(16, 16, 8, &source);
    ASSERT_NE(t->GetPalette(), nullptr);
    ASSERT_NE(renderer->GetTextureCache().AddTexture(t), nullptr);

    renderer->SendPacket(false);
    Chain().CloseOpenTag();
    const uint32_t start = Chain().m_dwCursor;
    ASSERT_EQ(renderer->UploadTexture(t), 0);
    EXPECT_EQ((Chain().m_dwOpenTag - start) / 16, 16u);  // eight quadwords per transfer
    const QWData* q = &GifChain::QW(start);
    // Palette first: 16 x 16 PSMCT32, a 64-quadword image referred to in place.
    EXPECT_EQ(q[0].lo, gs::DmaTag(6, gs::kTagCnt, 0));
    EXPECT_EQ(q[2].hi, gs::BITBLTBUF);
    EXPECT_EQ(gs::GetField(q[2].lo, 32, 14), t->GetGSPalleteLoc() / 256);
    EXPECT_EQ(gs::GetField(q[2].lo, 56, 6), 0u);
    EXPECT_EQ(q[4].lo, 16u | (16ull << 32));
    EXPECT_EQ(q[6].lo & 0x7FFF, 64u);
    EXPECT_EQ((q[6].lo >> 58) & 3, 2u);
    EXPECT_EQ(q[7].lo, gs::DmaTag(64, gs::kTagRef, DmaPhysical(t->GetPalette()->m_pColors)));
    // Then level 0: 16 x 16 x 8 bits = 16 quadwords of PSMT8.
    EXPECT_EQ(gs::GetField(q[10].lo, 56, 6), static_cast<uint64_t>(gs::PSMT8));
    EXPECT_EQ(gs::GetField(q[10].lo, 32, 14), t->GetGSLocation(0) / 256);
    EXPECT_EQ(gs::GetField(q[10].lo, 48, 6), 1u);
    EXPECT_EQ(q[14].lo & 0x7FFF, 16u);
    EXPECT_EQ(q[15].lo, gs::DmaTag(16, gs::kTagRef, DmaPhysical(t->GetSurface())));
    EXPECT_EQ(renderer->GetNumTextureUploads(), 1);

    // The chain walk sees the same bytes: palette colours, then the pixels. Only the upload's four
    // tags: past them the chain is still open, and its memory holds whatever was there before.
    const std::vector<QWData> data = ChainData(start, 4);
    ASSERT_GE(data.size(), 6u + 64u + 6u + 16u);
    EXPECT_EQ(data[6].lo, 0x1111111111111111ull);
    renderer->GetTextureCache().RemoveTexture(t);
}

TEST_F(RendererPS2Test, UploadAndDownloadRefuseTexturesTheyCannotUse) {
    Texture* t = MakeTexture(16, 16, 32);
    const uint32_t before = Chain().m_dwCursor;
    EXPECT_EQ(renderer->UploadTexture(t), -2);
    EXPECT_EQ(Chain().m_dwCursor, before);
    EXPECT_EQ(renderer->DownloadTexture(t), -2);
    ASSERT_NE(renderer->GetTextureCache().AddTexture(t), nullptr);
    uint64_t* tex1 = const_cast<uint64_t*>(t->GetRegisterTex1());
    *tex1 = gs::SetField(*tex1, 2, 3, 2);  // two mip levels
    EXPECT_EQ(renderer->DownloadTexture(t), -6);
    renderer->GetTextureCache().RemoveTexture(t);
}

TEST_F(RendererPS2Test, SetTextureBindsLocksAndSelectsTheTexture) {
    g_DebugSettings.SetState(kDebugEnableTexturing, 1);
    g_DebugSettings.SetState(kDebugTextureFilter, 1);
    renderer->SetRenderState(RenderState(RS_BLEND));
    Texture* t = MakeTexture(32, 32, 32);
    const int refs = t->GetReferenceCount();
    const uint32_t before = Chain().m_dwCursor;
    ASSERT_TRUE(renderer->SetTexture(t, 0, false));
    EXPECT_TRUE(t->IsHardwareLocked());
    EXPECT_TRUE(t->InHardwareCache());
    EXPECT_EQ(t->GetReferenceCount(), refs + 1);  // held until the frame after next
    EXPECT_GT(Chain().m_dwCursor, before);
    // The selection is the last batch: a tag and five A+D writes.
    const std::vector<GifRegisterWrite> writes =
        RegisterWrites(DecodeGif(Since(Chain().m_dwCursor - 6 * 16)));
    ASSERT_EQ(writes.size(), 5u);
    const GifRegisterWrite* w = writes.data();
    EXPECT_EQ(w[0].reg, gs::TEXFLUSH);
    EXPECT_EQ(w[1].reg, gs::TEX1_1);
    EXPECT_EQ(gs::GetField(w[1].value, 5, 4), 0x3u);  // MMAG and MMIN linear
    EXPECT_EQ(w[2].reg, gs::TEX0_1);
    EXPECT_EQ(gs::GetField(w[2].value, 34, 1), 1u);  // alpha from the texture (RS_BLEND)

    // Binding it again does nothing; another stage is refused; unbinding unlocks.
    const uint32_t cursor = Chain().m_dwCursor;
    EXPECT_TRUE(renderer->SetTexture(t, 0, false));
    EXPECT_EQ(Chain().m_dwCursor, cursor);
    EXPECT_FALSE(renderer->SetTexture(t, 1, false));
    EXPECT_TRUE(renderer->SetTexture(nullptr, 0, false));
    EXPECT_FALSE(t->IsHardwareLocked());

    // A texture still loading is refused, even with texturing off in the state.
    Texture* loading = MakeTexture(8, 8, 32);
    loading->SetState(eDataUnitPending);
    EXPECT_FALSE(renderer->SetTexture(loading, 0, false));
    renderer->SetRenderState(RenderState(RS_NOBLEND & ~RS_TEXTURE));
    EXPECT_TRUE(renderer->SetTexture(t, 0, false));
    EXPECT_EQ(renderer->GetTexture(0), nullptr);
    renderer->GetTextureCache().ClearCache();
    g_RenderedResources.ReleaseAllResources();
}

TEST_F(RendererPS2Test, SpriteRunsRestartAfterALoopedKick) {
    renderer->EnableLoopedMode(true);
    renderer->SpriteSequence_Start();
    QWData q[3] = {};
    Vertex_DST1 corners[2] = {};
    int runs = 1;
    uint32_t tag = Chain().m_dwOpenTag;
    for (int i = 0; i < 200; ++i) {
        renderer->SpriteSequence_Extend(corners, q);
        if (Chain().m_dwOpenTag != tag) {
            ++runs;
            tag = Chain().m_dwOpenTag;
            // The new run's tag is the first quadword under the new DMA tag.
            const QWData& run = GifChain::QW(tag + 16);
            EXPECT_EQ(run.hi, 0x512u);
        }
    }
    EXPECT_GE(runs, 3);  // 385 quadwords to a kick, six to a sprite
    g_DMAGIF.SyncDMA();
}

TEST_F(RendererPS2Test, LoopedReservationsWrapToTheRingStart) {
    renderer->EnableLoopedMode(true);
    bool wrapped = false;
    uint32_t last = Chain().m_dwCursor;
    for (int i = 0; i < 40000 && !wrapped; ++i) {
        QWData* q = renderer->Reserve(5);
        const uint32_t at = sdk::PointerToConsoleAddress(q);
        // A writer's data never straddles the jump: all five quadwords lie below the limit.
        ASSERT_LE(at + 5 * 16, Chain().Limit());
        for (int k = 0; k < 5; ++k) q[k] = QWData{0, 0};
        if (at < last) wrapped = true;
        last = at;
    }
    EXPECT_TRUE(wrapped);
    g_DMAGIF.SyncDMA();
}

TEST_F(RendererPS2Test, AFrameLargerThanTheChainIsSentInParts) {
    renderer->RenderBegin();
    // More than the ring holds in frame mode: past three quarters what is built goes, and the
    // frame goes on from the ring's start.
    Vertex_DST1 v[3] = {};
    for (int i = 0; i < 2200; ++i) {
        renderer->DrawPrimitive(ePS2PrimTriangle, v, 3);
        ASSERT_FALSE(Chain().m_dwOverflowed) << i;
    }
    renderer->RenderEnd();
    EXPECT_EQ(g_DebugSettings.GetState(kDebugLoopedMode), 0);
    EXPECT_EQ(renderer->LoopedCountdown(), 0);
    // The last part holds the frame's last triangles, and no magenta clear.
    int triangles = 0;
    for (const GifPacket& p : DecodeGif(WrittenChainData(renderer->OtherChain()))) {
        if (p.pre && (p.prim & 7) == ePS2PrimTriangle) triangles += 1;
        EXPECT_FALSE(p.pre && (p.prim & 7) == ePS2PrimSprite);
    }
    EXPECT_GT(triangles, 0);
    EXPECT_LT(triangles, 2200);
}

TEST_F(RendererPS2Test, AnOverflowedFrameIsDroppedForTheMagentaClearAndLoopedModeFollows) {
    renderer->RenderBegin();
    // Just short of three quarters of the ring, then one primitive larger than what is left.
    Vertex_DST1 v[3] = {};
    while (Chain().m_dwCursor + 16u * 13u < Chain().HighWater())
        renderer->DrawPrimitive(ePS2PrimTriangle, v, 3);
    std::vector<Vertex_DST1> big(1800);
    renderer->DrawPrimitive(ePS2PrimTriangle, big.data(), 1800);
    EXPECT_TRUE(Chain().m_dwOverflowed);
    renderer->RenderEnd();
    EXPECT_EQ(g_DebugSettings.GetState(kDebugLoopedMode), 1);
    EXPECT_EQ(renderer->LoopedCountdown(), 30);
    // The chain that went out was the flat magenta clear.
    const std::vector<GifPacket> sent = DecodeGif(WrittenChainData(renderer->OtherChain()));
    int sprites = 0;
    for (const GifPacket& p : sent)
        if (p.pre && (p.prim & 7) == ePS2PrimSprite) {
            ++sprites;
            EXPECT_EQ(p.data[1].lo, 85u | (35ull << 32));
            EXPECT_EQ(p.data[1].hi, 85u | (0x3Full << 32));
        }
    EXPECT_EQ(sprites, 140);

    // Thirty frames later the renderer goes back to frame mode.
    for (int frame = 0; frame < 29; ++frame) {
        renderer->RenderBegin();
        renderer->RenderEnd();
        EXPECT_EQ(g_DebugSettings.GetState(kDebugLoopedMode), 1) << frame;
    }
    renderer->RenderBegin();
    renderer->RenderEnd();
    EXPECT_EQ(g_DebugSettings.GetState(kDebugLoopedMode), 0);
    EXPECT_EQ(renderer->LoopedCountdown(), 0);
    renderer->RenderBegin();
    EXPECT_EQ(Chain().m_dwLooped, 0u);
    renderer->RenderEnd();
}

TEST_F(RendererPS2Test, ManyFramesInBothModesKeepTheChainsConsistent) {
    Vertex_DST1 v[4] = {};
    for (auto& x : v) x.q = 1.0f;
    for (int frame = 0; frame < 120; ++frame) {
        g_DebugSettings.SetState(kDebugLoopedMode, (frame / 20) % 2);
        renderer->RenderBegin();
        for (int i = 0; i < 500; ++i) renderer->DrawPrimitive(ePS2PrimTriangleFan, v, 4);
        renderer->RenderEnd();
        EXPECT_FALSE(Chain().m_dwOverflowed);
        EXPECT_EQ(Chain().m_dwPacketCount, 1u);
    }
    EXPECT_EQ(renderer->GetFrameCounter(), 120);
    EXPECT_EQ(NumReportedSyncFailures(), 0);
}

TEST_F(RendererPS2Test, ABatchThatRunsPastItsCountIsCaughtInDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "checked in debug builds only";
#else
    renderer->StartBatchSetRegister(1);
    renderer->BatchSetRegister(gs::TEXFLUSH, 0);
    const uint32_t cursor = Chain().m_dwCursor;
    const QWData next = GifChain::QW(cursor);
    renderer->BatchSetRegister(gs::TEXFLUSH, 0);  // one more than announced
    EXPECT_EQ(ErrorSink::Count(), 1u);
    EXPECT_EQ(GifChain::QW(cursor).lo, next.lo);  // nothing written past the batch
#endif
}

}  // namespace rendererps2test_cpp
}  // namespace
