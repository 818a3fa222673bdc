// The frame loop's timing figures: phases, the main-CPU time without the waits, and the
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

    // One frame of the given phase lengths (microseconds). `gsWait` of the render phase waited for
    // the GS; after it the render phase waits `wait` more for the display, of which the GS made
    // it wait `gsInDisplayWait`.
    static void Frame(uint32_t misc, uint32_t objects, uint32_t render, uint32_t sound, uint32_t wait,
                      uint32_t gsWait = 0, uint32_t gsInDisplayWait = 0) {
        EngineFrameStatsBegin();
        Us(misc);
        EngineFrameStatsMark(kFramePhaseMisc);
        Us(objects);
        EngineFrameStatsMark(kFramePhaseObjects);
        Us(render);
        g_gsWaitNs += uint64_t{gsWait} * 1000u;
        EngineFrameStatsDisplayWaitBegin();
        Us(wait);
        g_gsWaitNs += uint64_t{gsInDisplayWait} * 1000u;
        EngineFrameStatsDisplayWaitEnd();
        EngineFrameStatsMark(kFramePhaseRender);
        Us(sound);
        EngineFrameStatsMark(kFramePhaseSound);
        EngineFrameStatsEnd(7);
    }
    static uint32_t PhaseSum(const TimingStats& t) {
        return Entry(t, 2) + Entry(t, 3) + Entry(t, 5) + Entry(t, 6) + Entry(t, 7);
    }
};

TEST_F(FrameStats, FramesAddUpAndKeepTheirMaximaWithoutTheDisplaysWaits) {
    const uint32_t before = EngineFrameStatsFrames();
    Frame(100, 2000, 5000, 300, 1500);  // 8900 us, 7400 of them on the CPU
    Frame(50, 1000, 9000, 100, 0);      // 10150 us
    EXPECT_EQ(EngineFrameStatsFrames(), before + 2);
    // Sums: the frame time is a difference of stamps, so the sum of the records' stamps gives the
    // sum of the frames' times.
    EXPECT_EQ(FrameTicks(tsSum), 7400u + 10150u);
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

// Each wait leaves the frame once: the GS's waits outside the display's, and the display's with
// whatever the GS made it wait meanwhile. The phases then add up to the CPU time.
TEST_F(FrameStats, EachWaitLeavesTheFrameAndItsPhaseOnce) {
    struct Case {
        uint32_t wait, gsWait, gsInDisplayWait, cpu, render;
    } cases[] = {
        {1500, 4000, 0, 3400, 1000},     // a GS wait in the render phase
        {1500, 0, 1000, 7400, 5000},     // the GS held up the display wait: counted as the display's
        {1500, 2000, 1500, 5400, 3000},  // both, the display wait all the GS's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gsWait);
        Clear();
        g_gsWaitNs = 123456789;  // waits before the frame are not its own
        Frame(100, 2000, 5000, 300, c.wait, c.gsWait, c.gsInDisplayWait);
        EXPECT_EQ(FrameTicks(tsSum), c.cpu);
        EXPECT_EQ(PhaseSum(tsSum), c.cpu);
        EXPECT_EQ(Entry(tsSum, 5), c.render);  // ren
        EXPECT_EQ(Entry(tsSum, 3), 2000u);     // obupd
    }
}

// The GS's count may run ahead of the frame's own time (a chip's sender waits meanwhile): a phase
// loses no more than its time. A display wait outside a frame is no frame's.
TEST_F(FrameStats, WaitsCountOnlyWithinTheirPhaseAndFrame) {
    EngineFrameStatsDisplayWaitBegin();
    Us(3000);
    EngineFrameStatsDisplayWaitEnd();
    EngineFrameStatsBegin();
    Us(10);
    EngineFrameStatsMark(kFramePhaseMisc);
    Us(10);
    g_gsWaitNs += 5000u * 1000u;
    EngineFrameStatsMark(kFramePhaseRender);
    EngineFrameStatsEnd(0);
    EXPECT_EQ(FrameTicks(tsSum), 10u);
    EXPECT_EQ(Entry(tsSum, 2), 10u);  // msc
    EXPECT_EQ(Entry(tsSum, 5), 0u);   // ren
}

}  // namespace framestatstest_cpp
}  // namespace
