#include <algorithm>
#include <string>
#include <utility>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/Core/CoreTestSupport.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/RandomStream.h"
#include "Engine/Core/Timers.h"
#include "Engine/Light/ShadowManager.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Parameters.h"

namespace {
namespace gamestatetest_cpp {

using coretest::ClockTest;

// What the game state asked of the other services, read from the service trace under the names of
// the game state's own steps.
class GameStateCalls {
public:
    std::vector<std::string> Calls() const {
        static const std::pair<const char*, const char*> kNames[] = {
            {"ObjectManager::ClearAllLists", "ClearObjectLists"},
            {"ObjectManager::DestroyQueuedObjects", "DestroyQueuedObjects"},
            {"TalvoEngineInterface::EnterMode", "EnterEngineMode"},
            {"qfl.LevelLoadProgress", "UpdateLoadingProgress"},
            {"DataCache::DebugDumpPending Model", "DumpPendingDataUnits"},  // the first of the dump
            {"qfl.FadeStartFader", "FadeStartFader"},
            {"SoundDataBase::PauseAll", "PauseAllSounds"},
            {"SoundDataBase::ResumeAll", "ResumeAllSounds"},
            {"SoundDataBase::Update", "UpdateSound"},
            {"RendererBase::HW_SetFogColor", "SetFogColor"},
        };
        std::vector<std::string> out;
        for (const std::string& call : ServiceTrace::Entries())
            for (const auto& [traced, name] : kNames)
                if (call.rfind(traced, 0) == 0) out.push_back(name);
        return out;
    }
    void Clear() { ServiceTrace::Entries().clear(); }
    int Count(const std::string& name) const {
        const std::vector<std::string> calls = Calls();
        return static_cast<int>(std::count(calls.begin(), calls.end(), name));
    }
    void SetPending(int n) { pending.Set(n); }

    std::vector<std::pair<int, float>>& progress = coretest::g_FakeQFL.progress;
    coretest::PendingUnits pending;
};

class GameStateTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        // A test before may have left the game paused with a zero step, which the clock's reset
        // takes as the last frame's length: one plain frame of the game state puts it back.
        g_GameState.Pause(false, false);
        SetNow(900);
        timers.Reset(true);
        Advance(100);
        g_GameState.UpdateTime();
        SetNow(1000);  // the watchdog treats a clock reading of 0 as "not timing"
        coretest::g_FakeQFL = coretest::FakeQFL();
        pQFL = &coretest::g_FakeQFL;
        g_pRender = &renderer;
        iEngineMode = 0;
        GameState::ResetLoadWatchdog();
        timers.Initialize();
        timers.Reset(true);
        gs.UpdateTime();  // the first update after a reset yields the current step again
    }
    void TearDown() override {
        g_pRender = nullptr;
        pQFL = nullptr;
        iEngineMode = 0;
        ClockTest::TearDown();
    }
    // One frame measured at `ms` milliseconds.
    void Frame(unsigned int ms) {
        Advance(ms);
        gs.UpdateTime();
        gs.UpdateAverageTimeStep();
        gs.UpdateWaveTimer();
        gs.UpdateFrameRate();
    }

    coretest::TraceScope trace;
    RendererPS2 renderer;
    GameStateCalls services;
    GameState gs;
};

// ---- Time step, frame rate, average, wave phase ------------------------------------------------------

struct StepCase {
    float maxStep;
    unsigned int frameMs;
    float step;
    float rate;
};

TEST_F(GameStateTest, TimeStepIsCappedAtTheMaximum) {
    const StepCase cases[] = {
        {0.1f, 350, 0.1f, 10.0f},  // a long frame is cut to the cap
        {0.1f, 100, 0.1f, 10.0f},  // exactly the cap: unchanged
        {0.1f, 40, 0.04f, 25.0f}, {0.05f, 60, 0.05f, 20.0f}, {0.5f, 350, 0.35f, 1.0f / 0.35f},
    };
    for (const StepCase& c : cases) {
        gs.SetMaxTimeStep(c.maxStep);
        float before = gs.GetTimeStep();
        Frame(c.frameMs);
        EXPECT_FLOAT_EQ(gs.GetTimeStep(), c.step) << c.frameMs << " ms, cap " << c.maxStep;
        EXPECT_FLOAT_EQ(gs.GetFrameRate(), c.rate) << c.frameMs << " ms";
        EXPECT_FLOAT_EQ(gs.GetPrevTimeStep(), before);
    }
}

