#include "Game/Player/MapGUI.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Render/Display.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Game/GUI/GUIControls.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/MapRegionArray.h"
#include "Game/Player/TransitionPersistentGameData.h"

namespace {

using Def = MapGUIDef;

constexpr struct {
    float indicator[4] = {135.0f, 3.0f, 121.0f, 118.0f};
    float star[4] = {0.0f, 0.0f, 19.0f, 19.0f};
} kDefault;

constexpr int kQuarters[4] = {Def::MapUL, Def::MapUR, Def::MapLL, Def::MapLR};
constexpr int kCmdClose[3] = {1009, 1002, 1013};

Texture* TextureOf(int id) { return g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(id)); }

}  // namespace

MapGUI::MapGUI(int templateId) : GUI(templateId) {
    if (!GetTemplate()) return;
    MapRegionArray& regions = g_TransitionPersistentData.GetMapRegions();
    const int number = MapRegionArray::LevelRegionNumber();
    // A level whose number names more regions than the list holds reaches the last of them.
    m_iReached = regions.RegionsReached(number);
    m_iCurrentRegion = m_iReached > 0 ? m_iReached - 1 : 0;
    const int nameCtl = ParamInt(Def::RegionNameCtl, -1), descCtl = ParamInt(Def::RegionDescCtl, -1);
    m_iChildrenPerRegion = (nameCtl != -1 ? 1 : 0) + (descCtl != -1 ? 1 : 0);
    for (int i = 0; i < m_iReached; ++i) {
        const MapRegion* region = regions.GetMapRegion(i);
        const EGUIState status = i == m_iCurrentRegion ? eGUIInactive : eGUIHidden;
        if (nameCtl != -1) {
            auto* name = new GUIControl_Text(nameCtl, region->GetRegionNameID());
            name->SetStatus(status);
            Add(name);
        }
        if (descCtl != -1) {
            auto* desc = new GUIControl_Textbox(descCtl, region->GetRegionDescID());
            desc->SetStatus(status);
            Add(desc);
        }
    }
    m_fIndicatorMoving = 0;
}

VECTOR2D MapGUI::IndicatorTarget(int region) const {
    VECTOR2D p{0.0f, 0.0f};
    if (const MapRegion* r = g_TransitionPersistentData.GetMapRegions().GetMapRegion(region))
        r->GetMapPositionInfo(nullptr, &p);
    return {m_vPosition.x + p.x * m_vMapScale.x - ParamFloat(Def::IndXSize, kDefault.indicator[2]) * 0.5f,
            m_vPosition.y + p.y * m_vMapScale.y - ParamFloat(Def::IndYSize, kDefault.indicator[3]) * 0.5f};
}

bool MapGUI::Setup() {
    GUI::Setup();
    if (!GetTemplate()) return false;
    bool ready = true;
    VECTOR2D first{1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        Texture* t = TextureOf(ParamInt(kQuarters[i], 0));
        if (!t || t->IsInvalid() || t->Width() == 0) {
            ready = false;
        } else if (i == 0) {
            first = {static_cast<float>(t->Width()), static_cast<float>(t->Height())};
        }
        if (t) t->Release(0);
    }
    if (!ready) {
        g_Debug.GetOutput()->Error("Invalid Texture or Texture pending for Map GUI");
        return false;
    }
    Texture* path = TextureOf(ParamInt(Def::PathTex, 0));
    const bool pathBad = !path || path->IsInvalid() || (path->IsValid() && path->Width() == 0);
    if (path) path->Release(0);
    if (pathBad) {
        g_Debug.GetOutput()->Error("Invalid Texture or Texture pending for Map GUI!");
        return false;
    }
    const VECTOR2D half{std::floor(m_vSize.x * 0.5f), std::floor(m_vSize.y * 0.5f)};
    m_vMapScale = {half.x / first.x, half.y / first.y};
    if (!m_fIndicatorMoving) {
        m_vIndicatorPos = IndicatorTarget(m_iCurrentRegion);
        if (g_pGUIManager) {
            PackedColor black;
            black.Set(0, 0, 0, 255);
            g_pGUIManager->GetFader().Activate(eGUIFaderDefault, black, 1.0f, false, 255, 0);
        }
    }
    return true;
}

int MapGUI::Update() {
    if (!GetTemplate()) return 0;
    if (!m_bSetupComplete) {
        if (g_pDisplay) {
            PackedColor black;
            black.Set(0, 0, 0, 255);
            g_pDisplay->ClearBuffer({0, 0, g_pDisplay->GetWidth(), g_pDisplay->GetHeight()}, true, &black);
        }
        return 0;
    }
    if (m_fIndicatorMoving) {
        const VECTOR2D d = IndicatorTarget(m_iCurrentRegion) - m_vIndicatorPos;
        const float k = g_GameState.GetTimeStep() * kIndicatorRate;
        const VECTOR2D step{d.x * k, d.y * k};
        if (std::fabs(step.x) < kIndicatorStop && std::fabs(step.y) < kIndicatorStop)
            m_fIndicatorMoving = 0;
        else
            m_vIndicatorPos += step;
    }
    return 0;
}

