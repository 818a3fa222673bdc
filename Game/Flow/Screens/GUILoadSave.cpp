#include "Game/Flow/Screens/GUILoadSave.h"

#include <cstdio>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Data/StringDatabase.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Render/Display.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Save/LoadSaveFileManager.h"
#include "Engine/Texture/Texture.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/GameEvents.h"
#include "Game/Core/ThumbnailManager.h"
#include "Game/Flow/GameQFLInterface.h"
#include "Game/Flow/Screens/GUIChangeSaveDevice.h"
#include "Game/Flow/Screens/GUIFormatDevice.h"
#include "Game/GUI/GUIAlertbox.h"
#include "Game/GUI/GUIBackground.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/Interface.h"
#include "Game/GUI/KeyNames.h"
#include "Game/HUD/HUDVarMeter.h"

GUILoadSave* g_pGUILoadSave = nullptr;
int GUILoadSave::m_fDeviceIsSet = 0;
float GUILoadSave::rTimeout = -1.0f;

namespace {
using UIDef = UserInterfacePropertiesDef;
constexpr unsigned int kEventQuitToMenu = 6;
constexpr float kCardCheckInterval = 0.5f;
constexpr int kTextSize = 256;
char pszLoadSaveText[kTextSize];

Output& Console() { return *g_pDebug->GetOutput(); }

// A string by id; empty while it is not at hand.
void Fetch(int id, char* buffer) {
    buffer[0] = 0;
    char text[kTextSize] = {};
    if (id != 0 && !g_Stringdb.GetStringFromId(static_cast<DataUnitID>(id), text, false, kTextSize)) return;
    ExpandKeyNames(text, buffer, kTextSize);
}

int UIParam(int index, int fallback) {
    ObjectTemplate* ui = Interface::GetUITemplate();
    return ui ? ui->GetParams().Int(index, fallback) : fallback;
}

// The level-loading meter of a load or a save, made once from the screen's template.
void MakeLoadingMeter(int meterTemplate) {
    if (Interface::s_pLevelLoadingMeter || meterTemplate == -1 || !g_pGUIManager) return;
    Interface::s_pLevelLoadingMeter = new HUDVarMeter(100.0f, 0.0f, meterTemplate);
    g_pGUIManager->Add(Interface::s_pLevelLoadingMeter);
}
}  // namespace

LoadSaveFileManager& GUILoadSave::Manager() {
    return g_pLoadSaveFileManager ? *g_pLoadSaveFileManager : g_LoadSaveFileManager;
}

