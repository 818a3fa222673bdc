// The weapon trail: the registry rows, the set-up's refusals and its fade time, activation's two
// pairs, a new pair only past the critical distance, the spline that fills a long gap (and none
// with fewer than five pairs), the narrowing and fading of old pairs, the pair cap, the re-anchor
// far from the start, the end after disarming, the weapon gone, and the record with its checks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Weapons/TracerEffect.h"
#include "Shared/DataResource.h"
#include "support/DefinitionTable.h"
#include "support/QuadMeshModel.h"
#include "support/SaveRoundTrip.h"

namespace leveltest {
namespace {
namespace tracereffecttest_cpp {

using gametest::F;
using testsupport::ParamRow;
using testsupport::SavedField;
using D = TracerEffectDef;

const ParamRow kRows[] = {
    {D::kClassId, 0, "NumPolygons", "Maximum Polygons", 'i', 50},
    {D::kClassId, 1, "Length", "Length Along Object(%)", 'f', 75.0f},
    {D::kClassId, 2, "CriticalFragmDist", "Critical Fragment Distance (lu)", 'f', 0.00045f},
    {D::kClassId, 3, "LifeTime", "Fade Out Time (s)", 'f', 1.0f},
    {D::kClassId, 4, "Axis", "Effect along which axis?", 'i', 2},
    {D::kClassId, 5, "Color", "Color", 'i', 0xFFFFFF},
    {D::kClassId, 6, "NullLODDist", "Null LOD distance (stops rendering, in LU)", 'i', 15},
    {D::kClassId, 7, "FadeOutTime", "Active Time After Weapon Disarm (sec)", 'f', 0.2f},
};

TEST(TracerEffectRegistryTest, EveryParameterHasTheTablesKeyLabelAndDefault) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
}

class TracerEffectTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        tracerRow = Row(D::kClassId);
        weaponRow = Row(StaticObjectDef::kClassId);
        // A blade along z, 1000 long; the trail's template model is any quad.
        blade = quadmesh::QuadMeshModel(
            {{VECTOR3D(0, -20, 0), VECTOR3D(0, 20, 0), VECTOR3D(0, 20, 1000), VECTOR3D(0, -20, 1000)}});
        strip = quadmesh::QuadMeshModel(
            {{VECTOR3D(0, 0, 0), VECTOR3D(10, 0, 0), VECTOR3D(10, 10, 0), VECTOR3D(0, 10, 0)}});
        weapon = Place(blade, VECTOR3D(0, 1000, 20000), weaponRow, 600.0f);
        g_GameState.SetTimeStep(0.1f);
    }
    void TearDown() override {
        for (TracerEffect* t : tracers) {
            Object* o = t->GetEngineObject();
            delete t;
            o->SetQFLObject(NullQFLObject::Get());
            // The trail's own model copies the strip and holds it: it goes before the strip, and
            // the flush lets it go without freeing the strip inside the flush.
            o->FreeModel(false, false);
        }
        tracers.clear();
        g_Modeldb.FlushAll(false, 0);
        LevelObjectTest::TearDown();
        blade->Release();
        strip->Release();
    }
    TracerEffect* Make(Object* parent, bool model = true, int* result = nullptr) {
        Object* o =
            Place(model ? strip : nullptr, parent ? parent->GetPosition() : VECTOR3D(), tracerRow, 10.0f);
        auto* t = new TracerEffect(o);
        o->SetQFLObject(t);
        ObjInitParams record;
        if (parent) {
            record.SetParent(parent);
            record.SetSpawner(parent);
        }
        const int r = t->Initialize(&record);
        record.ReleaseParent();
        record.ReleaseSpawner();
        if (result) *result = r;
        tracers.push_back(t);
        return t;
    }
    TracerEffect* Active() {
        TracerEffect* t = Make(weapon);
        t->ActivateEffect();
        return t;
    }
    void MoveWeapon(float dx) {
        VECTOR3D p = weapon->GetPosition();
        p.x += dx;
        weapon->GetFrameDirty().SetPosition(p);
    }
    // A pair's tip in the world.
    static VECTOR3D WorldTip(TracerEffect* t, int i) {
        return t->GetEngineObject()->GetFrame().TransformPoint(t->GetTip(i));
    }

