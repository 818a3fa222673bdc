// The opening movies over a movie database of the test's own: the list played in order with its
// soundtracks, a movie that cannot be fetched passed over, any command skipping, the sound given
// back and the main menu at the end, and a screen cancelled while its movie plays.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "Engine/Data/DatabaseManager.h"
#include "Engine/Sound/MovieDataBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "FakeMovies.h"
#include "FrontEndTestSupport.h"
#include "Game/Flow/Screens/GUIOpeningMovie.h"

namespace {
namespace openingmovietest_cpp {

using frontendtest::FakeMovie;
using frontendtest::FakeMovieDataBase;

constexpr int kMovies[] = {0x00300001, 0x00300002, 0x00300003};
constexpr int kSounds[] = {0x00300011, 0x00300012, 0x00300013};

bool Silenced(float expected) {
    for (SOUNDCAT c : {eSoundCatEffect, eSoundCatAmbient, eSoundCatMusic, eSoundCatGUI})
        if (g_pSounddb->GetMasterAttenuation(c) != expected) return false;
    return g_pSounddb->GetMasterAttenuation(eSoundCatMovie) == 0.0f;
}

class OpeningMovieTest : public frontendtest::FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        m_pDb = std::make_unique<FakeMovieDataBase>();
        g_pMoviedb = m_pDb.get();
    }
    void TearDown() override {
        g_pMoviedb = &g_Moviedb;
        FrontEndTest::TearDown();
        // The stand-in database took the movie type's place in the manager: it goes back.
        m_pDb.reset();
        DatabaseManager::RegisterDataCache(eDataTypeVideo, &g_Moviedb);
        for (SOUNDCAT c : {eSoundCatEffect, eSoundCatAmbient, eSoundCatMusic, eSoundCatGUI})
            g_pSounddb->SetMasterAttenuation(c, 0.0f, 0.0f);
    }
    void Lists(const std::vector<int>& movies, const std::vector<int>& sounds) {
        frontendtest::SetOpeningLists(ui, movies, sounds);
    }
    FakeMovie* Movie(int id) { return m_pDb->Add(id); }
    GUIOpeningMovie* Start() {
        auto* screen = new GUIOpeningMovie();
        g_pGUIManager->Add(screen);
        Frames(2);
        return screen;
    }
    // The main menu is up (the card chooser it opens may lie over it).
    static bool AtMainMenu() {
        for (int i = 0; i < g_pGUIManager->GetNumChildren(); ++i)
            if (dynamic_cast<GUIMainMenu*>(g_pGUIManager->GetChild(i))) return true;
        return false;
    }
    static int Openings() {
        int n = 0;
        for (int i = 0; i < g_pGUIManager->GetNumChildren(); ++i)
            n += dynamic_cast<GUIOpeningMovie*>(g_pGUIManager->GetChild(i)) != nullptr;
        return n + g_pGUIManager->GetNumPendingScreens();
    }

    std::unique_ptr<FakeMovieDataBase> m_pDb;
};

// Three movies of which the second cannot be fetched: the first and third play at the full rate
// with their own soundtracks, skippable, the other categories silent; then the sound comes back,
// the screen goes and the main menu follows.
TEST_F(OpeningMovieTest, PlaysTheListPassingOverAMissingMovieThenTheMainMenu) {
    Lists({kMovies[0], kMovies[1], kMovies[2]}, {kSounds[0], kSounds[1], kSounds[2]});
    FakeMovie* first = Movie(kMovies[0]);
    FakeMovie* third = Movie(kMovies[2]);
    GUIOpeningMovie* screen = Start();
    EXPECT_TRUE(Silenced(1.0f));
    ASSERT_EQ(screen->GetCurrentMovie(), first);
    EXPECT_EQ(first->starts, 1);
    EXPECT_EQ(first->rate, eMovieRateFull);
    EXPECT_EQ(first->soundtrack, DataUnitID(kSounds[0]));
    EXPECT_TRUE(first->IsSkippable());
    first->OneSecondLeft();
    EXPECT_EQ(m_pDb->prefetched, std::vector<int>{kMovies[1]});

    m_pDb->Finish();
    EXPECT_EQ(first->references, 0) << "the screen's reference went back";
    Frames(1);
    ASSERT_EQ(screen->GetCurrentMovie(), third);
    EXPECT_EQ(third->soundtrack, DataUnitID(kSounds[2]));
    EXPECT_EQ(m_pDb->asked, (std::vector<int>{kMovies[0], kMovies[1], kMovies[2]}));
    EXPECT_TRUE(Silenced(1.0f));

    m_pDb->Finish();
    Frames(1);
    EXPECT_TRUE(Silenced(0.0f));
    EXPECT_TRUE(Queued(GUIOpeningMovie::kEventMainMenu));
    Frames(2);
    EXPECT_TRUE(AtMainMenu());
    EXPECT_EQ(Openings(), 0) << "the opening screen is gone";
}

// Any command skips the movie playing (its end then starts the next); after the last the other
// categories are audible again. A template without movies goes to the main menu at once.
TEST_F(OpeningMovieTest, AnyCommandSkipsAndAnEmptyListGoesStraightToTheMenu) {
    Lists({kMovies[0], kMovies[2]}, {kSounds[0]});
    FakeMovie* first = Movie(kMovies[0]);
    FakeMovie* second = Movie(kMovies[2]);
    GUIOpeningMovie* screen = Start();
    for (int command : {eGUICmdSelect, eGUICmdUp}) {
        FakeMovie* playing = command == eGUICmdSelect ? first : second;
        ASSERT_EQ(screen->GetCurrentMovie(), playing);
        EXPECT_TRUE(screen->ProcessInput(command));
        EXPECT_EQ(playing->stops, 1);
        m_pDb->Finish();
        Frames(1);
    }
    EXPECT_EQ(second->soundtrack, DataUnitID(0)) << "no soundtrack listed for it";
    EXPECT_TRUE(Silenced(0.0f));
    Frames(2);
    EXPECT_TRUE(AtMainMenu());

    g_pGUIManager->RemoveAllScreens();
    g_GameEvents.DeleteAll();
    g_iGUIMainMenus = 0;
    Lists({}, {});
    Start();
    Frames(2);
    EXPECT_TRUE(AtMainMenu());
    EXPECT_TRUE(Silenced(0.0f));
}

// The cancel command removes the screen while its movie plays: the movie is stopped and calls no
// one when it ends, the sound comes back and the main menu still follows.
TEST_F(OpeningMovieTest, CancelledWhileAMoviePlaysReachesNoRemovedScreen) {
    Lists({kMovies[0], kMovies[1]}, {kSounds[0], kSounds[1]});
    FakeMovie* first = Movie(kMovies[0]);
    Movie(kMovies[1]);
    GUIOpeningMovie* screen = Start();
    ASSERT_EQ(screen->GetCurrentMovie(), first);
    ASSERT_TRUE(screen->CanCancel());
    g_pGUIManager->Remove(screen);
    EXPECT_EQ(first->stops, 1);
    EXPECT_FALSE(first->HasCallback());
    EXPECT_EQ(first->references, 0);
    EXPECT_TRUE(Silenced(0.0f));
    m_pDb->Finish();  // the stopped movie's end reaches nothing
    Frames(3);
    EXPECT_TRUE(AtMainMenu());
    EXPECT_EQ(first->starts, 1);
    EXPECT_EQ(m_pDb->asked.size(), 1u) << "no later movie starts";
}

}  // namespace openingmovietest_cpp
}  // namespace
