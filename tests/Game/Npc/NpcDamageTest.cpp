// An NPC's damage: which hits count by source and team, the block, severing chances, reactions by
// strength (full-body and on a channel, with their absorbing rules), the knock-down's phases, and
// the death chosen by the angle of the blow; and a blast of the level hurting and killing NPCs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Engine/Core/RandomStream.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Damage/Breakable.h"
#include "Game/Core/DecisionRandom.h"
#include "Game/Damage/RadiusDamage.h"
#include "Game/Npc/NpcDamageTestSupport.h"

namespace npctest {
namespace {
namespace npcdamagetest_cpp {

using Def = NPCDef;

TEST_F(NpcDamageTest, AHitCountsByItsDamageTheHeroAndTheTeams) {
    const int team = Row(TeamDef::kClassId);
    struct Case {
        const char* what;
        float damage;
        int heroTeam, npcTeam, attackerTeam;  // attackerTeam -2: no attacker
        bool hero;
        float taken;
    } cases[] = {
        {"no damage", 0.0f, -1, -1, -2, true, 0.0f},
        {"before the hero exists", 10.0f, -1, -1, -2, false, 0.0f},
        {"an ally of the hero's team by an ally", 10.0f, team, team, team, true, -1.0f},
        {"an ally by a stranger", 10.0f, team, team, -1, true, 10.0f},
        {"an enemy by the hero's team", 10.0f, team, -1, team, true, 10.0f},
        // A hero without a team has no allies: the default-team NPCs still take the trap's blast.
        {"a teamless hero's trap on a teamless NPC", 10.0f, -1, -1, -2, true, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_Hero->team = c.heroTeam;
        g_ObjectManager.SetPlayerObject(c.hero ? m_Hero->GetEngineObject() : nullptr);
        Npc* npc = Fighter(NpcRow({{Def::Team, c.npcTeam}}));
        Object* attacker = nullptr;
        if (c.attackerTeam != -2) {
            WatchedNpc* a = Fighter(NpcRow({{Def::Team, c.attackerTeam}}));
            attacker = a->GetEngineObject();
        }
        EXPECT_FLOAT_EQ(Hit(npc, c.damage, 1.0f, attacker), c.taken);
        EXPECT_FLOAT_EQ(npc->GetHealth(), 100.0f - (c.taken > 0.0f ? c.taken : 0.0f));
    }
}

TEST_F(NpcDamageTest, ADeadOrShutDownNpcTakesNothingAndStartsNothing) {
    WatchedNpc* npc = Fighter(NpcRow({}, {{Def::DeathBehaviors, {Death(90.0f, ClipWord(0x300))}}}));
    EXPECT_FLOAT_EQ(Hit(npc, 150.0f, 1.0f), 150.0f);
    ASSERT_TRUE(npc->IsDead());
    ASSERT_EQ(npc->deaths.size(), 1u);
    EXPECT_FLOAT_EQ(Hit(npc, 10.0f, 1.0f), 0.0f);
    EXPECT_EQ(npc->deaths.size(), 1u) << "no second death";
    WatchedNpc* off = Fighter(NpcRow({}));
    off->PermanentShutDown();
    EXPECT_FLOAT_EQ(Hit(off, 10.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(off->GetHealth(), 100.0f);
}

TEST_F(NpcDamageTest, ABlockedHitIsTakenWithStrengthMinusTwo) {
    struct Case {
        const char* what;
        float firstThreshold;
        VECTOR3D attackerAt;
        bool blocked;
    } cases[] = {
        {"in front: blocked, too weak for the list", 1.0f, {0.0f, 0.0f, -500.0f}, true},
        {"in front: blocked, a list for blocked hits", -2.0f, {0.0f, 0.0f, -500.0f}, true},
        {"behind: not blocked", 1.0f, {0.0f, 0.0f, 500.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int reaction = Reaction(c.firstThreshold);
        WatchedNpc* npc =
            Fighter(NpcRow({{Def::BlockDamageMaxAngle, F(45.0f)}}, {{Def::HitReactBehaviors, {reaction}}}));
        npc->SetMeleeBlocking(true);
        Object* attacker = Make(TemplateRow(0x10005, {}), c.attackerAt);
        DamageInfo info;
        info.m_fDamage = 5.0f;
        info.m_fHitReactStrength = 4.0f;
        info.m_bCanBeBlocked = 1;
        info.m_Attacker.SetObject(attacker);
        EXPECT_FLOAT_EQ(npc->ProcessDamage(info), 5.0f) << "a block still takes the damage";
        EXPECT_EQ(npc->blocks, c.blocked ? 1 : 0);
        EXPECT_FLOAT_EQ(info.m_fHitReactStrength, c.blocked ? -2.0f : 4.0f);
        const bool reacts = !c.blocked || c.firstThreshold <= -2.0f;
        EXPECT_EQ(Reacting(npc) != nullptr, reacts);
        EXPECT_FALSE(npc->ShouldSpawnMaterialEffects()) << "a parrying NPC shows no impact";
    }
}

TEST(NpcSevering, TheChanceRisesWithDamageAndFallingHealth) {
    // Cap values by index: MinSeverPercent 25, MaxDamToSever 20, MaxSeverPercent 100,
    // MinTotalHealth 100, BelowMinFactor 50.
    ParamClass cap;
    cap.AddTemplateParams(PartCapDef::kNumParams);
    int* d = cap.GetBlock()->GetDataPointer();
    d[PartCapDef::MinSeverPercent] = gametest::F(25.0f);
    d[PartCapDef::MaxDamToSever] = gametest::F(20.0f);
    d[PartCapDef::MaxSeverPercent] = gametest::F(100.0f);
    d[PartCapDef::MinTotalHealth] = gametest::F(100.0f);
    d[PartCapDef::BelowMinFactor] = gametest::F(50.0f);
    struct Case {
        float damage, health, chance;
    } cases[] = {
        {10.0f, 100.0f, 31.25f},  // (25 + 0.5 x 75) x 50 %: a full-health NPC may lose a limb
        {20.0f, 100.0f, 50.0f},  {40.0f, 100.0f, 50.0f},  // the damage share stops at 1
        {10.0f, 0.0f, 62.5f},    {10.0f, 50.0f, 46.875f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Npc::SeverChance(cap, c.damage, c.health), c.chance) << c.damage << " " << c.health;
}

TEST_F(NpcDamageTest, TheStrengthChoosesTheReactionAndItsStunTime) {
    const int light = Reaction(1.0f, {{HR::StunTimeMin, F(1.0f)}, {HR::StunTimeMax, F(3.0f)}});
    const int heavy = Reaction(3.0f, {{HR::StunTimeMin, F(1.0f)}, {HR::StunTimeMax, F(3.0f)}});
    const int row = NpcRow({}, {{Def::HitReactBehaviors, {light, heavy}}});
    struct Case {
        float strength;
        int reaction;  // -1: none
        float stun;
    } cases[] = {
        {0.5f, -1, 0.0f},     {1.0f, light, 1.0f}, {2.0f, light, 2.0f},  // halfway to the next threshold
        {3.0f, heavy, 3.0f},  // the heaviest, with no stronger entry, plays at full strength
        {50.0f, heavy, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        WatchedNpc* npc = Fighter(row);
        Behavior* before = Root(npc);
        Hit(npc, 1.0f, c.strength);
        EXPECT_EQ(npc->ones, 1) << "message 1 to itself on every hit";
        HitReactBehavior* hr = Reacting(npc);
        if (c.reaction == -1) {
            EXPECT_EQ(hr, nullptr);
            EXPECT_EQ(Root(npc), before);
            continue;
        }
        ASSERT_NE(hr, nullptr);
        EXPECT_EQ(hr->GetTemplate(), c.reaction);
        EXPECT_FLOAT_EQ(hr->GetStunTime(), c.stun);
        EXPECT_EQ(Manager(npc).GetPushedRoot(), before) << "the interrupted tree waits aside";
        EXPECT_EQ(npc->GetEngineObject()->RunState(), Object::kRunAlways);
    }
}

TEST_F(NpcDamageTest, AFullBodyReactionFacesTheBlowAndGivesTheTreeBack) {
    const int reaction = Reaction(1.0f, {}, {ClipWord(0x111)});
    WatchedNpc* npc = Fighter(NpcRow({}, {{Def::HitReactBehaviors, {reaction}}}));
    Behavior* tree = Root(npc);
    Object* attacker = Make(TemplateRow(0x10005, {}), VECTOR3D(1000.0f, 300.0f, 0.0f));
    Hit(npc, 1.0f, 2.0f, attacker);
    ASSERT_NE(Reacting(npc), nullptr);
    EXPECT_EQ(Reacting(npc)->GetModeValue(), HitReactBehavior::kGetUp);
    const Frame& f = npc->GetEngineObject()->GetFrame();
    const VECTOR3D forward = f.GetAxis(2) * -f.invLength.z;
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    EXPECT_NEAR(forward.y, 0.0f, 1e-5f);
    EXPECT_EQ(OnChannel(npc), Clip(0x111));
    EXPECT_EQ(npc->GetAnimationManager().GetWholeBodyPriority(), 9);
    EXPECT_TRUE(npc->GetActor()->DoesRootNodeTranslateFrameAll()) << "the clip moves the NPC";
    EXPECT_FALSE(npc->GetAnimationManager().GetFlags() & AnimationManager::kOrient)
        << "standing, no ground tilt";
    // A blow from straight above gives no direction: the facing is kept.
    Object* above = Make(TemplateRow(0x10005, {}), VECTOR3D(0.0f, 3000.0f, 0.0f));
    AnimDone(npc);
    Hit(npc, 1.0f, 2.0f, above);
    const VECTOR3D again = npc->GetEngineObject()->GetFrame().GetAxis(2) * -f.invLength.z;
    EXPECT_NEAR(again.x, 1.0f, 1e-5f);
    AnimDone(npc);
    npc->GetBehaviorManager().Update();
    EXPECT_EQ(Root(npc), tree) << "the reaction over, the tree is back";
    EXPECT_EQ(npc->GetEngineObject()->RunState(), Object::kRunVisible);
}

TEST_F(NpcDamageTest, ARunningReactionAbsorbsOrGivesWayByItsInterruptMode) {
    struct Case {
        int mode;
        float second;
        bool replaced;
    } cases[] = {
        {eHitReactNever, 9.0f, false},          {eHitReactGreater, 2.0f, false},
        {eHitReactGreater, 3.0f, true},         {eHitReactEqualOrGreater, 2.0f, true},
        {eHitReactEqualOrGreater, 1.0f, false}, {eHitReactAlways, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " then " << c.second);
        std::vector<int> list;
        for (float t : {1.0f, 2.0f, 3.0f, 9.0f})
            list.push_back(Reaction(t, {{HR::Interrupt, t == 2.0f ? c.mode : eHitReactAlways}}));
        WatchedNpc* npc = Fighter(NpcRow({}, {{Def::HitReactBehaviors, list}}));
        Behavior* tree = Root(npc);
        Hit(npc, 1.0f, 2.0f);
        ASSERT_NE(Reacting(npc), nullptr);
        // A reaction plays its clip from the start: the running one is half through.
        npc->GetAnimationManager().SetAnimTime(0.5f, 0);
        Hit(npc, 1.0f, c.second);
        ASSERT_NE(Reacting(npc), nullptr);
        EXPECT_FLOAT_EQ(npc->GetActor()->GetAnimTime(0), c.replaced ? 0.0f : 0.5f)
            << "a new reaction plays anew";
        EXPECT_EQ(Manager(npc).GetPushedRoot(), tree) << "the NPC's own tree stays aside";
        npc->GetBehaviorManager().Update();
    }
}

TEST_F(NpcDamageTest, AChannelReactionIsAbsorbedByTheOnePlaying) {
    struct Case {
        int mode;
        float second;
        bool starts;
    } cases[] = {
        {eHitReactGreater, 2.0f, false},
        {eHitReactGreater, 3.0f, true},
        {eHitReactNever, 3.0f, false},
        {eHitReactAlways, 2.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " then " << c.second);
        const int two = Reaction(2.0f, {{HR::Channel, 3}, {HR::Interrupt, c.mode}}, {ClipWord(0x201)});
        const int three = Reaction(3.0f, {{HR::Channel, 3}}, {ClipWord(0x202)});
        WatchedNpc* npc = Fighter(NpcRow({}, {{Def::HitReactBehaviors, {two, three}}}));
        EXPECT_FALSE(npc->GetHitReactParams().ShouldIntercept(0.0f)) << "nothing recorded yet";
        Hit(npc, 1.0f, 2.5f);
        EXPECT_EQ(OnChannel(npc, 3), Clip(0x201));
        EXPECT_EQ(npc->GetAnimationManager().GetUpperBodyPriority(), 8);
        EXPECT_EQ(npc->GetAnimationManager().GetUpperBodyChannel(), 3);
        EXPECT_EQ(npc->GetHitReactParams().active, 1);
        EXPECT_FLOAT_EQ(npc->GetHitReactParams().threshold, 2.0f);
        EXPECT_EQ(Reacting(npc), nullptr) << "a channel reaction is no behaviour";
        // A reaction that starts slows the NPC for its clip's length anew.
        npc->GetMovementSystem().SetSlow(0.25f, 1.0f);
        Hit(npc, 1.0f, c.second);
        EXPECT_FLOAT_EQ(npc->GetMovementSystem().GetSlowTimer(), c.starts ? kClipLength : 0.25f);
        EXPECT_EQ(OnChannel(npc, 3), c.starts && c.second >= 3.0f ? Clip(0x202) : Clip(0x201));
    }
}

TEST_F(NpcDamageTest, AChannelReactionSlowsTheNpcByItsStrength) {
    const int light =
        Reaction(1.0f, {{HR::Channel, 2}, {HR::MinSlowDown, F(20.0f)}, {HR::MaxSlowDown, F(60.0f)}});
    const int next = Reaction(3.0f);
    WatchedNpc* npc = Fighter(NpcRow({}, {{Def::HitReactBehaviors, {light, next}}}));
    Hit(npc, 1.0f, 2.0f);  // halfway: 1 - (0.5 x 40 + 20) %, for the clip's length
    EXPECT_FLOAT_EQ(npc->GetMovementSystem().GetSlowFactor(), 0.6f);
    EXPECT_FLOAT_EQ(npc->GetMovementSystem().GetSlowTimer(), kClipLength);
    EXPECT_EQ(OnChannel(npc, 2), Clip(0x100));
}

TEST_F(NpcDamageTest, AKnockDownFallsLiesForItsStunTimeAndGetsUp) {
    const int knock = Reaction(1.0f,
                               {{HR::HitReactLandAnim, ClipWord(0x402)},
                                {HR::HitReactOnGround, ClipWord(0x403)},
                                {HR::HitReactStandUp, ClipWord(0x404)},
                                {HR::StunTimeMin, F(1.0f)},
                                {HR::StunTimeMax, F(1.0f)}},
                               {ClipWord(0x401)});
    WatchedNpc* npc = Fighter(NpcRow({}, {{Def::HitReactBehaviors, {knock}}}));
    Behavior* tree = Root(npc);
    Hit(npc, 1.0f, 5.0f);
    HitReactBehavior* hr = Reacting(npc);
    ASSERT_NE(hr, nullptr);
    const auto ground = [npc] {
        return npc->GetGroundConstraintManager().GetFlags() & GroundConstraintManager::kConstrain;
    };
    const auto notCollideable = [npc] {
        return (npc->GetCollisionSystem().GetFlags() & CollisionSystem::kNotCollideable) != 0;
    };
    EXPECT_EQ(hr->GetModeValue(), HitReactBehavior::kImpact);
    EXPECT_STREQ(hr->GetMode(), "\nImpact");
    EXPECT_EQ(OnChannel(npc), Clip(0x401));
    EXPECT_TRUE(npc->GetActor()->DoesRootNodeTranslateFrameAll());
    EXPECT_TRUE(npc->GetAnimationManager().GetFlags() & AnimationManager::kOrient)
        << "it tilts with the ground";
    EXPECT_FALSE(ground()) << "released from the ground";
    AnimDone(npc);
    EXPECT_EQ(hr->GetModeValue(), HitReactBehavior::kLanding);
    EXPECT_EQ(OnChannel(npc), Clip(0x402));
    npc->SendNoticeQuery(Npc::kNoticeLeftGround, 0, 16, 7);
    EXPECT_EQ(hr->GetModeValue(), HitReactBehavior::kLanding) << "landing: the fall notice changes nothing";
    AnimDone(npc);
    EXPECT_EQ(hr->GetModeValue(), HitReactBehavior::kOnGround);
    EXPECT_EQ(OnChannel(npc), Clip(0x403));
    EXPECT_EQ(npc->SendNoticeQuery(Npc::kNoticeOnGround, 0, 20, 1), 0);
    {
        Npc::Notice q;
        q.SetMsgValue(Npc::kMsgNotice);
        q.subCode = Npc::kNoticeOnGround;
        g_pMessage->Message(nullptr, npc->GetEngineObject(), &q, 20, 1);
        EXPECT_EQ(q.value, 1) << "lying";
    }
    // A hit while lying plays the on-ground hit and keeps it down; the stun goes on.
    Hit(npc, 1.0f, 5.0f);
    EXPECT_EQ(Reacting(npc), hr);
    EXPECT_EQ(hr->GetModeValue(), HitReactBehavior::kOnGround);
    for (int i = 0; i < 9; ++i) {
        Step(100);
        npc->GetBehaviorManager().Update();
        EXPECT_TRUE(notCollideable());
    }
    EXPECT_EQ(hr->GetModeValue(), HitReactBehavior::kOnGround);
    Step(200);
    npc->GetBehaviorManager().Update();
    EXPECT_EQ(hr->GetModeValue(), HitReactBehavior::kGetUp);
    EXPECT_EQ(OnChannel(npc), Clip(0x404));
    AnimDone(npc);
    npc->GetBehaviorManager().Update();
    EXPECT_EQ(Root(npc), tree);
    EXPECT_TRUE(ground());
    EXPECT_FALSE(notCollideable());
}

TEST_F(NpcDamageTest, TheProneAttackNoticeKeepsALyingNpcDown) {
    const int knock = Reaction(1.0f, {{HR::HitReactLandAnim, ClipWord(0x402)},
                                      {HR::HitReactOnGround, ClipWord(0x403)},
                                      {HR::HitReactStandUp, ClipWord(0x404)},
                                      {HR::StunTimeMax, F(0.0f)}});
    WatchedNpc* npc = Fighter(NpcRow({}, {{Def::HitReactBehaviors, {knock}}}));
    Hit(npc, 1.0f, 5.0f);
    AnimDone(npc);
    AnimDone(npc);
    HitReactBehavior* hr = Reacting(npc);
    ASSERT_NE(hr, nullptr);
    ASSERT_EQ(hr->GetModeValue(), HitReactBehavior::kOnGround);
    float f = 120.0f;
    int bits;
    std::memcpy(&bits, &f, sizeof bits);
    npc->SendNoticeQuery(Npc::kNoticeProneAttack, bits, 20, 7);
    for (int i = 0; i < 50; ++i) {
        Step(100);
        npc->GetBehaviorManager().Update();
    }
    EXPECT_EQ(hr->GetModeValue(), HitReactBehavior::kOnGround);
    npc->SendNoticeQuery(Npc::kNoticeProneAttack, 0, 20, 7);
    Step(100);
    npc->GetBehaviorManager().Update();
    EXPECT_EQ(hr->GetModeValue(), HitReactBehavior::kGetUp) << "up at the next frame";
}

TEST_F(NpcDamageTest, ADeathIsChosenByTheAngleOfTheBlow) {
    const int ahead = Death(90.0f, ClipWord(0x301));
    const int behind = Death(200.0f, ClipWord(0x302));
    struct Case {
        const char* what;
        bool attacker;
        VECTOR3D at;
        DataUnitID anim;
    } cases[] = {
        {"from straight ahead", true, {0.0f, 0.0f, -800.0f}, Clip(0x301)},
        {"from behind", true, {0.0f, 0.0f, 800.0f}, Clip(0x302)},
        {"no attacker: 90 degrees, not below the first range", false, {}, Clip(0x302)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedNpc* npc = Fighter(NpcRow({}, {{Def::DeathBehaviors, {ahead, behind}}}));
        Object* attacker = c.attacker ? Make(TemplateRow(0x10005, {}), c.at) : nullptr;
        Hit(npc, 500.0f, 1.0f, attacker);
        ASSERT_EQ(npc->deaths.size(), 1u);
        EXPECT_EQ(npc->deaths[0], c.anim);
        EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), ahead) << "the behaviour is always the first";
        EXPECT_EQ(Manager(npc).GetPushedRoot(), nullptr);
    }
}

TEST_F(NpcDamageTest, AKillingHitDuringAReactionEndsBothTreesForTheDeath) {
    const int reaction = Reaction(1.0f);
    const int death = Death(360.0f, ClipWord(0x301));
    WatchedNpc* npc =
        Fighter(NpcRow({}, {{Def::HitReactBehaviors, {reaction}}, {Def::DeathBehaviors, {death}}}));
    Hit(npc, 10.0f, 2.0f);
    ASSERT_NE(Reacting(npc), nullptr);
    ASSERT_NE(Manager(npc).GetPushedRoot(), nullptr);
    Hit(npc, 500.0f, 2.0f);
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), death);
    EXPECT_EQ(Manager(npc).GetPushedRoot(), nullptr);
    npc->GetBehaviorManager().Update();
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), death);
}

TEST_F(NpcDamageTest, AKnockDownKillsOnTheGroundWithItsOwnDeath) {
    const int knock = Reaction(1.0f, {{HR::HitReactLandAnim, ClipWord(0x402)},
                                      {HR::HitReactOnGround, ClipWord(0x403)},
                                      {HR::HitReactOnGroundDeath, ClipWord(0x409)}});
    const int death = Death(360.0f, ClipWord(0x301));
    WatchedNpc* npc =
        Fighter(NpcRow({}, {{Def::HitReactBehaviors, {knock}}, {Def::DeathBehaviors, {death}}}));
    Hit(npc, 500.0f, 5.0f);
    EXPECT_TRUE(npc->deaths.empty()) << "the reaction plays the death itself";
    ASSERT_NE(Reacting(npc), nullptr);
    AnimDone(npc);  // impact
    EXPECT_TRUE(npc->deaths.empty());
    AnimDone(npc);  // landing: now lying
    AnimDone(npc);  // the lying animation ends
    ASSERT_EQ(npc->deaths.size(), 1u);
    EXPECT_EQ(npc->deaths[0], Clip(0x409));
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), death);
}

TEST_F(NpcDamageTest, WithoutDeathTemplatesTheNpcReportsAndStaysDead) {
    WatchedNpc* npc = Fighter(NpcRow({}));
    ErrorSink::Clear();
    Hit(npc, 500.0f, 1.0f);
    const std::vector<std::string> errors = ErrorSink::Take();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("No 'DeathBehavior' templates setup!"), std::string::npos);
    EXPECT_TRUE(npc->IsDead());
}

TEST_F(NpcDamageTest, AHitIsRememberedByTheDamageTracker) {
    WatchedNpc* npc = Fighter(NpcRow({}));
    Object* attacker = Make(TemplateRow(0x10005, {}));
    Hit(npc, 7.0f, 1.0f, attacker);
    ASSERT_EQ(npc->GetDamageTracker().NumRecords(), 1);
    EXPECT_EQ(npc->GetDamageTracker().GetLastAttacker(), attacker);
}

// An NPC draws its choices from a stream of its own: the clips it reacts with follow from its seed
// and its own hits only. Another NPC hit between its hits, and draws of rand() and of the
// presentation stream, leave them as they were; another seed gives other clips.
TEST_F(NpcDamageTest, AnNpcsChoicesComeFromItsOwnStream) {
    const int reaction = Reaction(1.0f, {},
                                  {ClipWord(0x120), ClipWord(0x121), ClipWord(0x122), ClipWord(0x123),
                                   ClipWord(0x124), ClipWord(0x125), ClipWord(0x126), ClipWord(0x127)});
    const int row = NpcRow({}, {{Def::HitReactBehaviors, {reaction}}});
    auto clips = [&](unsigned int seed, bool crowded) {
        WatchedNpc* npc = Fighter(row);
        npc->GetDecisionStream().Seed(seed);
        WatchedNpc* other = crowded ? Fighter(row) : nullptr;
        if (other) other->GetDecisionStream().Seed(seed + 1);
        std::vector<unsigned int> played;
        for (int i = 0; i < 16; ++i) {
            if (other) {
                Hit(other, 1.0f, 2.0f);
                AnimDone(other);
                std::rand();
                PresentationRand();
            }
            Hit(npc, 1.0f, 2.0f);
            played.push_back(static_cast<unsigned int>(OnChannel(npc)));
            AnimDone(npc);
        }
        return played;
    };
    ClearDecisionDrawsOutsideAStream();
    const std::vector<unsigned int> alone = clips(DecisionSeed(7, 0, 0, 0), false);
    ASSERT_EQ(alone.size(), 16u);
    EXPECT_EQ(clips(DecisionSeed(7, 0, 0, 0), true), alone);
    EXPECT_NE(clips(DecisionSeed(8, 0, 0, 0), false), alone);
    EXPECT_EQ(DecisionDrawsOutsideAStream(), 0u) << "a hit's draws are the hit NPC's";
}

// The stream: rand()'s range, one sequence a seed, a state that takes the sequence up where it
// was, and a fallback to rand() (counted) outside every NPC.
TEST(DecisionStream, DrawsInRandsRangeAndResumesFromItsState) {
    RandomStream a(DecisionSeed(1, 0, 0, 0)), b(DecisionSeed(2, 0, 0, 0));
    int same = 0, low = 0;
    for (int i = 0; i < 4000; ++i) {
        const int x = a.Next();
        ASSERT_GE(x, 0);
        ASSERT_LE(x, RAND_MAX);
        same += x == b.Next() ? 1 : 0;
        low += x % 2 == 0 ? 1 : 0;
    }
    EXPECT_EQ(same, 0) << "neighbouring ids draw apart";
    EXPECT_NEAR(low, 2000, 200) << "the low bit, which % n reads, is even";
    RandomStream resumed(a.State());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(resumed.Next(), a.Next());
    EXPECT_NE(DecisionSeed(-1, 5, 1, 0), DecisionSeed(-1, 5, 2, 0)) << "two made together draw apart";

    ClearDecisionDrawsOutsideAStream();
    std::srand(3);
    const int expected = std::rand();
    std::srand(3);
    EXPECT_EQ(DecisionRand(), expected);
    EXPECT_EQ(DecisionDrawsOutsideAStream(), 1u);
    RandomStream outer(11), inner(12), copy(11);
    {
        DecisionRandomScope o(&outer);
        {
            DecisionRandomScope i(&inner);
            DecisionRand();
        }
        EXPECT_EQ(DecisionRand(), copy.Next()) << "the inner scope gave the outer stream back";
    }
    EXPECT_EQ(DecisionDrawsOutsideAStream(), 1u);
}

}  // namespace npcdamagetest_cpp
}  // namespace
}  // namespace npctest

