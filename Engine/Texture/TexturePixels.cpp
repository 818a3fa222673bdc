// Pixel operations on the main-memory surface: fills, border fill, alpha halo, blits, copies with
// conversion or blending, and the conversions that turn a loaded texture into one the GS takes.
// Rectangles count rows from the top; surfaces store rows bottom-up.
#include <cstring>

#include "ConsoleSdk/ByteOrder.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureHardware.h"
#include "Include/ThreadSafe.h"

namespace {

// Trims a w x h block at (x, y) of a source and (dx, dy) of a destination so that it lies inside
// both; false when nothing is left.
bool ClipBlock(int& x, int& y, int& dx, int& dy, int& w, int& h, int sw, int sh, int dw, int dh) {
    if (x < 0) {
        w += x;
        dx -= x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        dy -= y;
        y = 0;
    }
    if (dx < 0) {
        w += dx;
        x -= dx;
        dx = 0;
    }
    if (dy < 0) {
        h += dy;
        y -= dy;
        dy = 0;
    }
    if (x + w > sw) w = sw - x;
    if (y + h > sh) h = sh - y;
    if (dx + w > dw) w = dw - dx;
    if (dy + h > dh) h = dh - dy;
    return w > 0 && h > 0;
}

// A palettised source pixel as the 16-bit destination layouts take it.
uint16_t Pack16FromColor(uint32_t c, uint32_t destinationAlpha, bool format555) {
    if (destinationAlpha == Texture::kAlpha1 || format555) {
        uint32_t v = ((c >> 24) ? 0x8000u : 0u) | (((c >> 2) & 0x1F) << 10) | (((c >> 10) & 0x1F) << 5) |
                     ((c >> 18) & 0x3F);
        return static_cast<uint16_t>(v);
    }
    if (destinationAlpha & (Texture::kAlpha4 | Texture::kAlpha8)) {
        uint32_t v = (((c >> 26) & 0xF) << 12) | ((c >> 19) & 0x1F) | (((c >> 11) & 0xF) << 4) |
                     (((c >> 3) & 0xF) << 8);
        return static_cast<uint16_t>(v);
    }
    uint32_t v = ((c >> 18) & 0x3F) | (((c >> 9) & 0x3F) << 5) | (((c >> 2) & 0x1F) << 11);
    return static_cast<uint16_t>(v);
}

}  // namespace

// The layout the pixels really have in memory: a 16-bit texture whose hardware format reports 32
// bits (four- or eight-bit alpha, never converted) holds 4-4-4-4 pixels.
static void MemoryPixelFormat(const Texture* t, RGBFormatBreakdown* f) {
    t->GetPixelFormat(f);
    if (f->m_iBitsPerPixel != t->BitsPerPixel() && t->BitsPerPixel() == 16)
        f->BreakdownRGBFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
}

void Texture::FillColor(PackedColor color, int x, int y, int w, int h, bool writeAlpha) {
    if (m_iBitsPerPixel != 16 && m_iBitsPerPixel != 32) return;
    int sx = x, sy = y;
    if (!ClipBlock(sx, sy, x, y, w, h, m_iWidth, m_iHeight, m_iWidth, m_iHeight)) return;
    unsigned char* surface = nullptr;
    if (!SoftwareLock(&surface, 2)) return;
    const uint32_t c = color.GetPacked();
    for (int row = y; row < y + h; ++row) {
        uint8_t* line = surface + (m_iHeight - 1 - row) * m_iPitch;
        if (m_iBitsPerPixel == 16) {
            for (int col = x; col < x + w; ++col) {
                uint8_t* p = line + 2 * col;
                const uint32_t old = le::ReadPixel(p, 2);
                uint32_t v;
                if (m_dwFlags & kAlpha4) {
                    v = (((c >> 3) & 0x1F) << 8) | (((c >> 11) & 0x1F) << 4) | ((c >> 19) & 0x1F);
                    v = writeAlpha ? (v | (((c >> 27) & 0xF) << 12)) : ((v & 0x0FFF) | (old & 0xF000));
                } else if (m_dwFlags & (kFormat555 | kAlpha1)) {
                    v = (((c >> 2) & 0x3F) << 10) | (((c >> 10) & 0x3F) << 5) | ((c >> 18) & 0x3F);
                    v = writeAlpha ? (v | (((c >> 30) & 1) << 15)) : ((v & 0x7FFF) | (old & 0x8000));
                } else {
                    v = (((c >> 2) & 0x1F) << 11) | (((c >> 9) & 0x7F) << 5) | ((c >> 18) & 0x3F);
                }
                le::WritePixel(p, 2, v);
            }
        } else {
            for (int col = x; col < x + w; ++col) {
                uint8_t* p = line + 4 * col;
                uint32_t v = c;
                if ((m_dwFlags & kAlpha8) && !writeAlpha)
                    v = (c & 0x00FFFFFFu) | (le::ReadPixel(p, 4) & 0xFF000000u);
                le::WritePixel(p, 4, v);
            }
        }
    }
    SoftwareUnlock();
}

