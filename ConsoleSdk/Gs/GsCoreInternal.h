// What the parts of the GS core share: the band queue's records, the register-field helpers, the
// texture sampler and the rasterizer that the bands run. Only the core's own units include it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Gs/GsCore.h"

namespace sdk::gs {

// A vertex of the rasterizer from its queued form.
inline GsCore::Vertex Unpacked(const GsCore::PackedVertex& a, uint8_t f) {
    return GsCore::Vertex{a.x,
                          a.y,
                          a.z,
                          int32_t(a.rgba & 255),
                          int32_t((a.rgba >> 8) & 255),
                          int32_t((a.rgba >> 16) & 255),
                          int32_t(a.rgba >> 24),
                          a.s,
                          a.t,
                          a.q,
                          a.u,
                          a.v,
                          f};
}

// A queued primitive. Its vertices are packed (PackedVertex): the bands read every command a
// core away from the one that wrote it, so each byte less is less to move.
struct GsCore::Cmd {
    PackedVertex v[3];
    uint8_t f[3];
    uint8_t kind, n;
    uint16_t slot;
    int16_t g0, g1;  // 8-row groups it may touch

    void Unpack(Vertex* out) const {
        for (int i = 0; i < n; ++i) out[i] = Unpacked(v[i], f[i]);
    }
};

// A command's groups as the bands read them: the first in the low half, the last in the high,
// and kFenceBit when the lanes wait for each other before it.
constexpr uint32_t kFenceBit = 0x8000;
inline int FirstGroup(uint32_t groups) { return int(groups & 0x7FFF); }
inline int LastGroup(uint32_t groups) { return int(groups >> 16); }

// A lane: every Nth group of rows, drawn in order by whichever worker holds it.
struct GsCore::Band {
    alignas(64) std::atomic<uint32_t> tail{0};
    std::atomic<uint32_t> busy{0};  // a worker holds the lane
    // The fence its worker last found it waiting at (LaneWaiting reads it, not the groups words).
    std::atomic<uint32_t> fence{~0u};
    uint64_t pixels = 0;          // written by the lane's worker, read by the driver once drained
    uint64_t taken = 0;           // the driver's share of `pixels` already counted
    std::vector<uint32_t> items;  // binned commands of a batch
    std::vector<uint32_t> hits;   // the batch's (group, command) pairs on this lane
};

namespace core {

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

inline bool IsClutFormat(uint32_t psm) {
    return psm == PSMT8 || psm == PSMT4 || psm == PSMT8H || psm == PSMT4HL || psm == PSMT4HH;
}

inline bool IsZ(uint32_t psm) { return (psm & 0x30) == 0x30; }

// A texel coordinate as the GS's fixed-point texel fields hold it: a signed 16-bit integer part,
// so a coordinate beyond it is held at its ends, and one that is not a number at 0. Whatever the
// vertices send, no conversion to int overflows.
inline float TexelCoord(float f) {
    if (f != f) return 0.0f;
    return f < -32768.0f ? -32768.0f : (f > 32767.0f ? 32767.0f : f);
}

// Texture coordinates wrapped, clamped or repeated into a level of `size` texels.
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

// One texel of a level, wrapped, in RGBA8.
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

// Each channel of a and b blended by f in 0..256 (bilinear and trilinear filtering).
inline uint32_t Lerp(uint32_t a, uint32_t b, int f) {
    uint32_t r = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        int ca = (a >> sh) & 255, cb = (b >> sh) & 255;
        r |= uint32_t(ca + (((cb - ca) * f) >> 8)) << sh;
    }
    return r;
}

// Bytes [lo, hi) of the blocks a buffer's rectangle [x0, x1] x [y0, y1] touches in the layout of
// `psm` (width `bw` in 64-pixel units as the registers give it); {0, ~0u} when it runs past the
// end of memory.
GsCore::Range BlockRange(uint32_t psm, uint32_t bp, uint32_t bw, int x0, int x1, int y0, int y1,
                         uint32_t key);

// GsCore::SpansOn's counts.
extern thread_local uint64_t t_pathSpans[int(GsCore::Path::kCount)];

// The filtered texel at (u, v) / q, LOD and mip levels included.
uint32_t Sample(const LocalMemory& m, const GsCore::DrawState& s, float u, float v, float q);

// Asks for the frame and depth lines a small primitive over pixels [x0, x1] x [y0, y1] touches on
// rows [lo, hi], so that they arrive while the one before it draws.
void Prefetch(const LocalMemory& m, const GsCore::DrawState& s, int x0, int x1, int y0, int y1, int lo,
              int hi);

// The rows of each primitive Rasterize draws from its top, 0 for all (SetRowsPerPrimitive).
extern std::atomic<int> g_rowsPerPrimitive;

// One primitive, on rows [lo, hi]; the pixels drawn.
uint64_t Rasterize(LocalMemory& m, const GsCore::DrawState& s, const GsCore::Vertex* v, int n, int kind,
                   int lo, int hi);

}  // namespace core
}  // namespace sdk::gs
