// The hero's Block state: the guard rises only after the blend into a block animation, blocked
// hits take a quarter and knock the hero back in a slide that covers the distance, and letting go
// of the block command ends it.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Input/InputDevice.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Player/PlayerCombatTestSupport.h"

namespace itemtest {
namespace {
namespace playerblocktest_cpp {

using gametest::F;

enum { kSword, kProps, kOther };
constexpr DataUnitID kGuardA = 0x00130040, kGuardB = 0x00130041;

class PlayerBlockTest : public CombatFixture {
protected:
    void SetUp() override {
        SetUpCombat(0x5B, {MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId});
        SetList(Own(kProps), PlayerWeaponPropertiesDef::BlockAnim,
                {static_cast<int>(kGuardA), static_cast<int>(kGuardB)});
        other = MakeHero(VECTOR3D(30000.0f, 0.0f, 29000.0f));  // straight ahead
    }
    DamageInfo Hit(float amount, float pushDist = 2048.0f, float pushTime = 0.5f) {
        DamageInfo hit;
        hit.m_fDamage = amount;
        hit.m_bCanBeBlocked = 1;
        hit.m_fHitReactStrength = 1.0f;
        hit.m_fBlockPushDist = pushDist;
        hit.m_fBlockPushTime = pushTime;
        hit.m_Attacker.SetObject(other->GetEngineObject());
        return hit;
    }
    void Guard(bool on) { pad.next[ePadL1] = on ? 1.0f : 0.0f; }
    Player* other = nullptr;
};

TEST_F(PlayerBlockTest, TheGuardRisesAfterTheBlendAndTakesAQuarter) {
    SetParam(first + kHeroRow, PlayerDef::BlockDamagePercent, F(25.0f));
    SetParam(first + kHeroRow, PlayerDef::BlockDamageMaxAngle, F(45.0f));
    Guard(true);
    Tick();
    ASSERT_EQ(hero->AddState(ePS_Block), 1);
    ASSERT_NE(hero->GetEquippedWeapon(), nullptr) << "the sheathed sword is drawn";
    const DataUnitID chosen = hero->GetBlockAnim();
    EXPECT_TRUE(chosen == kGuardA || chosen == kGuardB);
    Tick();
    EXPECT_EQ(Playing(), chosen);
    EXPECT_FLOAT_EQ(actor->requests.back().transitionTime, 0.2f);
    EXPECT_FALSE(hero->GetFlags() & Player::kBlocking) << "still blending in";
    DamageInfo early = Hit(10.0f);
    hero->ProcessDamage(early);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 90.0f);
    actor->EndTransition();
    Tick();
    EXPECT_TRUE(hero->GetFlags() & Player::kBlocking);
    hero->SetHealth(100.0f);
    DamageInfo blocked = Hit(10.0f);
    hero->ProcessDamage(blocked);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 97.5f);
    EXPECT_TRUE(hero->GetFlags() & Player::kBlockedThisFrame);
    EXPECT_FALSE(hero->IsInState(ePS_HitReacting));
    // Letting go ends the state, the knock-back with it.
    Guard(false);
    Tick();
    EXPECT_FALSE(hero->IsInState(ePS_Block));
    EXPECT_FALSE(hero->GetFlags() & Player::kBlocking);
}

// The slide's speed by time: highest at the start, 0 at the end, covering the distance, and no
// slide at all for a time of 0 or below (the one-frame times no longer fling the hero).
TEST_F(PlayerBlockTest, TheKnockBackSlidesTheDistanceAwayFromTheAttacker) {
    const float k = 2048.0f / static_cast<float>(std::log(2.0) - 0.5);
    EXPECT_NEAR(Player::BlockKnockSpeed(2048.0f, 0.5f, 0.0f), k, 0.5f);
    EXPECT_NEAR(Player::BlockKnockSpeed(2048.0f, 0.5f, 0.5f), 0.0f, 1e-3f);
    EXPECT_EQ(Player::BlockKnockSpeed(2048.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(Player::BlockKnockSpeed(2048.0f, -0.1f, 0.0f), 0.0f);
    for (float t : {0.01f, 0.042f, 0.03f}) {
        const float v = Player::BlockKnockSpeed(2048.0f, t, 0.0f);
        EXPECT_TRUE(std::isfinite(v) && v > 0.0f) << t;
    }
    Guard(true);
    Tick();
    ASSERT_EQ(hero->AddState(ePS_Block), 1);
    Tick();
    actor->EndTransition();
    Tick();
    ASSERT_TRUE(hero->GetFlags() & Player::kBlocking);
    struct Case {
        float time;
        unsigned int ms;
        int frames;  // until the knock-back is over
    } cases[] = {{0.5f, 5, 101}, {0.0f, 33, 1}};
    for (const Case& c : cases) {
        const VECTOR3D before = hero->GetEngineObject()->GetPosition();
        DamageInfo blocked = Hit(10.0f, 2048.0f, c.time);
        hero->ProcessDamage(blocked);
        int frames = 0;
        while (hero->GetBlockKnockElapsed() >= 0.0f && frames < 1000) {
            Tick(c.ms);
            ++frames;
        }
        EXPECT_EQ(frames, c.frames) << c.time;
        const VECTOR3D moved = hero->GetEngineObject()->GetPosition() - before;
        if (c.time > 0.0f) {
            EXPECT_NEAR(moved.z, 2048.0f, 2048.0f * 0.03f) << "away from the attacker ahead";
            EXPECT_NEAR(moved.x, 0.0f, 1.0f);
        } else {
            EXPECT_EQ(moved.Mag(), 0.0f);
        }
    }
}

TEST_F(PlayerBlockTest, NoSwordOrNoBlockAnimationsNoBlock) {
    SetList(Own(kProps), PlayerWeaponPropertiesDef::BlockAnim, {});
    EXPECT_EQ(hero->BlockStateStartValidate(), 0);
    hero->AddState(ePS_Block);
    EXPECT_FALSE(hero->IsInState(ePS_Block)) << "an empty list";
    EXPECT_EQ(other->BlockStateStartValidate(), -6) << "nothing to block with";
    other->AddState(ePS_Block);
    EXPECT_FALSE(other->IsInState(ePS_Block));
}

}  // namespace playerblocktest_cpp
}  // namespace
}  // namespace itemtest
