// Texturing: texel reads of every storage mode, bilinear filtering and the level of detail.
#include "ConsoleSdk/Gs/GsCore.h"

#include <algorithm>
#include <cmath>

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

}  // namespace sdk::gs
