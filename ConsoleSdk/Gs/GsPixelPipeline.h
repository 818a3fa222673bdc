// The per-pixel pipeline (texture function, fog, tests, blending, dithering, frame and depth writes),
// specialised on the features that cost most when decided per pixel. Included by the primitives'
// unit alone, so that its loops inline whole into the scanline loops.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>

#include "ConsoleSdk/Gs/GsCoreInternal.h"

namespace sdk::gs {
namespace core {

// The sanitized builds check correctness, not speed: forced inlining of the whole pipeline into
// every specialised row loop makes their instrumented unit take minutes to compile (a quarter of
// an hour under the address sanitizer), so there the compiler inlines what it sees fit.
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
#define GS_INLINE inline
#define GS_INLINE_LAMBDA
#else
#define GS_INLINE inline __attribute__((always_inline))
#define GS_INLINE_LAMBDA __attribute__((always_inline))
#endif

using State = GsCore::DrawState;
using Vertex = GsCore::Vertex;

struct Frag {
    int r, g, b, a;
    uint32_t z;
    int f;
};

// int(floor(f)) of a texel coordinate, without the library call.
GS_INLINE int FloorI(float f) {
    f = TexelCoord(f);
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
    bool nearest0, tcc, wide, wideLanes;
    uint32_t tfx, tpsm, tbp0, tbw0, wms, wmt, minu, maxu, minv, maxv, ta0, ta1;
    int tw, th;
    bool aem;
    const uint32_t* clut;
    const uint32_t* lin;  // DrawState::lin
    int linPitch;
    bool mip;  // DrawState::mipReady: every level decoded
    // colour
    bool fge, ate, date, datm, zmsk, pabe, dthe, colclamp, fba, fb16, fb24;
    uint32_t fogcol, atst, aref, afail, zmax, ztst, ba, bb, bc, bd, fix, fbmsk;
    int8_t dimx[4][4];
};

inline Px MakePx(LocalMemory& m, const State& s) {
    Px p;
    p.mem = m.Bytes();
    p.m = &m;
    p.s = &s;
    p.nearest0 = s.nearest0, p.tcc = s.tcc, p.wide = s.wideSpan, p.wideLanes = s.wideLanes, p.tfx = s.tfx,
    p.tpsm = s.tpsm;
    p.tbp0 = s.tbp[0], p.tbw0 = s.tbw[0], p.wms = s.wms, p.wmt = s.wmt;
    p.minu = s.minu, p.maxu = s.maxu, p.minv = s.minv, p.maxv = s.maxv;
    p.ta0 = s.ta0, p.ta1 = s.ta1, p.tw = 1 << s.tw, p.th = 1 << s.th, p.aem = s.aem, p.clut = s.clut;
    p.lin = s.lin, p.linPitch = s.linPitch;
    p.mip = s.mipReady;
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

// Expand16() of four 16-bit values in 32-bit lanes.
GS_INLINE __m128i Expand16x4(__m128i c, uint32_t ta0, uint32_t ta1, bool aem) {
    const __m128i rgb =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi32(c, 3), _mm_set1_epi32(0xF8)),
                                  _mm_and_si128(_mm_slli_epi32(c, 6), _mm_set1_epi32(0xF800))),
                     _mm_and_si128(_mm_slli_epi32(c, 9), _mm_set1_epi32(0xF80000)));
    const __m128i top = _mm_cmpeq_epi32(_mm_and_si128(c, _mm_set1_epi32(0x8000)), _mm_set1_epi32(0x8000));
    // Not the top bit: TA0, or 0 for black under AEM.
    __m128i a0 = _mm_set1_epi32(int(ta0 << 24));
    if (aem) a0 = _mm_andnot_si128(_mm_cmpeq_epi32(c, _mm_setzero_si128()), a0);
    const __m128i a =
        _mm_or_si128(_mm_and_si128(top, _mm_set1_epi32(int(ta1 << 24))), _mm_andnot_si128(top, a0));
    return _mm_or_si128(rgb, a);
}

// a + ((b - a) * f >> 8) a 16-bit channel (Lerp()), for a, b in 0..255 and f in 0..256: that is
// (256 a + (b - a) f) >> 8, and so (a (256 - f) + b f) >> 8, whose sum stays under 2^16. fi is
// 256 - f.
GS_INLINE __m128i Lerp16(__m128i a, __m128i b, __m128i f, __m128i fi) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, fi), _mm_mullo_epi16(b, f)), 8);
}

