// The screen stack: pushing and popping screens, pausing and the engine mode, command delivery
// with key repeat and cancel, which screens draw, the screen background and the GUI fader.
#include <map>
#include <set>

#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Game/Core/GameEvents.h"
#include "Game/Core/Settings.h"
#include "Game/GUI/GUIBackground.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/SubtitleTextbox.h"
#include "GUITestSupport.h"

namespace {
namespace guimanagertest_cpp {

using guitest::GUITest;

// Commands as the test presses and holds them, and the locks the manager takes.
class ScriptedInput : public InputDeviceManager {
public:
    int GetTapCount(const InputDeviceUser*, int command, bool pressed) override {
        auto it = taps.find(command);
        return pressed && it != taps.end() ? it->second : 0;
    }
    bool GetDigitalInput(const InputDeviceUser*, int command, EInputCaptureMethod) override {
        return held.count(command) != 0;
    }
    bool LockCommand(const InputDeviceUser*, int command, bool) override {
        locked.insert(command);
        ++locks;
        return true;
    }
    void UnlockCommand(const InputDeviceUser*, int command) override {
        if (command == -1) locked.clear();
        ++unlocks;
    }

    std::map<int, int> taps;
    std::set<int> held;
    std::set<int> locked;
    int locks = 0, unlocks = 0;
};

// A screen that records the commands it receives.
class StackScreen : public GUI {
public:
    StackScreen(bool pauses, bool full, int* deleted = nullptr)
        : GUI(-1), m_bPauses(pauses), m_pDeleted(deleted) {
        SetFullScreen(full);
    }
    ~StackScreen() override {
        if (m_pDeleted) ++*m_pDeleted;
    }
    bool PausesGame() const override { return m_bPauses; }
    bool ProcessInput(int command) override {
        commands.push_back(command);
        return true;
    }
    bool UnhideWhenTopLevel(EGUIState* status) override {
        *status = eGUIActive;
        return unhide;
    }
    bool DrawBeforeChildren() override {
        ++draws;
        return true;
    }

    bool m_bPauses;
    bool unhide = false;
    int draws = 0;
    std::vector<int> commands;

private:
    int* m_pDeleted;
};

class GUIManagerTest : public GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        m_pPreviousInput = g_pDeviceManager;
        g_pDeviceManager = &input;
        g_GameEvents.DeleteAll();
        m_iPreviousMode = iEngineMode;
        iEngineMode = 7;
        // Playing, with no warm-up left over from an earlier test: a pausing screen asks again.
        g_GameState.Pause(false, false);
        ClearPendingPause();
        manager = new GUIManager();
    }
    static void ClearPendingPause() {
        while (g_GameState.GetPendingPauseCount() > 0) g_GameState.DecrementPendingPauseCount();
    }
    void TearDown() override {
        delete manager;
        g_QFLSettings = Settings();
        ClearPendingPause();
        g_GameEvents.DeleteAll();
        iEngineMode = m_iPreviousMode;
        g_pDeviceManager = m_pPreviousInput;
        GUITest::TearDown();
    }
    std::vector<unsigned int> Events() {
        std::vector<unsigned int> types;
        for (int i = 0; i < g_GameEvents.Size(); ++i) types.push_back(g_GameEvents[i]->EventType());
        g_GameEvents.DeleteAll();
        return types;
    }
    // One frame of the manager as the game library runs it.
    int Frame() {
        const int r = manager->UpdateAll();
        if (r == 1) return r;
        manager->DrawAll();
        if (manager->IsFading()) manager->DrawFader();
        return r;
    }

    ScriptedInput input;
    GUIManager* manager = nullptr;

private:
    InputDeviceManager* m_pPreviousInput = nullptr;
    int m_iPreviousMode = 0;
};

