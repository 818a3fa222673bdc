// The layout and input controls: the boxes' stacking and padding, the rule, the texture rectangle
// and its clipping, the check box's label sides and toggle, and the list box's alignment, scrolling,
// focus wrap, paging and removal.
#include <cmath>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/Texture/Texture.h"
#include "FontTestSupport.h"
#include "Game/GUI/GUIControls.h"

namespace {
namespace guilayoutcontrolstest_cpp {

using guitest::Draw;
using C = GUIControl_Checkbox::Def;
using L = GUIControl_Listbox::Def;

using Owner = guitest::CallbackRecorder;

class LayoutControlsTest : public guitest::FontTest {
protected:
    static GUI* Block(float w, float h) { return new GUI({0.0f, 0.0f}, {w, h}, -1); }
    void SetFloat(int row, int index, float v) { SetParam(row, index, gametest::F(v)); }
    std::vector<Draw> DrawsOf(const Texture* t) const {
        std::vector<Draw> out;
        for (const Draw& d : backend.draws)
            if (d.texture == t) out.push_back(d);
        return out;
    }
    // A list of `rows` plain rows at (0, 0) of `heightPc` percent of the screen.
    GUIControl_Listbox* List(GUI& parent, int rows, float heightPc, int valign) {
        const int row = Screen(L::kClassId, 0.0f, 0.0f, 50.0f, heightPc);
        SetFloat(row, L::ScrollSpeed, 5.0f);
        SetParam(row, L::FixedHeightElements, 1);
        SetFloat(row, L::ElementHeight, 5.0f);
        SetParam(row, L::VAlign, valign);
        auto* list = new GUIControl_Listbox(row);
        parent.Add(list);
        for (int i = 0; i < rows; ++i) list->Add(Block(10.0f, 10.0f));
        parent.SetupAll();
        return list;
    }
    static float Top(const GUIControl_Listbox& list, int i) { return list.GetChild(i)->GetPosition().y; }
};

TEST_F(LayoutControlsTest, BoxesStackTheirChildrenWithPadding) {
    // Without a template the padding is 12 pixels.
    GUIControl_HBox hbox(-1);
    hbox.Add(Block(30.0f, 10.0f));
    hbox.Add(Block(20.0f, 16.0f));
    hbox.SetupAll();
    EXPECT_FLOAT_EQ(hbox.GetPadding(), 12.0f);
    EXPECT_FLOAT_EQ(hbox.GetChild(0)->GetPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(hbox.GetChild(1)->GetPosition().x, 42.0f);
    EXPECT_FLOAT_EQ(hbox.GetSize().x, 62.0f);
    EXPECT_FLOAT_EQ(hbox.GetSize().y, 16.0f);

    // A template's padding is a percentage of the screen's height: 2.5 % of 448 is 11.2.
    const int row = Screen(GUIControl_VBox::Def::kClassId, 10.0f, 10.0f, 50.0f, 50.0f);
    SetFloat(row, GUIControl_VBox::Def::VPadding, 2.5f);
    GUIControl_VBox vbox(row);
    vbox.Add(Block(30.0f, 10.0f));
    vbox.Add(Block(50.0f, 5.0f));
    vbox.SetupAll();
    EXPECT_FLOAT_EQ(vbox.GetPadding(), 11.2f);
    EXPECT_FLOAT_EQ(vbox.GetChild(0)->GetPosition().y, 44.8f);
    EXPECT_FLOAT_EQ(vbox.GetChild(1)->GetPosition().y, 44.8f + 10.0f + 11.2f);
    EXPECT_FLOAT_EQ(vbox.GetChild(1)->GetPosition().x, 64.0f);
    EXPECT_FLOAT_EQ(vbox.GetSize().x, 50.0f);
    EXPECT_NEAR(vbox.GetSize().y, 26.2f, 1e-4f);
}

TEST_F(LayoutControlsTest, AFocusedHorizontalBoxFillsItselfAndPassesItsStatusOn) {
    GUIControl_HBox hbox(-1);
    hbox.Add(Block(30.0f, 10.0f));
    hbox.SetupAll();
    hbox.SetFocusColor(PackedColor(0x40102030u));
    hbox.DrawBeforeChildren();
    EXPECT_TRUE(DrawsOf(white).empty());
    hbox.SetStatus(eGUIFocused);
    EXPECT_EQ(hbox.GetChild(0)->GetStatus(), eGUIFocused);
    hbox.DrawBeforeChildren();
    const std::vector<Draw> fill = DrawsOf(white);
    ASSERT_FALSE(fill.empty());
    EXPECT_EQ(fill[0].colour, PackedColor(0x40102030u));
    EXPECT_FLOAT_EQ(fill[0].x1 - fill[0].x0, 30.0f);
}

TEST_F(LayoutControlsTest, ARuleSpansItsParentAndDrawsCentredInItsHeight) {
    using R = GUIControl_HRule::Def;
    const int row = Screen(R::kClassId, 0.0f, 10.0f, 10.0f, 5.0f);
    SetParam(row, R::Color, static_cast<int>(PackedColor(0x80405060u).GetPacked()));
    SetFloat(row, R::Thickness, 2.0f);
    GUI parent({0.0f, 0.0f}, {300.0f, 200.0f}, -1);
    auto* rule = new GUIControl_HRule(row);
    parent.Add(rule);
    parent.SetupAll();
    EXPECT_FALSE(rule->CanGetFocus());
    EXPECT_FLOAT_EQ(rule->GetSize().x, 300.0f);
    rule->DrawBeforeChildren();
    const std::vector<Draw> line = DrawsOf(white);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_FLOAT_EQ(line[0].y0, 44.8f + (22.4f - 2.0f) / 2.0f);
    EXPECT_FLOAT_EQ(line[0].y1 - line[0].y0, 2.0f);
    EXPECT_FLOAT_EQ(line[0].x1 - line[0].x0, 300.0f);
    EXPECT_EQ(line[0].colour, PackedColor(0x80405060u));
}

TEST_F(LayoutControlsTest, ATextureRectangleTakesTheTexturesSizeAndIsCutToItsParent) {
    GUI parent({0.0f, 0.0f}, {5.0f, 6.0f}, -1);
    auto* control = new GUIControl_Texture(-1, static_cast<int>(white->GetID()), nullptr, nullptr, false);
    parent.Add(control);
    control->MoveTo({2.0f, -1.0f});
    parent.SetupAll();
    ASSERT_TRUE(control->IsSetupComplete());
    EXPECT_FLOAT_EQ(control->GetSize().x, 8.0f);
    EXPECT_FLOAT_EQ(control->GetSize().y, 8.0f);
    control->SetAlpha(0.5f);
    control->DrawBeforeChildren();
    const std::vector<Draw> piece = DrawsOf(white);
    ASSERT_EQ(piece.size(), 1u);
    // Left edge inside, the top shifted down by one, right and bottom cut to the parent.
    EXPECT_FLOAT_EQ(piece[0].x0, 2.0f);
    EXPECT_FLOAT_EQ(piece[0].y0, 0.0f);
    EXPECT_FLOAT_EQ(piece[0].x1, 5.0f);
    EXPECT_FLOAT_EQ(piece[0].y1, 6.0f);
    EXPECT_EQ(piece[0].colour.a, 63);

    // A texture that does not exist keeps it not set up, and nothing is drawn.
    GUIControl_Texture missing(-1, 0x7FFFFF, nullptr, nullptr, false);
    missing.SetupAll();
    EXPECT_FALSE(missing.IsSetupComplete());
    backend.draws.clear();
    missing.DrawBeforeChildren();
    EXPECT_TRUE(backend.draws.empty());
}

struct LabelCase {
    int side;
    // The box's and the label's offsets from the control's position, as functions of the label's
    // size (lw, lh): x = a + b·lw, y = c + d·lh; NaN where alignment places it.
    float boxX, boxXw, boxY, boxYh;
    bool labelCentredX, labelCentredY;
    float labelX, labelY;
};

TEST_F(LayoutControlsTest, ACheckboxPlacesItsLabelOnEachSideAndTogglesOnConfirm) {
    // The control is 128 x 44.8 at (64, 44.8), the box 16 x 16.
    const LabelCase cases[] = {
        {0, 56.0f, 0.0f, 3.0f, 1.0f, true, false, 0.0f, 0.0f},
        {1, 56.0f, 0.0f, 0.0f, 0.0f, true, false, 0.0f, 19.0f},
        {2, 4.5f, 1.0f, 14.4f, 0.0f, false, true, 0.0f, 0.0f},
        {3, 0.0f, 0.0f, 14.4f, 0.0f, false, true, 20.5f, 0.0f},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.side);
        const int row = Screen(C::kClassId, 10.0f, 10.0f, 20.0f, 10.0f);
        SetParam(row, C::String, 1);
        SetParam(row, C::CheckboxTex, static_cast<int>(white->GetID()));
        SetFloat(row, C::CheckedXPos, 8.0f);
        SetFloat(row, C::CheckboxXSize, 16.0f);
        SetFloat(row, C::CheckboxYSize, 16.0f);
        SetParam(row, C::CheckboxPos, c.side);
        GUI parent({0.0f, 0.0f}, {640.0f, 448.0f}, -1);
        auto* box = new GUIControl_Checkbox(row, false);
        parent.Add(box);
        ASSERT_NE(box->GetLabel(), nullptr);
        box->GetLabel()->SetText("Sound");
        parent.SetupAll();
        ASSERT_TRUE(box->IsSetupComplete());
        const VECTOR2D ls = box->GetLabel()->GetSize(), lp = box->GetLabel()->GetPosition();
        EXPECT_FLOAT_EQ(box->GetBoxPosition().x, 64.0f + c.boxX + c.boxXw * ls.x);
        EXPECT_FLOAT_EQ(box->GetBoxPosition().y, 44.8f + c.boxY + c.boxYh * ls.y);
        EXPECT_FLOAT_EQ(lp.x, c.labelCentredX ? std::floor(64.0f + 64.0f - ls.x / 2.0f) : 64.0f + c.labelX);
        EXPECT_FLOAT_EQ(lp.y, c.labelCentredY ? std::floor(44.8f + 22.4f - ls.y / 2.0f) : 44.8f + c.labelY);
        EXPECT_FLOAT_EQ(box->GetSize().x, 128.0f) << "a labelled box keeps its size";

        Owner owner;
        box->SetEndCallback(&owner);
        EXPECT_FALSE(box->ProcessInput(eGUICmdRight));
        EXPECT_TRUE(box->ProcessInput(eGUICmdSelect));
        EXPECT_TRUE(box->IsChecked());
        EXPECT_EQ(owner.senders, std::vector<GUI*>{box});
        backend.draws.clear();
        box->DrawBeforeChildren();
        const std::vector<Draw> image = DrawsOf(white);
        ASSERT_EQ(image.size(), 1u);
        EXPECT_FLOAT_EQ(image[0].u0 * 8.0f, 8.0f) << "the checked image";
        EXPECT_FLOAT_EQ(image[0].x1 - image[0].x0, 16.0f);
    }
}

TEST_F(LayoutControlsTest, ACheckboxWithoutTemplateOrTextureNeverSetsUp) {
    GUIControl_Checkbox none(-1, true);
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"No template for Checkbox!"});
    none.SetupAll();
    EXPECT_FALSE(none.IsSetupComplete());
    EXPECT_FALSE(none.DrawBeforeChildren());

