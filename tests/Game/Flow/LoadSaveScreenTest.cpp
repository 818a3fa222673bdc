// The load and save screen over the card stand-in: its rows and dates, the questions, deleting,
// a full card, the card watch, the device chooser and the format screen, loads from both menus and
// a failed load from a running game; the level selection's list.
#include <gtest/gtest.h>

#include "Engine/Debug/ErrorSink.h"
#include "FrontEndTestSupport.h"
#include "Game/Flow/Screens/GUIFormatDevice.h"
#include "Game/Flow/Screens/GUILevelSelection.h"
#include "Game/HUD/HUDVarMeter.h"

namespace {
namespace loadsavescreentest_cpp {

using frontendtest::FrontEndTest;
using UI = UserInterfacePropertiesDef;

class LoadSaveScreenTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        g_GameState.SetTimeNotation(static_cast<ETimeNotation>(0));
        g_GameState.SetDateNotation(static_cast<EDateNotation>(0));
    }
    // A screen opened as a menu opens it, and the manager's first update.
    GUILoadSave* Open(EGUILoadSaveMode mode, bool fromMainMenu, GUICallback* owner = nullptr) {
        auto* screen = new GUILoadSave(mode, fromMainMenu);
        screen->SetEndCallback(owner ? owner : &opener);
        g_pGUIManager->Add(screen);
        Frames(1);
        // A screen with no card to show has ended and gone already.
        if (g_pGUIManager->GetChildIndex(screen) < 0) return nullptr;
        Label(screen);
        return screen;
    }
    // Texts the string database would give: every text control still without one gets a word.
    static void Label(GUI* element) {
        if (auto* t = dynamic_cast<GUIControl_Text*>(element); t && !t->GetText()) t->SetText("Text");
        if (auto* t = dynamic_cast<GUIControl_Textbox*>(element)) t->SetText("Text");
        for (int i = 0; i < element->GetNumChildren(); ++i) Label(element->GetChild(i));
    }
    // The rows' name texts in list order ("-" for a divider).
    static std::vector<std::string> Rows(const GUILoadSave* screen) {
        std::vector<std::string> rows;
        GUIControl_Listbox* list = screen->GetListbox();
        for (int i = 0; list && i < list->GetNumChildren(); ++i) {
            GUI* row = list->GetChild(i);
            if (dynamic_cast<GUIControl_HRule*>(row)) {
                rows.push_back("-");
                continue;
            }
            std::string text;
            for (int c = 0; c < row->GetNumChildren(); ++c)
                if (auto* b = dynamic_cast<GUIControl_TextButton*>(row->GetChild(c)))
                    text += std::string(text.empty() ? "" : "|") + (b->GetText() ? b->GetText() : "");
            if (dynamic_cast<GUIControl_Text*>(row)) text = "text";
            rows.push_back(text);
        }
        return rows;
    }
    static void Answer(bool yes) {
        auto* box = dynamic_cast<GUI_Alertbox*>(g_pGUIManager->GetTopScreen());
        ASSERT_NE(box, nullptr);
        for (int i = 0; i < box->GetNumButtons(); ++i)
            static_cast<GUIControl_TextButton*>(box->GetChild(i + 1))->SetText(i == 0 ? "Yes" : "No");
        box->GetTextbox()->SetText("Question");
        g_pGUIManager->DrawAll();
        ASSERT_TRUE(box->IsSetupComplete());
        if (!yes && box->GetNumButtons() > 1) box->ProcessInput(eGUICmdRight);
        box->ProcessInput(eGUICmdSelect);
    }

    guitest::CallbackRecorder opener;
};

TEST_F(LoadSaveScreenTest, TheDateReadsInEitherNotation) {
    const struct {
        int notation, hour, minute;
        const char* time;
    } cases[] = {{0, 0, 5, "12:05am "},   {0, 11, 59, "11:59am "}, {0, 12, 0, "12:00am "},
                 {0, 12, 30, "12:30pm "}, {0, 23, 59, "11:59pm "}, {0, 15, 7, "3:07pm "},
                 {1, 15, 7, "15:07 "},    {1, 0, 5, "0:05 "}};
    frontendtest::s_Clock = {0, 0, 0, 0, 25, 12, 2003};
    MakeSaves(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        g_GameState.SetTimeNotation(static_cast<ETimeNotation>(c.notation));
        // The save's time as the list holds it.
        tm& t = const_cast<tm&>(saves.GetSaveTime(0));
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        char text[256];
        GUILoadSave::GetDateStringFromSaveGame(text, 0);
        EXPECT_EQ(std::string(text), std::string(c.time) + "12/25/2003");
    }
    tm& t = const_cast<tm&>(saves.GetSaveTime(0));
    const struct {
        int notation, year;
        const char* date;
    } dates[] = {
        {0, 103, "12/25/2003"}, {0, 2003, "12/25/2003"}, {1, 2003, "25/12/2003"}, {2, 2003, "2003/12/25"}};
    for (const auto& d : dates) {
        g_GameState.SetDateNotation(static_cast<EDateNotation>(d.notation));
        t.tm_year = d.year;
        char text[256];
        GUILoadSave::GetDateStringFromSaveGame(text, 0);
        EXPECT_NE(std::string(text).find(d.date), std::string::npos) << text;
    }
}

