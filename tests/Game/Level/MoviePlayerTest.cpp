// The movie player object over a movie database of the test's own, whose movie records what it is
// told and reports its callbacks when the test says: both render methods, the screen's geometry,
// the game's pause, sound and engine mode around a movie, the death movie, and a movie that is
// not there.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/MovieDataBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Core/GameEvents.h"
#include "Game/Level/MoviePlayer.h"
#include "support/GameObjectTestSupport.h"

namespace {
namespace movieplayertest_cpp {

// A movie that keeps what it was told; its textures are real unique textures.
class FakeMovie : public Movie {
public:
    FakeMovie(uint32_t columns, uint32_t rows) : Movie(0x260001, true), columns_(columns), rows_(rows) {
        SetState(eDataUnitValid);
    }
    int Load() override { return 0; }
    bool Start(EMovieRate rate, DataUnitID soundtrack) override {
        started = true;
        this->rate = rate;
        this->soundtrack = soundtrack;
        return true;
    }
    void Stop() override { ++stops; }
    bool GetTextures(MovieTextures* t) override {
        t->m_dwColumns = columns_;
        t->m_dwRows = rows_;
        t->m_ppTextures = new Texture*[columns_ * rows_];
        for (uint32_t i = 0; i < columns_ * rows_; ++i)
            t->m_ppTextures[i] = g_Texturedb.CreateUniqueTexture(16, 16, 32, 4, nullptr);
        return true;
    }
    void ReleaseTextures(MovieTextures* t) override {
        for (uint32_t i = columns_ * rows_; i-- > 0;) t->m_ppTextures[i]->Release(0);
        delete[] t->m_ppTextures;
        t->m_ppTextures = nullptr;
        ++releasedTextures;
    }
    bool Update() override { return true; }
    int Release(int) override { return --references; }
    int AddReference() override { return ++references; }
    void Tell(EMovieCallbackCode code) { m_pCallback(m_pCallbackData, code); }
    Callback GetCallback() const { return m_pCallback; }

    bool started = false;
    EMovieRate rate = eMovieRateFull;
    DataUnitID soundtrack = 0;
    int stops = 0, releasedTextures = 0, references = 1;

private:
    uint32_t columns_, rows_;
};

class FakeMovieDataBase : public MovieDataBase {
public:
    Movie* GetMovieFromId(int id) override {
        asked.push_back(id);
        return movie;
    }
    Movie* movie = nullptr;
    std::vector<int> asked;
};

// Counts the messages it is sent.
class Listener : public QFLObject {
public:
    explicit Listener(Object* o) : QFLObject(o) {}
    int ReceiveMessage(Param_Message* m) override {
        got.push_back(m->message->GetMsgValue());
        return 0;
    }
    std::vector<unsigned int> got;
};

constexpr unsigned int kPlay = 1, kAlmost = 33, kDone = 34;
constexpr int kMovieId = 0x260001, kSoundId = 0x180007;

class MoviePlayerTest : public gametest::GameObjectTest {
protected:
    void SetUp() override {
        gametest::GameObjectTest::SetUp();
        ErrorSink::Clear();
        m_pDb = std::make_unique<FakeMovieDataBase>();
        g_pMoviedb = m_pDb.get();
        g_pEngineInterface->EnterMode(3);  // world view and GUI
    }
    void TearDown() override {
        g_pMoviedb = &g_Moviedb;
        for (auto& p : m_Players) p->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Players.clear();
        m_Listeners.clear();
        m_movie.reset();
        // The stand-in database took the movie type's place in the manager: it goes back to the
        // engine's.
        m_pDb.reset();
        DatabaseManager::RegisterDataCache(eDataTypeVideo, &g_Moviedb);
        g_GameState.Pause(false, false);
        g_pEngineInterface->EnterMode(3);
        gametest::GameObjectTest::TearDown();
    }
    MoviePlayer* Make(int render, uint32_t columns = 4, uint32_t rows = 2,
                      const ObjInitParams* init = nullptr, int fade = 0) {
        m_movie = std::make_unique<FakeMovie>(columns, rows);
        m_pDb->movie = m_movie.get();
        const int row = Row(MoviePlayer::kClassId);
        SetParam(row, MoviePlayer::Def::Movie, kMovieId);
        SetParam(row, MoviePlayer::Def::Sound, kSoundId);
        SetParam(row, MoviePlayer::Def::Render, render);
        SetParam(row, MoviePlayer::Def::FrameRate, 2);
        SetParam(row, MoviePlayer::Def::Fade, fade);
        SetParam(row, MoviePlayer::Def::FadeColor, 0x204060);
        SetParam(row, MoviePlayer::Def::MsgAlmost, static_cast<int>(kAlmost));
        SetParam(row, MoviePlayer::Def::MsgDone, static_cast<int>(kDone));
        Object* o = gametest::GameObjectTest::Make(row);
        m_Players.push_back(std::make_unique<MoviePlayer>(o));
        o->SetQFLObject(m_Players.back().get());
        m_Players.back()->Initialize(init);
        Object* ear = gametest::GameObjectTest::Make(Row(StaticObjectDef::kClassId));
        m_Listeners.push_back(std::make_unique<Listener>(ear));
        ear->SetQFLObject(m_Listeners.back().get());
        o->GetLinks().AddLink(ear);
        return m_Players.back().get();
    }
    static void Send(MoviePlayer* p, unsigned int number) {
        GameMessage m(number, nullptr);
        g_pMessage->Message(nullptr, p->GetEngineObject(), &m, sizeof m, 7);
    }
    static bool Silenced(float expected) {
        for (SOUNDCAT c : {eSoundCatEffect, eSoundCatAmbient, eSoundCatMusic, eSoundCatGUI})
            if (g_pSounddb->GetMasterAttenuation(c) != expected) return false;
        return g_pSounddb->GetMasterAttenuation(eSoundCatMovie) == 0.0f;
    }

