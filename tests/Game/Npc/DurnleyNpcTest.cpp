// The creatures' NPC drives the HUD's stealth meter from the level's counts of NPCs investigating
// and targeting the player, and the factory makes it for its class.
#include <gtest/gtest.h>

#include "Engine/World/Object.h"
#include "Game/HUD/StealthMeter.h"
#include "Game/Npc/DurnleyNpc.h"
#include "NpcTestSupport.h"

namespace {
namespace durnleynpctest_cpp {

class DurnleyNpcTest : public npctest::NpcTest {
protected:
    void SetUp() override {
        NpcTest::SetUp();
        meter = new StealthMeter(Row(StealthMeterDef::kClassId));
        meter->SetState(eStealthNotDetected);
        g_pHUDStealthMeter = meter;
    }
    void TearDown() override {
        NpcTest::TearDown();
        delete meter;
        EXPECT_EQ(g_pHUDStealthMeter, nullptr) << "the meter clears the global as it goes";
    }
    DurnleyNpc* MakeDurnley() {
        Object* o = Make(TemplateRow(DurnleyNPCDef::kClassId, {}));
        auto* npc = new DurnleyNpc(o);
        o->SetQFLObject(npc);
        m_Npcs.push_back(npc);
        return npc;
    }

    StealthMeter* meter = nullptr;
};

// Two NPCs take turns: seen wins over heard whatever the investigating count, and the meter falls
// back to heard or not detected only as the last targeter or investigator stops.
TEST_F(DurnleyNpcTest, TheMeterFollowsTheCountsOfNpcsAfterThePlayer) {
    Object* player = MakePlayer();
    Object* rock = Make(Row(0x10005));
    DurnleyNpc* a = MakeDurnley();
    DurnleyNpc* b = MakeDurnley();
    enum Step { kAInvestigates, kBInvestigates, kAStops, kBStops, kATargets, kBTargets, kADrops, kBDrops };
    const struct {
        Step step;
        int state;
    } steps[] = {
        {kAInvestigates, eStealthHeard}, {kBInvestigates, eStealthHeard}, {kATargets, eStealthSeen},
        {kAStops, eStealthSeen},         {kBTargets, eStealthSeen},       {kADrops, eStealthSeen},
        {kBDrops, eStealthHeard},        {kBStops, eStealthNotDetected},  {kBTargets, eStealthSeen},
        {kAInvestigates, eStealthSeen},  {kBDrops, eStealthHeard},        {kAStops, eStealthNotDetected},
    };
    int i = 0;
    for (const auto& s : steps) {
        switch (s.step) {
            case kAInvestigates:
                a->AddNpcInvestigatingThePlayer();
                break;
            case kBInvestigates:
                b->AddNpcInvestigatingThePlayer();
                break;
            case kAStops:
                a->RemoveNpcInvestigatingThePlayer();
                break;
            case kBStops:
                b->RemoveNpcInvestigatingThePlayer();
                break;
            case kATargets:
                a->SetTarget(player);
                break;
            case kBTargets:
                b->SetTarget(player);
                break;
            case kADrops:
                a->SetTarget(rock);
                break;
            case kBDrops:
                b->SetTarget(rock);
                break;
        }
        EXPECT_EQ(meter->GetState(), s.state) << "step " << i;
        ++i;
    }
    EXPECT_EQ(Npc::m_siNumNpcsInvestigatingPlayer, 0);
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 0);
}

// An NPC that goes while it targets the player takes the meter down with its share; a plain NPC
// counts but leaves the meter alone, and without a meter the counts still move.
TEST_F(DurnleyNpcTest, AGoingTargeterLowersTheMeterAndOnlyDurnleyNpcsDriveIt) {
    Object* player = MakePlayer();
    DurnleyNpc* a = MakeDurnley();
    a->SetTarget(player);
    ASSERT_EQ(meter->GetState(), eStealthSeen);
    Object* o = a->GetEngineObject();
    m_Npcs.pop_back();
    delete a;
    o->SetQFLObject(NullQFLObject::Get());
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 0);
    EXPECT_EQ(meter->GetState(), eStealthNotDetected);

    Npc* plain = MakeNpc(NpcRow({}));
    plain->SetTarget(player);
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 1);
    EXPECT_EQ(meter->GetState(), eStealthNotDetected);

    g_pHUDStealthMeter = nullptr;
    DurnleyNpc* b = MakeDurnley();
    b->SetTarget(player);
    b->AddNpcInvestigatingThePlayer();
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 2);
    EXPECT_EQ(Npc::m_siNumNpcsInvestigatingPlayer, 1);
    EXPECT_EQ(meter->GetState(), eStealthNotDetected);
    g_pHUDStealthMeter = meter;
}

}  // namespace durnleynpctest_cpp
}  // namespace
