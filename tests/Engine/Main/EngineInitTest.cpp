// Engine initialisation, its failure table, the display's mode and console, freeing a level and
// the shutdown order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ConsoleSdk/Deci2/Deci2.h"
#include "Engine/Main/EngineTestSupport.h"
#include "support/IopTestSupport.h"

namespace {
namespace engineinittest_cpp {

using namespace enginetest;

// The alerts the development host received, as {title, text, flags}.
struct Alert {
    std::string title, text;
    uint32_t flags;
};

class AlertRecorder {
public:
    AlertRecorder() { Install(); }
    ~AlertRecorder() { sdk::deci2::RemoveHost(); }
    // Collects the last request and gets ready for the next.
    void Collect() {
        if (sdk::deci2::RequestCount() > seen) {
            std::vector<uint8_t> r = sdk::deci2::LastRequest();
            const char* title = reinterpret_cast<const char*>(r.data() + 12);
            std::string t = title;
            std::string text = title + t.size() + 1;
            alerts.push_back({t, text, testsupport::Word(r, 12 + t.size() + 1 + text.size() + 1)});
            seen = sdk::deci2::RequestCount();
        }
    }
    std::vector<Alert> alerts;

private:
    void Install() {
        sdk::deci2::HostScript host;
        host.reply = sdk::deci2::AnswerReply(1);
        sdk::deci2::InstallHost(host);
        seen = sdk::deci2::RequestCount();
    }
    int seen = 0;
};

struct EngineInitFailure : EngineTest {
    int InitCollecting() {
        testing::internal::CaptureStderr();
        int result = Init(false);
        stderrText = testing::internal::GetCapturedStderr();
        alerts.Collect();
        return result;
    }
    AlertRecorder alerts;
    std::string stderrText;
};

TEST_F(EngineInitFailure, LoaderFailureEndsWithItsCodeAndNoAlert) {
    services.loaderResult = -3;
    EXPECT_EQ(InitCollecting(), -3);
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_EQ(Count("CreateDisplay"), 0);
    EXPECT_EQ(Count("qfl.StartGame"), 0);
}

// Library failures: the code OpenGameQFL gives, and the alert that shows.
TEST_F(EngineInitFailure, LibraryFailuresAllEndInMinusFive) {
    const struct {
        const char* name;
        int alert;  // 0: none
    } cases[] = {
        {"ZANT.qfl", 46},  // not registered: -3
        {"", 47},          // nothing picked: -4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        alerts.alerts.clear();
        std::strcpy(g_tszQFLFile, c.name);
        EXPECT_EQ(InitCollecting(), -5);
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].title, "Error");
        EXPECT_EQ(alerts.alerts[0].text,
                  "Something bad happended during initialization\nError Code: " + std::to_string(c.alert));
        EXPECT_EQ(alerts.alerts[0].flags, 0x204u);
        EXPECT_NE(stderrText.find("Error Code: " + std::to_string(c.alert)), std::string::npos);
        EXPECT_EQ(pQFL, nullptr);
        EXPECT_EQ(Count("qfl.StartGame"), 0);
        EXPECT_EQ(g_pDisplay, nullptr);
        EXPECT_EQ(Count("display.delete"), 1);
        ResetEngine();
    }
}

TEST_F(EngineInitFailure, DisplayFailuresShowTheirAlertAndLeaveNoDisplay) {
    const struct {
        int init, find, lowest;
        int alert;
        int setModeTries;
    } cases[] = {
        {1, 2, 9, 48, 0},   // Initialize fails
        {0, -1, 9, 49, 0},  // no mode found
        {0, 3, -1, 48, 4},  // no mode down to index 0 can be set: 3, 2, 1, 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alert * 10 + c.setModeTries);
        g_log.clear();
        alerts.alerts.clear();
        services.displayTemplate.initResult = c.init;
        services.displayTemplate.findResult = c.find;
        services.displayTemplate.lowestWorkingMode = c.lowest;
        EXPECT_EQ(InitCollecting(), -12);
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].text,
                  "Something bad happended during initialization\nError Code: " + std::to_string(c.alert));
        int tries = 0;
        for (const std::string& call : g_log) tries += call.rfind("display.SetMode", 0) == 0;
        EXPECT_EQ(tries, c.setModeTries);
        EXPECT_EQ(g_pDisplay, nullptr);
        EXPECT_EQ(g_pRender, nullptr);
        EXPECT_EQ(Count("display.delete"), 1);
        EXPECT_EQ(Count("render.delete"), 1);
        EXPECT_EQ(Count("qfl.StartGame"), 0);
        ResetEngine();
    }
}

