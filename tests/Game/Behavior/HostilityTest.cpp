// Noticing enemies and choosing one: the worked scores, the search's eligibility and order, the
// sight test leaving each candidate's collision mark as it found it, the victory chance, the
// chooser without a template, and the alert state's children and reports.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CombatTestSupport.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Player/Player.h"
#include "support/SaveRoundTrip.h"

namespace npctest {
namespace {
namespace hostilitytest_cpp {

using testsupport::SavedField;

class HostilityTest : public CombatTest {
protected:
    // A chooser driven by hand on the owner's manager, its parameters loaded.
    std::unique_ptr<KillEnemiesBehavior> Chooser(Npc* owner, int row) {
        auto b = std::make_unique<KillEnemiesBehavior>(NpcBehaviorManager::kKillEnemies, kWholeBody,
                                                       &Manager(owner));
        b->SetTemplate(row);
        b->Reset();
        return b;
    }
    using CombatTest::Chooser;
};

TEST_F(HostilityTest, TheWorkedScoresOfTheDefaultWeights) {
    WatchedNpc* owner = Guard(VECTOR3D());
    auto chooser = Chooser(owner, Chooser());
    EXPECT_FLOAT_EQ(chooser->GetTargetingRadius(), 40960.0f);
    EXPECT_NEAR(chooser->GetViewCosine(), std::cos(45.0f * 0.017453292f), 1e-6f);
    // An enemy ten level units straight ahead, danger 0.5, full health, no attackers of 4 slots.
    EXPECT_FLOAT_EQ(chooser->Score(HeroObject(), false, 20480.0f, 1.0f, 0.0f, 0), 1.5f);
    // The same as an NPC on no enemy team that is the owner's last attacker.
    WatchedNpc* other = Guard(VECTOR3D(0.0f, 0.0f, -20480.0f));
    Hit(owner, 1.0f, 0.0f, other->GetEngineObject());
    EXPECT_FLOAT_EQ(chooser->Score(other->GetEngineObject(), false, 20480.0f, 1.0f, 0.0f, 0), -498.0f);
    // Full slots on a non-enemy: both penalties in turn give the share back.
    other->AddAttacker();
    other->AddAttacker();
    other->AddAttacker();
    other->AddAttacker();
    EXPECT_FLOAT_EQ(chooser->Score(other->GetEngineObject(), false, 20480.0f, 1.0f, 0.0f, 0),
                    (1.0f + 0.5f + 1.0f + 0.5f + 1.0f + 1.0f) * 0.5f);
}

TEST_F(HostilityTest, ATermThatWouldDivideByZeroIsLeftOut) {
    WatchedNpc* owner = Guard(VECTOR3D());
    // No targeting radius: the distance term goes, the rest stands.
    auto blind = Chooser(owner, Chooser({{KE::DetectRadius, F(0.0f)}}));
    EXPECT_FLOAT_EQ(blind->Score(HeroObject(), false, 0.0f, 1.0f, 0.0f, 0), 1.25f);
    // A candidate with no attack slots: no share, the ring counts as full.
    WatchedNpc* ringless = Guard(VECTOR3D(0.0f, 0.0f, -20480.0f), {{NPCDef::NumMeleeAttackPositions, 0}});
    ringless->SetTeamTemplate(m_iHeroes);
    auto chooser = Chooser(owner, Chooser());
    const float s = chooser->Score(ringless->GetEngineObject(), false, 20480.0f, 1.0f, 0.0f, 0);
    EXPECT_FALSE(std::isnan(s));
    EXPECT_FLOAT_EQ(s, (-1000.0f + 0.5f + 1.0f + 0.5f + 1.0f) * 0.5f);
}

TEST_F(HostilityTest, TheSearchTakesTheBestEligibleCandidateAndTheFirstOfATie) {
    WatchedNpc* owner = Guard(VECTOR3D());
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -20480.0f));
    WatchedNpc* twin = Guard(VECTOR3D(0.0f, 0.0f, -20480.0f));
    twin->SetTeamTemplate(m_iHeroes);
    auto chooser = Chooser(owner, Chooser());
    chooser->FindTarget();
    EXPECT_EQ(chooser->GetTarget(), HeroObject()) << "equal scores: the hero is visited first";

