#include "Game/HUD/HUDVarMeter.h"

#include <cmath>

#include "Engine/Debug/Debug.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/Interface.h"

namespace {
using Def = HUDVarMeter::Def;
Output& Console() { return *g_Debug.GetOutput(); }
}  // namespace

HUDVarMeter::HUDVarMeter(float maxSize, float startSize, int templateId)
    : HUDBar(maxSize, startSize, templateId) {
    HUDVarMeter::Init(maxSize, startSize, templateId);
}

HUDVarMeter::~HUDVarMeter() {
    // The manager deletes the loading meter; the interface must not keep pointing at it.
    if (Interface::s_pLevelLoadingMeter == this) Interface::s_pLevelLoadingMeter = nullptr;
}

bool HUDVarMeter::Init(float, float, int) {
    if (!GetTemplate()) {
        Console().Error("Meter has no template!");
        return false;
    }
    m_iCenterTiles = 0;
    m_fMaxBarPixels = 0.0f;
    m_bShowIndicator = 0;
    m_fIndicatorValue = 0.0f;
    return true;
}

bool HUDVarMeter::Setup() {
    ObjectTemplate* row = GetTemplate();
    if (!row) {
        Console().Error("Meter has no template!");
        return false;
    }
    bool ready = false;
    if (Texture* texture = g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(ParamInt(Def::Texture, 0)))) {
        ready = texture->IsValid() && texture->Width() != 0;
        texture->Release(0);
    }
    const ParamClass& p = row->GetParams();
    const float lbx = p.Float(Def::LBXOffset, 6.0f), rbx = p.Float(Def::RBXOffset, 6.0f);
    const float lw = p.Float(Def::LFSizeX, 22.0f), rw = p.Float(Def::RFSizeX, 21.0f);
    const float cw = p.Float(Def::CFSizeX, 19.0f);
    const float need = m_fMaxBarSize * m_fPixelsPerBarUnit + lbx + rbx - (lw + rw);
    // A tile of no width would need endless tiles.
    m_iCenterTiles = cw > 0.0f ? static_cast<int>(std::ceil(need / cw)) : 0;
    // A negative count narrows the meter below its caps, as the count says.
    m_vSize = {lw + static_cast<float>(m_iCenterTiles) * cw + rw, p.Float(Def::LFSizeY, 26.0f)};
    m_fMaxBarPixels = m_vSize.x - (lbx + rbx);
    GUI::Setup();
    return ready;
}

void HUDVarMeter::WhiteCorners(PackedColor* c) const {
    for (int i = 0; i < 4; ++i) c[i].Set(255, 255, 255, static_cast<unsigned int>(m_fAlpha * 255.0f));
}

void HUDVarMeter::DrawStrip(Texture* texture, float x, float y, VECTOR2D left, float leftW, VECTOR2D centre,
                            VECTOR2D right, float rightW, float height) const {
    PackedColor c[4];
    WhiteCorners(c);
    const float cw = ParamFloat(Def::CFSizeX, 19.0f);
    texture->Render(x, y, left.x, left.y, leftW, height, c, 1.0f, 1.0f);
    for (int i = 0; i < m_iCenterTiles; ++i)
        texture->Render(x + leftW + static_cast<float>(i) * cw, y, centre.x, centre.y, cw, height, c, 1.0f,
                        1.0f);
    texture->Render(x + leftW + static_cast<float>(m_iCenterTiles) * cw, y, right.x, right.y, rightW, height,
                    c, 1.0f, 1.0f);
}

bool HUDVarMeter::DrawBeforeChildren() {
    DrawFrame();
    if (m_fMaxBarPixels == 0.0f) return false;
    DrawBar();
    DrawGlass();
    if (m_bShowIndicator) DrawIndicator();
    return true;
}

void HUDVarMeter::DrawFrame() {
    ObjectTemplate* row = GetTemplate();
    Texture* texture = row ? AcquireTexture(Def::Texture) : nullptr;
    if (!texture) return;
    const ParamClass& p = row->GetParams();
    DrawStrip(texture, m_vPosition.x, m_vPosition.y,
              {p.Float(Def::LFPosX, 15.0f), p.Float(Def::LFPosY, 8.0f)}, p.Float(Def::LFSizeX, 22.0f),
              {p.Float(Def::CFPosX, 45.0f), p.Float(Def::CFPosY, 8.0f)},
              {p.Float(Def::RFPosX, 71.0f), p.Float(Def::RFPosY, 8.0f)}, p.Float(Def::RFSizeX, 21.0f),
              p.Float(Def::LFSizeY, 26.0f));
    texture->Release(0);
}

void HUDVarMeter::DrawBar() {
    const VECTOR2D at{m_vPosition.x + ParamFloat(Def::LBXOffset, 6.0f),
                      m_vPosition.y + ParamFloat(Def::BYOffset, 6.0f)};
    DrawHorizontalBar(at, nullptr, m_fDisplayedBarSize, m_fMaxBarPixels);
}

void HUDVarMeter::DrawGlass() {
    ObjectTemplate* row = GetTemplate();
    Texture* texture = row ? AcquireTexture(Def::Texture) : nullptr;
    if (!texture) return;
    const ParamClass& p = row->GetParams();
    DrawStrip(texture, m_vPosition.x + p.Float(Def::LGXOffset, 0.0f),
              m_vPosition.y + p.Float(Def::GYOffset, 0.0f),
              {p.Float(Def::LGPosX, 15.0f), p.Float(Def::LGPosY, 42.0f)}, p.Float(Def::LGSizeX, 22.0f),
              {p.Float(Def::CGPosX, 45.0f), p.Float(Def::CGPosY, 42.0f)},
              {p.Float(Def::RGPosX, 71.0f), p.Float(Def::RGPosY, 42.0f)}, p.Float(Def::RGSizeX, 21.0f),
              p.Float(Def::LGSizeY, 26.0f));
    texture->Release(0);
}

void HUDVarMeter::DrawIndicator() {
    const float range = m_fMaxBarSize * m_fPixelsPerBarUnit;
    // Without a range the indicator has no place on the bar.
    if (range <= 0.0f) return;
    ObjectTemplate* row = GetTemplate();
    Texture* texture = row ? AcquireTexture(Def::Texture) : nullptr;
    if (!texture) return;
    const ParamClass& p = row->GetParams();
    const float scale = m_fMaxBarPixels / range;
    const float w = p.Float(Def::ISizeX, 15.0f);
    const float x = m_vPosition.x + p.Float(Def::LBXOffset, 6.0f) +
                    m_fIndicatorValue * m_fPixelsPerBarUnit * scale - w * 0.5f;
    PackedColor c[4];
    WhiteCorners(c);
    texture->Render(x, m_vPosition.y + p.Float(Def::IYOffset, -6.0f), p.Float(Def::IPosX, 102.0f),
                    p.Float(Def::IPosY, 2.0f), w, p.Float(Def::ISizeY, 40.0f), c, 1.0f, 1.0f);
    texture->Release(0);
}
