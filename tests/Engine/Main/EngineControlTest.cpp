// The frame loop: one frame in each engine mode, the mode changes and their warm-up, pausing, the
// render pass's failure, loading progress and the camera frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Main/EngineTestSupport.h"

namespace {
namespace enginecontroltest_cpp {

using namespace enginetest;

// The calls that tell a frame's shape, in order.
std::vector<std::string> FrameShape() {
    return Filtered({"qfl.", "ObjectManager::UpdateObjects", "ObjectManager::UpdateCamera",
                     "ParticleManager::UpdateParticles", "Landscape::RenderBegin",
                     "Landscape::PrefetchVisSet", "render.RenderBegin", "render.RenderEnd",
                     "display.UpdateFrame", "SoundDataBase::Update"});
}

struct FrameTest : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Init(), 0);
    }
    // Runs one frame; returns its shape and leaves the log empty.
    std::vector<std::string> Frame(int expectedResult = 0) {
        g_log.clear();
        EXPECT_EQ(EngineControl(), expectedResult);
        std::vector<std::string> shape = FrameShape();
        g_log.clear();
        return shape;
    }
    // Enters the mode and runs the frames of its warm-up until the game runs freely.
    void EnterAndWarmUp(int mode) {
        g_EngineInterface.EnterMode(mode);
        for (int i = 0; i < 9 && g_GameState.IsPendingPauseMode(); ++i) Frame();
        ASSERT_FALSE(g_GameState.IsPendingPauseMode());
        ASSERT_FALSE(g_GameState.IsGamePaused());
    }
    static std::unique_ptr<Object> MakeObject(float x, bool model) {
        auto object = std::make_unique<Object>();
        object->SetPosition(VECTOR3D(x, 0.0f, 0.0f));
        if (model) object->SetModelID(0x00010001u);
        return object;
    }
    static int Prefetches() { return static_cast<int>(Prefetched().size()); }
};

TEST_F(FrameTest, ModeZeroRunsTheNullModeOnly) {
    g_EngineInterface.EnterMode(0);
    EXPECT_EQ(Frame(), (std::vector<std::string>{"qfl.UpdateNullMode"}));
    EXPECT_EQ(g_iFrameCounter, 0);
    // Without a library a frame only draws the console text.
    pQFL = nullptr;
    EXPECT_TRUE(Frame().empty());
}

TEST_F(FrameTest, ModeOneIsTheGUIPassOnly) {
    ASSERT_EQ(iEngineMode, 1);
    const std::vector<std::string> expected = {
        "qfl.UpdateGameEventQueue", "qfl.UpdateLensFlares", "render.RenderBegin",  "qfl.DrawGUI 1",
        "render.RenderEnd",         "qfl.HandleGUIEvents",  "display.UpdateFrame", "SoundDataBase::Update"};
    for (int frame = 1; frame <= 3; ++frame) {
        EXPECT_EQ(Frame(), expected) << frame;
        EXPECT_EQ(g_iFrameCounter, frame);
    }
    ASSERT_EQ(services.renderer->states.size(), 3u);
    EXPECT_EQ(services.renderer->states[0].m_dwStates, static_cast<uint32_t>(RS_BLEND) | RS_ALPHATEST);
    EXPECT_EQ(services.renderer->states[0].m_uiAlphaRef, 200u);
}

TEST_F(FrameTest, ModeFiveRunsTheGameWithoutDrawingTheWorld) {
    EnterAndWarmUp(5);
    const std::vector<std::string> expected = {"qfl.UpdateGameTimers",
                                               "qfl.UpdateGameEventQueue",
                                               "qfl.UpdateGameMiscellany",
                                               "ObjectManager::UpdateObjects",
                                               "qfl.UpdateLensFlares",
                                               "render.RenderBegin",
                                               "ParticleManager::UpdateParticles noDraw",
                                               "qfl.DrawGUI 5",
                                               "render.RenderEnd",
                                               "qfl.HandleGUIEvents",
                                               "display.UpdateFrame",
                                               "SoundDataBase::Update"};
    EXPECT_EQ(Frame(), expected);
    EXPECT_EQ(Frame(), expected);
}

TEST_F(FrameTest, ModeSevenDrawsTheWorldThenTheGUI) {
    EnterAndWarmUp(5);
    g_EngineInterface.EnterMode(7);
    const std::vector<std::string> expected = {"qfl.UpdateGameTimers",
                                               "qfl.UpdateGameEventQueue",
                                               "qfl.UpdateGameMiscellany",
                                               "ObjectManager::UpdateObjects",
                                               "qfl.UpdateLensFlares",
                                               "render.RenderBegin",
                                               "qfl.DrawGameBackground",
                                               "Landscape::RenderBegin",
                                               "ParticleManager::UpdateParticles draw",
                                               "qfl.DrawGameOverlays",
                                               "qfl.DrawGUI 7",
                                               "render.RenderEnd",
                                               "qfl.HandleGUIEvents",
                                               "display.UpdateFrame",
                                               "SoundDataBase::Update"};
    EXPECT_EQ(Frame(), expected);
    EXPECT_EQ(Frame(), expected);
    EXPECT_EQ(g_GameState.GetRenderCounter(), 2);
}

