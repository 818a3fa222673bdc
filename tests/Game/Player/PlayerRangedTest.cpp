// The hero's ranged attack: the bow taken in hand at once, its fire clip, each shot spending an arrow of the
// bow's ammunition (an empty quiver shoots none), and an arrow striking an NPC ahead.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/World/GameMessage.h"
#include "Game/Npc/Npc.h"
#include "Game/Player/PlayerCombatTestSupport.h"
#include "Game/Weapons/Missile.h"
#include "Game/Weapons/RangedWeapon.h"

namespace itemtest {
namespace {
namespace playerrangedtest_cpp {

using gametest::F;
using Props = PlayerWeaponPropertiesDef;

enum { kSword, kProps, kBow, kBowProps, kArrow, kGenerator, kAmmo, kEnemy };
constexpr DataUnitID kFire = 0x00150001, kFireFP = 0x00150002, kRetrieve = 0x00150003, kReady = 0x00150004;

class PlayerRangedTest : public CombatFixture {
protected:
    void SetUp() override {
        SetUpCombat(0x6E, {MeleeWeaponDef::kClassId, Props::kClassId, RangedWeaponDef::kClassId,
                           Props::kClassId, MissileDef::kClassId, ObjectGeneratorDef::kClassId,
                           MissileItemDef::kClassId, NPCDef::kClassId});
        SetParam(Own(kBow), RangedWeaponDef::RightProperties, Own(kBowProps));
        SetParam(Own(kBow), RangedWeaponDef::MissileGenerator, Own(kGenerator));
        SetParam(Own(kBow), RangedWeaponDef::AmmoTemplate, Own(kAmmo));
        SetParam(Own(kBow), RangedWeaponDef::InitialAmmo, 2);
        SetParam(Own(kBowProps), Props::WeaponChan, kHand);
        SetParam(Own(kBowProps), Props::FireAnim, static_cast<int>(kFire));
        SetParam(Own(kBowProps), Props::FireAnimFP, static_cast<int>(kFireFP));
        SetParam(Own(kBowProps), Props::RetrieveWpnAnim, static_cast<int>(kRetrieve));
        SetParam(Own(kBowProps), Props::ReadyAnim, static_cast<int>(kReady));
        SetList(Own(kGenerator), ObjectGeneratorDef::Obj, {Own(kArrow)});
        SetParam(Own(kGenerator), ObjectGeneratorDef::LifeTime, F(0.1f));
        SetParam(Own(kArrow), MissileDef::MinVelocity, F(40000.0f));
        SetParam(Own(kArrow), MissileDef::MaxVelocity, F(40000.0f));
        SetParam(Own(kArrow), MissileDef::LifeTime, F(5.0f));
        SetParam(Own(kArrow), MissileDef::Damage, F(10.0f));
    }
    // The bow lying at the hero's chest, picked up: the bow and its initial arrows in the inventory.
    RangedWeapon* PickUpBow() {
        RangedWeapon* bow = MakeItem<RangedWeapon>(Own(kBow), HeroAt() + VECTOR3D(0.0f, 800.0f, -300.0f));
        EXPECT_GE(bow->AddToInventory(hero->GetEngineObject()), 0);
        return bow;
    }
    VECTOR3D HeroAt() const { return hero->GetEngineObject()->GetPosition(); }
    int Arrows() const { return hero->GetInventory()->GetItemQuantity(Own(kAmmo)); }
    // The fire clip's Fire event.
    void Loose() {
        AnimEventMessage m;
        m.SetWord(1u);
        m.node = kHand;
        Param_Message p{nullptr, &m, sizeof m};
        hero->ReceiveFireMsg(&p);
    }
};

// A bow without a model of its own is taken in hand at once and its fire clip starts in the same
// frame; each loose spends one arrow, and with none left the bow shoots nothing. The state ends
// with its clip, back to the ready stance.
TEST_F(PlayerRangedTest, EachShotSpendsAnArrowAndAnEmptyQuiverShootsNone) {
    PickUpBow();
    ASSERT_EQ(Arrows(), 2) << "the bow brings its initial arrows";
    ASSERT_EQ(hero->AddState(ePS_RangesAttack), 1);
    ASSERT_NE(hero->GetEquippedWeapon(), nullptr);
    EXPECT_EQ(Playing(), kFire);
    std::vector<int> shot, left;
    for (int i = 0; i < 3; ++i) {
        Loose();
        shot.push_back(static_cast<int>(MadeFrom(Own(kArrow)).size()));
        left.push_back(Arrows());
    }
    EXPECT_EQ(shot, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(left, (std::vector<int>{1, 0, 0}));
    actor->Finish();
    Tick();
    EXPECT_FALSE(hero->IsInState(ePS_RangesAttack));
    // Out of the state a Fire event shoots nothing.
    hero->AddToInventory(Own(kAmmo), 1);
    Loose();
    EXPECT_EQ(MadeFrom(Own(kArrow)).size(), 2u);
    EXPECT_EQ(Arrows(), 1);
}

// Back in Idle after a shot the bow stays in hand; leaving Idle puts it away.
TEST_F(PlayerRangedTest, LeavingIdlePutsTheBowAway) {
    PickUpBow();
    ASSERT_EQ(hero->AddState(ePS_RangesAttack), 1);
    actor->Finish();
    Tick();
    ASSERT_TRUE(hero->IsInState(ePS_Idle));
    ASSERT_NE(hero->GetEquippedWeapon(), nullptr);
    hero->RemoveState(ePS_Idle, false);
    EXPECT_EQ(hero->GetEquippedWeapon(), nullptr);
    EXPECT_GT(hero->GetInventory()->GetItemQuantity(Own(kBow)), 0) << "put away, not dropped";
}

// Outside the aimed stance the arrow flies at the point ahead and strikes the NPC standing there
// (a block 40 level units ahead).
TEST_F(PlayerRangedTest, AnArrowStrikesTheNpcAhead) {
    Object* o = Place(Block(400.0f), HeroAt() + VECTOR3D(0.0f, 0.0f, -8000.0f), Own(kEnemy), 720.0f);
    items.push_back(std::make_unique<Npc>(o));
    Npc* enemy = static_cast<Npc*>(items.back().get());
    o->SetQFLObject(enemy);
    enemy->InitializeHealth(100.0f, 100.0f, false);
    PickUpBow();
    ASSERT_EQ(hero->AddState(ePS_RangesAttack), 1);
    Loose();
    const std::vector<Object*> arrows = MadeFrom(Own(kArrow));
    ASSERT_EQ(arrows.size(), 1u);
    Missile* arrow = dynamic_cast<Missile*>(arrows[0]->GetQFLObject());
    ASSERT_NE(arrow, nullptr);
    for (int f = 0; f < 30 && !arrows[0]->IsDestroyed(); ++f) {
        playertest::g_uiNow += 33;
        g_GameState.UpdateTime();
        NextFrame();
        arrow->Run();
        if (!arrows[0]->IsDestroyed()) arrow->Detect();
    }
    EXPECT_TRUE(arrows[0]->IsDestroyed());
    EXPECT_FLOAT_EQ(enemy->GetHealth(), 90.0f);
}

}  // namespace playerrangedtest_cpp
}  // namespace
}  // namespace itemtest