// Four pixels' bilinear blends, exact to Lerp(Lerp(t00, t10, au), Lerp(t01, t11, au), av): the
// texels four packed RGBA8 pixels each, the weights 0..256 in 16-bit lanes, the first two
// pixels' in wu0/wv0 (each weight in its pixel's four lanes), the last two's in wu1/wv1.
GS_INLINE __m128i Blend4(__m128i t00, __m128i t10, __m128i t01, __m128i t11, __m128i wu0, __m128i wu1,
                         __m128i wv0, __m128i wv1) {
    const __m128i zero = _mm_setzero_si128(), c256 = _mm_set1_epi16(256);
    const __m128i iu0 = _mm_sub_epi16(c256, wu0), iu1 = _mm_sub_epi16(c256, wu1);
    const __m128i iv0 = _mm_sub_epi16(c256, wv0), iv1 = _mm_sub_epi16(c256, wv1);
    const __m128i lo =
        Lerp16(Lerp16(_mm_unpacklo_epi8(t00, zero), _mm_unpacklo_epi8(t10, zero), wu0, iu0),
               Lerp16(_mm_unpacklo_epi8(t01, zero), _mm_unpacklo_epi8(t11, zero), wu0, iu0), wv0, iv0);
    const __m128i hi =
        Lerp16(Lerp16(_mm_unpackhi_epi8(t00, zero), _mm_unpackhi_epi8(t10, zero), wu1, iu1),
               Lerp16(_mm_unpackhi_epi8(t01, zero), _mm_unpackhi_epi8(t11, zero), wu1, iu1), wv1, iv1);
    return _mm_packus_epi16(lo, hi);
}

// Two pixels' weights, each in its pixel's four 16-bit lanes.
GS_INLINE __m128i Weights2(int a, int b) {
    return _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(a)), _mm_set1_epi16(int16_t(b)));
}

// Sample()'s bilinear filter of level 0 without a level of detail (DrawState::linear0) for four
// pixels from their top-left texels (iu, iv) and weights (au, av): the same texels, and Lerp()'s
// blends in 16-bit lanes.
GS_INLINE __m128i Bilinear4(const Px& p, const int* iu, const int* iv, const int* au, const int* av) {
    const __m128i wu0 = Weights2(au[0], au[1]), wu1 = Weights2(au[2], au[3]);
    const __m128i wv0 = Weights2(av[0], av[1]), wv1 = Weights2(av[2], av[3]);
    if (p.lin) {
        // The decoded copy: a texel and its right neighbour are one load, the row below a pitch
        // on; its border gives the wrapped or clamped neighbours.
        __m128i q[4], r[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            const int u = p.wms == 0 ? iu[i] & (p.tw - 1) : std::clamp(iu[i], -1, p.tw - 1);
            const int v = p.wmt == 0 ? iv[i] & (p.th - 1) : std::clamp(iv[i], -1, p.th - 1);
            const uint32_t* at = p.lin + ptrdiff_t(v) * p.linPitch + u;
            q[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
            r[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + p.linPitch));
        }
        auto split = [](__m128i a, __m128i b, __m128i c, __m128i d, __m128i& left, __m128i& right)
                         GS_INLINE_LAMBDA {
                             const __m128 x = _mm_castsi128_ps(_mm_unpacklo_epi64(a, b));
                             const __m128 y = _mm_castsi128_ps(_mm_unpacklo_epi64(c, d));
                             left = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)));
                             right = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
                         };
        __m128i t00, t10, t01, t11;
        split(q[0], q[1], q[2], q[3], t00, t10);
        split(r[0], r[1], r[2], r[3], t01, t11);
        return Blend4(t00, t10, t01, t11, wu0, wu1, wv0, wv1);
    }
    // Each pixel's four texels (t00, t10, t01, t11), gathered into vectors from registers: a
    // 16-byte load of four separate stores would wait for them to reach the cache.
    uint32_t t[4][4];
    auto vec = [&](int k) GS_INLINE_LAMBDA {
        return _mm_setr_epi32(int(t[0][k]), int(t[1][k]), int(t[2][k]), int(t[3][k]));
    };
    if (p.tpsm == PSMCT16 || p.tpsm == PSMCT32) {
        // Offsets of the two rows and columns (64-row pages for 16 bits, 32 for 32), shared by
        // the four texels; a repeating texture wraps by a mask.
        const bool c16 = p.tpsm == PSMCT16;
        const uint32_t base = p.tbp0 * 256, pitch = detail::Bw(p.tbw0) * 8192;
        auto gather = [&](int u0, int u1, int v0, int v1, uint32_t* o) GS_INLINE_LAMBDA {
            if (c16) {
                const uint32_t r0 = base + uint32_t(v0 >> 6) * pitch, r1 = base + uint32_t(v1 >> 6) * pitch;
                const uint16_t* tab0 = kSwizzle.ct16[v0 & 63];
                const uint16_t* tab1 = kSwizzle.ct16[v1 & 63];
                o[0] = Load16(p.mem, At(r0, tab0, u0)), o[1] = Load16(p.mem, At(r0, tab0, u1));
                o[2] = Load16(p.mem, At(r1, tab1, u0)), o[3] = Load16(p.mem, At(r1, tab1, u1));
            } else {
                const uint32_t r0 = base + uint32_t(v0 >> 5) * pitch, r1 = base + uint32_t(v1 >> 5) * pitch;
                const uint16_t* tab0 = kSwizzle.ct32[v0 & 31];
                const uint16_t* tab1 = kSwizzle.ct32[v1 & 31];
                o[0] = Load32(p.mem, At(r0, tab0, u0)), o[1] = Load32(p.mem, At(r0, tab0, u1));
                o[2] = Load32(p.mem, At(r1, tab1, u0)), o[3] = Load32(p.mem, At(r1, tab1, u1));
            }
        };
        if (p.wms == 0 && p.wmt == 0) {
            const int um = p.tw - 1, vm = p.th - 1;
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i)
                gather(iu[i] & um, (iu[i] + 1) & um, iv[i] & vm, (iv[i] + 1) & vm, t[i]);
        } else {
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i)
                gather(Wrap(iu[i], p.wms, p.tw, p.minu, p.maxu), Wrap(iu[i] + 1, p.wms, p.tw, p.minu, p.maxu),
                       Wrap(iv[i], p.wmt, p.th, p.minv, p.maxv), Wrap(iv[i] + 1, p.wmt, p.th, p.minv, p.maxv),
                       t[i]);
        }
        if (c16) {
            // The stored values expanded four at a time.
            auto ex = [&](int k) GS_INLINE_LAMBDA { return Expand16x4(vec(k), p.ta0, p.ta1, p.aem); };
            return Blend4(ex(0), ex(1), ex(2), ex(3), wu0, wu1, wv0, wv1);
        }
        return Blend4(vec(0), vec(1), vec(2), vec(3), wu0, wu1, wv0, wv1);
    }
    for (int i = 0; i < 4; ++i) {
        t[i][0] = Texel0(p, iu[i], iv[i]), t[i][1] = Texel0(p, iu[i] + 1, iv[i]);
        t[i][2] = Texel0(p, iu[i], iv[i] + 1), t[i][3] = Texel0(p, iu[i] + 1, iv[i] + 1);
    }
    return Blend4(vec(0), vec(1), vec(2), vec(3), wu0, wu1, wv0, wv1);
}

