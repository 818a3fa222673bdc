#include "Game/GUI/GUIManager.h"

#include "Engine/Core/GameState.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Render/Display.h"
#include "Game/Core/GameEvents.h"
#include "Game/GUI/GUIBackground.h"
#include "Game/Core/Settings.h"
#include "Game/GUI/SubtitleTextbox.h"

GUIManager* g_pGUIManager = nullptr;

namespace {
constexpr unsigned int kEventPause = 4;
constexpr unsigned int kEventUnpause = 5;
constexpr int kModeGUI = 1;
constexpr int kModeWorld = 2;

PackedColor OpaqueBlack() {
    PackedColor black;
    black.Set(0, 0, 0, 255);
    return black;
}
}  // namespace

GUIManager::GUIManager() : GUI(-1) {}

GUIManager::~GUIManager() {
    if (m_iPausingScreens > 0) g_GameEvents.QueueEvent(kEventUnpause, nullptr, 0, 0);
    // Screens still waiting to be shown belong to the manager as much as those on the stack.
    for (int i = 0; i < m_PendingScreens.Count(); ++i) delete m_PendingScreens[i];
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(&m_InputUser, -1);
}

GUIManager::ScreenEffects GUIManager::TakeEffects(GUI* screen) {
    for (int i = 0; i < m_Effects.Count(); ++i) {
        if (m_Effects[i].screen != screen) continue;
        const ScreenEffects effects = m_Effects[i];
        m_Effects.Remove(i);
        return effects;
    }
    return {screen, false, false};
}

void GUIManager::Add(GUI* screen) {
    ScreenEffects effects{screen, screen->PausesGame(), screen->IsFullscreen()};
    if (effects.pauses) {
        g_GameEvents.QueueEvent(kEventPause, nullptr, 0, 0);
        if (++m_iPausingScreens == 1 && g_pDeviceManager)
            for (int command = eGUICmdFirst; command <= eGUICmdLastLocked; ++command)
                g_pDeviceManager->LockCommand(&m_InputUser, command, false);
    }
    if (effects.fullScreen) {
        const int mode = g_pEngineInterface->GetMode();
        m_SavedModes.Add(mode);
        if (mode & kModeWorld) g_pEngineInterface->EnterMode(kModeGUI);
    }
    m_Effects.Add(effects);
    screen->SetParent(this);
    m_PendingScreens.Add(screen);
}

void GUIManager::UndoEffects(const ScreenEffects& effects) {
    if (effects.pauses && m_iPausingScreens > 0 && --m_iPausingScreens == 0) {
        g_GameEvents.QueueEvent(kEventUnpause, nullptr, 0, 0);
        if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(&m_InputUser, -1);
    }
    if (effects.fullScreen && m_SavedModes.Count() > 0) {
        const int mode = m_SavedModes.Last();
        m_SavedModes.RemoveLast();
        g_pEngineInterface->EnterMode(mode);
        if (mode & kModeWorld) {
            if (pQFL) pQFL->StartTambleFader();
            g_GameEvents.QueueEvent(kEventUnpause, nullptr, 0, 0);
            g_GameState.SetPendingPauseMode(true, false);
        }
    }
}

SubtitleTextbox* GUIManager::GetSubtitleTextbox() const {
    return g_QFLSettings.m_bSubtitles ? m_pSubtitleTextbox : nullptr;
}

void GUIManager::SetSubtitleTextbox(SubtitleTextbox* box) {
    m_pSubtitleTextbox = box;
    if (box) Add(box);
}

void GUIManager::Remove(int index) {
    if (index < 0 || index >= m_Children.Count()) return;
    GUI* screen = m_Children[index];
    if (screen == m_pSubtitleTextbox) m_pSubtitleTextbox = nullptr;
    const ScreenEffects effects = TakeEffects(screen);
    screen->RemoveAll();
    m_Children.Remove(index);
    delete screen;
    UndoEffects(effects);
    GUI* top = GetTopScreen();
    if (top && top->GetStatus() == eGUIHidden) {
        EGUIState status = eGUIActive;
        if (top->UnhideWhenTopLevel(&status)) {
            top->SetStatus(status);
            top->SetAlpha(0.001f);
            top->StartFade(1.0f, 1.0f);
        }
    }
}