TEST_F(EngineInitFailure, InputInflateAndGameStartFailuresEndInMinusSix) {
    // Input: display and renderer deleted, game not started.
    services.inputResult = false;
    EXPECT_EQ(InitCollecting(), -6);
    EXPECT_EQ(ErrorSink::Take(), (std::vector<std::string>{"Input initialization failed"}));
    EXPECT_EQ(g_pDisplay, nullptr);
    EXPECT_EQ(g_pRender, nullptr);
    EXPECT_EQ(Count("qfl.StartGame"), 0);
    EXPECT_EQ(Count("InitializeInflateStream"), 0);
    ResetEngine();

    // The inflate stream: the game is not started either.
    services.inputResult = true;
    services.inflateResult = -2;
    g_log.clear();
    EXPECT_EQ(InitCollecting(), -6);
    EXPECT_EQ(Count("InitializeInflateStream"), 1);
    EXPECT_EQ(Count("qfl.StartGame"), 0);
    EXPECT_EQ(g_pDisplay, nullptr);
    EXPECT_EQ(g_pRender, nullptr);
    ResetEngine();

    // The game's start: display and renderer deleted, and the debug text made before it (no close
    // follows to free it).
    services.inflateResult = 0;
    g_FakeQFL.startResult = -1;
    g_log.clear();
    EXPECT_EQ(InitCollecting(), -6);
    EXPECT_EQ(ErrorSink::Take(), (std::vector<std::string>{"QFL initialization failed!"}));
    EXPECT_EQ(Count("qfl.StartGame"), 1);
    EXPECT_EQ(g_pDisplay, nullptr);
    EXPECT_EQ(g_pRender, nullptr);
    EXPECT_EQ(g_Debug.GetObjectDebugOutput(), nullptr);
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(EngineTest, InitialisesInOrderAndStartsTheGame) {
    EXPECT_EQ(Init(false), 0);
    const std::vector<std::string> order = {"loader.Initialize",
                                            "EngineInitStats",
                                            "CreateDisplay",
                                            "display.Initialize",
                                            "display.FindMode",
                                            "display.SetMode 0",
                                            "InputDeviceManager::Initialize",
                                            "InputProcessor::Initialize",
                                            "InitializeInflateStream",
                                            "qfl.StartGame"};
    int at = -1;
    for (const std::string& step : order) {
        int found = Find(step, at + 1);
        ASSERT_GT(found, at) << step;
        at = found;
    }
    EXPECT_EQ(pQFL, &g_FakeQFL);
    EXPECT_EQ(g_pRender, services.renderer);  // a renderer already there is kept
    EXPECT_EQ(iEngineMode, 1);
    EXPECT_EQ(g_pRsrcCache->GetMemoryLimit(), 2097152u);
    EXPECT_EQ(g_Settings.graphics.dwFlags & 1u, 1u);
    // Outside text-console mode the console is killed.
    EXPECT_TRUE(g_Debug.GetOutput()->IsOutputKilled());
}

// The camera asks the landscape for its layer through the look-up start-up hands it; nothing else
// sets it.
TEST_F(EngineTest, StartUpGivesTheCameraItsLayerLookUp) {
    g_pCameraLayerLookup = nullptr;
    ASSERT_EQ(Init(false), 0);
    EXPECT_EQ(g_pCameraLayerLookup, &CameraLayerBelow);
}

TEST_F(EngineTest, ALoweredModeIsWrittenBackIntoTheSettings) {
    services.displayTemplate.findResult = 3;
    services.displayTemplate.lowestWorkingMode = 1;
    ASSERT_EQ(Init(false), 0);
    EXPECT_EQ(Count("display.SetMode 3"), 1);
    EXPECT_EQ(Count("display.SetMode 2"), 1);
    EXPECT_EQ(Count("display.SetMode 1"), 1);
    EXPECT_EQ(Count("display.SetMode 0"), 0);
    EXPECT_EQ(g_Settings.graphics.mode.iWidth, 640);
    EXPECT_EQ(g_Settings.graphics.mode.iHeight, 480);
    EXPECT_EQ(g_Settings.graphics.mode.iReserved, 1);
}

TEST_F(EngineTest, TheConsoleStaysOnInTextModeOrWithTheDeveloperBit) {
    g_Settings.dev.dwFlags = DevSettings::kKeepConsoleOn;
    ASSERT_EQ(Init(), 0);
    EXPECT_TRUE(g_Debug.GetOutput()->IsEnabled());
    EXPECT_FALSE(g_Debug.GetOutput()->IsOutputKilled());
}

TEST_F(EngineTest, ShutdownTakesTheEngineDownInOrder) {
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(EngineClose(), 0);
    const std::vector<std::string> order = {"EngineDisplayClosingStatistics",
                                            "qfl.EndGame",
                                            "display.FreeSurface",
                                            "RendererPS2::ClearRenderChains",
                                            "TemplateDataBase::Reset",
                                            "DatabaseManager::RemoveAll",
                                            "Cleanup_DataUnit_Heaps",
                                            "TextureDataBase::Reset",
                                            "Music::~Music",
                                            "SoundDataBase::Reset",
                                            "render.delete",
                                            "display.delete",
                                            "loader.delete",
                                            "InputDeviceManager::Terminate"};
    int at = -1;
    for (const std::string& step : order) {
        int found = Find(step, at + 1);
        ASSERT_GT(found, at) << step;
        at = found;
    }
    EXPECT_EQ(g_pDisplay, nullptr);
    EXPECT_EQ(g_pRender, nullptr);
    EXPECT_EQ(g_pMusic, nullptr);
    EXPECT_EQ(g_pRsrcCache, nullptr);
    EXPECT_EQ(prsrcloader, nullptr);
    EXPECT_EQ(pQFL, nullptr);
}

// A renderer whose destruction lets vertical blanks pass, as the kernel calls inside a real one's
// may: a flip thread still running would then show the waiting frame through it.
class BlankingRenderer : public FakeRenderer {
public:
    ~BlankingRenderer() override {
        flipThreadAtDelete = g_pdi ? g_pdi->GetFlipThread() : -1;
        for (int i = 0; i < 3; ++i) StepBlankAndSwitch();
        flipStateAfterBlanks = g_pdi ? g_pdi->GetFlipState() : -1;
    }
    static inline int flipThreadAtDelete = 0, flipStateAfterBlanks = 0;
};

// Ending the game with a finished frame waiting for its flip: the flip thread is gone before the
// renderer, so nothing shows a frame through a renderer being destroyed. Repeated, since the
// sanitizers caught it only now and then.
TEST_F(EngineTest, ShutdownWithAFlipPendingEndsTheFlipThreadBeforeTheRenderer) {
    SetDisplayMaker(nullptr);  // the console's display, its driver and flip thread
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto* renderer = new BlankingRenderer();
        services.renderer = renderer;
        g_pRender = renderer;
        ASSERT_EQ(Init(), 0);
        ASSERT_NE(g_pdi, nullptr);
        ASSERT_GE(g_pdi->GetFlipThread(), 0);
        StepBlankAndSwitch();
        g_pDisplay->UpdateFrame();
        ASSERT_EQ(g_pdi->GetFlipState(), 0);  // the frame waits for its blank
        BlankingRenderer::flipThreadAtDelete = BlankingRenderer::flipStateAfterBlanks = 99;
        ASSERT_EQ(EngineClose(), 0);
        EXPECT_EQ(BlankingRenderer::flipThreadAtDelete, -1);
        EXPECT_EQ(BlankingRenderer::flipStateAfterBlanks, 0);
        EXPECT_EQ(g_pdi, nullptr);
        EXPECT_EQ(g_pRender, nullptr);
        g_QFLHandler.Release();
        g_QFLHandler.RegisterCompiledInLibrary(g_FakeRegistration);
    }
}

