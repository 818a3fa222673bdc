#include "Game/HUD/RingMeter.h"

#include "Engine/World/TemplateDataBase.h"

RingMeter::RingMeter(float startSize, float maxResistance, float maxSize, int templateId)
    : HUDVarMeter(maxSize, startSize, templateId) {
    RingMeter::Init(startSize, maxResistance, maxSize, templateId);
}

bool RingMeter::Init(float, float maxResistance, float, int) {
    m_fMaxResistance = maxResistance;
    m_bShowIndicator = 1;
    return true;
}

void RingMeter::SetMaxResistance(float r) { m_fMaxResistance = m_fIndicatorValue = r > 0.0f ? r : 0.0f; }

void RingMeter::DrawBar() {
    if (m_fMaxBarPixels != 0.0f && GetTemplate()) {
        const PackedColor colour =
            ColorWithAlpha(PackedColor(static_cast<unsigned int>(ParamInt(Def::MaxColor, 0))),
                           static_cast<int>(m_fAlpha * 255.0f));
        const VECTOR2D at{m_vPosition.x + ParamFloat(Def::LBXOffset, 6.0f),
                          m_vPosition.y + ParamFloat(Def::BYOffset, 6.0f)};
        DrawHorizontalBar(at, &colour, m_fMaxResistance, m_fMaxBarPixels);
    }
    HUDVarMeter::DrawBar();
}