void Texture::FillColor(PackedColor color, bool writeAlpha) {
    FillColor(color, 0, 0, m_iWidth, m_iHeight, writeAlpha);
}

void Texture::FillPixelBorder(PackedColor color, int x, int y, int w, int h) {
    FillColor(color, 0, 0, m_iWidth, y, true);
    FillColor(color, 0, y + h, m_iWidth, m_iHeight - (y + h), true);
    FillColor(color, 0, y, x, h, true);
    FillColor(color, x + w, y, m_iWidth - (x + w), h, true);
}

bool Texture::HighlightFilter() {
    if (m_iBitsPerPixel != 16) return false;
    unsigned char* surface = nullptr;
    if (!SoftwareLock(&surface, 12)) return false;
    const size_t bytes = static_cast<size_t>(2 * m_iWidth + 4);
    auto* previous = static_cast<uint8_t*>(ThreadSafeMalloc(bytes));
    auto* current = static_cast<uint8_t*>(ThreadSafeMalloc(bytes));
    auto bit15 = [](const uint8_t* row, int col) { return (row[2 * col + 1] & 0x80) ? 1 : 0; };
    if (m_iHeight > 0) std::memcpy(previous, surface, static_cast<size_t>(2 * m_iWidth));
    for (int r = 1; r <= m_iHeight - 2; ++r) {
        uint8_t* row = surface + r * m_iPitch;
        const uint8_t* next = row + m_iPitch;
        std::memcpy(current, row, static_cast<size_t>(2 * m_iWidth));
        for (int c = 1; c <= m_iWidth - 2; ++c) {
            int count = 0;
            for (int k = -1; k <= 1; ++k)
                count += bit15(previous, c + k) + bit15(current, c + k) + bit15(next, c + k);
            uint32_t v = le::ReadPixel(row + 2 * c, 2);
            if (m_dwFlags & kAlpha1)
                v = (v & 0x7FFF) | (count >= 1 ? 0x8000u : 0u);
            else
                v = (v & 0x0FFF) | (static_cast<uint32_t>(count) << 12);
            le::WritePixel(row + 2 * c, 2, v);
        }
        uint8_t* swap = previous;
        previous = current;
        current = swap;
    }
    ThreadSafeFree(previous);
    ThreadSafeFree(current);
    return SoftwareUnlock() != 0;
}

bool Texture::InternalBlt(int srcX, int srcY, int dstX, int dstY, int w, int h) {
    if (m_iBitsPerPixel != 16) return false;
    unsigned char* surface = nullptr;
    if (!SoftwareLock(&surface, 0)) return false;
    if (ClipBlock(srcX, srcY, dstX, dstY, w, h, m_iWidth, m_iHeight, m_iWidth, m_iHeight)) {
        const int srcStart = m_iHeight - srcY - h;  // lowest surface row of each block
        const int dstStart = m_iHeight - dstY - h;
        auto copyRow = [&](int i) {
            std::memmove(surface + (dstStart + i) * m_iPitch + 2 * dstX,
                         surface + (srcStart + i) * m_iPitch + 2 * srcX, static_cast<size_t>(2 * w));
        };
        if (srcStart > dstStart)
            for (int i = 0; i < h; ++i) copyRow(i);
        else
            for (int i = h - 1; i >= 0; --i) copyRow(i);
    }
    return SoftwareUnlock() != 0;
}

bool Texture::RemoveAlpha() {
    if (m_iBitsPerPixel != 16) return false;
    unsigned char* surface = nullptr;
    if (!SoftwareLock(&surface, 0)) return false;
    const int words = m_iHeight * m_iPitch / 2;
    for (int i = 0; i < words; ++i) surface[2 * i + 1] |= 0x80;
    return SoftwareUnlock() != 0;
}

