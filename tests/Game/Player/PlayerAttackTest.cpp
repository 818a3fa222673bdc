// The hero's Attack state: which attack starts, the combo window over a three-attack chain and its
// recovery animations, the randomised speed, and the animation events that arm and disarm the
// sword in the hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Engine/World/GameMessage.h"
#include "Game/Player/PlayerCombatTestSupport.h"
#include "Game/Weapons/MeleeWeapon.h"

namespace itemtest {
namespace {
namespace playerattacktest_cpp {

using gametest::F;

enum { kSword, kProps, kA0, kA1, kA2, kDraw, kTap, kBare };
constexpr DataUnitID kSwing0 = 0x00130010, kSwing1 = 0x00130011, kSwing2 = 0x00130012;
constexpr DataUnitID kRecover0 = 0x00130020, kRecover1 = 0x00130021, kRecover2 = 0x00130022;
constexpr DataUnitID kDrawAnim = 0x00130030, kTapAnim = 0x00130031;

class PlayerAttackTest : public CombatFixture {
protected:
    void SetUp() override {
        SetUpCombat(0x5C, {MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId, AttackDef::kClassId,
                           AttackDef::kClassId, AttackDef::kClassId, AttackDef::kClassId, AttackDef::kClassId,
                           AttackDef::kClassId});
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

}  // namespace playerattacktest_cpp
}  // namespace
}  // namespace itemtest
