// The game flow without the front end: the game events, the engine hooks' answers, the level
// start's template walk and the sine table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/Core/FileManager.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/Parameters.h"
#include "Engine/World/QFLObject.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Flow/GameQFLInterface.h"
#include "Shared/DataResource.h"
#include "support/IopTestSupport.h"

namespace {
namespace gameflowtest_cpp {

TEST(GameHooks, AnswersOfTheEngineHooks) {
    EXPECT_STREQ(qfl.GetName(), "fennick");
    char version[8] = {};
    qfl.Version(version);
    EXPECT_STREQ(version, "442");
    EXPECT_EQ(qfl.HandleGameKeyDown(5), 1);
    EXPECT_EQ(qfl.HandleGameKeyUp(5), 1);
    EXPECT_EQ(qfl.StartTambleFader(), -1);  // no scripted-scene fader in a level without properties
    EXPECT_EQ(qfl.UpdateGameMiscellany(), 0);
    EXPECT_EQ(qfl.UpdateGameEventQueue(), 0);

    // Without a loading meter: completion after a recorded load makes the world visible, and only
    // then.
    const int mode = g_EngineInterface.GetMode();
    g_EngineInterface.EnterMode(5);
    EXPECT_EQ(qfl.LevelLoadProgress(eProgressComplete, 1.0f), 0);
    EXPECT_EQ(g_EngineInterface.GetMode(), 5);
    EXPECT_EQ(qfl.LevelLoadProgress(eProgressLoadingSavedGame, 0.0f), 0);
    EXPECT_EQ(qfl.LevelLoadProgress(eProgressObjects, 0.5f), 0);
    EXPECT_EQ(g_EngineInterface.GetMode(), 5);
    EXPECT_EQ(qfl.LevelLoadProgress(eProgressComplete, 1.0f), 0);
    EXPECT_EQ(g_EngineInterface.GetMode(), 7);
    g_EngineInterface.EnterMode(mode);
    g_GameState.SetPendingPauseMode(false, false);
    g_GameState.DecrementPendingPauseCount();
    g_GameState.Pause(false, false);
}

// A paused frame runs the camera and lets it detect, so that it keeps working while the world
// stands still; a pause that only waits for data (the level's warm-up, a load) runs it not, and
// neither does a frame of play here (the object manager runs it then).
TEST(GameHooks, APausedFrameRunsTheCameraAndAWaitForDataDoesNot) {
    struct Counted : QFLObject {
        using QFLObject::QFLObject;
        int Run() override { return ++runs, 0; }
        int Detect() override { return ++detects, 0; }
        int runs = 0, detects = 0;
    };
    Object camera;
    Counted counted(&camera);
    camera.SetQFLObject(&counted);
    Object* const before = g_ObjectManager.GetCameraObject();
    g_ObjectManager.SetCameraObject(&camera);
    struct Step {
        const char* what;
        void (*set)();
        int runs;
    } steps[] = {
        {"playing", [] { g_GameState.Pause(false, false); }, 0},
        {"paused", [] { g_GameState.Pause(true, false); }, 1},
        {"paused again", [] {}, 2},
        {"waiting for data", [] { g_GameState.PauseUntilNonePending(); }, 2},
        {"paused once the data came", [] { g_GameState.Pause(false, false), g_GameState.Pause(true, false); },
         3},
    };
    for (const Step& s : steps) {
        s.set();
        EXPECT_EQ(qfl.UpdateGameMiscellany(), 0);
        EXPECT_EQ(counted.runs, s.runs) << s.what;
        EXPECT_EQ(counted.detects, s.runs) << s.what;
    }
    g_GameState.Pause(false, false);
    g_ObjectManager.SetCameraObject(before);
    camera.SetQFLObject(NullQFLObject::Get());
}

TEST(GameHooks, TemplatesWithoutAStandardMaterialAreRefused) {
    TemplateDataBase empty;
    ErrorSink::Clear();
    EXPECT_EQ(qfl.ProcessTemplateDatabase(empty), 1);
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"No default material properties found."});
}

// The fog follows the sky's depth up to the level's limit; a saved game's level starts restored,
// or as entered when a transition is under way.
TEST(GameHooks, FogDepthAndTheStartOfASavedGamesLevel) {
    auto* block = new TemplateParameters;
    block->AddParams(109);
    // The values come from the heap as they are: a level file would fill every one. Left as
    // found, the default material could read -1 from an earlier test's memory.
    for (int i = 0; i < 109; ++i) *block->GetPointer(i, -1) = 0;
    *block->GetPointer(86, -1) = 30;  // MaxFogDepth
    ParamClass properties(block);
    g_GameState.SetLevelParams(&properties);
    const auto band = [] {
        const FogParams* fog = g_GameState.GetFogParams();
        return fog->fFogBand / fog->fFogEnd;
    };
    ChangeFogDepth(100.0f, 0.5f, false);
    EXPECT_EQ(g_GameState.GetViewDepth(), 30.0f);
    EXPECT_FLOAT_EQ(band(), 0.5f);
    ChangeFogDepth(100.0f, 0.25f, true);
    EXPECT_EQ(g_GameState.GetViewDepth(), 100.0f);
    EXPECT_FLOAT_EQ(band(), 0.25f);

    // This level has no camera: only a level entered through a transition asks for one. The level
    // start looks for the front end's interface, which this test has not: those messages aside
    // (the database's path starts with the device an earlier test may have left set).
    const auto levelErrors = [] {
        std::vector<std::string> errors;
        for (const std::string& e : ErrorSink::Take())
            if (e.find("/Common/Interface/Interface.db!") == std::string::npos &&
                e != "No Interface Class Found!")
                errors.push_back(e);
        return errors;
    };
    // Each load reads the library's globals record a save wrote.
    DataResource saved(eDataResourceWrite, 0, 256, false);
    EXPECT_EQ(qfl.SaveGameData(&saved), 1);
    std::vector<unsigned char> record(saved.Lock(), saved.Lock() + saved.BytesWritten());
    saved.Unlock();
    const auto load = [&] {
        DataResource in(eDataResourceRead, 0, record.data(), static_cast<unsigned int>(record.size()), false);
        return qfl.LoadGameData(&in, nullptr);
    };
    g_eGameStatus = 0;
    ErrorSink::Clear();
    g_GameState.SetTransitioning(true);
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(levelErrors(), std::vector<std::string>{"No camera object exists in this level!"});
    EXPECT_EQ(g_eGameStatus, 0);
    g_GameState.SetTransitioning(false);
    EXPECT_EQ(load(), 1);
    EXPECT_TRUE(levelErrors().empty());
    EXPECT_EQ(g_eGameStatus, 2);
    g_eGameStatus = 0;
    // A record cut short fails the load.
    record.pop_back();
    EXPECT_EQ(load(), 0);
    levelErrors();
    g_eGameStatus = 0;

    g_GameState.SetLevelParams(nullptr);
    ChangeFogDepth(20.0f, 0.5f, false);  // without level properties the band is 6
    EXPECT_EQ(g_GameState.GetViewDepth(), 20.0f);
    EXPECT_FLOAT_EQ(band(), 0.3f);
    g_GameState.SetViewDepth(16.0f, 6.0f);
    delete block;
}