TEST_F(GUIManagerTest, TwoPausingScreensPauseOnceAndTheLastToGoUnpauses) {
    auto* first = new StackScreen(true, false);
    auto* second = new StackScreen(true, false);
    manager->Add(first);
    manager->Add(second);
    EXPECT_EQ(Events(), (std::vector<unsigned int>{4, 4}));
    EXPECT_EQ(input.locks, 13) << "commands 1001 to 1013, once";
    EXPECT_EQ(input.locked.count(1001) + input.locked.count(1013) + input.locked.count(1014), 2u);
    manager->Update();
    EXPECT_EQ(manager->GetNumChildren(), 2);
    Events();
    manager->Remove(first);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(manager->GetNumPausingScreens(), 1);
    EXPECT_FALSE(input.locked.empty());
    manager->Remove(manager->GetNumChildren() - 1);
    EXPECT_EQ(Events(), std::vector<unsigned int>{5});
    EXPECT_TRUE(input.locked.empty());
    // Neither shown nor pending: nothing.
    StackScreen stranger(true, false);
    manager->Remove(&stranger);
    EXPECT_TRUE(Events().empty());
}

TEST_F(GUIManagerTest, RemovalUndoesWhatTheAddDidEvenWhenTheScreenChangedItsMind) {
    auto* screen = new StackScreen(true, true);
    ServiceTrace::Start();
    manager->Add(screen);
    EXPECT_EQ(iEngineMode, 1);
    screen->m_bPauses = false;
    screen->SetFullScreen(false);
    manager->Update();
    manager->Remove(screen);
    ServiceTrace::Stop();
    EXPECT_EQ(iEngineMode, 7) << "the mode saved at the add is entered again";
    // Nobody carried the first pause out, so the update asked again; the removal unpauses for the
    // pause and for the return to the world.
    EXPECT_EQ(Events(), (std::vector<unsigned int>{4, 4, 5, 5}));
    EXPECT_EQ(manager->GetNumPausingScreens(), 0);
    EXPECT_TRUE(g_GameState.IsPendingPauseMode());
    std::vector<std::string> modes;
    for (const std::string& e : ServiceTrace::Entries())
        if (e.rfind("TalvoEngineInterface::EnterMode", 0) == 0) modes.push_back(e);
    EXPECT_EQ(modes, (std::vector<std::string>{"TalvoEngineInterface::EnterMode 1",
                                               "TalvoEngineInterface::EnterMode 7"}));
    ClearPendingPause();

    // A screen taken back while still pending is deleted and its pause undone.
    int deleted = 0;
    auto* pending = new StackScreen(true, false, &deleted);
    manager->Add(pending);
    manager->Remove(pending);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(Events(), (std::vector<unsigned int>{4, 5}));
    EXPECT_EQ(manager->GetNumPendingScreens(), 0);
}

TEST_F(GUIManagerTest, CommandsReachTheActiveTopScreenFromTheFrameAfterItsAdd) {
    auto* bottom = new StackScreen(false, false);
    auto* top = new StackScreen(false, false);
    manager->Add(bottom);
    manager->Add(top);
    input.taps = {{eGUICmdDown, 2}, {eGUICmdSelect, 1}};
    Frame();
    EXPECT_TRUE(top->commands.empty()) << "no command in the frame a screen becomes the top";
    Frame();
    EXPECT_EQ(top->commands, (std::vector<int>{eGUICmdDown, eGUICmdDown, eGUICmdSelect}));
    EXPECT_TRUE(bottom->commands.empty());
    top->SetStatus(eGUIInactive);
    top->commands.clear();
    Frame();
    EXPECT_TRUE(top->commands.empty()) << "an inactive top screen takes no input";
    top->SetStatus(eGUIActive);

    // Cancel closes a top screen that can be cancelled; the one below takes the next commands.
    input.taps = {{eGUICmdCancel, 1}};
    Frame();
    EXPECT_EQ(manager->GetNumChildren(), 1);
    EXPECT_EQ(manager->GetTopScreen(), bottom);
    EXPECT_EQ(manager->GetLastCommand(), eGUICmdCancel);
}