// A keg's blast reaching NPCs on the floor: the near one dies, the far one reacts.
namespace leveltest {
namespace {
namespace npcdamagetest_cpp {

class NpcBlastTest : public LevelObjectTest {};

TEST_F(NpcBlastTest, AKegsBlastKillsTheNpcBesideItAndHurtsAFartherOne) {
    using gametest::F;
    const int hero = Row(PlayerDef::kClassId);
    const int reaction = Row(HitReactBehaviorDef::kClassId);
    SetParam(reaction, HitReactBehaviorDef::Threshold, F(1.0f));
    const int death = Row(DeathBehaviorDef::kClassId);
    const int wait = Row(RootPlayAnimBehaviorDef::kClassId);
    std::vector<int> npc(NPCDef::kNumParams + 2, 0);
    {
        const int base = Row(NPCDef::kClassId);
        const int* d = g_Templatedb(base)->GetParams().GetBlock()->GetDataPointer();
        std::copy(d, d + NPCDef::kNumParams, npc.begin());
    }
    npc[NPCDef::HitReactBehaviors] = (1 << 16) | NPCDef::kNumParams;
    npc[NPCDef::DeathBehaviors] = (1 << 16) | (NPCDef::kNumParams + 1);
    npc[NPCDef::kNumParams] = reaction;
    npc[NPCDef::kNumParams + 1] = death;
    npc[NPCDef::InitialHealth] = F(15.0f);
    const int npcRow = Row(NPCDef::kClassId, npc);
    const int blastRow = Row(RadiusDamage::Def::kClassId);
    SetParam(blastRow, RadiusDamage::Def::DamageRadius, F(2.0f));

    g_ObjectManager.SetPlayerObject(
        Put<DamageableQFLObject>(hero, VECTOR3D(0.0f, 0.0f, 0.0f))->GetEngineObject());
    const VECTOR3D centre{16384.0f, 0.0f, 16384.0f};
    Npc* near = Put<Npc>(npcRow, centre, nullptr, 200.0f);
    Npc* far = Put<Npc>(npcRow, centre + VECTOR3D(3000.0f, 0.0f, 0.0f), nullptr, 200.0f);
    for (Npc* n : {near, far}) n->GetBehaviorManager().Initialize(n->GetEngineObject(), -1, wait);

    // A keg beside the near one: the blow that breaks it sets the blast off.
    const int kegRow = Row(BreakableDef::kClassId, {F(10.0f), F(10.0f)});
    SetParam(kegRow, BreakableDef::DestructionGen, blastRow);
    Breakable* keg = Put<Breakable>(kegRow, centre + VECTOR3D(0.0f, 0.0f, 300.0f), nullptr, 100.0f);
    ASSERT_EQ(keg->Initialize(nullptr), 0);
    NextFrame();
    DamageInfo blow;
    blow.m_fDamage = 20.0f;
    keg->ProcessDamage(blow);
    ASSERT_EQ(MadeFrom(blastRow).size(), 1u);

    EXPECT_TRUE(near->IsDead());
    EXPECT_EQ(near->GetBehaviorManager().GetRootBehaviorTemplate(), death);
    EXPECT_FALSE(far->IsDead());
    EXPECT_LT(far->GetHealth(), 15.0f);
    EXPECT_EQ(far->GetBehaviorManager().GetRootBehaviorTemplate(), reaction);
    for (Npc* n : {near, far}) {
        n->GetBehaviorManager().ClearBehaviors();
        n->GetBehaviorManager().DropPushedRoot();
        n->GetBehaviorManager().PurgeDeletedBehaviors();
    }
}

}  // namespace npcdamagetest_cpp
}  // namespace
}  // namespace leveltest
