#include <gtest/gtest.h>

#include "Shared/BmpConvert.h"
#include "Shared/PaletteShared.h"

TEST(BmpConvert, BreakdownsGiveShiftsAndRuns) {
    RGBFormatBreakdown f;
    f.BreakdownRGBFormat(16, 0x001F, 0x03E0, 0x7C00, 0x8000);
    EXPECT_EQ(f.m_iRedShift, 0);
    EXPECT_EQ(f.m_iGreenShift, 5);
    EXPECT_EQ(f.m_iBlueShift, 10);
    EXPECT_EQ(f.m_iAlphaShift, 15);
    EXPECT_EQ(f.m_iRedBits, 5);
    EXPECT_EQ(f.m_iAlphaBits, 1);
    f.BreakdownRGBFormat(32, 0xFF, 0xFF00, 0xFF0000, 0x7F000000);
    EXPECT_EQ(f.m_iAlphaShift, 24);
    EXPECT_EQ(f.m_iAlphaBits, 7);
    f.BreakdownRGBFormat(16, 0, 0, 0, 0);
    EXPECT_EQ(f.m_iRedShift, 0);
    EXPECT_EQ(f.m_iRedBits, 0);
}

TEST(BmpConvert, RowsLineUpTheTopBitsAndFillMissingAlpha) {
    RGBFormatBreakdown s565, d1555, s32, d32;
    s565.BreakdownRGBFormat(16, 0xF800, 0x07E0, 0x001F, 0);
    d1555.BreakdownRGBFormat(16, 0x001F, 0x03E0, 0x7C00, 0x8000);
    uint16_t in = 0xF800, out = 0;
    BitmapConvert(1, nullptr, s565, d1555).ConvertRow(&in, &out);
    EXPECT_EQ(out, 0x801F);
    s32.BreakdownRGBFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    d32.BreakdownRGBFormat(32, 0xFF, 0xFF00, 0xFF0000, 0x7F000000);
    uint32_t px = 0xFF000000, res = 0;
    BitmapConvert(1, nullptr, s32, d32).ConvertRow(&px, &res);
    EXPECT_EQ(res, 0x7F000000u);
    RGBFormatBreakdown d8;
    d8.BreakdownRGBFormat(8, 0xFF, 0, 0, 0);
    uint8_t untouched = 0xAB;
    BitmapConvert(1, nullptr, s565, d8).ConvertRow(&in, &untouched);
    EXPECT_EQ(untouched, 0xAB) << "16 to 8 bits writes nothing";
    // An 8-bit source reads its palette; 16-bit entries expand at half intensity.
    Palette p;
    uint16_t entries[256] = {};
    entries[3] = 0x801F;
    p.m_iType = Palette::kType16;
    p.m_pColors = entries;
    RGBFormatBreakdown s8;
    s8.BreakdownRGBFormat(8, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    uint8_t index = 3;
    uint32_t colour = 0;
    BitmapConvert(1, &p, s8, d32).ConvertRow(&index, &colour);
    EXPECT_EQ(colour & 0xFF, 124u) << "red 31 x 8, halved";
}
