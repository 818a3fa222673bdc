#include "Game/Flow/Screens/GUISelectScreen.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/Interface.h"
#include "Game/Player/MapGUI.h"
#include "Game/Player/QuestGUI.h"

namespace {
using UIDef = UserInterfacePropertiesDef;
Output& Console() { return *g_pDebug->GetOutput(); }

int UIParam(int index, int fallback) {
    ObjectTemplate* ui = Interface::GetUITemplate();
    return ui ? ui->GetParams().Int(index, fallback) : fallback;
}

// The screen of the UI parameter, onto the GUI manager; false when the UI template names none.
template <class Screen>
bool Open(int uiParam) {
    const int screen = UIParam(uiParam, -1);
    if (screen == -1 || !g_pGUIManager) return false;
    g_pGUIManager->Add(new Screen(screen));
    return true;
}
}  // namespace

GUISelectScreen::GUISelectScreen(int templateId) : GUIStringSelectBox(templateId, false) {
    const DataUnitID music = static_cast<DataUnitID>(UIParam(UIDef::InGameGUIMusic, 0));
    if (music != 0) {
        g_Sounddb.ProtectFromFadeout(eSoundCatMusic);
        m_iMusic = g_Sounddb.Play(music, VECTOR3D(0.0f, 0.0f, 0.0f), 2, 0.0f);
    }
}

GUISelectScreen::~GUISelectScreen() {
    if (m_iMusic != 0) g_Sounddb.PSound_Stop(m_iMusic, 0.5f);
}

bool GUISelectScreen::Setup() {
    if (!GUIControl_Listbox::Setup()) return false;
    if (GetNumChildren() < 3) {
        m_bSetupComplete = false;
        return false;
    }
    return GUI::Setup();
}

bool GUISelectScreen::ProcessInput(int command) {
    if (m_bResume) return true;
    if (command == kCmdResume) {
        DoResume();
        return true;
    }
    return GUIControl_Listbox::ProcessInput(command);
}

int GUISelectScreen::Update() { return m_bResume ? 1 : GUIControl_Listbox::Update(); }

int GUISelectScreen::EndCallbackFunc(GUI* sender) {
    if (sender == this) HandleButtonPress(GetFocusedIndex());
    return 0;
}

void GUISelectScreen::HandleButtonPress(int entry) {
    bool opened = false;
    switch (entry) {
        case kEntryResume:
            DoResume();
            return;
        case kEntryQuests:
            opened = DoQuests();
            break;
        case kEntryMap:
            opened = DoMap();
            break;
        default:
            break;
    }
    if (!opened) Console().Error("Select screen entry %d opens nothing", entry);
}

bool GUISelectScreen::DoQuests() {
    if (!Open<QuestGUI>(UIDef::QuestGUI)) return false;
    SetStatus(eGUIHidden);
    DoResume();
    return true;
}

bool GUISelectScreen::DoMap() {
    if (!Open<MapGUI>(UIDef::MapGUI)) return false;
    SetStatus(eGUIHidden);
    DoResume();
    return true;
}
