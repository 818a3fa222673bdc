#include "Game/HUD/HUDRadialMeter.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/TemplateDataBase.h"

namespace {
using Def = HUDRadialMeter::Def;

// Moves `value` toward `target` at `rate` × step × difference; snaps inside `near` or when the
// step would pass the target, so a fast rate settles instead of swinging.
void Approach(float& value, float target, float rate, float near) {
    if (value == target) return;
    const float d = target - value;
    const float step = rate * g_GameState.GetTimeStep() * d;
    if (std::fabs(d) < near || std::fabs(step) >= std::fabs(d))
        value = target;
    else
        value += step;
}
}  // namespace

HUDRadialMeter::HUDRadialMeter(int templateId) : HUDElement(templateId) {
    HUDRadialMeter::Init(templateId, 0);
    m_bHalo = 0;
}

bool HUDRadialMeter::Init(int templateId, int uiParam) {
    HUDElement::Init(templateId, uiParam);
    m_fFillPercent = m_fTargetFillPercent = m_fHaloAlpha = m_fTargetHaloAlpha = 0.0f;
    return true;
}

void HUDRadialMeter::SetFillPercent(float percent, bool animate) {
    if (!animate) {
        m_fFillPercent = percent;
        return;
    }
    m_fTargetFillPercent = percent;
    if (percent > 99.999f) {
        m_fTargetHaloAlpha = 1.0f;
        m_fFlashTime = TemplateFlashTime();
    } else {
        m_fTargetHaloAlpha = 0.0f;
    }
}

int HUDRadialMeter::Update() {
    Approach(m_fFillPercent, m_fTargetFillPercent, ParamFloat(Def::MeterInterpolateSpeed, 1.0f), 1.0f);
    Approach(m_fHaloAlpha, m_fTargetHaloAlpha, ParamFloat(Def::HaloFadeTime, 1.0f), 0.1f);
    return HUDElement::Update();
}

int HUDRadialMeter::AlphaReference() const {
    const float maxA = ParamFloat(Def::MeterMaxAlpha, 100.0f), minA = ParamFloat(Def::MeterMinAlpha, 80.0f);
    // Divided by 100 last, so that the round percentages give round references (204, not 203).
    return static_cast<int>((maxA - (maxA - minA) * m_fFillPercent / 100.0f) * 255.0f / 100.0f);
}

bool HUDRadialMeter::DrawBeforeChildren() {
    ObjectTemplate* row = GetTemplate();
    if (!row) return false;
    Texture* texture = g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(ParamInt(Def::Texture, 0)));
    if (!texture) return false;
    if (!texture->IsValid()) {
        texture->Release(0);
        return false;
    }
    const ParamClass& p = row->GetParams();
    const float fw = p.Float(Def::FrameWidth, 100.0f), fh = p.Float(Def::FrameHeight, 50.0f);
    const float hw = p.Float(Def::HaloWidth, 100.0f), hh = p.Float(Def::HaloHeight, 50.0f);
    const int x = static_cast<int>(m_vPosition.x), y = static_cast<int>(m_vPosition.y);
    auto corners = [](PackedColor c, PackedColor* out) {
        for (int i = 0; i < 4; ++i) out[i] = c;
    };
    PackedColor c[4];

    const int haloX =
        static_cast<int>(m_vPosition.x + fw * 0.5f - hw * 0.5f + p.Float(Def::HaloOffsetX, 5.0f));
    const int haloY =
        static_cast<int>(m_vPosition.y + fh * 0.5f - hh * 0.5f + p.Float(Def::HaloOffsetY, 5.0f));
    corners(ColorWithAlpha(PackedColor(static_cast<unsigned int>(p.Int(Def::HaloNormalColor, 0))),
                           static_cast<int>(m_fHaloAlpha * 255.0f)),
            c);
    texture->Render(haloX, haloY, static_cast<int>(p.Float(Def::HaloULPosX, 18.0f)),
                    static_cast<int>(p.Float(Def::HaloULPosY, 12.0f)), static_cast<int>(hw),
                    static_cast<int>(hh), nullptr, 0, c, 1.0f, 1.0f);

    const float flash = TemplateFlashTime();
    const bool pulse = m_bHalo && m_fFillPercent < p.Float(Def::MeterCriticalPerc, 20.0f);
    PackedColor pulseColour;
    if (pulse) {
        // A timer that ran out exactly to 0 restarts too, or the pulse would freeze.
        if (m_fFlashTime <= 0.0f) m_fFlashTime = flash;
        pulseColour =
            ColorWithAlpha(PackedColor(static_cast<unsigned int>(p.Int(Def::MeterCriticalColor, 0))),
                           static_cast<int>((flash != 0.0f ? m_fFlashTime / flash : 0.0f) * 255.0f));
    }
    const int mx = static_cast<int>(p.Float(Def::MeterULPosX, 18.0f)),
              my = static_cast<int>(p.Float(Def::MeterULPosY, 12.0f));
    corners(PackedColor(static_cast<unsigned int>(p.Int(Def::MeterNormalColor, 0))), c);
    texture->Render(x, y, mx, my, static_cast<int>(fw), static_cast<int>(fh), nullptr,
                    static_cast<unsigned int>(AlphaReference()) << 16, c, 1.0f, 1.0f);
    texture->Render(x, y, static_cast<int>(p.Float(Def::FrameULPosX, 18.0f)),
                    static_cast<int>(p.Float(Def::FrameULPosY, 12.0f)),
                    static_cast<int>(p.Float(Def::FrameWidth, 100.0f)),
                    static_cast<int>(p.Float(Def::FrameHeight, 50.0f)), nullptr, 0, nullptr, 1.0f, 1.0f);
    if (pulse) {
        corners(pulseColour, c);
        texture->Render(x, y, mx, my, static_cast<int>(fw), static_cast<int>(fh), nullptr, 0, c, 1.0f, 1.0f);
    }
    texture->Release(0);
    return true;
}