    int tracerRow = -1, weaponRow = -1;
    StaticModel* blade = nullptr;
    StaticModel* strip = nullptr;
    Object* weapon = nullptr;
    std::vector<TracerEffect*> tracers;
};

TEST_F(TracerEffectTest, SetUpNeedsARecordAWeaponAndAModelAndNeverDividesByAZeroFadeTime) {
    Object* o = Place(strip, VECTOR3D(), tracerRow, 10.0f);
    TracerEffect lone(o);
    EXPECT_EQ(lone.Initialize(nullptr), -2);
    int r = 0;
    Make(nullptr, true, &r);
    EXPECT_EQ(r, -9) << "no weapon";
    Make(weapon, false, &r);
    EXPECT_EQ(r, -9) << "no model";

    TracerEffect* t = Make(weapon, true, &r);
    ASSERT_EQ(r, 0);
    EXPECT_FALSE(t->GetEngineObject()->IsVisible());
    EXPECT_FALSE(t->IsActive());
    EXPECT_FLOAT_EQ(t->GetCriticalDistance(), 1887.4368f);
    const float length = weapon->GetBoundingBox().edge[2].z;
    EXPECT_FLOAT_EQ(t->GetWeaponLength(), length);
    EXPECT_FLOAT_EQ(t->GetTrailWidth(), 0.75f * length);
    EXPECT_EQ(t->GetFadeTime(), 1.0f);

    for (float fade : {0.0f, -1.0f}) {
        SetParam(tracerRow, D::LifeTime, F(fade));
        t = Make(weapon, true, &r);
        EXPECT_GT(t->GetFadeTime(), 0.0f) << fade;
        EXPECT_TRUE(std::isfinite(t->GetInverseFadeTime())) << fade;
    }
}

TEST_F(TracerEffectTest, ActivationStartsTheTrailWithTwoPairsAtTheTip) {
    TracerEffect* t = Active();
    Object* o = t->GetEngineObject();
    EXPECT_TRUE(t->IsActive());
    EXPECT_TRUE(o->IsVisible());
    EXPECT_EQ(o->DetectState(), 32u);
    EXPECT_EQ(o->RunState(), 0u);
    ASSERT_NE(t->GetUniqueModel(), nullptr);
    EXPECT_EQ(t->GetUniqueModel()->GetNumVertices(), 102);
    EXPECT_EQ(t->GetUniqueModel()->GetNumPolygons(), 0) << "no triangles drawn yet";
    ASSERT_EQ(t->GetPairs(), 2);
    const BoundingBox& box = weapon->GetBoundingBox();
    const VECTOR3D tip(0, 0, box.corner.z + box.edge[2].z);
    EXPECT_EQ(t->GetTip(0), tip);
    EXPECT_EQ(t->GetBase(0), VECTOR3D(0, 0, box.corner.z));
    EXPECT_EQ(t->GetTip(1), tip);
    EXPECT_EQ(t->GetTime(0), 1.0f);
    // The first quad, as the mesh lays the trail out.
    const POLYGON& q = t->GetUniqueModel()->GetPolygons()[0];
    EXPECT_EQ(q.m_awVertex[0], 2);
    EXPECT_EQ(q.m_awVertex[1], 3);
    EXPECT_EQ(q.m_awVertex[2], 1);
    EXPECT_EQ(q.m_wFlags, 2);
}

