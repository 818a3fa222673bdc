// The slider: a variable meter from 0 to 100 that left and right step by a template's number of
// divisions, with an optional label on one of its four sides. It lives with the HUD because its
// bar is the HUD's variable meter.
#pragma once

#include "Game/GUI/GUIControls.h"

class HUDVarMeter;

class GUIControl_Slider : public GUIControl {
public:
    using Def = SliderControlDef;

    GUIControl_Slider(int templateId, float value);
    ~GUIControl_Slider() override = default;

    bool ProcessInput(int command) override;
    void SetStatus(EGUIState status) override;
    bool Setup() override;
    bool DrawBeforeChildren() override;
    void SetCurVal(float v);
    float GetCurVal() const;
    float GetMaxVal() const;
    GUIControl_Text* GetLabel() const { return m_pLabel; }
    HUDVarMeter* GetMeter() const { return m_pMeter; }

private:
    GUIControl_Text* m_pLabel = nullptr;
    HUDVarMeter* m_pMeter = nullptr;
};