TEST_F(GameStateTest, GameTimerFollowsTheClock) {
    Frame(100);
    Frame(250);
    EXPECT_FLOAT_EQ(gs.GetGameTimer(), 0.35f);
}

TEST_F(GameStateTest, AverageTimeStepIsTheMeanOfTheLastEightSteps) {
    // Starts from eight steps of 0.1; newest first.
    const unsigned int frames[] = {20, 20, 20, 60, 60, 60, 60, 60, 40};
    const float averages[] = {
        (1 * 0.02f + 7 * 0.1f) / 8,
        (2 * 0.02f + 6 * 0.1f) / 8,
        (3 * 0.02f + 5 * 0.1f) / 8,
        (3 * 0.02f + 0.06f + 4 * 0.1f) / 8,
        (3 * 0.02f + 2 * 0.06f + 3 * 0.1f) / 8,
        (3 * 0.02f + 3 * 0.06f + 2 * 0.1f) / 8,
        (3 * 0.02f + 4 * 0.06f + 1 * 0.1f) / 8,
        (3 * 0.02f + 5 * 0.06f) / 8,
        (0.04f + 2 * 0.02f + 5 * 0.06f) / 8,
    };
    for (int i = 0; i < 9; ++i) {
        Frame(frames[i]);
        EXPECT_NEAR(gs.GetAverageTimeStep(), averages[i], 1e-6f) << "frame " << i + 1;
        EXPECT_FLOAT_EQ(gs.GetRecentTimeStep(0), gs.GetTimeStep());
    }
    EXPECT_FLOAT_EQ(gs.GetRecentTimeStep(7), 0.02f);
}

TEST_F(GameStateTest, MeasuredFrameRateComesEveryEighthFrame) {
    for (int i = 0; i < 7; ++i) Frame(25);
    EXPECT_FLOAT_EQ(gs.GetMeasuredFrameRate(), 0.0f);
    Frame(25);
    EXPECT_FLOAT_EQ(gs.GetMeasuredFrameRate(), 40.0f);
    for (int i = 0; i < 8; ++i) Frame(50);
    EXPECT_FLOAT_EQ(gs.GetMeasuredFrameRate(), 20.0f);
}

struct WaveCase {
    std::vector<unsigned int> frames;
    float phase;
};

TEST_F(GameStateTest, WavePhaseStaysWithinPlusMinusPi) {
    const WaveCase cases[] = {
        {{1000, 1000, 1000, 500}, 3.5f - 6.283184f},  // 3.0 + 0.5 = -2.783184
        {{3141}, 3.141f},
        {{4000}, 4.0f - 6.283184f},
        {{7000}, 7.0f - 6.283184f},        // one wrap leaves it above -pi
        {{10000}, 10.0f - 2 * 6.283184f},  // wraps twice
    };
    for (const WaveCase& c : cases) {
        GameState state;
        state.SetMaxTimeStep(100.0f);
        for (unsigned int ms : c.frames) {
            Advance(ms);
            state.UpdateTime();
            state.UpdateWaveTimer();
        }
        EXPECT_NEAR(state.GetWavePhase(), c.phase, 2e-6f) << c.frames.back();
    }
}

TEST_F(GameStateTest, WavePhaseHoldsWhilePaused) {
    Frame(100);
    gs.Pause(true, false);
    Frame(100);
    EXPECT_FLOAT_EQ(gs.GetWavePhase(), 0.1f);
}

// ---- Wind -------------------------------------------------------------------------------------------

TEST_F(GameStateTest, InitialWindAndWorldScale) {
    EXPECT_EQ(gs.GetWindDirection(), VECTOR3D(1, 0, 0));
    EXPECT_FLOAT_EQ(gs.GetWindMinTimer(), 0.3f);
    EXPECT_FLOAT_EQ(gs.GetWindMaxTimer(), 2.0f);
    EXPECT_FLOAT_EQ(gs.GetDefaultWindMaxTimer(), 2.0f);
    EXPECT_EQ(gs.GetCurrentWindDirection(), VECTOR3D(1, 0, 0));
    EXPECT_FLOAT_EQ(gs.GetGravity(), 9.8f * 435.0f);
    EXPECT_FLOAT_EQ(gs.GetSpeedOfSound(), 147900.0f);
    gs.SetWorldUnitsPerMeter(100.0f);  // gravity is not rescaled
    EXPECT_FLOAT_EQ(gs.GetGravity(), 9.8f * 435.0f);
    EXPECT_FLOAT_EQ(gs.GetSpeedOfSound(), 34000.0f);
    gs.SetGravityInMeters(2.0f);
    EXPECT_FLOAT_EQ(gs.GetGravity(), 200.0f);
}