bool MapGUI::DrawBeforeChildren() {
    if (!GetTemplate()) return true;
    Texture* quarters[4] = {};
    for (int i = 0; i < 4; ++i) quarters[i] = TextureOf(ParamInt(kQuarters[i], 0));
    Texture* path = TextureOf(ParamInt(Def::PathTex, 0));
    const float x = m_vPosition.x, y = m_vPosition.y;
    if (quarters[0] && quarters[0]->IsValid()) {
        const VECTOR2D half{std::floor(m_vSize.x * 0.5f), std::floor(m_vSize.y * 0.5f)};
        const float w = static_cast<float>(quarters[0]->Width()),
                    h = static_cast<float>(quarters[0]->Height());
        PackedColor white;
        white.Set(255, 255, 255, 255);
        const PackedColor corners[4] = {white, white, white, white};
        const VECTOR2D at[4] = {{x, y}, {x + half.x, y}, {x, y + half.y}, {x + half.x, y + half.y}};
        for (int i = 0; i < 4; ++i)
            if (quarters[i] && quarters[i]->IsValid())
                quarters[i]->Render(at[i].x, at[i].y, 0.0f, 0.0f, w, h, corners, m_vMapScale.x,
                                    m_vMapScale.y);
    }
    if (path && path->IsValid()) {
        const MapRegionArray& regions = g_TransitionPersistentData.GetMapRegions();
        const float starW = ParamFloat(Def::StarXSize, kDefault.star[2]);
        const float starH = ParamFloat(Def::StarYSize, kDefault.star[3]);
        for (int i = 0; i < m_iReached; ++i) {
            const MapRegion* region = regions.GetMapRegion(i);
            if (!region || !region->GetTemplate()) continue;
            VECTOR2D texPos, texSize, offset, pos;
            region->GetTextureInfo(&texPos, &texSize);
            region->GetMapPositionInfo(&offset, &pos);
            path->Render(x + (pos.x + offset.x) * m_vMapScale.x, y + (pos.y + offset.y) * m_vMapScale.y,
                         texPos.x, texPos.y, texSize.x, texSize.y, nullptr, 1.0f, -1.0f);
            path->Render(x + pos.x * m_vMapScale.x - starW * 0.5f, y + pos.y * m_vMapScale.y - starH * 0.5f,
                         ParamFloat(Def::StarXPos, kDefault.star[0]),
                         ParamFloat(Def::StarYPos, kDefault.star[1]), starW, starH, nullptr, 1.0f, -1.0f);
        }
        path->Render(m_vIndicatorPos.x, m_vIndicatorPos.y, ParamFloat(Def::IndXPos, kDefault.indicator[0]),
                     ParamFloat(Def::IndYPos, kDefault.indicator[1]),
                     ParamFloat(Def::IndXSize, kDefault.indicator[2]),
                     ParamFloat(Def::IndYSize, kDefault.indicator[3]), nullptr, 1.0f, -1.0f);
    }
    for (Texture* t : quarters)
        if (t) t->Release(0);
    if (path) path->Release(0);
    return true;
}

void MapGUI::RegionChildren(int region, int* first, int* last) const {
    *first = region * m_iChildrenPerRegion;
    *last = *first + m_iChildrenPerRegion - 1;
}

void MapGUI::ChangeRegion(int region) {
    if (m_iReached <= 0) return;
    if (region < 0) region = 0;
    if (region > m_iReached - 1) region = m_iReached - 1;
    if (region == m_iCurrentRegion) return;
    m_fIndicatorMoving = 1;
    PlayChangeFocusSound();
    int first = 0, last = -1;
    RegionChildren(m_iCurrentRegion, &first, &last);
    for (int i = first; i <= last; ++i)
        if (GUI* child = GetChild(i)) child->SetStatus(eGUIHidden);
    RegionChildren(region, &first, &last);
    for (int i = first; i <= last; ++i)
        if (GUI* child = GetChild(i)) child->SetStatus(eGUIInactive);
    m_iCurrentRegion = region;
    NeedToSetup();
}

bool MapGUI::ProcessInput(int command) {
    for (int close : kCmdClose)
        if (command == close) {
            if (GUI* parent = m_pParent) parent->Remove(parent->GetChildIndex(this));
            return true;
        }
    int step = 0;
    if (command == eGUICmdUp || command == eGUICmdLeft) step = -1;
    if (command == eGUICmdDown || command == eGUICmdRight) step = 1;
    if (step != 0 && m_iCurrentRegion + step >= 0 && m_iCurrentRegion + step < m_iReached)
        ChangeRegion(m_iCurrentRegion + step);
    return false;
}