TEST_F(FrameTest, EnteringModesStartsTheCameraAndTheWarmUp) {
    auto cameraObject = MakeObject(5.0f, false);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(g_iFrameCounter, 3);

    // 1 -> 5: the game bit comes on: counter reset, eight-step warm-up, paused.
    g_EngineInterface.EnterMode(5);
    EXPECT_EQ(g_iFrameCounter, 0);
    EXPECT_EQ(g_GameState.GetPendingPauseCount(), 8);
    EXPECT_TRUE(g_GameState.IsGamePaused());
    for (int i = 0; i < 9; ++i) Frame();

    // 5 -> 7: only the camera and the mode.
    g_ObjectManager.SetCameraObject(cameraObject.get());
    g_EngineInterface.EnterMode(7);
    EXPECT_EQ(g_GameState.GetPendingPauseCount(), 0);
    EXPECT_EQ(g_iFrameCounter, 9);
    EXPECT_EQ(camera.followedObject, cameraObject.get());
    EXPECT_FLOAT_EQ(camera.position.x, 5.0f);
    EXPECT_EQ(iEngineMode, 7);

    // 1 -> 7 in one change starts no warm-up: the world bit updates the mode first.
    g_EngineInterface.EnterMode(1);
    g_EngineInterface.EnterMode(7);
    EXPECT_EQ(g_GameState.GetPendingPauseCount(), 0);
    EXPECT_FALSE(g_GameState.IsGamePaused());
}

TEST_F(FrameTest, WarmUpPrefetchesTheVisibilitySetThenTheObjectsNearTheCamera) {
    LevelObject(10240.0f, true, 1);  // at the edge
    LevelObject(10240.5f, true, 2);  // beyond
    LevelObject(10.0f, false, 3);    // no model
    LevelObject(100.0f, true, 4);    // near
    g_EngineInterface.EnterMode(5);
    camera.layer = 2;

    std::vector<int> prefetched;
    int faders = 0;
    for (int step = 1; step <= 8; ++step) {
        SCOPED_TRACE(step);
        g_log.clear();
        EngineControl();
        EXPECT_EQ(g_GameState.GetPendingPauseCount(), 8 - step);
        EXPECT_TRUE(g_GameState.IsGamePaused());  // paused until nothing is pending
        EXPECT_EQ(Count("Landscape::PrebuildVisSetSplats"), 1);
        EXPECT_EQ(Count("Landscape::PrefetchVisSet"), step == 1 ? 1 : 0);
        EXPECT_EQ(Prefetches(), step == 6 ? 2 : 0);
        for (int p : Prefetched()) prefetched.push_back(p);
        faders += Count("qfl.FadeStartFader");
    }
    EXPECT_EQ(faders, 0);
    EXPECT_EQ(services.landscape.visSetLayers, std::vector<int>{2});
    std::sort(prefetched.begin(), prefetched.end());
    EXPECT_EQ(prefetched, (std::vector<int>{1, 4}));  // the edge counts; beyond and no model do not

    // The next frame ends the last wait: loading complete, the fader starts, the game runs.
    g_log.clear();
    g_FakeQFL.progress.clear();
    EngineControl();
    EXPECT_FALSE(g_GameState.IsGamePaused());
    EXPECT_EQ(Count("qfl.FadeStartFader"), 1);
    ASSERT_FALSE(g_FakeQFL.progress.empty());
    EXPECT_EQ(g_FakeQFL.progress.back(), std::make_pair(5, 1.0f));
    EXPECT_EQ(Frame().size(), 12u);
    EXPECT_EQ(g_GameState.GetPendingPauseCount(), 0);
}

TEST_F(FrameTest, WarmUpWithoutACameraLayerOnlyWaits) {
    LevelObject(1.0f, true, 1);
    g_EngineInterface.EnterMode(5);
    camera.layer = -1;
    for (int step = 1; step <= 8; ++step) {
        g_log.clear();
        EngineControl();
        EXPECT_TRUE(g_GameState.IsGamePaused()) << step;
        EXPECT_EQ(Count("Landscape::PrefetchVisSet") + Count("Landscape::PrebuildVisSetSplats"), 0) << step;
        EXPECT_EQ(Prefetches(), 0) << step;
    }
    EXPECT_EQ(g_GameState.GetPendingPauseCount(), 0);
}

TEST_F(FrameTest, PendingDataHoldsTheWarmUp) {
    g_EngineInterface.EnterMode(5);
    pending.Set(3);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(g_GameState.GetPendingPauseCount(), 8);  // no step while data is pending
    EXPECT_TRUE(g_GameState.IsGamePaused());
    pending.Set(0);
    Frame();
    EXPECT_EQ(g_GameState.GetPendingPauseCount(), 7);
}

