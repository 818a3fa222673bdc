// The game library's globals at level start and in the world-state save: class counters, the
// counts of NPCs after the player and the stealth meter's state.
#include <gtest/gtest.h>

#include <vector>

#include "Game/Core/QFLGlobals.h"
#include "Game/HUD/StealthMeter.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "support/GameObjectTestSupport.h"

namespace {
namespace qflglobalssavetest_cpp {

class QFLGlobalsSaveTest : public gametest::GameObjectTest {
protected:
    void SetUp() override {
        GameObjectTest::SetUp();
        meter = new StealthMeter(Row(StealthMeterDef::kClassId));
        meter->SetState(eStealthNotDetected);
        g_pHUDStealthMeter = meter;
    }
    void TearDown() override {
        delete meter;
        g_QFLGlobals.Initialize();
        GameObjectTest::TearDown();
    }
    static void Set(int burn, int attract, int investigating, int targeting) {
        g_QFLGlobals.m_ClassCounter.iBurnFX = burn;
        g_QFLGlobals.m_ClassCounter.iAttract = attract;
        Npc::m_siNumNpcsInvestigatingPlayer = investigating;
        Npc::m_siNumNpcsTargetingPlayer = targeting;
    }
    static std::vector<int> Globals() {
        return {g_QFLGlobals.m_ClassCounter.iBurnFX, g_QFLGlobals.m_ClassCounter.iAttract,
                Npc::m_siNumNpcsInvestigatingPlayer, Npc::m_siNumNpcsTargetingPlayer};
    }
    static std::vector<unsigned char> Saved() {
        DataResource out(eDataResourceWrite, 0, 64, false);
        g_QFLGlobals.Save(&out);
        std::vector<unsigned char> bytes(out.Lock(), out.Lock() + out.BytesWritten());
        out.Unlock();
        return bytes;
    }
    static bool Load(std::vector<unsigned char> bytes) {
        DataResource in(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        return g_QFLGlobals.Load(&in);
    }

    StealthMeter* meter = nullptr;
};

TEST_F(QFLGlobalsSaveTest, TheRecordCarriesCountersCountsAndTheStealthState) {
    Set(3, 1, 2, 1);
    meter->SetState(eStealthSeen);
    const std::vector<unsigned char> bytes = Saved();
    ASSERT_EQ(bytes.size(), 20u) << "two counters, two counts, one state";
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[16], eStealthSeen);
    // A level start clears counters and counts (the meter is made anew by the level's HUD).
    g_QFLGlobals.Initialize();
    EXPECT_EQ(Globals(), (std::vector<int>{0, 0, 0, 0}));
    meter->SetState(eStealthNotDetected);
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(Globals(), (std::vector<int>{3, 1, 2, 1}));
    EXPECT_EQ(meter->GetState(), eStealthSeen);
    EXPECT_FALSE(meter->IsTimed()) << "the loaded state's time-out applies";
}

// A record cut anywhere short changes nothing; a state that is none leaves the meter as it was.
TEST_F(QFLGlobalsSaveTest, AShortRecordOrABadStateChangesNothingItShouldNot) {
    Set(3, 1, 2, 1);
    meter->SetState(eStealthHeard);
    const std::vector<unsigned char> bytes = Saved();
    Set(7, 7, 7, 7);
    meter->SetState(eStealthNotDetected);
    for (size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(Load({bytes.begin(), bytes.begin() + static_cast<long>(n)})) << n << " bytes";
        EXPECT_EQ(Globals(), (std::vector<int>{7, 7, 7, 7})) << n << " bytes";
        EXPECT_EQ(meter->GetState(), eStealthNotDetected) << n << " bytes";
    }
    for (int bad : {-1, 3, 1000}) {
        std::vector<unsigned char> b = bytes;
        for (int k = 0; k < 4; ++k)
            b[16 + static_cast<size_t>(k)] = static_cast<unsigned char>(bad >> (8 * k));
        EXPECT_TRUE(Load(b));
        EXPECT_EQ(Globals(), (std::vector<int>{3, 1, 2, 1}));
        EXPECT_EQ(meter->GetState(), eStealthNotDetected) << bad;
    }
}

// Without a meter the record holds the state of a meter not set yet, which loading leaves alone;
// a record loaded without a meter is read whole all the same.
TEST_F(QFLGlobalsSaveTest, WithoutAMeterTheRecordKeepsItsShape) {
    g_pHUDStealthMeter = nullptr;
    Set(0, 0, 1, 0);
    const std::vector<unsigned char> bytes = Saved();
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(bytes[16], 0xFF);
    Set(0, 0, 0, 0);
    EXPECT_TRUE(Load(bytes));
    EXPECT_EQ(Globals(), (std::vector<int>{0, 0, 1, 0}));
    g_pHUDStealthMeter = meter;
    meter->SetState(eStealthHeard);
    EXPECT_TRUE(Load(bytes));
    EXPECT_EQ(meter->GetState(), eStealthHeard);
}

}  // namespace qflglobalssavetest_cpp
}  // namespace
