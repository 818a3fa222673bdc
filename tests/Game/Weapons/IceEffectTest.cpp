// Ice on a weapon: the registry rows, the set-up, priming and topping the weapon up with attached
// particles that ride it, the choice of polygons by offset, the release budget, falling and
// landing, the fall life cap, the weapon gone, and the record with its checked counts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Weapons/IceEffect.h"
#include "Shared/DataResource.h"
#include "support/DefinitionTable.h"
#include "support/QuadMeshModel.h"
#include "support/SaveRoundTrip.h"

namespace leveltest {
namespace {
namespace iceeffecttest_cpp {

using gametest::F;
using testsupport::ParamRow;
using testsupport::SavedField;
using D = IceEffectDef;

const ParamRow kRows[] = {
    {D::kClassId, 0, "MaxParticles", "Max Particles per sec", 'i', 150},
    {D::kClassId, 1, "OffsetPercentage", "Particle-spawning Offset (% of object's radius)", 'f', 10.0f},
    {D::kClassId, 2, "SpawnFrom", "Spawn From?", 'i', 0},
    {D::kClassId, 3, "MeltTime", "Time before melting (on ground) (s)", 'f', 3.5f},
    {D::kClassId, 4, "MaxFallTime", "Max. Fall Time (s)", 'f', 25.0f},
    {D::kClassId, 5, "OffsetInside", "Spawn Inside Offset?", 'i', 0},
    {D::kClassId, 6, "Channels", "Channels", '-', 0},
    {D::kClassId, 7, "Textures", "Textures", '-', 0},
    {D::kClassId, 8, "StandStill", "Standing-still threshhold (lu/s)", 'f', 5.0f},
    {D::kClassId, 9, "StandStillRelease", "Particles released in standstill (/sec)", 'f', 3.0f},
    {D::kClassId, 10, "MovingRelease", "Ratio-Particles released while moving (/s * X)", 'f', 3.0f},
    {D::kClassId, 11, "ChaoticReleaseVelocity", "Chaotic-Release Vel. (lu/s)", 'f', 0.0f},
    {D::kClassId, 12, "ChaoticGravity", "Chaotic Gravity (lu/s)", 'f', 0.0f},
    {D::kClassId, 13, "Speed", "Particle Speed (lu/s)", 'f', -330.0f},
    {D::kClassId, 14, "SpeedDeviation", "Speed Deviation (+/-)", 'f', 90.0f},
    {D::kClassId, 15, "AdditiveAlpha", "Additive Alpha?", 'i', 0},
    {D::kClassId, 16, "Color", "Color", 'i', 0xFFFFFF},
    {D::kClassId, 17, "Size", "Particle Size", 'f', 7.5f},
};

TEST(IceEffectRegistryTest, EveryParameterHasTheTablesKeyLabelAndDefault) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
}

class IceEffectTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        iceRow = Row(D::kClassId);
        weaponRow = Row(StaticObjectDef::kClassId);
        frost = g_Texturedb.CreateUniqueTexture(8, 8, 32, 0, nullptr);
        SetList(iceRow, D::Textures, {static_cast<int>(frost->GetID())});
        SetParam(iceRow, D::MaxParticles, 20);
        SetParam(iceRow, D::OffsetPercentage, F(20.0f));
        // Two quads of a blade: one near the grip (z 0 to 100), one out along it (z 500 to 1000).
        blade = quadmesh::QuadMeshModel(
            {{VECTOR3D(0, -20, 0), VECTOR3D(0, 20, 0), VECTOR3D(0, 20, 100), VECTOR3D(0, -20, 100)},
             {VECTOR3D(0, -20, 500), VECTOR3D(0, 20, 500), VECTOR3D(0, 20, 1000), VECTOR3D(0, -20, 1000)}},
            VECTOR3D(), true);
        weapon = Place(blade, VECTOR3D(0, 1000, 20000), weaponRow, 600.0f);
        weapon->SetRendered(true);
        g_GameState.SetTimeStep(0.1f);
    }
    void TearDown() override {
        for (IceEffect* i : effects) {
            Object* o = i->GetEngineObject();
            delete i;
            o->SetQFLObject(NullQFLObject::Get());
        }
        effects.clear();
        LevelObjectTest::TearDown();
        blade->Release();
        frost->Release();
    }
    void SetList(int row, int index, const std::vector<int>& values) {
        TemplateParameters* block = g_Templatedb(row)->GetParams().GetBlock();
        const int count = block->NumParams();
        std::vector<int> kept(block->GetDataPointer(), block->GetDataPointer() + count);
        block->AddParams(static_cast<unsigned int>(count + static_cast<int>(values.size())));
        std::copy(kept.begin(), kept.end(), block->GetDataPointer());
        int* data = block->GetDataPointer();
        data[index] = (static_cast<int>(values.size()) << 16) | count;
        std::copy(values.begin(), values.end(), data + count);
    }
    IceEffect* Make(Object* parent, int* result = nullptr) {
        Object* o = Place(nullptr, parent ? parent->GetPosition() : VECTOR3D(), iceRow, 10.0f);
        auto* ice = new IceEffect(o);
        o->SetQFLObject(ice);
        ObjInitParams record;
        if (parent) record.SetParent(parent);
        const int r = ice->Initialize(&record);
        record.ReleaseParent();
        if (result) *result = r;
        effects.push_back(ice);
        return ice;
    }
    // An ice effect primed and topped up once.
    IceEffect* Coated() {
        IceEffect* ice = Make(weapon);
        EXPECT_EQ(ice->Detect(), 0);
        EXPECT_EQ(ice->Detect(), 0);
        return ice;
    }
    static IceEffectParticle* Record(IceEffect* ice, int i) {
        return static_cast<IceEffectParticle*>(ice->GetParticles()->GetCustom(i));
    }
    static bool Step(IceEffect* ice, int i) {
        return Record(ice, i)->Update(*ice->GetParticles()->GetParticle(i), ice->GetEngineObject());
    }
    void MoveWeapon(const VECTOR3D& by) { weapon->GetFrameDirty().SetPosition(weapon->GetPosition() + by); }

