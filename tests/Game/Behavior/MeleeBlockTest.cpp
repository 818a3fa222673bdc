// Blocking: successive blocks and their window, retaliation on the exact block of a series, the
// knock-back and its guard against a zero time, facing without an attacker, and the projectile
// block's end without a shield.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CombatTestSupport.h"
#include "Game/Behavior/Combat/MeleeBlockBehavior.h"

namespace npctest {
namespace {
namespace meleeblocktest_cpp {

using MB = MeleeBlockBehaviorDef;
using PB = ProjectileBlockBehaviorDef;
using Ids = NpcBehaviorManager;

struct Parent : Behavior {
    using Behavior::Behavior;
    int InternalMessage(int child, int message, const BehaviorRetVal* r) override {
        reports.push_back(message);
        if (child == Ids::kMeleeBlock && r) value = static_cast<const MeleeBlockRetVal*>(r)->value;
        return 1;
    }
    const char* GetString() const override { return "Parent"; }
    std::vector<int> reports;
    int value = -99;
};

class BlockTest : public CombatTest {
protected:
    int BlockRow(std::vector<std::pair<int, int>> values, std::vector<int> retaliations = {}) {
        values.push_back({MB::BlockEffectGenerator, Row(0x10006)});
        values.push_back({MB::BlockDamagePercent, F(20.0f)});
        values.push_back({MB::MaxMeleeBlockTime, F(1.0f)});
        values.push_back({MB::MaxSuccessiveBlockTime, F(2.0f)});
        return TemplateRow(MB::kClassId, values, {{MB::MeleeBlockRetaliationList, retaliations}});
    }
    MeleeBlockBehavior* Block(Parent& parent, Object* attacker) {
        MeleeBlockInit init;
        init.attacker.SetObject(attacker);
        parent.AddChildBehavior(Ids::kMeleeBlock, kWholeBody, &init);
        const int i = parent.FindChild(Ids::kMeleeBlock);
        return i == -1 ? nullptr : static_cast<MeleeBlockBehavior*>(parent.GetChild(i));
    }
    DamageInfo Blow(float pushTime) {
        DamageInfo d;
        d.m_fDamage = 10.0f;
        d.m_Attacker.SetObject(HeroObject());
        d.m_bCanBeBlocked = 1;
        d.m_fBlockPushDist = 2048.0f;
        d.m_fBlockPushTime = pushTime;
        return d;
    }
};

TEST_F(BlockTest, SuccessiveBlocksCountWithinTheWindowAndRetaliateOnTheSecond) {
    const int retaliation =
        TemplateRow(NPCRetaliationDef::kClassId, {{NPCRetaliationDef::NumSuccessiveHits, 2},
                                                  {NPCRetaliationDef::RetaliateChance, F(101.0f)},
                                                  {NPCRetaliationDef::RetaliateAttack, 4242}});
    WatchedNpc* guard = Guard(VECTOR3D(), {{NPCDef::MeleeBlock, BlockRow({})}});
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -1000.0f));
    Parent parent(99, kWholeBody, &Manager(guard));
    MeleeBlockBehavior* block = Block(parent, HeroObject());
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(guard->IsMeleeBlocking());
    std::vector<int> counts;
    for (unsigned int gap : {1900u, 1900u, 2100u, 1900u}) {
        Step(gap);
        DamageInfo d = Blow(0.0f);
        block->BlockReact(&d);
        EXPECT_FLOAT_EQ(d.m_fDamage, 2.0f) << "a fifth of the blow";
        EXPECT_FLOAT_EQ(block->GetKnockBackTime(), -1.0f) << "no push over no time";
        counts.push_back(block->GetSuccessiveBlocks());
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_TRUE(parent.reports.empty()) << "no retaliation in the list";

    // With one, the second block of a series retaliates.
    WatchedNpc* avenger = Guard(VECTOR3D(), {{NPCDef::MeleeBlock, BlockRow({}, {retaliation})}});
    Parent other(98, kWholeBody, &Manager(avenger));
    MeleeBlockBehavior* b = Block(other, HeroObject());
    ASSERT_NE(b, nullptr);
    DamageInfo first = Blow(0.5f);
    b->BlockReact(&first);
    EXPECT_TRUE(other.reports.empty());
    Step(500);
    DamageInfo second = Blow(0.5f);
    b->BlockReact(&second);
    EXPECT_EQ(other.reports, std::vector<int>{Behavior::kFinished});
    EXPECT_EQ(other.value, 4242);
    other.ClearChildren();
    Manager(avenger).PurgeDeletedBehaviors();
    parent.ClearChildren();
    Manager(guard).PurgeDeletedBehaviors();
    EXPECT_FALSE(guard->IsMeleeBlocking());
}

TEST_F(BlockTest, AKnockBackMovesTheBlockerItsDistanceAndHoldsTheTimer) {
    WatchedNpc* guard = Guard(VECTOR3D(), {{NPCDef::MeleeBlock, BlockRow({})}});
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -1000.0f));
    Parent parent(99, kWholeBody, &Manager(guard));
    MeleeBlockBehavior* block = Block(parent, HeroObject());
    ASSERT_NE(block, nullptr);
    DamageInfo d = Blow(0.5f);
    block->BlockReact(&d);
    for (int i = 0; i < 60; ++i) {
        Step(10);
        parent.CascadeUpdate();
    }
    const VECTOR3D at = guard->GetEngineObject()->GetPosition();
    EXPECT_NEAR(at.z, 2048.0f, 150.0f) << "pushed away from the attacker";
    EXPECT_FLOAT_EQ(block->GetKnockBackTime(), -1.0f);
    for (int i = 0; i < 50 && parent.reports.empty(); ++i) {
        Step(50);
        parent.CascadeUpdate();
    }
    EXPECT_EQ(parent.reports, std::vector<int>{Behavior::kFailed})
        << "the timer ends the block after the push";
    parent.ClearChildren();
    Manager(guard).PurgeDeletedBehaviors();
}