struct WindTimerCase {
    float minimum, maximum;
    float storedMin, storedMax;
};

TEST_F(GameStateTest, WindMinMaxTimerRules) {
    const WindTimerCase cases[] = {
        {0.05f, 0.05f, 0.1f, 0.15f},  // minimum raised; maximum from the unraised minimum
        {1.0f, 3.0f, 1.0f, 3.0f},
        {0.5f, 0.2f, 0.5f, 0.6f},
        {-1.1f, -1.0f, 0.1f, -1.0f},  // the only way to the "no variation" maximum
    };
    for (const WindTimerCase& c : cases) {
        gs.SetWindMinMaxTimer(c.minimum, c.maximum);
        EXPECT_FLOAT_EQ(gs.GetWindMinTimer(), c.storedMin) << c.minimum << ", " << c.maximum;
        EXPECT_FLOAT_EQ(gs.GetWindMaxTimer(), c.storedMax) << c.minimum << ", " << c.maximum;
    }
}

TEST_F(GameStateTest, ShorterMaximumCutsTheRunningWindTimer) {
    gs.SetWindMinMaxTimer(5.0f, 10.0f);
    gs.UpdateWind();  // the timer ran out: a new one of 5 to 10 s
    ASSERT_GE(gs.GetWindTimer(), 5.0f);
    gs.SetWindMinMaxTimer(1.0f, 3.0f);
    EXPECT_FLOAT_EQ(gs.GetWindTimer(), 3.0f);
}

TEST_F(GameStateTest, RandomWindChangeDrawsTimerGustAndIntensityInThatOrder) {
    // The wind's random values take the presentation stream's draws as a fraction of 2^31.
    static_assert(RAND_MAX == 2147483647);
    gs.SetWind(VECTOR3D(0, 0, 1), 2.0f);
    gs.SetWindMinMaxTimer(0.5f, 4.0f);

    PresentationRandom().Seed(77);
    float r[5];
    for (float& v : r) v = static_cast<float>(PresentationRand()) / 2147483648.0f;
    PresentationRandom().Seed(77);
    std::srand(5);
    gs.UpdateWind();
    const int next = std::rand();
    std::srand(5);
    EXPECT_EQ(next, std::rand()) << "the wind draws nothing of rand()";

    EXPECT_FLOAT_EQ(gs.GetWindTimer(), std::max(4.0f * r[0], 0.5f));
    VECTOR3D gust(2 * r[1] - 1, 2 * r[2] - 1, 2 * r[3] - 1);
    gust = gust * (1.0f / gust.Mag());
    VECTOR3D target = VECTOR3D(0, 0, 1) + gust * 0.5f;
    target = target * (1.0f / target.Mag());
    EXPECT_NEAR(gs.GetTargetWindDirection().x, target.x, 1e-6f);
    EXPECT_NEAR(gs.GetTargetWindDirection().y, target.y, 1e-6f);
    EXPECT_NEAR(gs.GetTargetWindDirection().z, target.z, 1e-6f);
    EXPECT_FLOAT_EQ(gs.GetCurrentWindIntensity(), (0.5f * r[4] + 0.5f) * 2.0f);
    // The current direction had already moved before the change: it equalled the target then.
    EXPECT_EQ(gs.GetCurrentWindDirection(), VECTOR3D(0, 0, 1));
}

TEST_F(GameStateTest, WindWithoutVariationStillEasesTowardsItsTarget) {
    gs.SetWindMinMaxTimer(-1.1f, -1.0f);
    gs.UpdateWindTarget(VECTOR3D(0, 0, 1), 1.0f);  // target (1,0,0) + (0,0,1) - (1,0,0)
    EXPECT_EQ(gs.GetTargetWindDirection(), VECTOR3D(0, 0, 1));
    EXPECT_EQ(gs.GetWindDirection(), VECTOR3D(0, 0, 1));
    std::srand(1);
    int next = std::rand();
    std::srand(1);
    const float expected[][2] = {{0.948683f, 0.316228f}, {0.825120f, 0.564958f}};
    for (const auto& e : expected) {
        gs.UpdateWind();
        EXPECT_NEAR(gs.GetCurrentWindDirection().x, e[0], 1e-5f);
        EXPECT_NEAR(gs.GetCurrentWindDirection().z, e[1], 1e-5f);
        EXPECT_EQ(gs.GetTargetWindDirection(), VECTOR3D(0, 0, 1));
    }
    EXPECT_EQ(std::rand(), next);  // no random value was drawn
}