    std::unique_ptr<FakeMovieDataBase> m_pDb;
    std::unique_ptr<FakeMovie> m_movie;
    std::vector<std::unique_ptr<MoviePlayer>> m_Players;
    std::vector<std::unique_ptr<Listener>> m_Listeners;
};

TEST_F(MoviePlayerTest, FullScreenPausesSilencesAndPutsEverythingBack) {
    MoviePlayer* p = Make(MoviePlayer::kMethodFullScreen, 4, 2, nullptr, 1);
    Send(p, kPlay);
    ASSERT_EQ(p->GetMovie(), m_movie.get());
    EXPECT_EQ(m_pDb->asked, std::vector<int>{kMovieId});
    EXPECT_TRUE(m_movie->started);
    EXPECT_EQ(m_movie->rate, eMovieRate20);
    EXPECT_EQ(m_movie->soundtrack, DataUnitID(kSoundId));
    EXPECT_TRUE(m_movie->IsSkippable());  // the registry's default
    EXPECT_FLOAT_EQ(m_movie->GetFadeTime(), 1.0f);
    EXPECT_TRUE(g_GameState.IsGamePaused());
    EXPECT_TRUE(Silenced(1.0f));
    EXPECT_EQ(g_pEngineInterface->GetMode(), 1);
    m_movie->Tell(eMovieOneSecondLeft);
    EXPECT_EQ(m_Listeners[0]->got, std::vector<unsigned int>{kAlmost});
    m_movie->Tell(eMovieFinished);
    EXPECT_EQ(p->GetMovie(), nullptr);
    EXPECT_EQ(m_movie->references, 0);  // the database's reference went back
    EXPECT_EQ(m_Listeners[0]->got, (std::vector<unsigned int>{kAlmost, kDone}));
    EXPECT_FALSE(g_GameState.IsGamePaused());
    EXPECT_TRUE(Silenced(0.0f));
    EXPECT_EQ(g_pEngineInterface->GetMode(), 3);
    EXPECT_TRUE(g_GameState.IsPendingPauseMode());
}

TEST_F(MoviePlayerTest, ObjectSurfaceShowsTheTilesInAGridAndTheCameraComesBack) {
    Object* camera = gametest::GameObjectTest::Make(Row(StaticObjectDef::kClassId));
    g_ObjectManager.SetCameraObject(camera);
    camera->SetPosition(VECTOR3D(5, 6, 7));
    MoviePlayer* p = Make(MoviePlayer::kMethodObjectSurface, 4, 2);
    p->GetEngineObject()->SetPosition(VECTOR3D(100, 0, 0));
    Send(p, kPlay);
    EXPECT_EQ(g_pEngineInterface->GetMode(), 3) << "the screen stays in view";
    Model* m = p->GetEngineObject()->GetModel();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetNumVertices(), 5 * 3);
    EXPECT_EQ(m->GetNumPolygons(), 16);
    ASSERT_EQ(m->GetMaterials().Size(), 8);
    float w = 0, h = 0;
    MoviePlayer::ScreenSize(4, 2, g_pDisplay ? g_pDisplay->GetWidth() : 640,
                            g_pDisplay ? g_pDisplay->GetHeight() : 448, &w, &h);
    EXPECT_FLOAT_EQ(m->GetVertices()[0].x, -w / 2);
    EXPECT_FLOAT_EQ(m->GetVertices()[0].y, h / 2);
    EXPECT_FLOAT_EQ(m->GetVertices()[14].x, w / 2);
    // Material r x C + c shows the tile of column c, row r (the movie's list is column-major).
    const MovieTextures& t = p->GetMovieTextures();
    EXPECT_EQ(m->GetMaterials().GetTextureId(1 * 4 + 3), t.m_ppTextures[3 * 2 + 1]->GetID());
    const POLYGON& second = m->GetPolygons()[1];
    EXPECT_EQ(second.m_awVertex[0], 1);
    EXPECT_EQ(second.m_awVertex[1], 6);
    EXPECT_EQ(second.m_awVertex[2], 5);
    EXPECT_EQ(second.m_wFlags, POLYGON::kTwoSided);
    m->Release(0);
    EXPECT_NE(camera->GetFrame().position.z, 7.0f);  // moved in front of the screen
    m_movie->Tell(eMovieFinished);
    EXPECT_EQ(m_movie->releasedTextures, 1);
    EXPECT_EQ(camera->GetFrame().position.x, 5.0f);
    EXPECT_EQ(camera->GetFrame().position.z, 7.0f);
    EXPECT_EQ(p->GetEngineObject()->GetModelID(), DataUnitID(0));
    EXPECT_EQ(m_Listeners[0]->got, std::vector<unsigned int>{kDone});
    g_ObjectManager.SetCameraObject(nullptr);
}

TEST(MoviePlayerGeometry, TheLargestGridOfSquareTilesAndTheCameraDistance) {
    struct Case {
        int columns, rows;
        float w, h;
    };
    // 640 x 448: D = 6400, E = 4480.
    const Case cases[] = {
        {4, 2, 6400.0f, 3200.0f}, {2, 3, 2.0f * 4480.0f / 3.0f, 4480.0f}, {40, 28, 6400.0f, 4480.0f}};
    for (const Case& c : cases) {
        float w = 0, h = 0;
        MoviePlayer::ScreenSize(c.columns, c.rows, 640, 448, &w, &h);
        EXPECT_NEAR(w, c.w, 0.01f);
        EXPECT_NEAR(h, c.h, 0.01f);
    }
    EXPECT_NEAR(MoviePlayer::CameraDistance(6400.0f, 640, 60.0f), 4988.3f, 0.5f);
    EXPECT_NEAR(MoviePlayer::CameraDistance(2986.67f, 640, 60.0f),
                0.45f * 6400.0f * 6400.0f / 2986.67f / std::tan(30.0f * 0.0174533f), 0.5f);
}

TEST_F(MoviePlayerTest, APlayMessageDuringAPendingPauseWaitsForItsEnd) {
    MoviePlayer* p = Make(MoviePlayer::kMethodFullScreen);
    g_GameState.SetPendingPauseMode(true, false);
    Send(p, kPlay);
    EXPECT_FALSE(m_movie->started);
    EXPECT_EQ(p->GetEngineObject()->RunState(), Object::kRunAlways);
    p->Run();
    EXPECT_FALSE(m_movie->started) << "still pending";
    while (g_GameState.GetPendingPauseCount() > 0) g_GameState.DecrementPendingPauseCount();
    p->Run();
    EXPECT_TRUE(m_movie->started);
    EXPECT_EQ(p->GetEngineObject()->RunState(), 0u);
}

TEST_F(MoviePlayerTest, TheDeathMovieEndsInTheMainMenu) {
    ObjInitParams init;
    int word = 1;
    init.SetParamType(MoviePlayer::kDeathMovieParamType);
    init.pTypeData = &word;
    MoviePlayer* p = Make(MoviePlayer::kMethodFullScreen, 4, 2, &init);
    EXPECT_TRUE(p->QuitsToMenuWhenDone());
    const int eventsBefore = g_GameEvents.Size();
    Send(p, kPlay);
    m_movie->Tell(eMovieFinished);
    EXPECT_EQ(g_GameEvents.Size(), eventsBefore + 1);
    EXPECT_NE(g_GameEvents.GetQueuedEventByType(6), nullptr);
    EXPECT_EQ(g_pEngineInterface->GetMode(), 1) << "the engine mode stays for the menu";
    EXPECT_FALSE(g_GameState.IsPendingPauseMode());
    EXPECT_EQ(m_Listeners[0]->got, std::vector<unsigned int>{kDone});
}

TEST_F(MoviePlayerTest, NoMovieToPlayIsReportedAndTheGameGoesOn) {
    MoviePlayer* p = Make(MoviePlayer::kMethodFullScreen);
    m_pDb->movie = nullptr;  // another movie is current
    Send(p, kPlay);
    EXPECT_EQ(p->GetMovie(), nullptr);
    EXPECT_FALSE(g_GameState.IsGamePaused());
    EXPECT_TRUE(Silenced(0.0f));
    EXPECT_EQ(g_pEngineInterface->GetMode(), 3);
    EXPECT_EQ(m_Listeners[0]->got, std::vector<unsigned int>{kDone});
    EXPECT_FALSE(ErrorSink::Take().empty());
}

TEST_F(MoviePlayerTest, AnUnknownRenderMethodIsReportedAndPlaysFullScreen) {
    MoviePlayer* p = Make(7);
    Send(p, kPlay);
    EXPECT_TRUE(m_movie->started);
    EXPECT_EQ(p->GetMovieTextures().m_ppTextures, nullptr);
    EXPECT_EQ(g_pEngineInterface->GetMode(), 1);
    const auto errors = ErrorSink::Take();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("Invalid Movie Render Method"), std::string::npos);
    m_movie->Tell(eMovieFinished);
}

}  // namespace movieplayertest_cpp
}  // namespace
