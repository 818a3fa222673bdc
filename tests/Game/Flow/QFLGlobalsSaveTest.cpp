// The game library's globals at level start and in the world-state save: class counters, the
// counts of NPCs after the player, the messages queued for other levels, the heroes' carried-over
// records, the stealth meter's state and the sky's (40 bytes here: its nine parameters and an
// empty sky list).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/HUD/StealthMeter.h"
#include "Game/Npc/Npc.h"
#include "Game/Player/TransitionPersistentGameData.h"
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
        g_TransitionPersistentData.Clear();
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
        DataResource out(eDataResourceWrite, 0, 256, false);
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
    ASSERT_EQ(bytes.size(), 72u)
        << "two counters, two counts, no spawn point, no queued message, no hero record, one state, the sky";
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[28], eStealthSeen);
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
            b[28 + static_cast<size_t>(k)] = static_cast<unsigned char>(bad >> (8 * k));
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
    ASSERT_EQ(bytes.size(), 72u);
    EXPECT_EQ(bytes[28], 0xFF);
    Set(0, 0, 0, 0);
    EXPECT_TRUE(Load(bytes));
    EXPECT_EQ(Globals(), (std::vector<int>{0, 0, 1, 0}));
    g_pHUDStealthMeter = meter;
    meter->SetState(eStealthHeard);
    EXPECT_TRUE(Load(bytes));
    EXPECT_EQ(meter->GetState(), eStealthHeard);
}

// The heroes' records go with the game's save and replace those in memory when it is loaded; a
// level left through a transition saves none, and a load then keeps those in memory.
TEST_F(QFLGlobalsSaveTest, TheHeroesRecordsGoWithTheSave) {
    // One hero: template 0x20003, health 64 of 100, mana 5, purity 40 of 90, nothing held, no spell.
    std::vector<unsigned char> record(36, 0);
    const auto put = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            record[at + static_cast<size_t>(k)] = static_cast<unsigned char>(v >> (8 * k));
    };
    const auto bits = [](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return v;
    };
    put(0, 1);
    put(4, 0x20003);
    put(8, bits(64.0f));
    put(12, bits(100.0f));
    put(16, bits(5.0f));
    put(20, bits(40.0f));
    put(24, bits(90.0f));
    {
        DataResource in(eDataResourceRead, 0, record.data(), static_cast<unsigned int>(record.size()), false);
        ASSERT_EQ(g_TransitionPersistentData.Load(&in), 0);
    }
    const std::vector<unsigned char> bytes = Saved();
    ASSERT_EQ(bytes.size(), 104u);
    g_TransitionPersistentData.Clear();
    ASSERT_TRUE(Load(bytes));
    ASSERT_EQ(g_TransitionPersistentData.GetNumPlayers(), 1);
    EXPECT_EQ(static_cast<uint32_t>(g_TransitionPersistentData.GetPlayer(0).m_idPlayerTemplate), 0x20003u);
    EXPECT_FLOAT_EQ(g_TransitionPersistentData.GetPlayer(0).m_rHealth, 64.0f);
    EXPECT_FLOAT_EQ(g_TransitionPersistentData.GetPlayer(0).m_rMaxPurity, 90.0f);
    for (size_t n : {size_t{28}, size_t{48}, size_t{63}})
        EXPECT_FALSE(Load({bytes.begin(), bytes.begin() + static_cast<long>(n)})) << n << " bytes";
    EXPECT_EQ(g_TransitionPersistentData.GetNumPlayers(), 1) << "a short record changes nothing";

    g_GameState.SetTransitioning(true);
    EXPECT_EQ(Saved().size(), 68u);
    EXPECT_TRUE(Load(Saved()));
    g_GameState.SetTransitioning(false);
    EXPECT_EQ(g_TransitionPersistentData.GetNumPlayers(), 1);
}

}  // namespace qflglobalssavetest_cpp
}  // namespace
