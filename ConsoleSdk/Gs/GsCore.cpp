#include "ConsoleSdk/Gs/GsCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <thread>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/KernelHost.h"

namespace sdk::gs {

struct GsCore::Cmd {
    Vertex v[3];
    uint16_t slot;
    uint8_t kind, n;
    int16_t g0, g1;  // 8-row groups it may touch
};

struct GsCore::Band {
    alignas(64) std::atomic<uint32_t> tail{0};
    uint64_t pixels = 0;  // written by the band, read by the driver once drained
    uint64_t taken = 0;   // the driver's share of `pixels` already counted
    int index = 0;
    std::vector<uint32_t> items;  // binned commands of a batch
    std::thread thread;
};

namespace {

inline uint32_t Bits(uint64_t v, int lo, int n) { return uint32_t((v >> lo) & ((1ull << n) - 1)); }
inline int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline uint32_t Pack(int r, int g, int b, int a) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

// A 16-bit colour expanded to RGBA8 with TEXA's alpha rules.
inline uint32_t Expand16(uint32_t c, uint32_t ta0, uint32_t ta1, bool aem) {
    uint32_t r = (c & 31) << 3, g = ((c >> 5) & 31) << 3, b = ((c >> 10) & 31) << 3;
    uint32_t a = (c & 0x8000) ? ta1 : ((aem && (c & 0x7FFF) == 0) ? 0 : ta0);
    return r | (g << 8) | (b << 16) | (a << 24);
}
inline uint32_t Expand24(uint32_t c, uint32_t ta0, bool aem) {
    uint32_t a = (aem && (c & 0xFFFFFF) == 0) ? 0 : ta0;
    return (c & 0xFFFFFF) | (a << 24);
}
inline uint32_t To16(uint32_t c) {
    return ((c >> 3) & 31) | (((c >> 11) & 31) << 5) | (((c >> 19) & 31) << 10) | ((c >> 31) << 15);
}

bool IsClutFormat(uint32_t psm) {
    return psm == PSMT8 || psm == PSMT4 || psm == PSMT8H || psm == PSMT4HL || psm == PSMT4HH;
}

bool IsZ(uint32_t psm) { return (psm & 0x30) == 0x30; }

}  // namespace

GsCore::GsCore() : m_states(new DrawState[kSlots]()), m_cmds(new Cmd[kCmds]), m_groups(new uint32_t[kCmds]) {
    Reset();
}

GsCore::~GsCore() { StopBands(); }

void GsCore::Reset() {
    Drain();
    m_dirty = true;
    m_mem.Clear();
    std::memset(m_regs, 0, sizeof m_regs);
    m_count = 0;
    m_current = Vertex{};
    m_current.q = 1.0f;
    m_prim = 0;
    std::memset(m_clut, 0, sizeof m_clut);
    m_cbp0 = m_cbp1 = ~0u;
    m_events = 0;
    m_siglblid = 0;
    m_pixels = 0;
    m_trxDir = 3;
    m_bitCount = 0;
    m_trxTotal = m_trxDone = 0;
}

void GsCore::RestoreRegisters(const uint64_t (&regs)[256]) {
    Drain();
    m_dirty = true;
    std::memcpy(m_regs, regs, sizeof m_regs);
    m_prim = m_regs[PRIM];
    m_count = 0;
    m_trxDir = 3;
}

uint64_t GsCore::TakeEvents() {
    // SIGNAL and FINISH tell the CPU that drawing is done; otherwise start the bands on the batch.
    if (m_events)
        Drain();
    else if (m_unpublished)
        Publish();
    uint64_t e = m_events;
    m_events = 0;
    return e;
}

void GsCore::Write(uint8_t reg, uint64_t v) {
    switch (reg) {
        case PRIM:
            if (m_prim != v) m_dirty = true;
            m_regs[PRIM] = v;
            m_prim = v;
            m_count = 0;
            return;
        case PRMODE:
            if (m_regs[PRMODE] != v) m_dirty = true;
            m_regs[PRMODE] = v;
            return;
        case RGBAQ:
            m_current.r = Bits(v, 0, 8), m_current.g = Bits(v, 8, 8), m_current.b = Bits(v, 16, 8);
            m_current.a = Bits(v, 24, 8);
            {
                uint32_t q = uint32_t(v >> 32);
                std::memcpy(&m_current.q, &q, 4);
            }
            break;
        case ST: {
            uint32_t s = uint32_t(v), t = uint32_t(v >> 32);
            std::memcpy(&m_current.s, &s, 4);
            std::memcpy(&m_current.t, &t, 4);
            break;
        }
        case UV:
            m_current.u = int32_t(Bits(v, 0, 14));
            m_current.v = int32_t(Bits(v, 16, 14));
            break;
        case FOG:
            m_current.f = int32_t(Bits(v, 56, 8));
            break;
        case XYZF2:
        case XYZF3:
        case XYZ2:
        case XYZ3: {
            bool withFog = reg == XYZF2 || reg == XYZF3;
            Vertex vx = m_current;
            int ctxt = 0;
            {
                uint64_t attr = (m_regs[PRMODECONT] & 1) ? m_prim : m_regs[PRMODE];
                ctxt = Bits(attr, 9, 1);
            }
            uint64_t off = m_regs[XYOFFSET_1 + ctxt];
            vx.x = int32_t(Bits(v, 0, 16)) - int32_t(Bits(off, 0, 16));
            vx.y = int32_t(Bits(v, 16, 16)) - int32_t(Bits(off, 32, 16));
            if (withFog) {
                vx.z = Bits(v, 32, 24);
                vx.f = int32_t(Bits(v, 56, 8));
            } else {
                vx.z = uint32_t(v >> 32);
            }
            m_regs[reg] = v;
            m_queue[std::min(m_count, 2)] = vx;
            if (m_count < 3) ++m_count;
            Kick(reg == XYZF2 || reg == XYZ2);
            return;
        }
        case TEX0_1:
        case TEX0_2:
            m_dirty = true;
            m_regs[reg] = v;
            LoadClut(v);
            return;
        case TEX2_1:
        case TEX2_2: {
            // TEX2 replaces TEX0's format and CLUT fields.
            uint8_t t0 = reg == TEX2_1 ? TEX0_1 : TEX0_2;
            m_dirty = true;
            constexpr uint64_t kMask = (0x3Full << 20) | (0x7FFFFFFFull << 37);
            m_regs[t0] = (m_regs[t0] & ~kMask) | (v & kMask);
            m_regs[reg] = v;
            LoadClut(m_regs[t0]);
            return;
        }
        case TRXDIR:
            m_regs[reg] = v;
            StartTransfer();
            return;
        case HWREG:
            WriteImage(v);
            return;
        case SIGNAL: {
            uint32_t id = uint32_t(v), mask = uint32_t(v >> 32);
            m_siglblid = (m_siglblid & ~uint64_t(mask)) | (id & mask);
            m_events |= 1;  // CSR SIGNAL
            return;
        }
        case FINISH:
            m_events |= 2;
            return;
        case LABEL: {
            uint32_t id = uint32_t(v), mask = uint32_t(v >> 32);
            uint64_t hi = (m_siglblid >> 32);
            hi = (hi & ~uint64_t(mask)) | (id & mask);
            m_siglblid = (m_siglblid & 0xFFFFFFFFull) | (hi << 32);
            return;
        }
        default:
            if (m_regs[reg] != v) m_dirty = true;
            m_regs[reg] = v;
            return;
    }
    m_regs[reg] = v;
}

void GsCore::Kick(bool draw) {
    int kind = Bits(m_prim, 0, 3);
    Vertex* q = m_queue;
    auto drawIf = [&](const Vertex* v, int n) {
        if (draw) DrawPrim(v, n, kind);
    };
    switch (kind) {
        case kPoint:
            drawIf(q, 1);
            m_count = 0;
            break;
        case kLine:
            if (m_count == 2) {
                drawIf(q, 2);
                m_count = 0;
            }
            break;
        case kLineStrip:
            if (m_count == 2) {
                drawIf(q, 2);
                q[0] = q[1];
                m_count = 1;
            }
            break;
        case kTriangle:
            if (m_count == 3) {
                drawIf(q, 3);
                m_count = 0;
            }
            break;
        case kTriangleStrip:
            if (m_count == 3) {
                drawIf(q, 3);
                q[0] = q[1];
                q[1] = q[2];
                m_count = 2;
            }
            break;
        case kTriangleFan:
            if (m_count == 3) {
                drawIf(q, 3);
                q[1] = q[2];
                m_count = 2;
            }
            break;
        case kSprite:
            if (m_count == 2) {
                drawIf(q, 2);
                m_count = 0;
            }
            break;
        default:
            m_count = 0;
            break;
    }
}

// ---- Render state -------------------------------------------------------------------------------

namespace {

// Bytes of the pages a buffer's rectangle touches (a page is 8 KB; `pw` x `ph` pixels).
GsCore::Range PageRange(uint32_t bp, uint32_t bwPages, int pw, int ph, int x0, int x1, int y0, int y1,
                        uint32_t key) {
    uint64_t base = uint64_t(bp) * 256;
    uint64_t lo = base + (uint64_t(y0 / ph) * bwPages + uint64_t(x0 / pw)) * 8192;
    uint64_t hi = base + (uint64_t(y1 / ph) * bwPages + uint64_t(x1 / pw) + 1) * 8192;
    // Past the end of memory the buffer wraps onto other pixels: never banded.
    if (hi > LocalMemory::kSize) return {0, ~0u, key};
    return {uint32_t(lo), uint32_t(hi), key};
}

bool Overlaps(const GsCore::Range& a, const GsCore::Range& b) { return a.lo < b.hi && b.lo < a.hi; }

// The memory a state writes (frame, depth) and reads (texture levels), and whether bands may draw
// it: each pixel must own its frame and depth words and the texture must be none of them.
void ComputeRanges(GsCore::DrawState& s) {
    s.bandSafe = true;
    s.fbRange = s.zRange = s.texRange = {0, 0, 0};
    if (s.scx0 > s.scx1 || s.scy0 > s.scy1) return;
    uint32_t bw = detail::Bw(s.fbw);
    // Pixels right of the buffer's width land in the next row of pages.
    if (uint32_t(s.scx1) >= bw * 64) s.bandSafe = false;
    s.fbRange = PageRange(s.fbp, bw, 64, s.fb16 ? 64 : 32, s.scx0, s.scx1, s.scy0, s.scy1,
                          s.fbp | s.fbw << 14 | s.fpsm << 20 | 1u << 30);
    if (s.fbRange.hi == ~0u) s.bandSafe = false;
    if (s.zte) {
        bool z32 = s.zpsm == PSMZ32 || s.zpsm == PSMZ24;
        s.zRange = PageRange(s.zbp, bw, 64, z32 ? 32 : 64, s.scx0, s.scx1, s.scy0, s.scy1,
                             s.zbp | s.fbw << 14 | s.zpsm << 20 | 2u << 30);
        if (s.zRange.hi == ~0u || Overlaps(s.zRange, s.fbRange)) s.bandSafe = false;
    }
    if (s.tme) {
        int pw = 64, ph = 32;
        bool half = false;
        switch (s.tpsm) {
            case PSMCT16:
            case PSMCT16S:
            case PSMZ16:
            case PSMZ16S:
                ph = 64;
                break;
            case PSMT8:
                pw = 128, ph = 64, half = true;
                break;
            case PSMT4:
                pw = 128, ph = 128, half = true;
                break;
            default:
                break;
        }
        uint32_t lo = ~0u, hi = 0;
        for (uint32_t level = 0; level <= s.mxl; ++level) {
            int w = std::max(1, (1 << s.tw) >> level), h = std::max(1, (1 << s.th) >> level);
            int umax = s.wms >= 2 ? std::max(w - 1, 1023) : w - 1;
            int vmax = s.wmt >= 2 ? std::max(h - 1, 1023) : h - 1;
            uint32_t bwp = half ? detail::Bw2(s.tbw[level]) : detail::Bw(s.tbw[level]);
            GsCore::Range r = PageRange(s.tbp[level], bwp, pw, ph, 0, umax, 0, vmax, 0);
            lo = std::min(lo, r.lo), hi = std::max(hi, r.hi);
        }
        s.texRange = {lo, hi, 0};
        if (hi == ~0u || Overlaps(s.texRange, s.fbRange) || (s.zte && Overlaps(s.texRange, s.zRange)))
            s.bandSafe = false;
    }
}

}  // namespace

void GsCore::PrepareState(DrawState& s) {
    uint64_t attr = (m_regs[PRMODECONT] & 1) ? m_prim : m_regs[PRMODE];
    int c = Bits(attr, 9, 1);
    s.iip = Bits(attr, 3, 1);
    s.tme = Bits(attr, 4, 1);
    s.fge = Bits(attr, 5, 1);
    s.abe = Bits(attr, 6, 1);
    s.fst = Bits(attr, 8, 1);

    uint64_t frame = m_regs[FRAME_1 + c];
    s.fbp = Bits(frame, 0, 9) * 32;
    s.fbw = Bits(frame, 16, 6);
    s.fpsm = Bits(frame, 24, 6);
    s.fbmsk = uint32_t(frame >> 32);
    uint64_t zbuf = m_regs[ZBUF_1 + c];
    s.zbp = Bits(zbuf, 0, 9) * 32;
    s.zpsm = Bits(zbuf, 24, 4) | 0x30;
    s.zmsk = Bits(zbuf, 32, 1);
    s.zmax = s.zpsm == PSMZ32 ? 0xFFFFFFFFu : (s.zpsm == PSMZ24 ? 0xFFFFFFu : 0xFFFFu);

    uint64_t test = m_regs[TEST_1 + c];
    s.ate = Bits(test, 0, 1);
    s.atst = Bits(test, 1, 3);
    s.aref = Bits(test, 4, 8);
    s.afail = Bits(test, 12, 2);
    s.date = Bits(test, 14, 1);
    s.datm = Bits(test, 15, 1);
    s.zte = Bits(test, 16, 1);
    s.ztst = Bits(test, 17, 2);
    // Z always with writes masked is no test at all.
    if (s.zte && s.ztst == 1 && s.zmsk) s.zte = false;
    if (!s.zte) s.zmsk = true;

    uint64_t alpha = m_regs[ALPHA_1 + c];
    s.ba = Bits(alpha, 0, 2), s.bb = Bits(alpha, 2, 2), s.bc = Bits(alpha, 4, 2);
    s.bd = Bits(alpha, 6, 2), s.fix = Bits(alpha, 32, 8);
    s.pabe = m_regs[PABE] & 1;
    // AA1 without ABE on lines and triangles blends with the pixel's coverage as its alpha: FIX
    // 0x80 inside, the measured coverage on edge pixels (aa1).
    const uint32_t kind = Bits(m_prim, 0, 3);
    s.aa1 = false;
    if (Bits(attr, 7, 1) && !s.abe && kind >= kLine && kind <= kTriangleFan) {
        s.abe = true;
        s.pabe = false;
        if (s.bc == 0) s.bc = 2, s.fix = 0x80, s.aa1 = true;
    }
    s.colclamp = m_regs[COLCLAMP] & 1;
    s.fba = m_regs[FBA_1 + c] & 1;
    s.dthe = (m_regs[DTHE] & 1) && (s.fpsm == PSMCT16 || s.fpsm == PSMCT16S);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            int v = Bits(m_regs[DIMX], y * 16 + x * 4, 3);
            s.dimx[y][x] = int8_t(v >= 4 ? v - 8 : v);
        }

