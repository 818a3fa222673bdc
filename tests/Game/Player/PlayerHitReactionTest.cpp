// The hero's hit reactions: chosen by strength, turning towards the attacker, refused or blind in
// the climbing and looking states, the heaviest ending turned about without a target even when a
// later hit comes during it, and the paused fall.
#include <gtest/gtest.h>

#include <cmath>

#include "Game/Damage/DamageInfo.h"
#include "Game/Player/PlayerCombatTestSupport.h"

namespace itemtest {
namespace {
namespace playerhitreactiontest_cpp {

using gametest::F;

enum { kSword, kProps, kLight, kHeavy };
constexpr DataUnitID kFlinch = 0x00130050, kThrown = 0x00130051, kReady = 0x00130001;

class PlayerHitReactionTest : public CombatFixture {
protected:
    void SetUp() override {
        SetUpCombat(0x5A, {MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId,
                           HitReactionDef::kClassId, HitReactionDef::kClassId});
        SetParam(Own(kLight), HitReactionDef::Threshold, F(1.0f));
        SetParam(Own(kHeavy), HitReactionDef::Threshold, F(5.0f));
        SetList(Own(kLight), HitReactionDef::Anim, {static_cast<int>(kFlinch)});
        SetList(Own(kHeavy), HitReactionDef::Anim, {static_cast<int>(kThrown)});
        SetList(first + kHeroRow, PlayerDef::HitReactions, {Own(kLight), Own(kHeavy)});
        SetParam(first + kHeroRow, PlayerDef::ReadyAnim, static_cast<int>(kReady));
        // The attacker stands to the hero's right (plus X); the hero faces minus Z.
        other = MakeHero(VECTOR3D(31000.0f, 0.0f, 30000.0f));
    }
    float Hit(float strength) {
        DamageInfo hit;
        hit.m_fDamage = 1.0f;
        hit.m_fHitReactStrength = strength;
        hit.m_Attacker.SetObject(other->GetEngineObject());
        return hero->ProcessDamage(hit);
    }
    VECTOR3D Facing() const {
        const VECTOR3D z = hero->GetEngineObject()->GetFrame().GetAxis(2);
        return -z * (1.0f / z.Mag());
    }
    Player* other = nullptr;
};

TEST_F(PlayerHitReactionTest, ALightHitFlinchesTowardsTheAttackerAndEnds) {
    Hit(2.0f);
    ASSERT_TRUE(hero->IsInState(ePS_HitReacting));
    EXPECT_EQ(Playing(), kFlinch);
    EXPECT_EQ(hero->GetPendingHitReaction(), g_Templatedb(Own(kLight)));
    // Each frame closes 30 % of the angle to the attacker.
    const float before = Facing().x;
    EXPECT_GT(before, 0.1f) << "turned at the start";
    Tick();
    EXPECT_GT(Facing().x, before);
    actor->Finish();
    Tick();
    EXPECT_FALSE(hero->IsInState(ePS_HitReacting));
    EXPECT_EQ(hero->GetPendingHitReaction(), nullptr);
    EXPECT_EQ(hero->GetHitReactSource(), nullptr);
    EXPECT_NEAR(Facing().z, -std::sqrt(1.0f - Facing().x * Facing().x), 1e-4f) << "no turn-about";
}

// Climbing refuses the lightest reaction and forgets the attacker; a heavier one plays without
// turning the hero.
TEST_F(PlayerHitReactionTest, ClimbingRefusesTheLightestAndTurnsForNone) {
    ASSERT_EQ(hero->AddState(ePS_Climb), 1);
    Hit(2.0f);
    EXPECT_FALSE(hero->IsInState(ePS_HitReacting));
    EXPECT_EQ(hero->GetHitReactSource(), nullptr);
    EXPECT_EQ(hero->GetPendingHitReaction(), nullptr);
    Hit(6.0f);
    ASSERT_TRUE(hero->IsInState(ePS_HitReacting));
    EXPECT_EQ(Playing(), kThrown);
    EXPECT_NEAR(Facing().z, -1.0f, 1e-5f);
    EXPECT_EQ(hero->HitReactingStateStartValidate(), 0);
}

// The heaviest reaction ends turned about, in the ready animation at once and with no target,
// also when a light hit during it was refused.
TEST_F(PlayerHitReactionTest, TheHeaviestEndsTurnedAboutEvenAfterARefusedSecondHit) {
    // The attacker straight ahead: the reaction's own turn changes nothing.
    Move(other->GetEngineObject(), VECTOR3D(30000.0f, 0.0f, 29000.0f));
    hero->SetTargetObject(other->GetEngineObject());
    Hit(6.0f);
    ASSERT_TRUE(hero->IsInState(ePS_HitReacting));
    Hit(2.0f);  // refused: the state is running
    EXPECT_EQ(hero->GetPendingHitReaction(), nullptr);
    EXPECT_EQ(hero->GetPlayingHitReaction(), g_Templatedb(Own(kHeavy)));
    EXPECT_EQ(hero->GetHitReactSource(), other->GetEngineObject()) << "the playing reaction's attacker";
    const VECTOR3D facing = Facing();
    actor->Finish();
    Tick();
    EXPECT_FALSE(hero->IsInState(ePS_HitReacting));
    EXPECT_NEAR(Facing().Dot(facing), -1.0f, 1e-4f);
    EXPECT_EQ(Playing(), kReady);
    // The last request that gives a transition (the Idle state's own leaves it unset).
    const ActorSetChannel* timed = nullptr;
    for (const ActorSetChannel& r : actor->requests)
        if (r.flags & ActorSetChannel::kTransitionTime) timed = &r;
    ASSERT_NE(timed, nullptr);
    EXPECT_FLOAT_EQ(timed->transitionTime, 0.0f);
    EXPECT_EQ(hero->GetTargetObject(), nullptr);
    EXPECT_EQ(hero->GetPlayingHitReaction(), nullptr);
}

TEST_F(PlayerHitReactionTest, APauseOnlyInAFallingReactionThrowsTheHeroBack) {
    Param_Message pause{nullptr, nullptr, 12};
    hero->SetJumpVelocity(VECTOR3D(5.0f, -700.0f, 5.0f));
    Hit(2.0f);
    ASSERT_TRUE(hero->IsInState(ePS_HitReacting));
    EXPECT_EQ(hero->ReceivePauseMsg(&pause), 0);
    EXPECT_FALSE(hero->GetFlags() & Player::kHitReactPaused) << "standing";
    ASSERT_EQ(hero->AddState(ePS_Fall), 1);
    ASSERT_TRUE(hero->IsInState(ePS_HitReacting));
    hero->SetJumpVelocity(VECTOR3D(5.0f, -700.0f, 5.0f));
    const size_t before = actor->requests.size();
    hero->ReceivePauseMsg(&pause);
    EXPECT_TRUE(hero->GetFlags() & Player::kHitReactPaused);
    const VECTOR3D back = hero->GetEngineObject()->GetFrame().GetAxis(2);
    EXPECT_NEAR(hero->GetJumpVelocity().x, back.x * 3000.0f, 0.01f);
    EXPECT_NEAR(hero->GetJumpVelocity().z, back.z * 3000.0f, 0.01f);
    EXPECT_FLOAT_EQ(hero->GetJumpVelocity().y, -700.0f);
    ASSERT_EQ(actor->requests.size(), before + 1);
    EXPECT_EQ(actor->requests.back().flags, ActorSetChannel::kSpeed);
    EXPECT_FLOAT_EQ(actor->requests.back().speed, 0.1f);
}

}  // namespace playerhitreactiontest_cpp
}  // namespace
}  // namespace itemtest