GUILoadSave::GUILoadSave(EGUILoadSaveMode mode, bool fromMainMenu)
    : GUI(-1), m_eMode(mode), m_fFromMainMenu(fromMainMenu ? 1 : 0) {
    ObjectTemplate* ui = Interface::GetUITemplate();
    if (!ui) return;
    Init(ui->GetParams().Int(UIDef::LoadSaveGUI, -1), 0);
    ObjectTemplate* row = GetTemplate();
    if (!row) {
        Console().Error("No template object found for Load/Save GUI");
        return;
    }
    const ParamClass& p = row->GetParams();
    LoadSaveFileManager& manager = Manager();
    const int devices = manager.EnumerateValidSaveDevices();
    if (devices == 0) {
        m_iState = 0;
        return;
    }
    if (!m_fDeviceIsSet) {
        if (devices == 1) {
            manager.SetCurrentDevice(static_cast<ESaveGameDevice>(manager.GetDeviceEntry(0)));
        } else {
            // Two cards and none chosen: the chooser opens once this screen is on the stack.
            m_iState = 5;
            m_bOpenChooser = 1;
        }
    } else if (!manager.IsCurrentSaveDeviceValid(nullptr)) {
        manager.SetCurrentDevice(static_cast<ESaveGameDevice>(manager.GetDeviceEntry(0)));
    }
    m_fDeviceIsSet = 1;
    const int background = p.Int(Def::ScreenBG, -1);
    if (background != -1) SetScreenBackground(new GUIBackground(background));
    if (m_iState == 2 && manager.ReadSavedGameDirectory() != 0) {
        // The box opens over this screen at its first update.
        m_iState = 15;
        m_bShowReadError = 1;
        g_pGUILoadSave = this;
        return;
    }
    if (m_eMode == eGUILoadSaveResume) {
        m_iState = m_iState == 2 ? 3 : m_iState;
    } else {
        const int titleText = p.Int(m_eMode == eGUILoadSaveSave ? Def::SaveStr : Def::LoadStr, 0);
        auto* title = new GUIControl_Text(p.Int(Def::TitleText, -1), static_cast<DataUnitID>(titleText));
        Add(title);
        m_pListbox = new GUIControl_Listbox(p.Int(Def::Listbox, -1));
        m_pListbox->SetEndCallback(nullptr);
        if (m_iState == 2) RefreshSaveGameList();
        Add(m_pListbox);
        m_iFocusIndex = 1;
        char format[kTextSize], titleString[kTextSize], line[kTextSize];
        ParamText(Def::InstructionStr, format);
        Fetch(titleText, titleString);
        std::snprintf(line, sizeof line, format[0] ? format : "%s", titleString);
        auto* first = new GUIControl_Text(p.Int(Def::InstructionText, -1), static_cast<DataUnitID>(0));
        first->SetText(line);
        Add(first);
        Add(new GUIControl_Text(p.Int(Def::InstructionText, -1),
                                static_cast<DataUnitID>(p.Int(Def::ChangeDeviceStr, 0))));
    }
    m_pStatusText = new GUIControl_Text(p.Int(Def::StatusText, -1), static_cast<DataUnitID>(0));
    Add(m_pStatusText);
    RefreshFreeSpace();
    bool formatted = true;
    if (m_eMode == eGUILoadSaveSave && m_iState == 2 && manager.IsCurrentSaveDeviceValid(&formatted) &&
        !formatted)
        m_iState = 6;
    g_pGUILoadSave = this;
}

GUILoadSave::~GUILoadSave() {
    if (g_pGUILoadSave == this) g_pGUILoadSave = nullptr;
}

void GUILoadSave::ParamText(int index, char* buffer) const { Fetch(ParamInt(index, 0), buffer); }

bool GUILoadSave::Setup() {
    if (m_eMode != eGUILoadSaveResume) {
        if (!GetTemplate()) return false;
        const int lineTemplate = ParamInt(Def::InstructionText, -1);
        int first = -1;
        for (int i = 0; i < GetNumChildren() && first < 0; ++i)
            if (GetChild(i)->GetTemplateID() == lineTemplate && lineTemplate != -1) first = i;
        GUI* line = GetChild(first);
        GUI* second = first >= 0 ? GetChild(first + 1) : nullptr;
        if (!line || !second || second == m_pStatusText) {
            Console().Error("Num_SaveGame_Devices > 1 and Change Device text control does not exist!");
        } else {
            const VECTOR2D to{0.0f, line->GetPosition().y + line->GetSize().y};
            second->MoveBy({to.x - second->GetPosition().x, to.y - second->GetPosition().y});
            if (Manager().GetNumberOfDevices() == 1) second->SetStatus(eGUIInactive);
            second->SetupAll();
        }
    }
    return GUI::Setup();
}

void GUILoadSave::GetDateStringFromSaveGame(char* buffer, int saveIndex) {
    const tm& t = Manager().GetSaveTime(saveIndex);
    int hour = t.tm_hour;
    const char* suffix = "";
    if (g_GameState.GetTimeNotation() == 0) {
        if (hour > 12) {
            hour -= 12;
            suffix = "pm";
        } else if (hour == 12) {
            suffix = t.tm_min >= 1 ? "pm" : "am";
        } else {
            if (hour == 0) hour = 12;
            suffix = "am";
        }
    }
    int year = t.tm_year;
    if (year <= 999) year += 1900;
    const int n = std::snprintf(buffer, kTextSize, "%d:%02d%s ", hour, t.tm_min, suffix);
    char* date = buffer + (n > 0 && n < kTextSize ? n : 0);
    const int room = kTextSize - static_cast<int>(date - buffer);
    switch (g_GameState.GetDateNotation()) {
        case 1:
            std::snprintf(date, room, "%d/%d/%d", t.tm_mday, t.tm_mon, year);
            break;
        case 2:
            std::snprintf(date, room, "%d/%d/%d", year, t.tm_mon, t.tm_mday);
            break;
        default:
            std::snprintf(date, room, "%d/%d/%d", t.tm_mon, t.tm_mday, year);
            break;
    }
}