    const int row = Screen(C::kClassId, 10.0f, 10.0f, 20.0f, 10.0f);
    SetParam(row, C::String, -1);
    SetParam(row, C::CheckboxTex, 0x7FFFFF);
    GUIControl_Checkbox unloaded(row, false);
    EXPECT_EQ(unloaded.GetLabel(), nullptr);
    unloaded.SetupAll();
    EXPECT_FALSE(unloaded.IsSetupComplete());
    // Without a label the control takes the box's size.
    SetParam(row, C::CheckboxTex, static_cast<int>(white->GetID()));
    SetFloat(row, C::CheckboxXSize, 12.0f);
    SetFloat(row, C::CheckboxYSize, 10.0f);
    unloaded.SetupAll();
    ASSERT_TRUE(unloaded.IsSetupComplete());
    EXPECT_FLOAT_EQ(unloaded.GetSize().x, 12.0f);
    EXPECT_FLOAT_EQ(unloaded.GetSize().y, 10.0f);
}

TEST_F(LayoutControlsTest, AListThatFitsAlignsItsRowsByItsTemplate) {
    // A list of 224 pixels and three rows of 22.4.
    const float block = 3.0f * 22.4f;
    const struct {
        int valign;
        float firstTop;
    } cases[] = {{0, 12.0f}, {1, (224.0f - block) / 2.0f}, {2, 224.0f - 12.0f - block}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.valign);
        GUI parent({0.0f, 0.0f}, {640.0f, 448.0f}, -1);
        GUIControl_Listbox* list = List(parent, 3, 50.0f, c.valign);
        ASSERT_TRUE(list->IsSetupComplete());
        EXPECT_FLOAT_EQ(list->GetChild(0)->GetSize().x, 320.0f);
        EXPECT_NEAR(Top(*list, 0), c.firstTop, 1e-4f);
        EXPECT_NEAR(Top(*list, 2) - Top(*list, 1), 22.4f, 1e-4f);
        EXPECT_EQ(list->GetFocusedIndex(), 0);
    }
}

