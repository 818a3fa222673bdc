// The frame loop's timing figures: phases, the main-CPU time without the display's waits, and the
// sums and maxima of the engine's timing records, on an injected cycle counter.
#include <gtest/gtest.h>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/DebugMenu/EngineStats.h"
#include "Engine/DebugMenu/TimingStats.h"
#include "Include/Timer.h"

namespace {
namespace framestatstest_cpp {

uint32_t g_count = 0;
uint32_t Counter() { return g_count; }
uint64_t g_gsWaitNs = 0;
uint64_t GsWait() { return g_gsWaitNs; }

class FrameStats : public ::testing::Test {
protected:
    void SetUp() override {
        sdk::SetCycleCounterSource(&Counter);
        EngineFrameStatsSetGsWaitSource(&GsWait);
        g_count = 0;
        g_gsWaitNs = 0;
        StartTimer_PS();
        Clear();
    }
    void TearDown() override {
        sdk::SetCycleCounterSource(nullptr);
        EngineFrameStatsSetGsWaitSource(nullptr);
        Clear();
    }
    // Only the block's entries: the records' per-class arrays are the heap's, which tests reset.
    static void Clear() {
        for (TimingStats* t : {&tsSum, &tsMax})
            for (int i = 1; i < TimingStats::ENTRY_GUARD_HIGH; ++i) t->GetFirstEntry()[i] = 0;
    }
    static void Us(uint32_t us) { g_count += us * 295u; }
    static uint32_t Entry(const TimingStats& t, int i) { return t.GetFirstEntry()[i]; }
    static uint32_t FrameTicks(const TimingStats& t) {
        return Entry(t, TimingStats::ENTRY_FRAME_END) - Entry(t, TimingStats::ENTRY_FRAME_START);
    }

    // One frame of the given phase lengths (microseconds), of which `wait` waited for the display.
    // `gsWait` of the render phase waited for the GS.
    static void Frame(uint32_t misc, uint32_t objects, uint32_t render, uint32_t sound, uint32_t wait,
                      uint32_t gsWait = 0) {
        EngineFrameStatsBegin();
        Us(misc);
        EngineFrameStatsMark(kFramePhaseMisc);
        Us(objects);
        EngineFrameStatsMark(kFramePhaseObjects);
        Us(render);
        g_gsWaitNs += uint64_t{gsWait} * 1000u;
        EngineFrameStatsMark(kFramePhaseRender);
        Us(sound);
        EngineFrameStatsMark(kFramePhaseSound);
        EngineFrameStatsEnd(wait, 7);
    }
};

TEST_F(FrameStats, FramesAddUpAndKeepTheirMaximaWithoutTheDisplaysWaits) {
    const uint32_t before = EngineFrameStatsFrames();
    Frame(100, 2000, 5000, 300, 1500);  // 7400 us, 5900 of them on the CPU
    Frame(50, 1000, 9000, 100, 0);      // 10150 us
    EXPECT_EQ(EngineFrameStatsFrames(), before + 2);
    // Sums: the frame time is a difference of stamps, so the sum of the records' stamps gives the
    // sum of the frames' times.
    EXPECT_EQ(FrameTicks(tsSum), 5900u + 10150u);
    EXPECT_EQ(Entry(tsSum, 2), 150u);    // msc
    EXPECT_EQ(Entry(tsSum, 3), 3000u);   // obupd
    EXPECT_EQ(Entry(tsSum, 5), 14000u);  // ren
    EXPECT_EQ(Entry(tsSum, 7), 400u);    // snd
    EXPECT_EQ(Entry(tsSum, TimingStats::ENTRY_POLYGONS), 14u);
    EXPECT_EQ(Entry(tsMax, 5), 9000u);
    EXPECT_EQ(Entry(tsMax, 3), 2000u);
    EXPECT_TRUE(tsSum.GuardsIntact());
    EXPECT_TRUE(tsMax.GuardsIntact());
}

TEST_F(FrameStats, TheGsWaitsLeaveTheFrameAndTheirPhase) {
    g_gsWaitNs = 123456789;  // waits before the frame are not its own
    Frame(100, 2000, 5000, 300, 1500, 4000);
    EXPECT_EQ(FrameTicks(tsSum), 5900u - 4000u);
    EXPECT_EQ(Entry(tsSum, 5), 1000u);  // ren
    EXPECT_EQ(Entry(tsSum, 3), 2000u);  // obupd
}

TEST_F(FrameStats, AWaitLongerThanTheFrameCountsNoCpuTime) {
    Frame(10, 10, 10, 10, 1000);
    Frame(10, 10, 10, 10, 0, 5000);
    EXPECT_EQ(FrameTicks(tsSum), 0u);
    EXPECT_EQ(Entry(tsSum, 5), 10u);  // the first frame's render phase only
}

}  // namespace framestatstest_cpp
}  // namespace
