#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleSdk/Pad/PadHost.h"
#include "Engine/Core/GameState.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Input/InputProcessor.h"
#include "Engine/Input/InputTestSupport.h"
#include "Engine/Render/Display.h"

namespace {
namespace inputprocessortest_cpp {

using inputtest::ManagerTest;

struct CountingDisplay : Display {
    int up = 0, down = 0;
    int IncrementMode(int step) override {
        (step > 0 ? up : down)++;
        return 0;
    }
};

class InputProcessorTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        UseFakes();
        ASSERT_TRUE(m->Initialize());
        g_InputProcessor.Initialize();
        m->SetMapTable(m_Game.data(), false);
        m_pPreviousDisplay = g_pDisplay;
        g_pDisplay = &display;
    }
    void TearDown() override {
        if (g_DebugSettings.IsMenuActive()) g_DebugSettings.Exit();
        g_pDisplay = m_pPreviousDisplay;
        ManagerTest::TearDown();
    }
    // One frame with the given inputs held (device, input), then the engine's handling.
    void FrameHolding(std::initializer_list<std::pair<int, int>> held) {
        for (auto& p : pad) std::fill(std::begin(p.next), std::end(p.next), 0.0f);
        for (auto [device, input] : held) pad[device].next[input] = 1.0f;
        Frame();
        g_InputProcessor.HandleInputs();
    }

    // A game command on cross and the display-mode commands on select and start.
    std::vector<INPUTMAPENTRY> m_Game = {{1009, 0, ePadCross, -1.0f},
                                         {eCmdDisplayModeUp, 0, ePadSelect, -1.0f},
                                         {eCmdDisplayModeDown, 0, ePadStart, -1.0f},
                                         {-1, -1, 0, 0.0f}};
    CountingDisplay display;
    Display* m_pPreviousDisplay = nullptr;
    InputDeviceUser game;
};

TEST_F(InputProcessorTest, R3OpensTheMenuWhichThenLocksItsCommandsAndR3ClosesIt) {
    EXPECT_EQ(m->GetMapTable(true), g_DefaultMap);
    EXPECT_FLOAT_EQ(g_DefaultMap[0].threshold, 0.0f);  // the pad's dead zone of a button
    FrameHolding({{0, ePadR3}});
    EXPECT_TRUE(g_DebugSettings.IsMenuActive());  // and the same frame did not close it again
    FrameHolding({{0, ePadR3}, {0, ePadCross}});
    EXPECT_TRUE(g_DebugSettings.IsMenuActive());
    // The menu's cross is locked with priority: the game's command on it reads idle...
    EXPECT_EQ(m->GetAnalogInput(&game, 1009, eCaptureNewest), 0.0f);
    // ... and a later lock of the game's does not take it back.
    EXPECT_TRUE(m->LockCommand(&game, 1009, false));
    EXPECT_EQ(m->GetAnalogInput(&game, 1009, eCaptureNewest), 0.0f);
    FrameHolding({});
    FrameHolding({{0, ePadR3}});
    EXPECT_FALSE(g_DebugSettings.IsMenuActive());
    FrameHolding({{0, ePadCross}});
    EXPECT_FLOAT_EQ(m->GetAnalogInput(&game, 1009, eCaptureNewest), 1.0f);
}

TEST_F(InputProcessorTest, CrossOnTheSecondPadTakesAScreenshotAlsoWithTheMenuOpen) {
    int before = g_DebugSettings.GetScreenShotCount();
    FrameHolding({{1, ePadCross}});
    EXPECT_EQ(g_DebugSettings.GetScreenShotCount(), before + 1);
    FrameHolding({{1, ePadCross}});  // held, not tapped
    EXPECT_EQ(g_DebugSettings.GetScreenShotCount(), before + 1);
    FrameHolding({{0, ePadR3}});
    EXPECT_TRUE(g_DebugSettings.IsMenuActive());
    FrameHolding({{1, ePadCross}});
    EXPECT_EQ(g_DebugSettings.GetScreenShotCount(), before + 2);
    EXPECT_FALSE(g_DebugSettings.IsMenuActive());        // the screenshot closes the menu first
    EXPECT_TRUE(g_DebugSettings.IsScreenShotPending());  // taken once the next frame is drawn
    g_DebugSettings.TakePendingScreenShot();
    EXPECT_FALSE(g_DebugSettings.IsScreenShotPending());
}

TEST_F(InputProcessorTest, L2SingleStepsOnlyWithTheFlagOn) {
    g_DebugSettings.SetState(kFlagSingleStep, 0);
    g_GameState.Pause(true, false);
    FrameHolding({{0, ePadL2}});
    EXPECT_TRUE(g_GameState.IsGamePaused());
    FrameHolding({});
    g_DebugSettings.SetState(kFlagSingleStep, 1);
    g_GameState.Pause(true, false);
    FrameHolding({{0, ePadL2}});
    EXPECT_FALSE(g_GameState.IsGamePaused());
    g_DebugSettings.SetState(kFlagSingleStep, 0);
}

