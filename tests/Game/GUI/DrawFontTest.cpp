// The bitmap fonts: reading the glyph sheets, the character mapping and escapes, drawing with
// tabs and clips, measuring, wrapping, and every front-end text in every language.
#include <fstream>
#include <sstream>

#include "FontTestSupport.h"

namespace {
namespace drawfonttest_cpp {

using DrawFontTest = guitest::FontTest;

TEST(DrawFontMapping, CodesMapToTheGlyphsOfTheSheets) {
    struct Case {
        int code, glyph;
    };
    for (const Case c : {Case{32, 0}, {9, 0},   {33, 0},   {65, 32},   {126, 93},  {161, 94},  {233, 166},
                         {255, 188},  {146, 6}, {39, 6},   {140, 189}, {156, 190}, {153, 214}, {23, 215},
                         {31, 223},   {0, 224}, {10, 224}, {127, 224}, {128, 224}, {160, 224}, {-5, 224}})
        EXPECT_EQ(DrawFont::GetCharacterMapping(c.code), c.glyph) << c.code;
    // The tool lays the sheets out by the same mapping, and draws each printable character of
    // ASCII at its glyph as itself ("!" shares glyph 0 with space and tab and once drew a box).
    for (int code = -128; code < 512; ++code)
        ASSERT_EQ(tools::FontGlyphOfCode(code), DrawFont::GetCharacterMapping(code)) << code;
    for (int code = 33; code < 127; ++code)
        EXPECT_EQ(tools::FontGlyphCodePoint(DrawFont::GetCharacterMapping(code)), static_cast<uint32_t>(code))
            << code;
}

TEST_F(DrawFontTest, TheSheetsReadAsTheToolLaidThemOut) {
    for (const auto& [font, metrics] : {std::pair{DrawFont::LargeFont, &s_LargeMetrics},
                                        std::pair{DrawFont::SmallerFont, &s_SmallMetrics}}) {
        const FontData& data = FontTables::GetFontTable(font);
        EXPECT_EQ(data.GetNumGlyphs(), DrawFont::kNumGlyphs);
        EXPECT_EQ(data.GetNumRows(), metrics->rows);
        EXPECT_EQ(DrawFont::GetFontHeight(font), metrics->rowHeight);
        EXPECT_EQ(data.GetSpaceWidth(), metrics->spaceAdvance);
        EXPECT_TRUE(metrics->missing.empty()) << "the font has every character of the set";
    }
    // Glyphs lie in index order, each opening on its marker; widths are what the cells hold.
    FontData::Glyph a = GlyphOf('A'), b = GlyphOf('B');
    EXPECT_EQ(b.x - a.x, a.width + 1) << "one cell follows the other";
    EXPECT_EQ(Advance('A'), a.width + 1);
    EXPECT_EQ(a.height, s_LargeMetrics.rowHeight);
    EXPECT_NE(a.texture, nullptr);
}

TEST_F(DrawFontTest, EscapesTabsAndLineFeedsDrawAndMeasureAsTheRulesSay) {
    const float w = static_cast<float>(s_Large.width);
    DrawFont::DrawText(0, 0, "\\027", 0, DrawFont::LargeFont, nullptr, nullptr, false);
    DrawFont::DrawText(0, 0, "\\27a", 0, DrawFont::LargeFont, nullptr, nullptr, false);
    DrawFont::DrawText(0, 0, "\\200\x92", 0, DrawFont::LargeFont, nullptr, nullptr, false);
    const std::vector<float> xs = DrawnSources(w);
    ASSERT_EQ(xs.size(), 5u);
    EXPECT_FLOAT_EQ(xs[0], static_cast<float>(GlyphOf(23).x)) << "backslash 0 2 7 is code 23";
    EXPECT_FLOAT_EQ(xs[1], static_cast<float>(GlyphOf('\\').x));
    EXPECT_FLOAT_EQ(xs[2], static_cast<float>(GlyphOf('a').x));
    EXPECT_FLOAT_EQ(xs[3], static_cast<float>(GlyphOf(0).x)) << "an escape of 128 or more is negative";
    EXPECT_FLOAT_EQ(xs[4], static_cast<float>(GlyphOf('\'').x)) << "146 draws the apostrophe";

    // A tab at x 45 goes to 60 on the screen; measured from the text's start it is 30.
    backend.draws.clear();
    DrawFont::DrawText(45, 10, "\tA", 0, DrawFont::LargeFont, nullptr, nullptr, false);
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_FLOAT_EQ(backend.draws[0].x0, 60.0f);
    EXPECT_EQ(DrawFont::GetFontWidth("\tA", DrawFont::LargeFont, 0, 0, nullptr), 30 + Advance('A'));
    // A line feed is not drawn but measures as the unknown glyph.
    backend.draws.clear();
    const int drawn = DrawFont::DrawText(0, 0, "A\nB", 0, DrawFont::LargeFont, nullptr, nullptr, false);
    EXPECT_EQ(backend.draws.size(), 2u);
    EXPECT_EQ(drawn, Advance('A') + Advance('B'));
    EXPECT_EQ(DrawFont::GetFontWidth("A\nB", DrawFont::LargeFont, 0, 0, nullptr),
              Advance('A') + Advance(10) + Advance('B'));
    int index = -1;
    EXPECT_EQ(DrawFont::GetFontWidth("AB\\101C", DrawFont::LargeFont, 2, Advance('A') + 2 + Advance('B') + 3,
                                     &index),
              Advance('A') + Advance('B') + Advance('A') + 6);
    EXPECT_EQ(index, 5) << "the last digit of the escape";
    DrawFont::GetFontWidth("AB", DrawFont::LargeFont, 0, 1000, &index);
    EXPECT_EQ(index, 2);
}

TEST_F(DrawFontTest, TheClipStopsTheTextBeforeOrAfterAGlyph) {
    RECT left{0, 0, 99, 448};
    EXPECT_EQ(DrawFont::DrawText(100, 0, "ABC", 0, DrawFont::LargeFont, nullptr, &left, false), 0);
    EXPECT_TRUE(backend.draws.empty());
    RECT narrow{0, 0, 101, 448};
    const int width = DrawFont::DrawText(100, 0, "ABC", 0, DrawFont::LargeFont, nullptr, &narrow, false);
    EXPECT_EQ(backend.draws.size(), 1u) << "the first advance carries the cursor past the edge";
    EXPECT_EQ(width, Advance('A'));
    // Colours go to all four corners as given; measuring draws nothing.
    backend.draws.clear();
    PackedColor colours[4];
    for (PackedColor& c : colours) c = PackedColor(0x80204060u);
    DrawFont::DrawText(10, 10, "Hi", 0, DrawFont::SmallerFont, colours, nullptr, false);
    ASSERT_EQ(backend.draws.size(), 2u);
    EXPECT_EQ(backend.draws[0].colour, colours[0]);
    backend.draws.clear();
    DrawFont::DrawText(10, 10, "Hi", 0, DrawFont::SmallerFont, colours, nullptr, true);
    EXPECT_TRUE(backend.draws.empty());
}

TEST_F(DrawFontTest, WordWrapCutsAtSpacesAndAfterAFirstWordTooWide) {
    char longWord[] = "Unbreakable";
    EXPECT_EQ(DrawFont::WordWrap(longWord, 20, DrawFont::LargeFont), nullptr);
    EXPECT_STREQ(longWord, "Unbreakable");
    char two[] = "ab cd";
    const int fits = DrawFont::GetFontWidth("ab", DrawFont::LargeFont, 0, 0, nullptr) + 1;
    char* rest = DrawFont::WordWrap(two, fits, DrawFont::LargeFont);
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(two, "ab");
    EXPECT_STREQ(rest, "cd");
    // A first word wider than the box stands alone on its line instead of never being cut.
    char wide[] = "Unbreakable word";
    rest = DrawFont::WordWrap(wide, 20, DrawFont::LargeFont);
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(wide, "Unbreakable");
    EXPECT_STREQ(rest, "word");
    char fitsWhole[] = "ab cd";
    EXPECT_EQ(DrawFont::WordWrap(fitsWhole, 640, DrawFont::LargeFont), nullptr);

    char lines[] = "one two three four five six";
    const int lineWidth = DrawFont::GetFontWidth("three four", DrawFont::LargeFont, 0, 0, nullptr) + 1;
    EXPECT_EQ(DrawFont::DrawTextWithWordWrap(10, 20, lineWidth, lines, 0, DrawFont::LargeFont, nullptr,
                                             nullptr, false),
              2);
    ASSERT_FALSE(backend.draws.empty());
    EXPECT_FLOAT_EQ(backend.draws.back().y0, 20.0f + 2.0f * static_cast<float>(s_LargeMetrics.rowHeight));

    const std::string shortText = "Paused";
    EXPECT_EQ(DrawFont::BestWrapSize(shortText.c_str(), DrawFont::LargeFont, 1, 0.5f), 480);
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "lorem ipsum ";
    EXPECT_EQ(DrawFont::BestWrapSize(longText.c_str(), DrawFont::LargeFont, 1, 0.5f), 640) << "nothing fits";
}

TEST_F(DrawFontTest, SheetsThatBreakTheLayoutRulesNeverMakeAFontReady) {
    tools::Image bad = guitest::HandSheet({6, 6, 6}, 4, 8, 64, 16);
    std::memcpy(bad.At(0, 1), tools::kFontMarker, 4);
    ErrorSink::Clear();
    EXPECT_FALSE(guitest::LoadFont(DrawFont::LargeFont, {guitest::SheetTexture(bad)}));
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"Font 0 not set up correctly!"});
    EXPECT_EQ(Large().GetNumTextures(), 0) << "the sheets are let go";
    EXPECT_EQ(DrawFont::GetFontWidth("A", DrawFont::LargeFont, 0, 0, nullptr), 0);

