// The hero switcher: the player object takes the other hero's template and model while each hero's
// health, mana, purity, inventory and spell are kept in its own carried-over record; a hero never
// played before starts from the one before it within its own maxima and with its own initial
// inventory; an unset, equal or refused switch leaves the hero as it was; the records' save; and a
// hundred switches that keep every stat.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "Engine/World/Object.h"
#include "Game/Player/PlayerCombatTestSupport.h"
#include "Game/Level/PlayerSwitcher.h"
#include "Game/Player/TransitionPersistentGameData.h"
#include "Shared/DataResource.h"
#include "support/Volume.h"

namespace itemtest {
namespace {
namespace playerswitchertest_cpp {

using gametest::F;
using Def = PlayerSwitcherDef;

enum { kSword, kProps, kHeroB, kToA, kToB, kToSword, kUnset, kGem, kSpell };

struct Stats {
    float health, maxHealth, mana, purity, maxPurity;
    int spell, swords, gems;
    bool operator==(const Stats&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Stats& s) {
    return os << s.health << "/" << s.maxHealth << " mana " << s.mana << " purity " << s.purity << "/"
              << s.maxPurity << " spell " << s.spell << " swords " << s.swords << " gems " << s.gems;
}

class PlayerSwitcherTest : public CombatFixture {
protected:
    void SetUp() override {
        SetUpCombat(0x6F, {MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId, PlayerDef::kClassId,
                           Def::kClassId, Def::kClassId, Def::kClassId, Def::kClassId, ItemDef::kClassId,
                           SpellDef::kClassId});
        g_TransitionPersistentData.Clear();
        SetParam(first + kHeroRow, PlayerDef::MaxMana, F(100.0f));
        SetParam(Own(kHeroB), PlayerDef::Collider, first + kColliderRow);
        SetParam(Own(kHeroB), PlayerDef::MaxHealth, F(80.0f));
        SetParam(Own(kHeroB), PlayerDef::MaxMana, F(40.0f));
        SetParam(Own(kHeroB), PlayerDef::MaxPurity, F(60.0f));
        SetList(Own(kHeroB), PlayerDef::InitialInventory, {Own(kGem)});
        SetParam(Own(kToA), Def::PlayerTemplate, first + kHeroRow);
        SetParam(Own(kToB), Def::PlayerTemplate, Own(kHeroB));
        SetParam(Own(kToSword), Def::PlayerTemplate, Own(kSword));
        toA = Switcher(kToA);
        toB = Switcher(kToB);
    }
    void TearDown() override {
        g_TransitionPersistentData.Clear();
        for (auto& s : switchers) s->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        switchers.clear();
        CombatFixture::TearDown();
    }
    // A switcher of the row, which names its hero.
    PlayerSwitcher* Switcher(int row) {
        Object* o = Place(nullptr, VECTOR3D(), Own(row), 10.0f);
        switchers.push_back(std::make_unique<PlayerSwitcher>(o));
        o->SetQFLObject(switchers.back().get());
        return switchers.back().get();
    }
    // The switch as the activation message gives it, on the hero.
    void Switch(PlayerSwitcher* s) { s->PerformAction(hero->GetEngineObject()); }
    int Template() const { return hero->GetEngineObject()->GetTemplateIndex(); }
    Stats Now() {
        return {hero->GetHealth(),
                hero->GetHealthMax(),
                hero->GetMana(),
                hero->GetCurPurity(),
                hero->GetMaxPurity(),
                hero->GetSpellTemplate(),
                hero->GetItemQuantity(Own(kSword)),
                hero->GetItemQuantity(Own(kGem))};
    }

