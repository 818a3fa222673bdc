// Primitives: points, lines, sprites and triangles, set up once and drawn a band of scanlines at a
// time through the pixel pipeline. The triangles' sixteen state specialisations are the bulk of the
// code: eight units made by the build include this file with GS_TRIANGLE_UNIT set to 0-7, and each
// compiles two of them (one textured), so that they compile in parallel.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

#include "ConsoleSdk/Gs/GsPixelPipeline.h"

namespace sdk::gs {
namespace core {
#ifndef GS_TRIANGLE_UNIT
thread_local uint64_t t_pathSpans[int(GsCore::Path::kCount)];
#endif
namespace {

#ifndef GS_TRIANGLE_UNIT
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
#endif

struct SpriteSetup {
    int cx0, cx1, cy0, cy1;
    Frag f;
    float ua, du, va, dv, q;
    int ax, topy;
};

// Lanes set in a four-lane mask (the baseline x86-64 has no popcount instruction).
GS_INLINE unsigned Pop4(unsigned m) { return (0x4332322132212110ull >> (4 * (m & 15))) & 15; }

// What the four-pixel spans share: the texture function and blend selectors as lane masks, and
// the depth test's constants.
struct Lanes {
    __m128i zero, rgbMask, aMask, c255, texSel, aCs, aCd, bCs, bCd, dCs, dCd, fix, fba;
    bool tfx0, colclamp, csMinusCd;
    uint32_t bc;
    // depth
    __m128i bias, zmax4, zWrite4;
    bool zAlways, zGe, zGt, zWrite, z24;
    // fog colour (RGB lanes of two pixels), alpha test reference
    __m128i fogc, aref4;
};

GS_INLINE Lanes MakeLanes(const Px& p) {
    Lanes k;
    const __m128i ones = _mm_set1_epi16(-1), zero = _mm_setzero_si128();
    k.zero = zero;
    k.rgbMask = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    k.aMask = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    k.c255 = _mm_set1_epi16(255);
    // Lanes the texture function replaces: RGB, and A with TCC.
    k.texSel = _mm_or_si128(k.rgbMask, p.tcc ? k.aMask : zero);
    // Sources of the blend's A, B, D (Cs, Cd or 0) and C (As, Ad, FIX).
    k.aCs = p.ba == 0 ? ones : zero, k.aCd = p.ba == 1 ? ones : zero;
    k.bCs = p.bb == 0 ? ones : zero, k.bCd = p.bb == 1 ? ones : zero;
    k.dCs = p.bd == 0 ? ones : zero, k.dCd = p.bd == 1 ? ones : zero;
    k.csMinusCd = p.ba == 0 && p.bb == 1 && p.bd == 1;
    k.fix = _mm_set1_epi16(int16_t(p.fix));
    k.fba = _mm_set1_epi32(p.fba ? int(0x80000000u) : 0);
    k.tfx0 = p.tfx == 0, k.colclamp = p.colclamp, k.bc = p.bc;
    k.bias = _mm_set1_epi32(int(0x80000000u));
    k.zmax4 = _mm_set1_epi32(int(p.zmax));
    k.zAlways = p.ztst == 1, k.zGe = p.ztst == 2, k.zGt = p.ztst == 3, k.zWrite = !p.zmsk;
    k.zWrite4 = k.zWrite ? _mm_set1_epi32(-1) : zero;
    k.z24 = p.zmax == 0xFFFFFFu;
    const int16_t fr = int16_t(p.fogcol & 255), fg = int16_t((p.fogcol >> 8) & 255),
                  fb = int16_t((p.fogcol >> 16) & 255);
    k.fogc = _mm_setr_epi16(fr, fg, fb, 0, fr, fg, fb, 0);
    k.aref4 = _mm_set1_epi32(int(p.aref));
    return k;
}

// Colour, texture function, fog and blend of four pixels in 16-bit lanes, exact to Shade():
// vertex colours c, texels t and frame d, each four packed RGBA8 pixels; with FOG, each pixel's
// fog value in its four bytes of `fog`.
template <bool TME, bool ABE, bool FOG = false>
GS_INLINE __m128i Colour4(const Lanes& k, __m128i c, __m128i t, __m128i d,
                          __m128i fog = _mm_setzero_si128()) {
    // Two pixels in each half, written out twice so that both stay in registers.
    auto half = [&](__m128i c16, __m128i t16, __m128i d16, __m128i f16) GS_INLINE_LAMBDA {
        __m128i r = c16;
        if constexpr (TME) {
            __m128i col = k.tfx0 ? _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(c16, t16), 7), k.c255) : t16;
            r = _mm_or_si128(_mm_and_si128(col, k.texSel), _mm_andnot_si128(k.texSel, c16));
        }
        if constexpr (FOG) {
            // (f c + (255 - f) fog) >> 8 on RGB: the sum is at most 255 * 255, so unsigned 16 bits.
            const __m128i fc = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(f16, r), _mm_mullo_epi16(_mm_sub_epi16(k.c255, f16), k.fogc)),
                8);
            r = _mm_or_si128(_mm_and_si128(fc, k.rgbMask), _mm_and_si128(r, k.aMask));
        }
        if constexpr (ABE) {
            auto pick = [&](__m128i cs, __m128i cd) GS_INLINE_LAMBDA {
                return _mm_or_si128(_mm_and_si128(cs, r), _mm_and_si128(cd, d16));
            };
            __m128i cc;
            if (k.bc == 0)
                cc = _mm_shufflehi_epi16(_mm_shufflelo_epi16(r, 0xFF), 0xFF);
            else if (k.bc == 1)
                cc = _mm_shufflehi_epi16(_mm_shufflelo_epi16(d16, 0xFF), 0xFF);
            else
                cc = k.fix;
            // The usual (Cs - Cd) * C + Cd needs none of the selections.
            const __m128i diff =
                k.csMinusCd ? _mm_sub_epi16(r, d16) : _mm_sub_epi16(pick(k.aCs, k.aCd), pick(k.bCs, k.bCd));
            const __m128i dd = k.csMinusCd ? d16 : pick(k.dCs, k.dCd);
            // (diff * c) >> 7 from the 32-bit product's halves.
            __m128i lo = _mm_mullo_epi16(diff, cc), hi = _mm_mulhi_epi16(diff, cc);
            __m128i bl = _mm_add_epi16(_mm_or_si128(_mm_srli_epi16(lo, 7), _mm_slli_epi16(hi, 9)), dd);
            if (!k.colclamp) bl = _mm_and_si128(bl, k.c255);
            r = _mm_or_si128(_mm_and_si128(bl, k.rgbMask), _mm_and_si128(r, k.aMask));
        }
        return r;
    };
    const __m128i lo =
        half(_mm_unpacklo_epi8(c, k.zero), TME ? _mm_unpacklo_epi8(t, k.zero) : k.zero,
             ABE ? _mm_unpacklo_epi8(d, k.zero) : k.zero, FOG ? _mm_unpacklo_epi8(fog, k.zero) : k.zero);
    const __m128i hi =
        half(_mm_unpackhi_epi8(c, k.zero), TME ? _mm_unpackhi_epi8(t, k.zero) : k.zero,
             ABE ? _mm_unpackhi_epi8(d, k.zero) : k.zero, FOG ? _mm_unpackhi_epi8(fog, k.zero) : k.zero);
    return _mm_or_si128(_mm_packus_epi16(lo, hi), k.fba);
}

// Four pixels from x = 4k lie at o, o+4, o+16, o+20 in the 32-bit layouts: two 8-byte loads.
GS_INLINE __m128i Load4(const uint8_t* mem, uint32_t o) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mem + o)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mem + o + 16)));
}
GS_INLINE void Store4(uint8_t* mem, uint32_t o, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(mem + o), v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(mem + o + 16), _mm_unpackhi_epi64(v, v));
}

// The depth test and write of four pixels from x = 4k at zo, depths zv (each at most ZMAX), of
// the lanes set in `lanes` (the others keep their depth): the lanes that pass.
GS_INLINE __m128i Depth4(const Lanes& k, uint8_t* mem, uint32_t zo, __m128i zv,
                         __m128i lanes = _mm_set1_epi32(-1)) {
    __m128i word = Load4(mem, zo), stored = _mm_and_si128(word, k.zmax4);
    __m128i sb = _mm_xor_si128(stored, k.bias), zvb = _mm_xor_si128(zv, k.bias);
    __m128i passv;
    if (k.zAlways)
        passv = _mm_set1_epi32(-1);
    else if (k.zGe)
        passv = _mm_xor_si128(_mm_cmpgt_epi32(sb, zvb), _mm_set1_epi32(-1));
    else if (k.zGt)
        passv = _mm_cmpgt_epi32(zvb, sb);
    else
        passv = k.zero;
    passv = _mm_and_si128(passv, lanes);
    __m128i nz = k.z24 ? _mm_or_si128(_mm_andnot_si128(k.zmax4, word), zv) : zv;
    __m128i m = _mm_and_si128(passv, k.zWrite4);
    Store4(mem, zo, _mm_or_si128(_mm_and_si128(m, nz), _mm_andnot_si128(m, word)));
    return passv;
}

// One pixel's depth test and write; true when it passes.
GS_INLINE bool Depth1(const Px& p, const Lanes& k, uint32_t zoff, uint32_t zv) {
    uint32_t word = Load32(p.mem, zoff), stored = word & p.zmax;
    bool ok = k.zAlways | (k.zGe & (zv >= stored)) | (k.zGt & (zv > stored));
    uint32_t nz = k.z24 ? (word & 0xFF000000u) | zv : zv;
    Store32(p.mem, zoff, (ok & k.zWrite) ? nz : word);
    return ok;
}

// The fast span's groups eight pixels at a time on a CPU with AVX2 (wideSpan): two groups of four
// from x = 4k, each addressed as FastSpan addresses it, and the same 16-bit lane arithmetic as
// Colour4 and Depth4, so the bytes are the same. The texture, if any, is read four texels at a
// time in step with x from texel tu. Returns where the four-pixel loop goes on.
#define GS_WIDE __attribute__((target("avx2")))
GS_WIDE GS_INLINE __m256i Load8(const uint8_t* mem, uint32_t o0, uint32_t o1) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load4(mem, o0)), Load4(mem, o1), 1);
}
GS_WIDE GS_INLINE void Store8(uint8_t* mem, uint32_t o0, uint32_t o1, __m256i v) {
    Store4(mem, o0, _mm256_castsi256_si128(v));
    Store4(mem, o1, _mm256_extracti128_si256(v, 1));
}

// Eight pixels of one value: where they are 32 bytes in a row, one store.
GS_WIDE GS_INLINE void Fill8(uint8_t* mem, uint32_t o0, uint32_t o1, __m256i v) {
    if (o1 == o0 + 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mem + o0), v);
    else
        Store8(mem, o0, o1, v);
}

GS_WIDE GS_INLINE __m256i Wide(__m128i v) { return _mm256_broadcastsi128_si256(v); }

// What Half8 reads of Lanes, in both halves of a 256-bit register.
struct WideLanes {
    __m256i rgbMask, aMask, c255, texSel, aCs, aCd, bCs, bCd, dCs, dCd, fix, fogc;
};

GS_WIDE GS_INLINE WideLanes MakeWideLanes(const Lanes& k) {
    WideLanes c;
    c.rgbMask = Wide(k.rgbMask), c.aMask = Wide(k.aMask), c.c255 = Wide(k.c255), c.texSel = Wide(k.texSel);
    c.aCs = Wide(k.aCs), c.aCd = Wide(k.aCd), c.bCs = Wide(k.bCs), c.bCd = Wide(k.bCd);
    c.dCs = Wide(k.dCs), c.dCd = Wide(k.dCd), c.fix = Wide(k.fix), c.fogc = Wide(k.fogc);
    return c;
}