void GUILoadSave::RefreshSaveGameList() {
    if (!m_pListbox) return;
    while (m_pListbox->GetNumChildren() > 0) m_pListbox->GUI::Remove(m_pListbox->GetNumChildren() - 1);
    LoadSaveFileManager& manager = Manager();
    const float aspect = g_pDisplay ? g_pDisplay->GetAspectRatio() : 1.0f;
    PackedColor focus(static_cast<unsigned int>(ParamInt(Def::ListBoxFocusColor, 0)));
    focus = ColorWithAlpha(
        focus, static_cast<int>(static_cast<float>(ParamInt(Def::ListBoxFocusTransparency, 20)) * 2.55f));
    const VECTOR2D srcPos{ParamFloat(Def::NewSaveIconXPos, 0.0f), ParamFloat(Def::NewSaveIconYPos, 0.0f)};
    const VECTOR2D srcSize{ParamFloat(Def::NewSaveIconXSize, 64.0f) / aspect,
                           ParamFloat(Def::NewSaveIconYSize, 64.0f)};
    auto thumbnail = [&](GUI* row, Texture* texture) {
        if (!texture) return;
        auto* picture =
            new GUIControl_Texture(-1, static_cast<int>(texture->GetID()), &srcPos, &srcSize, true);
        picture->SetTextureScale(1.0f / aspect, 1.0f);
        row->Add(picture);
    };
    const int saves = manager.GetNumberOfSaves();
    const int nameTemplate = ParamInt(Def::ListboxLevelText, -1);
    const int dateTemplate = ParamInt(Def::ListboxDateText, -1);
    const int rule = ParamInt(Def::ListboxHRule, -1);
    const int rowTemplate = -1;
    if (m_eMode == eGUILoadSaveSave) {
        m_iNewSaveRow = m_pListbox->GetNumChildren();
        auto* row = new GUIControl_HBox(rowTemplate);
        row->SetFocusColor(focus);
        thumbnail(row, g_ThumbnailManager.GetThumbnail());
        char text[kTextSize];
        const int size = ParamInt(Def::SaveSize, 10);
        const bool full = manager.GetFreeSpaceOnSaveDevice() < size;
        if (full) {
            char format[kTextSize];
            ParamText(Def::NoFreeSpaceStr, format);
            std::snprintf(text, sizeof text, format[0] ? format : "%d", size);
        } else {
            ParamText(Def::NewSaveSlotStr, text);
        }
        row->Add(new GUIControl_TextButton(nameTemplate, text));
        if (full) row->SetStatus(eGUIInactive);
        m_pListbox->Add(row);
        if (saves > 0) m_pListbox->Add(new GUIControl_HRule(rule));
    }
    for (int k = 0; k < saves; ++k) {
        auto* row = new GUIControl_HBox(rowTemplate);
        row->SetFocusColor(focus);
        thumbnail(row, manager.GetSaveThumbnail(k));
        row->Add(new GUIControl_TextButton(nameTemplate, manager.GetSaveName(k)));
        char date[kTextSize];
        GetDateStringFromSaveGame(date, k);
        row->Add(new GUIControl_TextButton(dateTemplate, date));
        m_pListbox->Add(row);
        if (k < saves - 1) m_pListbox->Add(new GUIControl_HRule(rule));
    }
    // The list's focus index may still name a row of the list just emptied: the first row that can
    // take the focus is given it whatever the index says.
    for (int i = 0; i < m_pListbox->GetNumChildren(); ++i) {
        GUI* row = m_pListbox->GetChild(i);
        if (row->GetStatus() != eGUIActive || !row->CanGetFocus()) continue;
        if (m_pListbox->GetFocusedIndex() == i)
            row->SetStatus(eGUIFocused);
        else
            m_pListbox->SetFocus(i);
        break;
    }
    if (m_eMode == eGUILoadSaveLoad && saves == 0) {
        auto* none =
            new GUIControl_Text(nameTemplate, static_cast<DataUnitID>(ParamInt(Def::NoSavedGamesStr, 0)));
        none->SetAlignment(eGUIAlignCenter, eGUIAlignFixed);
        none->SetJustification(GUIControl_Text::Center);
        m_pListbox->Add(none);
    }
}