    // A top line without its header, and a sheet of more rows than are read.
    tools::Image headless;
    headless.width = 16;
    headless.height = 16;
    headless.rgba.assign(16 * 16 * 4, 0);
    std::memcpy(headless.At(0, 0), tools::kFontMarker, 4);
    EXPECT_FALSE(guitest::LoadFont(DrawFont::LargeFont, {guitest::SheetTexture(headless)}));
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"Font 0 not set up correctly!"});
    tools::Image tall = guitest::HandSheet(std::vector<int>(40, 20), 4, 4, 32, 256);
    EXPECT_FALSE(guitest::LoadFont(DrawFont::LargeFont, {guitest::SheetTexture(tall)}));
    EXPECT_EQ(ErrorSink::Take(),
              std::vector<std::string>{"Font 0 has too many rows or not laid out correctly!"});
}

TEST_F(DrawFontTest, RowEndsAndAShortSheetFollowTheirRules) {
    // Cells of 6, three to a row of 24 pixels: glyphs 0-1 in row 0 (after a space of 4), 2-4 in
    // row 1, 5 in row 2.
    tools::Image sheet = guitest::HandSheet({6, 6, 6, 6, 6, 6}, 4, 8, 24, 32);
    ASSERT_TRUE(guitest::LoadFont(DrawFont::LargeFont, {guitest::SheetTexture(sheet)}));
    EXPECT_EQ(Large().GetNumGlyphs(), 6);
    EXPECT_EQ(Large().GetNumRows(), 3);
    FontData::Glyph g{};
    ASSERT_TRUE(Large().GetGlyph(0, &g));
    EXPECT_EQ(g.x, 6);
    EXPECT_EQ(g.width, 5);
    ASSERT_TRUE(Large().GetGlyph(1, &g));
    EXPECT_EQ(g.width, 6) << "the last glyph of a row takes its closing marker";
    ASSERT_TRUE(Large().GetGlyph(4, &g));
    EXPECT_EQ(g.y, 8);
    ASSERT_TRUE(Large().GetGlyph(5, &g));
    EXPECT_EQ(g.y, 16);
    EXPECT_EQ(g.width, 5) << "the font's very last glyph ends before its closing marker";
    // A glyph the short sheet lacks (an accented letter) draws nothing and takes a space's room.
    EXPECT_FALSE(Large().GetGlyph(DrawFont::GetCharacterMapping(233), &g));
    backend.draws.clear();
    EXPECT_EQ(DrawFont::DrawText(0, 0, "\xE9\xE9", 0, DrawFont::LargeFont, nullptr, nullptr, false), 8);
    EXPECT_TRUE(backend.draws.empty());

    // Two sheets: the second's rows run on, and the first's last glyph ends at its closing marker.
    tools::Image second = guitest::HandSheet({6, 6}, 4, 8, 24, 8);
    ASSERT_TRUE(guitest::LoadFont(DrawFont::LargeFont,
                                  {guitest::SheetTexture(sheet), guitest::SheetTexture(second)}));
    EXPECT_EQ(Large().GetNumGlyphs(), 8);
    ASSERT_TRUE(Large().GetGlyph(5, &g));
    EXPECT_EQ(g.width, 6);
    ASSERT_TRUE(Large().GetGlyph(6, &g));
    EXPECT_EQ(g.x, 6);
    EXPECT_EQ(g.y, 0);
    EXPECT_NE(g.texture, nullptr);
}

