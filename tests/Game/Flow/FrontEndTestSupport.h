// The front end's screens over a GUI manager with the fonts, the UI template naming a template of
// every screen, and two memory cards of the card stand-in in a folder of the test's own, with a
// save-game manager whose saves are folders on those cards (its load and save stand in for a
// level's).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../GUI/FontTestSupport.h"
#include "ConsoleSdk/MemCard/MemCard.h"
#include "Engine/Core/FileManager.h"
#include "Engine/Core/GameState.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Save/LoadSaveFileManager.h"
#include "Game/Core/GameEvents.h"
#include "Game/Flow/GameQFLInterface.h"
#include "Game/Flow/Screens/GUIChangeSaveDevice.h"
#include "Game/Flow/Screens/GUILoadSave.h"
#include "Game/Flow/Screens/GUIMainMenu.h"
#include "Game/Flow/Screens/GUIPauseGame.h"
#include "Game/GUI/GUIAlertbox.h"
#include "Game/GUI/GUIManager.h"
#include "Include/MemCardFileIO_PSX2.h"

namespace frontendtest {

using UI = UserInterfacePropertiesDef;
using LS = LoadSaveGUIDef;

// Saves as folders on the cards: the listing, deleting and formatting are the manager's own.
class CardSaves : public LoadSaveFileManager {
public:
    CardSaves() {
        LoadSaveQFLInfo info{};
        info.iIconId = 12288;
        info.iMaxSaves = -1;
        std::strcpy(info.szDirPrefix, "BAKVNT-61937");
        SetQFLInfo(info);
    }
    // Writes a save folder (and, over a save, deletes the old one after it).
    int SaveGame(int index, Texture*) override {
        ++saveCalls;
        if (failSaves) return kFailed;
        char dir[64], path[128];
        std::snprintf(dir, sizeof dir, "BAKVNT-61937%04x", ++s_iNext);
        const ESaveGameDevice device = GetCurrentDevice();
        if (!g_EngineLoadSave.MakeDirectory(device, dir, 12288, "", 20)) return kFailed;
        std::snprintf(path, sizeof path, "%s/%s.qsg", dir, level.c_str());
        RsrcMemoryCardFile file(path);
        file.SetPort(device);
        std::vector<unsigned char> bytes(static_cast<size_t>(saveBytes), 7);
        const bool wrote = file.Create() == 0 && file.CreateResource(1, 0) == 0 &&
                           file.WriteData(bytes.data(), static_cast<unsigned int>(bytes.size())) == 0 &&
                           file.CloseResource() == 0;
        const bool closed = file.Close() == 0;
        if (!wrote || !closed) {
            char del[64];
            std::snprintf(del, sizeof del, "%s", dir);
            g_pFileManager->DeleteMemCardDir(del, device);
            SetCurrentDevice(device);
            return kFailed;
        }
        if (index >= 0 && index < GetNumberOfSaves()) DeleteGame(index);
        // The list as the card now holds it, as the manager's own save leaves it.
        SetCurrentDevice(device);
        ReadSavedGameDirectory();
        return kOk;
    }
    int LoadGame(int index) override {
        loads.push_back(index);
        return failLoads ? kFailed : kOk;
    }

