// Packed RGBA pixel layouts described by their channel masks, and the converter that turns one row
// of pixels from one layout into another.
#pragma once

#include <cstdint>

class Palette;

struct RGBFormatBreakdown {
    int32_t m_iFlags = 0;
    int32_t m_iBitsPerPixel = 0;
    int32_t m_iRedShift = 0, m_iRedBits = 0;
    int32_t m_iGreenShift = 0, m_iGreenBits = 0;
    int32_t m_iBlueShift = 0, m_iBlueBits = 0;
    int32_t m_iAlphaShift = 0, m_iAlphaBits = 0;
    uint32_t m_dwRedMask = 0, m_dwGreenMask = 0, m_dwBlueMask = 0, m_dwAlphaMask = 0;

    void BreakdownRGBFormat(int bitsPerPixel, unsigned int redMask, unsigned int greenMask,
                            unsigned int blueMask, unsigned int alphaMask);
};

class BitmapConvert {
public:
    BitmapConvert(int pixelCount, const Palette* palette, const RGBFormatBreakdown& source,
                  const RGBFormatBreakdown& destination)
        : m_iPixelCount(pixelCount), m_pPalette(palette), m_Source(source), m_Destination(destination) {}

    // Converts the row; pairs other than 8, 16, 24 or 32 bits to 16, 24 or 32 bits write nothing.
    void ConvertRow(const void* source, void* destination) const;

    // One pixel in the source format to the destination format (no palette look-up).
    static uint32_t ConvertPixel(uint32_t pixel, const RGBFormatBreakdown& source,
                                 const RGBFormatBreakdown& destination);
    // The colour a palette entry gives an 8-bit source pixel.
    static uint32_t PaletteColor(const Palette* palette, unsigned int index);

    int m_iPixelCount;
    const Palette* m_pPalette;
    RGBFormatBreakdown m_Source;
    RGBFormatBreakdown m_Destination;
};
