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

namespace {

bool Overlaps(const GsCore::Range& a, const GsCore::Range& b) { return a.lo < b.hi && b.lo < a.hi; }

bool Decodable(uint32_t psm) {
    switch (psm) {
        case PSMCT32:
        case PSMCT24:
        case PSMCT16:
        case PSMCT16S:
        case PSMZ32:
        case PSMZ24:
        case PSMZ16:
        case PSMZ16S:
            return true;
        default:
            return IsClutFormat(psm);
    }
}

// A level's size in texels (Texel()'s).
int LevelSize(uint32_t log2, int level) { return std::max(1, (1 << log2) >> level); }

// A level of s's texture as Texel() reads it, into rows of w + 2 texels from out + pitch + 1, and
// the border around it as the wrap modes (repeat or clamp) give it.
void DecodeLevel(const LocalMemory& m, const GsCore::DrawState& s, int level, uint32_t* out) {
    const int w = LevelSize(s.tw, level), h = LevelSize(s.th, level), pitch = w + 2;
    const uint32_t bp = s.tbp[level], bw = s.tbw[level];
    uint32_t* o = out + pitch + 1;
    for (int v = 0; v < h; ++v) {
        uint32_t* row = o + size_t(v) * size_t(pitch);
        switch (s.tpsm) {
            case PSMCT32:
                for (int u = 0; u < w; ++u) row[u] = m.Read32(LocalMemory::Offset32(bp, bw, u, v));
                break;
            case PSMCT16:
                for (int u = 0; u < w; ++u)
                    row[u] = Expand16(m.Read16(LocalMemory::Offset16(bp, bw, u, v)), s.ta0, s.ta1, s.aem);
                break;
            case PSMT8:
                for (int u = 0; u < w; ++u) row[u] = s.clut[m.Bytes()[LocalMemory::Offset8(bp, bw, u, v)]];
                break;
            default:
                for (int u = 0; u < w; ++u) row[u] = Texel(m, s, level, u, v);
                break;
        }
        row[-1] = s.wms == 0 ? row[w - 1] : row[0];
        row[w] = s.wms == 0 ? row[0] : row[w - 1];
    }
    std::memcpy(out, s.wmt == 0 ? o + size_t(h - 1) * size_t(pitch) - 1 : o - 1,
                sizeof(uint32_t) * size_t(pitch));
    std::memcpy(o + size_t(h) * size_t(pitch) - 1, s.wmt == 0 ? o - 1 : o + size_t(h - 1) * size_t(pitch) - 1,
                sizeof(uint32_t) * size_t(pitch));
}

// Texels of a level's decoded copy with its border.
uint32_t DecodedTexels(const GsCore::DrawState& s, int level) {
    return uint32_t(LevelSize(s.tw, level) + 2) * uint32_t(LevelSize(s.th, level) + 2);
}

}  // namespace

// The entry holding level `level` of s's texture decoded, made if need be; -1 when it cannot be
// (the level wraps past the end of memory, its texels are still arriving, or queued primitives
// still draw them). The arena must have room for it.
int GsCore::DecodedEntry(const DrawState& s, int level) {
    const int w = LevelSize(s.tw, level), h = LevelSize(s.th, level);
    const uint32_t bp = s.tbp[level], bw = s.tbw[level];
    const Range bytes = BlockRange(s.tpsm, bp, bw, 0, w - 1, 0, h - 1, 0);
    if (bytes.hi == ~0u) return -1;
    // Texels still arriving are read from memory until their transfer ends, and so are texels that
    // queued primitives still draw (the bands sample them behind a fence).
    if (m_trxDir == 0 && m_trxDone < m_trxTotal && Overlaps(bytes, m_trxRange)) return -1;
    if (!MemoryQuiet(bytes)) return -1;
    // A level is keyed as a texture of its own: the same memory read at the same size is the same.
    const uint64_t key = uint64_t(bp) | uint64_t(bw) << 14 | uint64_t(s.tpsm) << 20 |
                         uint64_t(std::max(0, int(s.tw) - level)) << 26 |
                         uint64_t(std::max(0, int(s.th) - level)) << 30 | uint64_t(s.wms) << 34 |
                         uint64_t(s.wmt) << 36;
    const uint32_t texa = s.ta0 | s.ta1 << 8 | uint32_t(s.aem) << 16;
    const size_t clutBytes =
        IsClutFormat(s.tpsm) ? sizeof(uint32_t) * ((s.tpsm == PSMT8 || s.tpsm == PSMT8H) ? 256 : 16) : 0;
    for (int i = 0; i < kDecodedEntries; ++i) {
        const DecodedTexture& e = m_decoded[i];
        if (e.live && e.key == key && e.texa == texa &&
            (!clutBytes || !std::memcmp(e.clut, s.clut, clutBytes)))
            return i;
    }
    int found = -1;
    for (int i = 0; i < kDecodedEntries && found < 0; ++i)
        if (!m_decoded[i].live) found = i;
    if (found < 0) found = int(m_decodedVictim++ % kDecodedEntries);
    DecodedTexture& e = m_decoded[found];
    ++e.serial;
    e.key = key, e.texa = texa, e.bytes = bytes, e.live = true;
    if (clutBytes) std::memcpy(e.clut, s.clut, clutBytes);
    e.offset = m_arenaUsed;
    m_arenaUsed += DecodedTexels(s, level);
    DecodeLevel(m_mem, s, level, &m_arena[e.offset]);
    ++m_decodes;
    return found;
}