// Colour4's half of two pixels, here two in each 128-bit lane: pixels 0, 1, 4, 5 or 2, 3, 6, 7.
template <bool TME, bool ABE, bool FOG = false>
GS_WIDE GS_INLINE __m256i Half8(const Lanes& k, const WideLanes& c, __m256i c16, __m256i t16, __m256i d16,
                                __m256i f16 = _mm256_setzero_si256()) {
    __m256i r = c16;
    if constexpr (TME) {
        __m256i col =
            k.tfx0 ? _mm256_min_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(c16, t16), 7), c.c255) : t16;
        r = _mm256_or_si256(_mm256_and_si256(col, c.texSel), _mm256_andnot_si256(c.texSel, c16));
    }
    if constexpr (FOG) {
        const __m256i fc =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(f16, r),
                                               _mm256_mullo_epi16(_mm256_sub_epi16(c.c255, f16), c.fogc)),
                              8);
        r = _mm256_or_si256(_mm256_and_si256(fc, c.rgbMask), _mm256_and_si256(r, c.aMask));
    }
    if constexpr (ABE) {
#define GS_PICK(cs, cd) _mm256_or_si256(_mm256_and_si256(cs, r), _mm256_and_si256(cd, d16))
        __m256i cc;
        if (k.bc == 0)
            cc = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(r, 0xFF), 0xFF);
        else if (k.bc == 1)
            cc = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(d16, 0xFF), 0xFF);
        else
            cc = c.fix;
        const __m256i diff = k.csMinusCd ? _mm256_sub_epi16(r, d16)
                                         : _mm256_sub_epi16(GS_PICK(c.aCs, c.aCd), GS_PICK(c.bCs, c.bCd));
        const __m256i dd = k.csMinusCd ? d16 : GS_PICK(c.dCs, c.dCd);
#undef GS_PICK
        __m256i lo = _mm256_mullo_epi16(diff, cc), hi = _mm256_mulhi_epi16(diff, cc);
        __m256i bl =
            _mm256_add_epi16(_mm256_or_si256(_mm256_srli_epi16(lo, 7), _mm256_slli_epi16(hi, 9)), dd);
        if (!k.colclamp) bl = _mm256_and_si256(bl, c.c255);
        r = _mm256_or_si256(_mm256_and_si256(bl, c.rgbMask), _mm256_and_si256(r, c.aMask));
    }
    return r;
}

template <bool TME, bool ZTE, bool ABE>
GS_WIDE __attribute__((noinline)) int WideGroups(const Px& p, const Lanes& k, const RowAddr& ra, int x,
                                                 int x1, uint32_t colour, uint32_t zv, uint32_t tBase,
                                                 const uint16_t* tTab, int tu, int umask, uint64_t& n) {
    const WideLanes c = MakeWideLanes(k);
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi32(-1), fba = Wide(k.fba);
    const __m256i bias = Wide(k.bias), zmax8 = Wide(k.zmax4), zWrite8 = Wide(k.zWrite4);
    const __m256i cv = _mm256_set1_epi32(int(colour)), zv8 = _mm256_set1_epi32(int(zv));
    if constexpr (!TME && !ABE) {
        // A fill (the frame's clear): every pixel passes and takes the same colour, and depth, if
        // written, the same word; nothing is read.
        if (!ZTE || (k.zAlways && (!k.zWrite || !k.z24))) {
            const __m256i o = _mm256_or_si256(
                _mm256_packus_epi16(Half8<false, false>(k, c, _mm256_unpacklo_epi8(cv, zero), zero, zero),
                                    Half8<false, false>(k, c, _mm256_unpackhi_epi8(cv, zero), zero, zero)),
                fba);
            const bool z = ZTE && k.zWrite;
            for (; x + 7 <= x1; x += 8) {
                if (z) Fill8(p.mem, At(ra.zBase, ra.zTab, x), At(ra.zBase, ra.zTab, x + 4), zv8);
                Fill8(p.mem, At(ra.fbBase, ra.fbTab, x), At(ra.fbBase, ra.fbTab, x + 4), o);
                n += 8;
            }
            return x;
        }
    }
    for (; x + 7 <= x1; x += 8) {
        __m256i t = zero, passv = ones;
        if constexpr (TME) {
            t = Load8(p.mem, At(tBase, tTab, tu & umask), At(tBase, tTab, (tu + 4) & umask));
            tu += 8;
        }
        if constexpr (ZTE) {
            const uint32_t z0 = At(ra.zBase, ra.zTab, x), z1 = At(ra.zBase, ra.zTab, x + 4);
            const __m256i word = Load8(p.mem, z0, z1), stored = _mm256_and_si256(word, zmax8);
            const __m256i sb = _mm256_xor_si256(stored, bias), zvb = _mm256_xor_si256(zv8, bias);
            if (k.zAlways)
                passv = ones;
            else if (k.zGe)
                passv = _mm256_xor_si256(_mm256_cmpgt_epi32(sb, zvb), ones);
            else if (k.zGt)
                passv = _mm256_cmpgt_epi32(zvb, sb);
            else
                passv = zero;
            const __m256i nz = k.z24 ? _mm256_or_si256(_mm256_andnot_si256(zmax8, word), zv8) : zv8;
            const __m256i m = _mm256_and_si256(passv, zWrite8);
            Store8(p.mem, z0, z1, _mm256_or_si256(_mm256_and_si256(m, nz), _mm256_andnot_si256(m, word)));
        }
        const unsigned pass = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(passv)));
        n += uint64_t(Pop4(pass) + Pop4(pass >> 4));
        if (!pass) continue;
        const uint32_t f0 = At(ra.fbBase, ra.fbTab, x), f1 = At(ra.fbBase, ra.fbTab, x + 4);
        const __m256i d = Load8(p.mem, f0, f1);
        const __m256i lo =
            Half8<TME, ABE>(k, c, _mm256_unpacklo_epi8(cv, zero), TME ? _mm256_unpacklo_epi8(t, zero) : zero,
                            ABE ? _mm256_unpacklo_epi8(d, zero) : zero);
        const __m256i hi =
            Half8<TME, ABE>(k, c, _mm256_unpackhi_epi8(cv, zero), TME ? _mm256_unpackhi_epi8(t, zero) : zero,
                            ABE ? _mm256_unpackhi_epi8(d, zero) : zero);
        const __m256i o = _mm256_or_si256(_mm256_packus_epi16(lo, hi), fba);
        Store8(p.mem, f0, f1, pass == 255 ? o : _mm256_blendv_epi8(d, o, passv));
    }
    return x;
}

// The alpha test of four pixels (Shade()'s): the lanes that pass. The alpha it sees is the
// texture function's (TCC) or the vertex colour's.
template <bool TME>
GS_INLINE __m128i AlphaTest4(const Px& p, const Lanes& k, __m128i cv, __m128i tx) {
    __m128i al = _mm_srli_epi32(cv, 24);
    if (TME && p.tcc) {
        const __m128i ta = _mm_srli_epi32(tx, 24);
        al = k.tfx0 ? _mm_min_epi16(_mm_srli_epi32(_mm_mullo_epi16(al, ta), 7), k.c255) : ta;
    }
    switch (p.atst) {
        case 0:
            return k.zero;
        case 1:
            return _mm_set1_epi32(-1);
        case 2:
            return _mm_cmpgt_epi32(k.aref4, al);
        case 3:
            return _mm_xor_si128(_mm_cmpgt_epi32(al, k.aref4), _mm_set1_epi32(-1));
        case 4:
            return _mm_cmpeq_epi32(al, k.aref4);
        case 5:
            return _mm_xor_si128(_mm_cmpgt_epi32(k.aref4, al), _mm_set1_epi32(-1));
        case 6:
            return _mm_cmpgt_epi32(al, k.aref4);
        default:
            return _mm_xor_si128(_mm_cmpeq_epi32(al, k.aref4), _mm_set1_epi32(-1));
    }
}

