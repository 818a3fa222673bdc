#include "Shared/BmpConvert.h"

#include "ConsoleSdk/ByteOrder.h"
#include "Shared/PaletteShared.h"

namespace {

void Breakdown(uint32_t mask, int32_t& shift, int32_t& bits) {
    shift = 0;
    bits = 0;
    if (!mask) return;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1u) {
        mask >>= 1;
        ++bits;
    }
}

// Moves a channel so that the most significant bits line up; lower bits are dropped or left 0.
uint32_t MoveChannel(uint32_t pixel, uint32_t sourceMask, int sourceTop, uint32_t destinationMask,
                     int destinationTop) {
    uint32_t channel = pixel & sourceMask;
    int by = destinationTop - sourceTop;
    if (by > 0)
        channel = by >= 32 ? 0 : channel << by;
    else if (by < 0)
        channel = -by >= 32 ? 0 : channel >> -by;
    return channel & destinationMask;
}

// PackedColor::Set of the four values, written out so that this layer needs no engine header.
uint32_t HalfColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    uint32_t half = a >> 1;
    uint32_t alpha = half == 127 ? 128 : (half & 0xFF);
    return ((r >> 1) & 0xFF) | (((g >> 1) & 0xFF) << 8) | (((b >> 1) & 0xFF) << 16) | (alpha << 24);
}

}  // namespace

void RGBFormatBreakdown::BreakdownRGBFormat(int bitsPerPixel, unsigned int redMask, unsigned int greenMask,
                                            unsigned int blueMask, unsigned int alphaMask) {
    m_iFlags = 0;
    m_iBitsPerPixel = bitsPerPixel;
    m_dwRedMask = redMask;
    m_dwGreenMask = greenMask;
    m_dwBlueMask = blueMask;
    m_dwAlphaMask = alphaMask;
    Breakdown(redMask, m_iRedShift, m_iRedBits);
    Breakdown(greenMask, m_iGreenShift, m_iGreenBits);
    Breakdown(blueMask, m_iBlueShift, m_iBlueBits);
    Breakdown(alphaMask, m_iAlphaShift, m_iAlphaBits);
}

uint32_t BitmapConvert::PaletteColor(const Palette* palette, unsigned int index) {
    if (!palette || !palette->m_pColors) return 0;
    if (palette->GetType() == Palette::kType32) {
        return static_cast<const uint32_t*>(palette->m_pColors)[index & 0xFF];
    }
    if (palette->GetType() == Palette::kType16) {
        uint32_t e = static_cast<const uint16_t*>(palette->m_pColors)[index & 0xFF];
        return HalfColor((e & 31) * 8, (e & 0x3E0) / 4, (e & 0x7C00) / 128, (e & 0x8000) / 256);
    }
    return HalfColor(255, 255, 255, 255);
}

uint32_t BitmapConvert::ConvertPixel(uint32_t pixel, const RGBFormatBreakdown& s,
                                     const RGBFormatBreakdown& d) {
    uint32_t out = MoveChannel(pixel, s.m_dwRedMask, s.m_iRedShift + s.m_iRedBits, d.m_dwRedMask,
                               d.m_iRedShift + d.m_iRedBits);
    out |= MoveChannel(pixel, s.m_dwGreenMask, s.m_iGreenShift + s.m_iGreenBits, d.m_dwGreenMask,
                       d.m_iGreenShift + d.m_iGreenBits);
    out |= MoveChannel(pixel, s.m_dwBlueMask, s.m_iBlueShift + s.m_iBlueBits, d.m_dwBlueMask,
                       d.m_iBlueShift + d.m_iBlueBits);
    if (s.m_dwAlphaMask)
        out |= MoveChannel(pixel, s.m_dwAlphaMask, s.m_iAlphaShift + s.m_iAlphaBits, d.m_dwAlphaMask,
                           d.m_iAlphaShift + d.m_iAlphaBits);
    else
        out |= d.m_dwAlphaMask;
    return out;
}

void BitmapConvert::ConvertRow(const void* source, void* destination) const {
    const int sb = m_Source.m_iBitsPerPixel;
    const int db = m_Destination.m_iBitsPerPixel;
    if ((sb != 8 && sb != 16 && sb != 24 && sb != 32) || (db != 16 && db != 24 && db != 32)) return;
    const int sBytes = sb / 8;
    const int dBytes = db / 8;
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    for (int i = 0; i < m_iPixelCount; ++i) {
        uint32_t pixel = sb == 8 ? PaletteColor(m_pPalette, in[i]) : le::ReadPixel(in + i * sBytes, sBytes);
        le::WritePixel(out + i * dBytes, dBytes, ConvertPixel(pixel, m_Source, m_Destination));
    }
}
