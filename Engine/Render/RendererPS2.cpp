#include "Engine/Render/RendererPS2.h"

#include <cstring>

#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/Registers.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/DisplayInterfacePS2.h"
#include "Engine/Render/VURenderer.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Debug/ServiceTrace.h"

namespace {

using gs::GetField;
using gs::SetField;

constexpr uint64_t kFrame0 = 0xA0000;
constexpr uint64_t kFrame1 = 0xA008C;
constexpr uint64_t kZBuf = 0x118;
constexpr uint64_t kScissor = 0x1BF0000027F0000ull;
constexpr uint64_t kXYOffset = 0x720000006C00ull;
constexpr uint64_t kClamp = 5;
constexpr uint64_t kTexA = 0x8000008000ull;
constexpr uint64_t kPMode = 0x8023;
constexpr uint64_t kSMode2 = 0x1;
constexpr uint64_t kDispFB1 = 0x1400;
constexpr uint64_t kDisplay1 = 0x1BF9FF01832280ull;
constexpr uint64_t kDispFB2 = 0x80000001400ull;
constexpr uint64_t kDisplay2 = 0x1BE9FF01832280ull;
constexpr uint64_t kExtBuf = 0x3928000;
constexpr uint64_t kExtData = 0xDF27F01802289ull;

constexpr uint64_t kPrimPacketRegs = 0x5A12;  // ST, RGBAQ, FOG, XYZ2
constexpr uint64_t kSpriteRegs = 0x512;       // ST, RGBAQ, XYZ2
constexpr uint32_t kLoopedFlushQuadwords = 385;
constexpr uint64_t kTerminatorLow = 0x8000;

// The console's usual ordered-dither matrix, for SetDitheringMatrix.
[[maybe_unused]] constexpr int kDitherMatrix[16] = {-4, 2, -3, 3, 0, -2, 1, -1, -3, 3, -4, 2, 1, -1, 0, -2};

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// A float scaled by 16 as the GS's fixed point; values beyond 32 bits keep their low bits.
uint32_t Fixed4(float f) { return static_cast<uint32_t>(static_cast<int64_t>(f * 16.0f)); }

QWData AD(uint32_t reg, uint64_t value) { return QWData{value, reg}; }

int g_iSyncFailures = 0;

}  // namespace

constexpr uint32_t RendererPS2::kFrameBufferPages[2];

DMAChannel& DMAChannelFor(int channel) { return channel == 1 ? g_DMAVU1 : g_DMAGIF; }

void ReportSyncFailure(int result) {
    if (result == 0) return;
    ++g_iSyncFailures;
    ErrorSink::Record("DMA transfer did not finish within the poll limit");
}

int NumReportedSyncFailures() { return g_iSyncFailures; }

RendererBase* RendererBase::Create() { return new RendererPS2(); }

RendererPS2::RendererPS2()
    : m_bFrameOpen(false),
      m_bDeviceFound(false),
      m_TextureCache(kTextureAreaStart, kTextureAreaSize),
      m_iTextureUploads(0),
      m_eTextureFilter(eFilterBilinear),
      m_pCurrentChain(new GifChain()),
      m_pOtherChain(new GifChain()),
      m_pReadBackChain(new GifChain()),
      m_pBatchCursor(nullptr),
      m_iBatchRemaining(0),
      m_dwFlags(0),
      m_iContext(0),
      m_SavedFRAME(0),
      m_ALPHA{},
      m_FBA{},
      m_CLAMP{},
      m_TEST{},
      m_SCISSOR{},
      m_XYOFFSET{},
      m_FRAME{},
      m_ZBUF{},
      m_FOGCOL(0),
      m_PRIM(0),
      m_PRMODECONT(0),
      m_FRAMEBuffer{},
      m_PMODE(0),
      m_SMODE2(0),
      m_DISPFB1(0),
      m_DISPLAY1(0),
      m_DISPFB2(0),
      m_DISPLAY2(0),
      m_EXTBUF(0),
      m_EXTDATA(0),
      m_EXTWRITE(0),
      m_pSpriteTag(nullptr),
      m_wRenderIndex(1),
      m_iLoopedCountdown(0),
      m_iPreviousLoopedFlag(0),
      m_aCuts{},
      m_iNumCuts(0),
      m_bMeshesSinceCut(false),
      m_bZBufferChainInUse(false) {
    m_pCurrentChain->StartExtendableChain();
    SetupFrameBuffers();
    SetRenderBuffer(0);
    StartBatchSetRegister(5);
    BatchSetRegister(gs::FRAME_1, m_FRAME[0]);
    BatchSetRegister(gs::ZBUF_1, m_ZBUF[0]);
    BatchSetRegister(gs::XYOFFSET_1, m_XYOFFSET[0]);
    BatchSetRegister(gs::SCISSOR_1, m_SCISSOR[0]);
    BatchSetRegister(gs::PRMODECONT, m_PRMODECONT);
    m_CLAMP[0] = m_CLAMP[1] = kClamp;
    SetRegister(gs::CLAMP_1, m_CLAMP[0]);
    SetRegister(gs::CLAMP_2, m_CLAMP[1]);
    SetRegister(gs::TEXA, kTexA);
    SetRegister(gs::COLCLAMP, 1);

    // Both frame buffers start opaque black.
    Vertex_DST1 corners[2] = {};
    corners[0].x = 1728.0f;
    corners[0].y = 1824.0f;
    corners[1].x = 2368.0f;
    corners[1].y = 2272.0f;
    for (auto& c : corners) {
        c.z = 4194304.0f;
        c.q = 1.0f;
        c.color.Set(0, 0, 0, 255);
    }
    DrawPrimitive(ePS2PrimSprite, corners, 2);
    SetRenderBuffer(1);
    DrawPrimitive(ePS2PrimSprite, corners, 2);
    SendPacket(true, true);
}

RendererPS2::~RendererPS2() {
    delete m_pCurrentChain;
    delete m_pOtherChain;
    delete m_pReadBackChain;
    m_TextureCache.ClearCache();
}

bool RendererPS2::InitDevice(Display*) {
    m_dwRenderCaps = 0x1E64B;
    m_GuardBandRect = RECT{0, 0, 4095, 4095};
    m_pFogParams = nullptr;
    g_vurVURenderer.Initialize();
    return true;
}

