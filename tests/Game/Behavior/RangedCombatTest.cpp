// Shooting: the ranged helpers' extremes, the projectile attack's refusals and repeats, the ranged
// repositioning's way to a position or to the target, and giving a shooting position up.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CombatTestSupport.h"
#include "Game/Behavior/Combat/ProjectileAttackBehavior.h"
#include "Game/Behavior/Combat/RangedCombatRepositionBehavior.h"

namespace npctest {
namespace {
namespace rangedcombattest_cpp {

using PA = ProjectileAttackBehaviorDef;
using RR = RangedCombatRepositionBehaviorDef;
using SP = ShootFromPositionBehaviorDef;
using Ids = NpcBehaviorManager;

class RangedCombatTest : public CombatTest {
protected:
    int Shot(float lo, float hi, int repeat = 1) {
        return TemplateRow(AttackDef::kClassId, {{AttackDef::AttackAnim, ClipWord(0x701)},
                                                 {AttackDef::ReadyAnim, ClipWord(0x702)},
                                                 {AttackDef::NPCAttackRangeMin, F(lo)},
                                                 {AttackDef::NPCAttackRangeMax, F(hi)},
                                                 {AttackDef::NPCRepeat, repeat}});
    }
    int Shots(std::vector<int> attacks) { return TemplateRow(PA::kClassId, {}, {{PA::Attacks, attacks}}); }
};

TEST_F(RangedCombatTest, TheRangeExtremesOfAShotList) {
    float lo = -1.0f, hi = -1.0f;
    ProjectileAttackBehavior::GetAttackRadiusExtremes(Shots({}), lo, hi);
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 0.0f);
    ProjectileAttackBehavior::GetAttackRadiusExtremes(Shots({Shot(0.2f, 0.8f)}), lo, hi);
    EXPECT_FLOAT_EQ(lo, 409.6f);
    EXPECT_FLOAT_EQ(hi, 1638.4f);
    ProjectileAttackBehavior::GetAttackRadiusExtremes(-1, lo, hi);
    EXPECT_FLOAT_EQ(hi, 0.0f);
    EXPECT_FLOAT_EQ(ProjectileAttackBehavior::GetMaximumAttackRadius(Shots({-1, Shot(1, 3), Shot(2, 5)})),
                    5.0f * 2048.0f);
}

TEST_F(RangedCombatTest, AShotOutOfRangeFailsBeforeTheArcherStops) {
    WatchedNpc* archer = Guard(VECTOR3D(), {{NPCDef::ProjectileAttack, Shots({Shot(2.0f, 4.0f)})}});
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -1000.0f));
    Parent parent(99, kWholeBody, &Manager(archer));
    ProjectileAttackInit init;
    init.target.SetObject(HeroObject());
    archer->GetMovementSystem().SetVelocity(VECTOR3D(100.0f, 0.0f, 0.0f));
    parent.AddChildBehavior(Ids::kProjectileAttack, kWholeBody, &init);
    EXPECT_EQ(parent.reports, std::vector<int>{Behavior::kFailed});
    EXPECT_FLOAT_EQ(archer->GetMovementSystem().GetVelocity().x, 100.0f) << "not stopped";
    parent.ClearChildren();
    Manager(archer).PurgeDeletedBehaviors();
}

TEST_F(RangedCombatTest, TheSightTestLeavesBothMarksAsTheyWere) {
    WatchedNpc* archer = Guard(VECTOR3D(), {{NPCDef::ProjectileAttack, Shots({Shot(0.0f, 4.0f)})}});
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -4000.0f));
    ProjectileAttackBehavior attack(Ids::kProjectileAttack, kWholeBody, &Manager(archer));
    attack.SetTemplate(Shots({Shot(0.0f, 4.0f)}));
    for (bool mark : {false, true}) {
        HeroObject()->SetNotCollideable(mark);
        ProjectileAttackInit init;
        init.target.SetObject(HeroObject());
        attack.Start(&init);
        EXPECT_EQ(HeroObject()->IsNotCollideable(), mark);
        EXPECT_FALSE(archer->GetEngineObject()->IsNotCollideable());
        attack.ClearChildren();
        Manager(archer).PurgeDeletedBehaviors();
    }
}

