#include "Game/HUD/GUIGameMessageList.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/GUIManager.h"
#include "Game/HUD/HUDElement.h"

GUIGameMessageList* g_pGUIGameMessageList = nullptr;

namespace {
using Def = GUIGameMessageList::Def;

bool Intersect(const GUIClipRect& a, const GUIClipRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
}  // namespace

GUIGameMessageList::GUIGameMessageList(int templateId) : GUI(templateId) {}

GUIGameMessageList::~GUIGameMessageList() {
    // Messages that never entered belong to nobody else.
    for (int i = 0; i < m_Queue.Count(); ++i) delete m_Queue[i];
    if (g_pGUIGameMessageList == this) g_pGUIGameMessageList = nullptr;
}

void GUIGameMessageList::Add(GUI* message) {
    if (!message) return;
    if (auto* hud = dynamic_cast<HUDElement*>(message)) {
        hud->SetTimeout(ParamFloat(Def::FadeTime, 6.0f));
        hud->DieAfterTimeout(true);
    }
    message->SetParent(this);
    m_Queue.Add(message);
}

void GUIGameMessageList::PauseGUI() {
    for (int i = 0; i < m_Children.Count(); ++i) m_Children[i]->PauseGUI();
    m_bPaused = 1;
}

void GUIGameMessageList::UnpauseGUI() {
    for (int i = 0; i < m_Children.Count(); ++i) m_Children[i]->UnpauseGUI();
    m_bPaused = 0;
}

void GUIGameMessageList::EnterNext() {
    if (m_Queue.Count() == 0) return;
    GUI* message = m_Queue[0];
    if (!message->IsSetupComplete()) {
        message->SetupAll();
        if (!message->IsSetupComplete()) {
            if (++m_iSetupFrames > kMaxSetupFrames) {
                m_Queue.Remove(0);
                delete message;
                m_iSetupFrames = 0;
            }
            return;
        }
    }
    m_iSetupFrames = 0;
    const GUI* last = m_Children.Count() > 0 ? m_Children.Last() : nullptr;
    const float h = message->GetSize().y;
    float y;
    if (ParamInt(Def::ScrollDir, 0) == 0)
        y = (last ? last->GetPosition().y + last->GetSize().y : m_vPosition.y + m_vSize.y) + kSpacing;
    else
        y = (last ? last->GetPosition().y : m_vPosition.y) - (h + kSpacing);
    message->MoveTo({m_vPosition.x, y});
    m_Children.Add(message);
    m_Queue.Remove(0);
}

bool GUIGameMessageList::IsCovered() const {
    if (!g_pGUIManager) return false;
    const GUIClipRect mine = const_cast<GUIGameMessageList*>(this)->GetClipRect();
    for (int i = 0; i < g_pGUIManager->GetNumChildren(); ++i) {
        GUI* screen = g_pGUIManager->GetChild(i);
        if (screen == this || screen->GetPriority() <= m_iPriority || screen->GetStatus() < eGUIInactive)
            continue;
        if (Intersect(screen->GetClipRect(), mine)) return true;
    }
    return false;
}

// The newest message is brought into the column by a share of the distance each frame, in whole
// pixels, and lands exactly once less than a pixel is left.
void GUIGameMessageList::Scroll() {
    const GUI* last = m_Children.Last();
    const float k = ParamFloat(Def::ScrollSpeed, 5.0f) * g_GameState.GetTimeStep();
    float d;
    if (ParamInt(Def::ScrollDir, 0) == 0) {
        if (!CanScrollDown()) return;
        d = (m_vPosition.y + m_vSize.y) - (last->GetPosition().y + last->GetSize().y);
    } else {
        if (!CanScrollUp()) return;
        d = m_vPosition.y - last->GetPosition().y;
    }
    float dy = std::round(k * d);
    if (std::fabs(dy) < 1.0f) dy = d;
    for (int i = 0; i < m_Children.Count(); ++i) m_Children[i]->MoveBy({0.0f, dy});
}

void GUIGameMessageList::Fade() {
    const float top = m_vPosition.y, bottom = m_vPosition.y + m_vSize.y;
    const bool vertical = ParamInt(Def::FadeVertically, 1) == 1;
    for (int i = 0; i < m_Children.Count(); ++i) {
        GUI* message = m_Children[i];
        const auto* hud = dynamic_cast<const HUDElement*>(message);
        float alpha = hud ? std::fmin(hud->GetTimeRemaining(), 1.0f) : 1.0f;
        const float y = message->GetPosition().y, h = message->GetSize().y;
        if (y + h <= top || y >= bottom) {
            alpha = 0.0f;
        } else if (vertical && h > 0.0f) {
            if (y < top) alpha *= (y + h - top) / h;
            if (y + h > bottom) alpha *= (bottom - y) / h;
        }
        message->SetAlpha(alpha);
    }
}

int GUIGameMessageList::Update() {
    EnterNext();
    if (m_Children.Count() == 0) return 0;
    if (IsCovered()) {
        if (!m_bPaused) PauseGUI();
        return 0;
    }
    if (m_bPaused) UnpauseGUI();
    Scroll();
    Fade();
    return 0;
}
