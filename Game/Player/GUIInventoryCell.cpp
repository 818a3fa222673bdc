#include "Game/Player/GUIInventoryCell.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/DrawFont.h"
#include "Game/GUI/GUIControls.h"
#include "Game/HUD/HUD3dIcon.h"

namespace {

using Def = GUIInventoryCellDef;

constexpr struct {
    int font = DrawFont::LargeFont;
    float selectedScale = 1.3f;
    float dualOffsetX = 5.0f;
    float dualOffsetY = 5.0f;
} kDefault;

// The fade toward the display's top left: opaque only in its bottom-right corner.
constexpr float kFadeX = 2.0f;
constexpr float kFadeY = 1.75f;

}  // namespace

GUIInventoryCell::GUIInventoryCell(int templateId) : GUI(templateId) { InitializeHUD(); }

bool GUIInventoryCell::InitializeHUD() {
    if (!GetTemplate()) return false;
    const int icon = ParamInt(Def::Active3DIcon, -1);
    m_pIcon = new HUD3dIcon(icon, *this, 0.0f, 0.0f, 0.0f, 0.0f, eGUIAlignLeft, eGUIAlignLeft);
    m_pDualIcon = new HUD3dIcon(icon, *this, 0.0f, 0.0f, 0.0f, 0.0f, eGUIAlignLeft, eGUIAlignLeft);
    m_pCountText = new GUIControl_Text(
        "", static_cast<DrawFont::EFonts>(ParamInt(Def::InventoryCellFont, kDefault.font)), nullptr);
    PackedColor white;
    white.Set(255, 255, 255, 255);
    m_pCountText->SetTextColor(white);
    m_pCountText->SetAlignment(eGUIAlignRight, eGUIAlignRight);
    Add(m_pCountText);
    return true;
}

bool GUIInventoryCell::SetItem(int item, int count, bool dual, bool greyed) {
    m_iItem = item;
    m_iCount = count;
    m_bDual = dual ? 1 : 0;
    SetGrayed(greyed);
    if (m_pCountText) {
        char text[16] = "";
        if (count > 0 || greyed) std::snprintf(text, sizeof text, "%d", count);
        m_pCountText->SetText(text);
    }
    if (!m_pIcon || !m_pIcon->SetModelIDFromTemplate(item)) return false;
    if (m_bDual && m_pDualIcon) m_pDualIcon->SetModelIDFromTemplate(item);
    return g_Templatedb.GetTemplate(item) != nullptr;
}

void GUIInventoryCell::CopyFrom(const GUIInventoryCell& other) {
    const EGUIState status = other.GetStatus();
    SetItem(other.m_iItem, other.m_iCount, other.m_bDual != 0, status == eGUIInactive);
    SetStatus(status);
}

void GUIInventoryCell::SetGrayed(bool greyed) {
    SetStatus(greyed ? eGUIInactive : eGUIActive);
    const int icon = ParamInt(greyed ? Def::Inactive3DIcon : Def::Active3DIcon, -1);
    for (HUD3dIcon* i : {m_pIcon, m_pDualIcon})
        if (i) i->SetTemplateID(icon);
}

void GUIInventoryCell::SetActive(bool active) {
    const EGUIState status = active ? eGUIFocused : eGUIActive;
    if (status == m_eStatus) return;
    SetStatus(status);
    const float scale = ParamFloat(Def::SelectedCellScale, kDefault.selectedScale);
    if (scale == 0.0f) return;
    for (HUD3dIcon* i : {m_pIcon, m_pDualIcon})
        if (i) i->ScaleBy(active ? scale : 1.0f / scale);
}

DataUnitID GUIInventoryCell::GetName() const {
    ObjectTemplate* row = g_Templatedb.GetTemplate(m_iItem);
    const int id = row ? row->GetParams().Int(ItemDef::Name, 0) : 0;
    return id == -1 ? DataUnitID(0) : static_cast<DataUnitID>(id);
}

DataUnitID GUIInventoryCell::GetDescription() const {
    ObjectTemplate* row = g_Templatedb.GetTemplate(m_iItem);
    const int id = row ? row->GetParams().Int(ItemDef::Description, 0) : 0;
    return id == -1 ? DataUnitID(0) : static_cast<DataUnitID>(id);
}

void GUIInventoryCell::SetSizePercentOfParent(const VECTOR2D& percent) {
    const VECTOR2D parent = m_pParent ? m_pParent->GetSize() : VECTOR2D{0.0f, 0.0f};
    m_vSize = {parent.x * percent.x * 0.01f, parent.y * percent.y * 0.01f};
    for (HUD3dIcon* i : {m_pIcon, m_pDualIcon})
        if (i) i->SetSize(m_vSize);
}

void GUIInventoryCell::Prefetch() const {
    if (m_pIcon) m_pIcon->Prefetch();
}

int GUIInventoryCell::Update() {
    if (m_pIcon) m_pIcon->Show();
    // The second icon shows a model only in a dual cell: one that was dual keeps its model.
    if (m_pDualIcon) {
        if (m_bDual)
            m_pDualIcon->Show();
        else
            m_pDualIcon->Hide();
    }
    if (m_pParent &&
        m_fPercentX * m_fPercentX + m_fPercentY * m_fPercentY >= std::numeric_limits<float>::min()) {
        const VECTOR2D& p = m_pParent->GetPosition();
        const VECTOR2D& s = m_pParent->GetSize();
        MoveTo({p.x + s.x * m_fPercentX / 100.0f, p.y + s.y * m_fPercentY / 100.0f});
    }
    m_fPercentX = m_fPercentY = 0.0f;
    const float w = DisplayWidth(), h = DisplayHeight();
    if (w > 0.0f && h > 0.0f) {
        const float fx = kFadeX * (w - (m_vPosition.x + m_vSize.x)) / w;
        const float fy = kFadeY * (h - (m_vPosition.y + m_vSize.y)) / h;
        SetAlpha(std::max(0.0f, 1.0f - std::max(fx, fy)));
    }
    return GUI::Update();
}

bool GUIInventoryCell::DrawBeforeChildren() {
    if (!GetTemplate()) return false;
    for (HUD3dIcon* i : {m_pIcon, m_pDualIcon})
        if (i) i->SetSize(m_vSize);
    if (m_bDual) {
        const VECTOR2D offset{m_vSize.x * ParamFloat(Def::DualIconOffsetX, kDefault.dualOffsetX) * 0.01f,
                              m_vSize.y * ParamFloat(Def::DualIconOffsetY, kDefault.dualOffsetY) * 0.01f};
        if (m_pIcon) m_pIcon->MoveTo(m_vPosition - offset);
        if (m_pDualIcon) m_pDualIcon->MoveTo(m_vPosition + offset);
    } else if (m_pIcon) {
        m_pIcon->MoveTo(m_vPosition);
    }
    if (m_pCountText) {
        const VECTOR2D& size = m_pCountText->GetSize();
        m_pCountText->MoveTo({m_vPosition.x + m_vSize.x - size.x, m_vPosition.y + m_vSize.y - size.y});
    }
    return true;
}
