#include "Game/GUI/GUI.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Render/Display.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/GUIBackground.h"
#include "Game/GUI/Interface.h"

namespace {
using Def = GUI::CommonDef;
using UIDef = UserInterfacePropertiesDef;

Output& Console() { return *g_Debug.GetOutput(); }
}  // namespace

// ---- Construction and set-up ------------------------------------------------------------------------

GUI::GUI(int templateId) {
    if (!g_pDisplay) {
        // The element keeps the defaults of a zero size rather than whatever the memory held.
        Console().Error("GUI must be initialized after display!");
        return;
    }
    Init(templateId, 0);
}

GUI::GUI(const VECTOR2D& pos, const VECTOR2D& size, int templateId) { Init(pos, size, templateId); }

GUI::~GUI() {
    RemoveAll();
    delete m_pScreenBackground;
}

float GUI::DisplayWidth() { return g_pDisplay ? static_cast<float>(g_pDisplay->GetWidth()) : 0.0f; }
float GUI::DisplayHeight() { return g_pDisplay ? static_cast<float>(g_pDisplay->GetHeight()) : 0.0f; }

PackedColor GUI::ColorWithAlpha(PackedColor colour, int alpha) {
    const unsigned int half = static_cast<unsigned int>(alpha) >> 1;
    colour.a = static_cast<unsigned char>(half == 127 ? 128 : (half & 0xFF));
    return colour;
}

ObjectTemplate* GUI::GetTemplate() const {
    if (m_iTemplateId < 0 || m_iTemplateId >= g_Templatedb.Size()) return nullptr;
    ObjectTemplate* row = g_Templatedb(m_iTemplateId);
    if (row && !row->IsResolved()) g_Templatedb.ResolveTemplate(m_iTemplateId, nullptr);
    return row;
}

int GUI::ParamInt(int index, int fallback) const {
    ObjectTemplate* row = GetTemplate();
    return row ? row->GetParams().Int(index, fallback) : fallback;
}

float GUI::ParamFloat(int index, float fallback) const {
    ObjectTemplate* row = GetTemplate();
    return row ? row->GetParams().Float(index, fallback) : fallback;
}

bool GUI::Init(int templateId, int uiParam) {
    if (templateId == -1 && uiParam != 0)
        if (ObjectTemplate* ui = Interface::GetUITemplate()) templateId = ui->GetParams().Int(uiParam, -1);
    const float w = DisplayWidth(), h = DisplayHeight();
    VECTOR2D pos{0.0f, 0.0f}, size{w, h};
    m_iTemplateId = templateId;
    if (ObjectTemplate* row = GetTemplate()) {
        const ParamClass& p = row->GetParams();
        pos = {w * p.Float(Def::XPos, 0.0f) * 0.01f, h * p.Float(Def::YPos, 0.0f) * 0.01f};
        size = {w * p.Float(Def::XSize, 0.0f) * 0.01f, h * p.Float(Def::YSize, 0.0f) * 0.01f};
    }
    return Init(pos, size, templateId);
}

bool GUI::Init(const VECTOR2D& pos, const VECTOR2D& size, int templateId) {
    m_vPosition = pos;
    m_vSize = size;
    m_fAlpha = 1.0f;
    m_fTargetAlpha = -1.0f;
    m_eStatus = eGUIActive;
    m_ePrevStatus = eGUIHidden;
    m_bWrapFocus = true;
    m_iFocusIndex = -1;
    m_iTemplateId = templateId;
    m_iPriority = 0;
    m_pScreenBackground = nullptr;
    m_pEndCallback = nullptr;
    m_pParent = nullptr;
    m_eXAlign = m_eYAlign = eGUIAlignFixed;
    m_iFocusAxis = 1;
    m_bSetupComplete = false;
    m_bFullScreen = false;
    if (templateId == -1) return true;
    ObjectTemplate* row = GetTemplate();
    if (!row) {
        Console().Error("GUI has no template object!");
        return false;
    }
    const ParamClass& p = row->GetParams();
    m_eXAlign = static_cast<EGUIAlignment>(p.Int(Def::XAlign, 0));
    m_eYAlign = static_cast<EGUIAlignment>(p.Int(Def::YAlign, 0));
    m_iFocusAxis = p.Int(Def::ChangeFocusAxis, 1);
    m_bWrapFocus = p.Int(Def::WrapFocus, 1) != 0;
    m_bFullScreen = p.Float(Def::XPos, 0.0f) == 0.0f && p.Float(Def::YPos, 0.0f) == 0.0f &&
                    p.Float(Def::XSize, 0.0f) == 100.0f && p.Float(Def::YSize, 0.0f) == 100.0f &&
                    p.Float(Def::Transparency, 100.0f) == 0.0f;
    return true;
}