    // Untextured primitives still scale their (unused) coordinates by the texture size.
    s.tw = s.th = 0;

    uint64_t sc = m_regs[SCISSOR_1 + c];
    s.scx0 = Bits(sc, 0, 11), s.scx1 = Bits(sc, 16, 11);
    s.scy0 = Bits(sc, 32, 11), s.scy1 = Bits(sc, 48, 11);
    s.scanmsk = m_regs[SCANMSK] & 3;
    s.fogcol = uint32_t(m_regs[FOGCOL] & 0xFFFFFF);

    s.fb16 = s.fpsm == PSMCT16 || s.fpsm == PSMCT16S;
    s.nearest0 = false;
    if (s.tme) {
        uint64_t tex0 = m_regs[TEX0_1 + c];
        uint64_t tex1 = m_regs[TEX1_1 + c];
        s.tbp[0] = Bits(tex0, 0, 14);
        s.tbw[0] = Bits(tex0, 14, 6);
        s.tpsm = Bits(tex0, 20, 6);
        s.tw = Bits(tex0, 26, 4);
        s.th = Bits(tex0, 30, 4);
        s.tcc = Bits(tex0, 34, 1);
        s.tfx = Bits(tex0, 35, 2);
        uint64_t clamp = m_regs[CLAMP_1 + c];
        s.wms = Bits(clamp, 0, 2), s.wmt = Bits(clamp, 2, 2);
        s.minu = Bits(clamp, 4, 10), s.maxu = Bits(clamp, 14, 10);
        s.minv = Bits(clamp, 24, 10), s.maxv = Bits(clamp, 34, 10);
        s.lcm = Bits(tex1, 0, 1);
        s.mxl = std::min(Bits(tex1, 2, 3), 6u);
        s.mmagLinear = Bits(tex1, 5, 1);
        s.mmin = Bits(tex1, 6, 3);
        bool mtba = Bits(tex1, 9, 1);
        s.l = Bits(tex1, 19, 2);
        s.k = float(int32_t(Bits(tex1, 32, 12) << 20) >> 20) / 16.0f;
        uint64_t m1 = m_regs[MIPTBP1_1 + c], m2 = m_regs[MIPTBP2_1 + c];
        for (int i = 0; i < 3; ++i) {
            s.tbp[1 + i] = Bits(m1, i * 20, 14);
            s.tbw[1 + i] = Bits(m1, i * 20 + 14, 6);
            s.tbp[4 + i] = Bits(m2, i * 20, 14);
            s.tbw[4 + i] = Bits(m2, i * 20 + 14, 6);
        }
        if (mtba && s.tw == s.th) {
            // Base pointers of levels 1-3 follow the base level in memory.
            uint32_t bp = s.tbp[0], bw = s.tbw[0];
            uint32_t size =
                (1u << s.tw) * (1u << s.th) * uint32_t(BitsPerPixel(s.tpsm) ? BitsPerPixel(s.tpsm) : 32) / 8;
            for (int i = 1; i <= 3; ++i) {
                bp += size / 256;
                size /= 4;
                bw = std::max(1u, bw / 2);
                s.tbp[i] = bp;
                s.tbw[i] = bw;
            }
        }
        bool minLinear = s.mmin == 1 || s.mmin == 4 || s.mmin == 5;
        s.singleFilter = (s.mxl == 0 || s.mmin < 2) && minLinear == s.mmagLinear;
        uint64_t texa = m_regs[TEXA];
        s.ta0 = Bits(texa, 0, 8), s.aem = Bits(texa, 15, 1), s.ta1 = Bits(texa, 32, 8);
        s.clut = nullptr;
        if (IsClutFormat(s.tpsm)) {
            uint32_t cpsm = Bits(tex0, 51, 4);
            uint32_t csa = Bits(tex0, 56, 5);
            bool t4 = s.tpsm != PSMT8 && s.tpsm != PSMT8H;
            int n = t4 ? 16 : 256;
            for (int i = 0; i < n; ++i) {
                uint32_t raw = m_clut[t4 ? ((csa * 16 + i) & 511) : i];
                s.clutRgba[i] = cpsm == 0 ? raw : Expand16(raw, s.ta0, s.ta1, s.aem);
            }
            s.clut = s.clutRgba;
        }
        s.nearest0 = s.singleFilter && !s.mmagLinear;
    }
    ComputeRanges(s);
    s.fastSpan = m_fastSpans && s.bandSafe && s.fpsm == PSMCT32 && s.fbmsk == 0 && !s.fge && !s.ate &&
                 !s.date && (!s.tme || (s.nearest0 && s.tfx <= 1)) &&
                 (!s.zte || s.zpsm == PSMZ32 || s.zpsm == PSMZ24) && (!s.abe || !s.pabe);
}

void GsCore::LoadClut(uint64_t tex0) {
    uint32_t psm = Bits(tex0, 20, 6);
    uint32_t cld = Bits(tex0, 61, 3);
    if (!IsClutFormat(psm) || cld == 0) return;
    uint32_t cbp = Bits(tex0, 37, 14);
    {
        // The palette is read now: queued primitives drawing over it come first.
        uint32_t lo = cbp * 256, hi = lo + 8192;
        bool wait = hi > LocalMemory::kSize;
        for (int i = 0; i < m_nwrites && !wait; ++i) wait = lo < m_writes[i].hi && m_writes[i].lo < hi;
        if (wait) Drain();
    }
    switch (cld) {
        case 2:
            m_cbp0 = cbp;
            break;
        case 3:
            m_cbp1 = cbp;
            break;
        case 4:
            if (cbp == m_cbp0) return;
            m_cbp0 = cbp;
            break;
        case 5:
            if (cbp == m_cbp1) return;
            m_cbp1 = cbp;
            break;
        default:
            break;
    }
    uint32_t cpsm = Bits(tex0, 51, 4);
    uint32_t csa = Bits(tex0, 56, 5);
    uint32_t rpsm = cpsm == 0 ? PSMCT32 : (cpsm == PSMCT16S ? PSMCT16S : PSMCT16);
    bool t4 = psm != PSMT8 && psm != PSMT8H;
    if (Bits(tex0, 55, 1)) {
        // CSM2: the entries lie in a row of a buffer that TEXCLUT places (width CBW, offset COU
        // in 16-pixel units and line COV).
        uint64_t tc = m_regs[TEXCLUT];
        uint32_t cbw = Bits(tc, 0, 6), cou = Bits(tc, 6, 6) * 16, cov = Bits(tc, 12, 10);
        int n = t4 ? 16 : 256;
        uint32_t base = t4 ? csa * 16 : 0;
        for (int i = 0; i < n; ++i)
            m_clut[(base + uint32_t(i)) & 511] = m_mem.Read(rpsm, cbp, cbw, int(cou) + i, int(cov));
    } else if (t4) {
        for (int i = 0; i < 16; ++i) m_clut[(csa * 16 + i) & 511] = m_mem.Read(rpsm, cbp, 1, i & 7, i >> 3);
    } else {
        for (int i = 0; i < 256; ++i) {
            // CSM1 stores entries with index bits 3 and 4 exchanged.
            int p = (i & ~0x18) | ((i & 8) << 1) | ((i & 0x10) >> 1);
            m_clut[i] = m_mem.Read(rpsm, cbp, 1, p & 15, p >> 4);
        }
    }
}