uint64_t RendererPS2::Image(int reg) const {
    const int c = m_iContext;
    switch (reg) {
        case gs::ALPHA_1:
            return m_ALPHA[0];
        case gs::ALPHA_2:
            return m_ALPHA[1];
        case gs::FBA_1:
            return m_FBA[0];
        case gs::FBA_2:
            return m_FBA[1];
        case gs::CLAMP_1:
            return m_CLAMP[0];
        case gs::CLAMP_2:
            return m_CLAMP[1];
        case gs::TEST_1:
            return m_TEST[0];
        case gs::TEST_2:
            return m_TEST[1];
        case gs::SCISSOR_1:
            return m_SCISSOR[0];
        case gs::SCISSOR_2:
            return m_SCISSOR[1];
        case gs::XYOFFSET_1:
            return m_XYOFFSET[0];
        case gs::XYOFFSET_2:
            return m_XYOFFSET[1];
        case gs::FRAME_1:
            return m_FRAME[0];
        case gs::FRAME_2:
            return m_FRAME[1];
        case gs::ZBUF_1:
            return m_ZBUF[0];
        case gs::ZBUF_2:
            return m_ZBUF[1];
        case gs::FOGCOL:
            return m_FOGCOL;
        case gs::PRIM:
            return m_PRIM;
        case gs::PRMODECONT:
            return m_PRMODECONT;
        default:
            (void)c;
            return 0;
    }
}

uint64_t RendererPS2::DisplayImage(uint32_t reg) const {
    using namespace sdk::hw;
    switch (reg) {
        case GS_PMODE:
            return m_PMODE;
        case GS_SMODE2:
            return m_SMODE2;
        case GS_DISPFB1:
            return m_DISPFB1;
        case GS_DISPLAY1:
            return m_DISPLAY1;
        case GS_DISPFB2:
            return m_DISPFB2;
        case GS_DISPLAY2:
            return m_DISPLAY2;
        case GS_EXTBUF:
            return m_EXTBUF;
        case GS_EXTDATA:
            return m_EXTDATA;
        case GS_EXTWRITE:
            return m_EXTWRITE;
        default:
            return 0;
    }
}

// ---- frame buffers, contexts, display -----------------------------------------------------------

void RendererPS2::SetupFrameBuffers() {
    m_FRAMEBuffer[0] = kFrame0;
    m_FRAMEBuffer[1] = kFrame1;
    m_FRAME[0] = m_FRAME[1] = kFrame0;
    m_ZBUF[0] = m_ZBUF[1] = kZBuf;
    m_SCISSOR[0] = m_SCISSOR[1] = kScissor;
    m_XYOFFSET[0] = m_XYOFFSET[1] = kXYOffset;
    m_PRMODECONT = 1;
    m_PMODE = kPMode;
    m_SMODE2 = kSMode2;
    m_DISPFB1 = kDispFB1;
    m_DISPLAY1 = kDisplay1;
    m_DISPFB2 = kDispFB2;
    m_DISPLAY2 = kDisplay2;
    m_EXTBUF = kExtBuf;
    m_EXTDATA = kExtData;
    m_EXTWRITE = 0;
}

void RendererPS2::SetRenderBuffer(int n) {
    m_FRAME[0] = m_FRAME[1] = m_FRAMEBuffer[n & 1];
    SetRegister(gs::FRAME_1, m_FRAME[0]);
    SetRegister(gs::FRAME_2, m_FRAME[1]);
}

void RendererPS2::SetDisplayBuffer(int n) {
    using namespace sdk::hw;
    const uint64_t fbp = GetField(m_FRAMEBuffer[n & 1], 0, 9);
    m_DISPFB1 = SetField(m_DISPFB1, 0, 9, fbp);
    m_DISPFB2 = SetField(m_DISPFB2, 0, 9, fbp);
    m_EXTBUF = SetField(m_EXTBUF, 0, 14, fbp * 32);
    m_PMODE = SetField(m_PMODE, 0, 1, g_pDebugFlags->GetState(kDebugAntiAliasing) != 0 ? 1 : 0);
    Write64(GS_PMODE, m_PMODE);
    Write64(GS_SMODE2, m_SMODE2);
    Write64(GS_DISPFB2, m_DISPFB2);
    Write64(GS_DISPLAY2, m_DISPLAY2);
    Write64(GS_DISPFB1, m_DISPFB1);
    Write64(GS_DISPLAY1, m_DISPLAY1);
    Write64(GS_EXTBUF, m_EXTBUF);
    Write64(GS_EXTDATA, m_EXTDATA);
    Write64(GS_EXTWRITE, m_EXTWRITE);
}

void RendererPS2::SetContext(ePS2RenderContext c) {
    m_iContext = c;
    m_PRIM = SetField(m_PRIM, 9, 1, static_cast<uint64_t>(c));
}

void RendererPS2::SwapContexts() {
    m_PRIM ^= gs::kPrimCTXT;
    const int from = m_iContext, to = from ^ 1;
    m_ALPHA[to] = m_ALPHA[from];
    m_CLAMP[to] = m_CLAMP[from];
    m_TEST[to] = m_TEST[from];
    m_ZBUF[to] = m_ZBUF[from];
    m_FRAME[to] = m_FRAME[from];
    m_FBA[to] = m_FBA[from];
    m_SCISSOR[to] = m_SCISSOR[from];
    m_XYOFFSET[to] = m_XYOFFSET[from];
    m_iContext = to;
    StartBatchSetRegister(8);
    BatchSetRegister(gs::FRAME_1 + to, m_FRAME[to]);
    BatchSetRegister(gs::ZBUF_1 + to, m_ZBUF[to]);
    BatchSetRegister(gs::TEST_1 + to, m_TEST[to]);
    BatchSetRegister(gs::CLAMP_1 + to, m_CLAMP[to]);
    BatchSetRegister(gs::ALPHA_1 + to, m_ALPHA[to]);
    BatchSetRegister(gs::FBA_1 + to, m_FBA[to]);
    BatchSetRegister(gs::SCISSOR_1 + to, m_SCISSOR[to]);
    BatchSetRegister(gs::XYOFFSET_1 + to, m_XYOFFSET[to]);
}