    PlayerSwitcher* toA = nullptr;
    PlayerSwitcher* toB = nullptr;
    std::vector<std::unique_ptr<PlayerSwitcher>> switchers;
};

TEST_F(PlayerSwitcherTest, AnUnsetOrTheSameHeroChangesNothingAndCapturesNothing) {
    hero->SetHealth(70.0f);
    Switch(Switcher(kUnset));
    Switch(toA);
    EXPECT_EQ(Template(), first + kHeroRow);
    EXPECT_EQ(g_TransitionPersistentData.GetNumPlayers(), 0) << "no capture";
    EXPECT_FLOAT_EQ(hero->GetHealth(), 70.0f);
    EXPECT_EQ(hero->GetItemQuantity(Own(kSword)), 1);
}

TEST_F(PlayerSwitcherTest, ANewHeroStartsFromTheLastWithinItsMaximaAndSwitchingBackRestoresIt) {
    hero->SetHealth(90.0f);
    hero->SetMana(70.0f);
    hero->SetCurPurity(55.0f);
    hero->SetSpellTemplate(Own(kSpell));
    const Stats a = Now();

    Switch(toB);
    EXPECT_EQ(Template(), Own(kHeroB));
    ASSERT_EQ(g_TransitionPersistentData.GetNumPlayers(), 1);
    EXPECT_EQ(g_TransitionPersistentData.GetPlayer(0).GetTemplate(), first + kHeroRow);
    // A's 90 of 100 health, 70 mana and purity 55 of 100, within B's 80, 40 and 60.
    EXPECT_EQ(Now(), (Stats{80.0f, 80.0f, 40.0f, 55.0f, 60.0f, -1, 0, 1}));

    hero->SetHealth(30.0f);
    hero->SetMana(12.0f);
    const Stats b = Now();
    Switch(toA);
    EXPECT_EQ(Template(), first + kHeroRow);
    EXPECT_EQ(Now(), a) << "no new initial inventory, the spell back";
    ASSERT_EQ(g_TransitionPersistentData.GetNumPlayers(), 2);
    Switch(toB);
    EXPECT_EQ(Now(), b);
}

// A hero whose maximum health was raised above the other's gets all of its health back.
TEST_F(PlayerSwitcherTest, AHerosOwnMaximaComeBackBeforeItsValues) {
    Switch(toB);
    hero->SetHealthMax(120.0f);
    hero->SetHealth(115.0f);
    hero->SetMaxPurity(60.0f);
    hero->SetCurPurity(58.0f);
    Switch(toA);
    hero->SetHealthMax(50.0f);
    hero->SetHealth(20.0f);
    hero->SetMaxPurity(10.0f);
    Switch(toB);
    EXPECT_FLOAT_EQ(hero->GetHealthMax(), 120.0f);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 115.0f);
    EXPECT_FLOAT_EQ(hero->GetCurPurity(), 58.0f);
}

// A template of another definition is refused by the engine: the hero stays whole, with its own
// inventory and values and no other hero's.
TEST_F(PlayerSwitcherTest, ARefusedSwitchGivesTheHeroItsOwnValuesBack) {
    Switch(toB);
    hero->SetHealth(33.0f);
    const Stats b = Now();
    Switch(Switcher(kToSword));
    EXPECT_EQ(Template(), Own(kHeroB));
    EXPECT_EQ(Now(), b);
}

TEST_F(PlayerSwitcherTest, TheRecordsSaveAndLoadAndACutRecordIsRefused) {
    hero->SetHealth(64.0f);
    Switch(toB);
    Switch(toA);
    std::vector<unsigned char> bytes(1024);
    DataResource out(eDataResourceWrite, 0, bytes.data(), 1024, false);
    g_TransitionPersistentData.Save(&out);
    const unsigned int size = out.BytesWritten();
    g_TransitionPersistentData.Clear();

    DataResource in(eDataResourceRead, 0, bytes.data(), size, false);
    ASSERT_EQ(g_TransitionPersistentData.Load(&in), 0);
    ASSERT_EQ(g_TransitionPersistentData.GetNumPlayers(), 2);
    EXPECT_EQ(g_TransitionPersistentData.GetPlayer(0).GetTemplate(), first + kHeroRow);
    EXPECT_FLOAT_EQ(g_TransitionPersistentData.GetPlayer(0).m_rHealth, 64.0f);
    EXPECT_EQ(g_TransitionPersistentData.GetPlayer(0).m_Inventory.GetItemQuantity(Own(kSword)), 1);
    EXPECT_EQ(g_TransitionPersistentData.GetPlayer(1).GetTemplate(), Own(kHeroB));

    for (unsigned int cut : {0u, 4u, 20u, size - 1}) {
        DataResource shortIn(eDataResourceRead, 0, bytes.data(), cut, false);
        EXPECT_EQ(g_TransitionPersistentData.Load(&shortIn), -1) << cut;
        EXPECT_EQ(g_TransitionPersistentData.GetNumPlayers(), 0) << cut;
    }
}

// A hundred switches between two heroes, each changed a little on every turn: each switch gives
// the incoming hero exactly what it had when it left.
TEST_F(PlayerSwitcherTest, AHundredSwitchesKeepEveryStat) {
    std::map<int, Stats> left;
    Switch(toB);
    left[Template()] = Now();
    Switch(toA);
    const int turns = testsupport::VolumeTurns(100);
    for (int i = 0; i < turns; ++i) {
        const bool onA = Template() == first + kHeroRow;
        hero->SetHealth(hero->GetHealthMax() - static_cast<float>(i % 17));
        hero->SetMana(static_cast<float>(i % 37));
        hero->SetCurPurity(hero->GetMaxPurity() - static_cast<float>(i % 7) * 0.5f);
        if (i % 3 == 0) hero->AddToInventory(Own(kGem), 1);
        if (i % 5 == 0) hero->SetSpellTemplate(i % 10 == 0 ? Own(kSpell) : -1);
        left[Template()] = Now();
        Switch(onA ? toB : toA);
        const auto kept = left.find(Template());
        ASSERT_NE(kept, left.end());
        ASSERT_EQ(Now(), kept->second) << "switch " << i;
        ASSERT_EQ(hero->GetEngineObject()->GetActor(), actor.get());
    }
    EXPECT_EQ(g_TransitionPersistentData.GetNumPlayers(), 2);
}

}  // namespace playerswitchertest_cpp
}  // namespace
}  // namespace itemtest