void Texture::TakeConversionState(const Texture* from) {
    m_iClassTemplate = from->m_iClassTemplate;
    m_UVAnimWaveform = from->m_UVAnimWaveform;
    m_pMipMap = from->m_pMipMap;
    m_BumpMap = from->m_BumpMap;
    m_pDetailTexture = from->m_pDetailTexture;
    m_fDetailScale = from->m_fDetailScale;
    m_iMipDistanceLog2 = from->m_iMipDistanceLog2;
    m_iMipLevelsWanted = from->m_iMipLevelsWanted;
}

bool Texture::CopyFrom(Texture* source) {
    if (source->m_iBitsPerPixel == 8 && m_iBitsPerPixel > 8) return false;
    Palette empty;
    empty.m_iType = Palette::kType32;
    return CopyFrom(source, empty);
}

bool Texture::CopyFrom(Texture* source, const Palette& palette) {
    if (source == this || source->m_iHeight != m_iHeight || source->m_iWidth != m_iWidth) return false;
    const bool sameLayout = source->m_iBitsPerPixel == m_iBitsPerPixel && source->AlphaBits() == AlphaBits();
    if (sameLayout && source->m_iPitch != m_iPitch) return false;
    const bool fromPalette = source->m_iBitsPerPixel == 8 && m_iBitsPerPixel == 16;
    if (!sameLayout && !fromPalette && (source->m_iBitsPerPixel < 16 || m_iBitsPerPixel < 16)) return false;
    unsigned char* src = nullptr;
    unsigned char* dst = nullptr;
    if (!source->SoftwareLock(&src, 1)) return false;
    if (!SoftwareLock(&dst, 2)) {
        source->SoftwareUnlock();
        return false;
    }
    m_iOrigWidth = source->m_iOrigWidth;
    m_iOrigHeight = source->m_iOrigHeight;
    TakeConversionState(source);
    if (sameLayout) {
        std::memcpy(dst, src, static_cast<size_t>(m_iPitch * m_iHeight));
    } else if (fromPalette) {
        uint32_t alpha = AlphaBits();
        if (alpha & (kAlpha4 | kAlpha8)) {
            m_dwFlags = (m_dwFlags & ~kAlphaMask) | kAlpha4;
            alpha = kAlpha4;
        }
        const int key = source->GetColorKey_PS();
        for (int y = 0; y < m_iHeight; ++y) {
            const uint8_t* in = src + y * source->m_iPitch;
            uint8_t* out = dst + y * m_iPitch;
            for (int x = 0; x < m_iWidth; ++x) {
                uint16_t v = 0;
                if (in[x] != key)
                    v = Pack16FromColor(BitmapConvert::PaletteColor(&palette, in[x]), alpha, IsFormat555());
                le::WritePixel(out + 2 * x, 2, v);
            }
        }
    } else {
        RGBFormatBreakdown from, to;
        MemoryPixelFormat(source, &from);
        MemoryPixelFormat(this, &to);
        BitmapConvert convert(m_iWidth, nullptr, from, to);
        for (int y = 0; y < m_iHeight; ++y)
            convert.ConvertRow(src + y * source->m_iPitch, dst + y * m_iPitch);
    }
    SoftwareUnlock();
    source->SoftwareUnlock();
    return true;
}

bool Texture::CopyChunk(Texture* source, int x, int y, const RECT& rect) {
    if (source->m_iBitsPerPixel == 8) return CopyChunkDeluxe(source, x, y, rect);
    unsigned char* dst = nullptr;
    unsigned char* src = nullptr;
    if (!SoftwareLock(&dst, 2)) return false;
    if (!source->SoftwareLock(&src, 1)) {
        SoftwareUnlock();
        return false;
    }
    int sx = rect.left, sy = rect.top, w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (ClipBlock(sx, sy, x, y, w, h, source->m_iWidth, source->m_iHeight, m_iWidth, m_iHeight)) {
        RGBFormatBreakdown from, to;
        MemoryPixelFormat(source, &from);
        MemoryPixelFormat(this, &to);
        BitmapConvert convert(w, nullptr, from, to);
        const int sb = source->m_iBitsPerPixel / 8, db = m_iBitsPerPixel / 8;
        for (int i = 0; i < h; ++i) {
            const uint8_t* in = src + (source->m_iHeight - 1 - (sy + i)) * source->m_iPitch + sx * sb;
            uint8_t* out = dst + (m_iHeight - 1 - (y + i)) * m_iPitch + x * db;
            if (sb == db)
                std::memcpy(out, in, static_cast<size_t>(sb * w));
            else
                convert.ConvertRow(in, out);
        }
    }
    source->SoftwareUnlock();
    SoftwareUnlock();
    return true;
}