TEST_F(FrameTest, APausedGameUpdatesOnlyTheFlyCamera) {
    EnterAndWarmUp(5);
    g_GameState.Pause(true, false);
    std::vector<std::string> shape = Frame();
    EXPECT_EQ(std::count(shape.begin(), shape.end(), "ObjectManager::UpdateObjects"), 0);
    EXPECT_EQ(std::count(shape.begin(), shape.end(), "ObjectManager::UpdateCamera"), 0);
    g_DebugSettings.SetState(DEBUGFLAG_FLY_PAUSE_MODE, 1);
    shape = Frame();
    g_DebugSettings.SetState(DEBUGFLAG_FLY_PAUSE_MODE, 0);
    EXPECT_EQ(std::count(shape.begin(), shape.end(), "ObjectManager::UpdateObjects"), 0);
    EXPECT_EQ(std::count(shape.begin(), shape.end(), "ObjectManager::UpdateCamera"), 1);
}

TEST_F(FrameTest, SingleStepPausesAfterEveryFrame) {
    EnterAndWarmUp(5);
    g_DebugSettings.SetState(DEBUGFLAG_SINGLE_STEP, 1);
    int updates = 0;
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> shape = Frame();
        updates += static_cast<int>(std::count(shape.begin(), shape.end(), "ObjectManager::UpdateObjects"));
        EXPECT_TRUE(g_GameState.IsGamePaused());
        g_GameState.Pause(false, false);  // one unpause, one frame
    }
    g_DebugSettings.SetState(DEBUGFLAG_SINGLE_STEP, 0);
    EXPECT_EQ(updates, 3);
}

TEST_F(FrameTest, ARendererThatCannotBeginStillAdvancesTheParticles) {
    EnterAndWarmUp(5);
    services.renderer->beginResult = false;
    const std::vector<std::string> shape = Frame(-12);
    const std::vector<std::string> tail(shape.end() - 3, shape.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"qfl.UpdateLensFlares", "render.RenderBegin",
                                              "ParticleManager::UpdateParticles noDraw"}));
}

TEST_F(FrameTest, LoadingProgressDrawsOnlyWhenTheLibraryAsks) {
    g_EngineInterface.UpdateLoadingProgress(eProgressDatabases, 0.5f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"qfl.LevelLoadProgress 1", "SoundDataBase::Update"}));
    g_log.clear();
    g_FakeQFL.loadProgressResult = 1;
    g_EngineInterface.UpdateLoadingProgress(eProgressObjects, 0.5f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"qfl.LevelLoadProgress 3", "render.RenderBegin",
                                               "render.SetRenderState", "qfl.DrawGUI 1", "render.RenderEnd",
                                               "display.UpdateFrame", "SoundDataBase::Update"}));
    EXPECT_EQ(services.renderer->states.back().m_dwStates, static_cast<uint32_t>(RS_BLEND) & ~0x600000u);
}

TEST_F(FrameTest, TwoCameraFramesInARowPutTheCameraBack) {
    SimpleFrame start;
    start.SetPosition(VECTOR3D(1.0f, 2.0f, 3.0f));
    EngineUpdateCamera(start);
    SimpleFrame sky;
    sky.SetPosition(VECTOR3D(100.0f, 0.0f, -50.0f));
    const SimpleFrame& previous = g_EngineInterface.SetCameraFrame(sky);
    EXPECT_FLOAT_EQ(camera.position.x, 100.0f);
    g_EngineInterface.SetCameraFrame(previous);
    EXPECT_FLOAT_EQ(camera.position.x, 1.0f);
    EXPECT_FLOAT_EQ(camera.position.y, 2.0f);
    EXPECT_FLOAT_EQ(camera.position.z, 3.0f);
    EXPECT_TRUE(services.display->CameraUpdateNeeded());
}

// Many frames of each mode in a row, with the warm-ups between them: the loop stays steady.
TEST_F(FrameTest, ThousandsOfFramesAcrossTheModes) {
    LevelObject(1.0f, true, 1);
    int prefetched = 0;
    for (int round = 0; round < 5; ++round) {
        camera.layer = 1;  // the world pass looks the layer up again
        g_EngineInterface.EnterMode(1);
        for (int i = 0; i < 200; ++i) ASSERT_EQ(EngineControl(), 0);
        g_EngineInterface.EnterMode(5);
        for (int i = 0; i < 300; ++i) ASSERT_EQ(EngineControl(), 0);
        g_EngineInterface.EnterMode(7);
        for (int i = 0; i < 500; ++i) ASSERT_EQ(EngineControl(), 0);
        prefetched += Prefetches();
        g_log.clear();
    }
    EXPECT_EQ(prefetched, 5);
    EXPECT_EQ(services.landscape.visSetLayers.size(), 5u);
    EXPECT_FALSE(g_GameState.IsPendingPauseMode());
}

}  // namespace enginecontroltest_cpp
}  // namespace
