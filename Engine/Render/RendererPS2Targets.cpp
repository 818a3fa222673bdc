// RendererPS2: render targets, the frame buffer as a source, and raw transfers inside GS memory.
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Texture/Texture.h"

namespace {

using gs::GetField;
using gs::SetField;

QWData AD(uint32_t reg, uint64_t value) { return QWData{value, reg}; }

uint64_t OffsetFor(unsigned int size) {
    const uint64_t o = static_cast<uint64_t>((2048 - static_cast<int>(size) / 2) * 16);
    return SetField(SetField(0, 0, 16, o), 32, 16, o);
}

uint64_t ScissorFor(int low, int high) {
    uint64_t sc = 0;
    sc = SetField(sc, 0, 11, static_cast<uint64_t>(low));
    sc = SetField(sc, 16, 11, static_cast<uint64_t>(high));
    sc = SetField(sc, 32, 11, static_cast<uint64_t>(low));
    sc = SetField(sc, 48, 11, static_cast<uint64_t>(high));
    return sc;
}

uint32_t Log2(int v) {
    uint32_t n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

uint32_t TargetPSM(const Texture* t) {
    switch (t->BitsPerPixel()) {
        case 24:
            return gs::PSMCT24;
        case 16:
            return gs::PSMCT16;
        case 8:
            return gs::PSMT8;
        default:
            return gs::PSMCT32;
    }
}

// Room for n quadwords that carry their own tags, after the open tag; a looped chain sends its
// packet first when that one is full.
QWData* ReserveRaw(GifChain& chain, uint32_t n) {
    chain.CloseOpenTag();
    if (chain.m_dwLooped && chain.m_dwPacketCount >= 385) chain.KickPacket();
    chain.CheckForEnd(static_cast<int>(n));
    chain.m_dwPacketCount += n;
    QWData* q = &GifChain::QW(chain.m_dwCursor);
    chain.m_dwCursor += 16u * n;
    return q;
}

int DisplayWidth() { return g_pDisplay && g_pDisplay->GetWidth() > 0 ? g_pDisplay->GetWidth() : 640; }
int DisplayHeight() { return g_pDisplay && g_pDisplay->GetHeight() > 0 ? g_pDisplay->GetHeight() : 448; }

}  // namespace

void RendererPS2::SendTargetRegisters() {
    const int c = m_iContext;
    StartBatchSetRegister(3);
    BatchSetRegister(gs::FRAME_1 + c, Ctx(m_FRAME));
    BatchSetRegister(gs::XYOFFSET_1 + c, Ctx(m_XYOFFSET));
    BatchSetRegister(gs::SCISSOR_1 + c, Ctx(m_SCISSOR));
}

int RendererPS2::InitWriteBuffer(unsigned int block, unsigned int size, unsigned int psm) {
    m_SavedFRAME = Ctx(m_FRAME);
    uint64_t frame = 0;
    frame = SetField(frame, 0, 9, block / 32);
    frame = SetField(frame, 16, 6, size / 64 ? size / 64 : 1);
    frame = SetField(frame, 24, 6, psm);
    Ctx(m_FRAME) = frame;
    Ctx(m_XYOFFSET) = OffsetFor(size);
    Ctx(m_SCISSOR) = ScissorFor(0, static_cast<int>(size) - 1);
    SendTargetRegisters();
    return 0;
}

int RendererPS2::InitRenderTarget(Texture* t, int border) {
    const unsigned int side = static_cast<unsigned int>(t->Height());
    InitWriteBuffer(t->GetGSLocation(0) / 256, side, TargetPSM(t));
    if (border < 1) return 0;
    ClearRenderTargetMemory(t);
    Ctx(m_SCISSOR) = ScissorFor(border, static_cast<int>(side) - border - 1);
    Ctx(m_XYOFFSET) = OffsetFor(side);
    SendContextRegister(gs::SCISSOR_1, m_SCISSOR);
    return 0;
}

int RendererPS2::RestoreFromRenderTarget() {
    // A mesh drawn into the target swaps contexts and copies the target to the other one: both
    // go back to the frame buffer.
    const int drawing = m_iContext;
    for (int c : {drawing ^ 1, drawing}) {
        m_iContext = c;
        Ctx(m_XYOFFSET) = SetField(SetField(0, 0, 16, 0x6C00), 32, 16, 0x7200);
        Ctx(m_SCISSOR) = SetField(SetField(ScissorFor(0, 639), 32, 11, 0), 48, 11, 447);
        Ctx(m_FRAME) = m_SavedFRAME;
        SendTargetRegisters();
    }
    return 0;
}

int RendererPS2::ClearRenderTargetMemory(Texture* t) {
    m_PRIM &= ~gs::kPrimIIP;
    RenderState state(RS_BLEND);
    state.m_dwStates &= ~(RS_TEXTURE | RS_FOG | RS_ZWRITE | RS_ZCHECK | RS_BLENDMODE);
    state.m_dwStates |= RS_ALPHABLEND | RS_ALPHATEST;
    state.m_uiAlphaRef = 0;
    state.m_eAlphaTest = eAlphaAlways;
    state.m_eDstAlphaTest = eDstAlphaOff;
    SetRenderState(state);
    const float w = static_cast<float>(t->Width());
    Vertex_DST1 v[2] = {};
    v[0].x = v[0].y = 2048.0f - w / 2;
    v[1].x = v[1].y = v[0].x + w;
    for (auto& c : v) {
        c.q = 1.0f;
        c.color.Set(0, 0, 0, 0);
    }
    DrawPrimitive(ePS2PrimSprite, v, 2);
    m_PRIM |= gs::kPrimIIP;
    SetRenderState(RenderState(RS_BLEND));
    return 0;
}

int RendererPS2::BlitMovie(uint32_t* const* rows, unsigned int x, unsigned int y, unsigned int W,
                           unsigned int H) {
    const uint32_t n = W * H * 6 + 4;
    KeepDrawOrder();
    GifChain& chain = *m_pCurrentChain;
    QWData* q = ReserveRaw(chain, n);

    const uint64_t dbp = GetField(Ctx(m_FRAME), 0, 9) * 32;
    const uint64_t dbw = static_cast<uint64_t>(DisplayWidth() / 64);
    uint64_t bitblt = 0;
    bitblt = SetField(bitblt, 32, 14, dbp);
    bitblt = SetField(bitblt, 48, 6, dbw);
    bitblt = SetField(bitblt, 56, 6, gs::PSMCT32);
    *q++ = QWData{gs::DmaTag(3, gs::kTagCnt, 0), 0};
    *q++ = QWData{gs::GifTagLow(1, false, false, 0, gs::kGifPacked, 2), 0xEE};
    *q++ = AD(gs::BITBLTBUF, bitblt);
    *q++ = AD(gs::TRXREG, 16ull | (16ull << 32));
    for (unsigned int r = 0; r < H; ++r)
        for (unsigned int k = 0; k < W; ++k) {
            const uint64_t pos =
                (static_cast<uint64_t>(x + 16 * k) << 32) | (static_cast<uint64_t>(y + 16 * r) << 48);
            *q++ = QWData{gs::DmaTag(4, gs::kTagCnt, 0), 0};
            *q++ = QWData{gs::GifTagLow(1, false, false, 0, gs::kGifPacked, 2), 0xEE};
            *q++ = AD(gs::TRXPOS, pos);
            *q++ = AD(gs::TRXDIR, 0);
            *q++ = QWData{gs::GifTagLow(64, false, false, 0, gs::kGifImage, 0), 0};
            *q++ = QWData{gs::DmaTag(64, gs::kTagRef, DmaPhysical(rows[r] + 256 * k)), 0};
        }
    chain.StartExtendableChain();
    SendPacket(false);
    return 0;
}

int RendererPS2::CopyDisplayBuffer() {
    constexpr uint32_t n = 6;
    KeepDrawOrder();
    GifChain& chain = *m_pCurrentChain;
    QWData* q = ReserveRaw(chain, n);

    const uint64_t bw = static_cast<uint64_t>(DisplayWidth() / 64);
    uint64_t bitblt = 0;
    bitblt = SetField(bitblt, 0, 14, GetField(m_FRAMEBuffer[m_iContext & 1], 0, 9) * 32);
    bitblt = SetField(bitblt, 16, 6, bw);
    bitblt = SetField(bitblt, 24, 6, gs::PSMCT32);
    bitblt = SetField(bitblt, 32, 14, GetField(Ctx(m_FRAME), 0, 9) * 32);
    bitblt = SetField(bitblt, 48, 6, bw);
    bitblt = SetField(bitblt, 56, 6, gs::PSMCT32);
    q[0] = QWData{gs::DmaTag(5, gs::kTagCnt, 0), 0};
    q[1] = QWData{gs::GifTagLow(1, false, false, 0, gs::kGifPacked, 4), 0xEEEE};
    q[2] = AD(gs::BITBLTBUF, bitblt);
    q[3] = AD(gs::TRXPOS, 0);
    q[4] = AD(gs::TRXREG,
              static_cast<uint64_t>(DisplayWidth()) | (static_cast<uint64_t>(DisplayHeight()) << 32));
    q[5] = AD(gs::TRXDIR, 2);
    chain.StartExtendableChain();
    SendPacket(false);
    return 0;
}

int RendererPS2::BlurTexture(Texture* t, unsigned int alpha) {
    if (!t || m_TextureCache.GetTexture(t) == nullptr) return -2;
    const int w = t->Width(), h = t->Height();
    uint64_t tex0 = 0;
    tex0 = SetField(tex0, 0, 14, t->GetGSLocation(0) / 256);
    tex0 = SetField(tex0, 14, 6, static_cast<uint64_t>(w / 64 ? w / 64 : 1));
    tex0 = SetField(tex0, 20, 6, gs::PSMCT32);
    tex0 = SetField(tex0, 26, 4, Log2(w));
    tex0 = SetField(tex0, 30, 4, Log2(h));
    tex0 = SetField(tex0, 34, 1, 1);
    const uint64_t tex1 = 1;
    const int c = m_iContext;
    SetRegister(gs::TEXFLUSH, 0);
    SetRegister(gs::TEX0_1 + c, tex0);
    SetRegister(gs::TEX1_1 + c, tex1);
    static const int kOffsets[5][2] = {{0, 0}, {1, -1}, {-1, 1}, {1, 1}, {-1, -1}};
    for (const auto& d : kOffsets) {
        Vertex_DST1 v[2] = {};
        v[0].x = 2048.0f - static_cast<float>(w) / 2 + static_cast<float>(d[0]);
        v[0].y = 2048.0f - static_cast<float>(h) / 2 + static_cast<float>(d[1]);
        v[1].x = v[0].x + static_cast<float>(w);
        v[1].y = v[0].y + static_cast<float>(h);
        v[1].s = v[1].t = 1.0f;
        for (auto& corner : v) {
            corner.q = 1.0f;
            corner.color.Set(255, 255, 255, static_cast<unsigned char>(alpha));
        }
        DrawPrimitive(ePS2PrimSprite, v, 2);
    }
    SendPacket(false);
    m_PRIM |= gs::kPrimIIP;
    SetRenderState(RenderState(RS_BLEND));
    return 0;
}

int RendererPS2::BlitLocalToFrameBuffer(unsigned int block, int width, int height, unsigned int psm) {
    uint64_t tex0 = 0;
    tex0 = SetField(tex0, 0, 14, block);
    tex0 = SetField(tex0, 14, 6, static_cast<uint64_t>(width / 64 ? width / 64 : 1));
    tex0 = SetField(tex0, 20, 6, psm);
    tex0 = SetField(tex0, 26, 4, Log2(width));
    tex0 = SetField(tex0, 30, 4, Log2(height));
    tex0 = SetField(tex0, 34, 1, 1);
    tex0 = SetField(tex0, 35, 2, 1);
    m_PRIM &= ~gs::kPrimIIP;
    RenderState state(RS_BLEND | RS_ALPHATEST | RS_TEXTUREFILTER);
    state.m_dwStates &= ~(RS_FOG | RS_ZWRITE | RS_BLENDMODE);
    state.m_uiAlphaRef = 0;
    state.m_eAlphaTest = eAlphaAlways;
    state.m_eDstAlphaTest = eDstAlphaOff;
    state.m_eTextureFilter = eFilterNearest;
    SetRenderState(state);
    const int c = m_iContext;
    SetRegister(gs::TEXFLUSH, 0);
    SetRegister(gs::TEX0_1 + c, tex0);
    SetRegister(gs::TEX1_1 + c, 1);
    Vertex_DST1 v[2] = {};
    v[0].x = (g_pDisplay ? g_pDisplay->GetWindowLeft() : 1728.0f) + 50.0f;
    v[0].y = (g_pDisplay ? g_pDisplay->GetWindowTop() : 1824.0f) + 10.0f;
    v[1].x = v[0].x + 150.0f;
    v[1].y = v[0].y + 150.0f;
    v[1].s = v[1].t = 1.0f;
    for (auto& corner : v) {
        corner.q = 1.0f;
        corner.color.Set(255, 255, 255, 0);
    }
    DrawPrimitive(ePS2PrimSprite, v, 2);
    return 0;
}