    std::string level = "Demo";
    int saveBytes = 6000;
    bool failSaves = false;
    bool failLoads = false;
    int saveCalls = 0;
    std::vector<int> loads;
    static inline int s_iNext = 0;
};

// Card times one minute apart, so that each new save is the newest.
inline McDateTime s_Clock{0, 0, 0, 9, 14, 3, 2004};
inline McDateTime NextMinute() {
    if (++s_Clock.minute == 60) {
        s_Clock.minute = 0;
        ++s_Clock.hour;
    }
    return s_Clock;
}

class FrontEndTest : public guitest::FontTest {
protected:
    void SetUp() override {
        FontTest::SetUp();
        card_ = std::filesystem::temp_directory_path() /
                ("talvo-frontend-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(card_);
        sdk::SetMemCardRoot(card_.string());
        sdk::SetMemCardClock(&NextMinute);
        m_pSavedManager = g_pLoadSaveFileManager;
        g_pLoadSaveFileManager = &saves;
        saves.SetCurrentDevice(SAVEGAME_DEVICE_0);
        g_pGUIManager = new GUIManager();
        g_GameEvents.DeleteAll();
        g_iGUIMainMenus = 0;
        g_eGameStatus = 1;
        GUILoadSave::SaveDeviceIsSet(false);
        GUILoadSave::rTimeout = -1.0f;
        GUIChangeSaveDevice::m_fPlayerHasChosenDevice = 0;
        GUIMainMenu::s_rCheckTimer = -1.0f;
        GUIPauseGame::s_rCheckTimer = -1.0f;
        g_GameEventHooks = GameEventHooks{};
        InstallFrontEndHooks();
        MakeTemplates();
    }
    void TearDown() override {
        delete g_pGUIManager;
        g_pGUIManager = nullptr;
        g_GameEvents.DeleteAll();
        g_GameEventHooks = GameEventHooks{};
        g_pLoadSaveFileManager = m_pSavedManager;
        g_iGUIMainMenus = 0;
        g_eGameStatus = 0;
        g_GameState.Pause(false, false);
        GUILoadSave::SaveDeviceIsSet(false);
        sdk::SetMemCardClock(nullptr);
        std::filesystem::remove_all(card_);
        FontTest::TearDown();
    }

    // A template row with a list parameter at `listIndex` holding `ids`.
    int ListRow(unsigned int classId, int params, int listIndex, const std::vector<int>& ids) {
        std::vector<int> values(static_cast<size_t>(params), 0);
        values[GUI::CommonDef::XSize] = gametest::F(100.0f);
        values[GUI::CommonDef::YSize] = gametest::F(100.0f);
        values[GUI::CommonDef::Transparency] = gametest::F(100.0f);
        values[GUI::CommonDef::WrapFocus] = 1;
        values[GUI::CommonDef::ChangeFocusAxis] = 1;
        for (int id : ids) values.push_back(id);
        if (!ids.empty()) values[listIndex] = (static_cast<int>(ids.size()) << 16) | params;
        return Row(classId, values);
    }
    // A menu of n entries, texts 0x00770001 on.
    int Menu(unsigned int classId, int params, int n) {
        std::vector<int> ids;
        for (int i = 0; i < n; ++i) ids.push_back(0x00770001 + i);
        const int row = ListRow(classId, params, StringSelectBoxDef::StringList, ids);
        SetParam(row, StringSelectBoxDef::TextButton, button);
        SetParam(row, StringSelectBoxDef::ElementHeight, gametest::F(8.0f));
        return row;
    }
    // An alert box of `buttons` buttons.
    int Box(int buttons) {
        std::vector<int> ids;
        for (int i = 0; i < buttons; ++i) ids.push_back(0x00770101 + i);
        const int row = ListRow(AlertBoxDef::kClassId, AlertBoxDef::kNumParams, AlertBoxDef::ButtonList, ids);
        SetParam(row, GUI::CommonDef::XSize, gametest::F(50.0f));
        SetParam(row, GUI::CommonDef::YSize, gametest::F(20.0f));
        SetParam(row, GUI::CommonDef::ChangeFocusAxis, 0);
        const int text = Screen(TextBoxDef::kClassId, 0.0f, 0.0f, 40.0f, 5.0f);
        SetParam(text, TextBoxDef::Font, 1);
        SetParam(text, TextBoxDef::Resize, 1);
        SetParam(row, AlertBoxDef::TextBox, text);
        SetParam(row, AlertBoxDef::TextButton, button);
        return row;
    }
    void MakeTemplates() {
        button = Screen(TextButtonDef::kClassId, 0.0f, 0.0f, 30.0f, 6.0f);
        SetParam(button, TextButtonDef::Font, 1);
        text = Screen(StaticTextControlDef::kClassId, 10.0f, 5.0f, 80.0f, 5.0f);
        SetParam(text, StaticTextControlDef::Font, 1);
        list = Screen(ListboxControlDef::kClassId, 10.0f, 15.0f, 80.0f, 60.0f);
        SetParam(list, ListboxControlDef::ElementHeight, gametest::F(8.0f));
        SetParam(ui, UI::MainGUI, Menu(MainMenuDef::kClassId, MainMenuDef::kNumParams, 4));
        SetParam(ui, UI::PauseGameGUI, Menu(StringSelectBoxDef::kClassId, StringSelectBoxDef::kNumParams, 6));
        SetParam(ui, UI::OptionsGUI, Menu(StringSelectBoxDef::kClassId, StringSelectBoxDef::kNumParams, 4));
        SetParam(ui, UI::SelectGUI, Menu(StringSelectBoxDef::kClassId, StringSelectBoxDef::kNumParams, 3));
        SetParam(ui, UI::OKBox, Box(1));
        SetParam(ui, UI::YesNoBox, Box(2));
        SetParam(ui, UI::QuitConfirmGUI, Box(2));
        SetParam(ui, UI::QuitConfirmText, 0x00770099);
        const int loadSave = Screen(LS::kClassId, 0.0f, 0.0f, 100.0f, 100.0f);
        for (int p : {LS::TitleText, LS::InstructionText, LS::StatusText}) {
            const int own = Screen(StaticTextControlDef::kClassId, 10.0f, 5.0f, 80.0f, 5.0f);
            SetParam(own, StaticTextControlDef::Font, 1);
            SetParam(loadSave, p, own);
        }
        SetParam(loadSave, LS::Listbox, list);
        SetParam(loadSave, LS::ListboxLevelText, button);
        SetParam(loadSave, LS::ListboxDateText, button);
        SetParam(loadSave, LS::AlertBox, Box(2));
        SetParam(loadSave, LS::ListboxHRule, Row(HorizontalRuleDef::kClassId));
        SetParam(loadSave, LS::SaveSize, 10);
        SetParam(loadSave, LS::ListBoxFocusTransparency, 20);
        SetParam(ui, UI::LoadSaveGUI, loadSave);
        const int chooser = Screen(SaveDeviceSelectionGUIDef::kClassId, 30.0f, 30.0f, 40.0f, 30.0f);
        SetParam(chooser, SaveDeviceSelectionGUIDef::TitleText, text);
        SetParam(chooser, SaveDeviceSelectionGUIDef::Listbox, list);
        SetParam(chooser, SaveDeviceSelectionGUIDef::TextButton, button);
        SetParam(ui, UI::ChangeSaveDeviceGUI, chooser);
        const int format = Screen(FormatSaveDeviceGUIDef::kClassId, 25.0f, 30.0f, 50.0f, 36.0f);
        SetParam(format, FormatSaveDeviceGUIDef::TitleText, text);
        const int meter = Row(HUDVariableMeterDef::kClassId);
        SetParam(meter, HUDVariableMeterDef::Texture, static_cast<int>(white->GetID()));
        SetParam(format, FormatSaveDeviceGUIDef::ProgressBar, meter);
        SetParam(format, FormatSaveDeviceGUIDef::TextButton, button);
        SetParam(ui, UI::FormatSaveDeviceGUI, format);
    }

    // Frames of the game: the queued events, then the screens updated and drawn.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            g_GameEvents.ProcessQueuedEvents();
            g_pGUIManager->UpdateAll();
            backend.draws.clear();
            g_pGUIManager->DrawAll();
        }
    }
    // A command to the top screen, as the manager delivers one.
    void Command(int command) {
        if (GUI* top = g_pGUIManager->GetTopScreen()) top->ProcessInput(command);
    }
    GUI* Top() const { return g_pGUIManager->GetTopScreen(); }
    int Screens() const { return g_pGUIManager->GetNumChildren() + g_pGUIManager->GetNumPendingScreens(); }
    bool Queued(unsigned int type) const { return g_GameEvents.GetQueuedEventByType(type) != nullptr; }
    // Saves made through the manager on the current card, the newest last.
    void MakeSaves(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(saves.SaveGame(LoadSaveFileManager::kNewSave, nullptr), 0);
        ASSERT_EQ(saves.ReadSavedGameDirectory(), 0);
        ASSERT_EQ(saves.GetNumberOfSaves(), n);
    }

    CardSaves saves;
    int button = -1, text = -1, list = -1;

private:
    std::filesystem::path card_;
    LoadSaveFileManager* m_pSavedManager = nullptr;
};

}  // namespace frontendtest