void GUIManager::Remove(GUI* screen) {
    const int shown = GetChildIndex(screen);
    if (shown >= 0) {
        Remove(shown);
        return;
    }
    for (int i = 0; i < m_PendingScreens.Count(); ++i) {
        if (m_PendingScreens[i] != screen) continue;
        if (screen == m_pSubtitleTextbox) m_pSubtitleTextbox = nullptr;
        const ScreenEffects effects = TakeEffects(screen);
        screen->RemoveAll();
        m_PendingScreens.Remove(i);
        delete screen;
        UndoEffects(effects);
        return;
    }
}

void GUIManager::RemoveAllScreens() {
    while (m_PendingScreens.Count() > 0) Remove(m_PendingScreens[m_PendingScreens.Count() - 1]);
    while (GetNumChildren() > 0) Remove(GetNumChildren() - 1);
}

int GUIManager::Update() {
    if (m_iPausingScreens > 0 && !g_GameState.IsGamePaused() && !g_GameState.IsPendingPauseMode())
        g_GameEvents.QueueEvent(kEventPause, nullptr, 0, 0);
    if (m_PendingScreens.Count() > 0) {
        for (int i = 0; i < m_PendingScreens.Count(); ++i) m_Children.Add(m_PendingScreens[i]);
        m_PendingScreens.Clear();
        return 0;
    }
    GUI* top = GetTopScreen();
    if (top && top->GetStatus() == eGUIActive && top->IsSetupComplete()) DeliverCommands(top);
    return 0;
}

void GUIManager::DeliverCommands(GUI* top) {
    InputDeviceManager* input = g_pDeviceManager;
    if (!input) return;
    const float step = g_GameState.GetTimeStep();
    if (top->CanCancel() && input->GetTapCount(&m_InputUser, eGUICmdCancel, true) != 0) {
        m_iLastCommand = eGUICmdCancel;
        Remove(m_Children.Count() - 1);
        return;
    }
    if (m_iLastCommand != 0 && input->GetTapCount(&m_InputUser, m_iLastCommand, true) == 0 &&
        input->GetDigitalInput(&m_InputUser, m_iLastCommand, eCaptureNewest)) {
        m_fRepeatDelay -= step;
        if (m_fRepeatDelay < 0.0f) {
            m_fRepeatDelay = 0.0f;
            m_fRepeatInterval -= step;
            if (m_fRepeatInterval < 0.0f) {
                m_fRepeatInterval = kRepeatInterval;
                top->ProcessInput(m_iLastCommand);
            }
        }
        return;
    }
    m_fRepeatDelay = kRepeatDelay;
    for (int command = eGUICmdFirst; command <= eGUICmdCancel; ++command) {
        const int taps = input->GetTapCount(&m_InputUser, command, true);
        if (taps == 0) continue;
        m_iLastCommand = command;
        for (int n = 0; n < taps; ++n) {
            top->ProcessInput(command);
            if (GetTopScreen() != top) return;
        }
    }
}

bool GUIManager::DrawBeforeChildren() {
    GUI* top = GetTopScreen();
    if (!top || top->GetStatus() == eGUIHidden) return true;
    GUIBackground* background = nullptr;
    for (int i = m_Children.Count() - 1; i >= 0 && !background; --i) {
        if (m_Children[i]->GetStatus() == eGUIHidden) break;
        background = m_Children[i]->GetScreenBackground();
    }
    if (!background) return true;
    if (background->Render()) {
        if (!m_bBackgroundShown) {
            m_bBackgroundShown = true;
            m_Fader.Activate(eGUIFaderDefault, OpaqueBlack(), 1.0f, false, 255, 0);
        }
        return true;
    }
    m_bBackgroundShown = false;
    DrawFilledRect({0.0f, 0.0f}, {DisplayWidth(), DisplayHeight()}, OpaqueBlack());
    return false;
}

void GUIManager::DrawAll() {
    const int count = m_Children.Count();
    if (count == 0 || !DrawBeforeChildren()) return;
    int first = 0;
    for (int i = count - 1; i >= 1; --i) {
        GUI* screen = m_Children[i];
        if (screen->IsFullscreen() && screen->GetStatus() != eGUIHidden) {
            first = i;
            break;
        }
    }
    for (int i = first; i < m_Children.Count(); ++i)
        if (m_Children[i]->GetStatus() != eGUIHidden) m_Children[i]->DrawAll();
    DrawAfterChildren();
}

void GUIManager::FadeIn(float seconds) {
    m_Fader.Activate(eGUIFaderDefault, OpaqueBlack(), seconds, false, 255, 0);
}

void GUIManager::FadeOut(float seconds) {
    m_Fader.Activate(eGUIFaderDefault, OpaqueBlack(), seconds, false, 0, 255);
}