void RendererPS2::SetShading(ePS2Shading s) { m_PRIM = SetField(m_PRIM, 3, 1, static_cast<uint64_t>(s)); }

void RendererPS2::SetScissoringAndOffset(ePS2RenderContext c, int width, int height, int border) {
    uint64_t sc = 0;
    sc = SetField(sc, 0, 11, static_cast<uint64_t>(border));
    sc = SetField(sc, 16, 11, static_cast<uint64_t>(width - border - 1));
    sc = SetField(sc, 32, 11, static_cast<uint64_t>(border));
    sc = SetField(sc, 48, 11, static_cast<uint64_t>(height - border - 1));
    m_SCISSOR[c] = sc;
    uint64_t off = 0;
    off = SetField(off, 0, 16, static_cast<uint64_t>((2048 - width / 2) * 16));
    off = SetField(off, 32, 16, static_cast<uint64_t>((2048 - height / 2) * 16));
    m_XYOFFSET[c] = off;
}

int RendererPS2::ShiftScreenX(int x) {
    const uint64_t dx = static_cast<uint64_t>(640 + 4 * x) & 0xFFC;
    m_DISPLAY1 = SetField(m_DISPLAY1, 0, 12, dx);
    m_DISPLAY2 = SetField(m_DISPLAY2, 0, 12, (m_dwFlags & 2) ? 640 : dx);
    return x;
}

int RendererPS2::ShiftScreenY(int y) {
    const bool grey = (m_dwFlags & 2) != 0;
    const uint64_t dy = static_cast<uint64_t>(50 + 4 * y + (grey ? 1 : 0));
    m_DISPLAY1 = SetField(m_DISPLAY1, 12, 11, dy);
    m_DISPLAY2 = SetField(m_DISPLAY2, 12, 11, grey ? 4 : GetField(m_DISPLAY1, 12, 11));
    return y;
}

void RendererPS2::SetGreyScale(bool on) {
    if (on) {
        m_DISPLAY2 = SetField(m_DISPLAY2, 0, 12, 640);
        m_DISPLAY2 = SetField(m_DISPLAY2, 12, 11, 4);
        m_DISPLAY2 = SetField(m_DISPLAY2, 44, 11, 447);
        m_DISPFB2 = SetField(m_DISPFB2, 43, 11, 0);
        m_PMODE = SetField(m_PMODE, 7, 1, 1);
        m_PMODE = SetField(m_PMODE, 8, 8, 0xFF);
        m_EXTWRITE = 1;
        m_dwFlags |= 2;
    } else {
        m_DISPFB2 = SetField(m_DISPFB2, 43, 11, 1);
        m_PMODE = SetField(m_PMODE, 7, 1, 0);
        m_PMODE = SetField(m_PMODE, 8, 8, 0x80);
        m_DISPLAY2 = SetField(m_DISPLAY2, 0, 12, GetField(m_DISPLAY1, 0, 12));
        m_DISPLAY2 = SetField(m_DISPLAY2, 12, 11, GetField(m_DISPLAY1, 12, 11));
        m_DISPLAY2 = SetField(m_DISPLAY2, 44, 11, 446);
        m_EXTWRITE = 0;
        m_dwFlags &= ~2u;
    }
}

void RendererPS2::DisableFeedbackWrite() { sdk::hw::Write64(sdk::hw::GS_EXTWRITE, m_EXTWRITE & ~1ull); }

void RendererPS2::SetDitheringMatrix(const int* m) {
    uint64_t dimx = 0;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            const int v = m[row * 4 + col];
            const uint64_t field = static_cast<uint64_t>(v & 3) + (v < 0 ? 4 : 0);
            dimx |= field << (16 * row + 4 * col);
        }
    SetRegister(gs::DIMX, dimx);
}

void RendererPS2::SetTexFlushRegister() { SetRegister(gs::TEXFLUSH, 0); }

void RendererPS2::HackRestoreRenderstate() {
    m_PRIM |= gs::kPrimIIP;
    SetRenderState(RenderState(RS_BLEND));
}

// ---- hardware render-state setters --------------------------------------------------------------

void RendererPS2::RSHW_SetBlendMode(EBlendMode mode) {
    uint64_t& a = Ctx(m_ALPHA);
    auto set = [&a](uint64_t A, uint64_t B, uint64_t C, uint64_t D, bool keepC) {
        a = SetField(a, 0, 2, A);
        a = SetField(a, 2, 2, B);
        if (!keepC) a = SetField(a, 4, 2, C);
        a = SetField(a, 6, 2, D);
    };
    switch (mode) {
        case eBlendNone:
            set(2, 2, 0, 0, true);
            break;
        case eBlendAlpha:
            set(0, 1, 0, 1, false);
            break;
        case eBlendAdditive:
            set(0, 2, 0, 1, false);
            break;
        case eBlendSubtractive:
            set(2, 0, 0, 1, false);
            break;
        case eBlendModulate:
            set(1, 2, 0, 2, false);
            break;
        default:
            break;
    }
    SendContextRegister(gs::ALPHA_1, m_ALPHA);
}

void RendererPS2::RSHW_SetAlphaBlend(bool on) {
    m_PRIM = SetField(m_PRIM, 6, 1, on ? 1 : 0);
    const int c = static_cast<int>(GetField(m_PRIM, 9, 1));
    m_TEST[c] = SetField(m_TEST[c], 0, 1, on ? 1 : 0);
    SetRegister(gs::TEST_1 + c, m_TEST[c]);
}

void RendererPS2::RSHW_SetAlphaRef(unsigned int ref, eAlphaTest test, eDstAlphaTest dstTest) {
    uint64_t& t = Ctx(m_TEST);
    t = SetField(t, 1, 3, test & 7u);
    t = SetField(t, 4, 8, (ref / 2) & 0x7F);
    if (dstTest == eDstAlphaOff) {
        t = SetField(t, 14, 1, 0);
    } else {
        t = SetField(t, 14, 1, 1);
        t = SetField(t, 15, 1, dstTest != eDstAlphaPassClear ? 1 : 0);
    }
    SendContextRegister(gs::TEST_1, m_TEST);
}