TEST_F(GameStateTest, WindTargetOfZeroLengthIsLeftUnnormalised) {
    gs.UpdateWindTarget(VECTOR3D(0, 0, 0), 0.0f);  // target (1,0,0) + (0,0,0) - (1,0,0)
    EXPECT_EQ(gs.GetTargetWindDirection(), VECTOR3D(0, 0, 0));
}

// ---- View depth and fog ------------------------------------------------------------------------------

struct FogCase {
    float depth, band;
    float end, fogBand, start;
};

TEST_F(GameStateTest, ViewDepthSetsTheFogBlock) {
    FogParams* fog = gs.GetFogParams();
    EXPECT_FLOAT_EQ(gs.GetViewDepth(), 16.0f);
    EXPECT_FLOAT_EQ(gs.GetViewDepthWU2(), 1.048576e10f);  // left at 50 level units squared
    const FogCase cases[] = {
        {16, 6, 32768, 12288, 20480},
        {10, 4, 20480, 8192, 12288},
        {1, 0.5f, 2048, 1024, 1024},
    };
    bool first = true;
    for (const FogCase& c : cases) {
        if (!first) gs.SetViewDepth(c.depth, c.band);
        first = false;
        EXPECT_EQ(fog->iChanged, 1);
        EXPECT_FLOAT_EQ(fog->fFogEnd, c.end);
        EXPECT_FLOAT_EQ(fog->fFogBand, c.fogBand);
        EXPECT_FLOAT_EQ(fog->fOneOverFogBand, 1.0f / c.fogBand);
        EXPECT_FLOAT_EQ(fog->fFogStart, c.start);
        EXPECT_FLOAT_EQ(fog->fFogStart2, c.start * c.start);
        EXPECT_FLOAT_EQ(fog->fFogEnd2, c.end * c.end);
        EXPECT_FLOAT_EQ(fog->fOneOverFogEnd2MinusStart2, 1.0f / (c.end * c.end - c.start * c.start));
        fog->iChanged = 0;
    }
}

TEST_F(GameStateTest, SameViewDepthLeavesTheFogBlockButRewritesTheDepth) {
    FogParams* fog = gs.GetFogParams();
    fog->iChanged = 0;
    gs.SetViewDepth(16, 6);
    EXPECT_EQ(fog->iChanged, 0);
    EXPECT_FLOAT_EQ(gs.GetViewDepthWU2(), 32768.0f * 32768.0f);
}

TEST_F(GameStateTest, FogColourChangeSetsTheFlagAndAlwaysReachesTheRenderer) {
    FogParams* fog = gs.GetFogParams();
    fog->iChanged = 0;
    gs.SetFogColor(PackedColor(0u));  // the stored colour
    EXPECT_EQ(fog->iChanged, 0);
    EXPECT_EQ(services.Count("SetFogColor"), 1);
    gs.SetFogColor(PackedColor(0x80402010u));
    EXPECT_EQ(fog->iChanged, 1);
    EXPECT_EQ(fog->pcFogColor.GetPacked(), 0x80402010u);
    EXPECT_EQ(renderer.HW_GetFogColor().GetPacked(), 0x80402010u);
    EXPECT_EQ(services.Count("SetFogColor"), 2);
}

TEST_F(GameStateTest, DetailDistanceAndShadowDepthInWorldUnits) {
    gs.SetDetailTextDist(3);
    EXPECT_FLOAT_EQ(-renderer.HW_GetDetailTextureDropDistance(), 6144.0f);  // kept negated
    gs.SetShadowDepth(2, 5, 7, -3);
    EXPECT_FLOAT_EQ(rFullShadowDist, 2 * 4194.304f);
    EXPECT_FLOAT_EQ(rMinShadowDist, 5 * 4194.304f);
    EXPECT_FLOAT_EQ(rMaxShadowDist, 5 * 4194.304f * 1.1f);
    EXPECT_EQ(iFadeDistance, 7);
    EXPECT_EQ(iVertShadowOffset, -3);
}

