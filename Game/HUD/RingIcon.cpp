#include "Game/HUD/RingIcon.h"

#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/TemplateDataBase.h"

namespace {
using Def = RingIcon::Def;
}  // namespace

RingIcon::RingIcon(int templateId) : HUDElement(templateId) {}

bool RingIcon::Setup() {
    ObjectTemplate* row = GetTemplate();
    if (!row) return false;
    Texture* texture = g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(ParamInt(Def::Texture, 0)));
    if (!texture) return false;
    // A texture still loading does not hold the icon back; one that failed does.
    if (texture->IsInvalid()) {
        texture->Release(0);
        return false;
    }
    m_vSize = {ParamFloat(Def::RingXSize, 64.0f), ParamFloat(Def::RingYSize, 64.0f)};
    const bool done = GUI::Setup();
    texture->Release(0);
    return done;
}

bool RingIcon::DrawBeforeChildren() {
    ObjectTemplate* row = GetTemplate();
    if (!row) return false;
    Texture* texture = g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(ParamInt(Def::Texture, 0)));
    if (!texture) return true;
    const VECTOR2D normal{ParamFloat(Def::NormalRingXPos, 192.0f), ParamFloat(Def::NormalRingYPos, 0.0f)};
    const VECTOR2D active{ParamFloat(Def::ActiveRingXPos, 192.0f), ParamFloat(Def::ActiveRingYPos, 67.0f)};
    const VECTOR2D size{ParamFloat(Def::RingXSize, 64.0f), ParamFloat(Def::RingYSize, 64.0f)};
    const VECTOR2D& current = m_eRingImage == eRingActive ? active : normal;
    const VECTOR2D& previous = m_eRingImage == eRingActive ? normal : active;
    const float duration = TemplateFlashTime();
    const float f = duration != 0.0f ? m_fFlashTime / duration : 0.0f;
    auto draw = [&](const VECTOR2D& origin, float alpha) {
        PackedColor c;
        c.Set(255, 255, 255, static_cast<unsigned int>(alpha * 255.0f));
        DrawTextureRect(texture, origin, size, m_vPosition, m_vSize, c, false, 1.0f, 1.0f);
    };
    if (f > 0.0f) {
        draw(previous, m_fAlpha * f);
        draw(current, m_fAlpha * (1.0f - f));
    } else {
        draw(current, m_fAlpha);
    }
    texture->Release(0);
    return true;
}
