// The hero's items: the checks on a first sword, the scabbard, using items from the inventory,
// drawing, swapping and putting away weapons, and the Stow state.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/World/Parameters.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "Game/Level/InventoryAddRemove.h"
#include "Game/Player/GUIInventory.h"
#include "Game/Player/Player.h"
#include "Game/Weapons/RangedWeapon.h"

namespace itemtest {
namespace {
namespace playeritemstest_cpp {

using gametest::F;

enum { kSword, kOtherSword, kProps, kScabbard, kEmptyScabbard, kHealth, kBow, kAddRemove, kSpell };

class PlayerItemsTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5D,
                   {MeleeWeaponDef::kClassId, MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId,
                    StaticObjectDef::kClassId, StaticObjectDef::kClassId, HealthBonusItemDef::kClassId,
                    RangedWeaponDef::kClassId, InventoryAddRemoveDef::kClassId, SpellDef::kClassId});
        SetParam(Own(kSword), MeleeWeaponDef::RightProperties, Own(kProps));
        SetParam(Own(kBow), RangedWeaponDef::RightProperties, Own(kProps));
        SetParam(Own(kProps), PlayerWeaponPropertiesDef::WeaponChan, 12);
        SetParam(Own(kProps), PlayerWeaponPropertiesDef::ScabbardChan, 3);
        SetParam(Own(kProps), PlayerWeaponPropertiesDef::ScabbardWithSword, Own(kScabbard));
        SetParam(Own(kProps), PlayerWeaponPropertiesDef::EmptyScabbard, Own(kEmptyScabbard));
        SetParam(Own(kHealth), HealthBonusItemDef::BonusAmount, F(30.0f));
        hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
        g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
    }
    int ScabbardRow() {
        Object* s = hero->GetScabbard();
        return s && !s->IsDestroyed() ? static_cast<int>(s->GetTemplateIndex()) : -1;
    }
    Player* hero = nullptr;
};

TEST_F(PlayerItemsTest, AFirstSwordNeedsItsPropertiesAndHangsTheScabbard) {
    EXPECT_EQ(hero->AddToInventory(Own(kOtherSword), 1), -1) << "no weapon properties";
    EXPECT_EQ(hero->GetItemQuantity(Own(kOtherSword)), 0);
    SetParam(Own(kProps), PlayerWeaponPropertiesDef::WeaponChan, -1);
    EXPECT_EQ(hero->AddToInventory(Own(kSword), 1), -1) << "no weapon channel";
    SetParam(Own(kProps), PlayerWeaponPropertiesDef::WeaponChan, 12);
    EXPECT_EQ(hero->AddToInventory(Own(kSword), 1), 1);
    EXPECT_EQ(ScabbardRow(), Own(kScabbard));
    EXPECT_EQ(hero->AddToInventory(Own(kOtherSword), 1), 1) << "a second sword is not checked";
    EXPECT_EQ(hero->AddToInventory(-1, 1), -1);
}

TEST_F(PlayerItemsTest, UsingABonusAppliesItTakesOneAndLeavesNothingBehind) {
    hero->SetHealth(50.0f);
    EXPECT_EQ(hero->UseItem(Own(kHealth)), 0) << "none held";
    hero->AddToInventory(Own(kHealth), 2);
    EXPECT_EQ(hero->UseItem(Own(kHealth)), 1);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 80.0f);
    EXPECT_EQ(hero->GetItemQuantity(Own(kHealth)), 1);
    for (Object* o : MadeFrom(Own(kHealth))) EXPECT_TRUE(o->IsDestroyed());
    EXPECT_EQ(hero->UseItem(-1), 0);
}

TEST_F(PlayerItemsTest, DrawingSwappingAndPuttingAwayWeapons) {
    hero->AddToInventory(Own(kSword), 1);
    g_GameState.Pause(true, false);
    EXPECT_EQ(hero->UseItem(Own(kSword)), 1);
    EXPECT_EQ(hero->GetEquippedWeapon(), nullptr) << "nothing drawn while paused";
    g_GameState.Pause(false, false);
    EXPECT_EQ(hero->UseItem(Own(kSword)), 1);
    Object* sword = hero->GetEquippedWeapon();
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(ScabbardRow(), Own(kEmptyScabbard)) << "the sword is out";
    // The bow replaces it: the sword is put away first, the scabbard full again.
    Object* bow = hero->EquipWeapon(Own(kBow));
    ASSERT_NE(bow, nullptr);
    EXPECT_TRUE(sword->IsDestroyed());
    EXPECT_EQ(hero->GetEquippedWeapon(), bow);
    EXPECT_EQ(ScabbardRow(), Own(kScabbard));
    EXPECT_TRUE(hero->IsInState(ePS_Pitch)) << "a ranged weapon aims";
    EXPECT_EQ(hero->StowWeapon(), 1);
    EXPECT_EQ(hero->GetEquippedWeapon(), nullptr);
    EXPECT_TRUE(bow->IsDestroyed());
    EXPECT_EQ(hero->StowWeapon(), 1) << "nothing in the hand";
    EXPECT_EQ(hero->EquipWeapon(Own(kHealth)), nullptr) << "not a weapon";
}

