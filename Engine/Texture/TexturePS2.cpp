// The console half of Texture and TexturePalette: GS memory layout and register images, the
// colour-table layout, colour keys and the pixel layouts of the GS and of texture files.
#include <cstring>
#include <utility>

#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureHardware.h"

namespace {

constexpr uint64_t kPSMCT32 = 0x00, kPSMCT24 = 0x01, kPSMCT16 = 0x02, kPSMT8 = 0x13;
constexpr uint64_t kCPSM16S = 0xA;

uint64_t BufferWidth(int width) {
    int w = width / 64;
    return static_cast<uint64_t>(w < 1 ? 1 : w) & 0x3F;
}

int Log2(int v) {
    int n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// TBPn and TBWn of level 1-6 live in MIPTBP1 (1-3) or MIPTBP2 (4-6) at 20-bit strides.
int MipFieldShift(int level) { return 20 * ((level - 1) % 3); }

// GS memory is laid out in 8 KB pages of 32 blocks, the blocks of a page in a swizzled order, so a
// level narrower or shorter than a page reaches past its own byte count. A level's size is the
// span from its first block to the last block its pixels touch.
constexpr uint8_t kBlockOrder32[4][8] = {{0, 1, 4, 5, 16, 17, 20, 21},
                                         {2, 3, 6, 7, 18, 19, 22, 23},
                                         {8, 9, 12, 13, 24, 25, 28, 29},
                                         {10, 11, 14, 15, 26, 27, 30, 31}};
constexpr uint8_t kBlockOrder16[8][4] = {{0, 2, 8, 10},    {1, 3, 9, 11},    {4, 6, 12, 14},
                                         {5, 7, 13, 15},   {16, 18, 24, 26}, {17, 19, 25, 27},
                                         {20, 22, 28, 30}, {21, 23, 29, 31}};

unsigned int LevelBlockSpan(int bitsPerPixel, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    int pageW = 64, pageH = 32, blockW = 8, blockH = 8;
    int pagesAcross = static_cast<int>(BufferWidth(width));
    if (bitsPerPixel == 16) {
        pageH = 64;
        blockW = 16;
    } else if (bitsPerPixel == 8) {
        pageW = 128;
        pageH = 64;
        blockW = 16;
        blockH = 16;
        pagesAcross = pagesAcross >= 2 ? pagesAcross / 2 : 1;
    }
    // The last page holds the highest block; look only at the part of it the level covers.
    const int lastPx = (width - 1) / pageW, lastPy = (height - 1) / pageH;
    const int lastPage = lastPx + lastPy * pagesAcross;
    const int coveredW = width - lastPx * pageW < pageW ? width - lastPx * pageW : pageW;
    const int coveredH = height - lastPy * pageH < pageH ? height - lastPy * pageH : pageH;
    const int columns = (coveredW + blockW - 1) / blockW, rows = (coveredH + blockH - 1) / blockH;
    int highest = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int b = bitsPerPixel == 16 ? kBlockOrder16[r][c] : kBlockOrder32[r][c];
            if (b > highest) highest = b;
        }
    return static_cast<unsigned int>(lastPage * 32 + highest + 1) * 256u;
}

void SetField(uint64_t& reg, int shift, int bits, uint64_t value) {
    const uint64_t mask = ((uint64_t{1} << bits) - 1) << shift;
    reg = (reg & ~mask) | ((value << shift) & mask);
}

}  // namespace

