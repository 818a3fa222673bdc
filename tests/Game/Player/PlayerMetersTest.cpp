// The hero's health and mana meters: made from its template onto the GUI manager, following the
// values, shown when they change, left alone without mana, and taken away with the hero.
#include <gtest/gtest.h>

#include "Engine/Render/Display.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/HUD/HUD3dIcon.h"
#include "Game/HUD/HUDVarMeter.h"
#include "Game/HUD/HUDTexture.h"
#include "Game/HUD/RingIcon.h"
#include "Game/HUD/RingMeter.h"
#include "Game/HUD/StealthMeter.h"
#include "Game/Items/ItemTestSupport.h"
#include "Game/Player/Player.h"

namespace itemtest {
namespace {
namespace playermeterstest_cpp {

enum {
    kHealthMeter,
    kManaMeter,
    kRingIcon,
    kSpellIcon,
    kSpell,
    kRing,
    kStealthMeter,
    kRingMeter,
    kGlobalHUDs,
    kReticle
};

class PlayerMetersTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5D, {HUDVariableMeterDef::kClassId, HUDVariableMeterDef::kClassId, RingIconDef::kClassId,
                          Def3dIconDef::kClassId, SpellDef::kClassId, TheVelkrinDef::kClassId,
                          StealthMeterDef::kClassId, RingMeterDef::kClassId, GlobalHUDsDef::kClassId,
                          HUDTextureDef::kClassId});
        g_pDisplay = &m_Display;
        g_pGUIManager = new GUIManager();
        SetParam(Own(kHealthMeter), HUDVariableMeterDef::Timed, 1);
        SetHero(PlayerDef::HealthMeter, Own(kHealthMeter));
        SetHero(PlayerDef::ManaMeter, Own(kManaMeter));
        SetHero(PlayerDef::MaxMana, gametest::F(80.0f));
        SetHero(PlayerDef::InitialMana, gametest::F(30.0f));
    }
    void TearDown() override {
        ItemFixture::TearDown();
        delete g_pGUIManager;
        g_pGUIManager = nullptr;
        g_pDisplay = nullptr;
    }
    // The hero goes as the fixture's tear-down lets it go.
    void Drop() {
        for (auto& p : heroes) {
            p->GetCollider()->SetColliderObject(nullptr, false);
            p->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        }
        heroes.clear();
    }
    int OnManager() const { return g_pGUIManager->GetNumChildren() + g_pGUIManager->GetNumPendingScreens(); }

    Display m_Display;
};

TEST_F(PlayerMetersTest, TheHeroMakesItsMetersWithItsRangesAndTheyFollowHealthAndMana) {
    Player* hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
    HUDVarMeter* health = hero->GetHealthBar();
    HUDVarMeter* mana = hero->GetManaBar();
    ASSERT_NE(health, nullptr);
    ASSERT_NE(mana, nullptr);
    EXPECT_EQ(OnManager(), 2);
    EXPECT_FLOAT_EQ(health->GetMaxBarSize(), hero->GetHealthMax());
    EXPECT_FLOAT_EQ(health->GetBarSize(), hero->GetHealth());
    EXPECT_FLOAT_EQ(mana->GetMaxBarSize(), 80.0f);
    EXPECT_FLOAT_EQ(mana->GetBarSize(), 30.0f);
    EXPECT_EQ(health->GetStatus(), eGUIHidden);

    // A hit lowers the bar's value, flashes it in the decreasing colour and shows it; the shown
    // value follows.
    EXPECT_FLOAT_EQ(hero->TakeDamage(25.0f), 25.0f);
    EXPECT_FLOAT_EQ(health->GetBarSize(), hero->GetHealth());
    EXPECT_TRUE(health->IsDecreasing());
    EXPECT_TRUE(health->IsFlashing());
    EXPECT_EQ(health->GetStatus(), eGUIInactive);
    // Never below 0 on the bar.
    hero->SetHealth(-10.0f);
    EXPECT_FLOAT_EQ(health->GetBarSize(), 0.0f);
    hero->SetHealth(60.0f);
    hero->HealDamage(10.0f);
    EXPECT_FLOAT_EQ(health->GetBarSize(), 70.0f);

    hero->ChangeMana(25.0f);
    EXPECT_FLOAT_EQ(mana->GetBarSize(), 55.0f);
    EXPECT_EQ(mana->GetStatus(), eGUIInactive);
    hero->ChangeMana(500.0f);
    EXPECT_FLOAT_EQ(mana->GetBarSize(), 80.0f);
    hero->SetMana(10.0f);
    EXPECT_FLOAT_EQ(mana->GetBarSize(), 10.0f);

    // Showing the hero's meters shows the level's stealth meter too.
    g_pHUDStealthMeter = new StealthMeter(Own(kStealthMeter));
    g_pGUIManager->Add(g_pHUDStealthMeter);
    g_pHUDStealthMeter->Hide();
    hero->ShowMeters();
    EXPECT_NE(g_pHUDStealthMeter->GetStatus(), eGUIHidden);
}

TEST_F(PlayerMetersTest, AHeroWithoutManaNeverShowsTheManaMeter) {
    SetHero(PlayerDef::MaxMana, gametest::F(0.0f));
    SetHero(PlayerDef::InitialMana, gametest::F(0.0f));
    Player* hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
    ASSERT_NE(hero->GetManaBar(), nullptr);
    hero->ChangeMana(5.0f);
    hero->ShowMeters();
    EXPECT_EQ(hero->GetManaBar()->GetStatus(), eGUIHidden);
    EXPECT_EQ(hero->GetHealthBar()->GetStatus(), eGUIInactive);
    // Its range of 0 draws the frame and no bar.
    hero->GetManaBar()->Show();
    g_pGUIManager->UpdateAll();
    g_pGUIManager->DrawAll();
}

