// The controls: buttons and their callbacks, static texts with their colours, shadows, margins and
// justification, text boxes that wrap into lines, and text buttons with their labels.
#include "FontTestSupport.h"
#include "Engine/Texture/Texture.h"
#include "Game/Core/ThumbnailManager.h"
#include "Game/GUI/GUIControls.h"
#include "Game/Flow/Screens/GUIPauseGame.h"

namespace {
namespace guicontrolstest_cpp {

using guitest::Draw;
using T = GUIControl_Text::TextDef;
using D = GUI::CommonDef;

class GUIControlsTest : public guitest::FontTest {
protected:
    // A text control template in the smaller font with the three text colours.
    int TextRow(unsigned int classId, int justify = 0) {
        const int row = Screen(classId, 10.0f, 10.0f, 40.0f, 10.0f);
        SetParam(row, T::Font, 1);
        SetParam(row, T::Justify, justify);
        SetParam(row, T::TextColor, static_cast<int>(PackedColor(0x80101010u).GetPacked()));
        SetParam(row, T::DimTextColor, static_cast<int>(PackedColor(0x80202020u).GetPacked()));
        SetParam(row, T::FocusedTextColor, static_cast<int>(PackedColor(0x80303030u).GetPacked()));
        return row;
    }
};

using Owner = guitest::CallbackRecorder;

TEST_F(GUIControlsTest, AButtonPressReachesItsOwnerOnceAtTheNextUpdate) {
    GUIControl_Button button;
    Owner owner;
    button.SetEndCallback(&owner);
    EXPECT_FALSE(button.ProcessInput(eGUICmdDown));
    EXPECT_TRUE(button.ProcessInput(eGUICmdSelect));
    EXPECT_TRUE(owner.senders.empty());
    button.UpdateAll();
    button.UpdateAll();
    EXPECT_EQ(owner.senders, std::vector<GUI*>{&button});
    EXPECT_FALSE(button.PausesGame());
    EXPECT_FALSE(button.CanCancel());
}

TEST_F(GUIControlsTest, StaticTextsSizeToTheirTextAndDrawInTheirStatusColour) {
    GUI parent({0.0f, 0.0f}, {640.0f, 448.0f}, -1);
    auto* text = new GUIControl_Text(TextRow(StaticTextControlDef::kClassId), 0);
    parent.Add(text);
    text->SetText("Hello");
    parent.SetupAll();
    ASSERT_TRUE(text->IsSetupComplete());
    EXPECT_FLOAT_EQ(text->GetSize().x, static_cast<float>(DrawFont::GetFontWidth(
                                           "Hello", DrawFont::SmallerFont, 0, 0, nullptr)));
    EXPECT_FLOAT_EQ(text->GetSize().y, static_cast<float>(s_SmallMetrics.rowHeight));
    EXPECT_EQ(text->GetGUIType(), 1);
    struct Case {
        EGUIState status;
        unsigned int rgb;
    };
    for (const Case c :
         {Case{eGUIActive, 0x101010u}, Case{eGUIInactive, 0x202020u}, Case{eGUIFocused, 0x303030u}}) {
        text->SetStatus(c.status);
        backend.draws.clear();
        parent.DrawAll();
        ASSERT_EQ(backend.draws.size(), 5u) << "one draw a glyph";
        EXPECT_EQ(backend.draws[0].colour.GetPacked() & 0xFFFFFF, c.rgb);
    }
    text->SetTextColor(PackedColor(0x80405060u));
    EXPECT_EQ(text->GetTextColor().GetPacked(), 0x80405060u);
    text->UnsetTextColor();
    EXPECT_EQ(text->GetTextColor().GetPacked() & 0xFFFFFF, 0x303030u);

    // An id of 0 shows one space; an empty text sets up at once with no size.
    text->SetText(static_cast<DataUnitID>(0));
    EXPECT_STREQ(text->GetText(), " ");
    EXPECT_EQ(text->GetTextLength(), 2);
    GUIControl_Text empty("", DrawFont::LargeFont, nullptr);
    empty.SetupAll();
    EXPECT_TRUE(empty.IsSetupComplete());
    EXPECT_FLOAT_EQ(empty.GetSize().x, 0.0f);
    // A text whose font is not ready stays not set up.
    FontTables::UnlockFontTextures();
    GUIControl_Text waiting("Later", DrawFont::LargeFont, nullptr);
    waiting.SetupAll();
    EXPECT_FALSE(waiting.IsSetupComplete());
}

TEST_F(GUIControlsTest, AShadowDrawsFirstInBlackTwoPixelsLeftAndDown) {
    const int row = TextRow(StaticTextControlDef::kClassId);
    SetParam(row, T::Shadow, 1);
    GUI parent({20.0f, 0.0f}, {600.0f, 448.0f}, -1);
    auto* text = new GUIControl_Text(row, 0);
    parent.Add(text);
    text->SetText("A");
    parent.SetupAll();
    backend.draws.clear();
    parent.DrawAll();
    ASSERT_EQ(backend.draws.size(), 2u);
    EXPECT_EQ(backend.draws[0].colour.GetPacked(), 0x80000000u);
    EXPECT_FLOAT_EQ(backend.draws[0].x1, backend.draws[1].x1 - 2.0f) << "its left edge is cut by the clip";
    EXPECT_FLOAT_EQ(backend.draws[0].y0, backend.draws[1].y0 + 2.0f);
    EXPECT_EQ(backend.draws[1].colour.GetPacked() & 0xFFFFFF, 0x101010u);
}

TEST_F(GUIControlsTest, JustificationAlignsInTheParentAndTheMarginsShiftLeftAndRightOnly) {
    GUI parent({100.0f, 100.0f}, {200.0f, 50.0f}, -1);
    // With the text's width w: left 100 + 6.4, centred, right 300 - w - 12.8.
    for (const int justify : {0, 1, 2}) {
        const int row = TextRow(StaticTextControlDef::kClassId, justify);
        SetParam(row, T::LeftMargin, gametest::F(1.0f));   // 6.4 pixels
        SetParam(row, T::RightMargin, gametest::F(2.0f));  // 12.8 pixels
        auto* text = new GUIControl_Text(row, 0);
        parent.Add(text);
        text->SetText("Wide");
        text->SetupAll();
        const float w = text->GetSize().x;
        const float expected[3] = {100.0f + 6.4f, std::floor(200.0f - w / 2.0f),
                                   std::floor(300.0f - w) - 12.8f};
        EXPECT_NEAR(text->GetPosition().x, expected[justify], 1e-3f) << justify;
        text->AlignToParent(true, true);
        EXPECT_NEAR(text->GetPosition().x, expected[justify], 1e-3f) << "aligning again keeps the place";
    }
}

TEST_F(GUIControlsTest, ATextBoxWrapsIntoLinesGrowsAndKeepsItsTextForLaterSetUps) {
    const int row = TextRow(TextBoxDef::kClassId);
    SetParam(row, T::Resize, 1);
    SetParam(row, D::YSize, gametest::F(1.0f));
    GUI parent({0.0f, 0.0f}, {640.0f, 448.0f}, -1);
    auto* box = new GUIControl_Textbox(row, 0);
    parent.Add(box);
    box->SetText("one two three four five six seven eight nine ten eleven twelve thirteen");
    // Narrow enough for four lines.
    box->SetSize({static_cast<float>(
                      DrawFont::GetFontWidth("one two three four", DrawFont::SmallerFont, 0, 0, nullptr)) +
                      2.0f,
                  box->GetSize().y});
    parent.SetupAll();
    ASSERT_TRUE(box->IsSetupComplete());
    const int lines = box->GetNumChildren();
    EXPECT_GE(lines, 4);
    const float h = static_cast<float>(s_SmallMetrics.rowHeight);
    EXPECT_FLOAT_EQ(box->GetLineHeight(), h);
    EXPECT_FLOAT_EQ(box->GetTotalHeight(), h * static_cast<float>(lines));
    EXPECT_FLOAT_EQ(box->GetSize().y, h * static_cast<float>(lines)) << "grown to its lines";
    for (int i = 0; i < lines; ++i) {
        auto* line = static_cast<GUIControl_Text*>(box->GetChild(i));
        EXPECT_LE(line->GetSize().x, box->GetSize().x) << line->GetText();
        EXPECT_FLOAT_EQ(line->GetPosition().y, box->GetPosition().y + h * static_cast<float>(i));
    }
    // Hiding a line asks for a new set-up, which finds the text still there.
    box->GetChild(0)->SetStatus(eGUIHidden);
    EXPECT_FALSE(box->IsSetupComplete());
    parent.SetupAll();
    EXPECT_TRUE(box->IsSetupComplete());
    EXPECT_EQ(box->GetNumChildren(), lines);
    // A shorter text takes fewer lines; the box does not shrink.
    const float grown = box->GetSize().y;
    box->SetText("one two");
    parent.SetupAll();
    EXPECT_EQ(box->GetNumChildren(), 1);
    EXPECT_FLOAT_EQ(box->GetSize().y, grown);
    // One word wider than the box stands on one line, overflowing.
    box->SetText("Incomprehensibilities");
    box->SetSize({20.0f, box->GetSize().y});
    parent.SetupAll();
    ASSERT_EQ(box->GetNumChildren(), 1);
    EXPECT_STREQ(static_cast<GUIControl_Text*>(box->GetChild(0))->GetText(), "Incomprehensibilities");
    // Without a template a text box never sets up.
    ErrorSink::Clear();
    g_Templatedb(ui)->SetClass(TextButtonDef::kClassId, 18);
    Interface::ResetUITemplateIndex();
    GUIControl_Textbox orphan(-1, 0);
    orphan.SetText("text");
    orphan.SetupAll();
    EXPECT_FALSE(orphan.IsSetupComplete());
    g_Templatedb(ui)->SetClass(UserInterfacePropertiesDef::kClassId, 4);
}

TEST_F(GUIControlsTest, ATextButtonGrowsToItsLabelWhoseColourFollowsTheButton) {
    const int row = TextRow(TextButtonDef::kClassId, 1);
    SetParam(row, D::XSize, gametest::F(1.0f));
    SetParam(row, D::YSize, gametest::F(1.0f));
    GUI menu({0.0f, 0.0f}, {640.0f, 448.0f}, -1);
    auto* button = new GUIControl_TextButton(row, "Resume the game");
    menu.Add(button);
    menu.SetupAll();
    ASSERT_TRUE(button->IsSetupComplete());
    ASSERT_NE(button->GetLabel(), nullptr);
    EXPECT_STREQ(button->GetText(), "Resume the game");
    EXPECT_FLOAT_EQ(button->GetSize().x, button->GetLabel()->GetSize().x);
    EXPECT_FLOAT_EQ(button->GetSize().y, button->GetLabel()->GetSize().y);
    menu.SetFocus(0);
    EXPECT_EQ(button->GetLabel()->GetStatus(), eGUIFocused);
    EXPECT_EQ(button->GetTextColor().GetPacked() & 0xFFFFFF, 0x303030u);
    button->SetStatus(eGUIInactive);
    EXPECT_EQ(button->GetTextColor().GetPacked() & 0xFFFFFF, 0x202020u);
    button->SetText("Go");
    EXPECT_FALSE(menu.IsSetupComplete());
    EXPECT_EQ(button->GetTextLength(), 3);

    ErrorSink::Clear();
    GUIControl_TextButton lost(100000, "x");
    const std::vector<std::string> errors = ErrorSink::Take();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "TextButton has no template!");
    EXPECT_EQ(lost.GetLabel(), nullptr);
}

// The pause screen takes the picture the next save keeps as it sets up, before it first draws over
// the game.
TEST_F(GUIControlsTest, ThePauseScreenTakesTheNextSavesPictureAsItSetsUp) {
    struct CapturingDisplay : Display {
        Texture* GetSurfaceAsTexture(int width, int height) override {
            ++captures;
            return g_Texturedb.CreateUniqueTexture(static_cast<unsigned>(width),
                                                   static_cast<unsigned>(height), 16,
                                                   Texture::kFormat555 | Texture::kKeepSize, nullptr);
        }
        using Display::GetSurfaceAsTexture;
        int captures = 0;
    } display;
    g_pDisplay = &display;
    g_ThumbnailManager.FreeTextures();
    GUIPauseGame pause(Screen(StringSelectBoxDef::kClassId, 25.0f, 20.0f, 50.0f, 60.0f));
    EXPECT_EQ(display.captures, 0);
    ASSERT_TRUE(pause.Setup());
    EXPECT_EQ(display.captures, 1);
    EXPECT_NE(g_ThumbnailManager.GetThumbnail(), nullptr);
    g_ThumbnailManager.FreeTextures();
}

}  // namespace guicontrolstest_cpp
}  // namespace
