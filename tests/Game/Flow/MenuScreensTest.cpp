// The menus: the main menu, the pause menu, the options menu and the select screen following the
// memory card, handing over to the screens they open and hiding only once those exist, the quit
// confirmation's two answers, and the fades between the pause and the options menu; the screen
// adjustment and the audio settings; the user settings on the card.
#include <gtest/gtest.h>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/Render/Display.h"
#include "FrontEndTestSupport.h"
#include "Game/Core/Settings.h"
#include "Game/Flow/Screens/GUIAudioSettings.h"
#include "Game/Flow/Screens/GUILevelSelection.h"
#include "Game/Flow/Screens/GUIOptionsMenu.h"
#include "Game/Flow/Screens/GUIScreenAdjust.h"
#include "Game/Flow/Screens/GUISelectScreen.h"
#include "Game/HUD/GUIControlSlider.h"
#include "Game/Player/MapGUI.h"

namespace {
namespace menuscreenstest_cpp {

using frontendtest::FrontEndTest;
using UI = UserInterfacePropertiesDef;

class MenuScreensTest : public FrontEndTest {
protected:
    // The entries' texts, as the string database would give them.
    static void Label(GUI* menu) {
        for (int i = 0; i < menu->GetNumChildren(); ++i)
            if (auto* b = dynamic_cast<GUIControl_TextButton*>(menu->GetChild(i))) b->SetText("Entry");
    }
    static void Label(GUI_Alertbox* box) {
        for (int i = 0; i < box->GetNumButtons(); ++i)
            static_cast<GUIControl_TextButton*>(box->GetChild(i + 1))->SetText(i == 0 ? "Yes" : "No");
    }
    // Half a second of frames at the fixture's 1/16 s step.
    void HalfASecond() { Frames(9); }
    template <class T>
    T* Shown() {
        GUI* top = Top();
        return dynamic_cast<T*>(top);
    }
    // The screen of that class on the stack, from the top.
    template <class T>
    T* Find() {
        for (int i = g_pGUIManager->GetNumChildren() - 1; i >= 0; --i)
            if (auto* s = dynamic_cast<T*>(g_pGUIManager->GetChild(i))) return s;
        return nullptr;
    }
    static std::vector<EGUIState> Statuses(const GUI* menu) {
        std::vector<EGUIState> s;
        for (int i = 0; i < menu->GetNumChildren(); ++i) s.push_back(menu->GetChild(i)->GetStatus());
        return s;
    }
    GUIMainMenu* OpenMainMenu() {
        g_iGUIMainMenus = 0;
        g_GameEvents.QueueEvent(0, nullptr, 0, 0);
        Frames(2);
        auto* menu = Find<GUIMainMenu>();
        if (menu) Label(menu);
        return menu;
    }
    GUIPauseGame* OpenPauseMenu() {
        EXPECT_EQ(ShowPauseGameGUI(), 1);
        Frames(1);
        auto* menu = Shown<GUIPauseGame>();
        if (menu) Label(menu);
        return menu;
    }
};

// Without a card the save entries go Inactive within half a second and a focus on one of them
// moves to the first active entry; with saves on the one card they come back.
TEST_F(MenuScreensTest, TheSaveEntriesFollowTheCardWithinHalfASecond) {
    sdk::McSetCardPresent(1, false);
    MakeSaves(1);
    GUIMainMenu* menu = OpenMainMenu();
    ASSERT_NE(menu, nullptr);
    HalfASecond();
    EXPECT_EQ(menu->GetEntry(3)->GetStatus(), eGUIActive) << "a save on the only card";
    ASSERT_TRUE(menu->SetFocus(3));
    sdk::McSetCardPresent(0, false);
    HalfASecond();
    EXPECT_EQ(menu->GetEntry(2)->GetStatus(), eGUIInactive);
    EXPECT_EQ(menu->GetEntry(3)->GetStatus(), eGUIInactive);
    EXPECT_EQ(menu->GetFocusedIndex(), 0);

    g_pGUIManager->RemoveAllScreens();
    sdk::McSetCardPresent(0, true);
    GUIPauseGame* pause = OpenPauseMenu();
    ASSERT_NE(pause, nullptr);
    HalfASecond();
    EXPECT_EQ(Statuses(pause)[1], eGUIActive);
    ASSERT_TRUE(pause->SetFocus(2));
    sdk::McSetCardPresent(0, false);
    HalfASecond();
    for (int e = 1; e <= 3; ++e) EXPECT_EQ(pause->GetEntry(e)->GetStatus(), eGUIInactive) << e;
    EXPECT_EQ(pause->GetFocusedIndex(), 0);
}

// Two usable cards: the main menu opens the chooser and waits for it; the pick settles the card.
TEST_F(MenuScreensTest, TwoCardsOpenTheChooserFromTheMainMenu) {
    GUIMainMenu* menu = OpenMainMenu();
    ASSERT_NE(menu, nullptr);
    HalfASecond();
    EXPECT_EQ(menu->GetState(), 2);
    auto* chooser = Shown<GUIChangeSaveDevice>();
    ASSERT_NE(chooser, nullptr);
    Command(eGUICmdDown);
    Command(eGUICmdSelect);
    EXPECT_EQ(menu->GetState(), 1);
    EXPECT_EQ(saves.GetCurrentDevice(), SAVEGAME_DEVICE_1);
    EXPECT_TRUE(GUILoadSave::IsSaveDeviceSet());
    Frames(2);
    EXPECT_EQ(Top(), menu) << "the chooser went";
}

// A menu hides only once the screen its entry opens exists; an entry that opens nothing leaves it
// shown, with a message.
TEST_F(MenuScreensTest, AMenuHidesOnlyWhenTheNextScreenWasMade) {
    sdk::McSetCardPresent(1, false);
    GUIMainMenu* menu = OpenMainMenu();
    ASSERT_NE(menu, nullptr);
    const struct {
        int uiParam;
        int entry;
    } cases[] = {{UI::OptionsGUI, GUIMainMenu::kEntryOptions}, {UI::LoadSaveGUI, GUIMainMenu::kEntryLoad}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const int saved = g_Templatedb(ui)->GetParams().Int(c.uiParam, -1);
        SetParam(ui, c.uiParam, -1);
        ErrorSink::Clear();
        menu->HandleButtonPress(c.entry);
        EXPECT_NE(menu->GetStatus(), eGUIHidden);
        EXPECT_FALSE(ErrorSink::Take().empty());
        EXPECT_EQ(Screens(), 1);
        SetParam(ui, c.uiParam, saved);
        menu->HandleButtonPress(c.entry);
        EXPECT_EQ(menu->GetStatus(), eGUIHidden);
        EXPECT_EQ(Screens(), 2);
        Frames(1);
        g_pGUIManager->Remove(Top());
        EXPECT_EQ(menu->GetStatus(), eGUIActive) << "back when the screen goes";
    }
    // No new-game level and no level selection named: nothing opens.
    g_pGUIManager->RemoveAllScreens();
    SetParam(ui, UI::LevelSelectGUI, -1);
    menu = OpenMainMenu();
    ASSERT_NE(menu, nullptr);
    menu->HandleButtonPress(GUIMainMenu::kEntryNewGame);
    EXPECT_NE(menu->GetStatus(), eGUIHidden);
    EXPECT_EQ(Screens(), 1);
    // No new-game level: the level selection.
    SetParam(menu->GetTemplateID(), MainMenuDef::NewGameLevel, 0);
    g_pGUIManager->RemoveAllScreens();
    SetParam(ui, UI::LevelSelectGUI, Row(LevelSelectionScreenDef::kClassId));
    menu = OpenMainMenu();
    ASSERT_NE(menu, nullptr);
    menu->HandleButtonPress(GUIMainMenu::kEntryNewGame);
    Frames(1);
    EXPECT_NE(Shown<GUI_LevelSelection>(), nullptr);
    EXPECT_EQ(menu->GetStatus(), eGUIHidden);
    EXPECT_FALSE(menu->CanCancel());
}

// The quit confirmation's second button brings the pause menu back; its first quits to the main
// menu and the pause menu stays hidden until it goes with the game's screens.
TEST_F(MenuScreensTest, TheQuitConfirmationsAnswers) {
    sdk::McSetCardPresent(1, false);
    for (int button : {1, 0}) {
        SCOPED_TRACE(button);
        g_pGUIManager->RemoveAllScreens();
        g_iGUIMainMenus = 0;
        GUIPauseGame* pause = OpenPauseMenu();
        ASSERT_NE(pause, nullptr);
        pause->HandleButtonPress(GUIPauseGame::kEntryQuit);
        EXPECT_EQ(pause->GetStatus(), eGUIHidden);
        Frames(1);
        auto* box = Shown<GUI_Alertbox>();
        ASSERT_NE(box, nullptr);
        Label(box);
        Frames(1);
        if (button == 1) Command(eGUICmdRight);
        Command(eGUICmdSelect);
        Frames(2);
        if (button == 1) {
            EXPECT_EQ(Top(), pause);
            EXPECT_EQ(pause->GetStatus(), eGUIActive);
            EXPECT_FALSE(Queued(6));
        } else {
            EXPECT_TRUE(Queued(6) || Shown<GUIMainMenu>());
            EXPECT_EQ(pause->GetStatus(), eGUIHidden);
            Frames(2);
            EXPECT_NE(Shown<GUIMainMenu>(), nullptr);
            EXPECT_EQ(Screens(), 1);
        }
    }
}

// Options from the pause menu: the pause menu fades out over 0.3 s, then the options menu fades in
// over 0.3 s; 1001 fades it out over 0.3 s and the pause menu comes back over a second.
TEST_F(MenuScreensTest, OptionsFadeInAfterThePauseMenuAndBackOut) {
    GUIPauseGame* pause = OpenPauseMenu();
    ASSERT_NE(pause, nullptr);
    pause->HandleButtonPress(GUIPauseGame::kEntryOptions);
    EXPECT_TRUE(pause->IsOpeningOptions());
    Frames(1);
    auto* options = Shown<GUIOptionsMenu>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->GetStatus(), eGUIHidden);
    Frames(4);  // 0.3 s at 1/16 s: alpha 0 after the fifth step
    EXPECT_EQ(options->GetStatus(), eGUIActive);
    EXPECT_EQ(pause->GetStatus(), eGUIHidden);
    EXPECT_LT(options->GetAlpha(), 0.5f);
    Frames(5);
    EXPECT_FLOAT_EQ(options->GetAlpha(), 1.0f);
    Label(options);
    options->ProcessInput(GUIOptionsMenu::kCmdBack);
    EXPECT_TRUE(options->IsLeaving());
    Frames(7);
    EXPECT_EQ(Top(), pause);
    EXPECT_EQ(pause->GetStatus(), eGUIActive);
    EXPECT_LT(pause->GetAlpha(), 0.5f);
    Frames(16);
    EXPECT_FLOAT_EQ(pause->GetAlpha(), 1.0f);
}

// 1003 resumes the pause menu and 1002 goes to its list; the select screen the other way round.
TEST_F(MenuScreensTest, StartAndSelectResumeTheirOwnMenu) {
    GUIPauseGame* pause = OpenPauseMenu();
    ASSERT_NE(pause, nullptr);
    EXPECT_TRUE(pause->ProcessInput(1002) == false || Screens() == 1);
    Frames(1);
    EXPECT_EQ(Screens(), 1);
    pause->ProcessInput(1003);
    Frames(1);
    EXPECT_EQ(Screens(), 0);
    EXPECT_EQ(g_pGUIManager->GetNumPausingScreens(), 0);
    const int selectTemplate = g_Templatedb(ui)->GetParams().Int(UI::SelectGUI, -1);
    g_pGUIManager->Add(new GUISelectScreen(selectTemplate));
    Frames(1);
    Command(1003);
    Frames(1);
    EXPECT_EQ(Screens(), 1);
    Command(1002);
    Frames(1);
    EXPECT_EQ(Screens(), 0);
    // Quests and map need their screens in the UI template; without them the screen stays.
    g_pGUIManager->Add(new GUISelectScreen(selectTemplate));
    Frames(1);
    auto* select = Shown<GUISelectScreen>();
    ASSERT_NE(select, nullptr);
    SetParam(ui, UI::MapGUI, -1);
    select->HandleButtonPress(GUISelectScreen::kEntryMap);
    Frames(1);
    EXPECT_EQ(Top(), select);
    EXPECT_NE(select->GetStatus(), eGUIHidden);
    // With the map screen named, the map opens and the select screen goes.
    SetParam(ui, UI::MapGUI, Row(MapGUI::Def::kClassId));
    select->HandleButtonPress(GUISelectScreen::kEntryMap);
    Frames(2);
    EXPECT_NE(Shown<MapGUI>(), nullptr);
    EXPECT_EQ(Find<GUISelectScreen>(), nullptr);
}

// A new save from the pause menu: the save row queues the save, the game event writes it on the
// card and the pause menu goes, which resumes the game.
TEST_F(MenuScreensTest, ASaveFromThePauseMenuLandsOnTheCardAndResumes) {
    sdk::McSetCardPresent(1, false);
    GUIPauseGame* pause = OpenPauseMenu();
    ASSERT_NE(pause, nullptr);
    pause->HandleButtonPress(GUIPauseGame::kEntrySave);
    Frames(1);
    auto* screen = Shown<GUILoadSave>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetLoadSaveState(), 2);
    Command(eGUICmdSelect);
    EXPECT_TRUE(Queued(GUILoadSave::kEventSave));
    EXPECT_EQ(screen->GetSaveIndex(), LoadSaveFileManager::kNewSave);
    Frames(3);
    EXPECT_EQ(saves.saveCalls, 1);
    ErrorSink::Take();
    ASSERT_EQ(saves.ReadSavedGameDirectory(), 0);
    EXPECT_EQ(saves.GetNumberOfSaves(), 1);
    EXPECT_EQ(Screens(), 0) << "the screen and the pause menu went";
    EXPECT_EQ(g_pGUIManager->GetNumPausingScreens(), 0);
}

