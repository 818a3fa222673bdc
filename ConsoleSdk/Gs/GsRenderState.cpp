// Render states: the draw state a primitive reads, prepared from the registers when one of them
// changes, with the memory it touches; and the CLUT loads.
#include "ConsoleSdk/Gs/GsCore.h"

#include <algorithm>

#include "ConsoleSdk/Gs/GsCoreInternal.h"

namespace sdk::gs {

using namespace core;

GsCore::Range core::BlockRange(uint32_t psm, uint32_t bp, uint32_t bw, int x0, int x1, int y0, int y1,
                               uint32_t key) {
    int pw = 64, ph = 32, bkw = 8, bkh = 8;
    uint32_t bwp = detail::Bw(bw);
    uint32_t (*block)(int x, int y) = [](int x, int y) { return LocalMemory::Offset32(0, 1, x, y) >> 8; };
    switch (psm) {
        case PSMZ32:
        case PSMZ24:
            block = [](int x, int y) { return LocalMemory::OffsetZ32(0, 1, x, y) >> 8; };
            break;
        case PSMCT16:
            ph = 64, bkw = 16;
            block = [](int x, int y) { return LocalMemory::Offset16(0, 1, x, y) >> 8; };
            break;
        case PSMCT16S:
            ph = 64, bkw = 16;
            block = [](int x, int y) { return LocalMemory::Offset16S(0, 1, x, y) >> 8; };
            break;
        case PSMZ16:
        case PSMZ16S:
            ph = 64, bkw = 16;
            block = [](int x, int y) { return LocalMemory::OffsetZ16(0, 1, x, y) >> 8; };
            break;
        case PSMT8:
            pw = 128, ph = 64, bkw = 16, bkh = 16, bwp = detail::Bw2(bw);
            block = [](int x, int y) { return LocalMemory::Offset8(0, 2, x, y) >> 8; };
            break;
        case PSMT4:
            pw = 128, ph = 128, bkw = 32, bkh = 16, bwp = detail::Bw2(bw);
            block = [](int x, int y) { return LocalMemory::Nibble4(0, 2, x, y) >> 9; };
            break;
        default:
            break;
    }
    const int px0 = x0 / pw, px1 = x1 / pw, py0 = y0 / ph, py1 = y1 / ph;
    // The least and greatest block of the corner pages' parts the rectangle covers. Wider than
    // the buffer, pages of two rows share numbers: their corner pages are taken whole.
    uint32_t first = 0, last = 31;
    if (uint32_t(px1) < bwp) {
        auto blocks = [&](int u0, int u1, int v0, int v1, bool least) {
            uint32_t b = least ? 31 : 0;
            for (int v = v0 - v0 % bkh; v <= v1; v += bkh)
                for (int u = u0 - u0 % bkw; u <= u1; u += bkw)
                    b = least ? std::min(b, block(u, v)) : std::max(b, block(u, v));
            return b;
        };
        first = blocks(x0 % pw, px1 == px0 ? x1 % pw : pw - 1, y0 % ph, py1 == py0 ? y1 % ph : ph - 1, true);
        last = blocks(px1 == px0 ? x0 % pw : 0, x1 % pw, py1 == py0 ? y0 % ph : 0, y1 % ph, false);
    }
    const uint64_t base = uint64_t(bp) * 256;
    const uint64_t lo = base + (uint64_t(py0) * bwp + uint64_t(px0)) * 8192 + first * 256;
    const uint64_t hi = base + (uint64_t(py1) * bwp + uint64_t(px1)) * 8192 + (last + 1) * 256;
    // Past the end of memory the buffer wraps onto other pixels: never banded.
    if (hi > LocalMemory::kSize) return {0, ~0u, key};
    return {uint32_t(lo), uint32_t(hi), key};
}

namespace {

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
    s.fbRange = BlockRange(s.fpsm, s.fbp, s.fbw, s.scx0, s.scx1, s.scy0, s.scy1,
                           s.fbp | s.fbw << 14 | s.fpsm << 20 | 1u << 30);
    if (s.fbRange.hi == ~0u) s.bandSafe = false;
    if (s.zte) {
        s.zRange = BlockRange(s.zpsm, s.zbp, s.fbw, s.scx0, s.scx1, s.scy0, s.scy1,
                              s.zbp | s.fbw << 14 | s.zpsm << 20 | 2u << 30);
        if (s.zRange.hi == ~0u || Overlaps(s.zRange, s.fbRange)) s.bandSafe = false;
    }
    if (s.tme) {
        uint32_t lo = ~0u, hi = 0;
        for (uint32_t level = 0; level <= s.mxl; ++level) {
            int w = std::max(1, (1 << s.tw) >> level), h = std::max(1, (1 << s.th) >> level);
            int umax = s.wms >= 2 ? std::max(w - 1, 1023) : w - 1;
            int vmax = s.wmt >= 2 ? std::max(h - 1, 1023) : h - 1;
            GsCore::Range r = BlockRange(s.tpsm, s.tbp[level], s.tbw[level], 0, umax, 0, vmax, 0);
            lo = std::min(lo, r.lo), hi = std::max(hi, r.hi);
        }
        s.texRange = {lo, hi, 0};
        if (hi == ~0u || Overlaps(s.texRange, s.fbRange) || (s.zte && Overlaps(s.texRange, s.zRange)))
            s.bandSafe = false;
    }
}

}  // namespace