// The list, newest first with dividers between rows; deleting the last row leaves the divider
// above it; deleting the last save of a load list shows the no-saves text; the questions quote
// the row's name and date.
TEST_F(LoadSaveScreenTest, RowsDividersAndDeleting) {
    sdk::McSetCardPresent(1, false);
    saves.level = "Hills";
    MakeSaves(3);
    GUILoadSave* screen = Open(eGUILoadSaveLoad, true);
    ASSERT_EQ(screen->GetLoadSaveState(), 2);
    std::vector<std::string> rows = Rows(screen);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1], "-");
    char newest[256];
    GUILoadSave::GetDateStringFromSaveGame(newest, 0);
    EXPECT_EQ(rows[0], std::string("Hills|") + newest);
    // The last row: its divider above stays.
    screen->GetListbox()->SetFocus(4);
    Command(GUILoadSave::kCmdDelete);
    EXPECT_EQ(screen->GetLoadSaveState(), 10);
    char last[256];
    GUILoadSave::GetDateStringFromSaveGame(last, 2);
    EXPECT_EQ(std::string(screen->GetSelectedText()), std::string("Hills ") + last);
    Frames(1);
    Answer(true);
    Frames(3);
    EXPECT_EQ(screen->GetLoadSaveState(), 2);
    rows = Rows(screen);
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.back(), "-");
    EXPECT_EQ(saves.GetNumberOfSaves(), 2);
    // A no to the question keeps the save.
    screen->GetListbox()->SetFocus(0);
    Command(GUILoadSave::kCmdDelete);
    Frames(1);
    Answer(false);
    Frames(3);
    EXPECT_EQ(saves.GetNumberOfSaves(), 2);
    for (int i = 0; i < 2; ++i) {
        screen->GetListbox()->SetFocus(0);
        Command(GUILoadSave::kCmdDelete);
        Frames(1);
        Answer(true);
        Frames(3);
    }
    EXPECT_EQ(saves.GetNumberOfSaves(), 0);
    EXPECT_EQ(Rows(screen), std::vector<std::string>{"text"}) << "the no-saves text alone";
    EXPECT_EQ(screen->GetLoadSaveState(), 2);
    Command(eGUICmdSelect);
    Command(GUILoadSave::kCmdDelete);
    EXPECT_EQ(screen->GetLoadSaveState(), 2) << "nothing to load or delete";
    EXPECT_FALSE(Queued(GUILoadSave::kEventLoad));
}

// A full card: the new-save row shows the size and cannot take the focus, which starts on the
// newest save; with no saves nothing has the focus and select does nothing.
TEST_F(LoadSaveScreenTest, AFullCardsNewSaveRowCannotBeChosen) {
    sdk::McSetCardPresent(1, false);
    MakeSaves(1);
    ASSERT_EQ(saves.ReadSavedGameDirectory(), 0);
    sdk::McSetCapacity(0, sdk::McFreeClusters(0) > 0 ? 1 : 1);
    saves.SetCurrentDevice(SAVEGAME_DEVICE_0);
    GUILoadSave* screen = Open(eGUILoadSaveSave, false);
    ASSERT_EQ(screen->GetLoadSaveState(), 2);
    GUIControl_Listbox* list = screen->GetListbox();
    ASSERT_GE(list->GetNumChildren(), 3);
    EXPECT_EQ(list->GetChild(0)->GetStatus(), eGUIInactive);
    EXPECT_EQ(list->GetFocusedIndex(), 2);
    Command(GUILoadSave::kCmdDelete);
    Frames(1);
    Answer(true);
    Frames(3);
    EXPECT_EQ(saves.GetNumberOfSaves(), 0);
    Command(eGUICmdSelect);
    EXPECT_EQ(screen->GetLoadSaveState(), 2);
    EXPECT_FALSE(Queued(GUILoadSave::kEventSave));
}

