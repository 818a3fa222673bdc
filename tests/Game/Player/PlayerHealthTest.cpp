// The hero's health: which hits it refuses, blocks or takes, invulnerability, regeneration up to
// the critical threshold, purity's bounds, and the road from full health to the end of Death.
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/Core/GameState.h"
#include "Game/Core/GameEvents.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "Game/Player/Player.h"
#include "Shared/ObjParams.h"

namespace itemtest {
namespace {
namespace playerhealthtest_cpp {

enum { kSword, kProps, kEffect, kLevel, kFader };

class PlayerHealthTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5E,
                   {MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId,
                    ObjectGeneratorDef::kClassId, LevelPropertiesDef::kClassId, StaticObjectDef::kClassId});
        SetParam(Own(kSword), MeleeWeaponDef::RightProperties, Own(kProps));
        SetParam(Own(kProps), PlayerWeaponPropertiesDef::WeaponChan, 12);
        gametest::IdleGeneratorRow(Own(kEffect));
        SetParam(Own(kProps), PlayerWeaponPropertiesDef::BlockEffectGenerator, Own(kEffect));
        hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
        g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
        // The attacker stands straight ahead of the hero (which faces minus Z).
        other = MakeHero(VECTOR3D(30000.0f, 0.0f, 29000.0f));
        g_GameEvents.DeleteAll();
    }
    void TearDown() override {
        g_GameState.SetLevelParams(nullptr);
        g_GameEvents.DeleteAll();
        ItemFixture::TearDown();
    }
    DamageInfo Hit(float amount, Object* attacker, bool blockable = true) {
        DamageInfo hit;
        hit.m_fDamage = amount;
        hit.m_bCanBeBlocked = blockable ? 1 : 0;
        hit.m_fHitReactStrength = 1.0f;
        hit.m_vHitPoint = VECTOR3D(30000.0f, 500.0f, 29800.0f);
        if (attacker) hit.m_Attacker.SetObject(attacker);
        return hit;
    }
    void MoveOther(const VECTOR3D& to) { Move(other->GetEngineObject(), to); }
    Player* hero = nullptr;
    Player* other = nullptr;
};

// Teams refuse only when both are set and equal: teamless traps and teamless attackers hurt.
TEST_F(PlayerHealthTest, TeamsRefuseOnlyHitsBetweenEqualSetTeams) {
    struct Case {
        int ours, theirs;
        bool withAttacker;
        float result, health;
    } cases[] = {
        {-1, -1, false, 10.0f, 90.0f}, {-1, -1, true, 10.0f, 80.0f}, {5, 5, true, -1.0f, 80.0f},
        {5, -1, true, 10.0f, 70.0f},   {5, 6, true, 10.0f, 60.0f},   {5, -1, false, 10.0f, 50.0f},
    };
    for (const Case& c : cases) {
        hero->SetTeamTemplate(c.ours);
        other->SetTeamTemplate(c.theirs);
        DamageInfo hit = Hit(10.0f, c.withAttacker ? other->GetEngineObject() : nullptr);
        EXPECT_FLOAT_EQ(hero->ProcessDamage(hit), c.result) << c.ours << " " << c.theirs;
        EXPECT_FLOAT_EQ(hero->GetHealth(), c.health) << c.ours << " " << c.theirs;
    }
    // A refused hit leaves the last source as it was.
    DamageInfo first = Hit(1.0f, nullptr);
    hero->SetTeamTemplate(-1);
    hero->ProcessDamage(first);
    EXPECT_EQ(hero->GetHitReactSource(), nullptr);
    hero->SetTeamTemplate(5);
    other->SetTeamTemplate(5);
    DamageInfo refused = Hit(1.0f, other->GetEngineObject());
    hero->ProcessDamage(refused);
    EXPECT_EQ(hero->GetHitReactSource(), nullptr);
}