// Without a stow animation the Stow state puts the weapon away at once.
TEST_F(PlayerItemsTest, TheStowStateWithoutAnAnimationPutsTheWeaponAwayAtOnce) {
    hero->AddToInventory(Own(kSword), 1);
    Object* sword = hero->EquipWeapon(Own(kSword));
    ASSERT_NE(sword, nullptr);
    hero->AddState(ePS_Stow);
    EXPECT_EQ(hero->GetEquippedWeapon(), nullptr);
    EXPECT_TRUE(sword->IsDestroyed());
    // The message of the animation and the Equip message draw and put away the same way.
    hero->SetWeaponToEquip(MeleeWeaponDef::kClassId);
    EXPECT_EQ(hero->ReceiveEquipMsg(nullptr), 0);
    ASSERT_NE(hero->GetEquippedWeapon(), nullptr);
    EXPECT_EQ(hero->GetWeaponToEquip(), -1);
    EXPECT_EQ(hero->ReceiveStowMsg(nullptr), 0);
    EXPECT_EQ(hero->GetEquippedWeapon(), nullptr);
}

// The draw's Attach event puts the bow's held projectile on the properties' ammunition channel, a
// second one in place of the first; a bow without that channel, or a sword, puts nothing there.
TEST_F(PlayerItemsTest, TheAttachEventHangsTheBowsProjectileOnTheAmmunitionChannel) {
    SetParam(Own(kBow), RangedWeaponDef::DummyProjectile, Own(kScabbard));
    hero->AddToInventory(Own(kSword), 1);
    hero->AddToInventory(Own(kBow), 1);
    ASSERT_NE(hero->EquipWeapon(Own(kSword)), nullptr);
    SetParam(Own(kProps), PlayerWeaponPropertiesDef::AmmoChannel, 5);
    EXPECT_EQ(hero->ReceiveAttachMsg(nullptr), 0) << "a sword has nothing to load";
    Object* bowObject = hero->EquipWeapon(Own(kBow));
    ASSERT_NE(bowObject, nullptr);
    RangedWeapon* bow = RangedWeapon::Get(bowObject);
    ASSERT_NE(bow, nullptr);
    SetParam(Own(kProps), PlayerWeaponPropertiesDef::AmmoChannel, -1);
    EXPECT_EQ(hero->ReceiveAttachMsg(nullptr), 0);
    EXPECT_EQ(bow->GetHeldDummy(), nullptr) << "no ammunition channel";
    SetParam(Own(kProps), PlayerWeaponPropertiesDef::AmmoChannel, 5);
    EXPECT_EQ(hero->ReceiveAttachMsg(nullptr), 0);
    Object* first = bow->GetHeldDummy();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<int>(first->GetTemplateIndex()), Own(kScabbard));
    EXPECT_EQ(bow->GetDummyChannel(), 5);
    EXPECT_EQ(hero->ReceiveAttachMsg(nullptr), 0);
    ASSERT_NE(bow->GetHeldDummy(), nullptr);
    EXPECT_NE(bow->GetHeldDummy(), first);
    EXPECT_TRUE(first->IsDestroyed()) << "the second replaces the first";
}

// The list's items are given as if picked up; taking the drawn sword away puts it away too.
TEST_F(PlayerItemsTest, TheAddRemoveObjectGivesItemsAndTakesTheDrawnSwordAway) {
    Object* o = Place(nullptr, VECTOR3D(1000.0f, 0.0f, 1000.0f), Own(kAddRemove));
    InventoryAddRemove giver(o);
    // The list's three elements after the definition's values.
    TemplateParameters* block = g_Templatedb(Own(kAddRemove))->GetParams().GetBlock();
    const int count = block->NumParams();
    std::vector<int> kept(block->GetDataPointer(), block->GetDataPointer() + count);
    block->AddParams(static_cast<unsigned int>(count + 3));
    std::copy(kept.begin(), kept.end(), block->GetDataPointer());
    int* data = block->GetDataPointer();
    data[InventoryAddRemoveDef::ItemList] = (3 << 16) | count;
    data[count] = Own(kSword);
    data[count + 1] = -1;
    data[count + 2] = Own(kHealth);
    giver.PerformAction(nullptr);
    EXPECT_EQ(hero->GetItemQuantity(Own(kSword)), 1);
    EXPECT_EQ(hero->GetItemQuantity(Own(kHealth)), 1);
    ASSERT_NE(hero->EquipWeapon(Own(kSword)), nullptr);
    SetParam(Own(kAddRemove), InventoryAddRemoveDef::AddOrRemove, InventoryAddRemove::kRemove);
    giver.PerformAction(nullptr);
    EXPECT_EQ(hero->GetItemQuantity(Own(kSword)), 0);
    EXPECT_EQ(hero->GetItemQuantity(Own(kHealth)), 0);
    EXPECT_EQ(hero->GetEquippedWeapon(), nullptr) << "the drawn sword is put away";
    o->SetQFLObject(NullQFLObject::Get());
}

