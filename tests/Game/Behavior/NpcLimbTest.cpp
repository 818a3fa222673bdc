// Limbs lost to the severing rule: a hit on a sphere of a part that can be cut off, hard enough
// and with the NPC's health low enough, cuts the part off at the rule's chance and starts the
// bleeding; a hit elsewhere, too light or on too healthy an NPC cuts
// nothing, and a lost limb is not lost twice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Game/Damage/DamageInfo.h"
#include "Engine/Core/EngineQFL.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Flow/QFLRegistration.h"
#include "LocomotionTestSupport.h"
#include "Game/Core/DecisionRandom.h"

namespace locotest {
namespace {
namespace npclimbtest_cpp {

constexpr int kLimbSphere = 2, kLimbChannel = 2, kOtherSphere = 1;

class NpcLimbTest : public LocomotionTest {
protected:
    void SetUp() override {
        LocomotionTest::SetUp();
        // NPCs take hits only while there is a hero.
        Object* o = Place(Row(StaticObjectDef::kClassId, {0}), VECTOR3D(0, 0, 100000));
        m_Hero = std::make_unique<DamageableQFLObject>(o);
        o->SetQFLObject(m_Hero.get());
        g_ObjectManager.SetPlayerObject(o);
    }
    void TearDown() override {
        m_Hero->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Hero.reset();
        LocomotionTest::TearDown();
    }
    int Cap(float minDamage, float minTotalHealth, float belowMinFactor) {
        using C = PartCapDef;
        return TemplateRow(C::kClassId, {{C::CapChannel, kLimbChannel},
                                         {C::MinDamToSever, F(minDamage)},
                                         {C::MinTotalHealth, F(minTotalHealth)},
                                         {C::BelowMinFactor, F(belowMinFactor)},
                                         {C::DamagePerSec, F(5.0f)}});
    }
    Npc* Limbed(int cap) {
        const int row = TemplateRow(NPCDef::kClassId,
                                    {{NPCDef::InitialHealth, F(100.0f)}, {NPCDef::MaxHealth, F(100.0f)}},
                                    {{NPCDef::SeverCaps, {cap}}});
        return MakeNpc(row, VECTOR3D(0, 0, 0), 1800.0f, kLimbed);
    }
    static float Hit(Npc* npc, int sphere, float damage) {
        DamageInfo info;
        info.m_fDamage = damage;
        info.m_fHitReactStrength = 1.0f;
        info.m_iHitSphere = sphere;
        return npc->ProcessDamage(info);
    }

    std::unique_ptr<DamageableQFLObject> m_Hero;
};

TEST_F(NpcLimbTest, AHardEnoughHitOnTheLimbOfAWeakEnoughNpcCutsItOff) {
    // At full health, at the largest damage's chance (100 %) times the below-minimum factor: with
    // a factor of 100 % every qualifying hit cuts.
    const struct {
        const char* what;
        int sphere;
        float damage, minDamage, minTotalHealth;
        bool cut;
    } cases[] = {
        {"hard, on the limb", kLimbSphere, 20.0f, 10.0f, 100.0f, true},
        {"at the least damage", kLimbSphere, 20.0f, 20.0f, 100.0f, true},
        {"too light", kLimbSphere, 9.0f, 10.0f, 100.0f, false},
        {"too healthy", kLimbSphere, 20.0f, 10.0f, 90.0f, false},
        {"not on the limb", kOtherSphere, 20.0f, 10.0f, 100.0f, false},
        {"the root sphere", 0, 20.0f, 10.0f, 100.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Npc* npc = Limbed(Cap(c.minDamage, c.minTotalHealth, 100.0f));
        Actor* actor = npc->GetActor();
        ASSERT_TRUE(actor->IsNodeChoppable(kLimbSphere));
        ASSERT_TRUE(actor->IsPartVisible(kLimbChannel));
        EXPECT_FLOAT_EQ(Hit(npc, c.sphere, c.damage), c.damage) << "the hit is taken either way";
        EXPECT_EQ(!actor->IsPartVisible(kLimbChannel), c.cut);
        EXPECT_EQ(npc->IsTakingSelfDamage(), c.cut) << "the stump bleeds";
        if (!c.cut) continue;
        EXPECT_FALSE(actor->IsNodeChoppable(kLimbSphere) && actor->IsPartVisible(kLimbChannel));
        // Lost once: a second hit there is taken as a plain hit, and the stump bleeds no faster.
        const float health = npc->GetHealth();
        Hit(npc, kLimbSphere, 20.0f);
        EXPECT_FLOAT_EQ(npc->GetHealth(), health - 20.0f);
        for (int i = 0; i < 10; ++i) {
            Step(100);
            npc->Run();
        }
        EXPECT_NEAR(npc->GetHealth(), health - 20.0f - 5.0f, 0.1f) << "5 a second";
    }
}

// The cut leaves the cap on the stump: an object of the cap's template, spawned at the limb's node
// with the cap's model for the figure's level of detail, riding the cap's channel.
TEST_F(NpcLimbTest, TheCutLeavesTheCapWithItsModelOnTheStump) {
    // The object factory makes the cap's game object from the library's classes.
    g_QFLHandler.Release();
    RegisterGameLibrary();
    g_QFLHandler.RegisterCompiledInLibrary(*GetCompiledInQFL());
    using C = PartCapDef;
    const uint32_t model = animtest::Id(kCharacter);
    const int cap = TemplateRow(C::kClassId,
                                {{C::CapChannel, kLimbChannel},
                                 {C::MinTotalHealth, F(100.0f)},
                                 {C::BelowMinFactor, F(100.0f)},
                                 {C::MinSeverPercent, F(100.0f)}},
                                {{C::CapModel, {int(model)}}});
    Npc* npc = Limbed(cap);
    Actor* actor = npc->GetActor();
    ASSERT_EQ(actor->GetCurLod(), 0);
    ASSERT_EQ(actor->GetAttachedObjectByNode(kLimbChannel), nullptr);
    Hit(npc, kLimbSphere, 20.0f);
    ASSERT_FALSE(actor->IsPartVisible(kLimbChannel));
    Object* capObject = actor->GetAttachedObjectByNode(kLimbChannel);
    ASSERT_NE(capObject, nullptr) << "no cap on the stump";
    EXPECT_EQ(capObject->GetTemplateIndex(), cap);
    EXPECT_EQ(capObject->GetModelID(), model) << "the cap's model for level 0";
    actor->DetachObject(kLimbChannel);
    g_ObjectManager.FreeObject(capObject);
    g_QFLHandler.Release();
}

TEST_F(NpcLimbTest, AtFullHealthTheChanceIsTheBelowMinimumFactor) {
    // The largest damage's chance, 100 %, times the factor of 50 %: about half of the hits cut.
    const int cap = Cap(0.0f, 100.0f, 50.0f);
    constexpr int kTries = 200;
    int cut = 0;
    for (int i = 0; i < kTries; ++i) {
        Npc* npc = Limbed(cap);
        // Each NPC rolls from its own stream, seeded as the level seeds placed ones.
        npc->GetDecisionStream().Seed(DecisionSeed(i + 1, 0, 0, 0));
        Hit(npc, kLimbSphere, 20.0f);
        cut += !npc->GetActor()->IsPartVisible(kLimbChannel);
    }
    EXPECT_GT(cut, kTries * 35 / 100);
    EXPECT_LT(cut, kTries * 65 / 100);
    RecordProperty("cut", std::to_string(cut));
}

}  // namespace npclimbtest_cpp
}  // namespace
}  // namespace locotest
