#include "Game/Flow/Screens/GUIPauseGame.h"

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/GameEvents.h"
#include "Game/Core/ThumbnailManager.h"
#include "Game/Flow/GameQFLInterface.h"
#include "Game/Flow/Screens/GUILoadSave.h"
#include "Game/Flow/Screens/GUIOptionsMenu.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/Interface.h"

float GUIPauseGame::s_rCheckTimer = -1.0f;

namespace {
using UIDef = UserInterfacePropertiesDef;
constexpr float kCheckInterval = 0.5f;
constexpr unsigned int kEventQuitToMenu = 6;
constexpr int kSaveEntries[] = {GUIPauseGame::kEntrySave, GUIPauseGame::kEntryContinue,
                                GUIPauseGame::kEntryLoad};

Output& Console() { return *g_pDebug->GetOutput(); }

int UIParam(int index, int fallback) {
    ObjectTemplate* ui = Interface::GetUITemplate();
    return ui ? ui->GetParams().Int(index, fallback) : fallback;
}
}  // namespace

GUIPauseGame::GUIPauseGame(int templateId) : GUIStringSelectBox(templateId, false) {
    m_bUnhide = 1;
    const DataUnitID music = static_cast<DataUnitID>(UIParam(UIDef::InGameGUIMusic, 0));
    if (music != 0) {
        g_Sounddb.ProtectFromFadeout(eSoundCatMusic);
        m_iMusic = g_Sounddb.Play(music, VECTOR3D(0.0f, 0.0f, 0.0f), 2, 0.0f);
    }
}

GUIPauseGame::~GUIPauseGame() {
    if (m_iMusic != 0) g_Sounddb.PSound_Stop(m_iMusic, 0.5f);
}

bool GUIPauseGame::Setup() {
    if (!GUIControl_Listbox::Setup()) return false;
    SetLoadSaveStatus();
    if (!GUI::Setup()) return false;
    // The menu is not drawn yet: the screen still shows the game, the picture the next save keeps.
    g_ThumbnailManager.CaptureThumbnail();
    return true;
}

void GUIPauseGame::SetLoadSaveStatus() {
    if (!GUILoadSave::AreAnyDevicesValid()) {
        SetEntriesInactive(kSaveEntries, 3);
        return;
    }
    SetEntriesActive(kSaveEntries, 1);
    if (GUILoadSave::DoSavedGamesExist(nullptr, this))
        SetEntriesActive(kSaveEntries + 1, 2);
    else
        SetEntriesInactive(kSaveEntries + 1, 2);
}

int GUIPauseGame::Update() {
    if (m_bResume) return 1;
    if (m_bOpeningOptions && m_fAlpha <= 0.001f) {
        m_bOpeningOptions = 0;
        if (m_pOptions) {
            m_pOptions->SetAlpha(0.001f);
            m_pOptions->StartFade(1.0f, kFadeSeconds);
            m_pOptions->SetStatus(eGUIActive);
        }
        m_pOptions = nullptr;
        SetStatus(eGUIHidden);
        return 0;
    }
    if (m_eStatus == eGUIHidden) return 0;
    s_rCheckTimer -= g_GameState.GetTimeStep();
    if (s_rCheckTimer < 0.0f) {
        s_rCheckTimer = kCheckInterval;
        SetLoadSaveStatus();
    }
    return GUIControl_Listbox::Update();
}

bool GUIPauseGame::ProcessInput(int command) {
    if (m_bOpeningOptions || m_bResume) return true;
    if (command == kCmdStart) {
        DoResume();
        return true;
    }
    return GUIControl_Listbox::ProcessInput(command);
}

int GUIPauseGame::EndCallbackFunc(GUI* sender) {
    if (!sender) return 0;
    const int quitBox = UIParam(UIDef::QuitConfirmGUI, -1);
    const int loadSave = UIParam(UIDef::LoadSaveGUI, -1);
    if (sender != this && quitBox != -1 && sender->GetTemplateID() == quitBox) {
        HandleQuitConfirmCallback(sender->GetFocusedIndex());
    } else if (sender != this && loadSave != -1 && sender->GetTemplateID() == loadSave) {
        // The load or save was made (or failed): back to the game.
        DoResume();
    } else if (sender == this) {
        HandleButtonPress(GetFocusedIndex());
    }
    return 0;
}

void GUIPauseGame::HandleButtonPress(int entry) {
    bool opened = false;
    switch (entry) {
        case kEntryResume:
            DoResume();
            return;
        case kEntrySave:
            opened = DoLoadSave(eGUILoadSaveSave);
            break;
        case kEntryContinue:
            opened = DoLoadSave(eGUILoadSaveResume);
            break;
        case kEntryLoad:
            opened = DoLoadSave(eGUILoadSaveLoad);
            break;
        case kEntryOptions:
            // The menu fades out first, and hides once the options menu takes over.
            DoOptions();
            return;
        case kEntryQuit:
            opened = DoQuit();
            break;
        default:
            break;
    }
    // The menu hides only once the screen it hands over to exists.
    if (opened)
        SetStatus(eGUIHidden);
    else
        Console().Error("Pause menu entry %d opens nothing", entry);
}

void GUIPauseGame::DoResume() {
    // Removed at the next update, by the manager, which resumes the game.
    m_bResume = 1;
}

bool GUIPauseGame::DoLoadSave(int mode) {
    if (UIParam(UIDef::LoadSaveGUI, -1) == -1 || !g_pGUIManager) return false;
    auto* screen = new GUILoadSave(static_cast<EGUILoadSaveMode>(mode), false);
    screen->SetEndCallback(this);
    g_pGUIManager->Add(screen);
    return true;
}

bool GUIPauseGame::DoOptions() {
    const int options = UIParam(UIDef::OptionsGUI, -1);
    if (options == -1 || !g_pGUIManager) {
        Console().Error("Pause menu entry %d opens nothing", static_cast<int>(kEntryOptions));
        return false;
    }
    m_pOptions = new GUIOptionsMenu(options, false);
    m_pOptions->SetStatus(eGUIHidden);
    g_pGUIManager->Add(m_pOptions);
    SetStatus(eGUIInactive);
    StartFade(0.0f, kFadeSeconds);
    m_bOpeningOptions = 1;
    return true;
}

bool GUIPauseGame::DoQuit() { return ShowQuitConfirmBox(this) != 0; }

void GUIPauseGame::HandleQuitConfirmCallback(int button) {
    if (button != 1) return;
    m_bUnhide = 0;
    SetStatus(eGUIHidden);
    g_GameEvents.QueueEvent(kEventQuitToMenu, nullptr, 0, 0);
}