bool GUI::IsReadyForSetup() const {
    ObjectTemplate* row = GetTemplate();
    if (!row) return true;
    ObjectTemplate* border = row->GetParams().Template(Def::BorderTexture);
    if (!border || border->GetClassId() != GUIBorderDef::kClassId) return true;
    Texture* texture = g_Texturedb.GetTextureFromId(
        static_cast<DataUnitID>(border->GetParams().Int(GUIBorderDef::Texture, 0)));
    if (!texture) return false;
    // A texture that is new or still loading does not hold the element back.
    const bool ready = !texture->IsInvalid() && !(texture->IsValid() && texture->Width() == 0);
    texture->Release(0);
    return ready;
}

void GUI::SetupAll() {
    bool complete = false;
    if (IsReadyForSetup() && SetupChildren()) complete = Setup();
    m_bSetupComplete = complete;
}

bool GUI::SetupChildren() {
    bool all = true;
    for (int i = 0; i < m_Children.Count(); ++i) {
        GUI* child = m_Children[i];
        if (child->m_bSetupComplete) continue;
        child->SetupAll();
        all = all && child->m_bSetupComplete;
    }
    return all;
}

bool GUI::Setup() {
    AlignToParent(true, true);
    return true;
}

void GUI::NeedToSetup() {
    m_bSetupComplete = false;
    if (m_pParent) m_pParent->NeedToSetup();
}

// ---- Tree -------------------------------------------------------------------------------------------

void GUI::Add(GUI* child) {
    m_Children.Add(child);
    child->m_pParent = this;
}

void GUI::Remove(int index) {
    if (index < 0 || index >= m_Children.Count()) return;
    GUI* child = m_Children[index];
    child->RemoveAll();
    m_Children.Remove(index);
    delete child;
}

void GUI::Remove(GUI* child) { Remove(GetChildIndex(child)); }

void GUI::RemoveAll() {
    for (int i = m_Children.Count() - 1; i >= 0; --i) Remove(i);
}

int GUI::GetChildIndex(const GUI* child) const {
    for (int i = 0; i < m_Children.Count(); ++i)
        if (m_Children[i] == child) return i;
    return -1;
}

void GUI::SetScreenBackground(GUIBackground* background) {
    delete m_pScreenBackground;
    m_pScreenBackground = background;
}

// ---- Update and drawing -----------------------------------------------------------------------------

void GUI::UpdateFade() {
    if (m_fTargetAlpha <= -0.5f) return;
    float alpha = m_fAlpha + m_fFadeRate * g_GameState.GetTimeStep();
    if ((m_fFadeRate > 0.0f && alpha > m_fTargetAlpha) || (m_fFadeRate < 0.0f && alpha < m_fTargetAlpha)) {
        alpha = m_fTargetAlpha;
        m_fTargetAlpha = -1.0f;
    }
    if (alpha < 0.0f || alpha > 1.0f) {
        alpha = alpha < 0.0f ? 0.0f : 1.0f;
        m_fTargetAlpha = -1.0f;
    }
    SetAlpha(alpha);
}