// ---- Pause ------------------------------------------------------------------------------------------

TEST_F(GameStateTest, PauseAndUnpauseRebaseTheElapsedTime) {
    Advance(10000);
    gs.Pause(true, false);
    EXPECT_TRUE(gs.IsGamePaused());
    Advance(5000);
    EXPECT_FLOAT_EQ(gs.GetElapsedTime(), 15.0f);  // the timers stop only when resumed
    gs.Pause(false, false);
    EXPECT_FALSE(gs.IsGamePaused());
    EXPECT_FLOAT_EQ(gs.GetElapsedTime(), 10.0f);
    Advance(2000);
    EXPECT_FLOAT_EQ(gs.GetElapsedTime(), 12.0f);
}

TEST_F(GameStateTest, PausingAgainOnlyPausesTheSoundsAgain) {
    gs.Pause(true, true);
    Advance(3000);
    gs.Pause(true, true);  // must not move the timers' pause stamp
    EXPECT_EQ(services.Count("PauseAllSounds"), 2);
    Advance(1000);
    gs.Pause(false, false);
    EXPECT_FLOAT_EQ(gs.GetElapsedTime(), 0.0f);
    EXPECT_EQ(services.Count("ResumeAllSounds"), 1);
}

TEST_F(GameStateTest, UnpausingARunningGameDoesNothing) {
    gs.Pause(false, true);
    EXPECT_TRUE(services.Calls().empty());
}

TEST_F(GameStateTest, UnpauseResumesSoundsAndClearsTheWait) {
    gs.SetPendingPauseMode(false, true);
    gs.PauseUntilNonePending();
    EXPECT_TRUE(gs.IsWaitingForPending());
    EXPECT_EQ(services.Count("PauseAllSounds"), 1);  // pause sounds while waiting
    gs.Pause(false, false);
    EXPECT_EQ(gs.GetFlags() & 3u, 0u);
    EXPECT_EQ(services.Count("ResumeAllSounds"), 1);
}

TEST_F(GameStateTest, PendingPauseCount) {
    EXPECT_FALSE(gs.IsPendingPauseMode());
    gs.SetPendingPauseMode(true, false);
    EXPECT_EQ(gs.GetPendingPauseCount(), 8);
    EXPECT_TRUE(gs.IsPendingPauseMode());
    gs.SetPendingPauseMode(false, false);
    EXPECT_EQ(gs.GetPendingPauseCount(), 1);
    gs.DecrementPendingPauseCount();
    gs.DecrementPendingPauseCount();
    EXPECT_EQ(gs.GetPendingPauseCount(), 0);
    EXPECT_FALSE(gs.IsPendingPauseMode());
    gs.PauseUntilNonePending();
    EXPECT_TRUE(gs.IsPendingPauseMode());  // waiting alone is enough
}

// ---- Waiting for data and the load watchdog ---------------------------------------------------------

class LoadWatchdogTest : public GameStateTest {
protected:
    // Starts a wait with the given pending pause count (8 down to 0).
    void StartWait(int count) {
        gs.SetPendingPauseMode(count > 1, false);
        while (gs.GetPendingPauseCount() > count) gs.DecrementPendingPauseCount();
        ASSERT_EQ(gs.GetPendingPauseCount(), count);
        gs.PauseUntilNonePending();
        services.Clear();
    }
    void PausedFrame(unsigned int pending) {
        services.SetPending(static_cast<int>(pending));
        gs.UpdatePausedState();
    }
};

struct ProgressCase {
    int count;
    float expected;  // at half of the largest pending count loaded
};

TEST_F(LoadWatchdogTest, ProgressFractionsFollowTheWarmUpStep) {
    const ProgressCase cases[] = {
        {8, 0.125f}, {7, 0.575f}, {6, 0.775f}, {5, 0.825f}, {4, 0.875f},
        {3, 0.925f}, {2, 0.975f}, {1, 1.0f},   {0, 1.0f},
    };
    for (const ProgressCase& c : cases) {
        GameState::ResetLoadWatchdog();
        services.progress.clear();
        StartWait(c.count);
        for (int i = 0; i < 4; ++i) PausedFrame(i == 2 ? 100 : 60);  // records the largest: 100
        EXPECT_TRUE(services.progress.empty());
        PausedFrame(50);
        ASSERT_EQ(services.progress.size(), 1u) << "count " << c.count;
        EXPECT_EQ(services.progress[0].first, 4);
        EXPECT_FLOAT_EQ(services.progress[0].second, c.expected) << "count " << c.count;
        PausedFrame(0);  // ends the wait
        EXPECT_FALSE(gs.IsGamePaused());
    }
}