void Texture::SetupGSRegisters() {
    uint64_t psm = kPSMCT32;
    switch (m_iBitsPerPixel) {
        case 24:
            psm = kPSMCT24;
            break;
        case 16:
            psm = kPSMCT16;
            break;
        case 8:
            psm = kPSMT8;
            break;
        default:
            break;
    }
    m_qwMipTbp1 = 0;
    m_qwMipTbp2 = 0;
    m_dwGSSize = 0;
    m_adwGSLocation[0] = 0;
    const int maxLevels = TextureHardware::MippingEnabled() ? 6 : 0;
    Texture* level = this;
    int index = 0;
    for (;;) {
        m_adwGSLocation[index] = m_dwGSSize;
        unsigned int bytes = static_cast<unsigned int>(level->m_iPitch * level->m_iHeight);
        if (level->m_iBitsPerPixel == 24)
            bytes += static_cast<unsigned int>(level->m_iWidth * level->m_iHeight);
        bytes = (bytes + 255u) & ~255u;
        const unsigned int span = LevelBlockSpan(level->m_iBitsPerPixel, level->m_iWidth, level->m_iHeight);
        m_dwGSSize += span > bytes ? span : bytes;
        if (index >= 1) {
            uint64_t& reg = index <= 3 ? m_qwMipTbp1 : m_qwMipTbp2;
            SetField(reg, MipFieldShift(index) + 14, 6, BufferWidth(level->m_iWidth));
        }
        if (index >= maxLevels) break;
        Texture* next = level->GetMipMap();
        if (!next) break;
        level = next;
        ++index;
    }
    m_qwTex1 = 0;
    SetField(m_qwTex1, 2, 3, static_cast<uint64_t>(index));
    if (maxLevels == 0) {
        m_qwTex1 |= 1;  // LCM: fixed level 0
    } else {
        m_qwTex1 |= static_cast<uint64_t>(static_cast<int64_t>(-16 * m_iMipDistanceLog2)) << 32;
    }
    m_qwTex0 = 0;
    SetField(m_qwTex0, 14, 6, BufferWidth(m_iWidth));
    SetField(m_qwTex0, 20, 6, psm);
    SetField(m_qwTex0, 26, 4, static_cast<uint64_t>(Log2(m_iWidth)));
    SetField(m_qwTex0, 30, 4, static_cast<uint64_t>(Log2(m_iHeight)));
    if (m_pPalette) {
        m_dwGSPaletteLocation = m_dwGSSize;
        SetField(m_qwTex0, 37, 14, m_dwGSPaletteLocation / 256);
        SetField(m_qwTex0, 51, 4, m_pPalette->m_iType == Palette::kType16 ? kCPSM16S : 0);
        SetField(m_qwTex0, 61, 3, 1);
        m_dwGSSize += m_pPalette->m_iType == Palette::kType16 ? 512u : 1024u;
    } else {
        m_dwGSPaletteLocation = 0;
    }
    m_dwFlags |= kGSRegistersSet;
}

void Texture::SetGSLocation(unsigned int address) {
    const unsigned int old = m_adwGSLocation[0];
    m_dwGSPaletteLocation = m_dwGSPaletteLocation - old + address;
    SetField(m_qwTex0, 37, 14, m_dwGSPaletteLocation / 256);
    const int levels = NumMipMaps();
    for (int level = 1; level <= levels && level < 7; ++level) {
        m_adwGSLocation[level] = m_adwGSLocation[level] - old + address;
        uint64_t& reg = level <= 3 ? m_qwMipTbp1 : m_qwMipTbp2;
        SetField(reg, MipFieldShift(level), 14, m_adwGSLocation[level] / 256);
    }
    m_adwGSLocation[0] = address;
    SetField(m_qwTex0, 0, 14, address / 256);
}

int TexturePalette::Update_PS() {
    if (!m_pColors) return 1;
    // The GS colour table (CSM1) holds entries 8-15 and 16-23 of every 32 swapped.
    if (m_iType == kType32) {
        auto* c = static_cast<uint32_t*>(m_pColors);
        for (int group = 0; group < 256; group += 32)
            for (int i = 0; i < 8; ++i) std::swap(c[group + 8 + i], c[group + 16 + i]);
        for (int i = 0; i < 256; ++i)
            if ((c[i] >> 24) == 0x7F) c[i] = (c[i] & 0x00FFFFFFu) | 0x80000000u;
    } else if (m_iType == kType16) {
        auto* c = static_cast<uint16_t*>(m_pColors);
        for (int group = 0; group < 256; group += 32)
            for (int i = 0; i < 8; ++i) std::swap(c[group + 8 + i], c[group + 16 + i]);
    }
    return 1;
}