    struct Case {
        const char* what;
        VECTOR3D hero;
        std::vector<std::pair<int, int>> values;
        bool chosen;
    };
    const Case cases[] = {
        {"ahead within range", VECTOR3D(0.0f, 0.0f, -30000.0f), {}, true},
        {"beyond the targeting radius", VECTOR3D(0.0f, 0.0f, -41000.0f), {}, false},
        {"behind", VECTOR3D(0.0f, 0.0f, 20000.0f), {}, false},
        {"behind, with a full circle of view",
         VECTOR3D(0.0f, 0.0f, 20000.0f),
         {{KE::ViewAngle, F(400.0f)}},
         true},
        {"slightly aside with no view angle",
         VECTOR3D(10.0f, 0.0f, -20000.0f),
         {{KE::ViewAngle, F(0.0f)}},
         false},
    };
    twin->SetTeamTemplate(m_iGuards);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(HeroObject(), c.hero);
        auto b = Chooser(owner, Chooser(c.values));
        b->FindTarget();
        EXPECT_EQ(b->GetTarget() == HeroObject(), c.chosen);
    }
    // A friendly team is never chosen, even as the enemy team.
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -20000.0f));
    auto friendly = Chooser(owner, Chooser({}, {{KE::FriendlyTeamList, {m_iHeroes}}}));
    friendly->FindTarget();
    EXPECT_EQ(friendly->GetTarget(), nullptr);
    // Dead or switched-off candidates are skipped.
    twin->SetTeamTemplate(m_iHeroes);
    m_Hero->SetHealth(0.0f);
    chooser->FindTarget();
    EXPECT_EQ(chooser->GetTarget(), twin->GetEngineObject());
    twin->SetIsOn(false);
    chooser->FindTarget();
    EXPECT_EQ(chooser->GetTarget(), nullptr);
}

TEST_F(HostilityTest, TheSightTestLeavesEachCandidatesCollisionMarkAsItWas) {
    WatchedNpc* owner = Guard(VECTOR3D());
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -10000.0f));
    auto chooser = Chooser(owner, Chooser());
    for (bool mark : {false, true}) {
        HeroObject()->SetNotCollideable(mark);
        float distance = 0.0f, cosine = 0.0f;
        EXPECT_TRUE(chooser->IsTargetDetectable(HeroObject(), distance, cosine));
        EXPECT_EQ(HeroObject()->IsNotCollideable(), mark) << "a ghost stays passable, a body stays solid";
        EXPECT_NEAR(cosine, 1.0f, 1e-5f);
    }
}

TEST_F(HostilityTest, TheVictoryChanceIsADrawOutOf101) {
    WatchedNpc* owner = Guard(VECTOR3D());
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -10000.0f));
    for (int chance : {0, 30, 101}) {
        SCOPED_TRACE(chance);
        const int row = Chooser({{KE::VictoryChance, chance}}, {{KE::VictoryAnim, {ClipWord(0x300)}}});
        int played = 0, expected = 0;
        for (unsigned int seed = 1; seed <= 101; ++seed) {
            std::srand(seed);
            expected += std::rand() % 101 < chance;
            auto chooser = Chooser(owner, row);
            std::srand(seed);
            chooser->InternalMessage(NpcBehaviorManager::kKillObject, Behavior::kFinished, nullptr);
            const bool victory = chooser->HaveChild(NpcBehaviorManager::kPlayAnim);
            played += victory;
            EXPECT_FLOAT_EQ(chooser->GetCountdown(), victory ? 1000.0f : 0.0f);
            chooser->ClearChildren();
            Manager(owner).PurgeDeletedBehaviors();
        }
        EXPECT_EQ(played, expected);
        if (chance == 0) {
            EXPECT_EQ(played, 0);
        }
        if (chance == 101) {
            EXPECT_EQ(played, 101);
        }
    }
}

TEST_F(HostilityTest, AChooserWithoutATemplateFightsByTheDefaults) {
    WatchedNpc* owner = Guard(VECTOR3D());
    auto chooser = Chooser(owner, -1);
    EXPECT_FLOAT_EQ(chooser->GetTargetingRadius(), 20.0f * 2048.0f);
    // No enemy teams without a template, but the last attacker is still answered.
    WatchedNpc* attacker = Guard(VECTOR3D(0.0f, 0.0f, -4096.0f));
    Hit(owner, 1.0f, 0.0f, attacker->GetEngineObject());
    chooser->FindTarget();
    EXPECT_EQ(chooser->GetTarget(), attacker->GetEngineObject());
}

