// The object profiler, the timing statistics and the profile-line formatting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Engine/Core/CoreTestSupport.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/DebugListings.h"
#include "Engine/DebugMenu/EngineObjectProfiler.h"
#include "Engine/DebugMenu/TimingStats.h"

namespace {
namespace developertoolstest_cpp {

// ---- Object profiler -------------------------------------------------------------------------------

class ProfilerTest : public coretest::ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        SetNow(1000);
        g_GameState.SetMaxTimeStep(10.0f);
        g_GameState.UpdateTime();
    }
    // One frame of `ms` milliseconds of game time.
    void Frame(unsigned ms) {
        Advance(ms);
        g_GameState.UpdateTime();
    }
    EngineObjectProfiler profiler;
};

TEST_F(ProfilerTest, ThresholdDecidesWhetherANewObjectIsRecorded) {
    EXPECT_EQ(profiler.UpdateEntry(1, 0.3f, 0.3f, 0.2f, 0.1f), -1);
    EXPECT_EQ(profiler.NumEntries(), 0);
    EXPECT_EQ(profiler.UpdateEntry(2, 0.25f, 0.25f, 0.25f, 0.25f), 0);
    // Known objects are updated whatever their sum.
    EXPECT_EQ(profiler.UpdateEntry(2, 0.0f, 0.0f, 0.0f, 0.0f), 0);
    profiler.m_bFilter = 1;  // the filter plays no part in recording
    EXPECT_EQ(profiler.UpdateEntry(3, 0.1f, 0.1f, 0.1f, 0.1f), -1);
}

TEST_F(ProfilerTest, OnlyARaisedValueRenewsTheEntry) {
    ASSERT_EQ(profiler.UpdateEntry(7, 1.0f, 2.0f, 3.0f, 4.0f), 0);
    Frame(1000);
    profiler.AgeEntries();
    EXPECT_FLOAT_EQ(profiler.Entry(0).m_fTimeLeft, 2.5f);
    profiler.UpdateEntry(7, 1.0f, 1.0f, 1.0f, 1.0f);  // nothing exceeds the peaks
    EXPECT_FLOAT_EQ(profiler.Entry(0).m_fTimeLeft, 2.5f);
    profiler.UpdateEntry(7, 0.0f, 0.0f, 5.0f, 0.0f);
    EXPECT_FLOAT_EQ(profiler.Entry(0).m_fTimeLeft, EngineObjectProfiler::constTimeout);
    EXPECT_FLOAT_EQ(profiler.Entry(0).m_fValues[2], 5.0f);
    EXPECT_FLOAT_EQ(profiler.Entry(0).m_fValues[1], 2.0f);
}

TEST_F(ProfilerTest, AgeingRemovesExpiredEntriesAndAgesEachOnce) {
    profiler.UpdateEntry(10, 1, 0, 0, 0);
    profiler.UpdateEntry(20, 1, 0, 0, 0);
    profiler.UpdateEntry(30, 1, 0, 0, 0);
    profiler.m_Entries[1].m_fTimeLeft = 0.1f;
    Frame(250);
    profiler.AgeEntries();
    ASSERT_EQ(profiler.NumEntries(), 2);
    EXPECT_EQ(profiler.Entry(0).m_iObjectId, 10);
    EXPECT_EQ(profiler.Entry(1).m_iObjectId, 30);
    EXPECT_FLOAT_EQ(profiler.Entry(0).m_fTimeLeft, 3.25f);
    EXPECT_FLOAT_EQ(profiler.Entry(1).m_fTimeLeft, 3.25f);
    // After 3.5 s without a raise everything has gone, over many frames.
    for (int i = 0; i < 15; ++i) {
        Frame(250);
        profiler.AgeEntries();
    }
    EXPECT_EQ(profiler.NumEntries(), 0);
}

TEST_F(ProfilerTest, ManyObjectsOverManyFrames) {
    // 2,000 objects, each raised every tenth frame; none expires while it is kept raised.
    for (int frame = 0; frame < 200; ++frame) {
        for (int id = 0; id < 2000; ++id)
            if ((id + frame) % 10 == 0) profiler.UpdateEntry(id, 1.0f + frame, 0, 0, 0);
        Frame(33);
        profiler.AgeEntries();
    }
    EXPECT_EQ(profiler.NumEntries(), 2000);
}

TEST_F(ProfilerTest, ThresholdStepsWrapAfterTen) {
    std::string seen;
    for (int i = 0; i < 11; ++i) {
        profiler.StepThreshold();
        seen += std::to_string(static_cast<int>(profiler.m_fThreshold)) + " ";
    }
    EXPECT_EQ(seen, "2 3 4 5 6 7 8 9 10 1 2 ");
}

// ---- Timing statistics -----------------------------------------------------------------------------