TEST_F(LayoutControlsTest, AListScrollsSmoothlyOnAStepAndJumpsWhenTheFocusWraps) {
    GUI parent({0.0f, 0.0f}, {640.0f, 448.0f}, -1);
    // Two rows of 22.4 show in 44.8 pixels; four rows overflow, so nothing is aligned.
    GUIControl_Listbox* list = List(parent, 4, 10.0f, 1);
    ASSERT_TRUE(list->IsSetupComplete());
    EXPECT_FLOAT_EQ(Top(*list, 0), 0.0f);
    Owner owner;
    list->SetEndCallback(&owner);
    EXPECT_TRUE(list->ProcessInput(eGUICmdDown));
    EXPECT_TRUE(list->ProcessInput(eGUICmdDown));
    EXPECT_EQ(list->GetFocusedIndex(), 2);
    EXPECT_FLOAT_EQ(Top(*list, 0), 0.0f) << "a step scrolls in the update";
    list->UpdateAll();
    const float afterOne = Top(*list, 0);
    EXPECT_LT(afterOne, 0.0f);
    EXPECT_GT(afterOne, -22.4f);
    for (int i = 0; i < 200; ++i) list->UpdateAll();
    EXPECT_NEAR(Top(*list, 2) + 22.4f, 44.8f, 1e-4f);
    EXPECT_TRUE(list->ProcessInput(eGUICmdDown));
    for (int i = 0; i < 200; ++i) list->UpdateAll();
    EXPECT_NEAR(Top(*list, 3) + 22.4f, 44.8f, 1e-4f);
    // Down from the last row wraps to the first, which is in view at once.
    EXPECT_TRUE(list->ProcessInput(eGUICmdDown));
    EXPECT_EQ(list->GetFocusedIndex(), 0);
    EXPECT_NEAR(Top(*list, 0), 0.0f, 1e-4f);
    // Up from the first wraps to the last, at once too.
    EXPECT_TRUE(list->ProcessInput(eGUICmdUp));
    EXPECT_EQ(list->GetFocusedIndex(), 3);
    EXPECT_NEAR(Top(*list, 3) + 22.4f, 44.8f, 1e-4f);
    EXPECT_TRUE(owner.senders.empty());
    EXPECT_TRUE(list->ProcessInput(eGUICmdSelect));
    EXPECT_EQ(owner.senders, std::vector<GUI*>{list});
    EXPECT_FALSE(list->ProcessInput(eGUICmdLeft));
    // The top line and the page moves.
    list->SetTopLine(1);
    EXPECT_NEAR(Top(*list, 1), 0.0f, 1e-4f);
    list->PageUp();
    EXPECT_EQ(list->GetFocusedIndex(), 0);
    list->PageDown();
    EXPECT_EQ(list->GetFocusedIndex(), 3);
}