// A display that keeps the shifts it was given.
struct ShiftDisplay : Display {
    int ShiftScreenX(int x) override { return shiftX = x; }
    int ShiftScreenY(int y) override { return shiftY = y; }
    int shiftX = 0, shiftY = 0;
};

TEST_F(MenuScreensTest, TheScreenAdjustmentKeepsToItsLimitsAndDiscardsOrKeeps) {
    ShiftDisplay display;
    g_pDisplay = &display;
    g_QFLSettings.m_iScreenOffsetX = 0;
    g_QFLSettings.m_iScreenOffsetY = 0;
    const int row = Row(ScreenAdjustmentGUIDef::kClassId);
    SetParam(row, ScreenAdjustmentGUIDef::Granularity, 1);
    {
        GUIScreenAdjust adjust(row);
        EXPECT_TRUE(adjust.IsFullscreen());
        EXPECT_FALSE(adjust.CanCancel());
        for (int i = 0; i < 25; ++i) adjust.ProcessInput(eGUICmdLeft);
        EXPECT_EQ(adjust.GetOffsetX(), -50);
        adjust.ProcessInput(eGUICmdLeft);
        EXPECT_EQ(adjust.GetOffsetX(), -50) << "the twenty-sixth is refused";
        for (int i = 0; i < 13; ++i) adjust.ProcessInput(eGUICmdUp);
        EXPECT_EQ(adjust.GetOffsetY(), -12);
        for (int i = 0; i < 60; ++i) adjust.ProcessInput(eGUICmdRight);
        EXPECT_EQ(adjust.GetOffsetX(), 50);
        EXPECT_EQ(display.shiftX, 50);
        adjust.ProcessInput(GUIScreenAdjust::kCmdReset);
        EXPECT_EQ(display.shiftX, 0);
        EXPECT_EQ(display.shiftY, 0);
    }
    {
        GUIScreenAdjust adjust(row);
        adjust.ProcessInput(eGUICmdRight);
        adjust.ProcessInput(eGUICmdRight);
        EXPECT_EQ(display.shiftX, 4);
        adjust.ProcessInput(GUIScreenAdjust::kCmdDiscard);
        EXPECT_EQ(display.shiftX, 0);
        EXPECT_EQ(g_QFLSettings.m_iScreenOffsetX, 0);
        EXPECT_TRUE(adjust.IsLeaving());
        int updates = 0;
        while (adjust.UpdateAll() == 0 && updates < 20) ++updates;
        EXPECT_EQ(updates, 4) << "gone 0.3 s later";
    }
    {
        GUIScreenAdjust adjust(row);
        adjust.ProcessInput(eGUICmdDown);
        adjust.ProcessInput(eGUICmdCancel);
        EXPECT_EQ(g_QFLSettings.m_iScreenOffsetY, 1) << "1014 keeps";
    }
    g_QFLSettings = Settings{};
    GUIScreenAdjust bare(100000);
    EXPECT_EQ(bare.UpdateAll(), 1);
}

