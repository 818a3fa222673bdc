// Fighting one target: the chain's reports, the melee cycle of attack and pause, the attack's
// range and its refusals, and when a projectile block is called for.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CombatTestSupport.h"
#include "Game/Behavior/Combat/KillObjectBehavior.h"
#include "Game/Behavior/Combat/MeleeAttackBehavior.h"
#include "Game/Behavior/PlayAnimBehavior.h"

namespace npctest {
namespace {
namespace killobjecttest_cpp {

using KO = KillObjectBehaviorDef;
using MA = MeleeAttackBehaviorDef;
using Ids = NpcBehaviorManager;

class KillObjectTest : public CombatTest {
protected:
    int Attack(float lo, float hi, std::vector<std::pair<int, int>> values = {}) {
        values.push_back({AttackDef::AttackAnim, ClipWord(0x700)});
        values.push_back({AttackDef::NPCAttackRangeMin, F(lo)});
        values.push_back({AttackDef::NPCAttackRangeMax, F(hi)});
        return TemplateRow(AttackDef::kClassId, values);
    }
    int MeleeAttacks(std::vector<int> attacks, int useFacing = 0) {
        return TemplateRow(MA::kClassId, {{MA::UseFacing, useFacing}}, {{MA::Attacks, attacks}});
    }
    // A melee guard: kill-object, attack and reposition templates.
    WatchedNpc* Swordsman(const VECTOR3D& at, int attackRow, std::vector<std::pair<int, int>> extra = {}) {
        extra.push_back({NPCDef::KillObject, TemplateRow(KO::kClassId, {})});
        extra.push_back({NPCDef::MeleeAttack, attackRow});
        extra.push_back(
            {NPCDef::MeleeCombatReposition, TemplateRow(MeleeCombatRepositionBehaviorDef::kClassId, {})});
        extra.push_back({NPCDef::Idle, TemplateRow(IdleBehaviorDef::kClassId, {})});
        return Guard(at, extra);
    }
    KillObjectBehavior* Fight(Parent& parent, Object* target) {
        KillObjectInit init;
        init.target.SetObject(target);
        parent.AddChildBehavior(Ids::kKillObject, kWholeBody, &init);
        const int i = parent.FindChild(Ids::kKillObject);
        return i == -1 ? nullptr : static_cast<KillObjectBehavior*>(parent.GetChild(i));
    }
    // The notice that the main animation is done, to the fight's tree.
    static void Done(Parent& parent) {
        Npc::Notice notice;
        notice.SetMsgValue(Npc::kMsgNotice);
        notice.subCode = Npc::kNoticeAnimDone;
        Param_Message m{nullptr, &notice, sizeof(notice)};
        parent.CascadeMessage(&m);
    }
    void Frames(Npc* npc, Parent& parent, int n, unsigned int ms = 100) {
        for (int i = 0; i < n; ++i) {
            Step(ms);
            parent.CascadeUpdate();
            Manager(npc).PurgeDeletedBehaviors();
        }
    }
};

TEST_F(KillObjectTest, TheChainReportsWhatBecameOfTheTarget) {
    WatchedNpc* guard = Swordsman(VECTOR3D(), MeleeAttacks({Attack(0.0f, 1.0f)}));
    Parent parent(99, kWholeBody, &Manager(guard));
    // Not damageable: 2. Dead at the start: 1, and the attacker count it never raised stays.
    Object* rock = Make(TemplateRow(PlayerDef::kClassId, {}));
    Fight(parent, rock);
    m_Hero->SetHealth(0.0f);
    Fight(parent, HeroObject());
    EXPECT_EQ(parent.reports, (std::vector<int>{Behavior::kFailed, Behavior::kFinished}));
    parent.ClearChildren();
    Manager(guard).PurgeDeletedBehaviors();
    EXPECT_EQ(m_Hero->GetNumberOfAttackers(), 0) << "only what the start raised is lowered";

    // A live target: one attacker more while the fight lasts, none after, and the holds go.
    m_Hero->SetHealth(100.0f);
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -1000.0f));
    parent.reports.clear();
    KillObjectBehavior* fight = Fight(parent, HeroObject());
    ASSERT_NE(fight, nullptr);
    EXPECT_EQ(m_Hero->GetNumberOfAttackers(), 1);
    EXPECT_EQ(guard->GetTarget(), HeroObject());
    EXPECT_EQ(guard->GetEngineObject()->RunState(), unsigned(Object::kRunAlways));
    fight->Push();
    fight->Push();
    fight->Pop();
    m_Hero->SetHealth(0.0f);
    Frames(guard, parent, 1);
    EXPECT_EQ(parent.reports, std::vector<int>{Behavior::kFinished}) << "killed: 1";
    parent.ClearChildren();
    Manager(guard).PurgeDeletedBehaviors();
    EXPECT_EQ(m_Hero->GetNumberOfAttackers(), 0);
    EXPECT_EQ(guard->GetTarget(), nullptr);
    EXPECT_EQ(guard->GetEngineObject()->RunState(), unsigned(Object::kRunVisible)) << "every hold given back";
}

TEST_F(KillObjectTest, AMeleeGuardStrikesPausesAndStrikesAgain) {
    const int attack = Attack(0.0f, 1.0f);
    WatchedNpc* guard = Swordsman(VECTOR3D(), MeleeAttacks({attack}));
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -1000.0f));
    Parent parent(99, kWholeBody, &Manager(guard));
    KillObjectBehavior* fight = Fight(parent, HeroObject());
    ASSERT_NE(fight, nullptr);
    ASSERT_TRUE(fight->HaveChild(Ids::kMeleeAttack)) << "in range: the attack at once";
    EXPECT_EQ(OnChannel(guard), Clip(0x700));
    EXPECT_EQ(guard->GetAnimationManager().GetWholeBodyPriority(), 9);
    Done(parent);
    ASSERT_TRUE(fight->HaveChild(Ids::kIdle)) << "the attack is followed by a pause";
    EXPECT_GE(fight->GetPauseLeft(), 0.3f);
    EXPECT_LE(fight->GetPauseLeft(), 1.0f);
    int attacks = 1;
    for (int i = 0; i < 200; ++i) {
        Frames(guard, parent, 1, 50);
        if (fight->HaveChild(Ids::kMeleeAttack)) {
            ++attacks;
            Done(parent);
        }
    }
    EXPECT_GE(attacks, 10) << "ten seconds of fighting";
    EXPECT_TRUE(parent.reports.empty());
}

