// Palette: the colour table of an 8-bit image, and the palette block of a resource container.
#pragma once

#include <cstdint>

class RsrcFile;

class Palette {
public:
    static constexpr int kType32 = 1;  // 256 entries of 32 bits
    static constexpr int kType16 = 2;  // 256 entries of 16 bits
    static constexpr int kMaxColors = 256;

    int GetType() const { return m_iType; }
    int GetNumColors() const { return m_iNumColors; }
    // Bytes of the colour table of a palette type: 1024, 512, or 0 for any other type.
    static unsigned int TableBytes(int type) { return type == kType32 ? 1024u : type == kType16 ? 512u : 0u; }
    static unsigned int EntryBytes(int type) { return type == kType32 ? 4u : type == kType16 ? 2u : 0u; }

    // Reads a block whose type the caller has read and stored, into the existing colour memory.
    // 0; -8 for a count above 256 (nothing is read into the table then); or the container's code.
    int LoadFromRsrc(RsrcFile* file, bool fullBlock);
    // Writes the whole block; 0, -8 for a count above 256, or the container's code.
    int SaveToRsrc(RsrcFile* file) const;

    int32_t m_iType = 0;
    int32_t m_iNumColors = 0;
    void* m_pColors = nullptr;
    int32_t m_bBorrowed = 0;  // the colours belong to someone else and are never freed here
};

// Swaps bits 0-7 and 16-23 of a 32-bit colour (blue-low file order <-> red-low memory order).
inline uint32_t SwapRedBlue(uint32_t c) {
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}