void GsCore::AttachDecoded(DrawState& s) {
    // The bilinear spans' states: level 0 alone, or the mipmapped spans' levels; repeated or
    // clamped, at most 256 texels a side.
    const bool texture = s.tme && s.bandSafe && m_fastSpans && s.wms <= 1 && s.wmt <= 1 && s.tw <= 8 &&
                         s.th <= 8 && Decodable(s.tpsm);
    const bool one = texture && s.linear0, levels = texture && s.mipSpan;
    const int last = levels ? int(s.mxl) : 0;
    auto current = [&](int level) {
        const int32_t entry = levels ? s.mipEntry[level] : s.linEntry;
        const uint32_t serial = levels ? s.mipSerial[level] : s.linSerial;
        return entry >= 0 && m_decoded[entry].live && m_decoded[entry].serial == serial;
    };
    bool ok = one || levels;
    for (int l = 0; l <= last && ok; ++l) ok = current(l);
    if (ok) return;
    s.lin = nullptr;
    s.linEntry = -1;
    s.mipReady = false;
    for (int l = 0; l < 7; ++l) s.mipEntry[l] = -1;
    if (!one && !levels) return;
    // Room for every level at once: a fresh start of the arena drops the copies attached before.
    uint32_t texels = 0;
    for (int l = 0; l <= last; ++l) texels += DecodedTexels(s, l);
    if (m_arenaUsed + texels > kArenaTexels) {
        // Full: once nothing queued reads the old copies, start again.
        Drain();
        ForgetAllDecoded();
    }
    for (int l = 0; l <= last; ++l) {
        const int found = DecodedEntry(s, l);
        if (found < 0) {
            for (int i = 0; i < 7; ++i) s.mipEntry[i] = -1;
            return;
        }
        const DecodedTexture& e = m_decoded[found];
        const int32_t pitch = LevelSize(s.tw, l) + 2;
        if (levels) {
            s.mipEntry[l] = found, s.mipSerial[l] = e.serial;
            s.mipAt[l] = int32_t(e.offset) + pitch + 1, s.mipPitch[l] = pitch;
        } else {
            s.linEntry = found, s.linSerial = e.serial;
            s.linPitch = pitch;
            s.lin = &m_arena[e.offset] + pitch + 1;
        }
    }
    if (levels) {
        s.mipReady = true;
        s.mipArena = m_arena.get();
    }
}

void GsCore::ForgetDecoded(const Range& written) {
    for (int i = 0; i < kDecodedEntries; ++i) {
        DecodedTexture& e = m_decoded[i];
        // The current state may point at it, and its queued commands may still read it: the next
        // primitive takes a state of its own, with a copy decoded anew.
        if (e.live && Overlaps(e.bytes, written)) e.live = false, ++e.serial, m_dirty = true;
    }
}

// Only with nothing queued: the arena starts again.
void GsCore::ForgetAllDecoded() {
    for (int i = 0; i < kDecodedEntries; ++i)
        if (m_decoded[i].live) m_decoded[i].live = false, ++m_decoded[i].serial;
    m_arenaUsed = 0;
    for (uint32_t i = 0; i < kSlots; ++i) {
        DrawState& s = m_states[i];
        s.lin = nullptr, s.linEntry = -1, s.mipReady = false;
        for (int l = 0; l < 7; ++l) s.mipEntry[l] = -1;
    }
}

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