// ---- Texturing ----------------------------------------------------------------------------------

namespace {

inline int Wrap(int c, uint32_t mode, int size, uint32_t mn, uint32_t mx) {
    switch (mode) {
        case 0:
            return c & (size - 1);
        case 1:
            return c < 0 ? 0 : (c >= size ? size - 1 : c);
        case 2:
            return c < int(mn) ? int(mn) : (c > int(mx) ? int(mx) : c);
        default:
            return int((uint32_t(c) & mn) | mx) & 1023;
    }
}

inline __attribute__((always_inline)) uint32_t Texel(const LocalMemory& m, const GsCore::DrawState& s,
                                                     int level, int u, int v) {
    int w = std::max(1, (1 << s.tw) >> level), h = std::max(1, (1 << s.th) >> level);
    uint32_t minu = s.minu >> level, maxu = s.maxu >> level, minv = s.minv >> level, maxv = s.maxv >> level;
    if (s.wms == 3) minu = s.minu, maxu = s.maxu;
    if (s.wmt == 3) minv = s.minv, maxv = s.maxv;
    u = Wrap(u, s.wms, w, minu, maxu);
    v = Wrap(v, s.wmt, h, minv, maxv);
    uint32_t bp = s.tbp[level], bw = s.tbw[level];
    switch (s.tpsm) {
        case PSMCT32:
            return m.Read32(LocalMemory::Offset32(bp, bw, u, v));
        case PSMZ32:
            return m.Read32(LocalMemory::OffsetZ32(bp, bw, u, v));
        case PSMCT24:
            return Expand24(m.Read32(LocalMemory::Offset32(bp, bw, u, v)), s.ta0, s.aem);
        case PSMZ24:
            return Expand24(m.Read32(LocalMemory::OffsetZ32(bp, bw, u, v)), s.ta0, s.aem);
        case PSMCT16:
        case PSMCT16S:
        case PSMZ16:
        case PSMZ16S:
            return Expand16(m.Read(s.tpsm, bp, bw, u, v), s.ta0, s.ta1, s.aem);
        default:
            return s.clut ? s.clut[m.Read(s.tpsm, bp, bw, u, v) & 255] : 0;
    }
}

inline uint32_t Lerp(uint32_t a, uint32_t b, int f) {  // f in 0..256
    uint32_t r = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        int ca = (a >> sh) & 255, cb = (b >> sh) & 255;
        r |= uint32_t(ca + (((cb - ca) * f) >> 8)) << sh;
    }
    return r;
}

uint32_t SampleLevel(const LocalMemory& m, const GsCore::DrawState& s, int level, float u, float v,
                     bool linear) {
    if (!linear && level == 0) return Texel(m, s, 0, int(std::floor(u)), int(std::floor(v)));
    float scale = 1.0f / float(1 << level);
    u *= scale;
    v *= scale;
    if (!linear) return Texel(m, s, level, int(std::floor(u)), int(std::floor(v)));
    float fu = u - 0.5f, fv = v - 0.5f;
    int iu = int(std::floor(fu)), iv = int(std::floor(fv));
    int au = int((fu - float(iu)) * 256.0f), av = int((fv - float(iv)) * 256.0f);
    uint32_t t00 = Texel(m, s, level, iu, iv), t10 = Texel(m, s, level, iu + 1, iv);
    uint32_t t01 = Texel(m, s, level, iu, iv + 1), t11 = Texel(m, s, level, iu + 1, iv + 1);
    return Lerp(Lerp(t00, t10, au), Lerp(t01, t11, au), av);
}

uint32_t Sample(const LocalMemory& m, const GsCore::DrawState& s, float u, float v, float q) {
    // Without mip levels and with one filter for both sides of LOD 0 the LOD is not needed.
    if (s.singleFilter) return SampleLevel(m, s, 0, u, v, s.mmagLinear);
    float lod = s.lcm ? s.k : (std::log2(1.0f / std::fabs(q ? q : 1e-30f)) * float(1 << s.l) + s.k);
    if (lod <= 0.0f) return SampleLevel(m, s, 0, u, v, s.mmagLinear);
    bool linearTexel = s.mmin == 1 || s.mmin == 4 || s.mmin == 5;
    if (s.mmin < 2 || s.mxl == 0) return SampleLevel(m, s, 0, u, v, linearTexel);
    float maxLod = float(s.mxl);
    if (lod > maxLod) lod = maxLod;
    if (s.mmin == 2 || s.mmin == 4) {
        int level = std::min(int(s.mxl), int(lod + 0.5f));
        return SampleLevel(m, s, level, u, v, linearTexel);
    }
    int l0 = int(lod);
    int l1 = std::min(l0 + 1, int(s.mxl));
    int f = int((lod - float(l0)) * 256.0f);
    uint32_t a = SampleLevel(m, s, l0, u, v, linearTexel);
    uint32_t b = SampleLevel(m, s, l1, u, v, linearTexel);
    return Lerp(a, b, f);
}

}  // namespace

// ---- Per-pixel pipeline --------------------------------------------------------------------------

