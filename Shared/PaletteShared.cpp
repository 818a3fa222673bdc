#include "Shared/PaletteShared.h"

#include <cstring>

#include "Include/RsrcFile.h"

namespace {

int ReadExactly(RsrcFile* file, void* buffer, unsigned int size) {
    unsigned int got = size;
    int r = file->ReadData(buffer, &got);
    if (r != 0) return r;
    return got == size ? 0 : -9;
}

int Pad(RsrcFile* file, unsigned int bytes, bool write) {
    uint8_t zero[4] = {0, 0, 0, 0};
    while (bytes >= 4) {
        int r = write ? file->WriteData(zero, 4) : ReadExactly(file, zero, 4);
        if (r != 0) return r;
        bytes -= 4;
    }
    if (bytes == 2) return write ? file->WriteData(zero, 2) : ReadExactly(file, zero, 2);
    return 0;
}

}  // namespace

int Palette::LoadFromRsrc(RsrcFile* file, bool fullBlock) {
    uint8_t word[4];
    int r = ReadExactly(file, word, 4);
    if (r != 0) return r;
    int32_t count =
        static_cast<int32_t>(word[0] | (word[1] << 8) | (word[2] << 16) | (uint32_t(word[3]) << 24));
    // The colour memory holds 256 entries: a larger or negative count would run past it.
    if (count < 0 || count > kMaxColors) return -8;
    m_iNumColors = count;
    if (fullBlock) {
        uint8_t reserved[8];
        if ((r = ReadExactly(file, reserved, 8)) != 0) return r;
    }
    unsigned int entry = EntryBytes(m_iType);
    if (entry == 0) return 0;
    if (m_pColors && count > 0) {
        if ((r = ReadExactly(file, m_pColors, entry * count)) != 0) return r;
        if (m_iType == kType32) {
            auto* colors = static_cast<uint32_t*>(m_pColors);
            for (int i = 0; i < count; ++i) colors[i] = SwapRedBlue(colors[i]);
        }
    }
    if (fullBlock) return Pad(file, (kMaxColors - count) * entry, false);
    return 0;
}

int Palette::SaveToRsrc(RsrcFile* file) const {
    if (m_iNumColors < 0 || m_iNumColors > kMaxColors) return -8;
    uint8_t head[16] = {};
    for (int i = 0; i < 4; ++i) {
        head[i] = static_cast<uint8_t>(static_cast<uint32_t>(m_iType) >> (8 * i));
        head[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(m_iNumColors) >> (8 * i));
    }
    int r = file->WriteData(head, 16);
    if (r != 0) return r;
    unsigned int entry = EntryBytes(m_iType);
    if (entry == 0) return 0;
    if (m_pColors) {
        for (int i = 0; i < m_iNumColors; ++i) {
            uint8_t bytes[4];
            if (m_iType == kType32) {
                uint32_t c = SwapRedBlue(static_cast<const uint32_t*>(m_pColors)[i]);
                for (int k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(c >> (8 * k));
            } else {
                uint16_t c = static_cast<const uint16_t*>(m_pColors)[i];
                bytes[0] = static_cast<uint8_t>(c);
                bytes[1] = static_cast<uint8_t>(c >> 8);
            }
            if ((r = file->WriteData(bytes, entry)) != 0) return r;
        }
    }
    return Pad(file, (kMaxColors - m_iNumColors) * entry, true);
}