TEST_F(RangedCombatTest, WithoutAPositionTheArcherWalksToTheTargetWithAtLeastALevelUnitToSpare) {
    const int rr = TemplateRow(RR::kClassId, {{RR::TimeBetweenShootMin, F(1.0f)},
                                              {RR::TimeBetweenShootMax, F(1.0f)},
                                              {RR::PositionDistMax, F(30.0f)},
                                              {RR::AimChannel, -1}});
    WatchedNpc* archer = Guard(VECTOR3D(), {{NPCDef::ProjectileAttack, Shots({Shot(0.2f, 0.8f)})},
                                            {NPCDef::RangedCombatReposition, rr}});
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -40000.0f));
    Parent parent(99, kWholeBody, &Manager(archer));
    RangedCombatRepositionInit init;
    init.target.SetObject(HeroObject());
    parent.AddChildBehavior(Ids::kRangedCombatReposition, kWholeBody, &init);
    auto* r = static_cast<RangedCombatRepositionBehavior*>(
        parent.GetChild(parent.FindChild(Ids::kRangedCombatReposition)));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetPosition(), nullptr);
    EXPECT_FLOAT_EQ(r->GetLastArrivalRadius(), 2048.0f) << "half of 409.6 + 1638.4 is below a level unit";
    EXPECT_FLOAT_EQ(r->GetShotTimer(), 1.0f);
    parent.ClearChildren();
    Manager(archer).PurgeDeletedBehaviors();
}

TEST_F(RangedCombatTest, AShooterGivesItsPositionUpOnAHeavyHitOrThreeArrows) {
    const int sp = TemplateRow(SP::kClassId, {{SP::TimeoutMin, F(10.0f)},
                                              {SP::TimeoutMax, F(10.0f)},
                                              {SP::TargetingThreshMin, F(1.0f)},
                                              {SP::TargetingThreshMax, F(1.0f)},
                                              {SP::AttackThresh, 3},
                                              {SP::AttackThreshTime, F(5.0f)},
                                              {SP::AttackThreshDamage, 5},
                                              {SP::DamageThresh, F(10.0f)}});
    for (int heavy : {0, 1}) {
        SCOPED_TRACE(heavy);
        WatchedNpc* archer = Guard(VECTOR3D(), {{NPCDef::ProjectileAttack, Shots({Shot(0.2f, 0.8f)})},
                                                {NPCDef::ShootFromPosition, sp}});
        Parent parent(99, kWholeBody, &Manager(archer));
        ShootFromPositionInit init;
        init.target.SetObject(HeroObject());
        init.pauseMin = init.pauseMax = 10.0f;
        parent.AddChildBehavior(Ids::kShootFromPosition, kWholeBody, &init);
        ASSERT_TRUE(parent.HaveChild(Ids::kShootFromPosition));
        if (heavy) {
            // The damage message as the NPC's tree hears it.
            for (float amount : {9.0f, 12.0f}) {
                DamageInfo info;
                info.m_fDamage = amount;
                info.m_eSource = eDamageProjectile;
                DamageMsg m(info);
                Param_Message pm{nullptr, &m, sizeof m};
                parent.CascadeMessage(&pm);
                if (amount < 10.0f) {
                    EXPECT_TRUE(parent.reports.empty()) << "9 of 100 is below a tenth";
                }
            }
            EXPECT_EQ(parent.reports, std::vector<int>{Behavior::kFinished});
        } else {
            for (int i = 0; i < 3; ++i) {
                Step(100);
                Hit(archer, 6.0f, 0.0f, HeroObject(), eDamageProjectile);
                parent.CascadeUpdate();
            }
            EXPECT_EQ(parent.reports, std::vector<int>{Behavior::kFinished}) << "the third arrow";
        }
        parent.ClearChildren();
        Manager(archer).PurgeDeletedBehaviors();
    }
}

}  // namespace rangedcombattest_cpp
}  // namespace
}  // namespace npctest