TEST_F(PlayerHealthTest, AGuardFacingTheAttackerTakesAQuarterAndSpawnsTheBlockEffect) {
    hero->AddToInventory(Own(kSword), 1);
    ASSERT_NE(hero->EquipWeapon(Own(kSword)), nullptr);
    hero->SetBlocking(true);
    DamageInfo hit = Hit(10.0f, other->GetEngineObject());
    hit.m_fBlockPushDist = 300.0f;
    hit.m_fBlockPushTime = 0.25f;
    EXPECT_FLOAT_EQ(hero->ProcessDamage(hit), 2.5f);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 97.5f);
    EXPECT_TRUE(hero->GetFlags() & Player::kBlockedThisFrame);
    EXPECT_EQ(MadeFrom(Own(kEffect)).size(), 1u);
    EXPECT_FLOAT_EQ(hero->GetBlockKnockDistance(), 300.0f);
    EXPECT_FLOAT_EQ(hero->GetBlockKnockTime(), 0.25f);
    EXPECT_FALSE(hero->IsInState(ePS_HitReacting));
    hero->UpdateMisc();
    EXPECT_FALSE(hero->GetFlags() & Player::kBlockedThisFrame) << "until the next frame";

    // Unblockable, or from more than 45 degrees off the facing: the whole hit.
    DamageInfo unblockable = Hit(10.0f, other->GetEngineObject(), false);
    EXPECT_FLOAT_EQ(hero->ProcessDamage(unblockable), 10.0f);
    MoveOther(VECTOR3D(31000.0f, 0.0f, 29000.0f));  // exactly 45 degrees off: not within
    DamageInfo side = Hit(10.0f, other->GetEngineObject());
    EXPECT_FLOAT_EQ(hero->ProcessDamage(side), 10.0f);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 77.5f);
}

TEST_F(PlayerHealthTest, ABlockedHitWithoutWeaponPropertiesDoesNothing) {
    hero->SetBlocking(true);
    DamageInfo hit = Hit(10.0f, other->GetEngineObject());
    EXPECT_FLOAT_EQ(hero->ProcessDamage(hit), 0.0f);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 100.0f);
    EXPECT_TRUE(hero->GetFlags() & Player::kBlockedThisFrame);
}

TEST_F(PlayerHealthTest, InvulnerableHeroesStopAtOneAndNegativeHitsHeal) {
    hero->SetInvulnerable(true);
    DamageInfo hit = Hit(150.0f, nullptr);
    hero->ProcessDamage(hit);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 1.0f);
    EXPECT_FALSE(hero->IsInState(ePS_Death));
    EXPECT_FLOAT_EQ(hero->TakeDamage(-9.0f), -9.0f);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 10.0f);
    EXPECT_FLOAT_EQ(hero->TakeDamage(0.0f), 0.0f);
}

TEST_F(PlayerHealthTest, HealthRegeneratesOnlyUpToTheCriticalValue) {
    EXPECT_FLOAT_EQ(hero->GetCriticalHealthValue(), 20.0f);
    hero->SetHealth(25.0f);
    hero->RegainHealth();
    EXPECT_FLOAT_EQ(hero->GetHealth(), 25.0f);
    hero->SetHealth(15.0f);
    float last = 15.0f;
    for (int f = 0; f < 300; ++f) {  // ten seconds at 30 frames a second
        playertest::g_uiNow += 33;
        g_GameState.UpdateTime();
        hero->RegainHealth();
        ASSERT_GE(hero->GetHealth(), last);
        ASSERT_LE(hero->GetHealth(), 20.0f);
        last = hero->GetHealth();
        if (f == 29) {
            EXPECT_NEAR(hero->GetHealth(), 15.75f, 0.05f);
        }
    }
    EXPECT_EQ(hero->GetHealth(), 20.0f) << "exactly the critical value";
    EXPECT_EQ(hero->IsHealthCritical(), 0);
    hero->TakeDamage(100.0f);
    hero->RegainHealth();
    EXPECT_LE(hero->GetHealth(), 0.0f) << "the dead do not regenerate";
}

TEST_F(PlayerHealthTest, PurityIsHeldUnderItsMaximumAndItsCeiling) {
    hero->SetMaxPurity(500.0f);
    EXPECT_FLOAT_EQ(hero->GetMaxPurity(), 100.0f);
    hero->SetMaxPurity(60.0f);
    hero->SetCurPurity(80.0f);
    EXPECT_FLOAT_EQ(hero->GetCurPurity(), 60.0f);
    hero->SetCurPurity(-1.0f);
    EXPECT_FLOAT_EQ(hero->GetCurPurity(), 0.0f);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 0.0f);
    EXPECT_GE(g_GameEvents.Size(), 1) << "without a ring death movie, back to the menu";
}

