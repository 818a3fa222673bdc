// The developer listings and the timing records against a registered game library.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Core/EngineTestSupport.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/DebugListings.h"
#include "Engine/Debug/EngineDebugSettings.h"
#include "Engine/Debug/TimingStats.h"

namespace {

using enginetest::EngineTest;

class ListingTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        out()->Enable(true);
        out()->Clear();
    }
    void TearDown() override {
        out()->Clear();
        out()->Enable(false);
        g_fInitEnableConsoleMode = 0;
        g_DebugSettings.GetProfiler()->m_bListObjects = 0;
        g_DebugSettings.GetProfiler()->m_bListLinks = 0;
        EngineTest::TearDown();
    }
    static Output* out() { return g_Debug.GetOutput(); }
    static std::string Last() {
        const int n = out()->NumUsedLines(0);
        return n ? out()->GetLineText(n - 1, 0) : "<none>";
    }
};

TEST_F(ListingTest, WithNoObjectsOnlyTheTotalsArePrinted) {
    ListAllObjects();
    EXPECT_EQ(Last(), "TOTAL OBJECTS: 0");
    out()->Clear();
    out()->SetLines(5, 0);
    ListAllLinks();
    EXPECT_EQ(out()->NumUsedLines(0), 2);
    EXPECT_STREQ(out()->GetLineText(0, 0), "TOTAL LINKS: 0/0 (0 refs)");
    EXPECT_STREQ(out()->GetLineText(1, 0), "ENT/OBJ (REFS) - CLASS NAME");
}

TEST_F(ListingTest, InTextConsoleModeEachListingClearsItsOwnSwitch) {
    g_fInitEnableConsoleMode = 1;
    g_DebugSettings.GetProfiler()->m_bListObjects = 1;
    g_DebugSettings.GetProfiler()->m_bListLinks = 1;
    ListAllObjects();
    EXPECT_EQ(g_DebugSettings.GetProfiler()->m_bListObjects, 0);
    EXPECT_EQ(g_DebugSettings.GetProfiler()->m_bListLinks, 1);
    ListAllLinks();
    EXPECT_EQ(g_DebugSettings.GetProfiler()->m_bListLinks, 0);
}

TEST_F(ListingTest, TimingRecordsAreSizedFromTheLibrarysDefinitions) {
    TimingStats ts;
    ts.Initialize();
    EXPECT_EQ(ts.GetNumClasses(), g_QFLHandler.GetTotalNumberOfObjectDefinitions() + 1);
    EXPECT_EQ(ts.ClassArray(6).Count(), ts.GetNumClasses());
    int past = 1000;
    EXPECT_EQ(ts.ClampIndex(past), ts.GetNumClasses() - 1);
}

}  // namespace