void GUILoadSave::RefreshFreeSpace() {
    if (!m_pStatusText) return;
    char format[kTextSize], device[kTextSize] = {}, text[kTextSize];
    ParamText(Def::FreeSpaceStr, format);
    LoadSaveFileManager& manager = Manager();
    GetSaveDeviceString(manager.GetCurrentDevice(), device, sizeof device);
    std::snprintf(text, sizeof text, format[0] ? format : "%s %d", device,
                  manager.GetFreeSpaceOnSaveDevice());
    m_pStatusText->SetText(text);
    m_pStatusText->SetupAll();
}

const char* GUILoadSave::GetSelectedText() {
    pszLoadSaveText[0] = 0;
    const int save = m_eMode == eGUILoadSaveSave ? m_iSelected - 1 : m_iSelected;
    if (save < 0 || save >= Manager().GetNumberOfSaves()) return pszLoadSaveText;
    char date[kTextSize];
    GetDateStringFromSaveGame(date, save);
    if (std::snprintf(pszLoadSaveText, sizeof pszLoadSaveText, "%s %s", Manager().GetSaveName(save), date) <
        0)
        pszLoadSaveText[0] = 0;
    return pszLoadSaveText;
}

void GUILoadSave::QueueEvent(unsigned int type, int saveIndex) {
    m_iSaveIndex = saveIndex;
    g_GameEvents.QueueEvent(type, nullptr, 0, 0);
}

bool GUILoadSave::ProcessInput(int command) {
    if (m_iState != 2) return true;
    GUI* focused = GetChild(m_iFocusIndex);
    if (!focused || focused != m_pListbox) return focused ? focused->ProcessInput(command) : true;
    // A focus index left on a row that cannot have the focus (after a delete) is no focus.
    int focus = m_pListbox->GetFocusedIndex();
    if (const GUI* row = m_pListbox->GetChild(focus); !row || row->GetStatus() != eGUIFocused) focus = -1;
    m_iSelected = focus >= 0 ? focus / 2 : -1;
    LoadSaveFileManager& manager = Manager();
    switch (command) {
        case kCmdDelete:
            // No row focused: nothing to delete.
            if (manager.GetNumberOfSaves() > 0 && focus >= 0) DoDeleteConfirm();
            return m_pListbox->ProcessInput(command);
        case kCmdChangeDevice:
            if (manager.GetNumberOfDevices() < 2) return true;
            ShowChangeDeviceGUI(this);
            m_iState = 5;
            return true;
        case eGUICmdSelect:
            // A select with no row focused (a full card's inactive new-save row alone) reads no row.
            if (focus < 0) return true;
            if (m_eMode == eGUILoadSaveLoad) {
                if (manager.GetNumberOfSaves() == 0) return true;
                if (m_fFromMainMenu)
                    QueueEvent(kEventLoad, m_iSelected);
                else
                    DoLoadConfirm();
            } else if (m_eMode == eGUILoadSaveSave) {
                DoSaveConfirm();
            }
            return true;
        default:
            return m_pListbox->ProcessInput(command);
    }
}

