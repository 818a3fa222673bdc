#include "Game/Flow/Screens/GUIOptionsMenu.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Save/LoadSaveFileManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/Settings.h"
#include "Game/Flow/Screens/GUIAudioSettings.h"
#include "Game/Flow/Screens/GUILoadSave.h"
#include "Game/Flow/Screens/GUIScreenAdjust.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/Interface.h"

namespace {
using UIDef = UserInterfacePropertiesDef;
Output& Console() { return *g_pDebug->GetOutput(); }

int UIParam(int index, int fallback) {
    ObjectTemplate* ui = Interface::GetUITemplate();
    return ui ? ui->GetParams().Int(index, fallback) : fallback;
}
}  // namespace

GUIOptionsMenu::GUIOptionsMenu(int templateId, bool withBackground)
    : GUIStringSelectBox(templateId, withBackground) {}

bool GUIOptionsMenu::Setup() {
    if (!GUIControl_Listbox::Setup()) return false;
    if (m_iFocusIndex < 0) FocusFirstActive();
    return GUI::Setup();
}

bool GUIOptionsMenu::ProcessInput(int command) {
    if (m_bLeaving) return true;
    if (command == kCmdBack) {
        DoBack();
        return true;
    }
    return GUIControl_Listbox::ProcessInput(command);
}

int GUIOptionsMenu::EndCallbackFunc(GUI* sender) {
    if (sender == this) HandleButtonPress(GetFocusedIndex());
    return 0;
}

void GUIOptionsMenu::HandleButtonPress(int entry) {
    switch (entry) {
        case kEntryAudio:
            DoAudio();
            break;
        case kEntryScreen:
            DoScreenAlignment();
            break;
        case kEntrySaveSettings:
            DoSaveSettings();
            break;
        case kEntryBack:
            DoBack();
            break;
        default:
            break;
    }
}

bool GUIOptionsMenu::DoAudio() {
    const int screen = UIParam(UIDef::AudioSettingsGUI, -1);
    if (screen == -1 || !g_pGUIManager) {
        Console().Error("Couldn't get UI Template or Audio Settings GUI is invalid!");
        return false;
    }
    g_pGUIManager->Add(new GUIAudioSettings(screen));
    SetStatus(eGUIHidden);
    return true;
}

bool GUIOptionsMenu::DoScreenAlignment() {
    const int screen = UIParam(UIDef::ScreenAdjustGUI, -1);
    if (screen == -1 || !g_pGUIManager) {
        Console().Error("Couldn't get UI Template or Screen Adjustment GUI is invalid!");
        return false;
    }
    g_pGUIManager->Add(new GUIScreenAdjust(screen));
    SetStatus(eGUIHidden);
    return true;
}

int GUIOptionsMenu::DoSaveSettings() {
    LoadSaveFileManager& manager = GUILoadSave::Manager();
    if (manager.EnumerateValidSaveDevices() <= 0) return -10;
    manager.SetCurrentDevice(static_cast<ESaveGameDevice>(manager.GetDeviceEntry(0)));
    if (!manager.IsCurrentSaveDeviceValid(nullptr)) return -10;
    // The free space as the card tells it now (the manager's is that of its last listing).
    manager.ReadSavedGameDirectory();
    const int result = g_QFLSettings.Save(manager.GetCurrentDevice(), manager.GetFreeSpaceOnSaveDevice());
    PlayUISound(result == 0 ? UIDef::GUISelectSound : UIDef::GUIErrorSound);
    return result;
}

void GUIOptionsMenu::DoBack() {
    SetStatus(eGUIInactive);
    m_bLeaving = 1;
    StartFade(0.0f, kFadeSeconds);
}

int GUIOptionsMenu::Update() {
    if (m_eStatus == eGUIHidden || !m_bLeaving) return GUIControl_Listbox::Update();
    return m_fAlpha <= 0.0f ? 1 : 0;
}

bool GUIOptionsMenu::UnhideWhenTopLevel(EGUIState* state) {
    *state = eGUIActive;
    return true;
}