    int iceRow = -1, weaponRow = -1;
    Texture* frost = nullptr;
    StaticModel* blade = nullptr;
    Object* weapon = nullptr;
    std::vector<IceEffect*> effects;
};

TEST_F(IceEffectTest, SetUpTakesTheWeaponFromTheRecordsParent) {
    int r = 0;
    Make(nullptr, &r);
    EXPECT_EQ(r, -9);
    IceEffect* ice = Make(weapon, &r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(ice->GetWeapon(), weapon);
    EXPECT_TRUE(ice->IsActive());
    EXPECT_FALSE(ice->IsPrimed());
    EXPECT_FLOAT_EQ(ice->GetFallSpeed(), -330.0f * 2048.0f);
    EXPECT_FLOAT_EQ(ice->GetSpeedDeviation(), 90.0f * 2048.0f);
    EXPECT_FLOAT_EQ(ice->GetSpawnOffset(), 0.2f * std::fabs(weapon->GetRadius()));
    EXPECT_FLOAT_EQ(ice->GetWeaponHeight(), weapon->GetBoundingBox().edge[1].y);
    EXPECT_EQ(ice->GetParticles()->GetFlags(), 4u);
}

TEST_F(IceEffectTest, TheWeaponIsToppedUpWithParticlesThatRideIt) {
    IceEffect* ice = Make(weapon);
    weapon->SetRendered(false);
    EXPECT_EQ(ice->Detect(), -6) << "not drawn last frame";
    weapon->SetRendered(true);
    EXPECT_EQ(ice->Detect(), 0);
    EXPECT_TRUE(ice->IsPrimed());
    EXPECT_EQ(ice->GetParticles()->NumParticles(), 0) << "priming spawns nothing";
    EXPECT_EQ(ice->Detect(), 0);
    EXPECT_EQ(ice->GetAttached(), 20);
    ASSERT_EQ(ice->GetParticles()->NumParticles(), 20);
    // The offset is 20 % of the radius: by "Center" only the quad beyond it along z carries ice.
    for (int i = 0; i < 20; ++i) {
        EXPECT_GE(Record(ice, i)->iPolygon, 2);
        EXPECT_GE(Record(ice, i)->fState, 2.5f);
        EXPECT_EQ(ice->GetParticles()->GetParticle(i)->timer, 3.4028235e38f);
    }
    EXPECT_EQ(ice->Detect(), 0);
    EXPECT_EQ(ice->GetAttached(), 20) << "only topped up to the maximum";

    ice->SetReleaseBudget(0.0f);
    MoveWeapon(VECTOR3D(300, 0, 0));
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(Step(ice, i));
        const Particle* p = ice->GetParticles()->GetParticle(i);
        EXPECT_NEAR((p->position - weapon->GetFrame().TransformPoint(Record(ice, i)->vLocal)).Mag(), 0.0f,
                    1e-2f);
    }
}

