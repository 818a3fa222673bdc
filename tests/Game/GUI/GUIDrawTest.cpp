// The elements' drawing operations, read off the screen-space draws they send: backgrounds, fills,
// outlines, borders, tiles and texture blits.
#include <cmath>

#include "GUITestSupport.h"

namespace {
namespace guidrawtest_cpp {

using guitest::Draw;
using guitest::GUITest;
using D = GUI::CommonDef;
using B = GUIBorderDef;

class GUIDrawTest : public GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        sheet = g_Texturedb.CreateUniqueTexture(64, 64, 32, Texture::kHardwareValid, nullptr);
        ASSERT_NE(sheet, nullptr);
    }
    void TearDown() override {
        if (sheet) sheet->Release(0);
        GUITest::TearDown();
    }
    // A "GUI Border" row over the sheet.
    int Border(int corner, int inside, int offset, int repeat) {
        const int row = Row(B::kClassId);
        SetParam(row, B::Texture, static_cast<int>(sheet->GetID()));
        SetParam(row, B::CornerSize, corner);
        SetParam(row, B::InsideWidth, inside);
        SetParam(row, B::InsideHeight, inside);
        SetParam(row, B::InnerOffset, offset);
        SetParam(row, B::BorderRepeat, repeat);
        return row;
    }
    static float W(const Draw& d) { return d.x1 - d.x0; }
    static float H(const Draw& d) { return d.y1 - d.y0; }

    Texture* sheet = nullptr;
};

TEST_F(GUIDrawTest, TheBackgroundTakesTheStatusColourAndTheTransparency) {
    const int row = Screen(TextButtonDef::kClassId, 10.0f, 10.0f, 20.0f, 20.0f, 0.0f);
    SetParam(row, D::BackgroundColor, static_cast<int>(PackedColor(0x80102030u).GetPacked()));
    SetParam(row, D::DimBackgroundColor, static_cast<int>(PackedColor(0x80405060u).GetPacked()));
    SetParam(row, D::FocusedBackgroundColor, static_cast<int>(PackedColor(0x80708090u).GetPacked()));
    GUI element(row);
    struct Case {
        EGUIState status;
        unsigned int rgb;
    };
    for (const Case c : {Case{eGUIActive, 0x102030u}, Case{eGUIInactive, 0x405060u},
                         Case{eGUIFocused, 0x708090u}, Case{eGUIPaused, 0x102030u}}) {
        backend.draws.clear();
        element.SetStatus(c.status);
        element.DrawShadedBackground();
        ASSERT_EQ(backend.draws.size(), 1u) << c.status;
        EXPECT_EQ(backend.draws[0].colour.GetPacked() & 0xFFFFFF, c.rgb);
        EXPECT_EQ(backend.draws[0].colour.a, 0x80) << "opaque at transparency 0";
        EXPECT_FLOAT_EQ(backend.draws[0].x0, 64.0f);
        EXPECT_FLOAT_EQ(W(backend.draws[0]), 128.0f);
        EXPECT_EQ(backend.draws[0].texture, white);
    }
    // Half transparent at alpha 0.5: trunc(0.25 x 255) = 63, stored halved.
    SetParam(row, D::Transparency, gametest::F(50.0f));
    element.SetAlpha(0.5f);
    backend.draws.clear();
    element.DrawShadedBackground();
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(backend.draws[0].colour.a, 31);
    SetParam(row, D::Transparency, gametest::F(100.0f));
    backend.draws.clear();
    element.DrawShadedBackground();
    EXPECT_TRUE(backend.draws.empty());
}