TEST_F(TracerEffectTest, APairIsTakenOnlyOnceTheTipHasMovedPastTheCriticalDistance) {
    // sqrt(1887.4368) is about 43.4 units. The first pair's inner point lies at the grip, the
    // others a trail's width in from the tip: the first update always takes a pair.
    const struct {
        float step;
        int pairs;
    } cases[] = {{43.0f, 3}, {43.5f, 4}, {400.0f, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TracerEffect* t = Active();
        t->Detect();
        ASSERT_EQ(t->GetPairs(), 3);
        MoveWeapon(c.step);
        t->Detect();
        EXPECT_EQ(t->GetPairs(), c.pairs) << "fewer than five pairs are never subdivided";
        EXPECT_NEAR(WorldTip(t, t->GetPairs() - 1).x, weapon->GetPosition().x, 1e-2f)
            << "the live pair follows";
        EXPECT_EQ(t->GetUniqueModel()->GetNumPolygons(), 2 * (c.pairs - 1));
        MoveWeapon(-c.step);
    }
}

TEST_F(TracerEffectTest, ALongGapIsFilledWithSplinePointsOnceThereAreFivePairs) {
    // Steps of 50, 50, 200, 50: the 200 gap (about 86.9 is the limit) is subdivided at h =
    // sqrt(1887.4368 / 40000), 4 points, the last at s = 4h short of the gap's far end.
    TracerEffect* t = Active();
    for (float step : {50.0f, 50.0f, 200.0f}) {
        MoveWeapon(step);
        t->Detect();
    }
    EXPECT_EQ(t->GetPairs(), 5);
    MoveWeapon(50.0f);
    t->Detect();
    ASSERT_EQ(t->GetPairs(), 9);
    const float x0 = weapon->GetPosition().x - 350.0f;
    std::vector<float> xs;
    for (int i = 0; i < t->GetPairs(); ++i) xs.push_back(WorldTip(t, i).x - x0);
    EXPECT_NEAR(xs[2], 100.0f, 1e-2f);
    for (int i = 3; i < 7; ++i) {
        EXPECT_GT(xs[size_t(i)], xs[size_t(i - 1)]);
        EXPECT_LT(xs[size_t(i)], 300.0f) << "the spline's last point stands in for the gap's end";
    }
    EXPECT_NEAR(xs[7], 350.0f, 1e-2f);
    EXPECT_NEAR(xs[8], 350.0f, 1e-2f);
    EXPECT_EQ(t->GetUniqueModel()->GetNumPolygons(), 16);
    for (int i = 0; i < t->GetPairs() - 1; ++i) EXPECT_LE(t->GetTime(i), t->GetTime(i + 1) + 1e-6f);
}

TEST_F(TracerEffectTest, OldPairsNarrowFadeAndGoWhileTheTwoNewestKeepFullWidth) {
    TracerEffect* t = Active();
    for (int f = 0; f < 6; ++f) {
        MoveWeapon(50.0f);
        t->Detect();
    }
    const int n = t->GetPairs();
    ASSERT_GE(n, 4);
    const VECTOR3D* v = t->GetUniqueModel()->GetVertices();
    const PackedColor* c = t->GetEngineObject()->GetUniqueLighting();
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const float width = i >= n - 2 ? 1.0f : 0.2f + 0.8f * t->GetTime(i);
        const VECTOR3D expected = t->GetTip(i) + (t->GetBase(i) - t->GetTip(i)) * width;
        EXPECT_NEAR((v[2 * i + 1] - expected).Mag(), 0.0f, 1e-2f);
        const unsigned int alpha = static_cast<unsigned int>(255.0f * (0.1f + 0.9f * t->GetTime(i))) >> 1;
        EXPECT_EQ(c[2 * i].a, alpha == 127 ? 128 : alpha);
        EXPECT_EQ(c[2 * i + 1].a, c[2 * i].a);
    }
    EXPECT_EQ(c[2 * (n - 1)].a, 128) << "a pair with its full time";

    // Held still, the old pairs run out; the live one stays.
    for (int f = 0; f < 11; ++f) t->Detect();
    EXPECT_EQ(t->GetPairs(), 1);
}

TEST_F(TracerEffectTest, TheTrailKeepsAtMostOnePairMoreThanItsPolygons) {
    SetParam(tracerRow, D::NumPolygons, 4);
    TracerEffect* t = Active();
    for (int f = 0; f < 20; ++f) {
        MoveWeapon(60.0f);
        t->Detect();
        ASSERT_LE(t->GetPairs(), 5);
    }
    EXPECT_EQ(t->GetPairs(), 5);
    EXPECT_EQ(t->GetUniqueModel()->GetNumPolygons(), 8);
    // The two newest stand at the tip, the others a step apart: the oldest went first.
    EXPECT_NEAR(WorldTip(t, 0).x, weapon->GetPosition().x - 180.0f, 1e-1f);
}