void GsCore::PrepareState(DrawState& s) {
    s.lin = nullptr;  // attached at the state's first draw
    s.linEntry = -1;
    s.mipReady = false;
    for (int l = 0; l < 7; ++l) s.mipEntry[l] = -1;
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
    s.nearest0 = s.linear0 = false;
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
        s.linear0 = s.singleFilter && s.mmagLinear;
    }
    ComputeRanges(s);
    const bool z32 = !s.zte || s.zpsm == PSMZ32 || s.zpsm == PSMZ24;
    const bool tests =
        m_fastSpans && s.bandSafe && s.fpsm == PSMCT32 && s.fbmsk == 0 && z32 && (!s.abe || !s.pabe);
    const bool spans = tests && !s.date;
    const bool plain = spans && !s.fge && !s.ate;
    s.fastSpan = plain && (!s.tme || (s.nearest0 && s.tfx <= 1));
    s.linearSpan = plain && s.tme && s.linear0 && s.tfx <= 1;
    s.wideSpan = s.fastSpan && m_wideSpans;
    s.wideLanes = m_wideSpans;
    // Fog, the destination alpha test and an alpha test whose failures keep the pixel (or that
    // always passes) fold into the triangles' spans; the other failure modes write half a pixel
    // and stay general.
    const bool tested = tests && !plain && (!s.ate || s.afail == 0 || s.atst == 1);
    s.testedSpan = tested && (!s.tme || ((s.nearest0 || s.linear0) && s.tfx <= 1));
    // Mipmapped perspective triangles, bilinear on the nearest level, eight pixels at a time.
    const bool mip = s.tme && !s.fst && !s.singleFilter && s.mmin == 4 && s.mmagLinear && s.mxl >= 1 &&
                     s.tfx <= 1 && m_wideSpans;
    s.mipSpan = mip && (plain || tested);
    s.mipTested = mip && tested;
    // Every bit of the frame masked (a depth-only clear): the pixels test and write depth alone.
    bool masked;
    if (s.fb16)
        masked = (To16(s.fbmsk) | ((s.fbmsk & 0x80000000u) ? 0x8000u : 0u)) == 0xFFFFu;
    else if (s.fpsm == PSMCT24 || s.fpsm == PSMZ24)
        masked = (s.fbmsk & 0xFFFFFFu) == 0xFFFFFFu;
    else
        masked = s.fbmsk == 0xFFFFFFFFu;
    s.fbOff = m_fastSpans && s.bandSafe && masked && !s.ate && !s.date && z32;
}

bool GsCore::LoadClut(uint64_t tex0) {
    uint32_t psm = Bits(tex0, 20, 6);
    uint32_t cld = Bits(tex0, 61, 3);
    if (!IsClutFormat(psm) || cld == 0) return false;
    uint32_t cbp = Bits(tex0, 37, 14);
    {
        // The palette is read now: queued primitives drawing over it come first.
        const uint32_t lo = cbp * 256, hi = lo + 8192;
        if (hi > LocalMemory::kSize)
            Drain();
        else
            WaitForMemory(Range{lo, hi, 0}, false);
    }
    switch (cld) {
        case 2:
            m_cbp0 = cbp;
            break;
        case 3:
            m_cbp1 = cbp;
            break;
        case 4:
            if (cbp == m_cbp0) return false;
            m_cbp0 = cbp;
            break;
        case 5:
            if (cbp == m_cbp1) return false;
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
    return true;
}
}  // namespace sdk::gs