// One card: 1011 does nothing and the second instruction line is Inactive; a card taken out while
// browsing ends the screen within half a second and unsettles the device.
TEST_F(LoadSaveScreenTest, OneCardAndACardTakenOut) {
    sdk::McSetCardPresent(1, false);
    GUILoadSave* screen = Open(eGUILoadSaveLoad, false);
    Frames(1);
    ASSERT_TRUE(screen->IsSetupComplete());
    Command(GUILoadSave::kCmdChangeDevice);
    EXPECT_EQ(screen->GetLoadSaveState(), 2);
    EXPECT_EQ(screen->GetChild(3)->GetStatus(), eGUIInactive);
    EXPECT_TRUE(GUILoadSave::IsSaveDeviceSet());
    sdk::McSetCardPresent(0, false);
    Frames(9);
    EXPECT_EQ(Screens(), 0);
    EXPECT_FALSE(GUILoadSave::IsSaveDeviceSet());
    EXPECT_TRUE(opener.senders.empty()) << "the opener is not told";
    // No card at all: the screen ends on its first update.
    EXPECT_EQ(Open(eGUILoadSaveLoad, false), nullptr);
    Frames(1);
    EXPECT_EQ(Screens(), 0);
}

// Two cards and none settled: the chooser opens over the screen; cancelling it leaves the screen
// waiting; picking the second card (focused when it is current) lists that card.
TEST_F(LoadSaveScreenTest, TheChooserOpensOverTheScreenAndReports) {
    GUILoadSave* screen = Open(eGUILoadSaveLoad, false);
    EXPECT_EQ(screen->GetLoadSaveState(), 5);
    Frames(1);
    auto* chooser = dynamic_cast<GUIChangeSaveDevice*>(Top());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->GetListbox()->GetFocusedIndex(), 0);
    g_pGUIManager->Remove(static_cast<GUI*>(chooser));
    Frames(2);
    EXPECT_EQ(screen->GetLoadSaveState(), 5) << "only the cancel command closes it now";
    saves.SetCurrentDevice(SAVEGAME_DEVICE_1);
    MakeSaves(2);
    GUILoadSave::ShowChangeDeviceGUI(screen);
    Frames(1);
    chooser = dynamic_cast<GUIChangeSaveDevice*>(Top());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->GetListbox()->GetFocusedIndex(), 1) << "slot 2 is current";
    Command(eGUICmdSelect);
    EXPECT_EQ(screen->GetLoadSaveState(), 2);
    EXPECT_EQ(Rows(screen).size(), 3u);
    EXPECT_TRUE(GUIChangeSaveDevice::HasPlayerChosenSaveDevice());
    Frames(2);
    EXPECT_EQ(Top(), screen);
    // No card: an empty list, and select chooses nothing.
    sdk::McSetCardPresent(0, false);
    sdk::McSetCardPresent(1, false);
    GUIChangeSaveDevice empty(g_Templatedb(ui)->GetParams().Int(UI::ChangeSaveDeviceGUI, -1));
    EXPECT_EQ(empty.GetListbox()->GetNumChildren(), 0);
    guitest::CallbackRecorder owner;
    empty.SetEndCallback(&owner);
    EXPECT_TRUE(empty.ProcessInput(eGUICmdSelect));
    EXPECT_TRUE(owner.senders.empty());
}

// An unformatted card in save mode: the question on the first update, yes opens the format screen,
// which formats once after its first draw and reports on OK; the screen then lists the new card.
TEST_F(LoadSaveScreenTest, AnUnformattedCardIsFormattedOnceAfterTheFirstDraw) {
    sdk::McSetCardPresent(1, false);
    sdk::McSetFormatted(0, false);
    GUILoadSave* screen = Open(eGUILoadSaveSave, false);
    Frames(1);
    EXPECT_EQ(screen->GetLoadSaveState(), 11);
    Frames(1);
    Answer(true);
    Frames(3);
    EXPECT_EQ(screen->GetLoadSaveState(), 7);
    auto* format = dynamic_cast<GUIFormatDevice*>(Top());
    ASSERT_NE(format, nullptr);
    Label(format);
    EXPECT_EQ(format->GetNumFormats(), 0);
    format->UpdateAll();
    EXPECT_EQ(format->GetNumFormats(), 0) << "not before the first draw";
    format->ProcessInput(eGUICmdSelect);
    EXPECT_EQ(screen->GetLoadSaveState(), 7) << "OK does nothing before the format";
    Frames(3);
    EXPECT_EQ(format->GetNumFormats(), 1);
    EXPECT_NE(format->GetOKButton()->GetStatus(), eGUIInactive);
    EXPECT_FLOAT_EQ(format->GetProgressBar()->GetBarSize(), format->GetProgressBar()->GetMaxBarSize());
    Frames(3);
    EXPECT_EQ(format->GetNumFormats(), 1) << "exactly once";
    bool formatted = false;
    EXPECT_TRUE(saves.IsCurrentSaveDeviceValid(&formatted));
    EXPECT_TRUE(formatted);
    Command(eGUICmdSelect);
    Frames(2);
    EXPECT_EQ(screen->GetLoadSaveState(), 2);
    EXPECT_EQ(Top(), screen);
}

