// Glyph sheets for the font tests: the game's fonts rendered from the Debian TrueType font the
// disc's are made from, and small hand-laid sheets, put into textures the fonts can read.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Texture/TextureDataBase.h"
#include "Game/GUI/FontTables.h"
#include "GUITestSupport.h"
#include "FontSheetTexture.h"
#include "tools/lib/FontSheet.h"

namespace guitest {

// A sheet laid out by hand: the header with a space of `space`, then glyphs of the given cell
// widths (marker to marker) in rows of `rowHeight` that break before `width`.
inline tools::Image HandSheet(const std::vector<int>& cells, int space, int rowHeight, int width,
                              int height) {
    tools::Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    auto mark = [&](int x, int y) { std::memcpy(image.At(x, y), tools::kFontMarker, 4); };
    mark(0, 0);
    mark(1, 0);
    mark(2, 0);
    int x = 2 + space, row = 0;
    mark(x, 0);
    for (const int cell : cells) {
        if (x + cell > width - 1) {
            ++row;
            x = 2;
            mark(x, row * rowHeight);
        }
        // A pixel of ink in every cell, so that the glyph shows.
        const uint8_t ink[4] = {255, 255, 255, 255};
        std::memcpy(image.At(x + 1, row * rowHeight + 1), ink, 4);
        x += cell;
        mark(x, row * rowHeight);
    }
    return image;
}

// The GUI fixture with both fonts rendered as the disc's are: DejaVu Sans Condensed at 18 pixels
// and DejaVu Sans at 14, each on a sheet of 256 x 256.
class FontTest : public GUITest {
protected:
    static void SetUpTestSuite() {
        std::string error;
        if (s_Large.width == 0) {
            ASSERT_TRUE(tools::RenderFontSheet(kLargeFontFile, {18, 256}, &s_Large, &s_LargeMetrics, &error))
                << error;
            ASSERT_TRUE(tools::RenderFontSheet(kFontFile, {14, 256}, &s_Small, &s_SmallMetrics, &error))
                << error;
        }
    }
    void SetUp() override {
        GUITest::SetUp();
        ASSERT_TRUE(LoadFont(DrawFont::LargeFont, {SheetTexture(s_Large)}));
        ASSERT_TRUE(LoadFont(DrawFont::SmallerFont, {SheetTexture(s_Small)}));
    }
    void TearDown() override {
        FontTables::UnlockFontTextures();
        GUITest::TearDown();
    }
    static FontData& Large() { return FontTables::GetFontTable(DrawFont::LargeFont); }
    static FontData::Glyph GlyphOf(int code) {
        FontData::Glyph g{};
        EXPECT_TRUE(Large().GetGlyph(DrawFont::GetCharacterMapping(code), &g)) << code;
        return g;
    }
    static int Advance(int code) { return Large().GetAdvance(DrawFont::GetCharacterMapping(code), 0); }
    // The source x of each glyph the backend drew.
    std::vector<float> DrawnSources(float sheetWidth) {
        std::vector<float> xs;
        for (const Draw& d : backend.draws) xs.push_back(d.u0 * sheetWidth);
        return xs;
    }

    static inline tools::Image s_Large, s_Small;
    static inline tools::FontSheetMetrics s_LargeMetrics, s_SmallMetrics;
};

}  // namespace guitest