int GUILoadSave::Update() {
    switch (m_iState) {
        case 0:
            return 1;
        case 2:
            if (rTimeout >= 0.0f) rTimeout -= g_GameState.GetTimeStep();
            if (rTimeout < 0.0f) {
                bool formatted = false;
                LoadSaveFileManager& manager = Manager();
                if (manager.IsCurrentSaveDeviceValid(&formatted) && formatted) {
                    rTimeout = kCardCheckInterval;
                    // Another card in the slot, or saves made elsewhere, change its free space: the
                    // list is read again, so that no row names a save the card no longer holds.
                    int free = 0;
                    g_EngineLoadSave.IsSaveDeviceValid(manager.GetCurrentDevice(), &free, nullptr);
                    if (free != manager.GetFreeSpaceOnSaveDevice()) {
                        manager.SetCurrentDevice(manager.GetCurrentDevice());
                        if (manager.ReadSavedGameDirectory() != 0) {
                            m_iState = 0;
                            return 1;
                        }
                        RefreshSaveGameList();
                        if (m_pListbox) m_pListbox->SetupAll();
                        RefreshFreeSpace();
                    }
                } else {
                    m_iState = 0;
                    m_fDeviceIsSet = 0;
                    return 1;
                }
            }
            break;
        case 3:
            DoResume();
            break;
        case 4:
            QueueEvent(kEventLoad, m_iSelected);
            break;
        case 5:
            if (m_bOpenChooser) {
                m_bOpenChooser = 0;
                ShowChangeDeviceGUI(this);
            }
            break;
        case 6:
            DoFormatConfirm();
            break;
        case 15:
            if (m_bShowReadError) {
                m_bShowReadError = 0;
                if (!Interface::AlertBox(static_cast<DataUnitID>(ParamInt(Def::ReadErrStr, 0)), this,
                                         eAlertBoxOK)) {
                    // No box to wait for: the opener hears of it at once.
                    if (m_pEndCallback) m_pEndCallback->EndCallbackFunc(this);
                    m_iState = 0;
                }
            }
            break;
        default:
            break;
    }
    return GUI::Update();
}

GUI_Alertbox* GUILoadSave::Ask(const char* text, int state) {
    GUI_Alertbox* box = new GUI_Alertbox(ParamInt(Def::AlertBox, -1), text);
    box->SetEndCallback(this);
    if (g_pGUIManager) g_pGUIManager->Add(box);
    m_iState = state;
    return box;
}

void GUILoadSave::DoLoadConfirm() {
    char text[kTextSize];
    ParamText(Def::LoadConfirmStr, text);
    Ask(text, 8);
}

void GUILoadSave::DoSaveConfirm() {
    if (m_iSelected == m_iNewSaveRow) {
        QueueEvent(kEventSave, LoadSaveFileManager::kNewSave);
        return;
    }
    char format[kTextSize], text[kTextSize];
    ParamText(Def::OverwriteConfirmStr, format);
    std::snprintf(text, sizeof text, format[0] ? format : "%s", GetSelectedText());
    Ask(text, 9);
}

void GUILoadSave::DoDeleteConfirm() {
    if (m_eMode == eGUILoadSaveSave && m_iSelected == m_iNewSaveRow) return;
    char format[kTextSize], text[kTextSize];
    ParamText(Def::DeleteConfirmStr, format);
    std::snprintf(text, sizeof text, format[0] ? format : "%s", GetSelectedText());
    Ask(text, 10);
}

void GUILoadSave::DoFormatConfirm() {
    GUI_Alertbox* box = new GUI_Alertbox(ParamInt(Def::AlertBox, -1),
                                         static_cast<DataUnitID>(ParamInt(Def::FormatConfirmStr, 0)));
    if (!box->GetTemplate()) {
        delete box;
        return;
    }
    box->SetEndCallback(this);
    if (g_pGUIManager) g_pGUIManager->Add(box);
    m_iState = 11;
}

