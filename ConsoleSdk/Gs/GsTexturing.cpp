// Texturing: texel reads of every storage mode, bilinear filtering and the level of detail.
#include "ConsoleSdk/Gs/GsCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ConsoleSdk/Gs/Gs.h"

#include "ConsoleSdk/Gs/GsCoreInternal.h"

namespace sdk::gs {

using namespace core;

namespace {

uint32_t SampleLevel(const LocalMemory& m, const GsCore::DrawState& s, int level, float u, float v,
                     bool linear) {
    u = TexelCoord(u);
    v = TexelCoord(v);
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

}  // namespace

namespace core {

uint32_t Sample(const LocalMemory& m, const GsCore::DrawState& s, float u, float v, float q) {
    // Without mip levels and with one filter for both sides of LOD 0 the LOD is not needed.
    if (s.singleFilter) return SampleLevel(m, s, 0, u, v, s.mmagLinear);
    float lod = s.lcm ? s.k : (std::log2(1.0f / std::fabs(q ? q : 1e-30f)) * float(1 << s.l) + s.k);
    // A Q that is not a number gives no level of detail: level 0.
    if (!(lod > 0.0f)) return SampleLevel(m, s, 0, u, v, s.mmagLinear);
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

}  // namespace core

void DecodeTexture(const uint8_t* memory, uint64_t tex0, uint64_t texa, const uint32_t* clut, uint32_t* out) {
    const uint32_t bp = uint32_t(tex0 & 0x3FFF), bw = uint32_t(tex0 >> 14) & 63,
                   psm = uint32_t(tex0 >> 20) & 63;
    const int w = 1 << std::min(10u, uint32_t(tex0 >> 26) & 15),
              h = 1 << std::min(10u, uint32_t(tex0 >> 30) & 15);
    const uint32_t ta0 = uint32_t(texa) & 255, ta1 = uint32_t(texa >> 32) & 255;
    const bool aem = (texa >> 15) & 1;
    auto word = [&](uint32_t o) {
        uint32_t v;
        std::memcpy(&v, memory + (o & LocalMemory::kMask & ~3u), 4);
        return v;
    };
    auto half = [&](uint32_t o) {
        uint16_t v;
        std::memcpy(&v, memory + (o & LocalMemory::kMask & ~1u), 2);
        return uint32_t(v);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = 0;
            switch (psm) {
                case PSMCT32:
                    c = word(LocalMemory::Offset32(bp, bw, x, y));
                    break;
                case PSMCT24:
                    c = Expand24(word(LocalMemory::Offset32(bp, bw, x, y)), ta0, aem);
                    break;
                case PSMCT16:
                    c = Expand16(half(LocalMemory::Offset16(bp, bw, x, y)), ta0, ta1, aem);
                    break;
                case PSMCT16S:
                    c = Expand16(half(LocalMemory::Offset16S(bp, bw, x, y)), ta0, ta1, aem);
                    break;
                case PSMT8:
                    c = clut ? clut[memory[LocalMemory::Offset8(bp, bw, x, y)]] : 0;
                    break;
                case PSMT4: {
                    const uint32_t n = LocalMemory::Nibble4(bp, bw, x, y);
                    c = clut ? clut[(memory[(n >> 1) & LocalMemory::kMask] >> ((n & 1) * 4)) & 15] : 0;
                    break;
                }
                default:
                    break;
            }
            out[size_t(y) * size_t(w) + size_t(x)] = c;
        }
}

}  // namespace sdk::gs