TEST_F(MenuScreensTest, TheAudioSettingsResetKeepAndDiscard) {
    g_QFLSettings = Settings{};
    g_QFLSettings.m_fMusicVolume = 0.5f;
    const int row = Row(AudioSettingsGUIDef::kClassId);
    const int slider = Row(SliderControlDef::kClassId);
    SetParam(slider, SliderControlDef::Slider, Row(HUDMeterDef::kClassId));
    SetParam(slider, SliderControlDef::SliderDivs, 10);
    SetParam(row, AudioSettingsGUIDef::EffectsVolCtl, slider);
    SetParam(row, AudioSettingsGUIDef::MusicVolCtl, slider);
    const int checkbox = Row(CheckboxControlDef::kClassId);
    SetParam(row, AudioSettingsGUIDef::StereoCtl, checkbox);
    SetParam(row, AudioSettingsGUIDef::SubtitlesCtl, checkbox);
    {
        GUIAudioSettings audio(row);
        ASSERT_NE(audio.GetMusicSlider(), nullptr);
        EXPECT_FLOAT_EQ(audio.GetMusicSlider()->GetCurVal(), 50.0f);
        audio.GetMusicSlider()->SetCurVal(30.0f);
        audio.EndCallbackFunc(audio.GetMusicSlider());
        EXPECT_FLOAT_EQ(audio.GetMusicVolume(), 0.3f);
        audio.GetStereoBox()->ProcessInput(eGUICmdSelect);
        EXPECT_FALSE(audio.GetStereo());
        audio.ProcessInput(GUIAudioSettings::kCmdDiscard);
        EXPECT_FLOAT_EQ(g_QFLSettings.m_fMusicVolume, 0.5f) << "discarded";
        EXPECT_EQ(g_QFLSettings.m_bStereo, 1);
    }
    {
        GUIAudioSettings audio(row);
        audio.GetSubtitlesBox()->ProcessInput(eGUICmdSelect);
        audio.ProcessInput(GUIAudioSettings::kCmdReset);
        audio.ProcessInput(eGUICmdCancel);
        EXPECT_FLOAT_EQ(g_QFLSettings.m_fEffectsVolume, 1.0f);
        EXPECT_FLOAT_EQ(g_QFLSettings.m_fMusicVolume, 1.0f);
        EXPECT_EQ(g_QFLSettings.m_bStereo, 1);
        EXPECT_EQ(g_QFLSettings.m_bSubtitles, 1);
    }
    g_QFLSettings = Settings{};
}