TEST_F(GUIManagerTest, AHeldCommandRepeatsAfterOneSecondAndThenEveryTenth) {
    auto* menu = new StackScreen(false, false);
    manager->Add(menu);
    Frame();
    g_GameState.SetTimeStep(0.03125f);
    auto holdFor = [&](int frames) {
        input.taps = {{eGUICmdDown, 1}};
        input.held = {eGUICmdDown};
        Frame();
        input.taps.clear();
        std::vector<int> repeats;
        for (int frame = 1; frame <= frames; ++frame) {
            const size_t before = menu->commands.size();
            Frame();
            if (menu->commands.size() != before) repeats.push_back(frame);
        }
        return repeats;
    };
    // The press, then the first frame past 1.0 s (32 steps) and every 0.1 s after.
    EXPECT_EQ(holdFor(47), (std::vector<int>{33, 37, 41, 45}));
    EXPECT_EQ(menu->commands.size(), 5u);
    // Released two steps after a repeat, the interval keeps the 0.0375 s left of it: the next
    // hold's first repeat comes one step later.
    input.held.clear();
    Frame();
    EXPECT_EQ(holdFor(40), (std::vector<int>{34, 38}));
}

TEST_F(GUIManagerTest, OnlyTheTopFullScreenAndThoseAboveItDraw) {
    StackScreen* screens[4];
    for (int i = 0; i < 4; ++i) {
        screens[i] = new StackScreen(false, i == 2);
        manager->Add(screens[i]);
    }
    Frame();
    Frame();
    EXPECT_EQ(screens[0]->draws + screens[1]->draws, 0);
    EXPECT_GT(screens[2]->draws, 0);
    EXPECT_GT(screens[3]->draws, 0);
    screens[2]->SetStatus(eGUIHidden);
    Frame();
    EXPECT_GT(screens[0]->draws, 0) << "a hidden full-screen screen does not hold back the rest";
    EXPECT_EQ(screens[2]->draws, 2);

    // A hidden top that agrees is shown again when the screen above it goes, fading in.
    screens[2]->unhide = true;
    manager->Remove(3);
    EXPECT_EQ(screens[2]->GetStatus(), eGUIActive);
    EXPECT_FLOAT_EQ(screens[2]->GetAlpha(), 0.001f);
    EXPECT_TRUE(screens[2]->IsFading());
}

TEST_F(GUIManagerTest, AScreenBackgroundHoldsTheFrameBlackUntilItsTexturesAreThere) {
    // Textures made at run time are never loaded through the cache: the background is not ready.
    const int row = Row(ScreenBackgroundDef::kClassId);
    for (int i = 0; i < 6; ++i) SetParam(row, i, static_cast<int>(white->GetID()));
    auto* screen = new StackScreen(false, false);
    auto* below = new StackScreen(false, false);
    below->SetScreenBackground(new GUIBackground(row));
    manager->Add(below);
    manager->Add(screen);
    Frame();
    EXPECT_FALSE(manager->IsFading()) << "a fresh fader is done after its first draw";
    backend.draws.clear();
    Frame();
    ASSERT_EQ(backend.draws.size(), 1u) << "the screen below lends its background";
    EXPECT_FLOAT_EQ(backend.draws[0].x1 - backend.draws[0].x0, 640.0f);
    EXPECT_FLOAT_EQ(backend.draws[0].y1 - backend.draws[0].y0, 448.0f);
    EXPECT_EQ(backend.draws[0].colour.GetPacked(), 0x80000000u);
    EXPECT_EQ(screen->draws + below->draws, 0);
    EXPECT_FALSE(manager->IsFading());

    // A hidden screen ends the search; without a template the background draws nothing and holds
    // nothing back.
    below->SetStatus(eGUIHidden);
    Frame();
    EXPECT_EQ(screen->draws, 1);
    screen->SetScreenBackground(new GUIBackground(-1));
    below->SetStatus(eGUIActive);
    Frame();
    EXPECT_EQ(screen->draws, 2);
    EXPECT_TRUE(manager->IsFading()) << "the first picture of a background fades in from black";
}

