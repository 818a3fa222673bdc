// The small pickups: health and mana bonuses taken at once or into the inventory under the full
// rules, ammunition boxes handing over their content, and the projectile shield's clock.
#include <gtest/gtest.h>

#include "Engine/Collide/Collision.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/AmmoBox.h"
#include "Game/Items/HealthBonusItem.h"
#include "Game/Items/ItemTestSupport.h"
#include "Game/Items/ManaBonusItem.h"
#include "Game/Items/ProjectileShield.h"
#include "Game/Player/Player.h"
#include "support/SaveRoundTrip.h"

namespace itemtest {
namespace {
namespace pickupstest_cpp {

using gametest::F;
using testsupport::SavedField;

enum { kHealth, kMana, kBox, kMissileItem, kItem };

class PickupsTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5B, {HealthBonusItemDef::kClassId, ManaBonusItemDef::kClassId, AmmoBoxDef::kClassId,
                          MissileItemDef::kClassId, ItemDef::kClassId});
        SetHero(PlayerDef::MaxMana, F(50.0f));
        hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
        g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
        for (int r : {kHealth, kMana, kBox, kMissileItem, kItem}) SetParam(Own(r), ItemDef::StartState, 1);
    }
    // An item at the hero's feet, touched by him.
    template <class T>
    T* Touched(int row) {
        T* item = DropItem<T>(Own(row), hero->GetEngineObject()->GetPosition());
        CollideListData data;
        data.m_nKind = CollideListData::kTouched;
        Param_Collide c;
        c.m_pCollideListData = &data;
        c.m_pOther = hero->GetEngineObject();
        item->ReceiveCollision(&c);
        return item;
    }
    Player* hero = nullptr;
};

TEST_F(PickupsTest, AnInstantHealthBonusWaitsForAHurtHeroAndIsHeldToHisMaximum) {
    SetParam(Own(kHealth), HealthBonusItemDef::InstantActivate, 1);
    SetParam(Own(kHealth), HealthBonusItemDef::BonusAmount, F(25.0f));
    HealthBonusItem* first = Touched<HealthBonusItem>(kHealth);
    EXPECT_FALSE(first->GetEngineObject()->IsDestroyed()) << "full health: left lying";
    hero->SetHealth(hero->GetHealthMax() - 1.0f);
    HealthBonusItem* second = Touched<HealthBonusItem>(kHealth);
    EXPECT_TRUE(second->GetEngineObject()->IsDestroyed());
    EXPECT_FLOAT_EQ(hero->GetHealth(), hero->GetHealthMax());
    EXPECT_EQ(hero->GetItemQuantity(Own(kHealth)), 0) << "used, not carried";
    // One that is not instant goes into the inventory at full health too.
    SetParam(Own(kHealth), HealthBonusItemDef::InstantActivate, 0);
    EXPECT_TRUE(Touched<HealthBonusItem>(kHealth)->GetEngineObject()->IsDestroyed());
    EXPECT_EQ(hero->GetItemQuantity(Own(kHealth)), 1);
}

// The general rules hold for an instant mana bonus: an invisible one is not taken.
TEST_F(PickupsTest, AnInstantManaBonusKeepsTheGeneralRulesAndWaitsForMissingMana) {
    SetParam(Own(kMana), ManaBonusItemDef::InstantActivate, 1);
    SetParam(Own(kMana), ManaBonusItemDef::BonusAmount, F(30.0f));
    ManaBonusItem* bonus = DropItem<ManaBonusItem>(Own(kMana), hero->GetEngineObject()->GetPosition());
    EXPECT_TRUE(bonus->CanBePickedUp(hero->GetEngineObject()));
    bonus->GetEngineObject()->Show(false);
    EXPECT_FALSE(bonus->CanBePickedUp(hero->GetEngineObject()));
    bonus->GetEngineObject()->Show(true);
    Touched<ManaBonusItem>(kMana);
    EXPECT_FLOAT_EQ(hero->GetMana(), 30.0f);
    Touched<ManaBonusItem>(kMana);
    EXPECT_FLOAT_EQ(hero->GetMana(), 50.0f) << "held to the maximum";
    EXPECT_FALSE(Touched<ManaBonusItem>(kMana)->GetEngineObject()->IsDestroyed()) << "full: left lying";
    bonus->SetOwner(nullptr);
    EXPECT_EQ(bonus->Activate(), -13) << "no owner";
}

TEST_F(PickupsTest, AnAmmunitionBoxHandsOverItsContentAndWaitsWhileTheHeroHoldsTheMost) {
    SetParam(Own(kBox), AmmoBoxDef::Content, Own(kMissileItem));
    SetParam(Own(kBox), AmmoBoxDef::Count, 3);
    EXPECT_TRUE(Touched<AmmoBox>(kBox)->GetEngineObject()->IsDestroyed());
    EXPECT_EQ(hero->GetItemQuantity(Own(kMissileItem)), 3);
    EXPECT_EQ(hero->GetItemQuantity(Own(kBox)), 0) << "the box itself is never carried";
    // A box of plain items spawns one and adds it Count times.
    SetParam(Own(kBox), AmmoBoxDef::Content, Own(kItem));
    SetParam(Own(kItem), ItemDef::MaxCount, 2);
    Touched<AmmoBox>(kBox);
    EXPECT_EQ(hero->GetItemQuantity(Own(kItem)), 2);
    AmmoBox* full = Touched<AmmoBox>(kBox);
    EXPECT_FALSE(full->GetEngineObject()->IsDestroyed()) << "the hero holds the most of its content";
}

TEST_F(PickupsTest, TheShieldNotesWhenAMissileLastStruckIt) {
    Object* o = Place(nullptr, VECTOR3D(1000.0f, 0.0f, 1000.0f), Own(kItem));
    ProjectileShield shield(o);
    playertest::g_uiNow += 2000;
    g_GameState.UpdateTime();
    shield.Initialize(nullptr);
    const float made = shield.GetWhenLastDamaged();
    EXPECT_GT(made, 0.0f);
    Param_Collide c;
    c.m_nOtherType = 8;
    playertest::g_uiNow += 1000;
    g_GameState.UpdateTime();
    shield.ReceiveCollision(&c);
    EXPECT_EQ(shield.GetWhenLastDamaged(), made) << "not a missile";
    c.m_nOtherType = ProjectileShield::kProjectileType;
    shield.ReceiveCollision(&c);
    EXPECT_GT(shield.GetWhenLastDamaged(), made);
    ProjectileShield fresh(o);
    testsupport::ExpectSaveRoundTrip(fresh, {SavedField::Float("when last damaged", 12.5f)});
    o->SetQFLObject(NullQFLObject::Get());
}

}  // namespace pickupstest_cpp
}  // namespace
}  // namespace itemtest