int GUI::UpdateAll() {
    if (m_eStatus == eGUIEnded) return 1;
    UpdateFade();
    const int r = Update();
    if (r == 1 || r == 2 || r == 3) return r;
    const int code = UpdateChildren();
    return code >= 0 ? code : r;
}

// The children from the top down: 0 when one ended, 2 when one asked to stop, -1 otherwise.
int GUI::UpdateChildren() {
    const int count = m_Children.Count();
    for (int i = count - 1; i >= 0 && i < m_Children.Count(); --i) {
        GUI* child = m_Children[i];
        if (child->m_eStatus == eGUIPaused) continue;
        const int c = child->UpdateAll();
        if (c == 1) {
            if (i < m_Children.Count() && m_Children[i] == child) {
                child->SetStatus(eGUIHidden);
                Remove(i);
            }
            return 0;
        }
        if (c == 2) return 2;
        if (c == 3) {
            RemoveAll();
            break;
        }
        if (m_Children.Count() != count) break;
    }
    return -1;
}

void GUI::DrawAll() {
    if (!m_bSetupComplete) {
        SetupAll();
        if (!m_bSetupComplete) return;
    }
    if (m_pParent) {
        const GUIClipRect clip = m_pParent->GetClipRect();
        if (m_vPosition.y + m_vSize.y < clip.top || m_vPosition.y > clip.bottom ||
            m_vPosition.x + m_vSize.x < clip.left || m_vPosition.x > clip.right)
            return;
    }
    DrawShadedBackground();
    if (!DrawBeforeChildren()) return;
    if (ObjectTemplate* row = GetTemplate()) {
        const int border = row->GetParams().Int(Def::BorderTexture, -1);
        if (border != -1)
            DrawBorder(border, static_cast<int>(DisplayWidth() *
                                                row->GetParams().Float(Def::BorderSize, 0.0f) * 0.01f));
    }
    for (int i = 0; i < m_Children.Count(); ++i) {
        const EGUIState s = m_Children[i]->m_eStatus;
        if (s == eGUIInactive || s == eGUIActive || s == eGUIFocused) m_Children[i]->DrawAll();
    }
    DrawAfterChildren();
}

// ---- Geometry ---------------------------------------------------------------------------------------

void GUI::MoveBy(const VECTOR2D& d) {
    m_vPosition.x += d.x;
    m_vPosition.y += d.y;
    MoveChildrenBy(d);
}

void GUI::MoveChildrenBy(const VECTOR2D& d) {
    for (int i = 0; i < m_Children.Count(); ++i) m_Children[i]->MoveBy(d);
}

void GUI::MoveTo(const VECTOR2D& p) { MoveBy({p.x - m_vPosition.x, p.y - m_vPosition.y}); }

VECTOR2D GUI::GetPositionPercent() const {
    if (m_pParent && m_pParent->m_vSize.x > 0.0f && m_pParent->m_vSize.y > 0.0f)
        return {(m_vPosition.x - m_pParent->m_vPosition.x) / m_pParent->m_vSize.x * 100.0f,
                (m_vPosition.y - m_pParent->m_vPosition.y) / m_pParent->m_vSize.y * 100.0f};
    return {m_vPosition.x / DisplayWidth() * 100.0f, m_vPosition.y / DisplayHeight() * 100.0f};
}

void GUI::SetSizePercent(const VECTOR2D& p) {
    if (m_pParent)
        m_vSize = {p.x * m_pParent->m_vSize.x * 0.01f, p.y * m_pParent->m_vSize.y * 0.01f};
    else
        m_vSize = {p.x * DisplayWidth() * 0.01f, p.y * DisplayHeight() * 0.01f};
}

void GUI::SetPositionPercent(const VECTOR2D& p) {
    VECTOR2D target;
    if (m_pParent)
        target = {m_pParent->m_vPosition.x + p.x * m_pParent->m_vSize.x * 0.01f,
                  m_pParent->m_vPosition.y + p.y * m_pParent->m_vSize.y * 0.01f};
    else
        target = {p.x * DisplayWidth() * 0.01f, p.y * DisplayHeight() * 0.01f};
    MoveTo(target);
}