void RendererPS2::RSHW_SetZCheck(bool on) {
    uint64_t& t = Ctx(m_TEST);
    t = SetField(t, 16, 1, 1);
    t = SetField(t, 17, 2, on ? 2 : 1);
    SendContextRegister(gs::TEST_1, m_TEST);
}

void RendererPS2::RSHW_SetZWrite(bool on) {
    Ctx(m_ZBUF) = SetField(Ctx(m_ZBUF), 32, 1, on ? 0 : 1);
    SendContextRegister(gs::ZBUF_1, m_ZBUF);
}

void RendererPS2::RSHW_SetFrameBufferMask(bool on) {
    Ctx(m_FRAME) = SetField(Ctx(m_FRAME), 32, 32, on ? 0 : 0xFFFFFFFFu);
    SendContextRegister(gs::FRAME_1, m_FRAME);
}

void RendererPS2::RSHW_SetStencilWrite(bool on) {
    Ctx(m_FBA) = SetField(Ctx(m_FBA), 0, 1, on ? 1 : 0);
    SendContextRegister(gs::FBA_1, m_FBA);
}

void RendererPS2::RSHW_SetTextureWrap(bool on) {
    const uint64_t mode = on ? 0 : 1;
    Ctx(m_CLAMP) = SetField(SetField(Ctx(m_CLAMP), 0, 2, mode), 2, 2, mode);
    SendContextRegister(gs::CLAMP_1, m_CLAMP);
}

void RendererPS2::RSHW_SetTexureEnable(bool on) { m_PRIM = SetField(m_PRIM, 4, 1, on ? 1 : 0); }
void RendererPS2::RSHW_SetFog(bool on) { m_PRIM = SetField(m_PRIM, 5, 1, on ? 1 : 0); }
void RendererPS2::RSHW_SetAntiAliasing(bool on) { m_PRIM = SetField(m_PRIM, 7, 1, on ? 1 : 0); }

void RendererPS2::RSHW_SetFogColor(PackedColor c) {
    m_FOGCOL = ((2u * c.r) & 0xFF) | (((2u * c.g) & 0xFF) << 8) | (((2u * c.b) & 0xFF) << 16);
    SetRegister(gs::FOGCOL, m_FOGCOL);
}

void RendererPS2::RSHW_SetFogValue(float value) {
    SetRegister(gs::FOG, static_cast<uint64_t>(static_cast<int64_t>(value) & 0xFF) << 56);
}

void RendererPS2::RSHW_SetDithering(bool on) { SetRegister(gs::DTHE, on ? 1 : 0); }

void RendererPS2::RSHW_EnableAlphaFromTexture(bool on) {
    if (on)
        m_dwFlags |= 1;
    else
        m_dwFlags &= ~1u;
}

// ---- register packets ---------------------------------------------------------------------------

void RendererPS2::SetRegister(int reg, uint64_t value) {
    QWData* q = Reserve(2);
    q[0] = QWData{gs::GifTagLow(1, false, false, 0, gs::kGifPacked, 1), gs::kRegsAD};
    q[1] = AD(static_cast<uint32_t>(reg), value);
}

void RendererPS2::StartBatchSetRegister(int n) {
#ifndef NDEBUG
    if (m_iBatchRemaining != 0) ErrorSink::Record("register batch started before the last one was filled");
#endif
    QWData* q = Reserve(n + 1);
    q[0] = QWData{gs::GifTagLow(static_cast<uint32_t>(n), false, false, 0, gs::kGifPacked, 1), gs::kRegsAD};
    m_pBatchCursor = q + 1;
    m_iBatchRemaining = n;
}

void RendererPS2::BatchSetRegister(int reg, uint64_t value) {
#ifndef NDEBUG
    // Writing past the announced count would overwrite the chain's next packet.
    if (m_iBatchRemaining <= 0) {
        ErrorSink::Record("register batch overrun");
        return;
    }
#endif
    --m_iBatchRemaining;
    *m_pBatchCursor++ = AD(static_cast<uint32_t>(reg), value);
}

void RendererPS2::SendPacket(bool terminate, bool) {
    if (terminate || !m_bFrameOpen) {
        QWData* q = Reserve(17);
        for (int i = 0; i < 16; ++i) q[i] = QWData{0, 0};
        const uint32_t index = (sdk::PointerToConsoleAddress(q + 16) / 16) % 8;
        if (index == 7) {
            q[16] = QWData{kTerminatorLow, 0};
        } else {
            q[16] = QWData{0, 0};
            const int more = static_cast<int>(7 - index);
            QWData* r = Reserve(more);
            for (int i = 0; i < more - 1; ++i) r[i] = QWData{0, 0};
            r[more - 1] = QWData{kTerminatorLow, 0};
        }
    }
    m_pCurrentChain->CloseOpenTag();
    sdk::hw::Write32(sdk::hw::GIF_MODE, 4);
    if (m_pCurrentChain->m_dwLooped) m_pCurrentChain->KickPacket();
    m_pCurrentChain->StartExtendableChain();
}

void RendererPS2::StartFrame() {
    m_bFrameOpen = true;
    g_vurVURenderer.SetMeshRenderIndex(1);
}

int RendererPS2::Platform_RenderBegin() {
    const int looped = g_pDebugFlags->GetState(kDebugLoopedMode) != 0 ? 1 : 0;
    m_pCurrentChain->m_dwLooped = static_cast<uint32_t>(looped);
    if (g_vurVURenderer.IsInitialized()) g_vurVURenderer.SetLooped(looped != 0);
    if (looped != m_iPreviousLoopedFlag) {
        GifChain::CheckSync(g_DMAGIF.SyncDMA());
        GifChain::CheckSync(g_DMAVU1.SyncDMA());
        m_iPreviousLoopedFlag = looped;
    }
    if (looped) {
        SendPacket(true, true);
        if (g_pdi) g_pdi->SyncDisplayThread();
    }
    m_bFrameOpen = true;
    g_vurVURenderer.SetMeshRenderIndex(1);
    const int width = g_pDisplay ? g_pDisplay->GetWidth() : 640;
    const int height = g_pDisplay ? g_pDisplay->GetHeight() : 448;
    ClearBuffer(RECT{0, 0, width, height}, m_bEraseBackground, nullptr);
    m_PRIM |= gs::kPrimIIP;
    SendPacket(false, true);
    return 1;
}