namespace {

#define GS_INLINE inline __attribute__((always_inline))
#define GS_INLINE_LAMBDA __attribute__((always_inline))

using State = GsCore::DrawState;
using Vertex = GsCore::Vertex;

struct Frag {
    int r, g, b, a;
    uint32_t z;
    int f;
};

// int(floor(f)) without the library call.
GS_INLINE int FloorI(float f) {
    int i = int(f);
    return i - (float(i) > f ? 1 : 0);
}

// A scanline's frame and depth addresses: base, plus 8 KB a page, plus the layout's table entry.
struct RowAddr {
    uint32_t fbBase, zBase;
    const uint16_t* fbTab;
    const uint16_t* zTab;
};

GS_INLINE RowAddr MakeRow(const State& s, int y) {
    RowAddr r;
    uint32_t bw = detail::Bw(s.fbw);
    if (s.fb16) {
        r.fbBase = s.fbp * 256 + uint32_t(y >> 6) * bw * 8192;
        r.fbTab = (s.fpsm == PSMCT16 ? kSwizzle.ct16 : kSwizzle.ct16s)[y & 63];
    } else {
        r.fbBase = s.fbp * 256 + uint32_t(y >> 5) * bw * 8192;
        r.fbTab = (IsZ(s.fpsm) ? kSwizzle.z32 : kSwizzle.ct32)[y & 31];
    }
    if (s.zpsm == PSMZ32 || s.zpsm == PSMZ24) {
        r.zBase = s.zbp * 256 + uint32_t(y >> 5) * bw * 8192;
        r.zTab = kSwizzle.z32[y & 31];
    } else {
        r.zBase = s.zbp * 256 + uint32_t(y >> 6) * bw * 8192;
        r.zTab = kSwizzle.z16[y & 63];
    }
    return r;
}

GS_INLINE uint32_t At(uint32_t base, const uint16_t* tab, int x) {
    return (base + uint32_t(x >> 6) * 8192 + tab[x & 63]) & LocalMemory::kMask;
}

GS_INLINE bool SkipRow(const State& s, int y) {
    return s.scanmsk >= 2 && ((y & 1) == int(s.scanmsk & 1 ? 0 : 1));
}

// What the pixel loops read of a state, copied into the loop's frame: stores to GS memory cannot
// alias a local, so these stay in registers instead of being reloaded after every pixel.
struct Px {
    uint8_t* mem;
    const LocalMemory* m;
    const State* s;
    // texture, level 0
    bool nearest0, tcc;
    uint32_t tfx, tpsm, tbp0, tbw0, wms, wmt, minu, maxu, minv, maxv, ta0, ta1;
    int tw, th;
    bool aem;
    const uint32_t* clut;
    // colour
    bool fge, ate, date, datm, zmsk, pabe, dthe, colclamp, fba, fb16, fb24;
    uint32_t fogcol, atst, aref, afail, zmax, ztst, ba, bb, bc, bd, fix, fbmsk;
    int8_t dimx[4][4];
};

Px MakePx(LocalMemory& m, const State& s) {
    Px p;
    p.mem = m.Bytes();
    p.m = &m;
    p.s = &s;
    p.nearest0 = s.nearest0, p.tcc = s.tcc, p.tfx = s.tfx, p.tpsm = s.tpsm;
    p.tbp0 = s.tbp[0], p.tbw0 = s.tbw[0], p.wms = s.wms, p.wmt = s.wmt;
    p.minu = s.minu, p.maxu = s.maxu, p.minv = s.minv, p.maxv = s.maxv;
    p.ta0 = s.ta0, p.ta1 = s.ta1, p.tw = 1 << s.tw, p.th = 1 << s.th, p.aem = s.aem, p.clut = s.clut;
    p.fge = s.fge, p.ate = s.ate, p.date = s.date, p.datm = s.datm, p.zmsk = s.zmsk, p.pabe = s.pabe;
    p.dthe = s.dthe, p.colclamp = s.colclamp, p.fba = s.fba, p.fb16 = s.fb16;
    p.fb24 = s.fpsm == PSMCT24 || s.fpsm == PSMZ24;
    p.fogcol = s.fogcol, p.atst = s.atst, p.aref = s.aref, p.afail = s.afail, p.zmax = s.zmax;
    p.ztst = s.ztst, p.ba = s.ba, p.bb = s.bb, p.bc = s.bc, p.bd = s.bd, p.fix = s.fix, p.fbmsk = s.fbmsk;
    std::memcpy(p.dimx, s.dimx, sizeof p.dimx);
    return p;
}

GS_INLINE uint32_t Load32(const uint8_t* mem, uint32_t off) {
    uint32_t v;
    std::memcpy(&v, mem + (off & LocalMemory::kMask & ~3u), 4);
    return v;
}
GS_INLINE uint32_t Load16(const uint8_t* mem, uint32_t off) {
    uint16_t v;
    std::memcpy(&v, mem + (off & LocalMemory::kMask & ~1u), 2);
    return v;
}
GS_INLINE void Store32(uint8_t* mem, uint32_t off, uint32_t v) {
    std::memcpy(mem + (off & LocalMemory::kMask & ~3u), &v, 4);
}
GS_INLINE void Store16(uint8_t* mem, uint32_t off, uint32_t v) {
    uint16_t h = uint16_t(v);
    std::memcpy(mem + (off & LocalMemory::kMask & ~1u), &h, 2);
}

// Texel() of level 0 from the copied state.
GS_INLINE uint32_t Texel0(const Px& p, int tu, int tv) {
    int u = Wrap(tu, p.wms, p.tw, p.minu, p.maxu);
    int v = Wrap(tv, p.wmt, p.th, p.minv, p.maxv);
    switch (p.tpsm) {
        case PSMCT32:
            return Load32(p.mem, LocalMemory::Offset32(p.tbp0, p.tbw0, u, v));
        case PSMZ32:
            return Load32(p.mem, LocalMemory::OffsetZ32(p.tbp0, p.tbw0, u, v));
        case PSMCT24:
            return Expand24(Load32(p.mem, LocalMemory::Offset32(p.tbp0, p.tbw0, u, v)), p.ta0, p.aem);
        case PSMCT16:
            return Expand16(Load16(p.mem, LocalMemory::Offset16(p.tbp0, p.tbw0, u, v)), p.ta0, p.ta1, p.aem);
        case PSMT8:
            return p.clut ? p.clut[p.mem[LocalMemory::Offset8(p.tbp0, p.tbw0, u, v)]] : 0;
        default:
            return Texel(*p.m, *p.s, 0, tu, tv);
    }
}

// The pixel pipeline, specialised on the features that cost most when decided per pixel; the
// rest are fixed for the primitive, so their branches predict.
template <bool TME, bool ZTE, bool ABE>
GS_INLINE bool Shade(const Px& p, const RowAddr& ra, int x, int y, const Frag& fr, float u, float v,
                     float q) {
    int r = fr.r, g = fr.g, b = fr.b, a = fr.a;
    if constexpr (TME) {
        uint32_t t = p.nearest0 ? Texel0(p, FloorI(u), FloorI(v)) : Sample(*p.m, *p.s, u, v, q);
        int tr = t & 255, tg = (t >> 8) & 255, tb = (t >> 16) & 255, ta = t >> 24;
        switch (p.tfx) {
            case 0:  // MODULATE
                r = std::min(255, (r * tr) >> 7), g = std::min(255, (g * tg) >> 7);
                b = std::min(255, (b * tb) >> 7);
                if (p.tcc) a = std::min(255, (a * ta) >> 7);
                break;
            case 1:  // DECAL
                r = tr, g = tg, b = tb;
                if (p.tcc) a = ta;
                break;
            default:  // HIGHLIGHT, HIGHLIGHT2
                r = std::min(255, ((r * tr) >> 7) + a), g = std::min(255, ((g * tg) >> 7) + a);
                b = std::min(255, ((b * tb) >> 7) + a);
                if (p.tcc) a = p.tfx == 2 ? std::min(255, ta + a) : ta;
                break;
        }
    }
    if (p.fge) {
        int f = fr.f;
        r = (f * r + (255 - f) * int(p.fogcol & 255)) >> 8;
        g = (f * g + (255 - f) * int((p.fogcol >> 8) & 255)) >> 8;
        b = (f * b + (255 - f) * int((p.fogcol >> 16) & 255)) >> 8;
    }
    bool writeFb = true, writeZ = !p.zmsk, writeA = true;
    if (p.ate) {
        bool pass;
        switch (p.atst) {
            case 0:
                pass = false;
                break;
            case 1:
                pass = true;
                break;
            case 2:
                pass = uint32_t(a) < p.aref;
                break;
            case 3:
                pass = uint32_t(a) <= p.aref;
                break;
            case 4:
                pass = uint32_t(a) == p.aref;
                break;
            case 5:
                pass = uint32_t(a) >= p.aref;
                break;
            case 6:
                pass = uint32_t(a) > p.aref;
                break;
            default:
                pass = uint32_t(a) != p.aref;
                break;
        }
        if (!pass) {
            switch (p.afail) {
                case 0:
                    return false;  // KEEP
                case 1:
                    writeZ = false;  // FB_ONLY
                    break;
                case 2:
                    writeFb = false;  // ZB_ONLY
                    break;
                default:
                    writeZ = false, writeA = false;  // RGB_ONLY
            }
        }
    }
    const bool fb16 = p.fb16;
    const uint32_t foff = At(ra.fbBase, ra.fbTab, x);
    uint32_t dst = 0;
    bool haveDst = false;
    auto readDst = [&] {
        if (haveDst) return;
        if (fb16) {
            dst = Expand16(Load16(p.mem, foff), 0, 0x80, false);
        } else {
            dst = Load32(p.mem, foff);
            if (p.fb24) dst = (dst & 0xFFFFFF) | 0x80000000u;
        }
        haveDst = true;
    };
    if (p.date) {
        readDst();
        if (((dst >> 31) != 0) != p.datm) return false;
    }
    if constexpr (ZTE) {
        uint32_t zoff = At(ra.zBase, ra.zTab, x);
        uint32_t z = std::min(fr.z, p.zmax);
        uint32_t stored = p.zmax == 0xFFFFu ? Load16(p.mem, zoff) : (Load32(p.mem, zoff) & p.zmax);
        bool pass;
        switch (p.ztst) {
            case 0:
                pass = false;
                break;
            case 1:
                pass = true;
                break;
            case 2:
                pass = z >= stored;
                break;
            default:
                pass = z > stored;
                break;
        }
        if (!pass) return false;
        if (writeZ) {
            if (p.zmax == 0xFFFFu)
                Store16(p.mem, zoff, z);
            else if (p.zmax == 0xFFFFFFu)
                Store32(p.mem, zoff, (Load32(p.mem, zoff) & 0xFF000000u) | z);
            else
                Store32(p.mem, zoff, z);
        }
    }
    if (!writeFb) return true;
    if constexpr (ABE) {
        if (!p.pabe || (a & 0x80)) {
            readDst();
            int dr = dst & 255, dg = (dst >> 8) & 255, db = (dst >> 16) & 255, da = int(dst >> 24);
            auto sel = [](uint32_t which, int cs, int cd) { return which == 0 ? cs : (which == 1 ? cd : 0); };
            int c = p.bc == 0 ? a : (p.bc == 1 ? da : int(p.fix));
            r = (((sel(p.ba, r, dr) - sel(p.bb, r, dr)) * c) >> 7) + sel(p.bd, r, dr);
            g = (((sel(p.ba, g, dg) - sel(p.bb, g, dg)) * c) >> 7) + sel(p.bd, g, dg);
            b = (((sel(p.ba, b, db) - sel(p.bb, b, db)) * c) >> 7) + sel(p.bd, b, db);
        }
    }
    if (p.dthe) {
        int d = p.dimx[y & 3][x & 3];
        r += d, g += d, b += d;
    }
    if (p.colclamp)
        r = Clamp255(r), g = Clamp255(g), b = Clamp255(b);
    else
        r &= 255, g &= 255, b &= 255;
    uint32_t out = Pack(r, g, b, a & 255);
    if (p.fba) out |= 0x80000000u;
    uint32_t mask = p.fbmsk;
    if (!writeA) mask |= 0xFF000000u;
    if (fb16) {
        uint32_t o16 = To16(out);
        uint32_t m16 = To16(mask) | ((mask & 0x80000000u) ? 0x8000u : 0u);
        uint32_t old = m16 ? Load16(p.mem, foff) : 0;
        Store16(p.mem, foff, (old & m16) | (o16 & ~m16));
    } else {
        if (p.fb24) mask |= 0xFF000000u;
        if (mask) {
            uint32_t old = Load32(p.mem, foff);
            out = (old & mask) | (out & ~mask);
        }
        Store32(p.mem, foff, out);
    }
    return true;
}

// Primitives are drawn a group of scanlines at a time: rows [lo, hi] only.
GS_INLINE bool Owns(int y, int lo, int hi) { return y >= lo && y <= hi; }

template <class F>
GS_INLINE void ForBandRows(int y0, int y1, int lo, int hi, F&& f) {
    for (int y = std::max(y0, lo), e = std::min(y1, hi); y <= e; ++y) f(y);
}

GS_INLINE bool BandHasRows(int y0, int y1, int lo, int hi) { return std::max(y0, lo) <= std::min(y1, hi); }

template <bool TME, bool ZTE, bool ABE>
GS_INLINE bool ShadeAt(LocalMemory& m, const State& s, int x, int y, const Frag& f, float u, float v,
                       float q) {
    if (SkipRow(s, y)) return false;
    RowAddr ra = MakeRow(s, y);
    Px p = MakePx(m, s);
    return Shade<TME, ZTE, ABE>(p, ra, x, y, f, u, v, q);
}
using PixelFn = bool (*)(LocalMemory&, const State&, int, int, const Frag&, float, float, float);

// An AA1 edge pixel: blended with its coverage (0..0x80) in place of FIX.
template <bool TME, bool ZTE>
bool ShadeCovered(LocalMemory& m, const State& s, int x, int y, const Frag& f, float u, float v, float q,
                  uint32_t cov) {
    if (SkipRow(s, y)) return false;
    RowAddr ra = MakeRow(s, y);
    Px p = MakePx(m, s);
    p.fix = cov;
    return Shade<TME, ZTE, true>(p, ra, x, y, f, u, v, q);
}
using CoveredFn = bool (*)(LocalMemory&, const State&, int, int, const Frag&, float, float, float, uint32_t);
PixelFn SelectPixel(const State& s) {
    static constexpr PixelFn table[8] = {
        &ShadeAt<false, false, false>, &ShadeAt<false, false, true>, &ShadeAt<false, true, false>,
        &ShadeAt<false, true, true>,   &ShadeAt<true, false, false>, &ShadeAt<true, false, true>,
        &ShadeAt<true, true, false>,   &ShadeAt<true, true, true>,
    };
    return table[(s.tme ? 4 : 0) | (s.zte ? 2 : 0) | (s.abe ? 1 : 0)];
}

// Texture coordinates of a vertex: texels (UV) or S, T and Q (STQ).
struct TexCoord {
    float s, t, q;
};
TexCoord Coord(const Vertex& v, const State& s) {
    if (s.fst) return {float(v.u) / 16.0f, float(v.v) / 16.0f, 1.0f};
    return {v.s, v.t, v.q};
}

// ---- Primitives ---------------------------------------------------------------------------------

uint64_t DrawPoint(LocalMemory& m, const State& s, const Vertex& a, int lo, int hi) {
    int x = (a.x + 8) >> 4, y = (a.y + 8) >> 4;
    if (x < s.scx0 || x > s.scx1 || y < s.scy0 || y > s.scy1 || !Owns(y, lo, hi)) return 0;
    TexCoord tc = Coord(a, s);
    float tw = float(1 << s.tw), th = float(1 << s.th);
    float u = s.fst ? tc.s : tc.s / tc.q * tw, v = s.fst ? tc.t : tc.t / tc.q * th;
    Frag f{a.r, a.g, a.b, a.a, a.z, a.f};
    return SelectPixel(s)(m, s, x, y, f, u, v, tc.q) ? 1 : 0;
}

uint64_t DrawLine(LocalMemory& m, const State& s, const Vertex& a, const Vertex& b, int lo, int hi) {
    PixelFn px = SelectPixel(s);
    int dx = b.x - a.x, dy = b.y - a.y;
    int steps = std::max(std::abs(dx), std::abs(dy)) >> 4;
    if (steps == 0) steps = 1;
    static constexpr CoveredFn covered[4] = {&ShadeCovered<false, false>, &ShadeCovered<false, true>,
                                             &ShadeCovered<true, false>, &ShadeCovered<true, true>};
    const CoveredFn pxCov = covered[(s.tme ? 2 : 0) | (s.zte ? 1 : 0)];
    // Distance of a pixel centre from the line in 1/16 pixel, times this, is 0x80 less its coverage.
    const double lineLen = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
    const double covScale = lineLen > 0 ? 8.0 / lineLen : 0.0;
    TexCoord ta = Coord(a, s), tb = Coord(b, s);
    float tw = float(1 << s.tw), th = float(1 << s.th);
    uint64_t n = 0;
    for (int i = 0; i < steps; ++i) {
        float t = float(i) / float(steps);
        int x = (a.x + int(float(dx) * t) + 8) >> 4, y = (a.y + int(float(dy) * t) + 8) >> 4;
        if (x < s.scx0 || x > s.scx1 || y < s.scy0 || y > s.scy1 || !Owns(y, lo, hi)) continue;
        const Vertex& c = s.iip ? a : b;
        Frag f;
        if (s.iip) {
            f.r = int(float(a.r) + float(b.r - a.r) * t), f.g = int(float(a.g) + float(b.g - a.g) * t);
            f.b = int(float(a.b) + float(b.b - a.b) * t), f.a = int(float(a.a) + float(b.a - a.a) * t);
        } else {
            f.r = c.r, f.g = c.g, f.b = c.b, f.a = c.a;
        }
        f.z = uint32_t(double(a.z) + (double(b.z) - double(a.z)) * double(t));
        f.f = int(float(a.f) + float(b.f - a.f) * t);
        float ss = ta.s + (tb.s - ta.s) * t, tt = ta.t + (tb.t - ta.t) * t, q = ta.q + (tb.q - ta.q) * t;
        float u = s.fst ? ss : ss / q * tw, v = s.fst ? tt : tt / q * th;
        if (s.aa1) {
            double cross = double(dx) * double(y * 16 - a.y) - double(dy) * double(x * 16 - a.x);
            int off = int(std::fabs(cross) * covScale);
            if (off > 0) {
                if (pxCov(m, s, x, y, f, u, v, q, uint32_t(std::max(0, 0x80 - off)))) ++n;
                continue;
            }
        }
        if (px(m, s, x, y, f, u, v, q)) ++n;
    }
    return n;
}

struct SpriteSetup {
    int cx0, cx1, cy0, cy1;
    Frag f;
    float ua, du, va, dv, q;
    int ax, topy;
};

// A sprite's scanline four pixels at a time for the common states (fastSpan): 32-bit frame
// without mask, Z32/Z24, a level-0 nearest texture with MODULATE or DECAL, the blend equation
// without PABE. Texels and depth go a pixel at a time; colour, texture function and blend in
// 16-bit lanes, exact to Shade().
template <bool TME, bool ZTE, bool ABE>
GS_INLINE uint64_t FastSpan(const Px& p, const RowAddr& ra, int x0, int x1, const Frag& f, float u, float du,
                            int tv) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgbMask = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i aMask = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i c16 = _mm_set_epi16(int16_t(f.a), int16_t(f.b), int16_t(f.g), int16_t(f.r), int16_t(f.a),
                                      int16_t(f.b), int16_t(f.g), int16_t(f.r));
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i ones = _mm_set1_epi16(-1);
    // Sources of the texture alpha and of the blend's A, B, D (Cs, Cd or 0) and C (As, Ad, FIX).
    const __m128i texAlpha = p.tcc ? aMask : zero;
    const __m128i aCs = p.ba == 0 ? ones : zero, aCd = p.ba == 1 ? ones : zero;
    const __m128i bCs = p.bb == 0 ? ones : zero, bCd = p.bb == 1 ? ones : zero;
    const __m128i dCs = p.bd == 0 ? ones : zero, dCd = p.bd == 1 ? ones : zero;
    const __m128i fix = _mm_set1_epi16(int16_t(p.fix));
    const uint32_t zv = std::min(f.z, p.zmax);
    const bool zAlways = p.ztst == 1, zGe = p.ztst == 2, zGt = p.ztst == 3, zWrite = !p.zmsk;
    const bool z24 = p.zmax == 0xFFFFFFu;
    const uint32_t fba = p.fba ? 0x80000000u : 0u;
    // A repeating PSMCT32 texture's row, addressed like the frame.
    const bool texRow = TME && p.tpsm == PSMCT32 && p.wms == 0;
    uint32_t tBase = 0;
    const uint16_t* tTab = kSwizzle.ct32[0];
    if (texRow) {
        int v = Wrap(tv, p.wmt, p.th, p.minv, p.maxv);
        tBase = p.tbp0 * 256 + uint32_t(v >> 5) * detail::Bw(p.tbw0) * 8192;
        tTab = kSwizzle.ct32[v & 31];
    }
    const int umask = p.tw - 1;
    // A whole-texel start and a step of one texel stay exact in float: count instead.
    const bool unitStep = TME && du == 1.0f && std::fabs(u) < 1e6f && u == float(int(u));
    const int iu0 = unitStep ? int(u) : 0;
    uint64_t n = 0;
    uint32_t tex[4] = {}, dst[4] = {};
    alignas(16) uint32_t out[4];
    uint32_t foff[4];
    // One pixel's texel, depth test and write, and frame address; true when it passes.
    auto pixel = [&](int i, int x) GS_INLINE_LAMBDA {
        if constexpr (TME) {
            int iu;
            if (unitStep) {
                iu = iu0 + (x - x0);
            } else {
                iu = FloorI(u);
                u += du;
            }
            tex[i] = texRow ? Load32(p.mem, At(tBase, tTab, iu & umask)) : Texel0(p, iu, tv);
        }
        foff[i] = At(ra.fbBase, ra.fbTab, x);
        if constexpr (ZTE) {
            uint32_t zoff = At(ra.zBase, ra.zTab, x);
            uint32_t word = Load32(p.mem, zoff), stored = word & p.zmax;
            bool ok = zAlways | (zGe & (zv >= stored)) | (zGt & (zv > stored));
            uint32_t nz = z24 ? (word & 0xFF000000u) | zv : zv;
            Store32(p.mem, zoff, (ok & zWrite) ? nz : word);
            if (!ok) return 0u;
        }
        if constexpr (ABE) dst[i] = Load32(p.mem, foff[i]);
        return 1u;
    };
    // Colour, texture function and blend of four pixels: texels t, frame d.
    auto colour = [&](__m128i t, __m128i d) GS_INLINE_LAMBDA {
        __m128i res[2];
        for (int h = 0; h < 2; ++h) {
            __m128i r = c16;
            if constexpr (TME) {
                __m128i t16 = h ? _mm_unpackhi_epi8(t, zero) : _mm_unpacklo_epi8(t, zero);
                __m128i col =
                    p.tfx == 0 ? _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(c16, t16), 7), c255) : t16;
                r = _mm_or_si128(_mm_and_si128(col, _mm_or_si128(rgbMask, texAlpha)),
                                 _mm_andnot_si128(_mm_or_si128(rgbMask, texAlpha), c16));
            }
            if constexpr (ABE) {
                __m128i d16 = h ? _mm_unpackhi_epi8(d, zero) : _mm_unpacklo_epi8(d, zero);
                auto pick = [&](__m128i cs, __m128i cd) {
                    return _mm_or_si128(_mm_and_si128(cs, r), _mm_and_si128(cd, d16));
                };
                __m128i c;
                if (p.bc == 0)
                    c = _mm_shufflehi_epi16(_mm_shufflelo_epi16(r, 0xFF), 0xFF);
                else if (p.bc == 1)
                    c = _mm_shufflehi_epi16(_mm_shufflelo_epi16(d16, 0xFF), 0xFF);
                else
                    c = fix;
                __m128i diff = _mm_sub_epi16(pick(aCs, aCd), pick(bCs, bCd));
                // (diff * c) >> 7 from the 32-bit product's halves.
                __m128i lo = _mm_mullo_epi16(diff, c), hi = _mm_mulhi_epi16(diff, c);
                __m128i bl =
                    _mm_add_epi16(_mm_or_si128(_mm_srli_epi16(lo, 7), _mm_slli_epi16(hi, 9)), pick(dCs, dCd));
                if (!p.colclamp) bl = _mm_and_si128(bl, c255);
                r = _mm_or_si128(_mm_and_si128(bl, rgbMask), _mm_and_si128(r, aMask));
            }
            res[h] = r;
        }
        return _mm_or_si128(_mm_packus_epi16(res[0], res[1]), _mm_set1_epi32(int(fba)));
    };
    // Pixels a few at a time (row ends, or x not a multiple of 4).
    auto some = [&](int x, int count) GS_INLINE_LAMBDA {
        unsigned pass = 0;
        for (int i = 0; i < count; ++i) pass |= pixel(i, x + i) << i;
        if (!pass) return;
        __m128i t = _mm_setr_epi32(int(tex[0]), int(tex[1]), int(tex[2]), int(tex[3]));
        __m128i d = _mm_setr_epi32(int(dst[0]), int(dst[1]), int(dst[2]), int(dst[3]));
        _mm_store_si128(reinterpret_cast<__m128i*>(out), colour(t, d));
        for (int i = 0; i < count; ++i)
            if (pass & (1u << i)) Store32(p.mem, foff[i], out[i]);
        n += uint64_t(__builtin_popcount(pass));
    };
    // Four pixels from x = 4k lie at o, o+4, o+16, o+20 in the 32-bit layouts: two 8-byte loads.
    auto load4 = [&](uint32_t o) GS_INLINE_LAMBDA {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.mem + o)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.mem + o + 16)));
    };
    auto store4 = [&](uint32_t o, __m128i v) GS_INLINE_LAMBDA {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p.mem + o), v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p.mem + o + 16), _mm_unpackhi_epi64(v, v));
    };
    // Texels four at a time too when the texture steps a texel a pixel in step with x.
    const bool texQuad = texRow && unitStep && ((iu0 - x0) & 3) == 0 && p.tw >= 4;
    const __m128i bias = _mm_set1_epi32(int(0x80000000u));
    const __m128i zv4 = _mm_set1_epi32(int(zv)), zvb = _mm_xor_si128(zv4, bias);
    const __m128i zmax4 = _mm_set1_epi32(int(p.zmax));
    const __m128i zWrite4 = zWrite ? _mm_set1_epi32(-1) : zero;
    int x = x0;
    if (int head = std::min(x1 - x0 + 1, (4 - (x0 & 3)) & 3)) {
        some(x, head);
        x += head;
    }
    for (; x + 3 <= x1; x += 4) {
        __m128i t = zero, passv = _mm_set1_epi32(-1);
        if constexpr (TME) {
            if (texQuad) {
                t = load4(At(tBase, tTab, (iu0 + (x - x0)) & umask));
            } else {
                for (int i = 0; i < 4; ++i) {
                    int iu;
                    if (unitStep) {
                        iu = iu0 + (x + i - x0);
                    } else {
                        iu = FloorI(u);
                        u += du;
                    }
                    tex[i] = texRow ? Load32(p.mem, At(tBase, tTab, iu & umask)) : Texel0(p, iu, tv);
                }
                t = _mm_setr_epi32(int(tex[0]), int(tex[1]), int(tex[2]), int(tex[3]));
            }
        }
        if constexpr (ZTE) {
            uint32_t zo = At(ra.zBase, ra.zTab, x);
            __m128i word = load4(zo), stored = _mm_and_si128(word, zmax4);
            __m128i sb = _mm_xor_si128(stored, bias);
            if (zAlways)
                passv = _mm_set1_epi32(-1);
            else if (zGe)
                passv = _mm_xor_si128(_mm_cmpgt_epi32(sb, zvb), _mm_set1_epi32(-1));
            else if (zGt)
                passv = _mm_cmpgt_epi32(zvb, sb);
            else
                passv = zero;
            __m128i nz = z24 ? _mm_or_si128(_mm_andnot_si128(zmax4, word), zv4) : zv4;
            __m128i m = _mm_and_si128(passv, zWrite4);
            store4(zo, _mm_or_si128(_mm_and_si128(m, nz), _mm_andnot_si128(m, word)));
        }
        unsigned pass = unsigned(_mm_movemask_ps(_mm_castsi128_ps(passv)));
        if (!pass) continue;
        uint32_t fo = At(ra.fbBase, ra.fbTab, x);
        __m128i d = load4(fo);
        __m128i o = colour(t, d);
        store4(fo, pass == 15 ? o : _mm_or_si128(_mm_and_si128(passv, o), _mm_andnot_si128(passv, d)));
        n += uint64_t(__builtin_popcount(pass));
    }
    if (x <= x1) some(x, x1 - x + 1);
    return n;
}