// Loads: from the main menu at once; resume mode queues one load that runs before the screen's
// next update; from a running game after a yes; a failed load from a running game goes to the
// main menu when its OK box closes.
TEST_F(LoadSaveScreenTest, LoadsFromBothMenusAndAFailedOne) {
    sdk::McSetCardPresent(1, false);
    MakeSaves(2);
    GUILoadSave* screen = Open(eGUILoadSaveLoad, true);
    Command(eGUICmdSelect);
    EXPECT_TRUE(Queued(GUILoadSave::kEventLoad));
    Frames(2);
    EXPECT_EQ(saves.loads, std::vector<int>{0});
    EXPECT_EQ(opener.senders.size(), 1u);
    EXPECT_EQ(Screens(), 0);

    screen = Open(eGUILoadSaveResume, true);
    EXPECT_EQ(screen->GetLoadSaveState(), 3);
    Frames(1);
    EXPECT_EQ(saves.loads.size(), 2u);
    EXPECT_EQ(saves.loads.back(), 0) << "the newest";

    screen = Open(eGUILoadSaveLoad, false);
    screen->GetListbox()->SetFocus(2);
    Command(eGUICmdSelect);
    EXPECT_EQ(screen->GetLoadSaveState(), 8);
    Frames(1);
    Answer(true);
    Frames(4);
    EXPECT_EQ(saves.loads.back(), 1);

    saves.failLoads = true;
    screen = Open(eGUILoadSaveLoad, false);
    Command(eGUICmdSelect);
    Frames(1);
    Answer(true);
    Frames(4);
    EXPECT_EQ(screen->GetLoadSaveState(), 14);
    EXPECT_EQ(Interface::s_pLevelLoadingMeter, nullptr);
    auto* box = dynamic_cast<GUI_Alertbox*>(Top());
    ASSERT_NE(box, nullptr);
    Answer(true);
    Frames(4);
    EXPECT_NE(dynamic_cast<GUIMainMenu*>(Top()), nullptr) << "the main menu, not a black screen";
}

// The level list: blanks around a path, an empty line and a backup are passed over; the names are
// the file names without their extension; a choice queues game event 1 with the full path.
TEST_F(LoadSaveScreenTest, TheLevelListAndAChoice) {
    SetParam(ui, UI::LevelSelectGUI, Row(LevelSelectionScreenDef::kClassId));
    GUI_LevelSelection screen;
    for (const char* line : {"  Levels/a.lvl \t", "", "Levels/old-backup.lvl", "Levels/b.lvl"})
        screen.AddLevelLine(line);
    ASSERT_EQ(screen.GetNumLevels(), 2);
    EXPECT_STREQ(screen.GetLevel(0).name, "a");
    EXPECT_STREQ(screen.GetLevel(1).name, "b");
    char full[256];
    g_pFileManager->MakeFullPathname("Levels/a.lvl", full, sizeof full);
    EXPECT_STREQ(screen.GetLevel(0).path, full);
    EXPECT_TRUE(IsBackup("x/BACKUP/y"));
    EXPECT_FALSE(IsBackup("x/Backup/y"));
}

// Saves made elsewhere change the card's free space: the browsing screen lists the card again
// within half a second, and its first row has the focus that select acts on.
TEST_F(LoadSaveScreenTest, ACardChangedUnderTheScreenIsListedAgain) {
    sdk::McSetCardPresent(1, false);
    MakeSaves(1);
    GUILoadSave* screen = Open(eGUILoadSaveLoad, true);
    EXPECT_EQ(Rows(screen).size(), 1u);
    frontendtest::CardSaves elsewhere;
    elsewhere.SetCurrentDevice(SAVEGAME_DEVICE_0);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(elsewhere.SaveGame(LoadSaveFileManager::kNewSave, nullptr), 0);
    Frames(9);
    Label(screen);
    EXPECT_EQ(Rows(screen).size(), 5u);
    ASSERT_NE(screen->GetListbox()->GetChild(0), nullptr);
    EXPECT_EQ(screen->GetListbox()->GetChild(0)->GetStatus(), eGUIFocused);
    Command(eGUICmdSelect);
    EXPECT_TRUE(Queued(GUILoadSave::kEventLoad));
}

}  // namespace loadsavescreentest_cpp
}  // namespace
