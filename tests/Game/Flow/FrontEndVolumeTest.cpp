// Five hundred front-end and pause-menu actions with the memory cards changing at random between
// and during them: new games, saves until the card is full, loads from both menus with a tenth
// failing, deletes down to an empty list, card changes and formats, quits, the options, cancels, and
// the game started again at its opening movies, which are watched, skipped or cancelled. After
// every action one screen takes the commands or the game runs, never nothing; a save list on
// screen is the card's; every date follows the notation; a movie's end reaches no removed screen
// (which the address sanitizer would report).
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <regex>

#include "Engine/Data/DatabaseManager.h"
#include "Engine/Sound/SoundDataBase.h"
#include "FakeMovies.h"
#include "FrontEndTestSupport.h"
#include "Game/Flow/Screens/GUIFormatDevice.h"
#include "Game/Flow/Screens/GUIOpeningMovie.h"
#include "Game/Flow/Screens/GUIOptionsMenu.h"
#include "support/Volume.h"

namespace {
namespace frontendvolumetest_cpp {

using frontendtest::CardSaves;
using frontendtest::FrontEndTest;

class FrontEndVolumeTest : public FrontEndTest {
protected:
    static constexpr int kMovieFrames = 30;
    void SetUp() override {
        FrontEndTest::SetUp();
        movies_ = std::make_unique<frontendtest::FakeMovieDataBase>();
        g_pMoviedb = movies_.get();
        movies_->Add(0x00770201);
        movies_->Add(0x00770202);
        frontendtest::SetOpeningLists(ui, {0x00770201, 0x00770202}, {0, 0});
    }
    void TearDown() override {
        g_pMoviedb = &g_Moviedb;
        FrontEndTest::TearDown();
        // The stand-in database took the movie type's place in the manager: it goes back.
        movies_.reset();
        DatabaseManager::RegisterDataCache(eDataTypeVideo, &g_Moviedb);
        for (SOUNDCAT c : {eSoundCatEffect, eSoundCatAmbient, eSoundCatMusic, eSoundCatGUI})
            g_pSounddb->SetMasterAttenuation(c, 0.0f, 0.0f);
    }
    // The game started again: its opening movies, then the main menu.
    void StartGame() {
        g_pGUIManager->RemoveAllScreens();
        g_GameEvents.DeleteAll();
        g_iGUIMainMenus = 0;
        inGame_ = false;
        g_pGUIManager->Add(new GUIOpeningMovie());
        ++starts_;
    }
    unsigned Rand() {
        seed_ = seed_ * 1103515245u + 12345u;
        return (seed_ >> 16) & 0x7FFF;
    }
    // Texts the string database would give, for every control still without one.
    static void Label(GUI* element) {
        if (auto* t = dynamic_cast<GUIControl_Text*>(element); t && !t->GetText()) t->SetText("Text");
        if (auto* t = dynamic_cast<GUIControl_Textbox*>(element); t && !t->IsSetupComplete())
            t->SetText("Text");
        for (int i = 0; i < element->GetNumChildren(); ++i) Label(element->GetChild(i));
    }
    // A frame of the game: a level start stands in for the level's load (the screens go and the game
    // runs), then the queued events and the screens.
    void Frame() {
        if (Event* start = g_GameEvents.GetQueuedEventByType(1)) {
            start->MarkForDeletion();
            g_GameEvents.ProcessQueuedEvents();
            g_pGUIManager->RemoveAllScreens();
            g_iGUIMainMenus = 0;
            inGame_ = true;
        }
        if (g_GameEvents.GetQueuedEventByType(6) || g_GameEvents.GetQueuedEventByType(0)) inGame_ = false;
        if (g_GameEvents.GetQueuedEventByType(10)) loadsQueued_++;
        g_GameEvents.ProcessQueuedEvents();
        if (g_pGUIManager->GetNumPendingScreens() == 0 && g_pGUIManager->GetNumChildren() == 0 && !inGame_ &&
            loadsQueued_ > 0) {
            // A load that succeeded from the main menu leaves the game running.
            inGame_ = true;
        }
        for (int i = 0; i < g_pGUIManager->GetNumChildren(); ++i) Label(g_pGUIManager->GetChild(i));
        movies_->Tick(kMovieFrames);
        g_pGUIManager->UpdateAll();
        // The recorded draws of the frame before go: six thousand frames of them fill the heap.
        backend.draws.clear();
        g_pGUIManager->DrawAll();
    }
    void Card() {
        const int port = static_cast<int>(Rand() % 2);
        switch (Rand() % 10) {
            case 0:
                sdk::McSetCardPresent(port, false);
                break;
            case 1:
            case 2:
                sdk::McSetCardPresent(port, true);
                break;
            case 3:
                sdk::McChangeCard(port, Rand() % 3 != 0);
                break;
            case 4:
                sdk::McSetFormatted(port, false);
                break;
            default:
                break;
        }
    }
    // One action on what the player sees now.
    void Act() {
        GUI* top = Top();
        if (!top) {
            if (inGame_) ShowPauseGameGUI();
            return;
        }
        if (auto* box = dynamic_cast<GUI_Alertbox*>(top)) {
            if (box->GetNumButtons() > 1 && Rand() % 2) box->ProcessInput(eGUICmdRight);
            box->ProcessInput(eGUICmdSelect);
            return;
        }
        if (auto* format = dynamic_cast<GUIFormatDevice*>(top)) {
            formats_ += format->GetNumFormats();
            top->ProcessInput(eGUICmdSelect);
            return;
        }
        if (dynamic_cast<GUIChangeSaveDevice*>(top)) {
            if (Rand() % 6 == 0) {
                g_pGUIManager->Remove(top);
                return;
            }
            if (Rand() % 2) top->ProcessInput(eGUICmdDown);
            top->ProcessInput(eGUICmdSelect);
            return;
        }
        if (auto* screen = dynamic_cast<GUILoadSave*>(top)) {
            saves.failLoads = Rand() % 10 == 0;
            const unsigned r = Rand() % 10;
            if (r == 0 && screen->CanCancel()) {
                g_pGUIManager->Remove(top);
                return;
            }
            if (GUIControl_Listbox* list = screen->GetListbox(); list && list->GetNumChildren() > 0)
                for (unsigned i = Rand() % 4; i > 0; --i) list->ProcessInput(eGUICmdDown);
            if (r < 4)
                top->ProcessInput(GUILoadSave::kCmdDelete);
            else if (r == 4)
                top->ProcessInput(GUILoadSave::kCmdChangeDevice);
            else
                top->ProcessInput(eGUICmdSelect);
            return;
        }
        if (dynamic_cast<GUIOpeningMovie*>(top)) {
            // Watched to its end, skipped by a command, or cancelled while it plays.
            const unsigned r = Rand() % 3;
            if (r == 0) top->ProcessInput(eGUICmdSelect);
            if (r == 1 && top->CanCancel()) {
                g_pGUIManager->Remove(top);
                ++movieCancels_;
            }
            return;
        }
        if (auto* options = dynamic_cast<GUIOptionsMenu*>(top)) {
            if (Rand() % 3 == 0) options->HandleButtonPress(GUIOptionsMenu::kEntrySaveSettings);
            options->ProcessInput(GUIOptionsMenu::kCmdBack);
            return;
        }
        if (auto* menu = dynamic_cast<GUIMainMenu*>(top)) {
            const int entry = static_cast<int>(Rand() % 4);
            if (menu->GetEntry(entry) && menu->GetEntry(entry)->GetStatus() != eGUIInactive)
                menu->HandleButtonPress(entry);
            return;
        }
        if (auto* pause = dynamic_cast<GUIPauseGame*>(top)) {
            // Saves come often, so that the card fills.
            const int entries[] = {0, 1, 1, 1, 2, 3, 3, 4, 5};
            const int entry = entries[Rand() % 9];
            if (pause->GetEntry(entry) && pause->GetEntry(entry)->GetStatus() != eGUIInactive &&
                pause->GetStatus() != eGUIHidden)
                pause->HandleButtonPress(entry);
            return;
        }
        // Any other screen (an ending one, the level selection): the cancel a player would give.
        if (top->CanCancel()) g_pGUIManager->Remove(top);
    }
    // The save list on a browsing screen against the card's own directory, and the dates' form.
    void ExpectTheListIsTheCards(GUILoadSave* screen) {
        if (screen->GetLoadSaveState() != 2 || !screen->GetListbox()) return;
        CardSaves probe;
        probe.SetCurrentDevice(saves.GetCurrentDevice());
        ASSERT_EQ(probe.ReadSavedGameDirectory(), 0);
        GUIControl_Listbox* list = screen->GetListbox();
        const int first = screen->GetMode() == eGUILoadSaveSave ? 2 : 0;
        const int n = probe.GetNumberOfSaves();
        int rows = 0;
        static const std::regex date(R"((1[0-2]|[1-9]):[0-5][0-9](am|pm) [0-9]+/[0-9]+/[0-9]{4})");
        for (int i = first; i < list->GetNumChildren(); i += 2) {
            GUI* row = list->GetChild(i);
            if (row->GetNumChildren() < 2) continue;
            auto* name = dynamic_cast<GUIControl_TextButton*>(row->GetChild(row->GetNumChildren() - 2));
            auto* when = dynamic_cast<GUIControl_TextButton*>(row->GetChild(row->GetNumChildren() - 1));
            ASSERT_NE(name, nullptr);
            ASSERT_NE(when, nullptr);
            ASSERT_LT(rows, n) << "a row for a save the card does not hold";
            EXPECT_STREQ(name->GetText(), probe.GetSaveName(rows));
            char expected[256];
            GUILoadSave::GetDateStringFromSaveGame(expected, rows);
            EXPECT_TRUE(std::regex_match(std::string(when->GetText() ? when->GetText() : ""), date))
                << when->GetText();
            ++rows;
        }
        EXPECT_EQ(rows, n) << "every save of the card has its row";
        if (n == 0) ++emptyLists_;
    }