int RendererPS2::Platform_RenderEnd() {
    UnlockTextures();
    g_vurVURenderer.UnlockLockedTextures();
    m_bFrameOpen = false;
    m_wRenderIndex = 1;
    SendPacket(true, true);
    SendPacket(true, true);
    if (!m_pCurrentChain->m_dwLooped && g_pdi) g_pdi->SyncDisplayThread();
    SendCurrentFrame();
    return 1;
}

void RendererPS2::ResetCurrentChain() {
    m_pCurrentChain->Reset();
    m_pCurrentChain->StartExtendableChain();
}

void RendererPS2::SendCurrentFrame() {
    sdk::hw::Write32(sdk::hw::GIF_MODE, 4);
    GifChain& chain = *m_pCurrentChain;
    auto sendWhole = [&chain]() {
        if (chain.m_dwLooped) return;
        chain.CheckForEnd(1);
        chain.WriteEndTag();
        chain.SendFromBase();
    };
    const bool vu = g_vurVURenderer.IsInitialized();
    if (!chain.m_dwOverflowed && !(vu && g_vurVURenderer.AnyChainOverflowed())) {
        if (chain.m_dwLooped || !vu) {
            sendWhole();
        } else {
            SendChainPieces();
        }
        if (vu) g_vurVURenderer.ResetRenderChains();
        if (m_iLoopedCountdown > 0 && --m_iLoopedCountdown == 0) g_pDebugFlags->SetState(kDebugLoopedMode, 0);
    } else {
        ResetCurrentChain();
        PackedColor magenta;
        magenta.Set(170, 70, 170, 255);
        magenta.a = 0x3F;
        const int width = g_pDisplay ? g_pDisplay->GetWidth() : 640;
        const int height = g_pDisplay ? g_pDisplay->GetHeight() : 448;
        ClearBuffer(RECT{0, 0, width, height}, true, &magenta);
        SendPacket(true, true);
        sendWhole();
        if (vu) g_vurVURenderer.ResetRenderChains();
        m_iLoopedCountdown = kLoopedCountdownFrames;
        g_pDebugFlags->SetState(kDebugLoopedMode, 1);
    }
    GifChain* t = m_pCurrentChain;
    m_pCurrentChain = m_pOtherChain;
    m_pOtherChain = t;
    ResetCurrentChain();
    ForgetCuts();
}

void RendererPS2::CutChains() {
    GifChain& chain = *m_pCurrentChain;
    VURenderer& vu = g_vurVURenderer;
    // Outside a frame, in looped mode (chains kicked as they fill) or into the depth read-back
    // chain there is nothing to cut; a mesh being built is cut after it ends.
    if (!m_bFrameOpen || m_bZBufferChainInUse || !vu.IsInitialized() || vu.IsMeshOpen()) return;
    m_bMeshesSinceCut = false;
    if (chain.m_dwLooped || chain.m_dwOverflowed || vu.AnyChainOverflowed()) return;
    if (m_iNumCuts == kMaxCuts) {
        // Out of room to remember cuts: what is built so far goes now, waiting for the flip.
        SendPendingDraws();
        return;
    }
    // The GIF must be free at the end of a piece (an end-of-packet tag) for the meshes to draw.
    SendPacket(true, true);
    chain.CloseOpenTag();
    chain.CheckForEnd(1);
    if (chain.m_dwOverflowed) return;
    chain.WriteEndTag();
    const uint32_t vuStart = vu.CutCommandChain();
    if (vuStart == 0) return;
    m_aCuts[m_iNumCuts++] = ChainCut{chain.m_dwCursor, vuStart};
    // A sprite run never continues into the next piece.
    m_pSpriteTag = nullptr;
    chain.StartExtendableChain();
}

bool RendererPS2::SendChainPieces() {
    GifChain& chain = *m_pCurrentChain;
    VURenderer& vu = g_vurVURenderer;
    chain.CloseOpenTag();
    chain.CheckForEnd(1);
    if (chain.m_dwOverflowed) return false;
    chain.WriteEndTag();
    const bool meshes = vu.CloseCommandChain();
    for (int i = 0; i <= m_iNumCuts; ++i) {
        // Each piece waits for the one before on the other path.
        if (i > 0) GifChain::CheckSync(g_DMAVU1.SyncDMA());
        chain.SendFrom(i == 0 ? chain.m_dwBase : m_aCuts[i - 1].gif);
        if (!meshes) continue;
        GifChain::CheckSync(g_DMAGIF.SyncDMA());
        vu.SendCommandsFrom(i == 0 ? vu.CommandChainBase() : m_aCuts[i - 1].vu);
    }
    ForgetCuts();
    return true;
}

void RendererPS2::ClearRenderChains() {
    ServiceTrace::Record("RendererPS2::ClearRenderChains");
    ResetCurrentChain();
    ForgetCuts();
    if (g_vurVURenderer.IsInitialized()) g_vurVURenderer.ClearRenderChains();
}

void RendererPS2::UseZBufferChain() {
    GifChain* t = m_pCurrentChain;
    m_pCurrentChain = m_pReadBackChain;
    m_pReadBackChain = t;
    m_bZBufferChainInUse = true;
    ResetCurrentChain();
}

void RendererPS2::SendZBufferChain() {
    GifChain& chain = *m_pCurrentChain;
    if (!chain.m_dwOverflowed && !chain.m_dwLooped) {
        if (chain.m_dwCursor + 16 >= chain.Limit()) {
            chain.m_dwCursor = chain.m_dwBase;
            chain.m_dwOverflowed = 1;
        }
        chain.WriteEndTag();
        chain.SendFromBase();
    }
    ResetCurrentChain();
}

void RendererPS2::StopUsingZBufferChain() {
    GifChain* t = m_pCurrentChain;
    m_pCurrentChain = m_pReadBackChain;
    m_pReadBackChain = t;
    m_bZBufferChainInUse = false;
}

// ---- primitives and sprites ---------------------------------------------------------------------

void RendererPS2::FillQW_RGBA(QWData* out, const Vertex_DST1* v) {
    out->lo = static_cast<uint64_t>(v->color.r) | (static_cast<uint64_t>(v->color.g) << 32);
    out->hi = static_cast<uint64_t>(v->color.b) | (static_cast<uint64_t>(v->color.a) << 32);
}