TEST_F(IceEffectTest, PolygonsAreChosenByTheirCentreAgainstTheOffset) {
    IceEffect* ice = Make(weapon);
    const float offset = ice->GetSpawnOffset();
    ASSERT_GT(offset, 67.0f);
    ASSERT_LT(offset, 667.0f);
    // Quad 0's triangles centre at z of about 33 and 67; quad 1's at about 667 and 833.
    const struct {
        int from, inside;
        std::vector<int> polygons;
    } cases[] = {{0, 0, {1}}, {0, 1, {0}}, {1, 0, {1}}, {1, 1, {0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from * 10 + c.inside);
        SetParam(iceRow, D::SpawnFrom, c.from);
        SetParam(iceRow, D::OffsetInside, c.inside);
        IceEffect* e = Coated();
        std::vector<int> quads;
        for (int p : e->GetUsablePolygons())
            if (std::find(quads.begin(), quads.end(), p / 2) == quads.end()) quads.push_back(p / 2);
        EXPECT_EQ(quads, c.polygons);
    }
    // No polygon passes: the effect ends.
    SetParam(iceRow, D::SpawnFrom, 0);
    SetParam(iceRow, D::OffsetInside, 0);
    SetParam(iceRow, D::OffsetPercentage, F(1000.0f));
    IceEffect* none = Make(weapon);
    none->Detect();
    EXPECT_EQ(none->Detect(), -9);
    EXPECT_TRUE(none->GetEngineObject()->IsDestroyed());
}

TEST_F(IceEffectTest, TheBudgetReleasesParticlesThatFallLandAndMelt) {
    IceEffect* ice = Coated();
    ice->SetReleaseBudget(1.0f);
    EXPECT_FALSE(Step(ice, 0));
    EXPECT_GE(Record(ice, 0)->fState, 2.5f) << "a budget of exactly 1 releases nothing";
    ice->SetReleaseBudget(1.5f);
    EXPECT_FALSE(Step(ice, 0));
    EXPECT_EQ(Record(ice, 0)->fState, IceEffectParticle::kFalling);
    EXPECT_FLOAT_EQ(ice->GetReleaseBudget(), 0.5f);
    EXPECT_EQ(ice->GetAttached(), 19);
    Particle* p = ice->GetParticles()->GetParticle(0);
    EXPECT_EQ(p->timer, 25.0f);
    EXPECT_LE(p->velocity.y, (-330.0f + 90.0f) * 2048.0f);
    EXPECT_GE(p->velocity.y, (-330.0f - 90.0f) * 2048.0f);

    // Landing is strictly below the floor.
    IceEffectParticle* r = Record(ice, 0);
    r->fFloor = 0.0f;
    p->velocity = VECTOR3D(0, -100, 0);
    p->position = VECTOR3D(5, 10, 7);  // one step of 0.1 s lands exactly on the floor
    EXPECT_FALSE(Step(ice, 0));
    EXPECT_EQ(r->fState, IceEffectParticle::kFalling);
    p->position.y = 9.0f;
    EXPECT_FALSE(Step(ice, 0));
    EXPECT_EQ(r->fState, IceEffectParticle::kLanded);
    EXPECT_EQ(p->position, VECTOR3D(5, 5, 7));
    EXPECT_EQ(p->velocity, VECTOR3D());
    EXPECT_GE(p->timer, 3.5f - 1.0f);
    EXPECT_LT(p->timer, 3.5f + 1.0f);

    // A long fall time is held to a minute; a chaotic release flies off at random.
    SetParam(iceRow, D::MaxFallTime, F(100.0f));
    SetParam(iceRow, D::ChaoticReleaseVelocity, F(2.0f));
    ice->SetReleaseBudget(2.0f);
    EXPECT_FALSE(Step(ice, 1));
    EXPECT_EQ(ice->GetParticles()->GetParticle(1)->timer, 60.0f);
    EXPECT_EQ(Record(ice, 1)->fFloor, 1.17549435e-38f);
    EXPECT_LE(std::fabs(ice->GetParticles()->GetParticle(1)->velocity.x), 2.0f * 2048.0f);
}

TEST_F(IceEffectTest, WithoutItsWeaponTheIceLetsItsParticlesGoAndEnds) {
    IceEffect* ice = Coated();
    ice->SetReleaseBudget(0.0f);
    weapon->SetQFLObject(NullQFLObject::Get());
    weapon->Free();
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(Step(ice, i)) << "an attached particle goes";
    EXPECT_EQ(ice->GetAttached(), 0);
    EXPECT_EQ(ice->Detect(), -9);
    EXPECT_FALSE(ice->GetEngineObject()->IsDestroyed()) << "its particles are still there";
    ice->GetParticles()->DestroyParticles();
    EXPECT_EQ(ice->Detect(), -9);
    EXPECT_TRUE(ice->GetEngineObject()->IsDestroyed());
}

TEST_F(IceEffectTest, TheRecordKeepsThePolygonListAndDropsWhatTheMeshLacks) {
    IceEffect* ice = Make(weapon);
    // The new effect's list of two, so that its record is as long as the listed one.
    ice->Detect();
    ice->Detect();
    ASSERT_EQ(ice->GetUsablePolygons().Count(), 2);
    const std::vector<SavedField> fields = {
        SavedField::Link("weapon", weapon).AsNew(),
        SavedField::Int("active", 0),
        SavedField::Int("count", 2).AsNew(),
        SavedField::Int("polygon 0", 0),
        SavedField::Int("polygon 1", 7),
    };
    testsupport::ExpectSaveRoundTrip(*ice, fields);
    EXPECT_FALSE(ice->IsActive());
    EXPECT_EQ(ice->GetEngineObject()->DetectState(), 0u);
    EXPECT_EQ(ice->GetAttached(), 0);
    // Polygon 7 is past the blade's four: the next working frame drops it.
    ice->Detect();
    ice->Detect();
    ASSERT_EQ(ice->GetUsablePolygons().Count(), 1);
    EXPECT_EQ(ice->GetUsablePolygons()[0], 0);

    // A count beyond the record's bytes loads an empty list.
    std::vector<unsigned char> bytes(64);
    DataResource out(eDataResourceWrite, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    out.Write(-1);
    out.Write(1);
    out.Write(1000000);
    out.Write(3);
    bytes.resize(out.BytesWritten());
    DataResource in(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    EXPECT_EQ(ice->Load(&in), 0);
    EXPECT_EQ(ice->GetUsablePolygons().Count(), 0);
    EXPECT_TRUE(ice->IsActive());
}

}  // namespace iceeffecttest_cpp
}  // namespace
}  // namespace leveltest
