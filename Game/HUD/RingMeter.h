// The ring's resistance: a variable meter with a second bar behind the value that shows the
// current maximum resistance, which the indicator marks.
#pragma once

#include "Game/HUD/HUDVarMeter.h"

class RingMeter : public HUDVarMeter {
public:
    using Def = RingMeterDef;

    RingMeter(float startSize, float maxResistance, float maxSize, int templateId);
    ~RingMeter() override = default;

    void DrawBar() override;
    bool Init(float startSize, float maxResistance, float maxSize, int templateId);
    using HUDVarMeter::Init;

    void SetMaxResistance(float r);
    float GetMaxResistance() const { return m_fMaxResistance; }
    float GetIndicatorValue() const { return m_fIndicatorValue; }

private:
    float m_fMaxResistance = 0.0f;
};