void RendererPS2::FillQW_STQ(QWData& out, const Vertex_DST1& v) {
    out.lo =
        static_cast<uint64_t>(FloatBits(v.s * v.q)) | (static_cast<uint64_t>(FloatBits(v.t * v.q)) << 32);
    out.hi = FloatBits(v.q);
}

void RendererPS2::FillQW_XYZ(QWData* out, const Vertex_DST1* v) {
    out->lo = static_cast<uint64_t>(Fixed4(v->x)) | (static_cast<uint64_t>(Fixed4(v->y)) << 32);
    out->hi = static_cast<uint64_t>(Fixed4(v->z)) | (static_cast<uint64_t>(Fixed4(v->fog)) << 32);
}

void RendererPS2::DrawPrimitive(ePS2Primitive p, const Vertex_DST1* v, int n) {
    QWData* q = Reserve(4 * n + 1);
    m_PRIM = (m_PRIM & ~gs::kPrimTypeMask) | static_cast<uint64_t>(p);
    uint64_t prim = m_PRIM;
    if (p == ePS2PrimLineStrip) prim &= ~gs::kPrimTME;  // line strips are never textured
    q[0] = QWData{gs::GifTagLow(static_cast<uint32_t>(n), false, true, prim, gs::kGifPacked, 4),
                  kPrimPacketRegs};
    for (int i = 0; i < n; ++i) {
        QWData* out = q + 1 + 4 * i;
        FillQW_STQ(out[0], v[i]);
        FillQW_RGBA(&out[1], &v[i]);
        FillQW_XYZ(&out[2], &v[i]);
        out[3] = out[2];
    }
}

void RendererPS2::SpriteSequence_Start() {
    m_PRIM = (m_PRIM & ~gs::kPrimTypeMask) | ePS2PrimSprite;
    QWData* q = Reserve(1);
    q[0] = QWData{gs::GifTagLow(0, false, true, m_PRIM, gs::kGifPacked, 3), kSpriteRegs};
    m_pSpriteTag = q;
}

void RendererPS2::SpriteSequence_Extend(const QWData* q, QWData*& xyz1, QWData*& xyz2) {
    GifChain& chain = *m_pCurrentChain;
    // A run never continues across a kicked packet, a ring wrap or a cut: each opens a new DMA tag.
    for (;;) {
        KeepDrawOrder();
        const uint32_t open = chain.m_dwOpenTag;
        chain.FlushIfFull();
        chain.CheckForEnd(6);
        if (chain.m_dwOpenTag == open && m_pSpriteTag != nullptr) break;
        SpriteSequence_Start();
    }
    QWData* out = Reserve(6);
    out[0] = q[1];
    out[1] = q[0];
    out[3] = q[2];
    out[4] = q[0];
    xyz1 = &out[2];
    xyz2 = &out[5];
    m_pSpriteTag->lo = (m_pSpriteTag->lo & ~0x7FFFull) | ((m_pSpriteTag->lo + 2) & 0x7FFF);
}

void RendererPS2::SpriteSequence_Extend(const Vertex_DST1* corners, const QWData* q) {
    QWData* xyz1;
    QWData* xyz2;
    SpriteSequence_Extend(q, xyz1, xyz2);
    FillQW_XYZ(xyz1, &corners[0]);
    FillQW_XYZ(xyz2, &corners[1]);
}

void RendererPS2::SpriteRun_Add(const Vertex_DST1* corners) {
    QWData q[3];
    FillQW_RGBA(&q[0], &corners[0]);
    FillQW_STQ(q[1], corners[0]);
    FillQW_STQ(q[2], corners[1]);
    SpriteSequence_Extend(corners, q);
}

int RendererPS2::ClearBuffer(RECT r, bool clearColour, PackedColor* colour) {
    PackedColor c;
    if (colour)
        c = *colour;
    else
        c.Set(0, 0, 0, 255);
    const uint64_t iip = m_PRIM & gs::kPrimIIP;
    m_PRIM &= ~gs::kPrimIIP;

    RenderState state(RS_NOBLEND);
    state.m_dwStates &= ~(RS_TEXTURE | RS_FOG | RS_ZCHECK);
    state.Set(RS_ALPHABLEND, colour != nullptr);
    state.m_dwStates |= RS_ZWRITE | RS_ALPHATEST;
    state.m_uiAlphaRef = 0;
    state.m_eAlphaTest = eAlphaAlways;
    state.m_eDstAlphaTest = eDstAlphaOff;
    state.Set(RS_FRAMEBUFFERWRITE, clearColour);
    SetRenderState(state);

    const float ox = g_pDisplay ? g_pDisplay->GetWindowLeft() : 1728.0f;
    const float oy = g_pDisplay ? g_pDisplay->GetWindowTop() : 1824.0f;
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int columns = w / 64 + (w % 64 ? 1 : 0);
    const int rows = h / 32 + (h % 32 ? 1 : 0);
    Vertex_DST1 v[2] = {};
    v[0].q = v[1].q = 1.0f;
    v[0].color = v[1].color = c;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col) {
            v[0].x = static_cast<float>(r.left + 64 * col) + ox;
            v[0].y = static_cast<float>(r.top + 32 * row) + oy;
            v[1].x = v[0].x + 64.0f;
            v[1].y = v[0].y + 32.0f;
            DrawPrimitive(ePS2PrimSprite, v, 2);
        }
    m_PRIM |= iip;
    return 1;
}

// ---- textures -----------------------------------------------------------------------------------