// Scripted hits of 7 every half second from full health, frame by frame: Death starts on the frame
// health reaches 0, no hit lands after, and the death (no animation list in the test rows) leads
// back to the menu rather than hanging.
TEST_F(PlayerHealthTest, TheDeathTimelineUnderScriptedHits) {
    for (unsigned int ms : {66u, 33u, 16u}) {
        hero->SetHealth(100.0f);
        hero->RemoveAllStates();
        g_GameEvents.DeleteAll();
        float sinceHit = 0.0f;
        int hits = 0;
        int deathFrame = -1;
        for (int f = 0; f < 2000 && deathFrame < 0; ++f) {
            Frame(hero, VECTOR3D(), ms);
            sinceHit += static_cast<float>(ms) / 1000.0f;
            if (sinceHit < 0.5f) continue;
            sinceHit = 0.0f;
            DamageInfo hit = Hit(7.0f, nullptr);
            const float before = hero->GetHealth();
            const float taken = hero->ProcessDamage(hit);
            ++hits;
            ASSERT_FLOAT_EQ(taken, 7.0f) << ms;
            ASSERT_LT(hero->GetHealth(), before);
            if (hero->GetHealth() <= 0.0f) deathFrame = f;
        }
        EXPECT_EQ(hits, 15) << ms;  // 100 / 7, regeneration below 20 adds under a point
        EXPECT_GE(deathFrame, 0) << ms;
        EXPECT_EQ(g_GameEvents.Size(), 1) << ms;
        DamageInfo late = Hit(7.0f, nullptr);
        EXPECT_FLOAT_EQ(hero->ProcessDamage(late), 0.0f) << "the dead take nothing";
    }
}

TEST(PlayerHealthRegistry, TheDeathFaderWaitsThreeSecondsByDefault) {
    const ObjParam* p = GetObjParam(FindObjectDefinition(LevelPropertiesDef::kClassId),
                                    LevelPropertiesDef::TimeUntilDeathFader);
    ASSERT_NE(p, nullptr);
    float v;
    std::memcpy(&v, &p->uiDefault, sizeof v);
    EXPECT_FLOAT_EQ(v, 3.0f);
}

// With a death animation, Death holds for the reset time and, with level parameters, until the
// fader is spawned; then it leads back to the menu. The body turns towards its downhill direction.
TEST_F(PlayerHealthTest, DeathWaitsForTheResetTimerAndTheFader) {
    // A one-entry list whose element is the list word itself: a nonzero animation for rows that
    // hold no lists.
    SetHero(PlayerDef::DeathAnims, (1 << 16) | PlayerDef::DeathAnims);
    struct Case {
        bool level;
        float fadeAfter;
        float endsAfter;
    } cases[] = {{false, 0.0f, 2.0f}, {true, 3.0f, 3.0f}, {true, 0.5f, 2.0f}};
    for (const Case& c : cases) {
        hero->RemoveAllStates();
        hero->SetHealth(100.0f);
        g_GameEvents.DeleteAll();
        if (c.level) {
            SetParam(Own(kLevel), LevelPropertiesDef::TimeUntilDeathFader, gametest::F(c.fadeAfter));
            SetParam(Own(kLevel), LevelPropertiesDef::DeathFader, Own(kFader));
            g_GameState.SetLevelParams(&g_Templatedb(Own(kLevel))->GetParams());
        } else {
            g_GameState.SetLevelParams(nullptr);
        }
        const size_t fadersBefore = MadeFrom(Own(kFader)).size();
        hero->TakeDamage(200.0f);
        ASSERT_TRUE(hero->IsInState(ePS_Death));
        float t = 0.0f;
        while (hero->IsInState(ePS_Death) && t < 10.0f) {
            Frame(hero, VECTOR3D(), 33);
            t += 0.033f;
        }
        // Once a level has been set up, the game keeps an empty record of level parameters: the
        // fader's default delay holds then, with no fader to spawn.
        const float ends = !c.level && g_GameState.GetLevelParams() ? 3.0f : c.endsAfter;
        EXPECT_NEAR(t, ends, 0.07f) << c.level << " " << c.fadeAfter;
        EXPECT_EQ(g_GameEvents.Size(), 1);
        // The fader of the second death stays for the third.
        EXPECT_EQ(MadeFrom(Own(kFader)).size() - fadersBefore, c.level && c.fadeAfter > 1.0f ? 1u : 0u);
        EXPECT_NEAR(hero->GetDeathDirection().Mag(), 1.0f, 1e-4f);
    }
}

}  // namespace playerhealthtest_cpp
}  // namespace
}  // namespace itemtest