    std::unique_ptr<frontendtest::FakeMovieDataBase> movies_;
    unsigned seed_ = 4242;
    int formats_ = 0, emptyLists_ = 0, starts_ = 0, movieCancels_ = 0;
    bool inGame_ = false;
    int loadsQueued_ = 0;
};

TEST_F(FrontEndVolumeTest, FiveHundredActionsWithCardsChangingKeepOneScreenInCharge) {
    g_GameState.SetTimeNotation(static_cast<ETimeNotation>(0));
    g_GameState.SetDateNotation(static_cast<EDateNotation>(0));
    saves.saveBytes = 200000;  // the card fills after a few saves
    sdk::McSetCapacity(0, 1200);
    sdk::McSetCapacity(1, 1200);
    // A new game's level (its text is not at hand here; the level's start stands in for the load).
    SetParam(g_Templatedb(ui)->GetParams().Int(UserInterfacePropertiesDef::MainGUI, -1),
             MainMenuDef::NewGameLevel, 0x00770050);
    StartGame();
    Frame();
    // The whole length under every build: a run costs seconds even under the thread sanitizer, and
    // fewer actions reach too few loads to check.
    const int actions = 500;
    int blackScreens = 0, listsChecked = 0, menus = 0, games = 0;
    for (int a = 0; a < actions; ++a) {
        SCOPED_TRACE(a);
        if (Rand() % 4 == 0) Card();
        loadsQueued_ = 0;
        if (Rand() % 40 == 0)
            StartGame();
        else
            Act();
        // Half a second and more: the card watch and the menus' checks have run.
        for (int f = 0; f < 12; ++f) {
            if (f == 3 && Rand() % 5 == 0) Card();
            Frame();
        }
        GUI* top = Top();
        const bool running = !top && inGame_;
        if (!running && (!top || top->GetStatus() == eGUIHidden || top->GetStatus() == eGUIEnded)) {
            ++blackScreens;
            ADD_FAILURE() << "nothing takes the commands: " << (top ? typeid(*top).name() : "no screen")
                          << (inGame_ ? " in game" : " at the front end");
            // On, from the main menu.
            g_pGUIManager->RemoveAllScreens();
            g_iGUIMainMenus = 0;
            g_GameEvents.QueueEvent(0, nullptr, 0, 0);
            Frame();
            continue;
        }
        if (running) ++games;
        if (dynamic_cast<GUIMainMenu*>(top)) ++menus;
        if (auto* screen = dynamic_cast<GUILoadSave*>(top)) {
            ExpectTheListIsTheCards(screen);
            ++listsChecked;
        }
    }
    EXPECT_EQ(blackScreens, 0);
    EXPECT_GT(listsChecked, actions / 20);
    EXPECT_GT(menus, actions / 20);
    EXPECT_GT(games, actions / 20);
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    // Under a sanitizer the card's changes land between other actions than at full speed, and
    // fewer of the actions reach a save or a load; each still comes.
    constexpr int kAtLeast = 1;
#else
    constexpr int kAtLeast = 6;
#endif
    EXPECT_GE(saves.saveCalls, kAtLeast);
    EXPECT_GE(saves.loads.size(), static_cast<size_t>(kAtLeast));
    EXPECT_GT(formats_, 0);
    EXPECT_GT(emptyLists_, 0);
    EXPECT_GT(starts_, 1);
    EXPECT_GT(movieCancels_, 0);
    ::testing::Test::RecordProperty("lists", listsChecked);
    ::testing::Test::RecordProperty("saves", saves.saveCalls);
    ::testing::Test::RecordProperty("loads", static_cast<int>(saves.loads.size()));
    ::testing::Test::RecordProperty("formats", formats_);
    ::testing::Test::RecordProperty("starts", starts_);
    ::testing::Test::RecordProperty("movie cancels", movieCancels_);
}

}  // namespace frontendvolumetest_cpp
}  // namespace