template <bool TME, bool ZTE, bool ABE>
uint64_t SpriteRows(LocalMemory& m, const State& s, const SpriteSetup& sp, int lo, int hi) {
    uint64_t n = 0;
    const Px px = MakePx(m, s);
    const SpriteSetup p = sp;
    ForBandRows(p.cy0, p.cy1, lo, hi, [&](int y) {
        if (SkipRow(s, y)) return;
        RowAddr ra = MakeRow(s, y);
        float v = p.va + p.dv * (float(y * 16 - p.topy) / 16.0f);
        float u = p.ua + p.du * (float(p.cx0 * 16 - p.ax) / 16.0f);
        if (s.fastSpan) {
            n += FastSpan<TME, ZTE, ABE>(px, ra, p.cx0, p.cx1, p.f, u, p.du, FloorI(v));
            return;
        }
        for (int x = p.cx0; x <= p.cx1; ++x, u += p.du)
            if (Shade<TME, ZTE, ABE>(px, ra, x, y, p.f, u, v, p.q)) ++n;
    });
    return n;
}
using SpriteFn = uint64_t (*)(LocalMemory&, const State&, const SpriteSetup&, int, int);

uint64_t DrawSprite(LocalMemory& m, const State& s, const Vertex& a0, const Vertex& b0, int lo, int hi) {
    const Vertex& a = a0.x <= b0.x ? a0 : b0;
    const Vertex& b = a0.x <= b0.x ? b0 : a0;
    int x0 = (a.x + 15) >> 4, x1 = (b.x + 15) >> 4;  // [x0, x1)
    int ya = std::min(a0.y, b0.y), yb = std::max(a0.y, b0.y);
    int y0 = (ya + 15) >> 4, y1 = (yb + 15) >> 4;
    const Vertex& top = a0.y <= b0.y ? a0 : b0;
    const Vertex& bot = a0.y <= b0.y ? b0 : a0;
    SpriteSetup p;
    p.cx0 = std::max(x0, s.scx0), p.cx1 = std::min(x1 - 1, s.scx1);
    p.cy0 = std::max(y0, s.scy0), p.cy1 = std::min(y1 - 1, s.scy1);
    if (p.cx0 > p.cx1 || !BandHasRows(p.cy0, p.cy1, lo, hi)) return 0;
    p.f = Frag{b0.r, b0.g, b0.b, b0.a, b0.z, b0.f};  // a sprite takes the last vertex's values
    TexCoord ta = Coord(a, s), tb = Coord(b, s), tt0 = Coord(top, s), tt1 = Coord(bot, s);
    float tw = float(1 << s.tw), th = float(1 << s.th);
    // Texture coordinates are linear across the sprite (Q of the last vertex).
    p.q = Coord(b0, s).q;
    p.ua = s.fst ? ta.s : ta.s / p.q * tw;
    float ub = s.fst ? tb.s : tb.s / p.q * tw;
    p.va = s.fst ? tt0.t : tt0.t / p.q * th;
    float vb = s.fst ? tt1.t : tt1.t / p.q * th;
    p.du = b.x != a.x ? (ub - p.ua) / float(b.x - a.x) * 16.0f : 0.0f;
    p.dv = bot.y != top.y ? (vb - p.va) / float(bot.y - top.y) * 16.0f : 0.0f;
    p.ax = a.x, p.topy = top.y;
    static constexpr SpriteFn table[8] = {
        &SpriteRows<false, false, false>, &SpriteRows<false, false, true>, &SpriteRows<false, true, false>,
        &SpriteRows<false, true, true>,   &SpriteRows<true, false, false>, &SpriteRows<true, false, true>,
        &SpriteRows<true, true, false>,   &SpriteRows<true, true, true>,
    };
    return table[(s.tme ? 4 : 0) | (s.zte ? 2 : 0) | (s.abe ? 1 : 0)](m, s, p, lo, hi);
}