TEST_F(PlayerMetersTest, TheMetersGoWithTheHeroAndNeedTheirTemplatesAndAManager) {
    Player* hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
    g_pGUIManager->UpdateAll();
    EXPECT_EQ(g_pGUIManager->GetNumChildren(), 2);
    ASSERT_NE(hero->GetHealthBar(), nullptr);
    Drop();
    EXPECT_EQ(OnManager(), 0);

    SetHero(PlayerDef::ManaMeter, -1);
    Player* healthOnly = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
    EXPECT_NE(healthOnly->GetHealthBar(), nullptr);
    EXPECT_EQ(healthOnly->GetManaBar(), nullptr);
    EXPECT_EQ(OnManager(), 1);
    Drop();

    delete g_pGUIManager;
    g_pGUIManager = nullptr;
    Player* headless = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
    EXPECT_EQ(headless->GetHealthBar(), nullptr);
    headless->TakeDamage(5.0f);
    headless->ShowMeters();
    g_pGUIManager = new GUIManager();
}

// The ring and spell icons come from the hero's template too: wearing the ring turns the ring
// icon to its active image, and a spell used from the inventory shows its model in the spell icon.
TEST_F(PlayerMetersTest, TheRingAndSpellIconsShowTheRingWornAndTheSpellChosen) {
    SetHero(PlayerDef::RingIcon, Own(kRingIcon));
    SetHero(PlayerDef::SpellIcon, Own(kSpellIcon));
    Player* hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
    RingIcon* ring = hero->GetRingIcon();
    HUD3dIcon* spell = hero->GetSpellIcon();
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(spell, nullptr);
    EXPECT_EQ(OnManager(), 4);
    EXPECT_EQ(ring->GetRingImage(), eRingNormal);
    EXPECT_EQ(spell->GetModelID(), DataUnitID(0)) << "no spell shown at first";
    EXPECT_EQ(hero->UseItem(Own(kRing)), 1);
    EXPECT_EQ(ring->GetRingImage(), eRingActive);
    EXPECT_TRUE(ring->IsFlashing());
    EXPECT_TRUE(hero->StowRing());
    EXPECT_EQ(ring->GetRingImage(), eRingNormal) << "taken off, the icon shows the ring carried";
    EXPECT_EQ(hero->UseItem(Own(kSpell)), 1);
    EXPECT_EQ(hero->GetSpellTemplate(), Own(kSpell));
    EXPECT_EQ(spell->GetModelID(), g_Templatedb(Own(kSpell))->GetModelId());
    Drop();
    EXPECT_EQ(OnManager(), 0) << "the icons go with the hero";
}

// The purity meter: its bar the current purity, its second bar the current maximum, shown with
// the hero's meters only while a ring is carried.
TEST_F(PlayerMetersTest, ThePurityMeterFollowsPurityAndShowsWhileARingIsCarried) {
    SetHero(PlayerDef::RingMeter, Own(kRingMeter));
    SetHero(PlayerDef::MaxPurity, gametest::F(100.0f));
    Player* hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
    RingMeter* meter = hero->GetRingMeter();
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(OnManager(), 3);
    EXPECT_FLOAT_EQ(meter->GetMaxBarSize(), 100.0f);
    EXPECT_FLOAT_EQ(meter->GetBarSize(), 100.0f);
    hero->SetMaxPurity(70.0f);
    EXPECT_FLOAT_EQ(meter->GetMaxResistance(), 70.0f);
    hero->SetCurPurity(90.0f);
    EXPECT_FLOAT_EQ(meter->GetBarSize(), 70.0f) << "held to the current maximum";
    hero->SetCurPurity(40.0f);
    EXPECT_FLOAT_EQ(meter->GetBarSize(), 40.0f);
    EXPECT_FLOAT_EQ(meter->GetDisplayedBarSize(), 40.0f) << "no animation";
    meter->Hide();
    hero->ShowMeters();
    EXPECT_EQ(meter->GetStatus(), eGUIHidden) << "no ring carried";
    ASSERT_GE(hero->AddToInventory(Own(kRing), 1), 0);
    hero->ShowMeters();
    EXPECT_NE(meter->GetStatus(), eGUIHidden);
    Drop();
    EXPECT_EQ(OnManager(), 0);
}

// The level's "Global HUDs" names the first-person reticle: made with the hero, shown while it
// looks in first person, and where the hero's first-person aim goes through.
TEST_F(PlayerMetersTest, TheReticleShowsInFirstPersonAndGoesWithTheHero) {
    SetParam(Own(kGlobalHUDs), GlobalHUDsDef::ReticuleTex, Own(kReticle));
    Player* hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
    HUDTexture* reticle = hero->GetReticle();
    ASSERT_NE(reticle, nullptr);
    EXPECT_EQ(OnManager(), 3);
    reticle->Hide();
    hero->FreelookStateUpdate();
    EXPECT_NE(reticle->GetStatus(), eGUIHidden);
    hero->FreelookStateEnd();
    EXPECT_EQ(reticle->GetStatus(), eGUIHidden);
    Drop();
    EXPECT_EQ(OnManager(), 0);
}

}  // namespace playermeterstest_cpp
}  // namespace
}  // namespace itemtest
