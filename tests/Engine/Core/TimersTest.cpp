#include <cstring>

#include "Engine/Core/CoreTestSupport.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/Timers.h"
#include "Shared/DataResource.h"

namespace {
namespace timerstest_cpp {

using coretest::ClockTest;

class TimersTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        SetNow(1000);
        t.Initialize();
        t.Reset(true);
    }
    Timers t;
};

TEST_F(TimersTest, ResetMakesTheNextUpdateYieldTheCurrentTimeStep) {
    float step = 0.0f;
    t.Update(step);
    EXPECT_FLOAT_EQ(step, g_GameState.GetTimeStep());
}

TEST_F(TimersTest, TimeScaleSlowsTheStepAndTheGameTimer) {
    float step = 0.0f;
    t.Update(step);
    t.SetTimeScale(0.5f);
    float before = t.GetGameTimerField();
    Advance(40);
    float timer = t.Update(step);
    EXPECT_FLOAT_EQ(step, 0.02f);
    EXPECT_FLOAT_EQ(timer - before, 0.02f);
    EXPECT_FLOAT_EQ(t.GetElapsedTime(), 0.04f);
}

TEST_F(TimersTest, SetTimeScaleRestartsFromTheTimerOfTheLastUpdate) {
    float step = 0.0f;
    Advance(1000);
    float atUpdate = t.Update(step);  // 1.0 s
    Advance(500);                     // not counted: the scale change re-bases on the last Update
    t.SetTimeScale(2.0f);
    Advance(250);
    EXPECT_FLOAT_EQ(t.CalculateGameTimer(), atUpdate + 0.5f);
}

TEST_F(TimersTest, PauseStopsElapsedTimeButNotTheGameTimer) {
    float step = 0.0f;
    Advance(10000);
    t.Update(step);
    EXPECT_FLOAT_EQ(t.GetElapsedTime(), 10.0f);
    t.Pause();
    Advance(5000);
    float pausedTimer = t.Update(step);
    EXPECT_FLOAT_EQ(pausedTimer, 15.0f);  // the game timer keeps running
    t.UnPause();
    EXPECT_FLOAT_EQ(t.GetElapsedTime(), 10.0f);
    Advance(1000);
    EXPECT_FLOAT_EQ(t.GetElapsedTime(), 11.0f);
    // Re-based on its current value: no jump.
    EXPECT_FLOAT_EQ(t.Update(step), 16.0f);
}

TEST_F(TimersTest, FrameRateIsMeasuredEveryEighthFrame) {
    float rate = -1.0f;
    for (int i = 0; i < 7; ++i) {
        Advance(i < 6 ? 31 : 32);
        t.UpdateFrameRate(rate);
        EXPECT_FLOAT_EQ(rate, -1.0f) << "frame " << i + 1;
    }
    Advance(32);  // 8 frames in 250 ms
    t.UpdateFrameRate(rate);
    EXPECT_FLOAT_EQ(rate, 32.0f);
}

TEST_F(TimersTest, SaveAndLoadCarryElapsedTimeAndGameTimerAcrossAClockWrap) {
    float step = 0.0f;
    Advance(7000);
    t.Update(step);
    t.SetTimeScale(0.5f);
    Advance(2000);  // game timer 7 + 1 = 8 s; elapsed 9 s

    unsigned char bytes[64] = {};
    DataResource stream(eDataResourceWrite, 0, bytes, sizeof bytes, false);
    t.Save(&stream);
    ASSERT_EQ(stream.BytesWritten(), 8u);
    unsigned int elapsedMs =
        bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<unsigned int>(bytes[3]) << 24;
    EXPECT_EQ(elapsedMs, 9000u);
    float savedTimer;
    std::memcpy(&savedTimer, bytes + 4, 4);
    EXPECT_FLOAT_EQ(savedTimer, 8.0f);

    // Loaded at a clock smaller than the saved elapsed time: the start stamp wraps.
    SetNow(100);
    Timers loaded;
    loaded.Initialize();
    DataResource in(eDataResourceRead, 0, bytes, 8u, false);
    loaded.Load(&in);
    EXPECT_FLOAT_EQ(loaded.GetElapsedTime(), 9.0f);
    EXPECT_FLOAT_EQ(loaded.CalculateGameTimer(), 8.0f);
    EXPECT_FLOAT_EQ(g_GameState.GetGameTimer(), 8.0f);
    Advance(1000);
    EXPECT_FLOAT_EQ(loaded.GetElapsedTime(), 10.0f);
    EXPECT_FLOAT_EQ(loaded.CalculateGameTimer(), 9.0f);
}

TEST_F(TimersTest, ElapsedTimeIsRightAcrossACounterWrap) {
    SetNow(0xFFFFFC18u);  // 1,000 ms before the wrap
    t.Reset(true);
    SetNow(1000);
    EXPECT_FLOAT_EQ(t.GetElapsedTime(), 2.0f);
}

}  // namespace timerstest_cpp
}  // namespace