float GUI::PercXToPx(float p) { return p * DisplayWidth() * 0.01f; }
float GUI::PercYToPx(float p) { return p * DisplayHeight() * 0.01f; }

void GUI::AlignToParent(bool alignX, bool alignY) {
    if (!m_pParent) return;
    const VECTOR2D& pp = m_pParent->m_vPosition;
    const VECTOR2D& ps = m_pParent->m_vSize;
    float x = m_vPosition.x, y = m_vPosition.y;
    if (alignX) {
        switch (m_eXAlign) {
            case eGUIAlignLeft:
                x = std::floor(pp.x);
                break;
            case eGUIAlignCenter:
                x = std::floor(pp.x + ps.x / 2.0f - m_vSize.x / 2.0f);
                break;
            case eGUIAlignRight:
                x = std::floor(pp.x + ps.x - m_vSize.x);
                break;
            default:
                break;
        }
    }
    if (alignY) {
        switch (m_eYAlign) {
            case eGUIAlignLeft:
                y = std::floor(pp.y);
                break;
            case eGUIAlignCenter:
                y = std::floor(pp.y + ps.y / 2.0f - m_vSize.y / 2.0f);
                break;
            case eGUIAlignRight:
                y = std::floor(pp.y + ps.y - m_vSize.y);
                break;
            default:
                break;
        }
    }
    if (x != m_vPosition.x || y != m_vPosition.y) MoveBy({x - m_vPosition.x, y - m_vPosition.y});
}

GUIClipRect GUI::GetClipRect() {
    GUIClipRect r{m_vPosition.x, m_vPosition.y, m_vPosition.x + m_vSize.x, m_vPosition.y + m_vSize.y};
    if (m_pParent) {
        const GUIClipRect p = m_pParent->GetClipRect();
        r.left = std::max(r.left, p.left);
        r.top = std::max(r.top, p.top);
        r.right = std::min(r.right, p.right);
        r.bottom = std::min(r.bottom, p.bottom);
    }
    return r;
}

// ---- Status and opacity -----------------------------------------------------------------------------

void GUI::SetStatus(EGUIState status) {
    if ((m_eStatus == eGUIHidden) != (status == eGUIHidden) && m_pParent) m_pParent->NeedToSetup();
    m_ePrevStatus = m_eStatus;
    m_eStatus = status;
}

void GUI::UnpauseGUI() {
    if (m_eStatus == eGUIPaused) SetStatus(m_ePrevStatus);
}

void GUI::SetAlpha(float alpha) {
    m_fAlpha = alpha;
    for (int i = 0; i < m_Children.Count(); ++i) m_Children[i]->SetAlpha(alpha);
}

void GUI::StartFade(float target, float seconds) {
    if (seconds <= 0.0f) {
        // No time to fade over: the rate would be a division by zero.
        m_fTargetAlpha = -1.0f;
        SetAlpha(target);
        return;
    }
    m_fTargetAlpha = target;
    m_fFadeRate = (target - m_fAlpha) / seconds;
}

// ---- Focus and input --------------------------------------------------------------------------------

bool GUI::SetFocus(int index) {
    if (index == m_iFocusIndex) return true;
    GUI* child = GetChild(index);
    if (!child || (child->m_eStatus != eGUIActive && child->m_eStatus != eGUIFocused) ||
        !child->CanGetFocus())
        return false;
    if (GUI* previous = GetChild(m_iFocusIndex))
        if (previous->m_eStatus == eGUIFocused) previous->SetStatus(eGUIActive);
    child->SetStatus(eGUIFocused);
    m_iFocusIndex = index;
    return true;
}

void GUI::StepFocus(int direction, bool* wrapped, bool* found) {
    if (wrapped) *wrapped = false;
    *found = false;
    const int n = m_Children.Count();
    int i = m_iFocusIndex;
    // One pass over the children, and the wrap back to where it started.
    for (int tries = 0; tries <= n; ++tries) {
        i += direction;
        if (i < 0 || i >= n) {
            if (!m_bWrapFocus) return;
            if (wrapped) *wrapped = true;
            i = i < 0 ? n - 1 : 0;
        }
        if (SetFocus(i)) {
            *found = true;
            return;
        }
    }
}