TEST_F(BlockTest, ABlowWithoutALiveAttackerLeavesTheFacing) {
    WatchedNpc* guard = Guard(VECTOR3D(), {{NPCDef::MeleeBlock, BlockRow({})}});
    Frame f = guard->GetEngineObject()->GetFrame();
    f.FaceDirection(VECTOR3D(1.0f, 0.0f, 0.0f), true, 2, 1, true, false, true);
    guard->GetEngineObject()->SetFrame(f);
    Parent parent(99, kWholeBody, &Manager(guard));
    MeleeBlockBehavior* block = Block(parent, nullptr);
    ASSERT_NE(block, nullptr);
    DamageInfo d = Blow(0.5f);
    d.m_Attacker.ReleaseObject();
    block->BlockReact(&d);
    const Frame& now = guard->GetEngineObject()->GetFrame();
    EXPECT_NEAR(-now.GetAxis(2).x, 1.0f, 1e-5f) << "still facing +x";
    parent.ClearChildren();
    Manager(guard).PurgeDeletedBehaviors();
}

TEST_F(BlockTest, AProjectileBlockWithoutAShieldEndsAfterItsHoldTime) {
    WatchedNpc* guard = Guard(
        VECTOR3D(),
        {{NPCDef::ProjectileBlock, TemplateRow(PB::kClassId, {{PB::OrientTowardsShooter, 0},
                                                              {PB::TimeBetweenBeingShotMin, F(1.0f)},
                                                              {PB::TimeBetweenBeingShotMax, F(1.0f)}})}});
    Parent parent(99, kWholeBody, &Manager(guard));
    ProjectileBlockInit init;
    parent.AddChildBehavior(Ids::kProjectileBlock, kWholeBody, &init);
    ASSERT_TRUE(parent.HaveChild(Ids::kProjectileBlock));
    Step(900);
    parent.CascadeUpdate();
    EXPECT_TRUE(parent.reports.empty());
    Step(200);
    parent.CascadeUpdate();
    EXPECT_EQ(parent.reports, std::vector<int>{Behavior::kFailed});
    parent.ClearChildren();
    Manager(guard).PurgeDeletedBehaviors();
}

}  // namespace meleeblocktest_cpp
}  // namespace
}  // namespace npctest