TEST(TimingStats, ResetGivesAtLeastOneClassAndGuards) {
    TimingStats ts;
    EXPECT_EQ(ts.GetNumClasses(), 1);
    for (int a = 0; a < TimingStats::kNumClassArrays; ++a) {
        ASSERT_EQ(ts.ClassArray(a).Count(), 1);
        EXPECT_EQ(ts.ClassArray(a)[0], 0u);
    }
    EXPECT_TRUE(ts.GuardsIntact());
    EXPECT_EQ(std::memcmp(ts.GetFirstEntry(), "tSmT", 4), 0);
    EXPECT_EQ(std::memcmp(ts.GetFirstEntry() + 202, "tSmT", 4), 0);
    EXPECT_EQ(ts.GetNumEntries(), 203);
}

TEST(TimingStats, ArithmeticKeepsTheGuards) {
    TimingStats a, b;
    a.InitializeForClasses(5);
    a.GetFirstEntry()[10] = 10;
    a.GetFirstEntry()[TimingStats::ENTRY_FRAME_END] = 0xF0000000u;
    a.ClassArray(2)[3] = 7;
    a.ClassArray(2)[4] = 5;
    a.Add(a);  // to itself: doubles
    EXPECT_EQ(a.GetFirstEntry()[10], 20u);
    EXPECT_EQ(a.GetFirstEntry()[TimingStats::ENTRY_FRAME_END], 0xE0000000u);  // wraps
    EXPECT_EQ(a.GetFirstEntry()[TimingStats::ENTRY_CLASS_TOTALS + 2], 24u);   // 12, then doubled
    EXPECT_TRUE(a.GuardsIntact());
    a.GetFirstEntry()[10] = 10;
    a.Divide(4);
    EXPECT_EQ(a.GetFirstEntry()[10], 2u);
    EXPECT_TRUE(a.GuardsIntact());
    b.GetFirstEntry()[10] = 1;
    b.GetFirstEntry()[11] = 0x90000000u;  // larger as unsigned
    b.SetMax(a);
    EXPECT_EQ(b.GetFirstEntry()[10], 2u);
    EXPECT_EQ(b.GetFirstEntry()[11], 0x90000000u);
    EXPECT_TRUE(b.GuardsIntact());
}

TEST(TimingStats, ClampIndex) {
    TimingStats ts;
    ts.InitializeForClasses(4);
    int cases[][2] = {{-5, 0}, {0, 0}, {2, 2}, {3, 3}, {99, 3}};
    for (auto& c : cases) {
        int i = c[0];
        EXPECT_EQ(ts.ClampIndex(i), c[1]);
        EXPECT_EQ(i, c[1]);
    }
}

TEST(TimingStats, ReportFirstLineAndResourceTypes) {
    TimingStats ts;
    uint32_t* e = ts.GetFirstEntry();
    e[TimingStats::ENTRY_POLYGONS] = 50000;
    e[TimingStats::ENTRY_FRAME_START] = 0x10;
    e[TimingStats::ENTRY_FRAME_END] = 0x10 + 20000;  // 20 ms at the microsecond timer
    e[TimingStats::ENTRY_RESOURCE_TICKS + 1] = 1500;
    e[TimingStats::ENTRY_RESOURCE_COUNTS + 1] = 3;
    testing::internal::CaptureStderr();
    ts.Log();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.substr(0, log.find('\n')), "fps = 50.00, MtriHz = 2.50, polys = 50000");
    EXPECT_NE(log.find("engine: 20.00 {"), std::string::npos);
    EXPECT_NE(log.find("\t   Texture      : 1.50 (count = 3)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("data handling by resource type :\n"), std::string::npos);
    EXPECT_NE(log.find("splat build: "), std::string::npos);
}

TEST(TimingStats, FrameTimeAbove2To31TicksIsPositive) {
    TimingStats ts;
    ts.GetFirstEntry()[TimingStats::ENTRY_FRAME_START] = 0;
    ts.GetFirstEntry()[TimingStats::ENTRY_FRAME_END] = 0x90000000u;
    testing::internal::CaptureStderr();
    ts.Log();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("fps = -"), std::string::npos) << log;
    EXPECT_EQ(log.find("engine: -"), std::string::npos) << log;
}

// ---- Profile lines ---------------------------------------------------------------------------------

TEST(ProfileLine, Columns) {
    struct Case {
        float value;
        int count;
        const char* text;
    } cases[] = {
        {0.005f, 0, "     -    "}, {0.005f, 2, "  0.0/2   "}, {0.02f, 0, "    0.0   "},
        {12.34f, 0, "   12.3   "}, {3.0f, 15, "  3.0/15  "},
    };
    for (const Case& c : cases) {
        char buffer[16];
        char* end = PrintStat(buffer, c.value, c.count);
        EXPECT_EQ(std::string(buffer, end), c.text) << c.value << "/" << c.count;
    }
}

TEST(ProfileLine, NameThenColumnsTwoThreeFourOne) {
    Output* out = g_Debug.GetOutput();
    ASSERT_NE(out, nullptr);
    out->Enable(true);
    out->Clear();
    out->SetLines(3, 0);
    PrintProfileLine("a very long object class name", 1.0f, 1, 2.0f, 0, 0.0f, 0, 4.0f, 4);
    const char* line = out->GetLineText(out->NumUsedLines(0) - 1, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "a very long object     2.0        -      4.0/4     1.0/1   ");
    out->Clear();
    out->Enable(false);
}

}  // namespace developertoolstest_cpp
}  // namespace