bool Texture::CopyChunkDeluxe(Texture* source, int x, int y, const RECT& rect) {
    RGBFormatBreakdown sf, df;
    MemoryPixelFormat(source, &sf);
    MemoryPixelFormat(this, &df);
    unsigned char* dst = nullptr;
    unsigned char* src = nullptr;
    if (!SoftwareLock(&dst, 2)) return false;
    if (!source->SoftwareLock(&src, 1)) {
        SoftwareUnlock();
        return false;
    }
    int sx = rect.left, sy = rect.top, w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (ClipBlock(sx, sy, x, y, w, h, source->m_iWidth, source->m_iHeight, m_iWidth, m_iHeight)) {
        const int sb = source->m_iBitsPerPixel / 8, db = m_iBitsPerPixel / 8;
        auto maxOf = [](int bits) { return bits > 0 ? static_cast<float>((1u << bits) - 1) : 0.0f; };
        auto field = [](uint32_t p, uint32_t mask, int shift) {
            return static_cast<float>((p & mask) >> shift);
        };
        auto ratio = [&](uint32_t p, uint32_t mask, int shift, int bits) {
            const float m = maxOf(bits);
            return m > 0.0f ? field(p, mask, shift) / m : 0.0f;
        };
        const uint64_t depthMask = db >= 4 ? 0xFFFFFFFFull : ((1ull << (8 * db)) - 1);
        for (int i = 0; i < h; ++i) {
            const uint8_t* in = src + (source->m_iHeight - 1 - (sy + i)) * source->m_iPitch + sx * sb;
            uint8_t* out = dst + (m_iHeight - 1 - (y + i)) * m_iPitch + x * db;
            for (int k = 0; k < w; ++k) {
                uint32_t s = le::ReadPixel(in + k * sb, sb);
                if (source->m_iBitsPerPixel == 8 && source->m_pPalette)
                    s = BitmapConvert::PaletteColor(source->m_pPalette, s);
                uint32_t d = le::ReadPixel(out + k * db, db);
                if (m_iBitsPerPixel == 8 && m_pPalette) d = BitmapConvert::PaletteColor(m_pPalette, d);
                const float a =
                    sf.m_dwAlphaMask ? ratio(s, sf.m_dwAlphaMask, sf.m_iAlphaShift, sf.m_iAlphaBits) : 1.0f;
                const float b = 1.0f - a;
                auto blend = [&](uint32_t sm, int ss, int sbits, uint32_t dm, int ds, int dbits) {
                    float v = a > 0.0f ? a * ratio(s, sm, ss, sbits) : 0.0f;
                    if (b > 0.0f) v += b * ratio(d, dm, ds, dbits);
                    return (static_cast<uint32_t>(v * maxOf(dbits) + 0.5f) << ds) & dm;
                };
                uint32_t v = blend(sf.m_dwRedMask, sf.m_iRedShift, sf.m_iRedBits, df.m_dwRedMask,
                                   df.m_iRedShift, df.m_iRedBits) |
                             blend(sf.m_dwGreenMask, sf.m_iGreenShift, sf.m_iGreenBits, df.m_dwGreenMask,
                                   df.m_iGreenShift, df.m_iGreenBits) |
                             blend(sf.m_dwBlueMask, sf.m_iBlueShift, sf.m_iBlueBits, df.m_dwBlueMask,
                                   df.m_iBlueShift, df.m_iBlueBits);
                v |= (static_cast<uint32_t>(a * maxOf(df.m_iAlphaBits) + 0.5f) << df.m_iAlphaShift) &
                     df.m_dwAlphaMask;
                le::WritePixel(out + k * db, db, static_cast<uint32_t>(v & depthMask));
            }
        }
    }
    source->SoftwareUnlock();
    SoftwareUnlock();
    return true;
}

Texture* Texture::MakeSibling(unsigned int width, unsigned int height, unsigned int bits,
                              unsigned int flags) {
    auto* t = new Texture(GetID());
    // Layout and ownership bits stay with the record they describe.
    flags &= ~(kGSRegistersSet | kForeignSurface | kSharedPalette | kOwnsMipMap | kColorKeyed);
    if (t->Create(width, height, bits, flags | kKeepSize, nullptr) != 0) {
        delete t;
        return nullptr;
    }
    return t;
}