TEST_F(GUIDrawTest, FillsAreCutToTheParentAndNeedTheUITemplate) {
    GUI parent({100.0f, 100.0f}, {100.0f, 100.0f}, -1);
    auto* child = new GUI({0.0f, 0.0f}, {10.0f, 10.0f}, -1);
    parent.Add(child);
    PackedColor red(0x800000FFu);
    child->DrawFilledRect({150.0f, 50.0f}, {100.0f, 100.0f}, red);
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_FLOAT_EQ(backend.draws[0].x0, 150.0f);
    EXPECT_FLOAT_EQ(backend.draws[0].y0, 100.0f);
    EXPECT_FLOAT_EQ(W(backend.draws[0]), 50.0f);
    EXPECT_FLOAT_EQ(H(backend.draws[0]), 50.0f);
    EXPECT_EQ(backend.draws[0].colour, red);
    backend.draws.clear();
    child->DrawFilledRect({300.0f, 300.0f}, {10.0f, 10.0f}, red);
    EXPECT_TRUE(backend.draws.empty()) << "wholly outside the clip rectangle";

    // The outline: four one-pixel lines, not clipped.
    child->DrawOutlineRect({20.0f, 30.0f}, {40.0f, 50.0f}, red);
    ASSERT_EQ(backend.draws.size(), 4u);
    const float expected[4][4] = {{20, 30, 40, 1}, {20, 80, 40, 1}, {20, 30, 1, 50}, {60, 30, 1, 50}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(backend.draws[i].x0, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(backend.draws[i].y0, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(W(backend.draws[i]), expected[i][2]) << i;
        EXPECT_FLOAT_EQ(H(backend.draws[i]), expected[i][3]) << i;
    }
    backend.draws.clear();
    PackedColor blue(0x80FF0000u);
    GUI lone(-1);
    lone.DrawBox({20.0f, 30.0f}, {40.0f, 50.0f}, eGUIBorderLine, red, true, &blue);
    ASSERT_EQ(backend.draws.size(), 1u + 4u);
    EXPECT_EQ(backend.draws[0].colour, blue);
    EXPECT_EQ(backend.draws[1].colour, red);
    ErrorSink::Clear();
    backend.draws.clear();
    child->DrawBox({20.0f, 30.0f}, {40.0f, 50.0f}, eGUIBorderNone, red, false, nullptr);
    EXPECT_TRUE(backend.draws.empty());
    EXPECT_EQ(ErrorSink::Take(),
              std::vector<std::string>{"Drawing an unfilled box with no border is pointless!"});

    g_Templatedb(ui)->SetClass(TextButtonDef::kClassId, 18);
    Interface::ResetUITemplateIndex();
    ErrorSink::Clear();
    child->DrawFilledRect({0.0f, 0.0f}, {10.0f, 10.0f}, red);
    EXPECT_TRUE(backend.draws.empty());
    const std::vector<std::string> errors = ErrorSink::Take();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Couldn't get UI template!");
    g_Templatedb(ui)->SetClass(UserInterfacePropertiesDef::kClassId, 4);
}

TEST_F(GUIDrawTest, ABorderLaysItsNinePiecesAroundTheElement) {
    const int border = Border(8, 16, 2, 0);
    GUI element({100.0f, 100.0f}, {200.0f, 100.0f}, -1);
    element.DrawBorder(border, 16);
    ASSERT_EQ(backend.draws.size(), 9u);
    // Top-left corner at (88, 88), 8 texels at scale 2; the inner area 192 x 92.
    EXPECT_FLOAT_EQ(backend.draws[0].x0, 88.0f);
    EXPECT_FLOAT_EQ(backend.draws[0].y0, 88.0f);
    EXPECT_FLOAT_EQ(W(backend.draws[0]), 16.0f);
    EXPECT_FLOAT_EQ(W(backend.draws[1]), 192.0f) << "the top edge stretched over the inner width";
    EXPECT_FLOAT_EQ(H(backend.draws[2]), 92.0f);
    EXPECT_FLOAT_EQ(backend.draws[6].x0, 104.0f) << "the centre";
    EXPECT_FLOAT_EQ(W(backend.draws[6]), 192.0f);
    EXPECT_FLOAT_EQ(backend.draws[8].x0, 296.0f) << "the bottom-right corner";
    EXPECT_FLOAT_EQ(backend.draws[8].y0, 196.0f);
    EXPECT_FLOAT_EQ(backend.draws[8].u0, 24.0f / 64.0f) << "its texels start at TX + C + IW";
    EXPECT_EQ(backend.draws[0].colour.a, 0x80);

    // Repeat: the edges tiled at the corner scale, one tile more than the whole ones each way: the
    // top and bottom 7 x 2 (192 and 16 pixels of 32 x 16 tiles), the sides 2 x 3 (16 and 92 of
    // 16 x 32), around the four corners and the centre.
    const int tiled = Border(8, 16, 2, 1);
    backend.draws.clear();
    element.DrawBorder(tiled, 16);
    EXPECT_EQ(backend.draws.size(), 5u + 2u * 14u + 2u * 6u);
    ASSERT_GT(backend.draws.size(), 8u);
    EXPECT_FLOAT_EQ(backend.draws[1].x0, 104.0f);
    EXPECT_FLOAT_EQ(W(backend.draws[1]), 32.0f);
    EXPECT_FLOAT_EQ(W(backend.draws[7]), 0.0f) << "the seventh tile of the top row is the rest, 0 wide";

    // Degenerate borders draw nothing.
    for (const int bad : {Border(0, 16, 2, 0), Border(8, 0, 2, 1)}) {
        backend.draws.clear();
        element.DrawBorder(bad, 16);
        EXPECT_TRUE(backend.draws.empty());
    }
    backend.draws.clear();
    element.DrawBorder(border, 0);
    element.DrawBorder(-1, 16);
    EXPECT_TRUE(backend.draws.empty());
    // A border wider than the element keeps its inner size at 0 rather than below.
    GUI tiny({100.0f, 100.0f}, {4.0f, 4.0f}, -1);
    tiny.DrawBorder(border, 16);
    ASSERT_EQ(backend.draws.size(), 9u);
    EXPECT_FLOAT_EQ(W(backend.draws[1]), 0.0f);
}

TEST_F(GUIDrawTest, TilesCoverTheDestinationWithARemainderColumn) {
    GUI element(-1);
    PackedColor c(0x80808080u);
    struct Case {
        float dest;
        int columns;
        float last;
    };
    for (const Case k : {Case{100.0f, 4, 10.0f}, Case{90.0f, 4, 0.0f}}) {
        backend.draws.clear();
        element.DrawTextureRect(sheet, {0.0f, 0.0f}, {30.0f, 10.0f}, {10.0f, 10.0f}, {k.dest, 10.0f}, c, true,
                                1.0f, 1.0f);
        // Rows 0 and 1 (the second of height 0).
        ASSERT_EQ(backend.draws.size(), static_cast<size_t>(2 * k.columns)) << k.dest;
        EXPECT_FLOAT_EQ(W(backend.draws[k.columns - 1]), k.last);
        EXPECT_FLOAT_EQ(backend.draws[k.columns - 1].x0, 100.0f);
        EXPECT_FLOAT_EQ(H(backend.draws[k.columns]), 0.0f);
    }
    // Stretched: one draw over the destination. Scales of 0 or below draw nothing.
    backend.draws.clear();
    element.DrawTextureRect(sheet, {0.0f, 0.0f}, {32.0f, 16.0f}, {10.0f, 10.0f}, {64.0f, 64.0f}, c, false,
                            1.0f, 1.0f);
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_FLOAT_EQ(W(backend.draws[0]), 64.0f);
    EXPECT_FLOAT_EQ(H(backend.draws[0]), 64.0f);
    backend.draws.clear();
    element.DrawTextureRect(sheet, {0.0f, 0.0f}, {32.0f, 16.0f}, {10.0f, 10.0f}, {64.0f, 64.0f}, c, true,
                            0.0f, 1.0f);
    element.DrawTextureRect(sheet, {0.0f, 0.0f}, {32.0f, 16.0f}, {10.0f, 10.0f}, {64.0f, 64.0f}, c, true,
                            1.0f, -2.0f);
    element.DrawTextureRect(sheet, {0.0f, 0.0f}, {0.0f, 16.0f}, {10.0f, 10.0f}, {64.0f, 64.0f}, c, false,
                            1.0f, 1.0f);
    element.DrawTextureRect(nullptr, {0.0f, 0.0f}, {8.0f, 16.0f}, {10.0f, 10.0f}, {64.0f, 64.0f}, c, false,
                            1.0f, 1.0f);
    EXPECT_TRUE(backend.draws.empty());
}

TEST_F(GUIDrawTest, ABlitOfNoSizeTakesTheRestOfTheTexture) {
    GUI element(-1);
    element.DrawTexture(sheet, {10.7f, 20.2f}, {0.0f, 0.0f}, {16.5f, 8.0f}, 255);
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_FLOAT_EQ(backend.draws[0].x0, 10.0f);
    EXPECT_FLOAT_EQ(backend.draws[0].y0, 20.0f);
    EXPECT_FLOAT_EQ(W(backend.draws[0]), 48.0f);
    EXPECT_FLOAT_EQ(H(backend.draws[0]), 56.0f);
    EXPECT_FLOAT_EQ(backend.draws[0].u0, 16.0f / 64.0f);
    EXPECT_EQ(backend.draws[0].colour.a, 0x80);
    backend.draws.clear();
    element.DrawTexture(static_cast<int>(sheet->GetID()), {0.0f, 0.0f}, {8.0f, 8.0f}, {0.0f, 0.0f}, 100);
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(backend.draws[0].colour.a, 50);
    backend.draws.clear();
    element.DrawTexture(0, {0.0f, 0.0f}, {8.0f, 8.0f}, {0.0f, 0.0f}, 100);
    EXPECT_TRUE(backend.draws.empty());
}

TEST_F(GUIDrawTest, DrawAllDrawsBackgroundBorderAndTheShownChildrenInOrder) {
    const int border = Border(8, 16, 2, 0);
    const int row = Screen(TextButtonDef::kClassId, 25.0f, 25.0f, 50.0f, 50.0f, 0.0f);
    SetParam(row, D::BorderTexture, border);
    SetParam(row, D::BorderSize, gametest::F(2.5f));  // 16 pixels of 640
    GUI screen(row);
    auto* shown = new GUI(Screen(TextButtonDef::kClassId, 30.0f, 30.0f, 10.0f, 10.0f, 0.0f));
    auto* hidden = new GUI(Screen(TextButtonDef::kClassId, 40.0f, 40.0f, 10.0f, 10.0f, 0.0f));
    auto* outside = new GUI(Screen(TextButtonDef::kClassId, 90.0f, 90.0f, 5.0f, 5.0f, 0.0f));
    screen.Add(shown);
    screen.Add(hidden);
    screen.Add(outside);
    hidden->SetStatus(eGUIHidden);
    screen.DrawAll();
    EXPECT_TRUE(screen.IsSetupComplete());
    // The screen's background, its nine border pieces, then the one child inside it.
    ASSERT_EQ(backend.draws.size(), 1u + 9u + 1u);
    EXPECT_FLOAT_EQ(backend.draws[0].x0, 160.0f);
    EXPECT_EQ(backend.draws[1].texture, sheet);
    EXPECT_FLOAT_EQ(backend.draws[10].x0, 192.0f);
}

}  // namespace guidrawtest_cpp
}  // namespace
