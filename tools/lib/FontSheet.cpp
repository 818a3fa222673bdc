#include "FontSheet.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "Shared/TextureLimits.h"

namespace tools {

namespace {

// The byte codes below 32 and from 127 to 160 that have glyphs, from glyph 189 on.
constexpr int kSpecialCodes[35] = {140, 156, 138, 154, 159, 157, 158, 131, 136, 152, 150, 151,
                                   145, 146, 130, 147, 148, 132, 134, 135, 149, 133, 137, 139,
                                   155, 153, 23,  24,  25,  26,  27,  28,  29,  30,  31};
// Windows-1252 from 0x80 to 0x9F; 0 where the code page has no character.
constexpr uint32_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
// The pad's buttons and directions, codes 23 to 31.
constexpr uint32_t kPadSymbols[9] = {0x2715, 0x25CB, 0x25B3, 0x25A1, 0x2190, 0x2191, 0x2192, 0x2193, 0x2605};
constexpr uint32_t kBox = 0x25A1;

void Put(Image* image, int x, int y, const uint8_t* rgba) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
    std::memcpy(image->At(x, y), rgba, 4);
}

struct FaceHolder {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FaceHolder() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

}  // namespace

int FontGlyphOfCode(int code) {
    if (code == 32 || code == 9) return 0;
    if (code >= 161) return code - 67;
    if (code == 146) return 6;
    if (code >= 33 && code <= 126) return code - 33;
    for (int i = 0; i < 35; ++i)
        if (kSpecialCodes[i] == code) return 189 + i;
    return 224;
}

uint32_t FontCodePointOfByte(int code) {
    if (code >= 23 && code <= 31) return kPadSymbols[code - 23];
    if (code >= 0x80 && code <= 0x9F) return kCp1252High[code - 0x80];
    if (code >= 32 && code <= 255 && code != 127) return static_cast<uint32_t>(code);
    return 0;
}

uint32_t FontGlyphCodePoint(int glyph) {
    if (glyph < 0 || glyph >= kFontGlyphs - 1) return kBox;
    // Space and tab share glyph 0 with "!" but are drawn as room, never as that glyph.
    for (int code = 0; code < 256; ++code)
        if (code != 9 && code != 32 && FontGlyphOfCode(code) == glyph) {
            const uint32_t cp = FontCodePointOfByte(code);
            return cp != 0 ? cp : kBox;
        }
    return kBox;
}

bool Utf8ToCp1252(const std::string& text, std::string* out, size_t* bad) {
    out->clear();
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        uint32_t cp = lead;
        size_t length = 1;
        if (lead >= 0xF0) {
            length = 4;
            cp = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0x80) {
            if (bad) *bad = i;
            return false;
        }
        if (i + length > text.size()) {
            if (bad) *bad = i;
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                if (bad) *bad = i;
                return false;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        int code = -1;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) code = static_cast<int>(cp);
        for (int k = 0; k < 32 && code < 0; ++k)
            if (kCp1252High[k] == cp && cp != 0) code = 0x80 + k;
        if (code < 0) {
            if (bad) *bad = i;
            return false;
        }
        out->push_back(static_cast<char>(code));
        i += length;
    }
    return true;
}

