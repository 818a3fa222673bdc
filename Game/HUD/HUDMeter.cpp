#include "Game/HUD/HUDMeter.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/TemplateDataBase.h"

namespace {
using Def = HUDMeter::Def;
Output& Console() { return *g_Debug.GetOutput(); }
}  // namespace

HUDMeter::HUDMeter(float maxSize, float startSize, int templateId) : HUDBar(maxSize, startSize, templateId) {}

bool HUDMeter::DrawBeforeChildren() {
    if (!GetTemplate()) return false;
    if (ParamInt(Def::FrameDrawOrder, 0) == 0) {
        DrawFrame();
        DrawBar();
    } else {
        DrawBar();
        DrawFrame();
    }
    return false;
}

void HUDMeter::DrawFrame() {
    ObjectTemplate* row = GetTemplate();
    if (!row) {
        Console().Error("No template object for Meter frame!");
        return;
    }
    Texture* texture = AcquireTexture(Def::Texture_459);
    if (!texture) return;
    const ParamClass& p = row->GetParams();
    texture->Render(static_cast<int>(m_vPosition.x), static_cast<int>(m_vPosition.y),
                    static_cast<int>(p.Float(Def::ULPosX_460, 18.0f)),
                    static_cast<int>(p.Float(Def::ULPosY_460, 12.0f)),
                    static_cast<int>(p.Float(Def::Width, 100.0f)),
                    static_cast<int>(p.Float(Def::Height, 50.0f)), nullptr, 0, nullptr, 1.0f, 1.0f);
    texture->Release(0);
}

void HUDMeter::DrawBar() {
    const VECTOR2D at{m_vPosition.x + ParamFloat(Def::LBXOffset, 2.0f),
                      m_vPosition.y + ParamFloat(Def::LBYOffset, 2.0f)};
    if (Texture* texture = AcquireTexture(Def::Texture)) {
        texture->Release(0);
        DrawTexturedBar(at);
        return;
    }
    DrawHorizontalBar(at, nullptr, m_fDisplayedBarSize, -1.0f);
}