// Using the weapon in the hand puts it away; using a bow puts the chosen spell away, so that the
// fire command shoots it. A drop takes one from the inventory and lets it fall: the drawn weapon
// leaves the hand.
TEST_F(PlayerItemsTest, UsingTheDrawnWeaponOrTheBowAndDroppingItems) {
    hero->AddToInventory(Own(kSword), 1);
    hero->AddToInventory(Own(kBow), 1);
    hero->AddToInventory(Own(kSpell), 1);
    hero->AddToInventory(Own(kHealth), 2);
    EXPECT_EQ(hero->UseItem(Own(kSpell)), 1);
    EXPECT_EQ(hero->GetSpellTemplate(), Own(kSpell));
    EXPECT_EQ(hero->UseItem(Own(kSword)), 1);
    Object* sword = hero->GetEquippedWeapon();
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(hero->UseItem(Own(kSword)), 1);
    EXPECT_EQ(hero->GetEquippedWeapon(), nullptr) << "put away";
    EXPECT_TRUE(sword->IsDestroyed());
    EXPECT_EQ(hero->GetSpellTemplate(), Own(kSpell)) << "a sword leaves the spell chosen";
    g_GameState.Pause(true, false);
    EXPECT_EQ(hero->UseItem(Own(kBow)), 1);
    g_GameState.Pause(false, false);
    EXPECT_EQ(hero->GetSpellTemplate(), -1) << "the bow is chosen over the spell";
    EXPECT_EQ(hero->GetEquippedWeapon(), nullptr) << "drawn by the fire command, not while paused";

    sword = hero->EquipWeapon(Own(kSword));
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(hero->DropItem(Own(kSword)), 1);
    EXPECT_EQ(hero->GetEquippedWeapon(), nullptr);
    EXPECT_FALSE(sword->IsDestroyed()) << "it falls";
    EXPECT_EQ(hero->GetItemQuantity(Own(kSword)), 0);
    EXPECT_EQ(hero->DropItem(Own(kSword)), 0) << "none left";
    EXPECT_EQ(hero->DropItem(Own(kSpell)), 0) << "a spell does not fall";
    EXPECT_EQ(hero->DropItem(Own(kHealth)), 1);
    EXPECT_EQ(hero->GetItemQuantity(Own(kHealth)), 1);
    const std::vector<Object*> made = MadeFrom(Own(kHealth));
    EXPECT_EQ(std::count_if(made.begin(), made.end(), [](Object* o) { return !o->IsDestroyed(); }), 1);
}

// An inventory screen without its templates closes at once, with or without items; the item
// classes fall into their categories (the rows themselves: GUIInventoryScreenTest.cpp).
TEST_F(PlayerItemsTest, TheInventoryScreenListsTheCategoriesHeld) {
    GUIInventory screen(-1, -1);
    EXPECT_EQ(screen.GetState(), GUIInventory::eInactive);
    EXPECT_EQ(screen.Activate(), 1);
    screen.Update();
    EXPECT_EQ(screen.GetState(), GUIInventory::eInactive) << "nothing to show";
    hero->AddToInventory(Own(kBow), 1);
    hero->AddToInventory(Own(kSpell), 1);
    hero->AddToInventory(Own(kSword), 1);
    hero->AddToInventory(Own(kHealth), 1);
    screen.Activate();
    EXPECT_EQ(screen.Activate(), GUIInventory::eEnter) << "already open";
    // A screen without its template lays out no rows, and closes as one with nothing to show.
    screen.Update();
    EXPECT_EQ(screen.GetState(), GUIInventory::eInactive);
    EXPECT_EQ(screen.NumVisibleRows(), 0);
    for (const auto& [cls, category] : {std::pair{HealthBonusItemDef::kClassId, 0},
                                        {MeleeWeaponDef::kClassId, 1},
                                        {TheVelkrinDef::kClassId, 2},
                                        {RangedWeaponDef::kClassId, 4},
                                        {SpellDef::kClassId, 6},
                                        {InventoryAddRemoveDef::kClassId, -1}})
        EXPECT_EQ(GUIInventory::CategoryOfClass(cls), category) << std::hex << cls;
}

}  // namespace playeritemstest_cpp
}  // namespace
}  // namespace itemtest
