// The small pickups: health and mana bonuses taken at once or into the inventory under the full
// rules, ammunition boxes handing over their content, and the projectile shield's clock.
#include <gtest/gtest.h>

#include "Engine/Collide/Collision.h"
#include "Engine/Render/Display.h"
#include "Game/GUI/Interface.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/HUD/GUIGameMessageList.h"
#include "Game/HUD/HUD3dIcon.h"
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

enum { kHealth, kMana, kBox, kMissileItem, kItem, kUi, kList, kNoticeBox, kIcon, kName };

class PickupsTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5B, {HealthBonusItemDef::kClassId, ManaBonusItemDef::kClassId, AmmoBoxDef::kClassId,
                          MissileItemDef::kClassId, ItemDef::kClassId, UserInterfacePropertiesDef::kClassId,
                          GameMessageListGUIDef::kClassId, HUDHBoxDef::kClassId, Def3dIconDef::kClassId,
                          StaticTextControlDef::kClassId});
        Interface::ResetUITemplateIndex();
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
    void TearDown() override {
        delete g_pGUIGameMessageList;
        g_pDisplay = nullptr;
        Interface::ResetUITemplateIndex();
        ItemFixture::TearDown();
    }
    Player* hero = nullptr;
    Display display;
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

// A taken item shows its notice in the in-game message list: a box of the list's "HUD Display
// Properties" holding an icon of the item's model and a text of its name. Without the list there
// is no notice, and the item is taken all the same.
TEST_F(PickupsTest, ATakenItemShowsItsNoticeInTheMessageList) {
    using ListDef = GameMessageListGUIDef;
    g_pDisplay = &display;  // the HUD's elements size themselves to the screen
    SetParam(Own(kUi), UserInterfacePropertiesDef::GameMessageGUI, Own(kList));
    SetParam(Own(kList), ListDef::HudContainer, Own(kNoticeBox));
    SetParam(Own(kList), ListDef::HUD3dIconTemplate, Own(kIcon));
    SetParam(Own(kList), ListDef::PickupNameText, Own(kName));
    SetParam(Own(kItem), ItemDef::Name, 0x00300007);
    ASSERT_EQ(g_pGUIGameMessageList, nullptr);
    EXPECT_TRUE(Touched<Item>(kItem)->GetEngineObject()->IsDestroyed()) << "no list: taken without a notice";
    EXPECT_EQ(hero->GetItemQuantity(Own(kItem)), 1);
    g_pGUIGameMessageList = new GUIGameMessageList(Own(kList));
    EXPECT_TRUE(Touched<Item>(kItem)->GetEngineObject()->IsDestroyed());
    ASSERT_EQ(g_pGUIGameMessageList->GetNumQueued(), 1);
    GUI* box = g_pGUIGameMessageList->GetQueued(0);
    EXPECT_EQ(box->GetGUIType(), 3);
    EXPECT_EQ(box->GetTemplateID(), Own(kNoticeBox));
    ASSERT_EQ(box->GetNumChildren(), 2);
    auto* icon = dynamic_cast<HUD3dIcon*>(box->GetChild(0));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetTemplateID(), Own(kIcon));
    EXPECT_EQ(icon->GetModelID(), g_Templatedb(Own(kItem))->GetModelId()) << "the item's model";
    EXPECT_EQ(box->GetChild(1)->GetGUIType(), 1) << "the name";
    EXPECT_EQ(box->GetChild(1)->GetTemplateID(), Own(kName));
    // An instant bonus shows one too; a refused one none.
    SetParam(Own(kHealth), HealthBonusItemDef::InstantActivate, 1);
    hero->SetHealth(hero->GetHealthMax() - 10.0f);
    Touched<HealthBonusItem>(kHealth);
    EXPECT_EQ(g_pGUIGameMessageList->GetNumQueued(), 2);
    EXPECT_FALSE(Touched<HealthBonusItem>(kHealth)->GetEngineObject()->IsDestroyed()) << "at full health";
    EXPECT_EQ(g_pGUIGameMessageList->GetNumQueued(), 2) << "a bonus left lying shows nothing";
}

}  // namespace pickupstest_cpp
}  // namespace
}  // namespace itemtest