namespace {

uint32_t TexturePSM(const Texture* t) {
    return static_cast<uint32_t>(GetField(*t->GetRegisterTex0(), 20, 6));
}

// The eight quadwords of one host-to-local image transfer, the pixels referred to in place.
void WriteTransfer(QWData* q, uint32_t psm, uint32_t gsAddress, uint32_t bufferWidth, uint32_t width,
                   uint32_t height, uint32_t quadwords, const void* pixels) {
    q[0] = QWData{gs::DmaTag(6, gs::kTagCnt, 0), 0};
    q[1] = QWData{gs::GifTagLow(1, false, false, 0, gs::kGifPacked, 4), 0xEEEE};
    uint64_t bitblt = 0;
    bitblt = SetField(bitblt, 24, 6, psm);
    bitblt = SetField(bitblt, 32, 14, gsAddress / 256);
    bitblt = SetField(bitblt, 48, 6, bufferWidth);
    bitblt = SetField(bitblt, 56, 6, psm);
    q[2] = AD(gs::BITBLTBUF, bitblt);
    q[3] = AD(gs::TRXPOS, 0);
    q[4] = AD(gs::TRXREG, static_cast<uint64_t>(width) | (static_cast<uint64_t>(height) << 32));
    q[5] = AD(gs::TRXDIR, 0);
    q[6] = QWData{gs::GifTagLow(quadwords, false, false, 0, gs::kGifImage, 0), 0};
    q[7] = QWData{gs::DmaTag(quadwords, gs::kTagRef, DmaPhysical(pixels)), 0};
}

}  // namespace

int RendererPS2::UploadTexture(Texture* t) {
    if (m_TextureCache.GetTexture(t) == nullptr) return -2;
    ++m_iTextureUploads;

    const int maxLevels = static_cast<int>(GetField(*t->GetRegisterTex1(), 2, 3)) + 1;
    Texture* levels[8];
    int count = 0;
    for (Texture* l = t; l != nullptr && count < maxLevels && count < 7; l = l->GetMipMap())
        levels[count++] = l;
    TexturePalette* palette = t->GetPalette();
    const bool hasPalette = palette != nullptr && t->BitsPerPixel() == 8;
    const int needed = 8 * count + (hasPalette ? 8 : 0);

    KeepDrawOrder();
    GifChain& chain = *m_pCurrentChain;
    chain.CloseOpenTag();
    if (chain.m_dwLooped && chain.m_dwPacketCount >= kLoopedFlushQuadwords) chain.KickPacket();
    chain.CheckForEnd(needed);
    chain.m_dwPacketCount += static_cast<uint32_t>(needed);
    QWData* q = &GifChain::QW(chain.m_dwCursor);
    chain.m_dwCursor += 16u * static_cast<uint32_t>(needed);

    unsigned int bytes = 0;
    if (hasPalette) {
        const bool ct32 = palette->GetType() == 1;
        WriteTransfer(q, ct32 ? gs::PSMCT32 : gs::PSMCT16S, t->GetGSPalleteLoc(), 1, 16, 16, ct32 ? 64 : 32,
                      palette->m_pColors);
        bytes += ct32 ? 1024 : 512;
        q += 8;
    }
    const uint32_t psm = TexturePSM(t);
    for (int i = 0; i < count; ++i) {
        Texture* l = levels[i];
        const uint32_t w = static_cast<uint32_t>(l->Width()), h = static_cast<uint32_t>(l->Height());
        const uint32_t bits = static_cast<uint32_t>(t->BitsPerPixel());
        const uint32_t quadwords = w * h * bits / 128;
        WriteTransfer(q, psm, t->GetGSLocation(static_cast<unsigned int>(i)), w / 64 ? w / 64 : 1, w, h,
                      quadwords, l->GetSurface());
        bytes += quadwords * 16;
        q += 8;
    }
    AddTextureDownload(bytes);
    chain.StartExtendableChain();
    return 0;
}

namespace {

// TEX1 with its filter fields for filter f; `registers` is the vector-unit form.
uint64_t FilteredTEX1(uint64_t tex1, unsigned int f, bool registers) {
    if (f >= 4) return tex1;
    uint64_t mmag = 1, mmin = 5;
    if (f == 0) {
        mmag = 0;
        mmin = 0;
    } else if (f == 1) {
        mmin = registers ? 4 : 1;
    }
    return SetField(SetField(tex1, 5, 1, mmag), 6, 3, mmin);
}

}  // namespace

int RendererPS2::SetCurrentTexture(Texture* t) {
    const unsigned int menu = static_cast<unsigned int>(g_pDebugFlags->GetState(kDebugTextureFilter));
    const unsigned int f = menu < m_eTextureFilter ? menu : m_eTextureFilter;
    uint64_t tex0 = *t->GetRegisterTex0();
    if (m_CurrentState.Has(RS_ALPHAFROMTEXTURE) && TexturePSM(t) != gs::PSMCT24) tex0 |= 1ull << 34;
    const int c = m_iContext;
    StartBatchSetRegister(5);
    BatchSetRegister(gs::TEXFLUSH, 0);
    BatchSetRegister(gs::TEX1_1 + c, FilteredTEX1(*t->GetRegisterTex1(), f, false));
    BatchSetRegister(gs::TEX0_1 + c, tex0);
    BatchSetRegister(gs::MIPTBP1_1 + c, *t->GetRegisterMipMap1());
    BatchSetRegister(gs::MIPTBP2_1 + c, *t->GetRegisterMipMap2());
    return 0;
}

int RendererPS2::SetTextureRegisters(Texture* t, GIFTag* out) {
    const unsigned int menu = static_cast<unsigned int>(g_pDebugFlags->GetState(kDebugTextureFilter));
    const unsigned int f = menu < m_eTextureFilter ? menu : m_eTextureFilter;
    uint64_t tex0 = *t->GetRegisterTex0();
    if (m_CurrentState.Has(RS_ALPHAFROMTEXTURE) && TexturePSM(t) != gs::PSMCT24) tex0 |= 1ull << 34;
    const int c = m_iContext;
    out[0] = QWData{gs::GifTagLow(1, true, false, 0, gs::kGifPacked, 5), 0xEEEEE};
    out[1] = AD(gs::TEXFLUSH, 0);
    out[2] = AD(gs::TEX1_1 + c, FilteredTEX1(*t->GetRegisterTex1(), f, true));
    out[3] = AD(gs::TEX0_1 + c, tex0);
    out[4] = AD(gs::MIPTBP1_1 + c, *t->GetRegisterMipMap1());
    out[5] = AD(gs::MIPTBP2_1 + c, *t->GetRegisterMipMap2());
    return 0;
}

uint32_t RendererPS2::GetBufferType(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 32:
            return gs::PSMCT32;
        case 24:
            return gs::PSMCT24;
        case 16:
            return gs::PSMCT16;
        default:
            return gs::PSMT8;
    }
}

