// The check box and the list box.
#include <algorithm>

#include "Engine/Debug/Debug.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/GUIControls.h"

namespace {
Output& Console() { return *g_Debug.GetOutput(); }
// The margin of a list that is not full, and the gap between rows of their own heights.
constexpr float kListMargin = 12.0f;
}  // namespace

// ---- Check box --------------------------------------------------------------------------------------

GUIControl_Checkbox::GUIControl_Checkbox(int templateId, bool checked) : GUIControl(-1) {
    GUI::Init(templateId, 0);
    m_bChecked = checked ? 1 : 0;
    if (!GetTemplate()) {
        Console().Error("No template for Checkbox!");
        return;
    }
    m_pLabel = AddTemplateLabel(templateId, Def::String);
}

bool GUIControl_Checkbox::ProcessInput(int command) {
    if (command != eGUICmdSelect) return false;
    m_bChecked = m_bChecked ? 0 : 1;
    if (m_pEndCallback) m_pEndCallback->EndCallbackFunc(this);
    return true;
}

void GUIControl_Checkbox::SetStatus(EGUIState status) { SetStatusWithChildren(status); }

bool GUIControl_Checkbox::Setup() {
    AlignToParent(true, true);
    if (!GetTemplate()) return false;
    Texture* texture = g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(ParamInt(Def::CheckboxTex, 0)));
    if (!texture) return false;
    const bool ready = texture->IsValid() && texture->Width() != 0;
    texture->Release(0);
    if (!ready) return false;
    const float w = ParamFloat(Def::CheckboxXSize, 0.0f), h = ParamFloat(Def::CheckboxYSize, 0.0f);
    m_vBoxPos = m_vPosition;
    if (m_pLabel) {
        const VECTOR2D label = m_pLabel->GetSize();
        VECTOR2D labelPos = m_vPosition;
        switch (ParamInt(Def::CheckboxPos, 3)) {
            case 0:
                m_vBoxPos.y += label.y + kLabelLineGap;
                m_vBoxPos.x += (m_vSize.x - w) / 2.0f;
                m_pLabel->SetAlignment(eGUIAlignCenter, eGUIAlignFixed);
                break;
            case 1:
                m_vBoxPos.x += (m_vSize.x - w) / 2.0f;
                labelPos.y += h + kLabelLineGap;
                m_pLabel->SetAlignment(eGUIAlignCenter, eGUIAlignFixed);
                break;
            case 2:
                m_vBoxPos.x += label.x + kLabelSideGap;
                m_vBoxPos.y += (m_vSize.y - h) / 2.0f;
                m_pLabel->SetAlignment(eGUIAlignFixed, eGUIAlignCenter);
                break;
            case 3:
                m_vBoxPos.y += (m_vSize.y - h) / 2.0f;
                labelPos.x += w + kLabelSideGap;
                m_pLabel->SetAlignment(eGUIAlignFixed, eGUIAlignCenter);
                break;
            default:
                Console().Error("GUIControl_Checkbox::Setup -- invalid Label position!");
                break;
        }
        m_pLabel->MoveTo(labelPos);
        m_pLabel->AlignToParent(true, true);
    } else {
        m_vSize = {w, h};
    }
    return GUI::Setup();
}

bool GUIControl_Checkbox::DrawBeforeChildren() {
    if (!GetTemplate()) return false;
    Texture* texture = g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(ParamInt(Def::CheckboxTex, 0)));
    if (!texture) return true;
    const VECTOR2D src =
        m_bChecked ? VECTOR2D{ParamFloat(Def::CheckedXPos, 0.0f), ParamFloat(Def::CheckedYPos, 0.0f)}
                   : VECTOR2D{ParamFloat(Def::UncheckedXPos, 0.0f), ParamFloat(Def::UncheckedYPos, 0.0f)};
    const VECTOR2D size{ParamFloat(Def::CheckboxXSize, 0.0f), ParamFloat(Def::CheckboxYSize, 0.0f)};
    PackedColor colour;
    colour.Set(255, 255, 255, static_cast<unsigned int>(static_cast<int>(m_fAlpha * 255.0f)));
    DrawTextureRect(texture, src, size, m_vBoxPos, size, colour, false, 1.0f, 1.0f);
    texture->Release(0);
    return true;
}

// ---- List box ---------------------------------------------------------------------------------------

GUIControl_Listbox::GUIControl_Listbox(int templateId) : GUIControl(templateId) { m_iFocusIndex = -1; }

void GUIControl_Listbox::MoveRowsBy(float dy) {
    for (int i = 0; i < m_Children.Count(); ++i) m_Children[i]->MoveBy({0.0f, dy});
}

void GUIControl_Listbox::Add(GUI* row) {
    if (!GetTemplate()) {
        Console().Error("Listbox has no template!");
        return;
    }
    VECTOR2D size{m_vSize.x, row->GetSize().y};
    if (ParamInt(Def::FixedHeightElements, 1) == 1)
        size.y = ParamFloat(Def::ElementHeight, 5.0f) * DisplayHeight() * 0.01f;
    row->SetSize(size);
    GUI::Add(row);
}

