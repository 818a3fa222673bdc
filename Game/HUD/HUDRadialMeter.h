// A fill percentage shown by alpha-testing a meter image, with a halo that glows while the meter
// is full and a pulsing overlay while it is low.
#pragma once

#include "Game/HUD/HUDElement.h"

class HUDRadialMeter : public HUDElement {
public:
    using Def = HUDRadialMeterDef;

    explicit HUDRadialMeter(int templateId);
    ~HUDRadialMeter() override = default;

    bool Init(int templateId, int uiParam) override;
    using HUDElement::Init;
    int Update() override;
    bool DrawBeforeChildren() override;

    void SetFillPercent(float percent, bool animate);
    void SetHalo(bool on) { m_bHalo = on ? 1 : 0; }
    float GetFillPercent() const { return m_fFillPercent; }
    float GetTargetFillPercent() const { return m_fTargetFillPercent; }
    float GetHaloAlpha() const { return m_fHaloAlpha; }
    float GetTargetHaloAlpha() const { return m_fTargetHaloAlpha; }
    // The alpha-test reference the meter image is drawn with at the current fill.
    int AlphaReference() const;

private:
    float m_fFillPercent = 0.0f;
    float m_fTargetFillPercent = 0.0f;
    float m_fHaloAlpha = 0.0f;
    float m_fTargetHaloAlpha = 0.0f;
    int m_bHalo = 0;
};