// A sprite's scanline four pixels at a time for the common states (fastSpan): 32-bit frame
// without mask (or with every bit masked: FB false, the frame is not touched), Z32/Z24, a level-0
// nearest texture with MODULATE or DECAL, the blend equation without PABE. Texels and depth go a
// pixel at a time; colour, texture function and blend in 16-bit lanes, exact to Shade().
template <bool TME, bool ZTE, bool ABE, bool FB = true>
GS_INLINE uint64_t FastSpan(const Px& p, const Lanes& k, const RowAddr& ra, int x0, int x1, const Frag& f,
                            float u, float du, int tv) {
    const __m128i cv = _mm_set1_epi32(int(Pack(f.r, f.g, f.b, f.a)));
    const uint32_t zv = std::min(f.z, p.zmax);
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
    const bool unitStep = TME && du == 1.0f && std::fabs(u) < 16384.0f && u == float(int(u));
    const int iu0 = unitStep ? int(u) : 0;
    uint64_t n = 0;
    uint32_t tex[4] = {}, dst[4] = {};
    alignas(16) uint32_t out[4];
    uint32_t foff[4];
    // One pixel's texel, depth test and write, and frame address; true when it passes.
    auto pixel = [&](int i, int x) GS_INLINE_LAMBDA {
        if constexpr (TME && FB) {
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
        if constexpr (ZTE)
            if (!Depth1(p, k, At(ra.zBase, ra.zTab, x), zv)) return 0u;
        if constexpr (ABE && FB) dst[i] = Load32(p.mem, foff[i]);
        return 1u;
    };
    // Pixels a few at a time (row ends, or x not a multiple of 4).
    auto some = [&](int x, int count) GS_INLINE_LAMBDA {
        unsigned pass = 0;
        for (int i = 0; i < count; ++i) pass |= pixel(i, x + i) << i;
        n += uint64_t(Pop4(pass));
        if (!FB || !pass) return;
        __m128i t = _mm_setr_epi32(int(tex[0]), int(tex[1]), int(tex[2]), int(tex[3]));
        __m128i d = _mm_setr_epi32(int(dst[0]), int(dst[1]), int(dst[2]), int(dst[3]));
        _mm_store_si128(reinterpret_cast<__m128i*>(out), Colour4<TME, ABE>(k, cv, t, d));
        for (int i = 0; i < count; ++i)
            if (pass & (1u << i)) Store32(p.mem, foff[i], out[i]);
    };
    // Texels four at a time too when the texture steps a texel a pixel in step with x.
    const bool texQuad = texRow && unitStep && ((iu0 - x0) & 3) == 0 && p.tw >= 4;
    const __m128i zv4 = _mm_set1_epi32(int(zv));
    int x = x0;
    if (int head = std::min(x1 - x0 + 1, (4 - (x0 & 3)) & 3)) {
        some(x, head);
        x += head;
    }
    if constexpr (FB) {
        if (p.wide && (!TME || texQuad) && x + 7 <= x1) {
            ++t_pathSpans[int(GsCore::Path::kWideSpans)];
            x = WideGroups<TME, ZTE, ABE>(p, k, ra, x, x1, Pack(f.r, f.g, f.b, f.a), zv, tBase, tTab,
                                          iu0 + (x - x0), umask, n);
        }
    }
    for (; x + 3 <= x1; x += 4) {
        __m128i t = k.zero, passv = _mm_set1_epi32(-1);
        if constexpr (TME && FB) {
            if (texQuad) {
                t = Load4(p.mem, At(tBase, tTab, (iu0 + (x - x0)) & umask));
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
        if constexpr (ZTE) passv = Depth4(k, p.mem, At(ra.zBase, ra.zTab, x), zv4);
        unsigned pass = unsigned(_mm_movemask_ps(_mm_castsi128_ps(passv)));
        n += uint64_t(Pop4(pass));
        if (!FB || !pass) continue;
        uint32_t fo = At(ra.fbBase, ra.fbTab, x);
        __m128i d = Load4(p.mem, fo);
        __m128i o = Colour4<TME, ABE>(k, cv, t, d);
        Store4(p.mem, fo, pass == 15 ? o : _mm_or_si128(_mm_and_si128(passv, o), _mm_andnot_si128(passv, d)));
    }
    if (x <= x1) some(x, x1 - x + 1);
    return n;
}

// A sprite's scanline for the states only the triangles' spans took (testedSpan, linearSpan):
// fog, the alpha tests, a bilinear texture. Groups of four from x = 4k with the lanes outside
// [x0, x1] masked off, as TriSpan goes, with the sprite's one colour, fog and depth, and the
// general loop's texture coordinates: u stepped by du a pixel, one v a row.
template <bool TME, bool ZTE, bool ABE>
GS_INLINE uint64_t TestedSpriteSpan(const Px& p, const Lanes& k, const RowAddr& ra, int x0, int x1,
                                    const Frag& f, float u, float du, float v) {
    const __m128i cv = _mm_set1_epi32(int(Pack(f.r, f.g, f.b, f.a)));
    const __m128i fog = _mm_set1_epi32(int((uint32_t(f.f) & 255) * 0x01010101u));
    const __m128i zv = _mm_set1_epi32(int(std::min(f.z, p.zmax)));
    const __m128i laneIdx = _mm_setr_epi32(0, 1, 2, 3);
    const bool lin = TME && !p.nearest0;
    uint64_t n = 0;
    for (int gx = x0 & ~3; gx <= x1; gx += 4) {
        __m128i passv = _mm_set1_epi32(-1);
        if (gx < x0 || gx + 3 > x1)
            passv = _mm_and_si128(_mm_cmpgt_epi32(laneIdx, _mm_set1_epi32(x0 - gx - 1)),
                                  _mm_cmpgt_epi32(_mm_set1_epi32(x1 - gx + 1), laneIdx));
        __m128i tx = k.zero;
        if constexpr (TME) {
            alignas(16) float us[4], vs[4] = {v, v, v, v};
            for (int i = 0; i < 4; ++i) {
                us[i] = u;
                if (gx + i >= x0 && gx + i <= x1) u += du;
            }
            if (lin) {
                tx = Bilinear4(p, us, vs);
            } else {
                uint32_t t[4];
                for (int i = 0; i < 4; ++i) t[i] = Texel0(p, FloorI(us[i]), FloorI(v));
                tx = _mm_setr_epi32(int(t[0]), int(t[1]), int(t[2]), int(t[3]));
            }
        }
        const uint32_t fbo = At(ra.fbBase, ra.fbTab, gx);
        __m128i d = k.zero;
        if (p.date) {
            d = Load4(p.mem, fbo);
            const __m128i set = _mm_srai_epi32(d, 31);
            passv = _mm_and_si128(passv, p.datm ? set : _mm_xor_si128(set, _mm_set1_epi32(-1)));
        }
        if (p.ate) passv = _mm_and_si128(passv, AlphaTest4<TME>(p, k, cv, tx));
        if constexpr (ZTE) passv = Depth4(k, p.mem, At(ra.zBase, ra.zTab, gx), zv, passv);
        const unsigned pass = unsigned(_mm_movemask_ps(_mm_castsi128_ps(passv)));
        n += uint64_t(Pop4(pass));
        if (!pass) continue;
        if (!p.date) d = Load4(p.mem, fbo);
        const __m128i o =
            p.fge ? Colour4<TME, ABE, true>(k, cv, tx, d, fog) : Colour4<TME, ABE>(k, cv, tx, d);
        Store4(p.mem, fbo,
               pass == 15 ? o : _mm_or_si128(_mm_and_si128(passv, o), _mm_andnot_si128(passv, d)));
    }
    return n;
}

template <bool TME, bool ZTE, bool ABE>
uint64_t SpriteRows(LocalMemory& m, const State& s, const SpriteSetup& sp, int lo, int hi) {
    uint64_t n = 0;
    const Px px = MakePx(m, s);
    const Lanes k = MakeLanes(px);
    const SpriteSetup p = sp;
    ForBandRows(p.cy0, p.cy1, lo, hi, [&](int y) {
        if (SkipRow(s, y)) return;
        RowAddr ra = MakeRow(s, y);
        float v = p.va + p.dv * (float(y * 16 - p.topy) / 16.0f);
        float u = p.ua + p.du * (float(p.cx0 * 16 - p.ax) / 16.0f);
        if (s.fbOff) {
            n += FastSpan<false, ZTE, false, false>(px, k, ra, p.cx0, p.cx1, p.f, u, p.du, 0);
            return;
        }
        if (s.fastSpan) {
            n += FastSpan<TME, ZTE, ABE>(px, k, ra, p.cx0, p.cx1, p.f, u, p.du, FloorI(v));
            return;
        }
        if (s.testedSpan || s.linearSpan) {
            ++t_pathSpans[int(GsCore::Path::kTestedSprites)];
            n += TestedSpriteSpan<TME, ZTE, ABE>(px, k, ra, p.cx0, p.cx1, p.f, u, p.du, v);
            return;
        }
        for (int x = p.cx0; x <= p.cx1; ++x, u += p.du)
            if (Shade<TME, ZTE, ABE>(px, ra, x, y, p.f, u, v, p.q)) ++n;
    });
    return n;
}
#ifndef GS_TRIANGLE_UNIT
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
#endif

// The rest of the anonymous namespace is the triangles', compiled in the triangle units only.
#ifdef GS_TRIANGLE_UNIT
// Four values just stored one by one, as a vector: built from the scalars, since a 16-byte load
// of four separate stores waits for them to reach the cache.
GS_INLINE __m128i Vec4(const uint32_t* v) {
    return _mm_setr_epi32(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
}

// Plane equation: attribute = c + dx * (sx - x0) + dy * (py - y0), px/py in 1/16 pixel.
struct Plane {
    double c, dx, dy;
};

// An attribute in fixed point, stepped along the row as the GS steps it: at pixel (x, y) it is
// (a + gx * (16x - x0) + gy * (16y - y0)) >> f, so a pixel's value does not depend on where its
// span starts, and stepping a pixel adds 16 gx exactly. f is 16 fraction bits unless a steep
// gradient needs fewer to stay inside 64 bits.
struct Fixed {
    int64_t a, gx, gy;
    int f;
    int64_t At(int64_t dxx, int64_t dyy) const { return a + gx * dxx + gy * dyy; }
};

inline Fixed MakeFixed(double a0, const Plane& pl) {
    Fixed r;
    int f = 16;
    const double g = std::fabs(pl.dx) + std::fabs(pl.dy);
    while (f > 0 && g * double(int64_t(1) << f) >= 35184372088832.0) --f;  // 2^45
    r.f = f;
    const double one = double(int64_t(1) << f);
    r.a = int64_t(a0 * one);
    // To nearest, halves away from zero (no library call).
    auto round = [](double v) { return int64_t(v < 0 ? v - 0.5 : v + 0.5); };
    r.gx = round(pl.dx * one);
    r.gy = round(pl.dy * one);
    return r;
}

GS_INLINE int64_t Floor(int64_t v, int f) { return v >> f; }
// A fixed-point texel coordinate's whole part, held at the GS's 16-bit range (as TexelCoord).
GS_INLINE int TexelInt(int64_t v, int f) {
    int64_t i = v >> f;
    return int(i < -32768 ? -32768 : (i > 32767 ? 32767 : i));
}
GS_INLINE uint32_t DepthOf(int64_t v, int f) {
    int64_t z = v >> f;
    return z <= 0 ? 0u : (z >= 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(z));
}

struct TriSetup {
    int64_t x0, y0, x1, y1, x2, y2;
    int64_t b0, b1, b2;
    int minx, maxx, miny, maxy;
    Fixed fr, fg, fb, fa, fz, ff, fu, fv;  // colour, depth, fog; texels (FST)
    Plane ps, pt, pq;                      // STQ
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

// Texture coordinates of a pixel from STQ.
GS_INLINE void StqAt(const TriSetup& t, double dxx, double dyy, float& u, float& v, float& q) {
    float ss = float(t.ps.c + t.ps.dx * dxx + t.ps.dy * dyy);
    float tt = float(t.pt.c + t.pt.dx * dxx + t.pt.dy * dyy);
    q = float(t.pq.c + t.pq.dx * dxx + t.pq.dy * dyy);
    u = ss / q * t.tw, v = tt / q * t.th;
}

// StqAt() of the four pixels from dx0 (1/16 pixel from the first vertex) on a row: the same
// double sums rounded to float, then float division and scaling, so each lane is StqAt()'s.
GS_INLINE void Stq4(const TriSetup& t, int64_t dx0, double dyy, __m128& u, __m128& v) {
    const __m128d x01 = _mm_set_pd(double(dx0 + 16), double(dx0));
    const __m128d x23 = _mm_set_pd(double(dx0 + 48), double(dx0 + 32));
    const __m128d ydy = _mm_set1_pd(dyy);
    auto plane = [&](const Plane& pl) GS_INLINE_LAMBDA {
        const __m128d c = _mm_set1_pd(pl.c), dx = _mm_set1_pd(pl.dx),
                      ey = _mm_mul_pd(_mm_set1_pd(pl.dy), ydy);
        const __m128 lo = _mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(c, _mm_mul_pd(dx, x01)), ey));
        const __m128 hi = _mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(c, _mm_mul_pd(dx, x23)), ey));
        return _mm_movelh_ps(lo, hi);
    };
    const __m128 ss = plane(t.ps), tt = plane(t.pt), q = plane(t.pq);
    u = _mm_mul_ps(_mm_div_ps(ss, q), _mm_set1_ps(t.tw));
    v = _mm_mul_ps(_mm_div_ps(tt, q), _mm_set1_ps(t.th));
}

// True when every x = first + k d up to last, fixed point with f fraction bits, lies inside the
// 16-bit texel range and float holds it, and it less half a texel, exactly: the texel and weights
// Sample() finds from the float are then x's own bits.
GS_INLINE bool TexelsExact(int64_t first, int64_t last, int64_t d, int f) {
    if (f < 8 || f > 24) return false;
    const int64_t lo = -(int64_t(32768) << f), hi = int64_t(32767) << f;
    if (first < lo || first > hi || last < lo || last > hi) return false;
    int tz = f - 1;  // every value is a multiple of 2^tz
    if (first) tz = std::min(tz, __builtin_ctzll(uint64_t(first)));
    if (d) tz = std::min(tz, __builtin_ctzll(uint64_t(d)));
    const int64_t m = std::max(first < 0 ? -first : first, last < 0 ? -last : last) + (int64_t(1) << (f - 1));
    return m < (int64_t(1) << (23 + tz));
}

// Four dwords from s (0..4) on of the eight in a then b.
GS_INLINE __m128i Dwords4(__m128i a, __m128i b, int s) {
    switch (s) {
        case 0:
            return a;
        case 1:
            return _mm_or_si128(_mm_srli_si128(a, 4), _mm_slli_si128(b, 12));
        case 2:
            return _mm_or_si128(_mm_srli_si128(a, 8), _mm_slli_si128(b, 8));
        case 3:
            return _mm_or_si128(_mm_srli_si128(a, 12), _mm_slli_si128(b, 4));
        default:
            return b;
    }
}

// One attribute along a span: its fixed-point value at the current pixel and the step.
struct Step {
    int64_t v, d;
    int f;
    GS_INLINE void Start(const Fixed& x, int64_t dxx, int64_t dyy) {
        v = x.At(dxx, dyy), d = 16 * x.gx, f = x.f;
    }
};

// Gouraud colours in 32-bit lanes, four pixels a group. A pixel of the span lies inside the
// triangle, so its colour plane value is within a step's rounding (under 2^16 over the 16-bit
// coordinate range) of a blend of the vertices' 0..255 << f: it fits 32 bits, and so its low 32
// bits stepped with wrapping adds are the value. Only the steps must fit too.
struct ColourLanes {
    bool c32 = false;
    __m128i lane[4], step[4], shift[4];  // 0, d, 2d, 3d; 4d; f
};

inline ColourLanes MakeColourLanes(const TriSetup& t) {
    ColourLanes c;
    const Fixed* ch[4] = {&t.fr, &t.fg, &t.fb, &t.fa};
    c.c32 = true;
    for (int i = 0; i < 4; ++i) {
        const int64_t d = 16 * ch[i]->gx;
        c.c32 &= d > -(int64_t(1) << 26) && d < (int64_t(1) << 26);
        const uint32_t ud = uint32_t(d);
        c.lane[i] = _mm_setr_epi32(0, int(ud), int(2 * ud), int(3 * ud));
        c.step[i] = _mm_set1_epi32(int(4 * ud));
        c.shift[i] = _mm_cvtsi32_si128(ch[i]->f);
    }
    return c;
}

// The bilinear perspective (STQ) span eight pixels at a time on a CPU with AVX2: the landscape's
// layers, from a decoded copy of any storage mode or from a 16- or 32-bit texture in GS memory;
// and mipmapped triangles (DrawState::mipReady), each lane on its nearest level as Sample() picks
// it. Each step is TriSpan's four-pixel step on two groups at once (pixels 0-3 in the low 128
// bits, 4-7 in the high), in-lane operations on the same values, so the bytes are the same. The
// groups from gx on are masked to [x0, x1] and end before xEnd; cl, zl, zh and fl are TriSpan's
// stepped lanes, left at the first group not drawn. Returns that group's x.
// Kept whole, as TriSpan is: it is the inner loop of every such span, its lanes stay in
// registers from one group to the next, and a split would pass them through memory each group.
GS_WIDE GS_INLINE __m256i Pair(__m128i lo, __m128i hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

GS_WIDE GS_INLINE __m256i Expand16x8(__m256i c, uint32_t ta0, uint32_t ta1, bool aem) {
    const __m256i rgb =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(c, 3), _mm256_set1_epi32(0xF8)),
                                        _mm256_and_si256(_mm256_slli_epi32(c, 6), _mm256_set1_epi32(0xF800))),
                        _mm256_and_si256(_mm256_slli_epi32(c, 9), _mm256_set1_epi32(0xF80000)));
    const __m256i top =
        _mm256_cmpeq_epi32(_mm256_and_si256(c, _mm256_set1_epi32(0x8000)), _mm256_set1_epi32(0x8000));
    __m256i a0 = _mm256_set1_epi32(int(ta0 << 24));
    if (aem) a0 = _mm256_andnot_si256(_mm256_cmpeq_epi32(c, _mm256_setzero_si256()), a0);
    const __m256i a = _mm256_or_si256(_mm256_and_si256(top, _mm256_set1_epi32(int(ta1 << 24))),
                                      _mm256_andnot_si256(top, a0));
    return _mm256_or_si256(rgb, a);
}