TEST(GameEvents, EveryNumberDoesWhatItNames) {
    testsupport::TempDisc disc;
    testsupport::BootIop(disc.Root());
    g_pFileManager->SetInstallDirectory("cdrom0:/");
    const auto run = [](unsigned int type, const char* data = nullptr) {
        return g_GameEvents.ProcessEvent(type, const_cast<char*>(data),
                                         data ? unsigned(std::strlen(data) + 1) : 0);
    };
    // 4 pauses, a second 4 changes nothing, 5 resumes.
    EXPECT_EQ(run(4), 0);
    EXPECT_TRUE(g_GameState.IsGamePaused());
    EXPECT_EQ(run(4), 0);
    EXPECT_TRUE(g_GameState.IsGamePaused());
    EXPECT_EQ(run(5), 0);
    EXPECT_FALSE(g_GameState.IsGamePaused());

    // 0 and 6 leave a running game, and so does 3 with neither a pause menu nor a quit box to
    // show; a second quit finds nothing to leave.
    for (unsigned int type : {0u, 6u, 3u}) {
        g_eGameStatus = 2;
        std::strcpy(szLevelFile, "Levels/Old.lvl");
        EXPECT_EQ(run(type), 0);
        EXPECT_EQ(g_eGameStatus, 3) << type;
        EXPECT_STREQ(szLevelFile, "") << type;
        EXPECT_EQ(run(6), 0);
        EXPECT_EQ(g_eGameStatus, 3);
    }
    // Freeing the level starts the warm-up's wait; nothing is pending here.
    g_GameState.Pause(false, false);

    // 1 starts the level it names, or with no data the one already chosen, made a full path.
    ErrorSink::Clear();
    EXPECT_EQ(run(1, "cdrom0:/Levels/None.lvl"), 0);
    EXPECT_STREQ(szLevelFile, "cdrom0:/Levels/None.lvl");
    EXPECT_EQ(ErrorSink::Take().at(0), "Unable to open level file \"cdrom0:/Levels/None.lvl\"");
    std::strcpy(szLevelFile, "Levels/Chosen.lvl");
    EXPECT_EQ(run(1), 0);
    EXPECT_STREQ(szLevelFile, "cdrom0:/Levels/Chosen.lvl");
    EXPECT_EQ(ErrorSink::Take().at(0), "Unable to open level file \"cdrom0:/Levels/Chosen.lvl\"");
    // A failed start leaves no load behind whose completion would show the world.
    const int mode = g_EngineInterface.GetMode();
    g_EngineInterface.EnterMode(5);
    EXPECT_EQ(qfl.LevelLoadProgress(eProgressComplete, 1.0f), 0);
    EXPECT_EQ(g_EngineInterface.GetMode(), 5);
    g_EngineInterface.EnterMode(mode);
    g_GameState.Pause(false, false);

    // The rest change nothing (9, 10 and 11 with no transition or load-save screen to act on).
    g_eGameStatus = 1;
    for (unsigned int type : {2u, 7u, 8u, 9u, 10u, 11u, 12u, 500u}) {
        EXPECT_EQ(run(type), 0);
        EXPECT_EQ(g_eGameStatus, 1) << type;
        EXPECT_FALSE(g_GameState.IsGamePaused()) << type;
    }
    EXPECT_TRUE(ErrorSink::Take().empty());
    szLevelFile[0] = 0;
    g_eGameStatus = 0;
    sdk::iop::Shutdown();
}

// The table's index of a negative angle was negative too: the look-up read before the table.
TEST(SineTable, EveryAngleReadsInsideTheTable) {
    EXPECT_EQ(g_Trig[900], 114.59157f);
    int quarter;
    std::memcpy(&quarter, &g_Trig[903], 4);
    EXPECT_EQ(quarter, 180);
    // Within two half-degree steps of the true value (a negative angle's index is cut towards 0).
    for (int i = -540; i <= 540; ++i) {
        const float a = static_cast<float>(i) * 0.037f;
        EXPECT_NEAR(TrigSin(a), std::sin(a), 0.0175f) << a;
        EXPECT_NEAR(TrigCos(a), std::cos(a), 0.0175f) << a;
    }
}

}  // namespace gameflowtest_cpp
}  // namespace
