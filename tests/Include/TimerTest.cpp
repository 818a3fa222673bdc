#include <gtest/gtest.h>

#include "ConsoleSdk/KernelHost.h"
#include "Include/Timer.h"

namespace {
namespace timertest_cpp {

uint32_t g_count = 0;
uint32_t Counter() { return g_count; }

class Clock : public ::testing::Test {
protected:
    void SetUp() override { sdk::SetCycleCounterSource(&Counter); }
    void TearDown() override { sdk::SetCycleCounterSource(nullptr); }
    void StartAt(uint32_t count) {
        g_count = count;
        StartTimer_PS();
    }
    void AdvanceUs(uint32_t us) { g_count += us * 295u; }
};

TEST_F(Clock, MillisecondsCarryTheRemainderOfMicroseconds) {
    StartAt(1000);
    uint32_t us0 = GetHiResTime_PS();
    EXPECT_EQ(GetMilliseconds_PS(), 0u);
    AdvanceUs(1000);
    EXPECT_EQ(GetMilliseconds_PS(), 1u);
    AdvanceUs(1999);
    EXPECT_EQ(GetMilliseconds_PS(), 2u);  // 999 us left over
    AdvanceUs(1);
    EXPECT_EQ(GetMilliseconds_PS(), 3u);
    EXPECT_EQ(GetHiResTime_PS() - us0, 3000u);
}

TEST_F(Clock, CycleRemainderAndSecondsAreKept) {
    StartAt(0);
    uint32_t us0 = GetHiResTime_PS();
    g_count += 295 * 3 + 100;
    EXPECT_EQ(GetHiResTime_PS() - us0, 3u);
    EXPECT_EQ(uiError_cpu_ticks, 100u);
    g_count += 195;
    EXPECT_EQ(GetHiResTime_PS() - us0, 4u);
    EXPECT_EQ(uiError_cpu_ticks, 0u);
    AdvanceUs(999996);
    EXPECT_EQ(GetSeconds_PS(), 1u);
    EXPECT_EQ(GetTimerFrequency_PS(), 1000000.0f);
    EXPECT_EQ(GetCounter(), g_count);
}

TEST_F(Clock, CounterWrapStillMovesForward) {
    StartAt(0xFFFFFF00u);
    uint32_t us0 = GetHiResTime_PS();
    g_count = 0x00000100u;  // wrapped: 0x1FF counts by the wrap rule
    uint32_t us1 = GetHiResTime_PS();
    EXPECT_EQ(us1 - us0, 0x1FFu / 295u);
    EXPECT_EQ(uiError_cpu_ticks, 0x1FFu % 295u);
    g_count += 295u * 5000u;
    EXPECT_EQ(GetMilliseconds_PS(), 5u);
}

}  // namespace timertest_cpp
}  // namespace
