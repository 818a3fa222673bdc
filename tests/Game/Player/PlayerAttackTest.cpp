// The hero's Attack state: which attack starts, the combo window over a three-attack chain and its
// recovery animations, the randomised speed, and the animation events that arm and disarm the
// sword in the hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Engine/World/GameMessage.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Npc/Npc.h"
#include "Game/Player/PlayerCombatTestSupport.h"
#include "Game/Weapons/MeleeWeapon.h"

namespace itemtest {
namespace {
namespace playerattacktest_cpp {

using gametest::F;

enum { kSword, kProps, kA0, kA1, kA2, kDraw, kTap, kBare, kEnemy, kProne };
constexpr DataUnitID kSwing0 = 0x00130010, kSwing1 = 0x00130011, kSwing2 = 0x00130012;
constexpr DataUnitID kRecover0 = 0x00130020, kRecover1 = 0x00130021, kRecover2 = 0x00130022;
constexpr DataUnitID kDrawAnim = 0x00130030, kTapAnim = 0x00130031, kProneAnim = 0x00130032;

// An enemy that answers whether it lies on the ground, and records being readied for a prone
// attack (on) and released (off).
class LyingNpc : public Npc {
public:
    using Npc::Npc;
    int ReceiveMessage(Param_Message* m) override {
        auto* notice = static_cast<Npc::Notice*>(m->message);
        if ((notice->GetMsgValue() & 0xffffu) == static_cast<unsigned int>(Npc::kMsgNotice) &&
            m->size >= 20) {
            if (notice->subCode == Npc::kNoticeOnGround) {
                ++asked;
                if (lying) notice->value = 1;
                return 0;
            }
            if (notice->subCode == Npc::kNoticeProneAttack) prepared.push_back(notice->value != 0);
        }
        return Npc::ReceiveMessage(m);
    }
    bool lying = true;
    int asked = 0;
    std::vector<bool> prepared;
};

class PlayerAttackTest : public CombatFixture {
protected:
    void SetUp() override {
        SetUpCombat(0x5C, {MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId, AttackDef::kClassId,
                           AttackDef::kClassId, AttackDef::kClassId, AttackDef::kClassId, AttackDef::kClassId,
                           AttackDef::kClassId, NPCDef::kClassId, AttackDef::kClassId});
        SetParam(Own(kProps), PlayerWeaponPropertiesDef::DrawAttack, Own(kDraw));
        SetParam(Own(kProps), PlayerWeaponPropertiesDef::TapForwardAttack, Own(kTap));
        SetList(Own(kProps), PlayerWeaponPropertiesDef::AttackChain, {Own(kA0), Own(kA1), Own(kA2)});
        const DataUnitID swings[] = {kSwing0, kSwing1, kSwing2},
                         recoveries[] = {kRecover0, kRecover1, kRecover2};
        for (int i = 0; i < 3; ++i) {
            SetParam(Own(kA0 + i), AttackDef::AttackAnim, static_cast<int>(swings[i]));
            SetParam(Own(kA0 + i), AttackDef::TransitionAnim, static_cast<int>(recoveries[i]));
        }
        SetParam(Own(kDraw), AttackDef::AttackAnim, static_cast<int>(kDrawAnim));
        SetParam(Own(kTap), AttackDef::AttackAnim, static_cast<int>(kTapAnim));
        SetParam(Own(kProne), AttackDef::AttackAnim, static_cast<int>(kProneAnim));
        SetParam(Own(kProne), AttackDef::Reach, F(0.5f));
        SetParam(Own(kEnemy), NPCDef::ProneAttackDist, F(3.0f));
    }
    // A switched-on enemy of a team of its own, `ahead` world units in front of the hero (minus
    // Z) and `right` to his right, in the level's NPC list.
    LyingNpc* Enemy(float ahead, float right = 0.0f) {
        const VECTOR3D at = hero->GetEngineObject()->GetPosition() + VECTOR3D(right, 0.0f, -ahead);
        LyingNpc* npc = MakeItem<LyingNpc>(Own(kEnemy), at);
        npc->SetIsOn(true);
        npc->SetTeamTemplate(Own(kEnemy));
        npc->GetEngineObject()->SetRunState(Object::kRunAlways);
        EXPECT_GE(g_QFLGlobals.m_NPCList.Add(npc->GetEngineObject()), 0);
        return npc;
    }
    // Puts the NPC `ahead` and `right` of the hero as Enemy does.
    void Move(Npc* npc, float ahead, float right = 0.0f) {
        Object* o = npc->GetEngineObject();
        o->GetFrameDirty().position = hero->GetEngineObject()->GetPosition() + VECTOR3D(right, 0.0f, -ahead);
        o->Moved();
    }
    float Facing() const {
        const VECTOR3D f = -hero->GetEngineObject()->GetFrame().NAxis(2);
        return std::atan2(f.x, -f.z);
    }
    // A press of the attack command, as the controller input stores it.
    void Press() {
        if (hero->CanCombo()) hero->SetContinueCombo(true);
    }
    void Update() { hero->UpdateStateSystem(); }
    int Event(int (Player::*handler)(Param_Message*), int node, bool animEvent = true) {
        AnimEventMessage m;
        m.SetWord(animEvent ? 1u : 0u);
        m.node = node;
        m.animation = Playing();
        Param_Message p{nullptr, &m, sizeof m};
        return (hero->*handler)(&p);
    }
};

// Three timely presses play the chain's entries 0, 1 and 2; a fourth during entry 2 is dropped and
// entry 2's recovery plays, after which the state ends.
TEST_F(PlayerAttackTest, ThreeTimelyPressesPlayTheChainAndAFourthIsDropped) {
    Draw();
    ASSERT_EQ(hero->AddState(ePS_Attack), 1);
    EXPECT_EQ(Playing(), kSwing0);
    EXPECT_EQ(hero->GetCurrentAttack(), g_Templatedb(Own(kA0)));
    const DataUnitID next[] = {kSwing1, kSwing2, kRecover2};
    for (DataUnitID expected : next) {
        Update();
        EXPECT_EQ(Playing(), actor->played.back()) << "nothing changes while the swing runs";
        hero->ReceiveAllowComboMsg(nullptr);
        Press();
        EXPECT_TRUE(hero->ContinueCombo());
        Update();
        EXPECT_NE(Playing(), expected) << "a stored press waits for the swing's end";
        actor->Finish();
        Update();
        EXPECT_EQ(Playing(), expected);
        EXPECT_FALSE(hero->CanCombo());
        EXPECT_FALSE(hero->ContinueCombo());
    }
    EXPECT_EQ(hero->GetCurrentAttack(), g_Templatedb(Own(kA2)));
    EXPECT_TRUE(hero->IsInState(ePS_Attack));
    actor->Finish();
    Update();
    EXPECT_FALSE(hero->IsInState(ePS_Attack));
    EXPECT_EQ(hero->GetCurrentAttack(), nullptr);
    // A press outside the window is lost: the swing ends in its recovery.
    ASSERT_EQ(hero->AddState(ePS_Attack), 1);
    Press();
    actor->Finish();
    Update();
    EXPECT_EQ(Playing(), kRecover0);
}

// A press in the window during a recovery starts the next entry at once; the window closed by
// DisallowCombo loses the press.
TEST_F(PlayerAttackTest, APressDuringARecoveryCutsItShort) {
    Draw();
    ASSERT_EQ(hero->AddState(ePS_Attack), 1);
    actor->Finish();
    Update();
    ASSERT_EQ(Playing(), kRecover0);
    EXPECT_EQ(hero->GetTransitionAnimIndex(kRecover0), 0);
    EXPECT_EQ(hero->GetTransitionAnimIndex(kSwing0), -1);
    hero->ReceiveAllowComboMsg(nullptr);
    Press();
    Update();
    EXPECT_EQ(Playing(), kSwing1);
    hero->ReceiveAllowComboMsg(nullptr);
    hero->ReceiveDisallowComboMsg(nullptr);
    Press();
    EXPECT_FALSE(hero->ContinueCombo());
    actor->Finish();
    Update();
    EXPECT_EQ(Playing(), kRecover1);
    EXPECT_EQ(hero->ComboAttackUpdate(3, nullptr), -9) << "beyond the chain";
    EXPECT_EQ(Playing(), kRecover1);
}

// Which attack starts: the draw-and-attack while sheathed, the specials by the forward taps with
// the chain as fallback, and no state without a usable attack.
TEST_F(PlayerAttackTest, TheStartChoosesTheAttack) {
    struct Case {
        bool drawn;
        Player::EPlayerSpecialAttacks special;
        int tap;  // TapForwardAttack row
        DataUnitID anim;
    } cases[] = {
        {false, Player::eSA_TapForward, Own(kTap), kDrawAnim},
        {true, Player::eSA_None, Own(kTap), kSwing0},
        {true, Player::eSA_TapForward, Own(kTap), kTapAnim},
        {true, Player::eSA_TapTapForward, Own(kTap), kSwing0},
        {true, Player::eSA_TapForward, -1, kSwing0},
    };
    for (const Case& c : cases) {
        if (c.drawn && !hero->GetEquippedWeapon()) Draw();
        hero->SetWeaponToEquip(-1);
        hero->SetSpecialAttack(c.special);
        SetParam(Own(kProps), PlayerWeaponPropertiesDef::TapForwardAttack, c.tap);
        ASSERT_EQ(hero->AddState(ePS_Attack), 1);
        EXPECT_EQ(Playing(), c.anim) << c.drawn << " " << c.special;
        EXPECT_EQ(hero->GetWeaponToEquip(), c.drawn ? -1 : static_cast<int>(MeleeWeaponDef::kClassId));
        hero->RemoveState(ePS_Attack, false);
    }
    // An attack without an animation, then no weapon properties at all.
    SetParam(Own(kProps), PlayerWeaponPropertiesDef::TapForwardAttack, Own(kBare));
    hero->SetSpecialAttack(Player::eSA_TapForward);
    hero->AddState(ePS_Attack);
    EXPECT_FALSE(hero->IsInState(ePS_Attack));
    SetParam(Own(kSword), MeleeWeaponDef::RightProperties, -1);
    hero->AddState(ePS_Attack);
    EXPECT_FALSE(hero->IsInState(ePS_Attack));
}

TEST_F(PlayerAttackTest, ThePerturbationDrawsTheSpeedUniformly) {
    Draw();
    SetParam(Own(kA0), AttackDef::AttackAnimPerturbation, F(0.1f));
    std::srand(7);
    float low = 2.0f, high = 0.0f;
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(hero->AddState(ePS_Attack), 1);
        const float speed = actor->GetAnimSpeed(0);
        low = std::min(low, speed);
        high = std::max(high, speed);
        hero->RemoveState(ePS_Attack, false);
    }
    EXPECT_GE(low, 0.9f);
    EXPECT_LT(high, 1.1f);
    EXPECT_LT(low, 0.91f);
    EXPECT_GT(high, 1.09f);
}

// Arm arms the sword in the hand with the current attack, only in the Attack state; Disarm and
// the state's end disarm it; other channels and other messages change nothing.
TEST_F(PlayerAttackTest, TheAnimationEventsArmAndDisarmTheSwordInTheHand) {
    Object* sword = Draw();
    MeleeWeapon* weapon = MeleeWeapon::Get(sword);
    ASSERT_NE(weapon, nullptr);
    ASSERT_EQ(actor->GetAttachedObjectByNode(kHand), sword);
    EXPECT_EQ(Event(&Player::ReceiveArmMsg, kHand), 0);
    EXPECT_FALSE(weapon->IsArmed()) << "outside the Attack state";
    ASSERT_EQ(hero->AddState(ePS_Attack), 1);
    EXPECT_EQ(Event(&Player::ReceiveArmMsg, kHand, false), -6);
    EXPECT_EQ(Event(&Player::ReceiveArmMsg, 3), -9);
    EXPECT_FALSE(weapon->IsArmed());
    EXPECT_EQ(Event(&Player::ReceiveArmMsg, kHand), 0);
    EXPECT_TRUE(weapon->IsArmed());
    EXPECT_EQ(weapon->GetAttackTemplate(), g_Templatedb(Own(kA0)));
    EXPECT_EQ(Event(&Player::ReceiveDisarmMsg, 3), -9);
    EXPECT_EQ(Event(&Player::ReceiveDisarmMsg, kHand), 0);
    EXPECT_FALSE(weapon->IsArmed());
    EXPECT_EQ(weapon->GetAttackTemplate(), nullptr);
    Event(&Player::ReceiveArmMsg, kHand);
    hero->RemoveState(ePS_Attack, false);
    EXPECT_FALSE(weapon->IsArmed());
    EXPECT_EQ(weapon->GetAttackTemplate(), nullptr);
}

// With prone attacks listed, the start turns to the nearest enemy within the auto-target
// distance and asks it whether it lies down; a lying one in reach of the range is lunged at.
TEST_F(PlayerAttackTest, AProneEnemyWithinRangeGetsTheProneAttack) {
    MeleeWeapon* weapon = MeleeWeapon::Get(Draw());
    ASSERT_NE(weapon, nullptr);
    SetList(Own(kProps), PlayerWeaponPropertiesDef::ProneAttacks, {Own(kProne)});
    LyingNpc* far = Enemy(4000.0f, 1500.0f);
    LyingNpc* near = Enemy(3000.0f);
    ASSERT_EQ(hero->AddState(ePS_Attack), 1);
    EXPECT_EQ(Playing(), kProneAnim);
    EXPECT_TRUE(hero->IsProneAttacking());
    EXPECT_EQ(hero->GetTargetObject(), near->GetEngineObject());
    EXPECT_EQ(hero->GetProneVictim(), near->GetEngineObject());
    EXPECT_EQ(near->prepared, std::vector<bool>{true});
    EXPECT_EQ(far->asked, 0);
    const VECTOR3D dir = hero->GetLungeDir();
    EXPECT_NEAR(dir.x, 0.0f, 1e-4f);
    EXPECT_NEAR(dir.z, -1.0f, 1e-4f);
    // No animation of the attack is loaded here, so there is no Arm time to lunge to.
    EXPECT_EQ(hero->GetLungeTime(), 0.0f);
    EXPECT_EQ(hero->GetLungeSpeed(), 0.0f);
    // The lunge ends at Arm: the blade is told the victim it must still reach.
    EXPECT_EQ(Event(&Player::ReceiveArmMsg, kHand), 0);
    EXPECT_EQ(weapon->GetProneVictim(), near->GetEngineObject());
    hero->RemoveState(ePS_Attack, false);
    EXPECT_FALSE(hero->IsProneAttacking());
    EXPECT_EQ(near->prepared, (std::vector<bool>{true, false}));
    EXPECT_EQ(weapon->GetProneVictim(), nullptr) << "disarmed at the attack's end";

    // Standing, beyond the range, behind the hero, or straight above: the chain's first swing.
    struct Case {
        bool lying;
        float range, ahead, right;
        const char* why;
    } cases[] = {
        {false, 3.0f, 3000.0f, 0.0f, "standing"},
        {true, 0.9f, 3000.0f, 0.0f, "3000 - 1024 is beyond a range of 1843"},
        {true, -1.0f, 3000.0f, 0.0f, "the default range refuses"},
        {true, 3.0f, -3000.0f, 0.0f, "behind"},
        {true, 3.0f, 0.5f, 0.0f, "under a unit away"},
    };
    for (const Case& c : cases) {
        near->lying = c.lying;
        SetParam(Own(kEnemy), NPCDef::ProneAttackDist, F(c.range));
        Move(near, c.ahead, c.right);
        near->prepared.clear();
        ASSERT_EQ(hero->AddState(ePS_Attack), 1) << c.why;
        EXPECT_EQ(Playing(), kSwing0) << c.why;
        EXPECT_FALSE(hero->IsProneAttacking()) << c.why;
        EXPECT_TRUE(near->prepared.empty()) << c.why;
        hero->RemoveState(ePS_Attack, false);
    }
    SetParam(Own(kEnemy), NPCDef::ProneAttackDist, F(3.0f));
    near->lying = true;
    // Out of the auto-target distance (2 level units): no target, nobody asked, the target cleared.
    near->asked = 0;
    Move(near, 9000.0f);
    Move(far, 9000.0f);
    ASSERT_EQ(hero->AddState(ePS_Attack), 1);
    EXPECT_EQ(Playing(), kSwing0);
    EXPECT_EQ(near->asked + far->asked, 0);
    EXPECT_EQ(hero->GetTargetObject(), nullptr);
}

// The nearest hostile NPC, inclusive of the distance, the earlier of two as near; the attack
// turns towards it while its AutoTarget is on.
TEST_F(PlayerAttackTest, TheAttackFacesTheNearestEnemy) {
    Draw();
    LyingNpc* a = Enemy(3000.0f, 3000.0f);
    LyingNpc* b = Enemy(3000.0f, -3000.0f);
    const float d = (a->GetEngineObject()->GetWorldSpaceBSphere().center -
                     hero->GetEngineObject()->GetWorldSpaceBSphere().center)
                        .Mag() /
                    2048.0f;
    EXPECT_EQ(hero->FindNearestTarget(d * 1.0001f), a->GetEngineObject()) << "the earlier of two";
    EXPECT_EQ(hero->FindNearestTarget(d * 0.999f), nullptr);
    a->SetIsOn(false);
    EXPECT_EQ(hero->FindNearestTarget(d * 1.0001f), b->GetEngineObject()) << "a switched-off NPC is no enemy";
    b->SetTeamTemplate(-1);
    EXPECT_EQ(hero->FindNearestTarget(d * 1.0001f), nullptr) << "nor one of the hero's team";
    b->SetTeamTemplate(Own(kEnemy));
    a->SetIsOn(true);

    // Within 2 level units the swing turns towards a at the aim rotation speed, a frame at a time.
    Move(a, 2000.0f, 2000.0f);
    ASSERT_EQ(hero->AddState(ePS_Attack), 1);
    EXPECT_EQ(hero->GetTargetObject(), nullptr) << "the start turns only for prone attacks";
    Tick();
    EXPECT_EQ(hero->GetTargetObject(), a->GetEngineObject());
    EXPECT_NEAR(Facing(), 400.0f * 0.033f * 0.017453292f, 1e-3f);
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_NEAR(Facing(), 0.78539816f, 1e-3f) << "and stops facing it";
    // AutoTarget off: no turning.
    hero->RemoveState(ePS_Attack, false);
    hero->GetEngineObject()->GetFrameDirty().SetYAxisRotation(0.0f);
    hero->SetTargetObject(nullptr);
    SetParam(Own(kA0), AttackDef::AutoTarget, 0);
    ASSERT_EQ(hero->AddState(ePS_Attack), 1);
    Tick();
    EXPECT_EQ(hero->GetTargetObject(), nullptr);
    EXPECT_NEAR(Facing(), 0.0f, 1e-5f);
}

}  // namespace playerattacktest_cpp
}  // namespace
}  // namespace itemtest
