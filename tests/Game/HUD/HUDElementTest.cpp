// The HUD element's life cycle: hidden at first, shown, timed out with a fade, sliding in and out
// and reversing, removing itself after the time-out; and the horizontal box's layout.
#include <gtest/gtest.h>

#include "Game/GUI/GUIControls.h"
#include "Game/HUD/HUDHBox.h"
#include "Game/HUD/HUDTextbox.h"
#include "HUDTestSupport.h"

namespace {
namespace hudelementtest_cpp {

using hudtest::E;
using hudtest::HUDTest;

using HUDElementTest = HUDTest;

TEST_F(HUDElementTest, AnElementStartsHiddenAndTheTimeoutDecidesWhetherItHidesItself) {
    HUDElement bare(-1);
    EXPECT_EQ(bare.GetStatus(), eGUIHidden);
    EXPECT_FALSE(bare.IsTimed());
    EXPECT_FLOAT_EQ(bare.GetMaxTimeout(), 0.0f);
    bare.Show();
    EXPECT_EQ(bare.GetStatus(), eGUIInactive);
    // Without a template the update does nothing at all.
    Run(bare, 100);
    EXPECT_EQ(bare.GetStatus(), eGUIInactive);

    HUDElement permanent(Hud(HUDHBoxDef::kClassId, 10.0f, 10.0f, false, 1.0f, 0.0f));
    permanent.Show();
    Run(permanent, 100);
    EXPECT_EQ(permanent.GetStatus(), eGUIInactive) << "'Does HUD Timeout?' No";
    permanent.SetTimeout(0.5f);
    EXPECT_TRUE(permanent.IsTimed());
    permanent.Show();
    Run(permanent, 10);
    EXPECT_EQ(permanent.GetStatus(), eGUIHidden);
    permanent.SetTimeout(-1.0f);
    EXPECT_FALSE(permanent.IsTimed());
}

// Full alpha until a second before the time-out, then a linear fall, hidden once the time left
// is below 0.
TEST_F(HUDElementTest, ATimedElementWithoutSlideFadesOverItsLastSecondAndHides) {
    HUDElement e(Hud(HUDHBoxDef::kClassId, 10.0f, 10.0f, true, 2.0f, 0.0f));
    e.Show();
    EXPECT_FLOAT_EQ(e.GetTimeRemaining(), 2.0f);
    std::vector<float> alphas;
    int frames = 0;
    while (e.GetStatus() != eGUIHidden && frames < 100) {
        e.UpdateAll();
        alphas.push_back(e.GetAlpha());
        ++frames;
    }
    // 2 s at 1/16 s a frame: t runs 2, 1.9375, ... ; the frame with t < 0 hides.
    EXPECT_EQ(frames, 34);
    EXPECT_FLOAT_EQ(alphas[16], 1.0f);  // t = 1.0
    EXPECT_FLOAT_EQ(alphas[17], 0.9375f);
    EXPECT_FLOAT_EQ(alphas[24], 0.5f);
    EXPECT_FLOAT_EQ(alphas[32], 0.0f);
    // Hide leaves -1, and the frame that hid still counts its step off.
    EXPECT_FLOAT_EQ(e.GetTimeRemaining(), -1.0625f);
    // A new Show brings the element back at its full alpha.
    e.Show();
    EXPECT_FLOAT_EQ(e.GetAlpha(), 1.0f);
}

TEST_F(HUDElementTest, ASlideInEndsInPlaceAndAShowThereRestartsOnlyTheTimeout) {
    const int row = Hud(HUDHBoxDef::kClassId, 10.0f, 20.0f, true, 5.0f, 1.0f);
    SetFloat(row, E::SlideStartXPos, 110.0f);
    SetFloat(row, E::SlideStartYPos, 20.0f);
    HUDElement e(row);
    EXPECT_FLOAT_EQ(e.GetFinalSlidePosition().x, 64.0f);
    EXPECT_FLOAT_EQ(e.GetFinalSlidePosition().y, 89.6f);
    EXPECT_FLOAT_EQ(e.GetSlideStart().x, 704.0f);
    e.Show();
    EXPECT_EQ(e.GetSlideState(), eSlideIn);
    e.UpdateAll();
    // The first frame stands at the start (f = 1), then it moves in by a sixteenth each frame.
    EXPECT_FLOAT_EQ(e.GetPosition().x, 704.0f);
    e.UpdateAll();
    EXPECT_FLOAT_EQ(e.GetPosition().x, 704.0f - 640.0f / 16.0f);
    Run(e, 16);
    EXPECT_EQ(e.GetSlideState(), eSlideDone);
    EXPECT_FLOAT_EQ(e.GetPosition().x, 64.0f);
    EXPECT_FLOAT_EQ(e.GetPosition().y, 89.6f);
    e.SetTimeRemaining(0.5f);
    e.Show();
    EXPECT_EQ(e.GetSlideState(), eSlideDone);
    EXPECT_FLOAT_EQ(e.GetTimeRemaining(), 5.0f);
}

// A slide of 2 s reversed after 0.5 s slides back in for 0.5 s, from where it had got to.
TEST_F(HUDElementTest, AShowDuringTheSlideOutReversesItForTheTimeAlreadyTravelled) {
    const int row = Hud(HUDHBoxDef::kClassId, 0.0f, 0.0f, true, 5.0f, 2.0f);
    SetFloat(row, E::SlideStartXPos, 100.0f);
    SetFloat(row, E::SlideStartYPos, 0.0f);
    HUDElement e(row);
    e.Show();
    Run(e, 40);
    ASSERT_EQ(e.GetSlideState(), eSlideDone);
    // The time-out runs out: the slide out starts.
    e.SetTimeRemaining(-0.001f);
    Run(e, 1);
    ASSERT_EQ(e.GetSlideState(), eSlideOut);
    EXPECT_FLOAT_EQ(e.GetSlideTime(), 2.0f);
    Run(e, 8);
    EXPECT_FLOAT_EQ(e.GetSlideTime(), 1.5f);
    e.Show();
    EXPECT_EQ(e.GetSlideState(), eSlideIn);
    EXPECT_FLOAT_EQ(e.GetSlideTime(), 0.5f);
    int frames = 0;
    while (e.GetSlideState() == eSlideIn && frames < 100) {
        e.UpdateAll();
        ++frames;
    }
    EXPECT_EQ(frames, 9);
    EXPECT_FLOAT_EQ(e.GetPosition().x, 0.0f);
    // A slide out runs to the start and hides there; the next Show slides in from there.
    e.SetTimeRemaining(-0.001f);
    Run(e, 60);
    EXPECT_EQ(e.GetStatus(), eGUIHidden);
    EXPECT_FLOAT_EQ(e.GetPosition().x, 640.0f);
}

TEST_F(HUDElementTest, AnElementThatDiesAfterItsTimeoutLeavesItsParent) {
    GUI parent(-1);
    auto* e = new HUDElement(Hud(HUDHBoxDef::kClassId, 0.0f, 0.0f, true, 0.25f, 0.0f));
    parent.Add(e);
    e->DieAfterTimeout(true);
    e->Show();
    Run(parent, 20);
    EXPECT_EQ(parent.GetNumChildren(), 0);
    // The same without the flag only hides.
    auto* kept = new HUDElement(Hud(HUDHBoxDef::kClassId, 0.0f, 0.0f, true, 0.25f, 0.0f));
    parent.Add(kept);
    kept->Show();
    Run(parent, 20);
    ASSERT_EQ(parent.GetNumChildren(), 1);
    EXPECT_EQ(kept->GetStatus(), eGUIHidden);
}

TEST_F(HUDElementTest, TheFlashLastsTheTemplatesFlashDuration) {
    const int row = Hud(HUDHBoxDef::kClassId, 0.0f, 0.0f, false, 0.0f, 0.0f);
    SetFloat(row, E::Flash, 0.25f);
    HUDElement e(row);
    e.Flash();
    EXPECT_TRUE(e.IsFlashing());
    Run(e, 4);
    EXPECT_FALSE(e.IsFlashing());
    HUDElement bare(-1);
    bare.Flash();
    EXPECT_FLOAT_EQ(bare.GetFlashTime(), 1.0f);
}

TEST_F(HUDElementTest, AHorizontalBoxLinesItsChildrenUpByTheirVerticalAlignment) {
    HUDHBox box(Hud(HUDHBoxDef::kClassId, 10.0f, 10.0f, false, 0.0f, 0.0f));
    struct Child {
        float w, h;
        EGUIAlignment align;
        float y;
    } children[] = {{20.0f, 10.0f, eGUIAlignLeft, 44.8f},
                    {30.0f, 40.0f, eGUIAlignCenter, 44.8f},
                    {10.0f, 20.0f, eGUIAlignRight, 64.8f},
                    {0.0f, 30.0f, eGUIAlignCenter, 49.8f}};
    for (const Child& c : children) {
        auto* g = new GUI({0.0f, 0.0f}, {c.w, c.h}, -1);
        g->SetAlignment(eGUIAlignFixed, c.align);
        box.Add(g);
    }
    EXPECT_TRUE(box.Setup());
    EXPECT_FLOAT_EQ(box.GetSize().x, 60.0f);
    EXPECT_FLOAT_EQ(box.GetSize().y, 40.0f);
    float x = 64.0f;
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(box.GetChild(i)->GetPosition().x, x) << i;
        EXPECT_FLOAT_EQ(box.GetChild(i)->GetPosition().y, children[i].y) << i;
        x += children[i].w;
    }
    EXPECT_EQ(box.GetGUIType(), 3);
}

TEST_F(HUDElementTest, AHUDTextboxHoldsItsTextBoxAsAChild) {
    const int textbox = Screen(TextBoxDef::kClassId, 0.0f, 0.0f, 30.0f, 10.0f);
    const int row = Hud(HUDTextboxDef::kClassId, 0.0f, 0.0f, true, 3.0f, 0.0f);
    SetParam(row, HUDTextboxDef::TextBox, textbox);
    HUDTextbox box(row, 0);
    ASSERT_NE(box.GetTextbox(), nullptr);
    EXPECT_EQ(box.GetChild(0), static_cast<GUI*>(box.GetTextbox()));
    EXPECT_EQ(box.GetGUIType(), 5);
    HUDTextbox bare(-1, 0);
    EXPECT_EQ(bare.GetTextbox(), nullptr);
}

}  // namespace hudelementtest_cpp
}  // namespace