TEST_F(KillObjectTest, TheAttackRangeIsTheSameDistanceForBothTests) {
    const int attack = Attack(0.2f, 0.8f, {{AttackDef::NPCVerticalAttackRange, F(1.0f)}});
    const int row = MeleeAttacks({-1, attack});
    WatchedNpc* guard = Swordsman(VECTOR3D(), row);
    const float ring = m_Hero->GetMeleeAttackPositionRadius();
    Parent parent(99, kWholeBody, &Manager(guard));
    MeleeAttackBehavior probe(Ids::kMeleeAttack, kWholeBody, &Manager(guard));
    probe.SetTemplate(row);
    struct Case {
        float h, y;
        bool inRange;
        bool found;
    };
    const Case cases[] = {
        {0.1f * 2048.0f, 0.0f, false, false},   {0.5f * 2048.0f, 0.0f, true, true},
        {0.79f * 2048.0f, 0.0f, true, true},    {0.9f * 2048.0f, 0.0f, false, false},
        {0.5f * 2048.0f, 2048.0f, false, true},  // vertical: strictly below in one, at most in the other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        Place(HeroObject(), VECTOR3D(0.0f, c.y, -(c.h + ring)));
        KillObjectInit init;
        init.target.SetObject(HeroObject());
        KillObjectBehavior fight(Ids::kKillObject, kWholeBody, &Manager(guard));
        fight.SetTemplate(TemplateRow(KO::kClassId, {}));
        MeleeAttackInit attackInit;
        attackInit.target.SetObject(HeroObject());
        probe.Start(&attackInit);
        probe.ClearChildren();
        const bool inRange = MeleeAttackBehavior::IsInRange(row, c.h, c.y);
        EXPECT_EQ(inRange, c.inRange);
        EXPECT_EQ(probe.GetAttack() != -1, c.found);
        Manager(guard).PurgeDeletedBehaviors();
    }
    float vertical = 0.0f;
    std::srand(3);
    const float radius = MeleeAttackBehavior::GetRandomAttackRadius(MeleeAttacks({attack}), vertical);
    EXPECT_FLOAT_EQ(radius, 0.8f * 2048.0f);
    EXPECT_FLOAT_EQ(vertical, 2048.0f);
    EXPECT_FLOAT_EQ(MeleeAttackBehavior::GetRandomAttackRadius(MeleeAttacks({-1}), vertical), 0.0f);
    EXPECT_FLOAT_EQ(vertical, -1.0f);
}

TEST_F(KillObjectTest, AnAttackSpreadBeyondItsSpeedStillPlaysForwards) {
    const int attack = Attack(
        0.0f, 1.0f, {{AttackDef::AttackAnimSpeed, F(0.2f)}, {AttackDef::AttackAnimPerturbation, F(5.0f)}});
    WatchedNpc* guard = Swordsman(VECTOR3D(), MeleeAttacks({attack}));
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -1000.0f));
    Parent parent(99, kWholeBody, &Manager(guard));
    for (int i = 0; i < 50; ++i) {
        MeleeAttackInit init;
        init.target.SetObject(HeroObject());
        parent.AddChildBehavior(Ids::kMeleeAttack, kWholeBody, &init);
        EXPECT_GT(guard->GetActor()->GetAnimSpeed(0), 0.0f);
        parent.ClearChildren();
        Manager(guard).PurgeDeletedBehaviors();
    }
}

