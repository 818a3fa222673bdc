// The built-in debug text font behind GetTextBitmapInfo: 95 glyphs (characters 32 to 126) of
// 5 x 7 pixels, each drawn one pixel in from the corner of its 7 x 10 cell.
#pragma once

#include <cstdint>

// One row of five bits per glyph line, bit 4 the leftmost pixel.
extern const uint8_t kTextBitmapGlyphs[95][7];

constexpr int kTextBitmapSize = 128;

// Fills the 128 x 128 font image at 16 bits (1-5-5-5: ink white and opaque, the rest clear) in
// surface memory order. Surfaces are stored bottom-up, so the glyphs are laid out top-down here
// and the text overlay draws them mirrored vertically, which puts them upright with the texture
// coordinate rising from each cell's edge.
void BuildTextBitmap(uint16_t* pixels);
