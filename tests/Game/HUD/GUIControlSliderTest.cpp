// The slider: its steps by divisions and their limits, the callback and flash of a change, its
// value set from code, and its label beside the meter.
#include <gtest/gtest.h>

#include "../GUI/FontTestSupport.h"
#include "Engine/Debug/ErrorSink.h"
#include "Game/HUD/GUIControlSlider.h"
#include "Game/HUD/HUDVarMeter.h"

namespace {
namespace guicontrolslidertest_cpp {

using S = GUIControl_Slider::Def;
using V = HUDVariableMeterDef;

class SliderTest : public guitest::FontTest {
protected:
    void SetUp() override {
        FontTest::SetUp();
        sheet = g_Texturedb.CreateUniqueTexture(128, 128, 32, Texture::kHardwareValid, nullptr);
        ASSERT_NE(sheet, nullptr);
    }
    void TearDown() override {
        if (sheet) sheet->Release(0);
        FontTest::TearDown();
    }
    // A slider at (10 %, 10 %) over a variable meter of the registry's layout.
    int Slider(int divisions, bool label, int side) {
        const int meter = Row(V::kClassId);
        SetParam(meter, V::Texture, static_cast<int>(sheet->GetID()));
        const int row = Screen(S::kClassId, 10.0f, 10.0f, 40.0f, 10.0f);
        SetParam(row, S::String, label ? 1 : -1);
        SetParam(row, S::Slider, meter);
        SetParam(row, S::SliderDivs, divisions);
        SetParam(row, S::SliderPos, side);
        return row;
    }
    Texture* sheet = nullptr;
};

TEST_F(SliderTest, LeftAndRightStepByTheDivisionsWithinTheRange) {
    GUIControl_Slider slider(Slider(4, false, 0), 90.0f);
    ASSERT_NE(slider.GetMeter(), nullptr);
    guitest::CallbackRecorder owner;
    slider.SetEndCallback(&owner);
    EXPECT_FLOAT_EQ(slider.GetCurVal(), 90.0f);
    EXPECT_FLOAT_EQ(slider.GetMaxVal(), 100.0f);
    const struct {
        int command;
        float value;
    } steps[] = {{eGUICmdRight, 100.0f}, {eGUICmdRight, 100.0f}, {eGUICmdLeft, 75.0f}};
    slider.SetCurVal(90.0f);
    EXPECT_TRUE(slider.ProcessInput(eGUICmdLeft));
    EXPECT_FLOAT_EQ(slider.GetCurVal(), 65.0f);
    slider.SetCurVal(90.0f);
    for (const auto& s : steps) {
        EXPECT_TRUE(slider.ProcessInput(s.command));
        EXPECT_FLOAT_EQ(slider.GetCurVal(), s.value);
    }
    EXPECT_EQ(owner.senders, std::vector<GUI*>(4, &slider));
    // The shown value follows in the meter's update; a change flashes the meter.
    EXPECT_FLOAT_EQ(slider.GetMeter()->GetDisplayedBarSize(), 90.0f);
    EXPECT_TRUE(slider.GetMeter()->IsFlashing());
    slider.SetCurVal(-5.0f);
    EXPECT_FLOAT_EQ(slider.GetCurVal(), 0.0f);
    EXPECT_FLOAT_EQ(slider.GetMeter()->GetDisplayedBarSize(), 0.0f);
    EXPECT_TRUE(slider.ProcessInput(eGUICmdLeft));
    EXPECT_FLOAT_EQ(slider.GetCurVal(), 0.0f);
    EXPECT_FALSE(slider.ProcessInput(eGUICmdSelect));
    EXPECT_EQ(owner.senders.size(), 5u);
}

TEST_F(SliderTest, ASliderWithoutDivisionsMeterOrTemplateRefusesInput) {
    GUIControl_Slider zero(Slider(0, false, 0), 50.0f);
    ErrorSink::Clear();
    EXPECT_FALSE(zero.ProcessInput(eGUICmdRight));
    EXPECT_EQ(ErrorSink::Take(),
              std::vector<std::string>{"Slider Divisions is set to zero!  What's the point?"});
    EXPECT_FLOAT_EQ(zero.GetCurVal(), 50.0f);

    const int row = Slider(4, false, 0);
    SetParam(row, S::Slider, -1);
    GUIControl_Slider bare(row, 50.0f);
    EXPECT_EQ(bare.GetMeter(), nullptr);
    EXPECT_FALSE(bare.ProcessInput(eGUICmdRight));
    EXPECT_FLOAT_EQ(bare.GetCurVal(), 0.0f);
    EXPECT_FLOAT_EQ(bare.GetMaxVal(), 0.0f);
    bare.SetupAll();
    EXPECT_FALSE(bare.IsSetupComplete());

    GUIControl_Slider none(-1, 50.0f);
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"No template for Slider!"});
}

TEST_F(SliderTest, TheLabelAndTheMeterSitBesideEachOther) {
    for (int side = 0; side < 4; ++side) {
        SCOPED_TRACE(side);
        GUI parent({0.0f, 0.0f}, {640.0f, 448.0f}, -1);
        auto* slider = new GUIControl_Slider(Slider(4, true, side), 50.0f);
        parent.Add(slider);
        ASSERT_NE(slider->GetLabel(), nullptr);
        slider->GetLabel()->SetText("Volume");
        parent.SetupAll();
        ASSERT_TRUE(slider->IsSetupComplete());
        const VECTOR2D ls = slider->GetLabel()->GetSize(), ms = slider->GetMeter()->GetSize();
        const VECTOR2D lp = slider->GetLabel()->GetPosition(), mp = slider->GetMeter()->GetPosition();
        const VECTOR2D label[] = {
            {64.0f, 44.8f}, {64.0f, 44.8f + ms.y + 3.0f}, {64.0f, 44.8f}, {64.0f + ms.x + 4.5f, 44.8f}};
        const VECTOR2D meter[] = {
            {64.0f, 44.8f + ls.y + 3.0f}, {64.0f, 44.8f}, {64.0f + ls.x + 4.5f, 44.8f}, {64.0f, 44.8f}};
        // Left-justified, the label on the right still sits beside the meter, not over it.
        EXPECT_FLOAT_EQ(lp.x, label[side].x);
        EXPECT_FLOAT_EQ(lp.y, label[side].y);
        EXPECT_FLOAT_EQ(mp.x, meter[side].x);
        EXPECT_FLOAT_EQ(mp.y, meter[side].y);
        EXPECT_FLOAT_EQ(slider->GetSize().x, 256.0f) << "a labelled slider keeps its size";
    }
    // Without a label the slider takes the meter's place and size.
    GUI parent({0.0f, 0.0f}, {640.0f, 448.0f}, -1);
    auto* slider = new GUIControl_Slider(Slider(4, false, 0), 50.0f);
    parent.Add(slider);
    parent.SetupAll();
    ASSERT_TRUE(slider->IsSetupComplete());
    EXPECT_FLOAT_EQ(slider->GetSize().x, slider->GetMeter()->GetSize().x);
    EXPECT_FLOAT_EQ(slider->GetMeter()->GetPosition().x, 64.0f);
}

}  // namespace guicontrolslidertest_cpp
}  // namespace