// The settings file on the card: nothing on a new card, the six values back bit for bit, no new
// folder without 130 units free, and the options menu's save entry writing them.
TEST_F(MenuScreensTest, TheSettingsLiveOnTheCard) {
    Settings read;
    EXPECT_EQ(read.Load(SAVEGAME_DEVICE_0), Settings::kNotFound);
    Settings written;
    written.m_iScreenOffsetX = -14;
    written.m_iScreenOffsetY = 7;
    written.m_fEffectsVolume = 0.3f;
    written.m_fMusicVolume = 0.7f;
    written.m_bStereo = 0;
    written.m_bSubtitles = 0;
    EXPECT_EQ(written.Save(SAVEGAME_DEVICE_0, 129), Settings::kFailed);
    EXPECT_EQ(read.Load(SAVEGAME_DEVICE_0), Settings::kNotFound) << "nothing written";
    EXPECT_EQ(written.Save(SAVEGAME_DEVICE_0, 130), Settings::kOk);
    EXPECT_EQ(written.Save(SAVEGAME_DEVICE_0, 0), Settings::kOk) << "the folder is there";
    ASSERT_EQ(read.Load(SAVEGAME_DEVICE_0), Settings::kOk);
    EXPECT_EQ(std::memcmp(&read, &written, 6 * 4), 0);
    EXPECT_EQ(read.Load(SAVEGAME_DEVICE_1), Settings::kNotFound);

    sdk::McSetCardPresent(0, false);
    g_QFLSettings = Settings{};
    g_QFLSettings.m_fMusicVolume = 0.25f;
    GUIOptionsMenu options(g_Templatedb(ui)->GetParams().Int(UI::OptionsGUI, -1), false);
    EXPECT_EQ(options.DoSaveSettings(), 0) << "to the card that is in";
    ASSERT_EQ(read.Load(SAVEGAME_DEVICE_1), Settings::kOk);
    EXPECT_FLOAT_EQ(read.m_fMusicVolume, 0.25f);
    sdk::McSetCardPresent(1, false);
    EXPECT_NE(options.DoSaveSettings(), 0);
    g_QFLSettings = Settings{};
}

}  // namespace menuscreenstest_cpp
}  // namespace