// Plane equation: attribute = c + dx * (sx - x0) + dy * (py - y0), px/py in 1/16 pixel.
struct Plane {
    double c, dx, dy;
};

struct TriSetup {
    int64_t x0, y0, x1, y1, x2, y2;
    int64_t b0, b1, b2;
    int minx, maxx, miny, maxy;
    Plane pr, pg, pb, pa, pz, pf, ps, pt, pq;
    float tw, th;
    // An edge value times this is 0x80 at one pixel from that edge (AA1 coverage).
    double cov0, cov1, cov2;
};

// Narrows [lo, hi] to the k where e + step * k >= 0.
GS_INLINE void Clip(int64_t e, int64_t step, int64_t& lo, int64_t& hi) {
    if (step == 0) {
        if (e < 0) lo = hi + 1;
    } else if (step > 0) {
        if (e < 0) lo = std::max(lo, (-e + step - 1) / step);
    } else {
        if (e < 0)
            lo = hi + 1;
        else
            hi = std::min(hi, e / -step);
    }
}

template <bool TME, bool ZTE, bool ABE, bool IIP>
uint64_t TriRows(LocalMemory& m, const State& s, const TriSetup& ts, int lo, int hi) {
    uint64_t n = 0;
    const Px px = MakePx(m, s);
    const TriSetup t = ts;
    const int64_t x0 = t.x0, y0 = t.y0, x1 = t.x1, y1 = t.y1, x2 = t.x2, y2 = t.y2;
    const bool fst = s.fst;
    ForBandRows(t.miny, t.maxy, lo, hi, [&](int y) {
        if (SkipRow(s, y)) return;
        int64_t py = int64_t(y) * 16, sx = int64_t(t.minx) * 16;
        // The row's span from the three edges (the pixels whose edge values are all >= 0).
        int64_t e0 = (x2 - x1) * (py - y1) - (y2 - y1) * (sx - x1) + t.b0;
        int64_t e1 = (x0 - x2) * (py - y2) - (y0 - y2) * (sx - x2) + t.b1;
        int64_t e2 = (x1 - x0) * (py - y0) - (y1 - y0) * (sx - x0) + t.b2;
        int64_t lo = 0, hi = t.maxx - t.minx;
        Clip(e0, -(y2 - y1) * 16, lo, hi);
        Clip(e1, -(y0 - y2) * 16, lo, hi);
        Clip(e2, -(y1 - y0) * 16, lo, hi);
        if (lo > hi) return;
        RowAddr ra = MakeRow(s, y);
        double dyy = double(py - y0);
        for (int x = t.minx + int(lo), xe = t.minx + int(hi); x <= xe; ++x) {
            double dxx = double(int64_t(x) * 16 - x0);
            Frag f;
            if constexpr (IIP) {
                f.r = Clamp255(int(t.pr.c + t.pr.dx * dxx + t.pr.dy * dyy));
                f.g = Clamp255(int(t.pg.c + t.pg.dx * dxx + t.pg.dy * dyy));
                f.b = Clamp255(int(t.pb.c + t.pb.dx * dxx + t.pb.dy * dyy));
                f.a = Clamp255(int(t.pa.c + t.pa.dx * dxx + t.pa.dy * dyy));
            } else {
                f.r = Clamp255(int(t.pr.c)), f.g = Clamp255(int(t.pg.c));
                f.b = Clamp255(int(t.pb.c)), f.a = Clamp255(int(t.pa.c));
            }
            if constexpr (ZTE) {
                double z = t.pz.c + t.pz.dx * dxx + t.pz.dy * dyy;
                f.z = z <= 0 ? 0u : (z >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(z));
            } else {
                f.z = 0;
            }
            f.f = px.fge ? std::clamp(int(t.pf.c + t.pf.dx * dxx + t.pf.dy * dyy), 0, 255) : 0;
            float u = 0, v = 0, q = 1;
            if constexpr (TME) {
                float ss = float(t.ps.c + t.ps.dx * dxx + t.ps.dy * dyy);
                float tt = float(t.pt.c + t.pt.dx * dxx + t.pt.dy * dyy);
                q = float(t.pq.c + t.pq.dx * dxx + t.pq.dy * dyy);
                if (fst) {
                    u = ss, v = tt;
                } else {
                    u = ss / q * t.tw, v = tt / q * t.th;
                }
            }
            if constexpr (ABE) {
                if (s.aa1) {
                    int64_t k = x - t.minx;
                    double d0 = double(e0 - (y2 - y1) * 16 * k - t.b0) * t.cov0;
                    double d1 = double(e1 - (y0 - y2) * 16 * k - t.b1) * t.cov1;
                    double d2 = double(e2 - (y1 - y0) * 16 * k - t.b2) * t.cov2;
                    double d = std::min({d0, d1, d2});
                    if (d < 128.0) {
                        Px pe = px;
                        pe.fix = uint32_t(std::max(0, int(d)));
                        if (Shade<TME, ZTE, ABE>(pe, ra, x, y, f, u, v, q)) ++n;
                        continue;
                    }
                }
            }
            if (Shade<TME, ZTE, ABE>(px, ra, x, y, f, u, v, q)) ++n;
        }
    });
    return n;
}
using TriFn = uint64_t (*)(LocalMemory&, const State&, const TriSetup&, int, int);

