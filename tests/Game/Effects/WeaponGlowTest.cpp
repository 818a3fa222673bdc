// The weapon glow: the registry rows, the refusal without a record and the owner gone, the
// strength by the nearest counting enemy (full within the inner radius, none at the edge, half
// between), which enemies count, the light dimmed with it, the fade that multiplies down, the
// return while fading, and the record of the owner alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/Light/LightSource.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Effects/DynamicLight.h"
#include "Game/Effects/WeaponGlow.h"
#include "Game/Items/ItemTestSupport.h"
#include "support/DefinitionTable.h"
#include "support/SaveRoundTrip.h"

namespace itemtest {
namespace {
namespace weaponglowtest_cpp {

using gametest::F;
using testsupport::ParamRow;
using testsupport::SavedField;
using D = WeaponGlowDef;

const ParamRow kRows[] = {
    {D::kClassId, 0, "GlowDistance", "Distance to Detect Orcs (lu)", 'f', 40.0f},
    {D::kClassId, 1, "MaxAlphaDistance", "Apply Max Alpha Within This Distance (%)", 'f', 10.0f},
    {D::kClassId, 2, "FadeTime", "Fade Time (s)", 'f', 1.0f},
    {D::kClassId, 3, "GlowEffect", "Glow Effect", '-', 0},
    {D::kClassId, 4, "DynamicLight", "Dynamic Light", '-', 0},
    {D::kClassId, 5, "LoopingSound", "Looping Sound", '-', 0},
};

TEST(WeaponGlowRegistryTest, EveryParameterHasTheTablesKeyLabelAndDefault) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
}

// An enemy of the level's list, alive with health.
class Enemy : public DamageableQFLObject {
public:
    explicit Enemy(Object* o) : DamageableQFLObject(o) { SetHealth(100.0f); }
};

enum { kGlow, kEffect, kLight, kNpc, kOwner };

bool Said(const char* text) {
    bool found = false;
    for (const std::string& e : ErrorSink::Take()) found = found || e.find(text) != std::string::npos;
    return found;
}

class WeaponGlowTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5C, {D::kClassId, D::kClassId, DynamicLightDef::kClassId, NPCDef::kClassId,
                          StaticObjectDef::kClassId});
        SetParam(Own(kGlow), D::GlowEffect, Own(kEffect));
        SetParam(Own(kGlow), D::DynamicLight, Own(kLight));
        // An orange light as a loaded template stores it: 254, 128, 0 at half intensity.
        SetParam(Own(kLight), DynamicLightDef::Color, static_cast<int>(127u | 64u << 8 | 0x80u << 24));
        SetParam(Own(kLight), DynamicLightDef::StartState, 1);
        SetParam(Own(kNpc), NPCDef::Type, 1);
        owner = Place(nullptr, VECTOR3D(0, 1000, 30000), Own(kOwner), 0.0f);
        g_GameState.SetTimeStep(0.1f);
        ErrorSink::Take();
    }
    void TearDown() override {
        g_QFLGlobals.m_NPCList.Destroy();
        items.clear();
        ItemFixture::TearDown();
    }
    WeaponGlow* Glow(int* result = nullptr, bool withRecord = true) {
        Object* o = Place(nullptr, owner->GetPosition(), Own(kGlow), 0.0f);
        items.push_back(std::make_unique<WeaponGlow>(o));
        auto* g = static_cast<WeaponGlow*>(items.back().get());
        o->SetQFLObject(g);
        ObjInitParams record;
        record.SetParent(owner);
        const int r = g->Initialize(withRecord ? &record : nullptr);
        record.ReleaseParent();
        if (result) *result = r;
        return g;
    }
    // An enemy `distance` world units east of the owner, of the given type, in the level's list.
    Enemy* Foe(float distance, int type = 1) {
        Object* o = Place(nullptr, owner->GetPosition() + VECTOR3D(distance, 0, 0), Own(kNpc), 0.0f);
        o->GetParams().GetBlock()->GetDataPointer()[NPCDef::Type] = type;
        items.push_back(std::make_unique<Enemy>(o));
        auto* e = static_cast<Enemy*>(items.back().get());
        o->SetQFLObject(e);
        EXPECT_GE(g_QFLGlobals.m_NPCList.Add(o), 0);
        return e;
    }
    static void MoveTo(QFLObject* q, const VECTOR3D& at) {
        q->GetEngineObject()->GetFrameDirty().SetPosition(at);
    }
    static PointLightSource* Source(WeaponGlow* g) {
        Object* light = g->GetLight();
        auto* game = light ? dynamic_cast<DynamicLight*>(light->GetQFLObject()) : nullptr;
        return game ? game->GetPointLightSource() : nullptr;
    }

    Object* owner = nullptr;
};

