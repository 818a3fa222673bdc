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

}  // namespace sdk::gs