TEST_F(GUIManagerTest, TheFaderStepsItsLevelAndStaysDone) {
    manager->FadeOut(0.25f);
    GUIFader& fader = manager->GetFader();
    std::vector<float> levels;
    while (manager->IsFading()) {
        manager->DrawFader();
        levels.push_back(fader.GetLastLevel());
        ASSERT_LT(levels.size(), 10u);
    }
    EXPECT_EQ(levels, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    ASSERT_FALSE(backend.draws.empty());
    EXPECT_EQ(backend.draws.back().colour.a, 0x80);
    EXPECT_FLOAT_EQ(backend.draws.back().x1, 640.0f);

    // Going transparent cannot be incremental: it says so and runs as a plain fade, in bounds.
    ErrorSink::Clear();
    fader.Activate(eGUIFaderDefault, PackedColor(0x80000000u), 0.25f, true, 255, 0);
    EXPECT_EQ(ErrorSink::Take(),
              std::vector<std::string>{"GUI Fader going transparent cannot be incremental !\n"});
    EXPECT_FALSE(fader.IsIncremental());
    levels.clear();
    while (!fader.IsDone()) {
        fader.Draw();
        levels.push_back(fader.GetLastLevel());
    }
    EXPECT_EQ(levels, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f}));

    // Incremental going opaque: each draw adds what the picture lacks.
    fader.Activate(eGUIFaderDefault, PackedColor(0x80000000u), 0.25f, true, 0, 255);
    fader.Draw();
    EXPECT_FLOAT_EQ(fader.GetLastLevel(), 0.25f);
    fader.Draw();
    // The buffer drawn into holds the picture of two draws before.
    EXPECT_FLOAT_EQ(fader.GetLastLevel(), 0.5f);
    fader.Draw();
    EXPECT_NEAR(fader.GetLastLevel(), (0.75f - 0.25f) / 0.75f, 1e-6f);

    // A fresh fader finishes on its first draw at opacity 0.
    GUIFader fresh;
    fresh.Draw();
    EXPECT_TRUE(fresh.IsDone());
    EXPECT_FLOAT_EQ(fresh.GetLastLevel(), 0.0f);
}

TEST_F(GUIManagerTest, TheSubtitleBoxIsOnlyHandedOutWhileTheSettingsShowSubtitles) {
    auto* box = new SubtitleTextbox(Row(SubtitleTextboxDef::kClassId));
    manager->SetSubtitleTextbox(box);
    EXPECT_EQ(manager->GetSubtitleTextbox(), box);
    g_QFLSettings.m_bSubtitles = 0;
    EXPECT_EQ(manager->GetSubtitleTextbox(), nullptr);
    EXPECT_EQ(manager->GetHeldSubtitleTextbox(), box);
    g_QFLSettings.m_bSubtitles = 1;
    EXPECT_EQ(manager->GetSubtitleTextbox(), box);
}

TEST_F(GUIManagerTest, AHundredScreensComeAndGoOverManyFrames) {
    int deleted = 0;
    for (int round = 0; round < 100; ++round) {
        auto* screen = new StackScreen(round % 2 == 0, round % 5 == 0, &deleted);
        manager->Add(screen);
        input.taps = {{eGUICmdDown, 1}};
        for (int f = 0; f < 3; ++f) Frame();
        if (round % 3 == 0) {
            input.taps = {{eGUICmdCancel, 1}};
            Frame();
        } else {
            screen->SetStatus(eGUIEnded);
            Frame();
        }
        ASSERT_EQ(manager->GetNumChildren(), 0) << round;
    }
    EXPECT_EQ(deleted, 100);
    EXPECT_EQ(manager->GetNumPausingScreens(), 0);
    EXPECT_TRUE(input.locked.empty());
    EXPECT_EQ(iEngineMode, 7);
    ClearPendingPause();
}

}  // namespace guimanagertest_cpp
}  // namespace