TEST_F(WeaponGlowTest, AGlowNeedsARecordAndReportsItsOwnerGone) {
    int r = 0;
    Glow(&r, false);
    EXPECT_EQ(r, -13);
    EXPECT_TRUE(Said("Cannot spawn without a parent!"));
    WeaponGlow* g = Glow(&r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(g->GetOwner(), owner);
    EXPECT_EQ(g->GetFadeTimer(), 1.0f);
    Foe(1000.0f);
    owner->SetQFLObject(NullQFLObject::Get());
    owner->Free();
    g->Run();
    EXPECT_TRUE(Said("No Owner!"));
    EXPECT_EQ(g->GetGlow(), nullptr) << "nothing else happens";
}

TEST_F(WeaponGlowTest, TheNearestCountingEnemySetsTheStrength) {
    // 40 level units: 81,920 world units, full strength within 10 % of it.
    const struct {
        float distance;
        float inner;
        float alpha;
    } cases[] = {{8192.0f, 10.0f, 1.0f},  {4000.0f, 10.0f, 1.0f},
                 {45056.0f, 10.0f, 0.5f}, {81920.0f, 10.0f, 0.0f},
                 {70000.0f, 99.2f, 1.0f}, {40000.0f, 0.0f, 1.0f - 40000.0f / 81920.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        SetParam(Own(kGlow), D::MaxAlphaDistance, F(c.inner));
        g_QFLGlobals.m_NPCList.Destroy();
        Foe(c.distance);
        Foe(c.distance + 5000.0f);  // a farther one does not count
        WeaponGlow* g = Glow();
        g->Run();
        ASSERT_NE(g->GetGlow(), nullptr);
        EXPECT_NEAR(g->GetGlow()->GetAlphaModulate(), c.alpha, 1e-4f);
        ASSERT_NE(g->GetLight(), nullptr);
        EXPECT_EQ(g->GetLight()->DetectState(), 0x20u);
        // The light is the template's colour times the strength, through the colour's stored form.
        PointLightSource* s = Source(g);
        ASSERT_NE(s, nullptr);
        {
            const float* colour = s->GetColor();
            const auto expect = [&](unsigned int channel) {
                PackedColor p;
                const unsigned int v =
                    static_cast<unsigned int>(static_cast<float>(channel) / 255.0f * c.alpha * 255.0f);
                p.Set(v, v, v, 255);
                return static_cast<float>(p.Red()) / 255.0f;
            };
            EXPECT_FLOAT_EQ(colour[0], expect(254));
            EXPECT_FLOAT_EQ(colour[1], expect(128));
            EXPECT_FLOAT_EQ(colour[2], 0.0f);
        }
    }
}

TEST_F(WeaponGlowTest, OnlyLivingEnemiesOfTheListedKindsCount) {
    const struct {
        int type;
        bool dead, invulnerable, glows;
    } cases[] = {{1, false, false, true},
                 {2, false, false, true},
                 {0, false, false, false},
                 {1, true, false, false},
                 {1, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.dead * 10 + c.invulnerable);
        g_QFLGlobals.m_NPCList.Destroy();
        Enemy* e = Foe(1000.0f, c.type);
        if (c.dead) e->SetHealth(0.0f);
        e->SetInvulnerable(c.invulnerable);
        WeaponGlow* g = Glow();
        g->Run();
        EXPECT_EQ(g->GetGlow() != nullptr, c.glows);
    }
    // Beyond the distance nothing glows.
    g_QFLGlobals.m_NPCList.Destroy();
    Foe(82000.0f);
    WeaponGlow* g = Glow();
    g->Run();
    EXPECT_EQ(g->GetGlow(), nullptr);
}

TEST_F(WeaponGlowTest, WithNoEnemyNearTheGlowFadesFasterThanLinearlyAndGoes) {
    Enemy* e = Foe(1000.0f);
    WeaponGlow* g = Glow();
    g->Run();
    Object* glow = g->GetGlow();
    ASSERT_NE(glow, nullptr);
    Object* light = g->GetLight();
    MoveTo(e, owner->GetPosition() + VECTOR3D(100000.0f, 0, 0));
    // Each frame multiplies the strength by the fade time left over the fade time.
    float expected = 1.0f;
    for (int f = 1; f <= 3; ++f) {
        g->Run();
        expected *= (1.0f - 0.1f * static_cast<float>(f));
        EXPECT_NEAR(glow->GetAlphaModulate(), expected, 1e-4f) << f;
    }
    // Back within reach while fading: the same glow, at full fade time again.
    MoveTo(e, owner->GetPosition() + VECTOR3D(1000.0f, 0, 0));
    g->Run();
    EXPECT_EQ(g->GetGlow(), glow);
    EXPECT_EQ(g->GetFadeTimer(), 1.0f);
    EXPECT_EQ(glow->GetAlphaModulate(), 1.0f);

    MoveTo(e, owner->GetPosition() + VECTOR3D(100000.0f, 0, 0));
    for (int f = 0; f < 12 && !glow->IsDestroyed(); ++f) g->Run();
    EXPECT_TRUE(glow->IsDestroyed());
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(light->IsDestroyed());
    EXPECT_EQ(g->GetSound(), 0);
}

TEST_F(WeaponGlowTest, TheRecordHoldsTheOwnerAlone) {
    WeaponGlow* g = Glow();
    Object* other = Place(nullptr, VECTOR3D(), Own(kOwner), 0.0f);
    testsupport::ExpectSaveRoundTrip(*g, {SavedField::Link("owner", other)});
    EXPECT_EQ(g->GetOwner(), other);
    EXPECT_EQ(g->GetSound(), 0);
}

}  // namespace weaponglowtest_cpp
}  // namespace
}  // namespace itemtest