int RendererPS2::DownloadGSMemory(unsigned int* dst, short blockPointer, short bufferWidth,
                                  short bitsPerPixel, int x, int y, int width, int height) {
    using namespace sdk::hw;
    SendPacket(true, true);
    GifChain::CheckSync(g_DMAVU1.SyncDMA());
    GifChain::CheckSync(g_DMAGIF.SyncDMA());

    const uint32_t quadwords = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) *
                               static_cast<uint32_t>(bitsPerPixel) / 128;
    const uint32_t psm = GetBufferType(bitsPerPixel);
    const uint32_t sbw = bufferWidth / 64 ? static_cast<uint32_t>(bufferWidth / 64) : 1;

    void* block = ThreadSafeMalloc(128 + 64);
    auto* packet =
        reinterpret_cast<QWData*>((reinterpret_cast<uintptr_t>(block) + 63) & ~static_cast<uintptr_t>(63));
    uint64_t bitblt = 0;
    bitblt = SetField(bitblt, 0, 14, static_cast<uint64_t>(static_cast<uint16_t>(blockPointer)));
    bitblt = SetField(bitblt, 16, 6, sbw);
    bitblt = SetField(bitblt, 24, 6, psm);
    packet[0] = QWData{gs::DmaTag(6, gs::kTagEnd, 0), 0};
    packet[1] = QWData{gs::GifTagLow(5, true, false, 0, gs::kGifPacked, 1), gs::kRegsAD};
    packet[2] = AD(gs::BITBLTBUF, bitblt);
    packet[3] = AD(gs::TRXPOS, static_cast<uint64_t>(x & 0x7FF) | (static_cast<uint64_t>(y & 0x7FF) << 16));
    packet[4] = AD(gs::TRXREG, static_cast<uint64_t>(width) | (static_cast<uint64_t>(height) << 32));
    packet[5] = AD(gs::FINISH, 0);
    packet[6] = AD(gs::TRXDIR, 1);

    const uint64_t imr = Read64(GS_IMR);
    Write64(GS_IMR, imr | (1u << 9));
    Write64(GS_CSR, kCsrFinish);
    FlushCache(0);
    g_DMAGIF.TransferDataSync(reinterpret_cast<DMASourceChainPacket*>(packet), eMainMemory);
    GifChain::CheckSync(g_DMAGIF.SyncDMA());
    while ((Read64(GS_CSR) & kCsrFinish) == 0) sdk::KernelYield();

    Write32(VIF1_STAT, 0x800000);
    Write64(GS_BUSDIR, 1);
    // A transfer's count is 16 bits: a larger picture (a whole 32-bit screen is 71,680
    // quadwords) comes in several transfers, each going on where the last one stopped.
    constexpr uint32_t kMaxTransfer = 0xFFFF;
    auto* out = reinterpret_cast<unsigned char*>(dst);
    for (uint32_t remaining = quadwords; remaining > 0;) {
        const uint32_t n = remaining < kMaxTransfer ? remaining : kMaxTransfer;
        g_DMAVU1.TransferToMemory(out, static_cast<int>(n));
        GifChain::CheckSync(g_DMAVU1.SyncDMA());
        out += static_cast<size_t>(n) * 16;
        remaining -= n;
    }
    Write32(VIF1_STAT, 0);
    Write64(GS_BUSDIR, 0);

    Write64(GS_IMR, imr);
    Write64(GS_CSR, kCsrFinish);
    ThreadSafeFree(block);
    return 0;
}

int RendererPS2::DownloadTexture(Texture* t) {
    if (!t->InHardwareCache() || m_TextureCache.GetTexture(t) == nullptr) return -2;
    if (GetField(*t->GetRegisterTex1(), 2, 3) > 0) return -6;
    unsigned char* surface = nullptr;
    if (!t->SoftwareLock(&surface, 2)) return -6;
    // Read back in the texture's own format: a 32-bit read would overrun a smaller surface.
    DownloadGSMemory(reinterpret_cast<unsigned int*>(surface), static_cast<short>(t->GetGSLocation(0) / 256),
                     static_cast<short>(t->Width()), static_cast<short>(t->BitsPerPixel()), 0, 0, t->Width(),
                     t->Height());
    t->SoftwareUnlock();
    return 0;
}

int RendererPS2::ReleaseTexture(Texture* t) {
    if (t == nullptr || !t->InHardwareCache()) return 0;
    return m_TextureCache.RemoveTexture(t);
}

void RendererPS2::ClearTextureCache() {
    SendPacket(false, true);
    // Uploads into the emptied memory go after the meshes drawn so far, which still read it.
    KeepDrawOrder();
    m_TextureCache.ClearCache();
}

bool RendererPS2::SendPendingDraws() {
    if (!g_vurVURenderer.IsInitialized() || !g_vurVURenderer.HasPendingDraws()) return false;
    return SendDrawnSoFar();
}

bool RendererPS2::SendDrawnSoFar() {
    GifChain& chain = *m_pCurrentChain;
    VURenderer& vu = g_vurVURenderer;
    if (m_bSendingSoFar || !m_bFrameOpen || m_bZBufferChainInUse || chain.m_dwLooped || chain.m_dwOverflowed)
        return false;
    const bool meshes = vu.IsInitialized();
    if (meshes && (vu.AnyChainOverflowed() || vu.IsMeshOpen())) return false;
    m_bSendingSoFar = true;
    m_bMeshesSinceCut = false;
    SendPacket(true, true);
    // The frame's buffer may still be on display until the frame before is flipped to.
    if (g_pdi) g_pdi->SyncDisplayThread();
    bool sent;
    if (meshes) {
        sent = SendChainPieces();
    } else {
        chain.CloseOpenTag();
        chain.CheckForEnd(1);
        sent = !chain.m_dwOverflowed;
        if (sent) {
            chain.WriteEndTag();
            chain.SendFromBase();
        }
    }
    if (sent) {
        // The chains are written again from their start: what was sent must have been read.
        GifChain::CheckSync(g_DMAGIF.SyncDMA());
        if (meshes) {
            GifChain::CheckSync(g_DMAVU1.SyncDMA());
            vu.EmptyCurrentChains();
        }
        ResetCurrentChain();
        m_pSpriteTag = nullptr;
    }
    m_bSendingSoFar = false;
    return sent;
}