TEST_F(DrawFontTest, EveryFrontEndTextInEveryLanguageHasItsGlyphsAndWrapsIntoItsBox) {
    std::ifstream in(std::string(TALVO_SOURCE_DIR) + "/data/interface/strings.txt");
    ASSERT_TRUE(in) << "the front-end texts";
    std::string line;
    int texts = 0;
    const int box = 384;  // 60 % of the screen
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string field;
        std::getline(fields, field, '\t');
        std::getline(fields, field, '\t');
        for (int language = 0; language < 5 && std::getline(fields, field, '\t'); ++language) {
            std::string bytes;
            size_t bad = 0;
            ASSERT_TRUE(tools::Utf8ToCp1252(field, &bytes, &bad)) << field << " at " << bad;
            ++texts;
            for (unsigned char c : bytes) {
                const int g = DrawFont::GetCharacterMapping(c);
                EXPECT_TRUE(c == ' ' || (g != DrawFont::kUnknownGlyph && g < Large().GetNumGlyphs()))
                    << field << ": code " << int(c);
                // The sheet holds the character itself at that glyph, not a box ("!" once was).
                if (c != ' ' && c != '\t') {
                    EXPECT_EQ(tools::FontGlyphCodePoint(g), tools::FontCodePointOfByte(c))
                        << field << ": code " << int(c);
                }
            }
            for (const DrawFont::EFonts font : {DrawFont::LargeFont, DrawFont::SmallerFont}) {
                std::vector<char> text(bytes.begin(), bytes.end());
                text.push_back(0);
                for (char* rest = text.data(); rest;) {
                    char* next = DrawFont::WordWrap(rest, box, font);
                    const int w = DrawFont::GetFontWidth(rest, font, 0, 0, nullptr);
                    EXPECT_TRUE(w <= box || std::strchr(rest, ' ') == nullptr) << rest;
                    EXPECT_GT(w, 0) << field;
                    rest = next;
                }
            }
        }
    }
    EXPECT_GT(texts, 5 * 8);
}

}  // namespace drawfonttest_cpp
}  // namespace
