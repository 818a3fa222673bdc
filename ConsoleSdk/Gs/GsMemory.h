// GS local memory: 4 MB addressed in 8 KB pages and 256-byte blocks, with the swizzled layouts of
// each pixel storage mode. Buffer bases are in blocks (TBP, and FBP x 32), widths in 64 pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sdk::gs {

class LocalMemory {
public:
    LocalMemory();
    ~LocalMemory();
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;

    uint8_t* Bytes() { return m_bytes; }
    const uint8_t* Bytes() const { return m_bytes; }
    void Clear();

    // Byte offset of a 32-bit pixel (PSMCT32/24, PSMZ32/24 and the 8H/4HL/4HH modes).
    static uint32_t Offset32(uint32_t bp, uint32_t bw, int x, int y);
    static uint32_t OffsetZ32(uint32_t bp, uint32_t bw, int x, int y);
    // Byte offset of a 16-bit pixel.
    static uint32_t Offset16(uint32_t bp, uint32_t bw, int x, int y);
    static uint32_t Offset16S(uint32_t bp, uint32_t bw, int x, int y);
    static uint32_t OffsetZ16(uint32_t bp, uint32_t bw, int x, int y);
    // Byte offset of an 8-bit pixel.
    static uint32_t Offset8(uint32_t bp, uint32_t bw, int x, int y);
    // Nibble offset of a 4-bit pixel.
    static uint32_t Nibble4(uint32_t bp, uint32_t bw, int x, int y);

    // The stored value of a pixel in its format (24-bit formats: the low 24 bits).
    uint32_t Read(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y) const;
    // Writes the format's bits of value.
    void Write(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y, uint32_t value);

    uint32_t Read32(uint32_t byteOffset) const {
        uint32_t v;
        __builtin_memcpy(&v, m_bytes + (byteOffset & kMask & ~3u), 4);
        return v;
    }
    void Write32(uint32_t byteOffset, uint32_t v) {
        __builtin_memcpy(m_bytes + (byteOffset & kMask & ~3u), &v, 4);
    }
    uint16_t Read16(uint32_t byteOffset) const {
        uint16_t v;
        __builtin_memcpy(&v, m_bytes + (byteOffset & kMask & ~1u), 2);
        return v;
    }
    void Write16(uint32_t byteOffset, uint16_t v) {
        __builtin_memcpy(m_bytes + (byteOffset & kMask & ~1u), &v, 2);
    }

    static constexpr uint32_t kSize = 4u * 1024 * 1024;
    static constexpr uint32_t kMask = kSize - 1;

private:
    uint8_t* m_bytes;
};

// Bits per pixel of a storage mode (0 for unknown modes).
int BitsPerPixel(uint32_t psm);

// Offsets within one page by the pixel's position in it: a page is 64x32 pixels for the 32-bit
// layouts, 64x64 for the 16-bit ones, 128x64 for PSMT8 (bytes) and 128x128 for PSMT4 (nibbles).
// A pixel's offset is then the buffer base plus its page times 8 KB plus this entry, so a scanline
// costs one row of the table instead of two block lookups a pixel.
struct SwizzleTables {
    uint16_t ct32[32][64], z32[32][64];
    uint16_t ct16[64][64], ct16s[64][64], z16[64][64];
    uint16_t t8[64][128];
    uint16_t t4[128][128];
};
extern const SwizzleTables kSwizzle;

namespace detail {
inline uint32_t Bw(uint32_t bw) { return bw ? bw : 1; }
// Page width in 128-pixel pages for the 8- and 4-bit modes.
inline uint32_t Bw2(uint32_t bw) { return bw >= 2 ? bw / 2 : 1; }
}  // namespace detail

inline uint32_t LocalMemory::Offset32(uint32_t bp, uint32_t bw, int x, int y) {
    uint32_t page = uint32_t(x >> 6) + uint32_t(y >> 5) * detail::Bw(bw);
    return (bp * 256 + page * 8192 + kSwizzle.ct32[y & 31][x & 63]) & kMask;
}
inline uint32_t LocalMemory::OffsetZ32(uint32_t bp, uint32_t bw, int x, int y) {
    uint32_t page = uint32_t(x >> 6) + uint32_t(y >> 5) * detail::Bw(bw);
    return (bp * 256 + page * 8192 + kSwizzle.z32[y & 31][x & 63]) & kMask;
}
inline uint32_t LocalMemory::Offset16(uint32_t bp, uint32_t bw, int x, int y) {
    uint32_t page = uint32_t(x >> 6) + uint32_t(y >> 6) * detail::Bw(bw);
    return (bp * 256 + page * 8192 + kSwizzle.ct16[y & 63][x & 63]) & kMask;
}
inline uint32_t LocalMemory::Offset16S(uint32_t bp, uint32_t bw, int x, int y) {
    uint32_t page = uint32_t(x >> 6) + uint32_t(y >> 6) * detail::Bw(bw);
    return (bp * 256 + page * 8192 + kSwizzle.ct16s[y & 63][x & 63]) & kMask;
}
inline uint32_t LocalMemory::OffsetZ16(uint32_t bp, uint32_t bw, int x, int y) {
    uint32_t page = uint32_t(x >> 6) + uint32_t(y >> 6) * detail::Bw(bw);
    return (bp * 256 + page * 8192 + kSwizzle.z16[y & 63][x & 63]) & kMask;
}
inline uint32_t LocalMemory::Offset8(uint32_t bp, uint32_t bw, int x, int y) {
    uint32_t page = uint32_t(x >> 7) + uint32_t(y >> 6) * detail::Bw2(bw);
    return (bp * 256 + page * 8192 + kSwizzle.t8[y & 63][x & 127]) & kMask;
}
inline uint32_t LocalMemory::Nibble4(uint32_t bp, uint32_t bw, int x, int y) {
    uint32_t page = uint32_t(x >> 7) + uint32_t(y >> 7) * detail::Bw2(bw);
    return (bp * 512 + page * 16384 + kSwizzle.t4[y & 127][x & 127]) & (kMask * 2 + 1);
}

}  // namespace sdk::gs
