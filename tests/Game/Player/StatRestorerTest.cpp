// The stat restorer: purity raised within the template's ceiling and filled, health raised without
// one, mana filled to its maximum, the restorer that acts as it is made and goes, and none without
// a hero.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/ErrorSink.h"

#include "Game/Player/PlayerCombatTestSupport.h"
#include "Game/Player/StatRestorer.h"

namespace itemtest {
namespace {
namespace statrestorertest_cpp {

using gametest::F;
using Def = PlayerStatRestorerDef;

enum { kSword, kProps, kRestorer };

class StatRestorerTest : public CombatFixture {
protected:
    void SetUp() override {
        SetUpCombat(0x6D, {MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId, Def::kClassId});
    }
    void TearDown() override {
        for (auto& r : restorers) r->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        restorers.clear();
        CombatFixture::TearDown();
    }
    StatRestorer* Restorer(int type, float maxAdd, float curAdd) {
        SetParam(Own(kRestorer), Def::RestoreType, type);
        SetParam(Own(kRestorer), Def::MaxValueAdd, F(maxAdd));
        SetParam(Own(kRestorer), Def::CurValueAdd, F(curAdd));
        Object* o = Place(nullptr, VECTOR3D(), Own(kRestorer), 10.0f);
        restorers.push_back(std::make_unique<StatRestorer>(o));
        o->SetQFLObject(restorers.back().get());
        return restorers.back().get();
    }
    std::vector<std::unique_ptr<StatRestorer>> restorers;
};

TEST_F(StatRestorerTest, PurityRisesWithinItsCeilingAndFills) {
    struct Case {
        float maxAdd, curAdd, max, cur, newMax, newCur;
    } cases[] = {
        {-1.0f, -1.0f, 50.0f, 20.0f, 100.0f, 100.0f},
        {10.0f, 5.0f, 50.0f, 20.0f, 60.0f, 25.0f},
        {10.0f, 5.0f, 95.0f, 20.0f, 100.0f, 25.0f},
        {10.0f, 80.0f, 50.0f, 20.0f, 60.0f, 60.0f},
    };
    for (const Case& c : cases) {
        hero->SetMaxPurity(c.max);
        hero->SetCurPurity(c.cur);
        EXPECT_EQ(Restorer(StatRestorer::kPurity, c.maxAdd, c.curAdd)->HandleMsgRestore(nullptr), 0);
        EXPECT_FLOAT_EQ(hero->GetMaxPurity(), c.newMax) << c.maxAdd << " " << c.max;
        EXPECT_FLOAT_EQ(hero->GetCurPurity(), c.newCur) << c.curAdd << " " << c.cur;
    }
}

TEST_F(StatRestorerTest, HealthRisesWithoutACeilingAndManaIgnoresTheMaximum) {
    hero->SetHealth(40.0f);
    Restorer(StatRestorer::kHealth, 10.0f, -1.0f)->HandleMsgRestore(nullptr);
    EXPECT_FLOAT_EQ(hero->GetHealthMax(), 110.0f);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 110.0f);
    hero->SetHealth(40.0f);
    Restorer(StatRestorer::kHealth, -1.0f, 30.0f)->HandleMsgRestore(nullptr);
    EXPECT_FLOAT_EQ(hero->GetHealthMax(), 110.0f);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 70.0f);

    SetParam(first + kHeroRow, PlayerDef::MaxMana, F(50.0f));
    hero->SetMana(10.0f);
    Restorer(StatRestorer::kMana, 100.0f, 15.0f)->HandleMsgRestore(nullptr);
    EXPECT_FLOAT_EQ(hero->GetMana(), 25.0f);
    EXPECT_FLOAT_EQ(hero->GetMaxMana(), 50.0f);
    Restorer(StatRestorer::kMana, -1.0f, -1.0f)->HandleMsgRestore(nullptr);
    EXPECT_FLOAT_EQ(hero->GetMana(), 50.0f);
}

TEST_F(StatRestorerTest, AnInstantRestorerActsAsItIsMadeAndGoes) {
    hero->SetHealth(40.0f);
    SetParam(Own(kRestorer), Def::InstantActivate, 1);
    StatRestorer* r = Restorer(StatRestorer::kHealth, -1.0f, -1.0f);
    EXPECT_EQ(r->Initialize(nullptr), 0);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 100.0f);
    EXPECT_TRUE(r->GetEngineObject()->IsDestroyed());
    g_ObjectManager.RemoveFromDestroyQueue(r->GetEngineObject());

    g_ObjectManager.SetPlayerObject(nullptr);
    EXPECT_EQ(Restorer(StatRestorer::kMana, -1.0f, -1.0f)->HandleMsgRestore(nullptr), -13);
    g_ObjectManager.SetPlayerObject(hero->GetEngineObject());

    // A hero object whose game object is not its own (bound to another object): reported once,
    // and nothing is restored.
    hero->SetHealth(40.0f);
    Object* o = hero->GetEngineObject();
    StatRestorer* restorer = Restorer(StatRestorer::kHealth, -1.0f, -1.0f);
    o->SetQFLObject(restorer);
    ErrorSink::Clear();
    EXPECT_EQ(restorer->HandleMsgRestore(nullptr), 0);
    const std::vector<std::string> reports = ErrorSink::Take();
    o->SetQFLObject(hero);
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const std::string& r) {
                                return r.find("QFLObject not initialized!") != std::string::npos;
                            }),
              1);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 40.0f);
}

}  // namespace statrestorertest_cpp
}  // namespace
}  // namespace itemtest
