#include "ConsoleSdk/Gs/GsCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/KernelHost.h"

namespace sdk::gs {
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

GsCore::GsCore() { Reset(); }

void GsCore::Reset() {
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
    std::memcpy(m_regs, regs, sizeof m_regs);
    m_prim = m_regs[PRIM];
    m_count = 0;
    m_trxDir = 3;
}

void GsCore::SetBands(int threads) { m_bands = std::clamp(threads, 1, 16); }

uint64_t GsCore::TakeEvents() {
    uint64_t e = m_events;
    m_events = 0;
    return e;
}

void GsCore::Write(uint8_t reg, uint64_t v) {
    switch (reg) {
        case PRIM:
            m_regs[PRIM] = v;
            m_prim = v;
            m_count = 0;
            return;
        case PRMODE:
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
            m_regs[reg] = v;
            LoadClut(v);
            return;
        case TEX2_1:
        case TEX2_2: {
            // TEX2 replaces TEX0's format and CLUT fields.
            uint8_t t0 = reg == TEX2_1 ? TEX0_1 : TEX0_2;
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
    s.colclamp = m_regs[COLCLAMP] & 1;
    s.fba = m_regs[FBA_1 + c] & 1;
    s.dthe = (m_regs[DTHE] & 1) && (s.fpsm == PSMCT16 || s.fpsm == PSMCT16S);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            int v = Bits(m_regs[DIMX], y * 16 + x * 4, 3);
            s.dimx[y][x] = int8_t(v >= 4 ? v - 8 : v);
        }

    uint64_t sc = m_regs[SCISSOR_1 + c];
    s.scx0 = Bits(sc, 0, 11), s.scx1 = Bits(sc, 16, 11);
    s.scy0 = Bits(sc, 32, 11), s.scy1 = Bits(sc, 48, 11);
    s.scanmsk = m_regs[SCANMSK] & 3;
    s.fogcol = uint32_t(m_regs[FOGCOL] & 0xFFFFFF);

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
    }
}

void GsCore::LoadClut(uint64_t tex0) {
    uint32_t psm = Bits(tex0, 20, 6);
    uint32_t cld = Bits(tex0, 61, 3);
    if (!IsClutFormat(psm) || cld == 0) return;
    uint32_t cbp = Bits(tex0, 37, 14);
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

inline uint32_t Texel(const LocalMemory& m, const GsCore::DrawState& s, int level, int u, int v) {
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

struct Frag {
    int r, g, b, a;
    uint32_t z;
    int f;
};

// The pixel pipeline, specialised on the features that cost most when decided per pixel.
template <bool TME, bool ZTE, bool ABE>
struct Span {
    static inline bool Pixel(LocalMemory& m, const GsCore::DrawState& s, int x, int y, Frag fr, float u,
                             float v, float q) {
        if (s.scanmsk >= 2 && ((y & 1) == int(s.scanmsk & 1 ? 0 : 1))) return false;
        int r = fr.r, g = fr.g, b = fr.b, a = fr.a;
        if constexpr (TME) {
            uint32_t t = Sample(m, s, u, v, q);
            int tr = t & 255, tg = (t >> 8) & 255, tb = (t >> 16) & 255, ta = t >> 24;
            switch (s.tfx) {
                case 0:  // MODULATE
                    r = std::min(255, (r * tr) >> 7), g = std::min(255, (g * tg) >> 7);
                    b = std::min(255, (b * tb) >> 7);
                    if (s.tcc) a = std::min(255, (a * ta) >> 7);
                    break;
                case 1:  // DECAL
                    r = tr, g = tg, b = tb;
                    if (s.tcc) a = ta;
                    break;
                case 2:  // HIGHLIGHT
                case 3:  // HIGHLIGHT2
                    r = std::min(255, ((r * tr) >> 7) + a), g = std::min(255, ((g * tg) >> 7) + a);
                    b = std::min(255, ((b * tb) >> 7) + a);
                    if (s.tcc) a = s.tfx == 2 ? std::min(255, ta + a) : ta;
                    break;
            }
        }
        if (s.fge) {
            int f = fr.f;
            r = (f * r + (255 - f) * int(s.fogcol & 255)) >> 8;
            g = (f * g + (255 - f) * int((s.fogcol >> 8) & 255)) >> 8;
            b = (f * b + (255 - f) * int((s.fogcol >> 16) & 255)) >> 8;
        }
        bool writeFb = true, writeZ = !s.zmsk, writeA = true;
        if (s.ate) {
            bool pass;
            switch (s.atst) {
                case 0:
                    pass = false;
                    break;
                case 1:
                    pass = true;
                    break;
                case 2:
                    pass = uint32_t(a) < s.aref;
                    break;
                case 3:
                    pass = uint32_t(a) <= s.aref;
                    break;
                case 4:
                    pass = uint32_t(a) == s.aref;
                    break;
                case 5:
                    pass = uint32_t(a) >= s.aref;
                    break;
                case 6:
                    pass = uint32_t(a) > s.aref;
                    break;
                default:
                    pass = uint32_t(a) != s.aref;
                    break;
            }
            if (!pass) {
                switch (s.afail) {
                    case 0:
                        return false;  // KEEP
                    case 1:
                        writeZ = false;
                        break;  // FB_ONLY
                    case 2:
                        writeFb = false;
                        break;  // ZB_ONLY
                    default:
                        writeZ = false, writeA = false;  // RGB_ONLY
                }
            }
        }
        bool fb16 = s.fpsm == PSMCT16 || s.fpsm == PSMCT16S;
        uint32_t foff = 0, dst = 0;
        bool haveDst = false;
        auto readDst = [&] {
            if (haveDst) return;
            if (fb16) {
                foff = s.fpsm == PSMCT16 ? LocalMemory::Offset16(s.fbp, s.fbw, x, y)
                                         : LocalMemory::Offset16S(s.fbp, s.fbw, x, y);
                uint32_t c = m.Read16(foff);
                dst = Expand16(c, 0, 0x80, false);
            } else {
                foff = IsZ(s.fpsm) ? LocalMemory::OffsetZ32(s.fbp, s.fbw, x, y)
                                   : LocalMemory::Offset32(s.fbp, s.fbw, x, y);
                dst = m.Read32(foff);
                if (s.fpsm == PSMCT24 || s.fpsm == PSMZ24) dst = (dst & 0xFFFFFF) | 0x80000000u;
            }
            haveDst = true;
        };
        if (s.date) {
            readDst();
            bool msb = fb16 ? (dst >> 31) != 0 : ((dst >> 31) & 1) != 0;
            if (msb != s.datm) return false;
        }
        if constexpr (ZTE) {
            uint32_t zoff = s.zpsm == PSMZ32 || s.zpsm == PSMZ24 ? LocalMemory::OffsetZ32(s.zbp, s.fbw, x, y)
                                                                 : LocalMemory::OffsetZ16(s.zbp, s.fbw, x, y);
            uint32_t z = std::min(fr.z, s.zmax);
            uint32_t stored = s.zmax == 0xFFFFu ? m.Read16(zoff) : (m.Read32(zoff) & s.zmax);
            bool pass;
            switch (s.ztst) {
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
                if (s.zmax == 0xFFFFu)
                    m.Write16(zoff, uint16_t(z));
                else if (s.zmax == 0xFFFFFFu)
                    m.Write32(zoff, (m.Read32(zoff) & 0xFF000000u) | z);
                else
                    m.Write32(zoff, z);
            }
        }
        if (!writeFb) return true;
        if constexpr (ABE) {
            if (!s.pabe || (a & 0x80)) {
                readDst();
                int dr = dst & 255, dg = (dst >> 8) & 255, db = (dst >> 16) & 255, da = int(dst >> 24);
                auto sel = [&](uint32_t which, int cs, int cd) {
                    return which == 0 ? cs : (which == 1 ? cd : 0);
                };
                int c = s.bc == 0 ? a : (s.bc == 1 ? da : int(s.fix));
                r = (((sel(s.ba, r, dr) - sel(s.bb, r, dr)) * c) >> 7) + sel(s.bd, r, dr);
                g = (((sel(s.ba, g, dg) - sel(s.bb, g, dg)) * c) >> 7) + sel(s.bd, g, dg);
                b = (((sel(s.ba, b, db) - sel(s.bb, b, db)) * c) >> 7) + sel(s.bd, b, db);
            }
        }
        if (s.dthe) {
            int d = s.dimx[y & 3][x & 3];
            r += d, g += d, b += d;
        }
        if (s.colclamp)
            r = Clamp255(r), g = Clamp255(g), b = Clamp255(b);
        else
            r &= 255, g &= 255, b &= 255;
        uint32_t out = Pack(r, g, b, a & 255);
        if (s.fba) out |= 0x80000000u;
        uint32_t mask = s.fbmsk;
        if (!writeA) mask |= 0xFF000000u;
        if (fb16) {
            uint32_t o16 = To16(out);
            uint32_t m16 = To16(mask) | ((mask & 0x80000000u) ? 0x8000u : 0u);
            if (!haveDst)
                foff = s.fpsm == PSMCT16 ? LocalMemory::Offset16(s.fbp, s.fbw, x, y)
                                         : LocalMemory::Offset16S(s.fbp, s.fbw, x, y);
            uint32_t old = m16 ? m.Read16(foff) : 0;
            m.Write16(foff, uint16_t((old & m16) | (o16 & ~m16)));
        } else {
            if (!haveDst)
                foff = IsZ(s.fpsm) ? LocalMemory::OffsetZ32(s.fbp, s.fbw, x, y)
                                   : LocalMemory::Offset32(s.fbp, s.fbw, x, y);
            if (s.fpsm == PSMCT24 || s.fpsm == PSMZ24) mask |= 0xFF000000u;
            if (mask) {
                uint32_t old = m.Read32(foff);
                out = (old & mask) | (out & ~mask);
            }
            m.Write32(foff, out);
        }
        return true;
    }
};

namespace {

using PixelFn = bool (*)(LocalMemory&, const GsCore::DrawState&, int, int, Frag, float, float, float);

// A sprite's rows with the pixel pipeline inlined.
template <bool TME, bool ZTE, bool ABE>
uint64_t SpriteRowsT(LocalMemory& m, const GsCore::DrawState& s, int r0, int r1, int cx0, int cx1, Frag f,
                     float ua, float du, float va, float dv, int ax, int topy, float q) {
    uint64_t n = 0;
    for (int y = r0; y <= r1; ++y) {
        float v = va + dv * (float(y * 16 - topy) / 16.0f);
        float u = ua + du * (float(cx0 * 16 - ax) / 16.0f);
        for (int x = cx0; x <= cx1; ++x, u += du)
            if (Span<TME, ZTE, ABE>::Pixel(m, s, x, y, f, u, v, q)) ++n;
    }
    return n;
}
using SpriteRowsFn = uint64_t (*)(LocalMemory&, const GsCore::DrawState&, int, int, int, int, Frag, float,
                                  float, float, float, int, int, float);
SpriteRowsFn SelectSpriteRows(const GsCore::DrawState& s) {
    static constexpr SpriteRowsFn table[8] = {
        &SpriteRowsT<false, false, false>, &SpriteRowsT<false, false, true>, &SpriteRowsT<false, true, false>,
        &SpriteRowsT<false, true, true>,   &SpriteRowsT<true, false, false>, &SpriteRowsT<true, false, true>,
        &SpriteRowsT<true, true, false>,   &SpriteRowsT<true, true, true>,
    };
    return table[(s.tme ? 4 : 0) | (s.zte ? 2 : 0) | (s.abe ? 1 : 0)];
}

PixelFn SelectPixel(const GsCore::DrawState& s) {
    static constexpr PixelFn table[8] = {
        &Span<false, false, false>::Pixel, &Span<false, false, true>::Pixel, &Span<false, true, false>::Pixel,
        &Span<false, true, true>::Pixel,   &Span<true, false, false>::Pixel, &Span<true, false, true>::Pixel,
        &Span<true, true, false>::Pixel,   &Span<true, true, true>::Pixel,
    };
    return table[(s.tme ? 4 : 0) | (s.zte ? 2 : 0) | (s.abe ? 1 : 0)];
}

// Texture coordinates of a vertex: texels (UV) or S, T and Q (STQ).
struct TexCoord {
    float s, t, q;
};
TexCoord Coord(const GsCore::Vertex& v, const GsCore::DrawState& s) {
    if (s.fst) return {float(v.u) / 16.0f, float(v.v) / 16.0f, 1.0f};
    return {v.s, v.t, v.q};
}

}  // namespace

// ---- Primitives ---------------------------------------------------------------------------------

void GsCore::DrawPrim(const Vertex* v, int n, int kind) {
    static thread_local DrawState s;
    PrepareState(s);
    switch (kind) {
        case kPoint:
            DrawPoint(v[0], s);
            break;
        case kLine:
        case kLineStrip:
            DrawLine(v[0], v[1], s, false);
            break;
        case kSprite:
            DrawSprite(v[0], v[1], s);
            break;
        default:
            if (n == 3) DrawTriangle(v[0], v[1], v[2], s);
            break;
    }
}

void GsCore::DrawPoint(const Vertex& a, const DrawState& s) {
    int x = (a.x + 8) >> 4, y = (a.y + 8) >> 4;
    if (x < s.scx0 || x > s.scx1 || y < s.scy0 || y > s.scy1) return;
    TexCoord tc = Coord(a, s);
    float tw = float(1 << s.tw), th = float(1 << s.th);
    float u = s.fst ? tc.s : tc.s / tc.q * tw, v = s.fst ? tc.t : tc.t / tc.q * th;
    Frag f{a.r, a.g, a.b, a.a, a.z, a.f};
    if (SelectPixel(s)(m_mem, s, x, y, f, u, v, tc.q)) ++m_pixels;
}

void GsCore::DrawLine(const Vertex& a, const Vertex& b, const DrawState& s, bool) {
    PixelFn px = SelectPixel(s);
    int dx = b.x - a.x, dy = b.y - a.y;
    int steps = std::max(std::abs(dx), std::abs(dy)) >> 4;
    if (steps == 0) steps = 1;
    TexCoord ta = Coord(a, s), tb = Coord(b, s);
    float tw = float(1 << s.tw), th = float(1 << s.th);
    for (int i = 0; i < steps; ++i) {
        float t = float(i) / float(steps);
        int x = (a.x + int(float(dx) * t) + 8) >> 4, y = (a.y + int(float(dy) * t) + 8) >> 4;
        if (x < s.scx0 || x > s.scx1 || y < s.scy0 || y > s.scy1) continue;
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
        if (px(m_mem, s, x, y, f, u, v, q)) ++m_pixels;
    }
}

void GsCore::DrawSprite(const Vertex& a0, const Vertex& b0, const DrawState& s) {
    const Vertex& a = a0.x <= b0.x ? a0 : b0;
    const Vertex& b = a0.x <= b0.x ? b0 : a0;
    int x0 = (a.x + 15) >> 4, x1 = (b.x + 15) >> 4;  // [x0, x1)
    int ya = std::min(a0.y, b0.y), yb = std::max(a0.y, b0.y);
    int y0 = (ya + 15) >> 4, y1 = (yb + 15) >> 4;
    const Vertex& top = a0.y <= b0.y ? a0 : b0;
    const Vertex& bot = a0.y <= b0.y ? b0 : a0;
    int cx0 = std::max(x0, s.scx0), cx1 = std::min(x1 - 1, s.scx1);
    int cy0 = std::max(y0, s.scy0), cy1 = std::min(y1 - 1, s.scy1);
    if (cx0 > cx1 || cy0 > cy1) return;
    Frag f{b0.r, b0.g, b0.b, b0.a, b0.z, b0.f};  // a sprite takes the last vertex's values
    TexCoord ta = Coord(a, s), tb = Coord(b, s), tt0 = Coord(top, s), tt1 = Coord(bot, s);
    float tw = float(1 << s.tw), th = float(1 << s.th);
    // Texture coordinates are linear across the sprite (Q of the last vertex).
    float q = Coord(b0, s).q;
    float ua = s.fst ? ta.s : ta.s / q * tw, ub = s.fst ? tb.s : tb.s / q * tw;
    float va = s.fst ? tt0.t : tt0.t / q * th, vb = s.fst ? tt1.t : tt1.t / q * th;
    float du = b.x != a.x ? (ub - ua) / float(b.x - a.x) * 16.0f : 0.0f;
    float dv = bot.y != top.y ? (vb - va) / float(bot.y - top.y) * 16.0f : 0.0f;
    SpriteRowsFn spriteRows = SelectSpriteRows(s);
    auto rows = [&](int r0, int r1) {
        return spriteRows(m_mem, s, r0, r1, cx0, cx1, f, ua, du, va, dv, a.x, top.y, q);
    };
    int height = cy1 - cy0 + 1;
    if (m_bands > 1 && height >= 64 && (cx1 - cx0) >= 64) {
        // Scanline bands on worker threads; bands are whole 8-row groups, so no pixel is shared.
        int bands = m_bands;
        std::vector<std::thread> workers;
        std::vector<uint64_t> counts(size_t(bands), 0);
        int per = ((height + bands - 1) / bands + 7) & ~7;
        for (int i = 0; i < bands; ++i) {
            int r0 = cy0 + i * per, r1 = std::min(cy1, r0 + per - 1);
            if (r0 > r1) break;
            workers.emplace_back([&, i, r0, r1] {
                MarkHostThread();  // a chip's helper: never console code
                counts[size_t(i)] = rows(r0, r1);
            });
        }
        for (auto& w : workers) w.join();
        for (uint64_t c : counts) m_pixels += c;
        return;
    }
    m_pixels += rows(cy0, cy1);
}

void GsCore::DrawTriangle(const Vertex& v0, const Vertex& v1, const Vertex& v2, const DrawState& s) {
    // Edge functions in 1/16 pixel; sample points at whole pixels.
    int64_t x0 = v0.x, y0 = v0.y, x1 = v1.x, y1 = v1.y, x2 = v2.x, y2 = v2.y;
    int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (area == 0) return;
    const Vertex* p[3] = {&v0, &v1, &v2};
    if (area < 0) {
        std::swap(p[1], p[2]);
        std::swap(x1, x2);
        std::swap(y1, y2);
        area = -area;
    }
    int minx = int(std::min({x0, x1, x2}) + 15) >> 4, maxx = int(std::max({x0, x1, x2}) - 1) >> 4;
    int miny = int(std::min({y0, y1, y2}) + 15) >> 4, maxy = int(std::max({y0, y1, y2}) - 1) >> 4;
    minx = std::max(minx, s.scx0), maxx = std::min(maxx, s.scx1);
    miny = std::max(miny, s.scy0), maxy = std::min(maxy, s.scy1);
    if (minx > maxx || miny > maxy) return;

    // Plane equations: attribute = c + dx * (px - x0) + dy * (py - y0), px/py in 1/16 pixel.
    double inv = 1.0 / double(area);
    auto plane = [&](double a0, double a1, double a2, double& dx, double& dy) {
        dx = ((a1 - a0) * double(y2 - y0) - (a2 - a0) * double(y1 - y0)) * inv;
        dy = ((a2 - a0) * double(x1 - x0) - (a1 - a0) * double(x2 - x0)) * inv;
    };
    const Vertex& A = *p[0];
    const Vertex& B = *p[1];
    const Vertex& C = *p[2];
    struct P {
        double c, dx, dy;
    };
    auto mk = [&](double a0, double a1, double a2) {
        P r{a0, 0, 0};
        plane(a0, a1, a2, r.dx, r.dy);
        return r;
    };
    const Vertex& flat = v2;  // flat shading takes the last vertex's colour
    P pr = s.iip ? mk(A.r, B.r, C.r) : P{double(flat.r), 0, 0};
    P pg = s.iip ? mk(A.g, B.g, C.g) : P{double(flat.g), 0, 0};
    P pb = s.iip ? mk(A.b, B.b, C.b) : P{double(flat.b), 0, 0};
    P pa = s.iip ? mk(A.a, B.a, C.a) : P{double(flat.a), 0, 0};
    P pz = mk(A.z, B.z, C.z);
    P pf = mk(A.f, B.f, C.f);
    TexCoord ta = Coord(A, s), tb = Coord(B, s), tc = Coord(C, s);
    P ps = mk(ta.s, tb.s, tc.s), pt = mk(ta.t, tb.t, tc.t), pq = mk(ta.q, tb.q, tc.q);
    float tw = float(1 << s.tw), th = float(1 << s.th);
    PixelFn px = SelectPixel(s);

    // Top-left rule: pixels exactly on a right or bottom edge belong to the neighbour.
    auto bias = [](int64_t ax, int64_t ay, int64_t bx, int64_t by) {
        int64_t dy = by - ay, dx = bx - ax;
        return (dy < 0 || (dy == 0 && dx > 0)) ? 0 : -1;
    };
    int64_t b0 = bias(x1, y1, x2, y2), b1 = bias(x2, y2, x0, y0), b2 = bias(x0, y0, x1, y1);
    auto rows = [&](int r0, int r1) {
        uint64_t n = 0;
        for (int y = r0; y <= r1; ++y) {
            int64_t py = int64_t(y) * 16;
            // Find the span of this row from the three edges.
            int64_t e0 = (x2 - x1) * (py - y1) - (y2 - y1) * (int64_t(minx) * 16 - x1);
            int64_t e1 = (x0 - x2) * (py - y2) - (y0 - y2) * (int64_t(minx) * 16 - x2);
            int64_t e2 = (x1 - x0) * (py - y0) - (y1 - y0) * (int64_t(minx) * 16 - x0);
            int64_t s0 = -(y2 - y1) * 16, s1 = -(y0 - y2) * 16, s2 = -(y1 - y0) * 16;
            double dyy = double(py - y0);
            for (int x = minx; x <= maxx; ++x, e0 += s0, e1 += s1, e2 += s2) {
                if (e0 + b0 < 0 || e1 + b1 < 0 || e2 + b2 < 0) continue;
                double dxx = double(int64_t(x) * 16 - x0);
                Frag f;
                f.r = int(pr.c + pr.dx * dxx + pr.dy * dyy);
                f.g = int(pg.c + pg.dx * dxx + pg.dy * dyy);
                f.b = int(pb.c + pb.dx * dxx + pb.dy * dyy);
                f.a = int(pa.c + pa.dx * dxx + pa.dy * dyy);
                double z = pz.c + pz.dx * dxx + pz.dy * dyy;
                f.z = z <= 0 ? 0u : (z >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(z));
                f.f = std::clamp(int(pf.c + pf.dx * dxx + pf.dy * dyy), 0, 255);
                f.r = Clamp255(f.r), f.g = Clamp255(f.g), f.b = Clamp255(f.b), f.a = Clamp255(f.a);
                float u = 0, v = 0, q = 1;
                if (s.tme) {
                    float ss = float(ps.c + ps.dx * dxx + ps.dy * dyy);
                    float tt = float(pt.c + pt.dx * dxx + pt.dy * dyy);
                    q = float(pq.c + pq.dx * dxx + pq.dy * dyy);
                    if (s.fst) {
                        u = ss, v = tt;
                    } else {
                        u = ss / q * tw, v = tt / q * th;
                    }
                }
                if (px(m_mem, s, x, y, f, u, v, q)) ++n;
            }
        }
        return n;
    };
    int height = maxy - miny + 1;
    if (m_bands > 1 && height >= 64 && (maxx - minx) >= 64) {
        int bands = m_bands;
        std::vector<std::thread> workers;
        std::vector<uint64_t> counts(size_t(bands), 0);
        int per = (height + bands - 1) / bands;
        for (int i = 0; i < bands; ++i) {
            int r0 = miny + i * per, r1 = std::min(maxy, r0 + per - 1);
            if (r0 > r1) break;
            workers.emplace_back([&, i, r0, r1] {
                MarkHostThread();  // a chip's helper: never console code
                counts[size_t(i)] = rows(r0, r1);
            });
        }
        for (auto& w : workers) w.join();
        for (uint64_t c : counts) m_pixels += c;
        return;
    }
    m_pixels += rows(miny, maxy);
}

// ---- Image transfers ----------------------------------------------------------------------------

void GsCore::StartTransfer() {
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