void GUILoadSave::CheckDeviceAfterReport() {
    LoadSaveFileManager& manager = Manager();
    bool formatted = false;
    if (!manager.IsCurrentSaveDeviceValid(&formatted)) {
        m_iState = 5;
        ShowChangeDeviceGUI(this);
        return;
    }
    if (!formatted) {
        DoFormatConfirm();
        return;
    }
    if (manager.ReadSavedGameDirectory() != 0) {
        m_iState = 0;
        return;
    }
    RefreshSaveGameList();
    if (m_pListbox) m_pListbox->SetupAll();
    RefreshFreeSpace();
    m_iState = 2;
}

int GUILoadSave::EndCallbackFunc(GUI* sender) {
    const bool yes = sender && sender->GetFocusedIndex() == 1;
    switch (m_iState) {
        case 5:
        case 7:
            CheckDeviceAfterReport();
            break;
        case 8:
            m_iState = yes ? 4 : 2;
            break;
        case 9:
            if (yes)
                QueueEvent(kEventSave, m_iSelected - 1);
            else
                m_iState = 2;
            break;
        case 10:
            if (yes)
                DoDelete();
            else
                m_iState = 2;
            break;
        case 11:
            if (yes) {
                m_iState = 7;
                ShowFormatDeviceGUI(this);
            } else {
                m_iState = 5;
                ShowChangeDeviceGUI(this);
            }
            break;
        case 14:
        case 15:
            if (m_pEndCallback) m_pEndCallback->EndCallbackFunc(this);
            m_iState = 0;
            // A failed load has left the game or the main menu: the main menu comes instead.
            if (m_bLeftGame) g_GameEvents.QueueEvent(kEventQuitToMenu, nullptr, 0, 0);
            break;
        default:
            break;
    }
    return 0;
}

void GUILoadSave::DoLoad() {
    m_iState = 12;
    if (m_pStatusText) {
        m_pStatusText->SetText(static_cast<DataUnitID>(ParamInt(Def::LoadingStr, 0)));
        m_pStatusText->SetupAll();
    }
    if (m_fFromMainMenu)
        g_iGUIMainMenus = 0;
    else
        LeaveCurrentGame();
    // A load that fails has left the game, or the main menu that ends when it hears of the load.
    m_bLeftGame = 1;
    MakeLoadingMeter(ParamInt(Def::ProgressBar, -1));
    if (Manager().LoadGame(m_iSaveIndex) != 0) {
        if (HUDVarMeter* meter = Interface::s_pLevelLoadingMeter) {
            Interface::s_pLevelLoadingMeter = nullptr;
            if (g_pGUIManager) g_pGUIManager->Remove(static_cast<GUI*>(meter));
        }
        if (Interface::AlertBox(static_cast<DataUnitID>(ParamInt(Def::LoadErrStr, 0)), this, eAlertBoxOK)) {
            m_iState = 14;
            return;
        }
        Console().Error("A load error occured, but the Error alert box could not be created!");
        if (m_bLeftGame) g_GameEvents.QueueEvent(kEventQuitToMenu, nullptr, 0, 0);
    }
    m_bLeftGame = 0;
    if (m_pEndCallback) m_pEndCallback->EndCallbackFunc(this);
    m_iState = 0;
    m_bFullScreen = false;
}

void GUILoadSave::DoSave() {
    m_iState = 13;
    if (m_pStatusText) {
        m_pStatusText->SetText(static_cast<DataUnitID>(ParamInt(Def::SavingStr, 0)));
        m_pStatusText->SetupAll();
    }
    MakeLoadingMeter(ParamInt(Def::ProgressBar, -1));
    if (Manager().SaveGame(m_iSaveIndex, g_ThumbnailManager.GetThumbnail()) != 0) {
        if (Interface::AlertBox(static_cast<DataUnitID>(ParamInt(Def::SaveErrStr, 0)), this, eAlertBoxOK)) {
            m_iState = 14;
            return;
        }
        Console().Error("A save error occured, but the Error alert box could not be created!");
    }
    if (m_pEndCallback) m_pEndCallback->EndCallbackFunc(this);
    m_iState = 0;
}