// The same from coordinates in texels, as Sample() takes them.
GS_INLINE __m128i Bilinear4(const Px& p, const float* u, const float* v) {
    int iu[4], iv[4], au[4], av[4];
    for (int i = 0; i < 4; ++i) {
        const float fu = TexelCoord(u[i]) - 0.5f, fv = TexelCoord(v[i]) - 0.5f;
        // floor() of values inside the 16-bit texel range.
        iu[i] = int(fu), iv[i] = int(fv);
        iu[i] -= float(iu[i]) > fu ? 1 : 0;
        iv[i] -= float(iv[i]) > fv ? 1 : 0;
        au[i] = int((fu - float(iu[i])) * 256.0f), av[i] = int((fv - float(iv[i])) * 256.0f);
    }
    return Bilinear4(p, iu, iv, au, av);
}

// The same from four coordinates in SSE lanes, each lane's texel and weights found by the steps
// above: TexelCoord()'s range, less half a texel, floor and the fraction's 1/256 weight.
GS_INLINE __m128i Bilinear4(const Px& p, __m128 u, __m128 v) {
    alignas(16) int iu[4], iv[4], au[4], av[4];
    auto coord = [](__m128 c, int* whole, int* weight) GS_INLINE_LAMBDA {
        c = _mm_and_ps(c, _mm_cmpord_ps(c, c));  // not a number: 0
        c = _mm_min_ps(_mm_max_ps(c, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
        const __m128 f = _mm_sub_ps(c, _mm_set1_ps(0.5f));
        __m128i w = _mm_cvttps_epi32(f);
        w = _mm_add_epi32(w, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(w), f)));
        const __m128i a =
            _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(f, _mm_cvtepi32_ps(w)), _mm_set1_ps(256.0f)));
        _mm_store_si128(reinterpret_cast<__m128i*>(whole), w);
        _mm_store_si128(reinterpret_cast<__m128i*>(weight), a);
    };
    coord(u, iu, au);
    coord(v, iv, av);
    return Bilinear4(p, iu, iv, au, av);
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
inline PixelFn SelectPixel(const State& s) {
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
inline TexCoord Coord(const Vertex& v, const State& s) {
    if (s.fst) return {float(v.u) / 16.0f, float(v.v) / 16.0f, 1.0f};
    return {v.s, v.t, v.q};
}

}  // namespace core
}  // namespace sdk::gs