bool Texture::ConvertColorKeyTo16Bit(Palette* palette) {
    if (!(m_dwFlags & kColorKeyed) || (TextureHardware::GetRenderCaps() & kCapPalettised) ||
        m_iBitsPerPixel != 8)
        return true;
    Texture* t =
        MakeSibling(static_cast<unsigned int>(m_iWidth), static_cast<unsigned int>(m_iHeight), 16, kAlpha1);
    if (!t) return true;
    Palette none;
    const Palette& use = palette ? *palette : (m_pPalette ? static_cast<const Palette&>(*m_pPalette) : none);
    t->CopyFrom(this, use);
    ReplaceContentsWith(t);
    CheckHardwareValid();
    m_dwFlags &= ~kColorKeyed;
    return true;
}

bool Texture::ConvertFromUnsupportedFormat(bool force, Palette* palette) {
    if (m_iBitsPerPixel != 8) return true;
    const unsigned int caps = TextureHardware::GetRenderCaps();
    if (!force && !(caps & kCapConvertPalettised) && (caps & kCapPalettised)) return true;
    uint32_t flags = m_dwFlags;
    if (caps & kCap555) flags |= kFormat555;
    if ((flags & kAlphaMask) == kAlpha8 || (m_pPalette && m_pPalette->m_bHasAlpha))
        flags = (flags & ~kAlphaMask) | ((m_dwFlags & kColorKeyed) ? kAlpha1 : kAlpha4);
    Texture* t =
        MakeSibling(static_cast<unsigned int>(m_iWidth), static_cast<unsigned int>(m_iHeight), 16, flags);
    if (!t) return true;
    Palette none;
    const Palette& use = palette ? *palette : (m_pPalette ? static_cast<const Palette&>(*m_pPalette) : none);
    t->CopyFrom(this, use);
    ReplaceContentsWith(t);
    return true;
}

bool Texture::ConvertBitFormats() {
    const unsigned int caps = TextureHardware::GetRenderCaps();
    if (m_iBitsPerPixel == 8 || (m_dwFlags & kRGBSwapped) || !(caps & kCapConvertFormats)) return true;
    RGBFormatBreakdown from, to;
    GetStoredPixelFormat(&from);
    GetPixelFormat_PS(&to);
    // Pixels of no known layout have nothing to convert from; converting would blank them.
    if (!from.m_dwRedMask && !from.m_dwGreenMask && !from.m_dwBlueMask && !from.m_dwAlphaMask) return true;
    uint32_t flags = m_dwFlags;
    if (m_iBitsPerPixel == 16 && (caps & kCap555)) flags |= kFormat555;
    Texture* t = MakeSibling(static_cast<unsigned int>(m_iWidth), static_cast<unsigned int>(m_iHeight),
                             static_cast<unsigned int>(to.m_iBitsPerPixel), flags);
    if (!t) return false;
    t->TakeConversionState(this);
    t->m_iOrigWidth = m_iOrigWidth;
    t->m_iOrigHeight = m_iOrigHeight;
    unsigned char* src = nullptr;
    unsigned char* dst = nullptr;
    if (!SoftwareLock(&src, 1)) {
        delete t;
        return false;
    }
    if (!t->SoftwareLock(&dst, 2)) {
        SoftwareUnlock();
        delete t;
        return false;
    }
    BitmapConvert convert(m_iWidth, nullptr, from, to);
    for (int y = 0; y < m_iHeight; ++y) convert.ConvertRow(src + y * m_iPitch, dst + y * t->m_iPitch);
    t->SoftwareUnlock();
    SoftwareUnlock();
    ReplaceContentsWith(t);
    return true;
}

bool Texture::ReduceTextureQuality() {
    if (m_iBitsPerPixel == 8 || (m_dwFlags & kHighQuality)) return true;
    int limit;
    switch (GetQualityLevel()) {
        case 0:
            limit = 32;
            break;
        case 1:
            limit = 64;
            break;
        case 2:
            limit = 128;
            break;
        default:
            return true;
    }
    while (m_iWidth > limit) {
        Texture* t =
            MakeSibling(static_cast<unsigned int>(m_iWidth / 2), static_cast<unsigned int>(m_iHeight / 2),
                        static_cast<unsigned int>(m_iBitsPerPixel), m_dwFlags);
        if (!t) return false;
        t->ComputeMipMap(this);
        t->TakeConversionState(this);
        ReplaceContentsWith(t);
    }
    return true;
}