TEST_F(LayoutControlsTest, RemovingARowClosesTheGapAndKeepsTheFocusOnARow) {
    GUI parent({0.0f, 0.0f}, {640.0f, 448.0f}, -1);
    GUIControl_Listbox* list = List(parent, 4, 50.0f, 0);
    ASSERT_TRUE(list->SetFocus(3));
    // The focused last row: the focus goes to the new last row.
    list->Remove(3);
    EXPECT_EQ(list->GetNumChildren(), 3);
    EXPECT_EQ(list->GetFocusedIndex(), 2);
    EXPECT_EQ(list->GetChild(2)->GetStatus(), eGUIFocused);
    // A row before the focused one: the focus stays on the same row.
    GUI* focused = list->GetChild(2);
    const float below = Top(*list, 2);
    list->Remove(0);
    EXPECT_EQ(list->GetChild(list->GetFocusedIndex()), focused);
    EXPECT_NEAR(Top(*list, 1), below - 22.4f, 1e-4f);
    // The focused first row: the row that took its place.
    ASSERT_TRUE(list->SetFocus(0));
    GUI* next = list->GetChild(1);
    list->Remove(0);
    EXPECT_EQ(list->GetChild(list->GetFocusedIndex()), next);
    EXPECT_EQ(next->GetStatus(), eGUIFocused);
}

TEST_F(LayoutControlsTest, AListWithoutTemplateTakesNoRows) {
    GUIControl_Listbox list(-1);
    GUI row({0.0f, 0.0f}, {10.0f, 10.0f}, -1);
    list.Add(&row);
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"Listbox has no template!"});
    EXPECT_EQ(list.GetNumChildren(), 0);
    EXPECT_FALSE(list.ProcessInput(eGUICmdSelect));
}

}  // namespace guilayoutcontrolstest_cpp
}  // namespace