void GUILoadSave::DoDelete() {
    Manager().DeleteGame(m_eMode == eGUILoadSaveSave ? m_iSelected - 1 : m_iSelected);
    if (m_pListbox) {
        const int index = 2 * m_iSelected;
        m_pListbox->Remove(index);
        if (m_pListbox->GetChild(index)) m_pListbox->Remove(index);
        if (m_eMode == eGUILoadSaveLoad && m_pListbox->GetNumChildren() == 0) {
            RefreshSaveGameList();
            m_pListbox->SetupAll();
        }
    }
    RefreshFreeSpace();
    m_iState = 2;
}

void GUILoadSave::DoResume() {
    if (Manager().GetNumberOfSaves() == 0) return;
    m_iSelected = 0;
    if (m_fFromMainMenu)
        QueueEvent(kEventLoad, 0);
    else
        DoLoadConfirm();
}

bool GUILoadSave::DoSavedGamesExist(bool* choosing, GUICallback* callback) {
    LoadSaveFileManager& manager = Manager();
    if (m_fDeviceIsSet && manager.ReadSavedGameDirectory() == 0) return manager.GetNumberOfSaves() > 0;
    const int devices = manager.EnumerateValidSaveDevices();
    int usable = 0, first = -1;
    for (int i = 0; i < devices; ++i) {
        const int device = manager.GetDeviceEntry(i);
        manager.SetCurrentDevice(static_cast<ESaveGameDevice>(device));
        bool formatted = false;
        if (manager.IsCurrentSaveDeviceValid(&formatted) && formatted) {
            ++usable;
            if (first < 0) first = device;
        }
    }
    if (usable == 0) return false;
    manager.SetCurrentDevice(static_cast<ESaveGameDevice>(first));
    if (usable == 1) {
        m_fDeviceIsSet = 1;
        return manager.ReadSavedGameDirectory() == 0 && manager.GetNumberOfSaves() > 0;
    }
    if (choosing) {
        ShowChangeDeviceGUI(callback);
        *choosing = true;
    }
    return false;
}

bool GUILoadSave::AreAnyDevicesValid() { return GetNumValidSaveDevices() > 0; }

int GUILoadSave::GetNumValidSaveDevices() { return Manager().EnumerateValidSaveDevices(); }

int GUILoadSave::GetSaveDeviceString(ESaveGameDevice device, char* buffer, int size) {
    int param = -1;
    if (device == SAVEGAME_DEVICE_0) param = UIDef::PS2_SaveDevice1;
    if (device == SAVEGAME_DEVICE_1) param = UIDef::PS2_SaveDevice2;
    if (param < 0) return 0;
    const int id = UIParam(param, 0);
    char text[kTextSize];
    if (!g_Stringdb.GetStringFromId(static_cast<DataUnitID>(id), text, false, kTextSize)) {
        Console().Error("Couldn't get text from UI Param!");
        return 0;
    }
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
    return 1;
}

void GUILoadSave::ShowChangeDeviceGUI(GUICallback* callback) {
    const int screen = UIParam(UIDef::ChangeSaveDeviceGUI, -1);
    if (screen == -1) {
        Console().Error("PARAM_UI_ChangeSaveDeviceGUI is Invalid!");
        return;
    }
    auto* chooser = new GUIChangeSaveDevice(screen);
    chooser->SetEndCallback(callback);
    if (g_pGUIManager) g_pGUIManager->Add(chooser);
}

void GUILoadSave::ShowFormatDeviceGUI(GUICallback* callback) {
    const int screen = UIParam(UIDef::FormatSaveDeviceGUI, -1);
    if (screen == -1) {
        Console().Error("PARAM_UI_FormatDeviceGUI is Invalid!");
        return;
    }
    auto* format = new GUIFormatDevice(screen);
    format->SetEndCallback(callback);
    if (g_pGUIManager) g_pGUIManager->Add(format);
}
