#include "Game/Flow/Screens/GUIMainMenu.h"

#include <cstring>

#include "Engine/Core/FileManager.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/StringDatabase.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/GameEvents.h"
#include "Game/Flow/Screens/GUILevelSelection.h"
#include "Game/Flow/Screens/GUILoadSave.h"
#include "Game/Flow/Screens/GUIOptionsMenu.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/Interface.h"

float GUIMainMenu::s_rCheckTimer = -1.0f;

namespace {
using UIDef = UserInterfacePropertiesDef;
constexpr float kCheckInterval = 0.5f;
constexpr unsigned int kEventStartLevel = 1;
constexpr int kSaveEntries[] = {GUIMainMenu::kEntryContinue, GUIMainMenu::kEntryLoad};

Output& Console() { return *g_pDebug->GetOutput(); }

int UIParam(int index, int fallback) {
    ObjectTemplate* ui = Interface::GetUITemplate();
    return ui ? ui->GetParams().Int(index, fallback) : fallback;
}
}  // namespace

GUIMainMenu::GUIMainMenu(int templateId) : GUIStringSelectBox(templateId, true) {
    if (!GetTemplate()) {
        Console().Error("No object template for Main Menu!");
        m_iState = 0;
        return;
    }
    const DataUnitID music = static_cast<DataUnitID>(UIParam(UIDef::GUIMusic, 0));
    if (music != 0) g_Sounddb.Play(music, VECTOR3D(0.0f, 0.0f, 0.0f), 2, 0.0f);
    m_NewGameLevel = static_cast<DataUnitID>(ParamInt(Def::NewGameLevel, 0));
    // Asked for now, so that the text is at hand when the player chooses a new game.
    if (m_NewGameLevel != 0) {
        char level[256];
        g_Stringdb.GetStringFromId(m_NewGameLevel, level, true, 256);
    }
    SetEntriesInactive(kSaveEntries, 2);
    m_bUnhide = 1;
}

bool GUIMainMenu::UnhideWhenTopLevel(EGUIState* state) {
    *state = eGUIActive;
    return true;
}

bool GUIMainMenu::Setup() {
    if (!GUIControl_Listbox::Setup()) return false;
    if (GetNumChildren() < 4) {
        m_bSetupComplete = false;
        return false;
    }
    return GUI::Setup();
}

void GUIMainMenu::CheckSaves() {
    if (!GUILoadSave::AreAnyDevicesValid()) {
        SetEntriesInactive(kSaveEntries, 2);
        return;
    }
    bool choosing = false;
    const bool saves = GUILoadSave::DoSavedGamesExist(&choosing, this);
    if (choosing) {
        m_iState = 2;
        return;
    }
    if (saves)
        SetEntriesActive(kSaveEntries, 2);
    else
        SetEntriesInactive(kSaveEntries, 2);
}

int GUIMainMenu::Update() {
    if (m_iState == 0) return 1;
    if (m_eStatus == eGUIHidden) return 0;
    if (m_iState == 1) {
        s_rCheckTimer -= g_GameState.GetTimeStep();
        if (s_rCheckTimer < 0.0f) {
            s_rCheckTimer = kCheckInterval;
            CheckSaves();
        }
    }
    return GUIControl_Listbox::Update();
}

int GUIMainMenu::EndCallbackFunc(GUI* sender) {
    // Only a live load screen calls back, and it is then the open one.
    if (sender && sender == m_pLoadScreen && sender == g_pGUILoadSave) {
        // A load or save was made or failed: the menu's work is done.
        m_pLoadScreen = nullptr;
        m_iState = 0;
        return 0;
    }
    if (m_iState == 2) {
        m_iState = 1;
        return 0;
    }
    if (m_iState == 1 && sender == this) HandleButtonPress(GetFocusedIndex());
    return 0;
}

void GUIMainMenu::HandleButtonPress(int entry) {
    // The menu hides only once the screen it hands over to exists.
    bool opened = false;
    switch (entry) {
        case kEntryNewGame:
            opened = DoNewGame();
            break;
        case kEntryOptions:
            opened = DoOptions();
            break;
        case kEntryContinue:
            opened = DoLoad(eGUILoadSaveResume);
            break;
        case kEntryLoad:
            opened = DoLoad(eGUILoadSaveLoad);
            break;
        default:
            break;
    }
    if (!opened) {
        Console().Error("Main menu entry %d opens nothing", entry);
        return;
    }
    if (m_iState == 1) SetStatus(eGUIHidden);
}

bool GUIMainMenu::DoNewGame() {
    if (m_NewGameLevel == 0) {
        if (UIParam(UIDef::LevelSelectGUI, -1) == -1 || !g_pGUIManager) return false;
        g_pGUIManager->Add(new GUI_LevelSelection());
        return true;
    }
    char level[256];
    // A text still loading, or none, names no level to start.
    if (!g_Stringdb.GetStringFromId(m_NewGameLevel, level, true, 256) || level[0] == 0) {
        Console().Debug("Couldn't get string from ID for Text Control!");
        return false;
    }
    g_pFileManager->SetCurrentDirectory(g_pFileManager->GetInstallDirectory());
    g_pFileManager->MakeUNCPath(level, level, 256);
    // The level starts from the event queue, outside the screens' update that the load's progress
    // draws again; that start clears the front end's screens.
    g_GameEvents.QueueEvent(kEventStartLevel, level, static_cast<unsigned int>(std::strlen(level) + 1), 0);
    return true;
}

bool GUIMainMenu::DoOptions() {
    const int options = UIParam(UIDef::OptionsGUI, -1);
    if (options == -1 || !g_pGUIManager) return false;
    g_pGUIManager->Add(new GUIOptionsMenu(options, true));
    return true;
}

bool GUIMainMenu::DoLoad(int mode) {
    if (UIParam(UIDef::LoadSaveGUI, -1) == -1 || !g_pGUIManager) return false;
    m_pLoadScreen = new GUILoadSave(static_cast<EGUILoadSaveMode>(mode), true);
    m_pLoadScreen->SetEndCallback(this);
    g_pGUIManager->Add(m_pLoadScreen);
    return true;
}