bool RenderFontSheet(const std::string& fontPath, const FontSheetOptions& options, Image* sheet,
                     FontSheetMetrics* metrics, std::string* error) {
    FaceHolder holder;
    if (FT_Init_FreeType(&holder.library) != 0) {
        *error = "FreeType cannot start";
        return false;
    }
    if (FT_New_Face(holder.library, fontPath.c_str(), 0, &holder.face) != 0) {
        *error = fontPath + ": not a font FreeType can read";
        return false;
    }
    FT_Face face = holder.face;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(options.pixelSize)) != 0) {
        *error = fontPath + ": cannot be set to " + std::to_string(options.pixelSize) + " pixels";
        return false;
    }
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    const int rowHeight = ascent + descent + 2;
    FontSheetMetrics m;
    m.rowHeight = rowHeight;

    auto load = [&](uint32_t cp, bool render) -> bool {
        const FT_UInt index = FT_Get_Char_Index(face, cp);
        if (index == 0) return false;
        return FT_Load_Glyph(face, index, render ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) == 0;
    };
    if (!load(' ', false)) {
        *error = fontPath + ": has no space";
        return false;
    }
    m.spaceAdvance = std::max(1, static_cast<int>((face->glyph->advance.x + 32) >> 6));

    // Each glyph's cell: the ink and its place, rendered once, laid out below.
    struct Cell {
        std::vector<uint8_t> ink;
        int inkW = 0, inkH = 0, offsetX = 0, top = 0, width = 1;
    };
    std::vector<Cell> cells(kFontGlyphs);
    for (int g = 0; g < kFontGlyphs; ++g) {
        uint32_t cp = FontGlyphCodePoint(g);
        if (!load(cp, true)) {
            m.missing.push_back(cp);
            if (!load(kBox, true) && !load('?', true)) {
                *error = fontPath + ": has neither a box nor a question mark for its missing characters";
                return false;
            }
        }
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        Cell& c = cells[g];
        c.inkW = static_cast<int>(bitmap.width);
        c.inkH = static_cast<int>(bitmap.rows);
        c.ink.resize(static_cast<size_t>(c.inkW) * c.inkH);
        for (int y = 0; y < c.inkH; ++y)
            for (int x = 0; x < c.inkW; ++x)
                c.ink[static_cast<size_t>(y) * c.inkW + x] = bitmap.buffer[y * bitmap.pitch + x];
        // Below its row line the marker column is the glyph's own first column.
        c.offsetX = std::max(0, face->glyph->bitmap_left);
        c.top = face->glyph->bitmap_top;
        const int advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
        c.width = std::max({advance - 1, c.offsetX + c.inkW, 1});
    }

    // Rows: the first after the header's space cell, the others from x = 2.
    constexpr int kC = 2;
    struct Placed {
        int x, row;
    };
    std::vector<Placed> placed(kFontGlyphs);
    std::vector<std::pair<int, int>> markers;  // (x, row)
    int row = 0, cursor = kC + m.spaceAdvance;
    markers.push_back({cursor, 0});
    for (int g = 0; g < kFontGlyphs; ++g) {
        if (cursor + cells[g].width + 1 > options.width - 1) {
            ++row;
            cursor = kC;
            markers.push_back({cursor, row});
            if (cursor + cells[g].width + 1 > options.width - 1) {
                *error = "a glyph is wider than the sheet";
                return false;
            }
        }
        placed[g] = {cursor, row};
        cursor += cells[g].width + 1;
        markers.push_back({cursor, row});
    }
    m.rows = row + 1;
    if (m.rows > 31) {
        *error = "the glyphs take " + std::to_string(m.rows) + " rows of " + std::to_string(options.width) +
                 " pixels; at most 31 are read: use a wider sheet or a smaller size";
        return false;
    }
    // The console draws square textures only.
    const int height = options.width;
    if (m.rows * rowHeight > height) {
        *error = "the glyphs take " + std::to_string(m.rows * rowHeight) + " pixels of a square sheet of " +
                 std::to_string(options.width) + ": use a wider sheet or a smaller size";
        return false;
    }
    if (options.width > kTextureMaxSide) {
        *error = "the sheet would be larger than a texture can be";
        return false;
    }

    sheet->width = options.width;
    sheet->height = height;
    sheet->rgba.assign(static_cast<size_t>(sheet->width) * height * 4, 0);
    for (const int x : {0, 1, kC}) Put(sheet, x, 0, kFontMarker);
    for (const auto& [x, r] : markers) Put(sheet, x, r * rowHeight, kFontMarker);
    for (int g = 0; g < kFontGlyphs; ++g) {
        const Cell& c = cells[g];
        const int rowTop = placed[g].row * rowHeight;
        const int baseline = rowTop + 1 + ascent;
        for (int y = 0; y < c.inkH; ++y) {
            const int sy = baseline - c.top + y;
            if (sy <= rowTop || sy >= rowTop + rowHeight) continue;
            for (int x = 0; x < c.inkW; ++x) {
                const uint8_t alpha = c.ink[static_cast<size_t>(y) * c.inkW + x];
                if (alpha == 0) continue;
                const uint8_t ink[4] = {255, 255, 255, alpha};
                Put(sheet, placed[g].x + c.offsetX + x, sy, ink);
            }
        }
    }
    if (metrics) *metrics = m;
    return true;
}

}  // namespace tools
