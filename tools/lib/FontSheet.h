// Glyph sheets of the game's bitmap fonts, rendered from a TrueType font with FreeType: 225 glyphs
// in index order along rows of marker pixels, as the engine's font reader measures them.
//
// The marker colour (magenta, fully transparent) stands at (0, 0) and at the header's A = 1,
// C = 2 and D = 2 + the space's advance on the top line; each glyph opens with a marker on its
// row line, and every row ends with one more. A glyph's cell starts with its marker column, whose
// pixels below the row line hold ink like the rest; ink is white with the coverage as alpha. The
// sheet is square, as the console's textures are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TextureWriter.h"

namespace tools {

constexpr int kFontGlyphs = 225;
constexpr uint8_t kFontMarker[4] = {255, 0, 255, 0};

// The code point a glyph index shows: the Windows-1252 character of the first byte code other
// than space and tab that maps to it, pad symbols for the codes 23 to 31, and a box for the codes
// no glyph has.
uint32_t FontGlyphCodePoint(int glyph);
// The character a byte code of the game's texts stands for (Windows-1252, the pad's symbols for
// 23 to 31); 0 for a code with none.
uint32_t FontCodePointOfByte(int code);
// The glyph index of a byte code (the engine's character mapping).
int FontGlyphOfCode(int code);

// Converts UTF-8 to Windows-1252; false (with the byte offset of the first character it cannot
// hold in *bad) when the text has one.
bool Utf8ToCp1252(const std::string& text, std::string* out, size_t* bad);

struct FontSheetOptions {
    int pixelSize = 20;  // the em in pixels
    int width = 512;     // the sheet's width, a power of two
};

struct FontSheetMetrics {
    int rowHeight = 0;
    int rows = 0;
    int spaceAdvance = 0;
    std::vector<uint32_t> missing;  // code points the font has no glyph for (drawn as its box)
};

// Renders the sheet; false with a message when the font cannot be read or the glyphs do not fit
// 31 rows of a square sheet of the width.
bool RenderFontSheet(const std::string& fontPath, const FontSheetOptions& options, Image* sheet,
                     FontSheetMetrics* metrics, std::string* error);

}  // namespace tools