TEST_F(EngineTest, FreeLevelDataStepsFollowTheFlags) {
    ASSERT_EQ(Init(), 0);
    const struct {
        unsigned int flags;
        bool collision, names, all;
    } cases[] = {{0, true, true, false},   {1, false, true, false}, {2, true, false, false},
                 {3, false, false, false}, {4, true, true, true},   {8, true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        g_log.clear();
        g_iFrameCounter = 12;
        EXPECT_EQ(g_EngineInterface.FreeLevelData(c.flags), 0);
        EXPECT_EQ(Count("Collide::Reset"), c.collision ? 1 : 0);
        EXPECT_EQ(Count("LoadSaveFileManager::FreeTransitionSaves"), c.collision ? 1 : 0);
        EXPECT_EQ(Count("EngineLoadSave::ClearLevelNames"), c.names ? 1 : 0);
        EXPECT_EQ(Count("TemplateDataBase::Reset"), c.all ? 1 : 0);
        EXPECT_EQ(Count("DataCache::FlushAll Animation"), c.all ? 1 : 0);
        EXPECT_EQ(Count("DataCache::FlushAll Model"), c.all ? 1 : 0);
        EXPECT_EQ(Count("TextureDataBase::FreeAll"), c.all ? 1 : 0);
        EXPECT_EQ(Count("LoadSaveFileManager::Reset"), c.all ? 1 : 0);
        EXPECT_EQ(Count("DatabaseManager::RemoveAll"), c.all ? 1 : 0);
        EXPECT_EQ(Count("DatabaseManager::ReleaseAllDatabases"), c.all ? 0 : 1);
        EXPECT_EQ(Count("ObjectManager::FreeAllObjects"), 1);
        EXPECT_EQ(Count("SoundDataBase::StopAll"), 1);
        // Every release ends in an eight-step warm-up with the game paused.
        EXPECT_EQ(g_iFrameCounter, 0);
        EXPECT_EQ(g_GameState.GetPendingPauseCount(), 8);
        EXPECT_TRUE(g_GameState.IsGamePaused());
        EXPECT_TRUE(g_GameState.IsWaitingForPending());
        g_GameState.Pause(false, false);
    }
}

// The whole release, service by service, in its order: every step is a call of the real service,
// so a step left out breaks the table.
TEST_F(EngineTest, FreeLevelDataReleasesEveryServiceInOrder) {
    ASSERT_EQ(Init(), 0);
    g_log.clear();
    ASSERT_EQ(g_EngineInterface.FreeLevelData(4), 0);
    const std::vector<std::string> expected = {
        "DMAChannel::SyncDMA",
        "DMAChannel::SyncDMA",
        "RendererPS2::ClearRenderChains",
        "RenderedResourceManager::ReleaseAllResources",
        "Collide::Reset",
        "LoadSaveFileManager::FreeTransitionSaves",
        "ParticleManager::Reset",
        "ShadowManager::Reset",
        "RendererBase::ReleaseAllHardwareTextures",
        "ObjectManager::FreeAllObjects",
        "RenderedResource::DeleteUnusedResources",
        "TemplateDataBase::Reset",
        "FreeTemplateBoundingHeap",
        "FreeTemplateParamHeap",
        "SequenceDataBase::StopAll",
        "DataCache::FlushAll Sequence",
        "LightManager::Reset",
        "Landscape::Reset",
        "DataCache::FlushAll Animation",
        "DataCache::FlushAll Model",
        "TextureDataBase::FreeAll",
        "DataCache::FlushAll Texture",
        "DataCache::FlushAll Lighting",
        "DataCache::FlushAll Waveform",
        "SoundDataBase::StopAll",
        "DataCache::FlushAll Sound",
        "EngineLoadSave::ClearLevelNames",
        "LoadSaveFileManager::Reset",
        "DataCache::FlushAll String",
        "DatabaseManager::RemoveAll",
        "Layer::FreeLinkNodeHeap",
        "OriginalObjectTable::Reset",
        "GameState::ResetState",
        "LinkTableClass::FreeAll",
        "RendererBase::FreeAlphaArrays",
        "Cleanup_DataUnit_Heaps",
        "ClothObject::CleanupMemoryHeaps",
        "Collide::ClearCollideSweepCache",
    };
    // What the services call among themselves (a database's removal flushes its units, the
    // game state's reset leaves the game mode) is theirs, not the release's.
    std::vector<std::string> steps;
    for (const std::string& call : g_log)
        if (std::find(expected.begin(), expected.end(), call) != expected.end()) steps.push_back(call);
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(camera.layer, -1);
}

// Freeing the level while the objects update would free the records under the update: it is
// refused and reported.
TEST_F(EngineTest, FreeLevelDataDuringTheObjectUpdateIsRefused) {
    ASSERT_EQ(Init(), 0);
    g_GameState.SetUpdatingObjects(true);
    EXPECT_EQ(g_EngineInterface.FreeLevelData(4), -1);
    g_GameState.SetUpdatingObjects(false);
    EXPECT_EQ(
        ErrorSink::Take(),
        (std::vector<std::string>{"ERROR!!! FreeLevelData called during object update - WILL CRASH!\n"}));
    EXPECT_EQ(Count("ObjectManager::FreeAllObjects"), 0);
    EXPECT_EQ(Count("DatabaseManager::RemoveAll"), 0);
    EXPECT_EQ(g_EngineInterface.FreeLevelData(4), 0);
    EXPECT_EQ(Count("ObjectManager::FreeAllObjects"), 1);
}

}  // namespace engineinittest_cpp
}  // namespace