TEST_F(InputProcessorTest, EveryTapOfTheDisplayCommandsStepsTheMode) {
    // Two presses of select and one of start between two commits.
    const float select[] = {1.0f, 0.0f, 1.0f};
    const float start[] = {1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        pad[0].next[ePadSelect] = select[i];
        pad[0].next[ePadStart] = start[i];
        Frame(false);
    }
    Frame(true);
    g_InputProcessor.HandleInputs();
    EXPECT_EQ(display.up, 2);
    EXPECT_EQ(display.down, 1);
}

// A session written as a scripted file, played through the real pads with recording on, and the
// recording played again: both runs read the same command stream, frame by frame.
TEST_F(ManagerTest, ARecordedSessionReplaysToTheSameCommandStream) {
    std::mt19937 rng(99);
    std::ostringstream script;
    script << sdk::pad::kScriptHeader << "\n";
    const int kFrames = 6000;
    const char* buttons[] = {"cross", "square", "circle", "triangle", "l1", "r1", "l2", "r2", "up", "down"};
    for (int port = 0; port < 2; ++port) {
        for (int frame = 0; frame < kFrames; frame += 1 + static_cast<int>(rng() % 9)) {
            if (rng() % 200 == 0) {
                script << frame << " " << port << " none\n";
                continue;
            }
            script << frame << " " << port << (rng() % 50 == 0 ? " dualshock" : " dualshock2");
            for (const char* b : buttons)
                if (rng() % 4 == 0) script << " " << b << ":" << 1 + rng() % 255;
            script << " lx=" << rng() % 256 << " ry=" << rng() % 256 << "\n";
        }
    }
    std::vector<INPUTMAPENTRY> game = {{1001, 0, ePadCross, -1.0f},
                                       {1002, 0, ePadLeftStickLeft, -1.0f},
                                       {1003, 0, ePadLeftStickRight, -1.0f},
                                       {1004, 0, ePadRightStickDown, -1.0f},
                                       {1005, 0, ePadSquare, -1.0f},
                                       {1005, 1, ePadSquare, -1.0f},
                                       {1006, 0, ePadL2, -1.0f},
                                       {1007, 1, ePadR1, -1.0f},
                                       {-1, -1, 0, 0.0f}};
    InputDeviceUser reader;

    auto run = [&](sdk::pad::PadSource* source, const std::string& record) {
        sdk::pad::ResetForTest();
        sdk::pad::SetSource(source);
        std::string error;
        if (!record.empty()) {
            EXPECT_TRUE(sdk::pad::StartRecording(record, error)) << error;
        }
        if (m->IsInitialized()) m->Terminate();
        EXPECT_TRUE(m->Initialize());
        m->SetMapTable(game.data(), false);
        std::vector<float> stream;
        for (int f = 0; f < kFrames + 20; ++f) {
            Frame();
            for (int c = 1001; c <= 1007; ++c) {
                stream.push_back(m->GetAnalogInput(&reader, c, eCaptureNewest));
                stream.push_back(static_cast<float>(m->GetTapCount(&reader, c, true)));
            }
            stream.push_back(m->GetAnalogAxis(&reader, 1002, 1003, eCaptureNewest));
        }
        m->Terminate();  // ends the pad library and with it the recording
        EXPECT_FALSE(sdk::pad::IsRecording());
        return stream;
    };

    sdk::pad::ScriptedPadSource original;
    std::string error;
    ASSERT_TRUE(original.Parse(script.str(), error)) << error;
    std::filesystem::path file =
        std::filesystem::path(TALVO_BINARY_DIR) / ("input-replay-test-" + std::to_string(getpid()) + ".txt");
    std::vector<float> first = run(&original, file.string());

    sdk::pad::ScriptedPadSource recorded;
    ASSERT_TRUE(recorded.Load(file.string(), error)) << error;
    std::vector<float> second = run(&recorded, "");
    ASSERT_EQ(first.size(), second.size());
    size_t differences = 0, active = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        if (first[i] != second[i] && differences < 5)
            ADD_FAILURE() << "frame " << i / 15 << " value " << i % 15 << ": " << first[i] << " vs "
                          << second[i];
        differences += first[i] != second[i];
        active += first[i] != 0.0f;
    }
    EXPECT_EQ(differences, 0u);
    EXPECT_GT(active, first.size() / 10);  // the session did press things
    std::filesystem::remove(file);
}

}  // namespace inputprocessortest_cpp
}  // namespace