uint64_t DrawTriangle(LocalMemory& m, const State& s, const Vertex& v0, const Vertex& v1, const Vertex& v2,
                      int lo, int hi) {
    // Edge functions in 1/16 pixel; sample points at whole pixels.
    TriSetup t;
    int64_t x0 = v0.x, y0 = v0.y, x1 = v1.x, y1 = v1.y, x2 = v2.x, y2 = v2.y;
    int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (area == 0) return 0;
    const Vertex* p[3] = {&v0, &v1, &v2};
    if (area < 0) {
        std::swap(p[1], p[2]);
        std::swap(x1, x2);
        std::swap(y1, y2);
        area = -area;
    }
    t.minx = int(std::min({x0, x1, x2}) + 15) >> 4, t.maxx = int(std::max({x0, x1, x2}) - 1) >> 4;
    t.miny = int(std::min({y0, y1, y2}) + 15) >> 4, t.maxy = int(std::max({y0, y1, y2}) - 1) >> 4;
    t.minx = std::max(t.minx, s.scx0), t.maxx = std::min(t.maxx, s.scx1);
    t.miny = std::max(t.miny, s.scy0), t.maxy = std::min(t.maxy, s.scy1);
    if (t.minx > t.maxx || !BandHasRows(t.miny, t.maxy, lo, hi)) return 0;
    t.x0 = x0, t.y0 = y0, t.x1 = x1, t.y1 = y1, t.x2 = x2, t.y2 = y2;

    double inv = 1.0 / double(area);
    auto mk = [&](double a0, double a1, double a2) {
        return Plane{a0, ((a1 - a0) * double(y2 - y0) - (a2 - a0) * double(y1 - y0)) * inv,
                     ((a2 - a0) * double(x1 - x0) - (a1 - a0) * double(x2 - x0)) * inv};
    };
    const Vertex& A = *p[0];
    const Vertex& B = *p[1];
    const Vertex& C = *p[2];
    const Vertex& flat = v2;  // flat shading takes the last vertex's colour
    t.pr = s.iip ? mk(A.r, B.r, C.r) : Plane{double(flat.r), 0, 0};
    t.pg = s.iip ? mk(A.g, B.g, C.g) : Plane{double(flat.g), 0, 0};
    t.pb = s.iip ? mk(A.b, B.b, C.b) : Plane{double(flat.b), 0, 0};
    t.pa = s.iip ? mk(A.a, B.a, C.a) : Plane{double(flat.a), 0, 0};
    t.pz = mk(A.z, B.z, C.z);
    t.pf = mk(A.f, B.f, C.f);
    if (s.tme) {
        TexCoord ta = Coord(A, s), tb = Coord(B, s), tc = Coord(C, s);
        t.ps = mk(ta.s, tb.s, tc.s), t.pt = mk(ta.t, tb.t, tc.t), t.pq = mk(ta.q, tb.q, tc.q);
    }
    t.tw = float(1 << s.tw), t.th = float(1 << s.th);

    // Top-left rule: pixels exactly on a right or bottom edge belong to the neighbour.
    auto bias = [](int64_t ax, int64_t ay, int64_t bx, int64_t by) {
        int64_t dy = by - ay, dx = bx - ax;
        return (dy < 0 || (dy == 0 && dx > 0)) ? int64_t(0) : int64_t(-1);
    };
    t.b0 = bias(x1, y1, x2, y2), t.b1 = bias(x2, y2, x0, y0), t.b2 = bias(x0, y0, x1, y1);
    auto covScale = [](int64_t ax, int64_t ay, int64_t bx, int64_t by) {
        double len = std::sqrt(double(bx - ax) * double(bx - ax) + double(by - ay) * double(by - ay));
        return len > 0 ? 8.0 / len : 0.0;
    };
    t.cov0 = covScale(x1, y1, x2, y2), t.cov1 = covScale(x2, y2, x0, y0), t.cov2 = covScale(x0, y0, x1, y1);
    static constexpr TriFn table[16] = {
        &TriRows<false, false, false, false>, &TriRows<false, false, false, true>,
        &TriRows<false, false, true, false>,  &TriRows<false, false, true, true>,
        &TriRows<false, true, false, false>,  &TriRows<false, true, false, true>,
        &TriRows<false, true, true, false>,   &TriRows<false, true, true, true>,
        &TriRows<true, false, false, false>,  &TriRows<true, false, false, true>,
        &TriRows<true, false, true, false>,   &TriRows<true, false, true, true>,
        &TriRows<true, true, false, false>,   &TriRows<true, true, false, true>,
        &TriRows<true, true, true, false>,    &TriRows<true, true, true, true>,
    };
    return table[(s.tme ? 8 : 0) | (s.zte ? 4 : 0) | (s.abe ? 2 : 0) | (s.iip ? 1 : 0)](m, s, t, lo, hi);
}

// One primitive, on rows [lo, hi].
uint64_t Rasterize(LocalMemory& m, const State& s, const Vertex* v, int n, int kind, int lo, int hi) {
    switch (kind) {
        case kPoint:
            return DrawPoint(m, s, v[0], lo, hi);
        case kLine:
        case kLineStrip:
            return DrawLine(m, s, v[0], v[1], lo, hi);
        case kSprite:
            return DrawSprite(m, s, v[0], v[1], lo, hi);
        default:
            return n == 3 ? DrawTriangle(m, s, v[0], v[1], v[2], lo, hi) : 0;
    }
}

inline bool Overlap(uint32_t alo, uint32_t ahi, uint32_t blo, uint32_t bhi) { return alo < bhi && blo < ahi; }

}  // namespace

// ---- Bands --------------------------------------------------------------------------------------

GsCore::DrawState& GsCore::CurrentState() {
    if (!m_dirty) return m_states[m_slot];
    uint32_t slot = (m_slot + 1) % kSlots;
    if (m_slotUsed[slot]) {
        WaitBands(m_slotLast[slot] + 1);
        m_slotUsed[slot] = false;
    }
    PrepareState(m_states[slot]);
    m_slot = slot;
    m_dirty = false;
    m_tracked = false;
    return m_states[slot];
}

void GsCore::DrawPrim(const Vertex* v, int n, int kind) {
    DrawState& s = CurrentState();
    if (!s.bandSafe) {
        Drain();
        m_pixels += Rasterize(m_mem, s, v, n, kind, 0, 2047);
        return;
    }
    // Rows it may touch (a pixel either way for rounding); none inside the scissor: nothing drawn.
    int ymin = v[0].y, ymax = v[0].y;
    for (int i = 1; i < n; ++i) ymin = std::min(ymin, v[i].y), ymax = std::max(ymax, v[i].y);
    int r0 = std::max(s.scy0, (ymin >> 4) - 1), r1 = std::min(s.scy1, (ymax >> 4) + 1);
    if (r0 > r1) return;
    if (!m_tracked) {
        // Drawing this state's buffers must wait for what the queue still does to that memory.
        if (Conflicts(s)) Drain();
        auto add = [](Range* list, int& count, const Range& r) {
            for (int i = 0; i < count; ++i)
                if (list[i].lo == r.lo && list[i].hi == r.hi && list[i].key == r.key) return;
            list[count++] = r;
        };
        add(m_writes, m_nwrites, s.fbRange);
        if (s.zte) add(m_writes, m_nwrites, s.zRange);
        if (s.tme) add(m_reads, m_nreads, s.texRange);
        m_tracked = true;
    }
    Cmd c;
    for (int i = 0; i < n; ++i) c.v[i] = v[i];
    c.slot = uint16_t(m_slot);
    c.kind = uint8_t(kind);
    c.n = uint8_t(n);
    c.g0 = int16_t(r0 >> 3), c.g1 = int16_t(r1 >> 3);
    Enqueue(c);
    // A large primitive starts the bands at once.
    if ((r1 - r0) * (std::abs(v[n - 1].x - v[0].x) >> 4) >= 4096) Publish();
}

bool GsCore::Conflicts(const DrawState& s) const {
    if (m_nwrites + 2 > kRanges || m_nreads + 1 > kRanges) return true;
    for (int i = 0; i < m_nwrites; ++i) {
        const Range& w = m_writes[i];
        if (s.tme && Overlap(s.texRange.lo, s.texRange.hi, w.lo, w.hi)) return true;
        if (Overlap(s.fbRange.lo, s.fbRange.hi, w.lo, w.hi) && w.key != s.fbRange.key) return true;
        if (s.zte && Overlap(s.zRange.lo, s.zRange.hi, w.lo, w.hi) && w.key != s.zRange.key) return true;
    }
    for (int i = 0; i < m_nreads; ++i) {
        const Range& r = m_reads[i];
        if (Overlap(s.fbRange.lo, s.fbRange.hi, r.lo, r.hi)) return true;
        if (s.zte && Overlap(s.zRange.lo, s.zRange.hi, r.lo, r.hi)) return true;
    }
    return false;
}

void GsCore::Enqueue(const Cmd& c) {
    uint32_t h = m_next;
    if (h - m_room >= kCmds) {
        // The ring is full: wait for the slowest band to free the oldest command.
        m_room = h - kCmds + 1;
        WaitBands(m_room);
    }
    m_cmds[h % kCmds] = c;
    m_groups[h % kCmds] = uint32_t(uint16_t(c.g0)) | uint32_t(uint16_t(c.g1)) << 16;
    m_slotLast[c.slot] = h;
    m_slotUsed[c.slot] = true;
    m_next = h + 1;
    m_queued = true;
    if (++m_unpublished >= 32) Publish();
    // Without bands the driving thread draws as it goes, in batches still large enough to bin.
    if (m_band.empty() && m_next - m_done >= 512) Drain();
}