TEST_F(KillObjectTest, AnUninterruptibleAttackRefusesHitReactionsAndACounterTakesTheWarning) {
    const int attack = Attack(0.0f, 1.0f, {{AttackDef::Interruptible, 0}});
    WatchedNpc* guard = Swordsman(VECTOR3D(), MeleeAttacks({attack}));
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -1000.0f));
    Parent parent(99, kWholeBody, &Manager(guard));
    MeleeAttackInit init;
    init.target.SetObject(HeroObject());
    init.counterAttack = 1;
    parent.AddChildBehavior(Ids::kMeleeAttack, kWholeBody, &init);
    Npc::Notice notice;
    notice.SetMsgValue(Npc::kMsgNotice);
    notice.subCode = Npc::kNoticeMayHitReact;
    Param_Message m{nullptr, &notice, sizeof(notice)};
    EXPECT_TRUE(parent.CascadeMessage(&m));
    EXPECT_EQ(notice.answer, 1);
    notice.subCode = Npc::kNoticeOnGround;
    notice.answer = 0;
    EXPECT_FALSE(parent.CascadeMessage(&m));
    MeleeAttackBehavior::AttackStartingMsg warning;
    warning.SetMsgValue(Npc::kMsgAttackStarting);
    Param_Message w{nullptr, &warning, sizeof(warning)};
    EXPECT_TRUE(parent.CascadeMessage(&w)) << "a counter-attack keeps the warning from the block";
    parent.ClearChildren();
    Manager(guard).PurgeDeletedBehaviors();
}

TEST_F(KillObjectTest, TheFourthShotWithinFourSecondsCallsForAProjectileBlock) {
    WatchedNpc* guard =
        Swordsman(VECTOR3D(), MeleeAttacks({Attack(0.0f, 1.0f)}),
                  {{NPCDef::ProjectileBlock, TemplateRow(ProjectileBlockBehaviorDef::kClassId, {})}});
    for (float chance : {100.0f, 0.0f}) {
        SCOPED_TRACE(chance);
        KillObjectBehavior fight(Ids::kKillObject, kWholeBody, &Manager(guard));
        fight.SetTemplate(TemplateRow(KO::kClassId, {{KO::ProjectileBlockChance, F(chance)}}));
        Step(11000);
        ObjectLink shooter;
        for (int shot = 1; shot <= 4; ++shot) {
            Hit(guard, 1.0f, 0.0f, HeroObject(), eDamageProjectile);
            const bool block = fight.ShouldBlockProjectiles(shooter);
            EXPECT_EQ(block, shot == 4 && chance > 0.0f) << "shot " << shot;
            Step(500);
        }
        if (chance > 0.0f) {
            EXPECT_EQ(shooter.GetObject(), HeroObject());
        } else {
            EXPECT_FLOAT_EQ(fight.GetLastProjectileBlockEnd(), g_GameState.GetGameTimer() - 0.5f)
                << "a refused chance restarts the delay";
        }
        Step(4000);
    }
}

TEST_F(KillObjectTest, TheArmingEventStrikesATargetInReachInFront) {
    const int attack = Attack(0.0f, 0.8f, {{AttackDef::DamageMultiplier, F(2.0f)}});
    WatchedNpc* guard = Swordsman(VECTOR3D(), MeleeAttacks({attack}));
    Parent parent(99, kWholeBody, &Manager(guard));
    struct Case {
        const char* what;
        VECTOR3D at;
        bool struck;
    };
    const Case cases[] = {
        {"in front, in reach", VECTOR3D(0.0f, 0.0f, -1500.0f), true},
        {"in front, out of reach", VECTOR3D(0.0f, 0.0f, -4000.0f), false},
        {"behind", VECTOR3D(0.0f, 0.0f, 1500.0f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(HeroObject(), c.at);
        m_Hero->SetHealth(100.0f);
        guard->SetTarget(HeroObject());
        MeleeAttackInit init;
        init.target.SetObject(HeroObject());
        init.attack = attack;
        parent.AddChildBehavior(Ids::kMeleeAttack, kWholeBody, &init);
        struct Event : GameMessage {
            int channel = 12;
        } arm;
        arm.SetMsgValue(MeleeAttackBehavior::kMsgArm);
        Param_Message m{nullptr, &arm, sizeof(arm)};
        EXPECT_TRUE(parent.CascadeMessage(&m));
        EXPECT_FLOAT_EQ(m_Hero->GetHealth(), c.struck ? 70.0f : 100.0f);
        parent.ClearChildren();
        Manager(guard).PurgeDeletedBehaviors();
    }
}

}  // namespace killobjecttest_cpp
}  // namespace
}  // namespace npctest
