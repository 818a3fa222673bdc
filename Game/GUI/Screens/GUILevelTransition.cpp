#include "Game/GUI/Screens/GUILevelTransition.h"

#include "Engine/Core/GameState.h"
#include "Game/Core/GameEvents.h"
#include "Game/GUI/GUIBackground.h"
#include "Game/GUI/GUIManager.h"

namespace {

constexpr float kFadeSeconds = 1.0f;

PackedColor OpaqueBlack() {
    PackedColor black;
    black.Set(0, 0, 0, 255);
    return black;
}

bool FaderDone() { return !g_pGUIManager || g_pGUIManager->GetFader().IsDone(); }

}  // namespace

GUILevelTransition::GUILevelTransition(int backgroundTemplate) : GUI(-1) {
    SetScreenBackground(new GUIBackground(backgroundTemplate));
    g_GameState.Pause(true, false);
    SetStatus(eGUIHidden);
    if (g_pGUIManager)
        g_pGUIManager->GetFader().Activate(eGUIFaderDefault, OpaqueBlack(), kFadeSeconds, false, 0, 255);
}

int GUILevelTransition::Update() {
    GUIBackground* background = GetScreenBackground();
    if (background && background->GetTemplateID() != -1 && !background->Prefetch()) return 0;
    if (!FaderDone() || m_bEventQueued) return 0;
    g_GameEvents.QueueEvent(kEventTransition, nullptr, 0, 0);
    m_bEventQueued = true;
    SetStatus(eGUIActive);
    return 0;
}

bool GUILevelTransition::DrawBeforeChildren() {
    GUIBackground* background = GetScreenBackground();
    if (background && background->GetTemplateID() != -1 && (!FaderDone() || background->Prefetch()))
        return true;
    DrawFilledRect({0.0f, 0.0f}, {DisplayWidth(), DisplayHeight()}, OpaqueBlack());
    return true;
}