uint64_t GsCore::RunBatch(uint32_t from, uint32_t to, int band, int bands, std::vector<uint32_t>& items) {
    // Bin the commands by the 8-row groups this band owns, then draw group by group: a group's
    // frame and depth rows stay in the cache through every primitive over them. Batches are often
    // a few small triangles, so only the groups the batch spans are walked.
    constexpr int kGroups = 256;
    if (to - from == 1) {
        // One primitive: no order to keep between groups, so draw its rows in one go.
        const Cmd& c = m_cmds[from % kCmds];
        uint32_t gr = m_groups[from % kCmds];
        int g0 = int(gr & 0xFFFF), g1 = int(gr >> 16);
        if (bands == 1) return Rasterize(m_mem, m_states[c.slot], c.v, c.n, c.kind, g0 * 8, g1 * 8 + 7);
    }
    auto first = [&](int g0) { return bands == 1 ? g0 : g0 + ((band - g0) % bands + bands) % bands; };
    int lo = kGroups, hi = -1;
    for (uint32_t t = from; t != to; ++t) {
        uint32_t gr = m_groups[t % kCmds];
        lo = std::min(lo, int(gr & 0xFFFF));
        hi = std::max(hi, int(gr >> 16));
    }
    if (hi < lo) return 0;
    uint32_t start[kGroups + 1];
    std::memset(start + lo, 0, sizeof(uint32_t) * size_t(hi - lo + 2));
    for (uint32_t t = from; t != to; ++t) {
        uint32_t gr = m_groups[t % kCmds];
        for (int g = first(int(gr & 0xFFFF)), g1 = int(gr >> 16); g <= g1; g += bands) ++start[g + 1];
    }
    for (int g = lo; g <= hi; ++g) start[g + 1] += start[g];
    items.resize(start[hi + 1]);
    uint32_t fill[kGroups];
    std::memcpy(fill + lo, start + lo, sizeof(uint32_t) * size_t(hi - lo + 1));
    for (uint32_t t = from; t != to; ++t) {
        uint32_t gr = m_groups[t % kCmds];
        for (int g = first(int(gr & 0xFFFF)), g1 = int(gr >> 16); g <= g1; g += bands) items[fill[g]++] = t;
    }
    uint64_t n = 0;
    for (int g = lo; g <= hi; ++g)
        for (uint32_t i = start[g]; i < start[g + 1]; ++i) {
            const Cmd& c = m_cmds[items[i] % kCmds];
            n += Rasterize(m_mem, m_states[c.slot], c.v, c.n, c.kind, g * 8, g * 8 + 7);
        }
    return n;
}

void GsCore::Publish(bool force) {
    if (m_band.empty() || (m_hold && !force)) return;
    m_unpublished = 0;
    m_head.store(m_next);
    if (m_sleepers.load()) {
        m_signal.fetch_add(1);
        m_signal.notify_all();
    }
}

void GsCore::WaitBands(uint32_t seq) {
    if (m_band.empty()) {
        // No bands: the driving thread draws the queue itself.
        if (m_done != m_next) m_pixels += RunBatch(m_done, m_next, 0, 1, m_items);
        m_done = m_next;
        return;
    }
    if (int32_t(seq - m_head.load(std::memory_order_relaxed)) > 0) Publish(true);
    for (auto& bp : m_band) {
        Band& b = *bp;
        for (int spin = 0;; ++spin) {
            uint32_t t = b.tail.load(std::memory_order_acquire);
            if (int32_t(t - seq) >= 0) break;
            if (spin < 256) {
                __builtin_ia32_pause();
                continue;
            }
            m_waiters.fetch_add(1);
            t = b.tail.load();
            if (int32_t(t - seq) < 0) b.tail.wait(t);
            m_waiters.fetch_sub(1);
        }
    }
}

void GsCore::Drain() {
    if (!m_queued) return;
    WaitBands(m_next);
    for (auto& b : m_band) {
        m_pixels += b->pixels - b->taken;
        b->taken = b->pixels;
    }
    m_queued = false;
    m_nwrites = m_nreads = 0;
    m_tracked = false;
}

void GsCore::BandLoop(Band& b) {
    MarkHostThread();  // a chip's helper: never console code
    uint32_t t = b.tail.load(std::memory_order_relaxed);
    const int bands = m_bands;
    for (;;) {
        uint32_t h = m_head.load(std::memory_order_acquire);
        if (h == t) {
            if (m_stop.load()) return;
            bool more = false;
            for (int spin = 0; spin < 2000 && !more; ++spin) {
                __builtin_ia32_pause();
                more = m_head.load(std::memory_order_relaxed) != t || m_stop.load(std::memory_order_relaxed);
            }
            if (more) continue;
            uint32_t sig = m_signal.load();
            m_sleepers.fetch_add(1);
            if (m_head.load() == t && !m_stop.load()) m_signal.wait(sig);
            m_sleepers.fetch_sub(1);
            continue;
        }
        uint32_t end = h - t > 1024 ? t + 1024 : h;
        b.pixels += RunBatch(t, end, b.index, bands, b.items);
        t = end;
        b.tail.store(t);
        if (m_waiters.load()) b.tail.notify_all();
    }
}

void GsCore::StopBands() {
    Drain();
    if (m_band.empty()) return;
    m_stop.store(true);
    m_signal.fetch_add(1);
    m_signal.notify_all();
    for (auto& b : m_band) b->thread.join();
    m_band.clear();
    m_stop.store(false);
}

void GsCore::SetBands(int threads) {
    int n = std::clamp(threads, 1, 16);
    StopBands();
    m_bands = n;
    m_done = m_room = m_next;
    m_head.store(m_next);
    m_unpublished = 0;
    if (n == 1) return;
    for (int i = 0; i < n; ++i) {
        auto b = std::make_unique<Band>();
        b->index = i;
        b->tail.store(m_next);
        m_band.push_back(std::move(b));
    }
    for (auto& b : m_band) {
        Band* p = b.get();
        p->thread = std::thread([this, p] { BandLoop(*p); });
    }
}

// ---- Image transfers ----------------------------------------------------------------------------

void GsCore::StartTransfer() {
    Drain();
    m_trxDir = Bits(m_regs[TRXDIR], 0, 2);
    m_trxX = m_trxY = 0;
    m_bitBuffer = 0;
    m_bitCount = 0;
    uint64_t reg = m_regs[TRXREG];
    m_trxTotal = Bits(reg, 0, 12) * Bits(reg, 32, 12);
    m_trxDone = 0;
    if (m_trxDir == 2) {
        LocalToLocal();
        m_trxDir = 3;
    }
}

void GsCore::WriteImage(uint64_t data) {
    if (m_trxDir != 0 || m_trxDone >= m_trxTotal) return;
    Drain();
    uint64_t bb = m_regs[BITBLTBUF], pos = m_regs[TRXPOS], reg = m_regs[TRXREG];
    uint32_t dbp = Bits(bb, 32, 14), dbw = Bits(bb, 48, 6), dpsm = Bits(bb, 56, 6);
    uint32_t dx = Bits(pos, 32, 11), dy = Bits(pos, 48, 11);
    uint32_t rrw = Bits(reg, 0, 12);
    int bpp = BitsPerPixel(dpsm);
    if (bpp == 0 || rrw == 0) return;
    // 64 bits arrive at a time; 24-bit pixels straddle the words.
    int have = 64;
    while (have > 0 && m_trxDone < m_trxTotal) {
        int need = bpp - m_bitCount;
        int take = std::min(need, have);
        uint64_t bits = (data >> (64 - have)) & ((take == 64) ? ~0ull : ((1ull << take) - 1));
        m_bitBuffer |= bits << m_bitCount;
        m_bitCount += take;
        have -= take;
        if (m_bitCount == bpp) {
            m_mem.Write(dpsm, dbp, dbw, int((dx + m_trxX) & 2047), int((dy + m_trxY) & 2047),
                        uint32_t(m_bitBuffer));
            m_bitBuffer = 0;
            m_bitCount = 0;
            ++m_trxDone;
            if (++m_trxX == rrw) {
                m_trxX = 0;
                ++m_trxY;
            }
        }
    }
}

uint32_t GsCore::PendingReadQuadwords() const {
    if (m_trxDir != 1) return 0;
    int bpp = BitsPerPixel(Bits(m_regs[BITBLTBUF], 24, 6));
    uint64_t bits = uint64_t(m_trxTotal - m_trxDone) * uint64_t(bpp);
    return uint32_t((bits + 127) / 128);
}

uint32_t GsCore::ReadTransfer(uint8_t* out, uint32_t quadwords) {
    if (m_trxDir != 1) return 0;
    Drain();
    uint64_t bb = m_regs[BITBLTBUF], pos = m_regs[TRXPOS], reg = m_regs[TRXREG];
    uint32_t sbp = Bits(bb, 0, 14), sbw = Bits(bb, 16, 6), spsm = Bits(bb, 24, 6);
    uint32_t sx = Bits(pos, 0, 11), sy = Bits(pos, 16, 11);
    uint32_t rrw = Bits(reg, 0, 12);
    int bpp = BitsPerPixel(spsm);
    if (bpp == 0 || rrw == 0) return 0;
    uint32_t done = 0;
    while (done < quadwords && m_trxDone < m_trxTotal) {
        uint64_t words[2] = {0, 0};
        for (int w = 0; w < 2; ++w) {
            int filled = 0;
            uint64_t word = 0;
            while (filled < 64) {
                if (m_bitCount == 0) {
                    if (m_trxDone >= m_trxTotal) break;
                    m_bitBuffer =
                        m_mem.Read(spsm, sbp, sbw, int((sx + m_trxX) & 2047), int((sy + m_trxY) & 2047));
                    m_bitCount = bpp;
                    ++m_trxDone;
                    if (++m_trxX == rrw) {
                        m_trxX = 0;
                        ++m_trxY;
                    }
                }
                int take = std::min(m_bitCount, 64 - filled);
                word |= (m_bitBuffer & ((take == 64) ? ~0ull : ((1ull << take) - 1))) << filled;
                m_bitBuffer >>= take;
                m_bitCount -= take;
                filled += take;
            }
            words[w] = word;
        }
        std::memcpy(out + 16 * done, words, 16);
        ++done;
    }
    if (m_trxDone >= m_trxTotal && m_bitCount == 0) m_trxDir = 3;
    return done;
}

void GsCore::LocalToLocal() {
    uint64_t bb = m_regs[BITBLTBUF], pos = m_regs[TRXPOS], reg = m_regs[TRXREG];
    uint32_t sbp = Bits(bb, 0, 14), sbw = Bits(bb, 16, 6), spsm = Bits(bb, 24, 6);
    uint32_t dbp = Bits(bb, 32, 14), dbw = Bits(bb, 48, 6), dpsm = Bits(bb, 56, 6);
    uint32_t sx = Bits(pos, 0, 11), sy = Bits(pos, 16, 11);
    uint32_t dx = Bits(pos, 32, 11), dy = Bits(pos, 48, 11);
    uint32_t w = Bits(reg, 0, 12), h = Bits(reg, 32, 12);
    std::vector<uint32_t> tmp(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            tmp[y * w + x] = m_mem.Read(spsm, sbp, sbw, int((sx + x) & 2047), int((sy + y) & 2047));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            m_mem.Write(dpsm, dbp, dbw, int((dx + x) & 2047), int((dy + y) & 2047), tmp[y * w + x]);
}

}  // namespace sdk::gs
