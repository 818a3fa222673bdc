#include "Game/HUD/GUIControlSlider.h"

#include <algorithm>

#include "Engine/Debug/Debug.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/HUD/HUDVarMeter.h"

namespace {
Output& Console() { return *g_Debug.GetOutput(); }
constexpr float kRange = 100.0f;
}  // namespace

GUIControl_Slider::GUIControl_Slider(int templateId, float value) : GUIControl(-1) {
    GUI::Init(templateId, 0);
    if (!GetTemplate()) {
        Console().Error("No template for Slider!");
        return;
    }
    m_pLabel = AddTemplateLabel(templateId, Def::String);
    const int meterTemplate = ParamInt(Def::Slider, -1);
    if (meterTemplate != -1) {
        m_pMeter = new HUDVarMeter(kRange, value, meterTemplate);
        Add(m_pMeter);
    }
}

void GUIControl_Slider::SetCurVal(float v) {
    if (m_pMeter) m_pMeter->SetBarSize(std::max(v, 0.0f), false, false);
}

float GUIControl_Slider::GetCurVal() const { return m_pMeter ? m_pMeter->GetBarSize() : 0.0f; }

float GUIControl_Slider::GetMaxVal() const { return m_pMeter ? m_pMeter->GetMaxBarSize() : 0.0f; }

bool GUIControl_Slider::ProcessInput(int command) {
    if (!m_pMeter) return false;
    const int divisions = ParamInt(Def::SliderDivs, 0);
    if (divisions == 0) {
        Console().Error("Slider Divisions is set to zero!  What's the point?");
        return false;
    }
    const float step = kRange / static_cast<float>(divisions);
    float value = m_pMeter->GetBarSize();
    if (command == eGUICmdLeft)
        value = std::max(value - step, 0.0f);
    else if (command == eGUICmdRight)
        value = std::min(value + step, kRange);
    else
        return false;
    m_pMeter->SetBarSize(value, false, true);
    m_pMeter->HUDBar::Flash();
    if (m_pEndCallback) m_pEndCallback->EndCallbackFunc(this);
    return true;
}

void GUIControl_Slider::SetStatus(EGUIState status) { SetStatusWithChildren(status); }

bool GUIControl_Slider::Setup() {
    AlignToParent(true, true);
    if (!GetTemplate()) return false;
    if (!m_pMeter) {
        Console().Debug("Something's wrong here!  The slider control has no slider!");
        return false;
    }
    if (m_pLabel) {
        VECTOR2D labelPos = m_vPosition, meterPos = m_vPosition;
        const VECTOR2D label = m_pLabel->GetSize(), meter = m_pMeter->GetSize();
        const int side = ParamInt(Def::SliderPos, 0);
        switch (side) {
            case 0:
                meterPos.y += label.y + kLabelLineGap;
                break;
            case 1:
                labelPos.y += meter.y + kLabelLineGap;
                break;
            case 2:
                meterPos.x += label.x + kLabelSideGap;
                break;
            case 3:
                labelPos.x += meter.x + kLabelSideGap;
                break;
            default:
                Console().Error("GUIControl_Slider::Setup -- invalid Label position!");
                break;
        }
        m_pLabel->MoveTo(labelPos);
        // A label's justification aligns it to the slider's left or right edge; beside the meter
        // that would put it back over the meter, so there it keeps the place beside it.
        m_pLabel->AlignToParent(side != 2 && side != 3, true);
        m_pMeter->MoveTo(meterPos);
        m_pMeter->AlignToParent(true, true);
    } else {
        m_pMeter->MoveTo(m_vPosition);
        m_vSize = m_pMeter->GetSize();
    }
    return GUI::Setup();
}

bool GUIControl_Slider::DrawBeforeChildren() {
    if (m_pMeter) m_pMeter->HUDElement::Show();
    return true;
}