TEST_F(TracerEffectTest, FarFromItsStartTheTrailMovesButKeepsWhereItsPointsLie) {
    TracerEffect* t = Active();
    MoveWeapon(100.0f);
    t->Detect();
    const VECTOR3D before = WorldTip(t, 0);
    MoveWeapon(2100.0f);
    t->Detect();
    EXPECT_NEAR((t->GetEngineObject()->GetPosition() - weapon->GetPosition()).Mag(), 0.0f, 1e-3f);
    EXPECT_NEAR((WorldTip(t, 0) - before).Mag(), 0.0f, 1e-2f);
}

TEST_F(TracerEffectTest, AfterDisarmingTheTrailGrowsForItsActiveTimeThenEnds) {
    TracerEffect* t = Active();
    t->DeactivateEffect();
    EXPECT_FALSE(t->IsActive());
    EXPECT_FLOAT_EQ(t->GetRemainingActiveTime(), 0.2f);
    for (int f = 0; f < 2; ++f) {
        MoveWeapon(100.0f);
        t->Detect();
        EXPECT_FALSE(t->GetEngineObject()->IsDestroyed()) << f;
    }
    EXPECT_EQ(t->GetPairs(), 4) << "it grew for 0.2 s";
    t->Detect();
    EXPECT_TRUE(t->GetEngineObject()->IsDestroyed());
    EXPECT_FALSE(t->GetEngineObject()->IsVisible());

    // A weapon that is gone ends its trail at once.
    TracerEffect* lost = Active();
    weapon->SetQFLObject(NullQFLObject::Get());
    weapon->Free();
    EXPECT_EQ(lost->Detect(), -9);
    EXPECT_TRUE(lost->GetEngineObject()->IsDestroyed());
}

TEST_F(TracerEffectTest, TheRecordKeepsThePairsAndRefusesCountsThatDisagreeOrOverflowTheMesh) {
    TracerEffect* t = Active();
    const std::vector<SavedField> fields = {
        SavedField::Link("weapon", weapon).AsNew(),  // the new trail belongs to the same weapon
        SavedField::Int("times", 2).AsNew(),         // and holds two pairs, for the length
        SavedField::Float("time 0", 0.5f),
        SavedField::Float("time 1", 0.25f),
        SavedField::Int("tips", 2).AsNew(),
        SavedField::Float("tip 0 x", 1),
        SavedField::Float("tip 0 y", 2),
        SavedField::Float("tip 0 z", 3),
        SavedField::Float("tip 1 x", 4),
        SavedField::Float("tip 1 y", 5),
        SavedField::Float("tip 1 z", 6),
        SavedField::Int("bases", 2).AsNew(),
        SavedField::Float("base 0 x", 7),
        SavedField::Float("base 0 y", 8),
        SavedField::Float("base 0 z", 9),
        SavedField::Float("base 1 x", 10),
        SavedField::Float("base 1 y", 11),
        SavedField::Float("base 1 z", 12),
    };
    testsupport::ExpectSaveRoundTrip(*t, fields);
    EXPECT_EQ(t->GetPairs(), 2);
    EXPECT_EQ(t->GetUniqueModel()->GetNumVertices(), 102) << "the load keeps the trail's mesh";

    // Damaged records: the trail starts empty rather than write past its mesh.
    const auto record = [](std::vector<int> counts) {
        std::vector<unsigned char> bytes(8192);
        DataResource out(eDataResourceWrite, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        out.Write(-1);
        for (size_t k = 0; k < 3; ++k) {
            out.Write(counts[k]);
            for (int i = 0; i < counts[k] * (k == 0 ? 1 : 3); ++i) out.Write(1.0f);
        }
        bytes.resize(out.BytesWritten());
        return bytes;
    };
    const struct {
        std::vector<int> counts;
        int pairs;
    } cases[] = {{{3, 3, 3}, 3}, {{2, 3, 2}, 0}, {{3, 3, 2}, 0}, {{52, 52, 52}, 0}, {{51, 51, 51}, 51}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counts[0] * 100 + c.counts[1] * 10 + c.counts[2]);
        std::vector<unsigned char> bytes = record(c.counts);
        DataResource in(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        EXPECT_EQ(t->Load(&in), 0);
        EXPECT_EQ(t->GetPairs(), c.pairs);
    }
}

}  // namespace tracereffecttest_cpp
}  // namespace
}  // namespace leveltest