bool GUI::FocusNext(bool* wrapped) {
    bool found = false;
    if (m_Children.Count() == 0) {
        if (wrapped) *wrapped = false;
        return false;
    }
    StepFocus(1, wrapped, &found);
    return found;
}

bool GUI::FocusPrev(bool* wrapped) {
    bool found = false;
    if (m_Children.Count() == 0) {
        if (wrapped) *wrapped = false;
        return false;
    }
    StepFocus(-1, wrapped, &found);
    return found;
}

int GUI::FocusFirstActive() {
    for (int i = 0; i < m_Children.Count(); ++i) {
        const EGUIState s = m_Children[i]->m_eStatus;
        if ((s == eGUIActive || s == eGUIFocused) && SetFocus(i)) return i;
    }
    return -1;
}

bool GUI::TryInputChangeFocus(int command, bool* wrapped) {
    const bool upDown = m_iFocusAxis == 1;
    const int prev = upDown ? eGUICmdUp : eGUICmdLeft;
    const int next = upDown ? eGUICmdDown : eGUICmdRight;
    if (command == prev) {
        FocusPrev(wrapped);
        return true;
    }
    if (command == next) {
        FocusNext(wrapped);
        return true;
    }
    return false;
}

bool GUI::ProcessInput(int command) {
    if (TryInputChangeFocus(command, nullptr)) {
        PlayChangeFocusSound();
        return true;
    }
    if (command == eGUICmdSelect) PlaySelectSound();
    if (GUI* focused = GetChild(m_iFocusIndex)) return focused->ProcessInput(command);
    return true;
}

// ---- Sounds -----------------------------------------------------------------------------------------

void GUI::PlayChangeFocusSound() const {
    if (GetTemplate()) PlayUISound(UIDef::GUIChangeFocusSound);
}

void GUI::PlaySelectSound() const {
    if (GetTemplate()) PlayUISound(UIDef::GUISelectSound);
}

void GUI::PlayUISound(int uiParam) {
    if (uiParam == 0) return;
    ObjectTemplate* ui = Interface::GetUITemplate();
    if (!ui) return;
    const DataUnitID id = static_cast<DataUnitID>(ui->GetParams().Int(uiParam, 0));
    if (id == 0) return;
    g_Sounddb.Play(id, VECTOR3D(0.0f, 0.0f, 0.0f), 2, 0.0f);
}

// ---- Scrolling --------------------------------------------------------------------------------------

bool GUI::CanScrollUp() const {
    for (int i = 0; i < m_Children.Count(); ++i)
        if (m_Children[i]->m_vPosition.y < m_vPosition.y) return true;
    return false;
}

bool GUI::CanScrollDown() const {
    const float bottom = m_vPosition.y + m_vSize.y;
    for (int i = 0; i < m_Children.Count(); ++i)
        if (m_Children[i]->m_vPosition.y + m_Children[i]->m_vSize.y > bottom) return true;
    return false;
}

int GUI::GetScrollPercentage() const {
    if (!CanScrollDown()) return 100;
    const GUI* first = m_Children[0];
    const GUI* last = m_Children[m_Children.Count() - 1];
    const float top = first->m_vPosition.y;
    return static_cast<int>((m_vPosition.y + m_vSize.y - top) /
                            (last->m_vPosition.y + last->m_vSize.y - top) * 100.0f);
}

float GUI::GetAccelScrollDistance(float from, float to, float speed) {
    const float d = from - to;
    const float step = speed * (g_GameState.GetTimeStep() + 0.000001f) * d;
    if (std::fabs(d) < 0.5f || (step < 0.0f && to < from + step) || (step > 0.0f && from + step < to))
        return d;
    return step;
}