GS_WIDE GS_INLINE __m256i Lerp16x8(__m256i a, __m256i b, __m256i f, __m256i fi) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, fi), _mm256_mullo_epi16(b, f)), 8);
}

// Blend4 of eight pixels, the weights (0..256) one a pixel in 32-bit lanes.
GS_WIDE GS_INLINE __m256i Blend8(__m256i t00, __m256i t10, __m256i t01, __m256i t11, __m256i au, __m256i av) {
    const __m256i zero = _mm256_setzero_si256(), c256 = _mm256_set1_epi16(256);
    // Each pixel's weight over its four 16-bit lanes: pixels 0, 1 (4, 5) and 2, 3 (6, 7).
    const __m256i pu = _mm256_packs_epi32(au, au), pv = _mm256_packs_epi32(av, av);
    const __m256i yu = _mm256_unpacklo_epi16(pu, pu), yv = _mm256_unpacklo_epi16(pv, pv);
    const __m256i wu0 = _mm256_unpacklo_epi32(yu, yu), wu1 = _mm256_unpackhi_epi32(yu, yu);
    const __m256i wv0 = _mm256_unpacklo_epi32(yv, yv), wv1 = _mm256_unpackhi_epi32(yv, yv);
    const __m256i iu0 = _mm256_sub_epi16(c256, wu0), iu1 = _mm256_sub_epi16(c256, wu1);
    const __m256i iv0 = _mm256_sub_epi16(c256, wv0), iv1 = _mm256_sub_epi16(c256, wv1);
    const __m256i lo = Lerp16x8(
        Lerp16x8(_mm256_unpacklo_epi8(t00, zero), _mm256_unpacklo_epi8(t10, zero), wu0, iu0),
        Lerp16x8(_mm256_unpacklo_epi8(t01, zero), _mm256_unpacklo_epi8(t11, zero), wu0, iu0), wv0, iv0);
    const __m256i hi = Lerp16x8(
        Lerp16x8(_mm256_unpackhi_epi8(t00, zero), _mm256_unpackhi_epi8(t10, zero), wu1, iu1),
        Lerp16x8(_mm256_unpackhi_epi8(t01, zero), _mm256_unpackhi_epi8(t11, zero), wu1, iu1), wv1, iv1);
    return _mm256_packus_epi16(lo, hi);
}

// The texel at lin + at[i] + off and its right neighbour, of eight pixels: the lefts and the rights.
GS_WIDE GS_INLINE void Pairs8(const uint32_t* lin, const int* at, int off, __m256i& left, __m256i& right) {
    auto two = [&](int i) GS_INLINE_LAMBDA {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lin + at[i] + off));
    };
    const __m256 x =
        _mm256_castsi256_ps(Pair(_mm_unpacklo_epi64(two(0), two(1)), _mm_unpacklo_epi64(two(4), two(5))));
    const __m256 y =
        _mm256_castsi256_ps(Pair(_mm_unpacklo_epi64(two(2), two(3)), _mm_unpacklo_epi64(two(6), two(7))));
    left = _mm256_castps_si256(_mm256_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)));
    right = _mm256_castps_si256(_mm256_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
}

// TexelCoord() of eight lanes.
GS_WIDE GS_INLINE __m256 Held8(__m256 c) {
    c = _mm256_and_ps(c, _mm256_cmp_ps(c, c, _CMP_ORD_Q));
    return _mm256_min_ps(_mm256_max_ps(c, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
}

// Bilinear4's coordinate steps on eight lanes: the whole texel and the 1/256 weight.
GS_WIDE GS_INLINE void Coord8(__m256 c, __m256i& whole, __m256i& weight) {
    c = _mm256_and_ps(c, _mm256_cmp_ps(c, c, _CMP_ORD_Q));
    c = _mm256_min_ps(_mm256_max_ps(c, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
    const __m256 f = _mm256_sub_ps(c, _mm256_set1_ps(0.5f));
    __m256i w = _mm256_cvttps_epi32(f);
    w = _mm256_add_epi32(w, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(w), f, _CMP_GT_OS)));
    weight =
        _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(f, _mm256_cvtepi32_ps(w)), _mm256_set1_ps(256.0f)));
    whole = w;
}

// Stq4's plane sums of eight pixels at xa, xb (1/16 pixel from the first vertex), rounded to float.
GS_WIDE GS_INLINE __m256 Plane8(const Plane& pl, __m256d xa, __m256d xb, __m256d ydy) {
    const __m256d pc = _mm256_set1_pd(pl.c), pdx = _mm256_set1_pd(pl.dx),
                  ey = _mm256_mul_pd(_mm256_set1_pd(pl.dy), ydy);
    const __m128 lo = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(pc, _mm256_mul_pd(pdx, xa)), ey));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(pc, _mm256_mul_pd(pdx, xb)), ey));
    return _mm256_set_m128(hi, lo);
}