bool GUIControl_Listbox::Setup() {
    const int n = m_Children.Count();
    if (m_iFocusIndex < 0 || m_iFocusIndex >= n) FocusFirstActive();
    const bool fixed = ParamInt(Def::FixedHeightElements, 1) == 1;
    float cursor = m_vPosition.y;
    for (int i = 0; i < n; ++i) {
        GUI* row = m_Children[i];
        if (i > 0 && row->GetStatus() != eGUIHidden)
            cursor += m_Children[i - 1]->GetSize().y + (fixed ? 0.0f : kListMargin);
        row->MoveTo({m_vPosition.x, cursor});
    }
    if (n > 0 && !CanScrollUp() && !CanScrollDown()) {
        const float top = m_Children[0]->GetPosition().y;
        const GUI* last = m_Children[n - 1];
        const float bottom = last->GetPosition().y + last->GetSize().y;
        switch (ParamInt(Def::VAlign, 1)) {
            case 0:
                MoveRowsBy(m_vPosition.y + kListMargin - top);
                break;
            case 1:
                MoveRowsBy(m_vPosition.y + (m_vSize.y - (bottom - top)) / 2.0f - top);
                break;
            case 2:
                MoveRowsBy(m_vPosition.y + m_vSize.y - kListMargin - bottom);
                break;
            default:
                break;
        }
    }
    return GUI::Setup();
}

bool GUIControl_Listbox::ProcessInput(int command) {
    if (m_Children.Count() == 0) return false;
    bool wrapped = false;
    if (TryInputChangeFocus(command, &wrapped)) {
        PlayChangeFocusSound();
        if (wrapped) {
            if (const GUI* row = GetChild(m_iFocusIndex)) {
                const float rowTop = row->GetPosition().y, rowBottom = rowTop + row->GetSize().y;
                const float listBottom = m_vPosition.y + m_vSize.y;
                if (rowTop < m_vPosition.y)
                    MoveRowsBy(m_vPosition.y - rowTop);
                else if (rowBottom > listBottom)
                    MoveRowsBy(listBottom - rowBottom);
            }
        }
        return true;
    }
    if (command != eGUICmdSelect) return false;
    PlaySelectSound();
    if (m_pEndCallback) m_pEndCallback->EndCallbackFunc(this);
    return true;
}

int GUIControl_Listbox::Update() {
    if (m_bSetupComplete) {
        if (!GetTemplate()) {
            Console().Error("Listbox has no template!");
            return 1;
        }
        if (m_Children.Count() == 0) return 0;
        if (const GUI* row = GetChild(m_iFocusIndex)) {
            const float rowTop = row->GetPosition().y, rowBottom = rowTop + row->GetSize().y;
            const float listBottom = m_vPosition.y + m_vSize.y;
            const float speed = ParamFloat(Def::ScrollSpeed, 5.0f);
            if (rowTop < m_vPosition.y)
                MoveRowsBy(GetAccelScrollDistance(m_vPosition.y, rowTop, speed));
            else if (rowBottom > listBottom)
                MoveRowsBy(GetAccelScrollDistance(listBottom, rowBottom, speed));
        }
    }
    return GUI::Update();
}

void GUIControl_Listbox::Remove(int index) {
    const int n = m_Children.Count();
    if (index < 0 || index >= n) return;
    const float height = m_Children[index]->GetSize().y;
    for (int i = index; i < n; ++i) m_Children[i]->MoveBy({0.0f, -height});
    GUI::Remove(index);
    if (m_Children.Count() == 0) return;
    if (m_iFocusIndex == index && n >= 2) {
        if (index < n - 1) {
            m_iFocusIndex = index - 1;
            FocusNext(nullptr);
        } else {
            FocusPrev(nullptr);
        }
    } else if (index < m_iFocusIndex) {
        FocusPrev(nullptr);
    }
}

void GUIControl_Listbox::SetTopLine(int line) {
    if (const GUI* row = GetChild(line)) MoveRowsBy(m_vPosition.y - row->GetPosition().y);
}

void GUIControl_Listbox::PageUp() {
    if (!CanScrollUp()) return;
    for (int i = 0; i < m_Children.Count(); ++i)
        if (m_Children[i]->GetPosition().y >= m_vPosition.y - m_vSize.y && SetFocus(i)) return;
}

void GUIControl_Listbox::PageDown() {
    if (!CanScrollDown()) return;
    for (int i = m_Children.Count() - 1; i >= 0; --i) {
        const GUI* row = m_Children[i];
        if (row->GetPosition().y + row->GetSize().y <= m_vPosition.y + 2.0f * m_vSize.y && SetFocus(i))
            return;
    }
}