TEST_F(HostilityTest, TheAlertStateEngagesSaysItsLineAndCalmsDownAfterAFight) {
    const int hostility =
        TemplateRow(HostilityBehaviorDef::kClassId, {}, {{HostilityBehaviorDef::SeeYouSounds, {0x501}}});
    const int idle = TemplateRow(IdleBehaviorDef::kClassId, {});
    WatchedNpc* owner = Guard(VECTOR3D(), {{NPCDef::KillEnemies, Chooser()}, {NPCDef::Idle, idle}});
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -10000.0f));
    Manager(owner).ChangeRootBehaviorFromTemplate(hostility, nullptr, nullptr);
    auto* root = dynamic_cast<HostilityBehavior*>(Root(owner));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetState(), unsigned(HostilityBehavior::kCalmChild));
    EXPECT_TRUE(root->HaveChild(NpcBehaviorManager::kIdle)) << "no listening template: the idle child";
    EXPECT_EQ(root->GetDetectionOrigin(), owner->GetEngineObject());
    Step(400);
    Manager(owner).Update();
    EXPECT_FALSE(root->HaveChild(NpcBehaviorManager::kKillEnemies));
    Step(200);
    Manager(owner).Update();
    ASSERT_TRUE(root->HaveChild(NpcBehaviorManager::kKillEnemies));
    EXPECT_EQ(owner->GetSpeech().GetLastSaid(), DataUnitID(0x501));
    EXPECT_TRUE(owner->IsPlayerEnemy());
    EXPECT_EQ(root->GetState() & (HostilityBehavior::kFighting | HostilityBehavior::kCalmChild),
              unsigned(HostilityBehavior::kFighting));
    EXPECT_FALSE(root->HaveChild(NpcBehaviorManager::kIdle));

    // The hero goes: the next search finds nobody, the calm child returns, a search follows soon.
    Place(HeroObject(), VECTOR3D(0.0f, 0.0f, -200000.0f));
    for (int i = 0; i < 30 && root->HaveChild(NpcBehaviorManager::kKillEnemies); ++i) {
        Step(100);
        Manager(owner).Update();
    }
    EXPECT_FALSE(root->HaveChild(NpcBehaviorManager::kKillEnemies));
    EXPECT_TRUE(root->HaveChild(NpcBehaviorManager::kIdle));
    EXPECT_FALSE(owner->IsPlayerEnemy()) << "the chooser's end clears the mark";
    EXPECT_GE(root->GetRestartCountdown(), 0.25f);
    EXPECT_LE(root->GetRestartCountdown(), 0.75f);
}

TEST_F(HostilityTest, BothRecordsComeBack) {
    WatchedNpc* owner = Guard(VECTOR3D());
    const int row = Chooser();
    auto chooser = Chooser(owner, row);
    HostilityBehavior hostility(NpcBehaviorManager::kHostility, kWholeBody, &Manager(owner));
    struct Record : QFLObject {
        Record(Behavior& b) : QFLObject(nullptr), b(b) {}
        int Save(DataResource* r) override { return b.Save(r); }
        int Load(DataResource* r) override { return b.Load(nullptr, r); }
        Behavior& b;
    } hostile(hostility), choosing(*chooser);
    testsupport::ExpectSaveRoundTrip(hostile,
                                     {
                                         SavedField::Float("restart countdown", 0.3f),
                                         SavedField::Int("state bits", 9),
                                         SavedField::Link("detection origin", owner->GetEngineObject()),
                                         SavedField::Float("home x", 1.0f),
                                         SavedField::Float("home y", 2.0f),
                                         SavedField::Float("home z", 3.0f),
                                     });
    EXPECT_EQ(hostility.GetState(), 9u);
    testsupport::ExpectSaveRoundTrip(choosing,
                                     {
                                         SavedField::Float("countdown", 1.5f),
                                         SavedField::Link("target", HeroObject()),
                                         SavedField::Link("detection origin", owner->GetEngineObject()),
                                     });
    EXPECT_FLOAT_EQ(chooser->GetTargetingRadius(), 40960.0f) << "the parameters come back from the template";
}

}  // namespace hostilitytest_cpp
}  // namespace
}  // namespace npctest

namespace npctest {
namespace {
namespace hostilitytest_cpp {

TEST_F(HostilityTest, TheHeroCountsTheHostileNpcsWithinARange) {
    Object* o = Make(Row(PlayerDef::kClassId));
    Player hero(o);
    o->SetQFLObject(&hero);
    hero.SetTeamTemplate(m_iHeroes);
    WatchedNpc* near = Guard(VECTOR3D(2048.0f, 0.0f, 0.0f));
    Guard(VECTOR3D(0.0f, 0.0f, 3.0f * 2048.0f));
    WatchedNpc* friendOfHero = Guard(VECTOR3D(1.0f, 0.0f, 0.0f));
    friendOfHero->SetTeamTemplate(m_iHeroes);
    EXPECT_TRUE(hero.IsNpcHostile(near->GetEngineObject(), 1.0f));
    EXPECT_FALSE(hero.IsNpcHostile(near->GetEngineObject(), 0.5f));
    EXPECT_FALSE(hero.IsNpcHostile(friendOfHero->GetEngineObject(), -1.0f));
    EXPECT_EQ(hero.FindNumEnemiesWithin(1.0f), 1);
    EXPECT_EQ(hero.FindNumEnemiesWithin(-1.0f), 2);
    near->SetHealth(0.0f);
    EXPECT_EQ(hero.FindNumEnemiesWithin(-1.0f), 1);
    o->SetQFLObject(NullQFLObject::Get());
}

}  // namespace hostilitytest_cpp
}  // namespace
}  // namespace npctest