template <bool ABE, bool FA>
GS_WIDE __attribute__((noinline)) int WideStqGroups(const Px& p, const Lanes& k, const ColourLanes& cs,
                                                    const RowAddr& ra, const TriSetup& t, int gx, int x0,
                                                    int x1, int xEnd, int64_t dyy, __m128i (&cl)[4],
                                                    bool zLanes, __m128i zConst4, __m128i& zl, __m128i& zh,
                                                    __m128i zStep, __m128i zShift, __m128i& fl, __m128i fStep,
                                                    __m128i fShift, uint64_t& n) {
    const WideLanes c = MakeWideLanes(k);
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi32(-1), fba = Wide(k.fba);
    const __m256i bias = Wide(k.bias), zmax8 = Wide(k.zmax4), zWrite8 = Wide(k.zWrite4),
                  aref8 = Wide(k.aref4);
    __m256i c8[4], cStep8[4];
    for (int i = 0; i < 4; ++i)
        c8[i] = Pair(cl[i], _mm_add_epi32(cl[i], cs.step[i])),
        cStep8[i] = _mm256_add_epi32(Wide(cs.step[i]), Wide(cs.step[i]));
    __m256i zl8 = Pair(zl, _mm_add_epi64(zl, zStep)), zh8 = Pair(zh, _mm_add_epi64(zh, zStep));
    const __m256i zStep8 = _mm256_add_epi64(Wide(zStep), Wide(zStep));
    const bool fog = FA && p.fge;
    __m256i fl8 = Pair(fl, _mm_add_epi32(fl, fStep));
    const __m256i fStep8 = _mm256_add_epi32(Wide(fStep), Wide(fStep));
    const __m256d ydy = _mm256_set1_pd(double(dyy));
    const __m256 tw = _mm256_set1_ps(t.tw), th = _mm256_set1_ps(t.th);
    const bool c16 = p.tpsm == PSMCT16, repeat = p.wms == 0 && p.wmt == 0;
    const uint32_t base = p.tbp0 * 256, pitch = detail::Bw(p.tbw0) * 8192;
    const int um = p.tw - 1, vm = p.th - 1;
    // A decoded copy: repeat masks, clamp holds at [-1, size - 1] (its border is the edge texel).
    const bool linRepeatU = p.wms == 0, linRepeatV = p.wmt == 0;
    const __m256i linUm = _mm256_set1_epi32(um), linVm = _mm256_set1_epi32(vm),
                  linPitch8 = _mm256_set1_epi32(p.linPitch);
    const __m256i lane8 = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Mipmapped: each level's scale, wrap masks and place in the arena, by level.
    const State& st = *p.s;
    __m256 mipScale = _mm256_setzero_ps(), lodScale = _mm256_set1_ps(float(1 << st.l)),
           maxLod = _mm256_set1_ps(float(st.mxl));
    __m256i mipUm = zero, mipVm = zero, mipAt = zero, mipPitch = zero;
    const __m256i mxl8 = _mm256_set1_epi32(int(st.mxl));
    if (p.mip) {
        alignas(32) float sc[8];
        alignas(32) int ums[8], vms[8], ats[8], pitches[8];
        for (int i = 0; i < 8; ++i) {
            const int l = std::min(i, int(st.mxl));
            sc[i] = 1.0f / float(1 << l);
            ums[i] = std::max(1, p.tw >> l) - 1, vms[i] = std::max(1, p.th >> l) - 1;
            ats[i] = st.mipAt[l], pitches[i] = st.mipPitch[l];
        }
        mipScale = _mm256_load_ps(sc);
        mipUm = _mm256_load_si256(reinterpret_cast<const __m256i*>(ums));
        mipVm = _mm256_load_si256(reinterpret_cast<const __m256i*>(vms));
        mipAt = _mm256_load_si256(reinterpret_cast<const __m256i*>(ats));
        mipPitch = _mm256_load_si256(reinterpret_cast<const __m256i*>(pitches));
    }
    for (; gx <= x1 && gx + 7 <= xEnd; gx += 8) {
        // Lanes inside [x0, x1]; the others read and write back what they find: a row belongs to
        // one band, and xEnd keeps the group inside the memory the state draws (TriSpan).
        __m256i mask = ones;
        if (gx < x0 || gx + 7 > x1)
            mask = _mm256_and_si256(_mm256_cmpgt_epi32(lane8, _mm256_set1_epi32(x0 - gx - 1)),
                                    _mm256_cmpgt_epi32(_mm256_set1_epi32(x1 - gx + 1), lane8));
        // Colours.
        __m256i rg =
            _mm256_packs_epi32(_mm256_sra_epi32(c8[0], cs.shift[0]), _mm256_sra_epi32(c8[1], cs.shift[1]));
        __m256i ba =
            _mm256_packs_epi32(_mm256_sra_epi32(c8[2], cs.shift[2]), _mm256_sra_epi32(c8[3], cs.shift[3]));
        const __m256i bytes = _mm256_packus_epi16(rg, ba);
        const __m256i clo = _mm256_unpacklo_epi8(bytes, _mm256_srli_si256(bytes, 4));
        const __m256i chi = _mm256_unpacklo_epi8(_mm256_srli_si256(bytes, 8), _mm256_srli_si256(bytes, 12));
        const __m256i cv = _mm256_unpacklo_epi16(clo, chi);
        for (int i = 0; i < 4; ++i) c8[i] = _mm256_add_epi32(c8[i], cStep8[i]);
        // Texture coordinates: Stq4's double sums, rounded to float, divided and scaled.
        const double dx0 = double(int64_t(gx) * 16 - t.x0);
        const __m256d xa = _mm256_setr_pd(dx0, dx0 + 16, dx0 + 32, dx0 + 48);
        const __m256d xb = _mm256_setr_pd(dx0 + 64, dx0 + 80, dx0 + 96, dx0 + 112);
        const __m256 ss = Plane8(t.ps, xa, xb, ydy), tt = Plane8(t.pt, xa, xb, ydy),
                     q = Plane8(t.pq, xa, xb, ydy);
        __m256i iu8, iv8, au, av;
        __m256i tv[4];
        if (p.mip) {
            // Sample()'s level of detail a lane, and its nearest level's texels as SampleLevel()
            // finds them: the coordinate held to the texel range, scaled to the level.
            __m256 lod = _mm256_set1_ps(st.k);
            if (!st.lcm) {
                const __m256 nz = _mm256_blendv_ps(q, _mm256_set1_ps(1e-30f),
                                                   _mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_EQ_OQ));
                alignas(32) float lg[8];
                _mm256_store_ps(
                    lg, _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_andnot_ps(_mm256_set1_ps(-0.0f), nz)));
                for (int i = 0; i < 8; ++i) lg[i] = std::log2(lg[i]);
                lod = _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(lg), lodScale), lod);
            }
            const __m256 above = _mm256_cmp_ps(lod, _mm256_setzero_ps(), _CMP_GT_OQ);
            const __m256 capped = _mm256_blendv_ps(lod, maxLod, _mm256_cmp_ps(lod, maxLod, _CMP_GT_OQ));
            __m256i level = _mm256_cvttps_epi32(_mm256_add_ps(capped, _mm256_set1_ps(0.5f)));
            level = _mm256_and_si256(_mm256_min_epi32(level, mxl8), _mm256_castps_si256(above));
            const __m256 scale = _mm256_permutevar8x32_ps(mipScale, level);
            Coord8(_mm256_mul_ps(Held8(_mm256_mul_ps(_mm256_div_ps(ss, q), tw)), scale), iu8, au);
            Coord8(_mm256_mul_ps(Held8(_mm256_mul_ps(_mm256_div_ps(tt, q), th)), scale), iv8, av);
            const __m256i um8 = _mm256_permutevar8x32_epi32(mipUm, level),
                          vm8 = _mm256_permutevar8x32_epi32(mipVm, level),
                          rows = _mm256_permutevar8x32_epi32(mipPitch, level);
            const __m256i u8 =
                linRepeatU ? _mm256_and_si256(iu8, um8) : _mm256_min_epi32(_mm256_max_epi32(iu8, ones), um8);
            const __m256i v8 =
                linRepeatV ? _mm256_and_si256(iv8, vm8) : _mm256_min_epi32(_mm256_max_epi32(iv8, ones), vm8);
            const __m256i at8 = _mm256_add_epi32(_mm256_permutevar8x32_epi32(mipAt, level),
                                                 _mm256_add_epi32(_mm256_mullo_epi32(v8, rows), u8));
            alignas(32) int at[8], below[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(at), at8);
            _mm256_store_si256(reinterpret_cast<__m256i*>(below), _mm256_add_epi32(at8, rows));
            Pairs8(st.mipArena, at, 0, tv[0], tv[1]);
            Pairs8(st.mipArena, below, 0, tv[2], tv[3]);
        } else {
            Coord8(_mm256_mul_ps(_mm256_div_ps(ss, q), tw), iu8, au);
            Coord8(_mm256_mul_ps(_mm256_div_ps(tt, q), th), iv8, av);
            if (p.lin) {
                // The decoded copy, as Bilinear4 reads it: two loads a pixel.
                const __m256i u8 = linRepeatU ? _mm256_and_si256(iu8, linUm)
                                              : _mm256_min_epi32(_mm256_max_epi32(iu8, ones), linUm);
                const __m256i v8 = linRepeatV ? _mm256_and_si256(iv8, linVm)
                                              : _mm256_min_epi32(_mm256_max_epi32(iv8, ones), linVm);
                alignas(32) int at[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                                   _mm256_add_epi32(_mm256_mullo_epi32(v8, linPitch8), u8));
                Pairs8(p.lin, at, 0, tv[0], tv[1]);
                Pairs8(p.lin, at, p.linPitch, tv[2], tv[3]);
            } else {
                alignas(32) int iu[8], iv[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(iu), iu8);
                _mm256_store_si256(reinterpret_cast<__m256i*>(iv), iv8);
                // Each pixel's four texels (t00, t10, t01, t11), as Bilinear4 reads them.
                uint32_t tx[4][8];
                auto gather = [&](int i, int u0, int u1, int v0, int v1) GS_INLINE_LAMBDA {
                    if (c16) {
                        const uint32_t r0 = base + uint32_t(v0 >> 6) * pitch,
                                       r1 = base + uint32_t(v1 >> 6) * pitch;
                        const uint16_t* tab0 = kSwizzle.ct16[v0 & 63];
                        const uint16_t* tab1 = kSwizzle.ct16[v1 & 63];
                        tx[0][i] = Load16(p.mem, At(r0, tab0, u0)),
                        tx[1][i] = Load16(p.mem, At(r0, tab0, u1));
                        tx[2][i] = Load16(p.mem, At(r1, tab1, u0)),
                        tx[3][i] = Load16(p.mem, At(r1, tab1, u1));
                    } else {
                        const uint32_t r0 = base + uint32_t(v0 >> 5) * pitch,
                                       r1 = base + uint32_t(v1 >> 5) * pitch;
                        const uint16_t* tab0 = kSwizzle.ct32[v0 & 31];
                        const uint16_t* tab1 = kSwizzle.ct32[v1 & 31];
                        tx[0][i] = Load32(p.mem, At(r0, tab0, u0)),
                        tx[1][i] = Load32(p.mem, At(r0, tab0, u1));
                        tx[2][i] = Load32(p.mem, At(r1, tab1, u0)),
                        tx[3][i] = Load32(p.mem, At(r1, tab1, u1));
                    }
                };
                if (repeat) {
#pragma GCC unroll 8
                    for (int i = 0; i < 8; ++i)
                        gather(i, iu[i] & um, (iu[i] + 1) & um, iv[i] & vm, (iv[i] + 1) & vm);
                } else {
                    for (int i = 0; i < 8; ++i)
                        gather(i, Wrap(iu[i], p.wms, p.tw, p.minu, p.maxu),
                               Wrap(iu[i] + 1, p.wms, p.tw, p.minu, p.maxu),
                               Wrap(iv[i], p.wmt, p.th, p.minv, p.maxv),
                               Wrap(iv[i] + 1, p.wmt, p.th, p.minv, p.maxv));
                }
                for (int j = 0; j < 4; ++j) {
                    // From registers: a 32-byte load of eight separate stores would wait for them.
                    tv[j] = _mm256_setr_epi32(int(tx[j][0]), int(tx[j][1]), int(tx[j][2]), int(tx[j][3]),
                                              int(tx[j][4]), int(tx[j][5]), int(tx[j][6]), int(tx[j][7]));
                    if (c16) tv[j] = Expand16x8(tv[j], p.ta0, p.ta1, p.aem);
                }
            }
        }
        const __m256i tex = Blend8(tv[0], tv[1], tv[2], tv[3], au, av);
        // Tests: the destination alpha, the alpha test, then depth.
        const uint32_t f0 = At(ra.fbBase, ra.fbTab, gx), f1 = At(ra.fbBase, ra.fbTab, gx + 4);
        __m256i passv = mask, d = zero, fogv = zero;
        if constexpr (FA) {
            if (p.date) {
                d = Load8(p.mem, f0, f1);
                const __m256i set = _mm256_srai_epi32(d, 31);
                passv = _mm256_and_si256(passv, p.datm ? set : _mm256_xor_si256(set, ones));
            }
            if (p.ate) {
                __m256i al = _mm256_srli_epi32(cv, 24);
                if (p.tcc) {
                    const __m256i ta = _mm256_srli_epi32(tex, 24);
                    al = k.tfx0 ? _mm256_min_epi16(_mm256_srli_epi32(_mm256_mullo_epi16(al, ta), 7), c.c255)
                                : ta;
                }
                __m256i ok;
                switch (p.atst) {
                    case 0:
                        ok = zero;
                        break;
                    case 1:
                        ok = ones;
                        break;
                    case 2:
                        ok = _mm256_cmpgt_epi32(aref8, al);
                        break;
                    case 3:
                        ok = _mm256_xor_si256(_mm256_cmpgt_epi32(al, aref8), ones);
                        break;
                    case 4:
                        ok = _mm256_cmpeq_epi32(al, aref8);
                        break;
                    case 5:
                        ok = _mm256_xor_si256(_mm256_cmpgt_epi32(aref8, al), ones);
                        break;
                    case 6:
                        ok = _mm256_cmpgt_epi32(al, aref8);
                        break;
                    default:
                        ok = _mm256_xor_si256(_mm256_cmpeq_epi32(al, aref8), ones);
                        break;
                }
                passv = _mm256_and_si256(passv, ok);
            }
            if (fog) {
                const __m256i w = _mm256_packs_epi32(_mm256_sra_epi32(fl8, fShift), zero);
                const __m256i b = _mm256_packus_epi16(w, zero), bb = _mm256_unpacklo_epi8(b, b);
                fogv = _mm256_unpacklo_epi16(bb, bb);
                fl8 = _mm256_add_epi32(fl8, fStep8);
            }
        }
        __m256i zv = Wide(zConst4);
        if (zLanes) {
            zv = _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(_mm256_srl_epi64(zl8, zShift)),
                                                       _mm256_castsi256_ps(_mm256_srl_epi64(zh8, zShift)),
                                                       _MM_SHUFFLE(2, 0, 2, 0)));
            if (k.z24) {
                const __m256i over =
                    _mm256_cmpgt_epi32(_mm256_xor_si256(zv, bias), _mm256_xor_si256(zmax8, bias));
                zv = _mm256_or_si256(_mm256_andnot_si256(over, zv), _mm256_and_si256(over, zmax8));
            }
            zl8 = _mm256_add_epi64(zl8, zStep8), zh8 = _mm256_add_epi64(zh8, zStep8);
        }
        {
            const uint32_t z0 = At(ra.zBase, ra.zTab, gx), z1 = At(ra.zBase, ra.zTab, gx + 4);
            const __m256i word = Load8(p.mem, z0, z1), stored = _mm256_and_si256(word, zmax8);
            const __m256i sb = _mm256_xor_si256(stored, bias), zvb = _mm256_xor_si256(zv, bias);
            __m256i zpass;
            if (k.zAlways)
                zpass = ones;
            else if (k.zGe)
                zpass = _mm256_xor_si256(_mm256_cmpgt_epi32(sb, zvb), ones);
            else if (k.zGt)
                zpass = _mm256_cmpgt_epi32(zvb, sb);
            else
                zpass = zero;
            passv = _mm256_and_si256(passv, zpass);
            const __m256i nz = k.z24 ? _mm256_or_si256(_mm256_andnot_si256(zmax8, word), zv) : zv;
            const __m256i m = _mm256_and_si256(passv, zWrite8);
            Store8(p.mem, z0, z1, _mm256_or_si256(_mm256_and_si256(m, nz), _mm256_andnot_si256(m, word)));
        }
        const unsigned pass = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(passv)));
        n += uint64_t(Pop4(pass) + Pop4(pass >> 4));
        if (!pass) continue;
        if (!FA || !p.date) d = Load8(p.mem, f0, f1);
        __m256i lo, hi;
        const __m256i dlo = ABE ? _mm256_unpacklo_epi8(d, zero) : zero,
                      dhi = ABE ? _mm256_unpackhi_epi8(d, zero) : zero;
        if (fog) {
            lo = Half8<true, ABE, true>(k, c, _mm256_unpacklo_epi8(cv, zero), _mm256_unpacklo_epi8(tex, zero),
                                        dlo, _mm256_unpacklo_epi8(fogv, zero));
            hi = Half8<true, ABE, true>(k, c, _mm256_unpackhi_epi8(cv, zero), _mm256_unpackhi_epi8(tex, zero),
                                        dhi, _mm256_unpackhi_epi8(fogv, zero));
        } else {
            lo = Half8<true, ABE>(k, c, _mm256_unpacklo_epi8(cv, zero), _mm256_unpacklo_epi8(tex, zero), dlo);
            hi = Half8<true, ABE>(k, c, _mm256_unpackhi_epi8(cv, zero), _mm256_unpackhi_epi8(tex, zero), dhi);
        }
        const __m256i o = _mm256_or_si256(_mm256_packus_epi16(lo, hi), fba);
        Store8(p.mem, f0, f1, pass == 255 ? o : _mm256_blendv_epi8(d, o, passv));
    }
    for (int i = 0; i < 4; ++i) cl[i] = _mm256_castsi256_si128(c8[i]);
    zl = _mm256_castsi256_si128(zl8), zh = _mm256_castsi256_si128(zh8);
    fl = _mm256_castsi256_si128(fl8);
    return gx;
}