TEST_F(LoadWatchdogTest, ProgressIsReportedOnlyBelowTheLastReportedCount) {
    StartWait(8);
    for (int i = 0; i < 4; ++i) PausedFrame(40);
    PausedFrame(30);  // 0.25 of the way
    PausedFrame(35);  // new requests: no report
    PausedFrame(32);  // still above the last report
    PausedFrame(20);
    ASSERT_EQ(services.progress.size(), 2u);
    EXPECT_FLOAT_EQ(services.progress[0].second, 0.25f * 0.25f);
    EXPECT_FLOAT_EQ(services.progress[1].second, 0.5f * 0.25f);
}

TEST_F(LoadWatchdogTest, EndOfTheLastWaitReportsCompletionAndStartsTheFader) {
    StartWait(0);
    PausedFrame(0);
    EXPECT_EQ(services.Calls(),
              (std::vector<std::string>{"UpdateLoadingProgress", "UpdateSound", "ResumeAllSounds",
                                        "FadeStartFader", "DestroyQueuedObjects"}));
    ASSERT_EQ(services.progress.size(), 1u);
    EXPECT_EQ(services.progress[0].first, 5);
    EXPECT_FLOAT_EQ(services.progress[0].second, 1.0f);
    EXPECT_FALSE(gs.IsGamePaused());
    EXPECT_FALSE(gs.IsWaitingForPending());
    EXPECT_FALSE(gs.GetPauseSoundsWhileWaiting());
}

TEST_F(LoadWatchdogTest, EndOfAnEarlierWaitOnlyResumes) {
    StartWait(5);
    PausedFrame(0);
    EXPECT_EQ(services.Calls(), (std::vector<std::string>{"ResumeAllSounds", "DestroyQueuedObjects"}));
    EXPECT_EQ(gs.GetPendingPauseCount(), 5);
}

TEST_F(LoadWatchdogTest, PendingCountUnchangedFor10001MsRecovers) {
    StartWait(6);
    for (int i = 0; i < 4; ++i) PausedFrame(3);
    PausedFrame(3);  // the timing starts now
    Advance(10000);
    PausedFrame(3);
    EXPECT_TRUE(gs.IsGamePaused());
    Advance(1);
    PausedFrame(3);  // hung: the next frame recovers
    EXPECT_TRUE(gs.IsGamePaused());
    EXPECT_EQ(services.Count("DumpPendingDataUnits"), 0);
    services.Clear();
    PausedFrame(3);
    EXPECT_EQ(services.Calls(),
              (std::vector<std::string>{"DumpPendingDataUnits", "UpdateLoadingProgress", "UpdateSound",
                                        "ResumeAllSounds", "FadeStartFader", "DestroyQueuedObjects"}));
    EXPECT_EQ(gs.GetPendingPauseCount(), 0);
    EXPECT_FALSE(gs.IsGamePaused());
    // The watchdog starts over for the next wait.
    StartWait(1);
    for (int i = 0; i < 4; ++i) PausedFrame(3);
    EXPECT_TRUE(gs.IsGamePaused());
}

TEST_F(LoadWatchdogTest, RisingCountRestartsTheTiming) {
    StartWait(8);
    for (int i = 0; i < 4; ++i) PausedFrame(5);
    PausedFrame(5);
    Advance(6000);
    PausedFrame(6);  // rises: timing restarts
    PausedFrame(5);  // equal again: timing starts anew
    Advance(6000);
    PausedFrame(5);
    Advance(4000);
    PausedFrame(5);
    PausedFrame(5);
    EXPECT_TRUE(gs.IsGamePaused());
    EXPECT_EQ(services.Count("DumpPendingDataUnits"), 0);
    Advance(1);
    PausedFrame(5);  // 10,001 ms since the count last settled
    PausedFrame(5);
    EXPECT_EQ(services.Count("DumpPendingDataUnits"), 1);
}

TEST_F(LoadWatchdogTest, WithoutTheWaitOnlyQueuedObjectsAreDestroyed) {
    gs.Pause(true, false);
    services.Clear();
    PausedFrame(0);
    EXPECT_EQ(services.Calls(), (std::vector<std::string>{"DestroyQueuedObjects"}));
    EXPECT_TRUE(gs.IsGamePaused());
}