void Texture::SetColorKey_PS(int index) {
    // A key must name an entry of the 256-entry table; any other value from a file is no key.
    if (index != -1 && (index < 0 || index > 255 || !m_pPalette || !m_pPalette->m_pColors)) index = -1;
    if (index != -1) m_dwFlags |= kColorKeyed;
    m_iColorKey = index;
    if (index == -1) return;
    if (m_pPalette->m_iType == Palette::kType32) {
        auto* c = static_cast<uint32_t*>(m_pPalette->m_pColors);
        c[index] &= 0x00FFFFFFu;
    } else if (m_pPalette->m_iType == Palette::kType16) {
        auto* c = static_cast<uint16_t*>(m_pPalette->m_pColors);
        uint32_t p = BitmapConvert::PaletteColor(m_pPalette, static_cast<unsigned int>(index));
        c[index] = static_cast<uint16_t>(((p >> 8) & 0x7C00) + ((p >> 5) & 0x3E0) + ((p >> 2) & 0x1F));
    }
}

void Texture::GetPixelFormat_PS(RGBFormatBreakdown* f) const {
    const uint32_t alpha = m_dwFlags & kAlphaMask;
    switch (m_iBitsPerPixel) {
        case 16:
            if (alpha == 0 && (m_dwFlags & kUnknown16))
                f->BreakdownRGBFormat(16, 0, 0, 0, 0);
            else if (alpha == 0 || alpha == kAlpha1)
                f->BreakdownRGBFormat(16, 0x001F, 0x03E0, 0x7C00, 0x8000);
            else if (alpha & (kAlpha4 | kAlpha8))
                if (!(m_dwFlags & kDontConvert))
                    f->BreakdownRGBFormat(32, 0xFF, 0xFF00, 0xFF0000, 0x7F000000);
                else
                    f->BreakdownRGBFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
            else
                f->BreakdownRGBFormat(16, 0, 0, 0, 0);
            break;
        case 24:
            f->BreakdownRGBFormat(24, 0xFF, 0xFF00, 0xFF0000, 0);
            break;
        case 32:
            f->BreakdownRGBFormat(32, 0xFF, 0xFF00, 0xFF0000, 0x7F000000);
            break;
        case 8:
            if (m_pPalette && m_pPalette->m_iType == Palette::kType32)
                f->BreakdownRGBFormat(8, 0xFF, 0xFF00, 0xFF0000, alpha ? 0x7F000000 : 0);
            else
                f->BreakdownRGBFormat(8, 0x0F00, 0x00F0, 0x000F, alpha ? 0xF000 : 0);
            break;
        default:
            f->BreakdownRGBFormat(m_iBitsPerPixel, 0, 0, 0, 0);
            break;
    }
}

void Texture::GetStoredPixelFormat(RGBFormatBreakdown* f) const {
    const uint32_t alpha = m_dwFlags & kAlphaMask;
    switch (m_iBitsPerPixel) {
        case 16:
            if (alpha == 0) {
                if (m_dwFlags & kUnknown16)
                    f->BreakdownRGBFormat(16, 0, 0, 0, 0);
                else if (m_dwFlags & kFormat555)
                    f->BreakdownRGBFormat(16, 0x7C00, 0x03E0, 0x001F, 0);
                else
                    f->BreakdownRGBFormat(16, 0xF800, 0x07E0, 0x001F, 0);
            } else if (alpha == kAlpha1) {
                f->BreakdownRGBFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
            } else if (alpha == kAlpha4) {
                f->BreakdownRGBFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
            } else if (alpha == kAlpha8) {
                f->BreakdownRGBFormat(16, 0x00E0, 0x001C, 0x0003, 0xFF00);
            } else {
                f->BreakdownRGBFormat(16, 0, 0, 0, 0);
            }
            break;
        case 24:
            f->BreakdownRGBFormat(24, 0xFF0000, 0xFF00, 0xFF, 0);
            break;
        case 32:
            f->BreakdownRGBFormat(32, 0xFF0000, 0xFF00, 0xFF, alpha == kAlpha8 ? 0xFF000000u : 0);
            break;
        default:
            f->BreakdownRGBFormat(m_iBitsPerPixel, 0, 0, 0, 0);
            break;
    }
}