// A triangle's span for the fast-span states, a group of four pixels from x = 4k at a time with
// the lanes outside the span masked off (a row's frame and depth belong to one band, and a group
// stays inside the buffer's width). Attributes are the fixed-point planes the general loop
// evaluates, so stepping from the group's first pixel gives each pixel the same value; colours
// step in 32-bit lanes when the span's values fit. Depth test, colour, texture function and
// blend go four at a time as for sprites. FB false: the frame is fully masked and not touched.
// FA: the state has fog, an alpha test or the destination alpha test (testedSpan); the fog plane
// steps like a colour, and pixels failing a test are dropped from the depth test and the write,
// as Shade() keeps them. The destination test reads the frame before the depth test, as Shade().
// What TriSpan returns for a span it leaves to the general pipeline.
constexpr uint64_t kNotDrawn = ~uint64_t(0);

// TriSpan is kept whole: it is the inner loop of every fast span, and its stepped lanes stay in
// registers across the groups; its parts split apart would pass them through memory each group.
template <bool TME, bool ZTE, bool ABE, bool IIP, bool FB, bool FA = false>
GS_INLINE uint64_t TriSpan(const Px& p, const Lanes& k, const ColourLanes& cs, const RowAddr& ra,
                           const TriSetup& t, int x0, int x1, int y, uint32_t flat) {
    const int gx0 = x0 & ~3;
    const int64_t dxx = int64_t(gx0) * 16 - t.x0, dyy = int64_t(y) * 16 - t.y0;
    const int64_t lead = x0 - gx0, last = x1 - gx0;  // the span's first and last lane from gx0
    Step r{}, g{}, b{}, a{}, z{}, u{}, v{};
    if constexpr (IIP && FB)
        r.Start(t.fr, dxx, dyy), g.Start(t.fg, dxx, dyy), b.Start(t.fb, dxx, dyy), a.Start(t.fa, dxx, dyy);
    if constexpr (ZTE) z.Start(t.fz, dxx, dyy);
    const bool fst = p.s->fst;
    if constexpr (TME && FB)
        if (fst) u.Start(t.fu, dxx, dyy), v.Start(t.fv, dxx, dyy);
    __m128i cl[4] = {};
    if constexpr (IIP && FB)
        if (cs.c32) {
            const Step* ch[4] = {&r, &g, &b, &a};
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i)
                cl[i] = _mm_add_epi32(_mm_set1_epi32(int(uint32_t(ch[i]->v))), cs.lane[i]);
        }
    // A repeating PSMCT32 texture whose row does not change along the span, a texel a pixel from
    // a whole texel: read like the frame, four at a time when in step with x.
    bool texRow = false, unit = false;
    uint32_t tBase = 0;
    const uint16_t* tTab = kSwizzle.ct32[0];
    int iu0 = 0;  // the texel at x0
    const bool lin = TME && FB && (p.mip || (FA ? p.s->linear0 : p.s->linearSpan));
    const double uScale = lin ? 1.0 / double(int64_t(1) << u.f) : 0.0;
    const double vScale = lin ? 1.0 / double(int64_t(1) << v.f) : 0.0;
    if (TME && FB && fst && !lin && p.tpsm == PSMCT32 && p.wms == 0 && v.d == 0) {
        texRow = true;
        int tv = Wrap(TexelInt(v.v, v.f), p.wmt, p.th, p.minv, p.maxv);
        tBase = p.tbp0 * 256 + uint32_t(tv >> 5) * detail::Bw(p.tbw0) * 8192;
        tTab = kSwizzle.ct32[tv & 31];
        const int64_t ux0 = u.v + lead * u.d;
        iu0 = TexelInt(ux0, u.f);
        unit = u.d == (int64_t(1) << u.f) && (ux0 & ((int64_t(1) << u.f) - 1)) == 0 && iu0 > -32768 &&
               iu0 + (x1 - x0) < 32767;
    }
    const bool texQuad = unit && ((iu0 - x0) & 3) == 0 && p.tw >= 4;
    const int umask = p.tw - 1;
    // Bilinear UV: texels and weights from the fixed-point coordinates themselves when float holds
    // them exactly over the span; along one texel row a texel a pixel, two rows four texels at a
    // time, with the span's one pair of weights.
    enum { kLinFloat, kLinFixed, kLinRows } linMode = kLinFloat;
    int64_t uHalf = 0, vHalf = 0;
    int rowC = 0, rowS = 0, rowMask = -1;
    uint32_t rowBase[2] = {};
    const uint16_t* rowTab[2] = {kSwizzle.ct32[0], kSwizzle.ct32[0]};
    __m128i wu = k.zero, wv = k.zero, rowNext[2] = {k.zero, k.zero};
    if (lin && fst && TexelsExact(u.v + lead * u.d, u.v + last * u.d, u.d, u.f) &&
        TexelsExact(v.v + lead * v.d, v.v + last * v.d, v.d, v.f)) {
        linMode = kLinFixed;
        uHalf = int64_t(1) << (u.f - 1), vHalf = int64_t(1) << (v.f - 1);
        const int64_t fu = u.v + lead * u.d - uHalf, fv = v.v - vHalf;
        const int iuFirst = int(fu >> u.f), iuLast = iuFirst + (x1 - x0);
        const bool inside =
            p.wms == 0 ? p.tw >= 4
                       : (p.wms == 1 ? iuFirst >= 0 && iuLast + 1 < p.tw
                                     : p.wms == 2 && iuFirst >= int(p.minu) && iuLast + 1 <= int(p.maxu));
        if (p.tpsm == PSMCT32 && v.d == 0 && u.d == int64_t(1) << u.f && inside) {
            linMode = kLinRows;
            rowC = iuFirst - x0, rowS = rowC & 3, rowMask = p.wms == 0 ? umask : -1;
            const int iv = int(fv >> v.f);
            for (int i = 0; i < 2; ++i) {
                const int tv = Wrap(iv + i, p.wmt, p.th, p.minv, p.maxv);
                rowBase[i] = p.tbp0 * 256 + uint32_t(tv >> 5) * detail::Bw(p.tbw0) * 8192;
                rowTab[i] = kSwizzle.ct32[tv & 31];
            }
            wu = _mm_set1_epi16(int16_t((fu >> (u.f - 8)) & 255));
            wv = _mm_set1_epi16(int16_t((fv >> (v.f - 8)) & 255));
        }
        ++t_pathSpans[int(linMode == kLinRows ? GsCore::Path::kBilinearRows : GsCore::Path::kBilinearFixed)];
    } else if (lin) {
        ++t_pathSpans[int(GsCore::Path::kBilinearFloat)];
    }
    if (lin && p.lin) ++t_pathSpans[int(GsCore::Path::kDecodedTexels)];
    // Depth is linear along the span: when both ends lie inside 0..2^32-1 no pixel between needs
    // DepthOf's clamps, and a depth without a gradient along the row is one value for the span.
    bool zPlain = false, zConst = false;
    __m128i zConst4 = _mm_setzero_si128();
    if constexpr (ZTE) {
        const int64_t a0 = (z.v + lead * z.d) >> z.f, a1 = (z.v + last * z.d) >> z.f;
        zPlain = a0 >= 0 && a0 <= 0xFFFFFFFFll && a1 >= 0 && a1 <= 0xFFFFFFFFll;
        zConst = z.d == 0;
        zConst4 = _mm_set1_epi32(int(std::min(DepthOf(z.v, z.f), p.zmax)));
    }
    // Depths inside the range that change along the span: stepped in 64-bit lanes, two pairs.
    const bool zLanes = ZTE && zPlain && !zConst;
    __m128i zl = _mm_setzero_si128(), zh = zl, zStep = zl;
    const __m128i zShift = _mm_cvtsi32_si128(z.f);
    if (zLanes) {
        zl = _mm_set_epi64x(z.v + z.d, z.v), zh = _mm_set_epi64x(z.v + 3 * z.d, z.v + 2 * z.d);
        zStep = _mm_set1_epi64x(4 * z.d);
    }
    // Fog values in 32-bit lanes when the span's steps fit, as colours (ColourLanes) do.
    Step fo{};
    bool fog32 = false;
    __m128i fl = _mm_setzero_si128(), fStep = fl, fShift = fl;
    if constexpr (FA && FB) {
        if (p.fge) {
            fo.Start(t.ff, dxx, dyy);
            fog32 = fo.d > -(int64_t(1) << 26) && fo.d < (int64_t(1) << 26);
            const uint32_t ud = uint32_t(fo.d);
            fl = _mm_add_epi32(_mm_set1_epi32(int(uint32_t(fo.v))),
                               _mm_setr_epi32(0, int(ud), int(2 * ud), int(3 * ud)));
            fStep = _mm_set1_epi32(int(4 * ud));
            fShift = _mm_cvtsi32_si128(fo.f);
        }
    }
    const __m128i laneIdx = _mm_setr_epi32(0, 1, 2, 3);
    uint64_t n = 0;
    alignas(16) uint32_t col[4] = {}, tex[4] = {}, zs[4] = {}, fogs[4] = {};
    bool wideStq = false;
    // The eight-pixel groups stay inside the 8-pixel blocks the scissor touches, which the state's
    // frame and depth ranges hold (a group of four from x = 4k does, whatever its lanes).
    const int xEnd = std::min(int(detail::Bw(p.s->fbw)) * 64 - 1, p.s->scx1 | 7);
    if constexpr (TME && ZTE && IIP && FB)
        wideStq = p.wideLanes && lin && !fst && linMode == kLinFloat &&
                  (p.lin || p.mip || p.tpsm == PSMCT16 || p.tpsm == PSMCT32) && cs.c32 &&
                  (zLanes || zConst) && (!FA || !p.fge || fog32);
    // Mipmapped texels only the eight-pixel groups read: a span they cannot draw whole goes
    // through the general pipeline.
    if (TME && FB && p.mip) {
        if (!wideStq || gx0 + ((x1 - gx0) & ~7) + 7 > xEnd) return kNotDrawn;
        ++t_pathSpans[int(GsCore::Path::kMipmapped)];
    }
    for (int gx = gx0; gx <= x1; gx += 4) {
        if constexpr (TME && ZTE && IIP && FB) {
            if (wideStq && gx + 7 <= xEnd) {
                ++t_pathSpans[int(GsCore::Path::kWideBilinear)];
                gx = WideStqGroups<ABE, FA>(p, k, cs, ra, t, gx, x0, x1, xEnd, dyy, cl, zLanes, zConst4, zl,
                                            zh, zStep, zShift, fl, fStep, fShift, n);
                wideStq = false;
                if (gx > x1) break;
            }
        }
        // Lanes inside [x0, x1].
        __m128i mask = _mm_set1_epi32(-1);
        if (gx < x0 || gx + 3 > x1)
            mask = _mm_and_si128(_mm_cmpgt_epi32(laneIdx, _mm_set1_epi32(x0 - gx - 1)),
                                 _mm_cmpgt_epi32(_mm_set1_epi32(x1 - gx + 1), laneIdx));
        __m128i cv = _mm_set1_epi32(int(flat));
        if constexpr (IIP && FB) {
            if (cs.c32) {
                __m128i rg =
                    _mm_packs_epi32(_mm_sra_epi32(cl[0], cs.shift[0]), _mm_sra_epi32(cl[1], cs.shift[1]));
                __m128i ba =
                    _mm_packs_epi32(_mm_sra_epi32(cl[2], cs.shift[2]), _mm_sra_epi32(cl[3], cs.shift[3]));
                // Bytes R0-3 G0-3 B0-3 A0-3, each held at 0..255, to four RGBA pixels.
                const __m128i x = _mm_packus_epi16(rg, ba);
                const __m128i lo = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 4));
                const __m128i hi = _mm_unpacklo_epi8(_mm_srli_si128(x, 8), _mm_srli_si128(x, 12));
                cv = _mm_unpacklo_epi16(lo, hi);
#pragma GCC unroll 4
                for (int i = 0; i < 4; ++i) cl[i] = _mm_add_epi32(cl[i], cs.step[i]);
            } else {
                for (int i = 0; i < 4; ++i) {
                    col[i] = Pack(Clamp255(int(std::clamp<int64_t>(Floor(r.v, r.f), -1, 256))),
                                  Clamp255(int(std::clamp<int64_t>(Floor(g.v, g.f), -1, 256))),
                                  Clamp255(int(std::clamp<int64_t>(Floor(b.v, b.f), -1, 256))),
                                  Clamp255(int(std::clamp<int64_t>(Floor(a.v, a.f), -1, 256))));
                    r.v += r.d, g.v += g.d, b.v += b.d, a.v += a.d;
                }
                cv = Vec4(col);
            }
        }
        __m128i tx = k.zero;
        if constexpr (TME && FB) {
            if (texQuad) {
                tx = Load4(p.mem, At(tBase, tTab, (iu0 + (gx - x0)) & umask));
            } else if (linMode == kLinRows) {
                // The group's texels and the next one along, from two groups of four on each row.
                // The group before's second group of four is this one's first.
                const int a = gx + rowC - rowS;
                if (gx == gx0) {
                    for (int i = 0; i < 2; ++i)
                        rowNext[i] = Load4(p.mem, At(rowBase[i], rowTab[i], a & rowMask));
                }
                __m128i tt[4];
                for (int i = 0; i < 2; ++i) {
                    const __m128i g0 = rowNext[i];
                    const __m128i g1 = Load4(p.mem, At(rowBase[i], rowTab[i], (a + 4) & rowMask));
                    tt[2 * i] = Dwords4(g0, g1, rowS), tt[2 * i + 1] = Dwords4(g0, g1, rowS + 1);
                    rowNext[i] = g1;
                }
                tx = Blend4(tt[0], tt[1], tt[2], tt[3], wu, wu, wv, wv);
            } else if (linMode == kLinFixed) {
                int iu[4], iv[4], au[4], av[4];
                for (int i = 0; i < 4; ++i) {
                    const int64_t fu = u.v - uHalf, fv = v.v - vHalf;
                    iu[i] = int(fu >> u.f), au[i] = int(fu >> (u.f - 8)) & 255;
                    iv[i] = int(fv >> v.f), av[i] = int(fv >> (v.f - 8)) & 255;
                    u.v += u.d, v.v += v.d;
                }
                tx = Bilinear4(p, iu, iv, au, av);
            } else if (lin) {
                // The general loop's coordinates: the plane's value in texels, or S/Q and T/Q.
                if (fst) {
                    alignas(16) float uu[4], vv[4];
                    for (int i = 0; i < 4; ++i) {
                        uu[i] = float(double(u.v) * uScale), vv[i] = float(double(v.v) * vScale);
                        u.v += u.d, v.v += v.d;
                    }
                    tx = Bilinear4(p, uu, vv);
                } else {
                    __m128 uu, vv;
                    Stq4(t, int64_t(gx) * 16 - t.x0, double(dyy), uu, vv);
                    tx = Bilinear4(p, uu, vv);
                }
            } else {
                alignas(16) float su[4] = {}, sv[4] = {};
                if (!fst) {
                    __m128 uu, vv;
                    Stq4(t, int64_t(gx) * 16 - t.x0, double(dyy), uu, vv);
                    _mm_store_ps(su, uu), _mm_store_ps(sv, vv);
                }
                for (int i = 0; i < 4; ++i) {
                    if (texRow) {
                        int iu = unit ? iu0 + (gx + i - x0) : TexelInt(u.v, u.f);
                        tex[i] = Load32(p.mem, At(tBase, tTab, iu & umask));
                    } else if (fst) {
                        tex[i] = Texel0(p, TexelInt(u.v, u.f), TexelInt(v.v, v.f));
                    } else {
                        tex[i] = Texel0(p, FloorI(su[i]), FloorI(sv[i]));
                    }
                    u.v += u.d, v.v += v.d;
                }
                tx = Vec4(tex);
            }
        }
        __m128i passv = mask;
        __m128i fog = k.zero;
        const uint32_t fbo = At(ra.fbBase, ra.fbTab, gx);
        __m128i d = k.zero;
        if constexpr (FA && FB) {
            if (p.date) {
                // The frame's alpha bit against DATM.
                d = Load4(p.mem, fbo);
                const __m128i set = _mm_srai_epi32(d, 31);
                passv = _mm_and_si128(passv, p.datm ? set : _mm_xor_si128(set, _mm_set1_epi32(-1)));
            }
            if (p.ate) passv = _mm_and_si128(passv, AlphaTest4<TME>(p, k, cv, tx));
            if (p.fge) {
                if (fog32) {
                    const __m128i w = _mm_packs_epi32(_mm_sra_epi32(fl, fShift), k.zero);
                    // Bytes f0-3, held at 0..255, each spread over its pixel's four bytes.
                    const __m128i b = _mm_packus_epi16(w, k.zero), bb = _mm_unpacklo_epi8(b, b);
                    fog = _mm_unpacklo_epi16(bb, bb);
                    fl = _mm_add_epi32(fl, fStep);
                } else {
                    for (int i = 0; i < 4; ++i) {
                        fogs[i] = uint32_t(std::clamp<int64_t>(Floor(fo.v, fo.f), 0, 255)) * 0x01010101u;
                        fo.v += fo.d;
                    }
                    fog = Vec4(fogs);
                }
            }
        }
        if constexpr (ZTE) {
            __m128i zv = zConst4;
            if (zLanes) {
                // The four depths' low words, held at ZMAX (a Z24 buffer's).
                zv = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(_mm_srl_epi64(zl, zShift)),
                                                     _mm_castsi128_ps(_mm_srl_epi64(zh, zShift)),
                                                     _MM_SHUFFLE(2, 0, 2, 0)));
                if (k.z24) {
                    const __m128i over =
                        _mm_cmpgt_epi32(_mm_xor_si128(zv, k.bias), _mm_xor_si128(k.zmax4, k.bias));
                    zv = _mm_or_si128(_mm_andnot_si128(over, zv), _mm_and_si128(over, k.zmax4));
                }
                zl = _mm_add_epi64(zl, zStep), zh = _mm_add_epi64(zh, zStep);
            } else if (!zConst) {
                for (int i = 0; i < 4; ++i) {
                    const uint32_t d = zPlain ? uint32_t(z.v >> z.f) : DepthOf(z.v, z.f);
                    zs[i] = std::min(d, p.zmax);
                    z.v += z.d;
                }
                zv = Vec4(zs);
            }
            passv = Depth4(k, p.mem, At(ra.zBase, ra.zTab, gx), zv, passv);
        }
        unsigned pass = unsigned(_mm_movemask_ps(_mm_castsi128_ps(passv)));
        n += uint64_t(Pop4(pass));
        if (!FB || !pass) continue;
        if (!FA || !p.date) d = Load4(p.mem, fbo);
        __m128i o =
            FA && p.fge ? Colour4<TME, ABE, true>(k, cv, tx, d, fog) : Colour4<TME, ABE>(k, cv, tx, d);
        Store4(p.mem, fbo,
               pass == 15 ? o : _mm_or_si128(_mm_and_si128(passv, o), _mm_andnot_si128(passv, d)));
    }
    return n;
}