// ---- Level parameters and reset ---------------------------------------------------------------------

TEST_F(GameStateTest, LevelParamsAreCopiedAndReplaced) {
    EXPECT_EQ(gs.GetLevelParams(), nullptr);
    gs.SetLevelParams(nullptr);  // no holder yet: nothing happens
    EXPECT_EQ(gs.GetLevelParams(), nullptr);

    InstanceParameters* instance = new InstanceParameters(3, 1);
    instance->GetIndexPointer()[0] = 1;  // overrides parameter 1
    *instance->GetPointer(1, -1) = 42;
    ParamClass source(instance);
    gs.SetLevelParams(&source);
    ASSERT_NE(gs.GetLevelParams(), nullptr);
    TemplateParameters* copy = gs.GetLevelParams()->GetBlock();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, instance);
    EXPECT_EQ(copy->Type(), 1);
    EXPECT_EQ(*copy->GetPointer(1, -1), 42);

    TemplateParameters* templ = new TemplateParameters;
    templ->AddParams(2);
    ParamClass templateSource(templ);
    ParamClass* holder = gs.GetLevelParams();
    gs.SetLevelParams(&templateSource);  // the instance copy is freed, the holder kept
    EXPECT_EQ(gs.GetLevelParams(), holder);
    EXPECT_EQ(gs.GetLevelParams()->GetBlock()->Type(), 0);

    gs.SetLevelParams(nullptr);  // released; the holder stays, empty
    EXPECT_EQ(gs.GetLevelParams(), holder);
    EXPECT_EQ(gs.GetLevelParams()->GetBlock(), nullptr);
    gs.SetLevelParams(nullptr);  // an empty holder is not released again
    gs.SetLevelParams(&source);
    EXPECT_EQ(gs.GetLevelParams()->GetBlock()->Type(), 1);

    delete instance;
    delete templ;
}

TEST_F(GameStateTest, ResetStateLeavesTheGameModeAndDropsTheLevel) {
    iEngineMode = 7;
    gs.SetCollideFilterInited(true);
    InstanceParameters* instance = new InstanceParameters(1, 0);
    ParamClass source(instance);
    gs.SetLevelParams(&source);
    gs.ResetState();
    EXPECT_EQ(iEngineMode, 3);
    EXPECT_EQ(services.Calls(), (std::vector<std::string>{"ClearObjectLists", "EnterEngineMode"}));
    EXPECT_FALSE(gs.IsCollideFilterInited());
    EXPECT_EQ(gs.GetLevelParams(), nullptr);
    delete instance;
}

TEST_F(GameStateTest, CountersFlagsAndBuildInfo) {
    EXPECT_EQ(gs.GetBuildVersion(), 131441);
    EXPECT_EQ(gs.IncrementUniqueNumber(), 2);
    EXPECT_EQ(gs.IncrementUniqueCollisionNumber(), 2);
    gs.SetTransitioning(true);
    gs.LimitSceneGraphParsing(true);
    EXPECT_EQ(gs.GetFlags(), 8u | 64u);
    gs.SetTransitioning(false);
    EXPECT_EQ(gs.GetFlags(), 64u);
    char build[128] = {};
    gs.GetBuildString(build);
    EXPECT_GT(std::strlen(build), 10u);
    gs.QFLStall();
    EXPECT_EQ(services.Count("UpdateSound"), 1);
    gs.SetTimeScale(0.25f);
    EXPECT_FLOAT_EQ(gs.GetTimeScale(), 0.25f);
    EXPECT_FLOAT_EQ(timers.GetTimeScale(), 0.25f);
}

}  // namespace gamestatetest_cpp
}  // namespace

namespace {
namespace gamestatetest_cpp {

TEST(GameStateWithoutARenderer, ReachesTheCameraAndOnlyStoresTheFog) {
    GameState state;
    camera.layer = 3;
    state.ForceCameraLayerUpdate();
    EXPECT_EQ(camera.layer, -1);
    state.SetFogColor(PackedColor(0x80808080u));  // no renderer yet: only stored
    EXPECT_EQ(state.GetFogParams()->pcFogColor.GetPacked(), 0x80808080u);
    EXPECT_EQ(state.GetPendingPauseCount(), 0);
}

}  // namespace gamestatetest_cpp
}  // namespace