// A triangle's set-up into t; false when it draws nothing on rows [lo, hi]. Inlined into each
// TriRows, whose own t then stays out of reach of the stores to GS memory.
GS_INLINE bool SetUpTriangle(TriSetup& t, const State& s, const Vertex& v0, const Vertex& v1,
                             const Vertex& v2, int lo, int hi) {
    // Edge functions in 1/16 pixel; sample points at whole pixels.
    int64_t x0 = v0.x, y0 = v0.y, x1 = v1.x, y1 = v1.y, x2 = v2.x, y2 = v2.y;
    int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (area == 0) return false;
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
    if (t.minx > t.maxx || !BandHasRows(t.miny, t.maxy, lo, hi)) return false;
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
    auto fx = [&](double a0, double a1, double a2) { return MakeFixed(a0, mk(a0, a1, a2)); };
    auto flatFx = [](int c) { return Fixed{int64_t(c) << 16, 0, 0, 16}; };
    t.fr = s.iip ? fx(A.r, B.r, C.r) : flatFx(flat.r);
    t.fg = s.iip ? fx(A.g, B.g, C.g) : flatFx(flat.g);
    t.fb = s.iip ? fx(A.b, B.b, C.b) : flatFx(flat.b);
    t.fa = s.iip ? fx(A.a, B.a, C.a) : flatFx(flat.a);
    t.fz = s.zte ? fx(A.z, B.z, C.z) : flatFx(0);
    t.ff = s.fge ? fx(A.f, B.f, C.f) : flatFx(0);
    if (s.tme) {
        TexCoord ta = Coord(A, s), tb = Coord(B, s), tc = Coord(C, s);
        if (s.fst) {
            // Held at the fixed-point texel range before they are interpolated.
            t.fu = fx(TexelCoord(ta.s), TexelCoord(tb.s), TexelCoord(tc.s));
            t.fv = fx(TexelCoord(ta.t), TexelCoord(tb.t), TexelCoord(tc.t));
        } else {
            t.ps = mk(ta.s, tb.s, tc.s), t.pt = mk(ta.t, tb.t, tc.t), t.pq = mk(ta.q, tb.q, tc.q);
        }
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
    t.cov0 = t.cov1 = t.cov2 = 0.0;
    if (s.aa1)
        t.cov0 = covScale(x1, y1, x2, y2), t.cov1 = covScale(x2, y2, x0, y0),
        t.cov2 = covScale(x0, y0, x1, y1);
    return true;
}

template <bool TME, bool ZTE, bool ABE, bool IIP>
uint64_t TriRows(LocalMemory& m, const State& s, const Vertex& v0, const Vertex& v1, const Vertex& v2, int lo,
                 int hi) {
    TriSetup t;
    if (!SetUpTriangle(t, s, v0, v1, v2, lo, hi)) return 0;
    uint64_t n = 0;
    const Px px = MakePx(m, s);
    const Lanes k = MakeLanes(px);
    const int64_t x0 = t.x0, y0 = t.y0, x1 = t.x1, y1 = t.y1, x2 = t.x2, y2 = t.y2;
    const bool fst = s.fst;
    const bool fast = (s.fastSpan || s.linearSpan || s.fbOff || s.testedSpan || s.mipReady) && !s.aa1;
    ColourLanes cs;
    if (IIP && fast && !s.fbOff) cs = MakeColourLanes(t);
    auto colourOf = [](const Fixed& c, int64_t v) {
        return Clamp255(int(std::clamp<int64_t>(Floor(v, c.f), -1, 256)));
    };
    const uint32_t flat =
        Pack(colourOf(t.fr, t.fr.a), colourOf(t.fg, t.fg.a), colourOf(t.fb, t.fb.a), colourOf(t.fa, t.fa.a));
    // Rows along which nothing changes are a sprite's: flat colour, one depth a row, and a texel a
    // pixel along one texel row of a repeating PSMCT32 texture. They take the sprites' span.
    bool spriteRows = false;
    if constexpr (!IIP) {
        spriteRows = fast && s.fastSpan && !s.fbOff && (!ZTE || t.fz.gx == 0);
        if constexpr (TME)
            spriteRows = spriteRows && fst && px.tpsm == PSMCT32 && px.wms == 0 && t.fv.gx == 0 &&
                         16 * t.fu.gx == int64_t(1) << t.fu.f;
    }
    const Frag flatFrag{
        int(flat & 255), int((flat >> 8) & 255), int((flat >> 16) & 255), int(flat >> 24), 0, 0};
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
        const int xs = t.minx + int(lo), xe = t.minx + int(hi);
        if (spriteRows) {
            // The span's first pixel's texel, whole, and no texel clamped along it: the sprite's
            // span counts texels from it as the triangle's steps them.
            const int64_t dxx = int64_t(xs) * 16 - x0, dyy = py - y0;
            Frag f = flatFrag;
            if constexpr (ZTE) f.z = DepthOf(t.fz.At(dxx, dyy), t.fz.f);
            bool whole = true;
            int iu0 = 0, tv = 0;
            if constexpr (TME) {
                const int64_t ux = t.fu.At(dxx, dyy);
                iu0 = TexelInt(ux, t.fu.f), tv = TexelInt(t.fv.At(dxx, dyy), t.fv.f);
                whole = (ux & ((int64_t(1) << t.fu.f) - 1)) == 0 && iu0 > -32768 && iu0 + (xe - xs) < 32767;
            }
            if (whole) {
                ++t_pathSpans[int(GsCore::Path::kTriangleSpriteRows)];
                n += FastSpan<TME, ZTE, ABE>(px, k, ra, xs, xe, f, float(iu0), 1.0f, tv);
                return;
            }
        }
        if (fast) {
            uint64_t drawn;
            if (s.fbOff) {
                drawn = TriSpan<false, ZTE, false, false, false>(px, k, cs, ra, t, xs, xe, y, flat);
            } else if (s.testedSpan || s.mipTested) {
                ++t_pathSpans[int(GsCore::Path::kTestedSpans)];
                drawn = TriSpan<TME, ZTE, ABE, IIP, true, true>(px, k, cs, ra, t, xs, xe, y, flat);
            } else {
                drawn = TriSpan<TME, ZTE, ABE, IIP, true>(px, k, cs, ra, t, xs, xe, y, flat);
            }
            if (drawn != kNotDrawn) {
                n += drawn;
                return;
            }
        }
        const int64_t dyy = py - y0;
        for (int x = xs; x <= xe; ++x) {
            const int64_t dxx = int64_t(x) * 16 - x0;
            Frag f;
            if constexpr (IIP) {
                f.r = colourOf(t.fr, t.fr.At(dxx, dyy)), f.g = colourOf(t.fg, t.fg.At(dxx, dyy));
                f.b = colourOf(t.fb, t.fb.At(dxx, dyy)), f.a = colourOf(t.fa, t.fa.At(dxx, dyy));
            } else {
                f.r = int(flat & 255), f.g = int((flat >> 8) & 255), f.b = int((flat >> 16) & 255);
                f.a = int(flat >> 24);
            }
            f.z = ZTE ? DepthOf(t.fz.At(dxx, dyy), t.fz.f) : 0u;
            f.f = px.fge ? int(std::clamp<int64_t>(Floor(t.ff.At(dxx, dyy), t.ff.f), 0, 255)) : 0;
            float u = 0, v = 0, q = 1;
            if constexpr (TME) {
                if (fst) {
                    // Nearest sampling takes the whole texel, as the fast spans do.
                    int64_t fu = t.fu.At(dxx, dyy), fv = t.fv.At(dxx, dyy);
                    if (px.nearest0) {
                        u = float(TexelInt(fu, t.fu.f)), v = float(TexelInt(fv, t.fv.f));
                    } else {
                        u = float(double(fu) / double(int64_t(1) << t.fu.f));
                        v = float(double(fv) / double(int64_t(1) << t.fv.f));
                    }
                } else {
                    StqAt(t, double(dxx), double(dyy), u, v, q);
                }
            }
            if constexpr (ABE) {
                if (s.aa1) {
                    int64_t kx = x - t.minx;
                    double d0 = double(e0 - (y2 - y1) * 16 * kx - t.b0) * t.cov0;
                    double d1 = double(e1 - (y0 - y2) * 16 * kx - t.b1) * t.cov1;
                    double d2 = double(e2 - (y1 - y0) * 16 * kx - t.b2) * t.cov2;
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
#endif  // GS_TRIANGLE_UNIT
}  // namespace

// One triangle state's rows: bits 8, 4, 2 and 1 of kState are TME, ZTE, ABE and IIP.
template <int kState>
uint64_t TriangleRows(LocalMemory& m, const State& s, const Vertex& v0, const Vertex& v1, const Vertex& v2,
                      int lo, int hi);
#ifdef GS_TRIANGLE_UNIT
template <int kState>
uint64_t TriangleRows(LocalMemory& m, const State& s, const Vertex& v0, const Vertex& v1, const Vertex& v2,
                      int lo, int hi) {
    return TriRows<(kState & 8) != 0, (kState & 4) != 0, (kState & 2) != 0, (kState & 1) != 0>(m, s, v0, v1,
                                                                                               v2, lo, hi);
}
template uint64_t TriangleRows<GS_TRIANGLE_UNIT>(LocalMemory&, const State&, const Vertex&, const Vertex&,
                                                 const Vertex&, int, int);
template uint64_t TriangleRows<GS_TRIANGLE_UNIT + 8>(LocalMemory&, const State&, const Vertex&, const Vertex&,
                                                     const Vertex&, int, int);
}  // namespace core
#else
namespace {
using TriFn = uint64_t (*)(LocalMemory&, const State&, const Vertex&, const Vertex&, const Vertex&, int, int);

uint64_t DrawTriangle(LocalMemory& m, const State& s, const Vertex& v0, const Vertex& v1, const Vertex& v2,
                      int lo, int hi) {
    static constexpr TriFn table[16] = {
        &TriangleRows<0>,  &TriangleRows<1>,  &TriangleRows<2>,  &TriangleRows<3>,
        &TriangleRows<4>,  &TriangleRows<5>,  &TriangleRows<6>,  &TriangleRows<7>,
        &TriangleRows<8>,  &TriangleRows<9>,  &TriangleRows<10>, &TriangleRows<11>,
        &TriangleRows<12>, &TriangleRows<13>, &TriangleRows<14>, &TriangleRows<15>,
    };
    return table[(s.tme ? 8 : 0) | (s.zte ? 4 : 0) | (s.abe ? 2 : 0) | (s.iip ? 1 : 0)](m, s, v0, v1, v2, lo,
                                                                                        hi);
}

// One primitive, on rows [lo, hi].
}  // namespace

}  // namespace core

uint64_t GsCore::SpansOn(Path path) { return core::t_pathSpans[int(path)]; }

namespace core {

void Prefetch(const LocalMemory& m, const State& s, int x0, int x1, int y0, int y1, int lo, int hi) {
    const uint8_t* mem = m.Bytes();
    // A column of a layout holds two rows.
    for (int y = std::max(y0, lo) & ~1, e = std::min(y1, hi); y <= e; y += 2) {
        const RowAddr ra = MakeRow(s, y);
        __builtin_prefetch(mem + At(ra.fbBase, ra.fbTab, x0), 1);
        __builtin_prefetch(mem + At(ra.fbBase, ra.fbTab, x1), 1);
        if (s.zte) {
            __builtin_prefetch(mem + At(ra.zBase, ra.zTab, x0), 1);
            __builtin_prefetch(mem + At(ra.zBase, ra.zTab, x1), 1);
        }
    }
}

std::atomic<int> g_rowsPerPrimitive{0};

uint64_t Rasterize(LocalMemory& m, const State& s, const Vertex* v, int n, int kind, int lo, int hi) {
    if (const int rows = g_rowsPerPrimitive.load(std::memory_order_relaxed); rows > 0) {
        int top = v[0].y;
        for (int i = 1; i < n && i < 3; ++i) top = std::min(top, v[i].y);
        hi = std::min(hi, std::max(top >> 4, s.scy0) + rows - 1);
        if (hi < lo) return 0;
    }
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

}  // namespace core
#endif  // GS_TRIANGLE_UNIT
}  // namespace sdk::gs
