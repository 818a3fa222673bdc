// Fire on objects: the registry rows, ignition from a missile's record with its budget, the
// refusals (no record, no target, an unburnable kind, a host not flammable enough, a sixth fire),
// the second hit on a burning host, the skinned host's flamicle per vertex, flames, damage and the
// sound while it burns, its end, and the record with its refused counts and stale sound handle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/LinkManager.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Damage/DamageEffectParams.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Effects/BurnFX.h"
#include "Game/Scenery/StaticScenery.h"
#include "Shared/DataResource.h"
#include "support/DefinitionTable.h"
#include "support/QuadMeshModel.h"
#include "support/SaveRoundTrip.h"

namespace leveltest {
namespace {
namespace burnfxtest_cpp {

using gametest::F;
using testsupport::ParamRow;
using testsupport::SavedField;
using D = BurnFXDef;

const ParamRow kRows[] = {
    {D::kClassId, 0, "BurnTexture", "BurnFX Particle Texture", '-', 0},
    {D::kClassId, 1, "ParticlesPerSec", "Maximum Particles Per Second", 'i', 200},
    {D::kClassId, 2, "Damage", "Damage / sec", 'f', 5.0f},
    {D::kClassId, 3, "BurningSound", "Burning Sound", '-', 0},
    {D::kClassId, 4, "TimeBetweenHits", "Time Between Hits (sec)", 'f', 1.0f},
    {D::kClassId, 5, "MaxBurningTime", "Maximum Burning Time (sec)", 'f', 3.0f},
    {D::kClassId, 6, "HorzSpread", "Horizontal Spread (lu)", 'f', 1.0f},
    {D::kClassId, 7, "FlamicleLifeTime", "Particle Life Time (sec)", 'f', 0.7f},
    {D::kClassId, 8, "FlamicleSize", "Particle Size (lu)", 'f', 0.07f},
    {D::kClassId, 9, "InterpolateColor", "Use Custom Colors?", 'i', 0},
    {D::kClassId, 10, "StartColor", "BurnFX Particle Start Color", 'i', 0},
    {D::kClassId, 11, "DestinationColor", "BurnFX Particle Destination Color", 'i', 0xFFFFFF},
    {StandardMaterialDef::kClassId, 17, "Flammability", "Flammability (0 none - 1 max)", 'f', 1.0f},
    {BlendedMaterialDef::kClassId, 17, "Flammability", "Flammability (0 none - 1 max)", 'f', 1.0f},
    {WaterMaterialDef::kClassId, 17, "Flammability", "Flammability (0 none - 1 max)", 'f', 1.0f},
    {LandscapeTextureSetDef::kClassId, 17, "Flammability", "Flammability (0 none - 1 max)", 'f', 1.0f},
};

TEST(BurnFXRegistryTest, EveryParameterHasTheTablesKeyLabelAndDefault) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
}

// A host that can burn and keeps the damage it takes.
class Burnable : public DamageableQFLObject {
public:
    explicit Burnable(Object* o) : DamageableQFLObject(o) {}
    int ReceiveMessage(Param_Message* m) override {
        if ((m->message->GetMsgValue() & 0xFFFFu) != 0x2062) return 0;
        GameMessage answer(0x2061, nullptr);
        return g_Message.Message(m_pEngineObject, m->from, &answer, sizeof answer, 2);
    }
    float ProcessDamage(DamageInfo& info) override {
        taken.push_back(info);
        return info.m_fDamage;
    }
    std::vector<DamageInfo> taken;
};

// A skinned host's actor: its current mesh is a given vertex array, no polygons.
class SkinActor : public Actor {
public:
    SkinActor(Object* o, int n) : Actor(o), skin(static_cast<size_t>(n)) {
        for (int i = 0; i < n; ++i) skin[size_t(i)] = VECTOR3D(10.0f * i, 0.0f, 0.0f);
    }
    void GetMeshPointers(POLYGON** p, int* np, VECTOR3D** v, int* nv, POLYGONUV** uv, bool) override {
        *p = nullptr;
        *np = 0;
        *v = skin.data();
        *nv = static_cast<int>(skin.size());
        if (uv) *uv = nullptr;
    }
    void ReleaseMeshPointers() override {}
    std::vector<VECTOR3D> skin;
};

class BurnFXTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        g_QFLGlobals.m_ClassCounter.iBurnFX = 0;
        fireRow = Row(D::kClassId);
        hostRow = Row(StaticObjectDef::kClassId);
        material = Row(StandardMaterialDef::kClassId);
        wood = g_Texturedb.CreateUniqueTexture(8, 8, 32, 0, nullptr);
        wood->SetClassTemplate(material);
        SetParam(fireRow, D::BurnTexture, static_cast<int>(wood->GetID()));
        g_GameState.SetTimeStep(0.1f);
    }
    void TearDown() override {
        for (auto& g : game)
            if (Object* o = g->GetEngineObject(); o && o->GetActor()) {
                delete o->GetActor();
                o->SetActor(nullptr);
            }
        FreeFires();
        wood->Release();
        g_QFLGlobals.m_ClassCounter.iBurnFX = 0;
        LevelObjectTest::TearDown();
        for (Model* m : models) m->Release();
    }
    void FreeFires() {
        // Fires first: each leaves its host and the fire count as it goes.
        for (auto it = fires.rbegin(); it != fires.rend(); ++it) {
            Object* o = it->second->GetEngineObject();
            delete it->second;
            o->SetQFLObject(NullQFLObject::Get());
        }
        fires.clear();
    }
    void Flammability(float f) { SetParam(material, StandardMaterialDef::Flammability, F(f)); }
    // A flat host of two triangles 4000 units across, drawn with the wood texture.
    template <class T = Burnable>
    T* Host(const VECTOR3D& at = VECTOR3D(0, 0, 20000)) {
        StaticModel* m = quadmesh::QuadMeshModel({{VECTOR3D(-2000, 0, -2000), VECTOR3D(2000, 0, -2000),
                                                   VECTOR3D(2000, 0, 2000), VECTOR3D(-2000, 0, 2000)}},
                                                 VECTOR3D(), true);
        m->GetMaterials().AddTextureNoDuplicates(wood->GetID());
        models.push_back(m);
        return Put<T>(hostRow, at, m);
    }
    // A fire spawned for the host by a missile's hit at `hit` (host space) with the given radius.
    int Ignite(Object* host, const VECTOR3D& hit = VECTOR3D(), float radius = 100000.0f,
               BurnFX** made = nullptr) {
        Object* o = Place(nullptr, host ? host->GetPosition() : VECTOR3D(), fireRow, 10.0f);
        auto* fire = new BurnFX(o);
        o->SetQFLObject(fire);
        DamageEffectParams record;
        if (host) record.target.SetObject(host);
        record.vHitPoint = hit;
        record.fRadius = radius;
        const int r = fire->Initialize(&record);
        record.ReleaseLinks();
        if (r == 0)
            fires.push_back({o, fire});
        else {
            delete fire;
            o->SetQFLObject(NullQFLObject::Get());
        }
        if (made) *made = r == 0 ? fire : nullptr;
        return r;
    }
    static int Fires() { return g_QFLGlobals.m_ClassCounter.iBurnFX; }
    // The record of a new fire on the object: no links, no flamicles.
    static std::vector<unsigned char> SavedBytes(Object* o) {
        std::vector<unsigned char> bytes(4096);
        DataResource out(eDataResourceWrite, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        BurnFX source(o);
        source.Save(&out);
        bytes.resize(out.BytesWritten());
        return bytes;
    }
    // Byte offsets in the record: after the two links and seven words, and after the hit and flags.
    static constexpr size_t kSoundAt = 9 * 4;
    static constexpr size_t kCountAt = kSoundAt + 4 + 12 + 4;

    int fireRow = -1, hostRow = -1, material = -1;
    Texture* wood = nullptr;
    std::vector<Model*> models;
    std::vector<std::pair<Object*, BurnFX*>> fires;
};

TEST_F(BurnFXTest, AHitSetsTheHostAlightFromTheImpactWithinTheBudget) {
    Burnable* host = Host();
    BurnFX* fire = nullptr;
    ASSERT_EQ(Ignite(host->GetEngineObject(), VECTOR3D(-1500, 0, -1500), 100000.0f, &fire), 0);
    EXPECT_EQ(Fires(), 1);
    EXPECT_EQ(fire->GetHost(), host->GetEngineObject());
    EXPECT_EQ(host->GetEngineObject()->GetLinks().GetObject(0), fire->GetEngineObject());
    EXPECT_TRUE(fire->IsBurning());
    EXPECT_EQ(fire->GetTimeLeft(), 3.0f);
    EXPECT_EQ(fire->GetBudget(), 600);
    // Each triangle's doubled area is 16e6: 160 flamicles, every point in time to show.
    const auto& f = fire->GetFlamicles();
    ASSERT_EQ(f.Count(), 320);
    float nearest = 1e9f;
    for (const Flamicle& m : f) {
        nearest = std::fmin(nearest, m.delay);
        EXPECT_EQ(m.vertex, -1);
        EXPECT_EQ(m.life, 1.0f);
        EXPECT_LT(m.delay + 0.7f, 3.0f);
        EXPECT_NEAR(m.point.y, 0.0f, 1e-3f);
    }
    EXPECT_EQ(nearest, 0.0f) << "the flamicle nearest the hit burns at once";

    // A small spread, hit at one triangle's centre: points far from the hit would not have time
    // to show, nor does the other triangle.
    Burnable* other = Host(VECTOR3D(20000, 0, 20000));
    ASSERT_EQ(Ignite(other->GetEngineObject(), VECTOR3D(667, 0, -667), 10.0f, &fire), 0);
    EXPECT_GT(fire->GetFlamicles().Count(), 0);
    EXPECT_LT(fire->GetFlamicles().Count(), 320);
    for (const Flamicle& m : fire->GetFlamicles()) EXPECT_LT(m.delay + 0.7f, 3.0f);
}

TEST_F(BurnFXTest, TheBudgetIsTheRateTimesTheBurningTimeAtMost600) {
    const struct {
        int rate;
        float time;
        int budget;
    } cases[] = {{200, 3.0f, 600}, {300, 5.0f, 600}, {100, 2.0f, 200}, {150, 2.5f, 375}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        SetParam(fireRow, D::ParticlesPerSec, c.rate);
        SetParam(fireRow, D::MaxBurningTime, F(c.time));
        BurnFX* fire = nullptr;
        ASSERT_EQ(Ignite(Host()->GetEngineObject(), VECTOR3D(), 100000.0f, &fire), 0);
        EXPECT_EQ(fire->GetBudget(), c.budget);
        EXPECT_LE(fire->GetFlamicles().Count(), c.budget);
        FreeFires();
    }
}

TEST_F(BurnFXTest, FireIsRefusedWithoutATargetThatBurnsAndBeyondFiveFires) {
    Object* fireObject = Place(nullptr, VECTOR3D(), fireRow, 10.0f);
    BurnFX lone(fireObject);
    EXPECT_EQ(lone.Initialize(nullptr), -13);
    ObjInitParams plain;
    EXPECT_EQ(lone.Initialize(&plain), -9) << "no parent to burn";
    EXPECT_EQ(Ignite(Listen()->GetEngineObject()), -9) << "no model";
    Host();
    EXPECT_EQ(Ignite(Place(models.back(), VECTOR3D(), fireRow, 10.0f)), -9) << "an effect does not burn";
    // A static object of another kind answers the query, but not one that is not flammable enough.
    const struct {
        float flammability;
        int result;
    } cases[] = {{0.1f, -9}, {0.0f, -9}, {0.11f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flammability);
        Flammability(c.flammability);
        EXPECT_EQ(Ignite(Host()->GetEngineObject()), c.result);
    }
    EXPECT_EQ(Fires(), 1);
    Flammability(1.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Ignite(Host()->GetEngineObject()), 0);
    EXPECT_EQ(Fires(), 5);
    Burnable* sixth = Host();
    EXPECT_EQ(Ignite(sixth->GetEngineObject()), -18);
    EXPECT_EQ(sixth->GetEngineObject()->GetLinks().GetCount(), 0);
    FreeFires();
    EXPECT_EQ(Fires(), 0) << "each fire takes itself off the count";
    EXPECT_EQ(Ignite(sixth->GetEngineObject()), 0);
}

TEST_F(BurnFXTest, ASecondHitFeedsTheFireOnlyOnceTheTimeBetweenHitsHasPassed) {
    Burnable* host = Host();
    BurnFX* fire = nullptr;
    ASSERT_EQ(Ignite(host->GetEngineObject(), VECTOR3D(), 100000.0f, &fire), 0);
    for (int i = 0; i < 5; ++i) fire->Run();
    EXPECT_NEAR(fire->GetTimeLeft(), 2.5f, 1e-4f);
    const int before = fire->GetFlamicles().Count();
    const Flamicle first = fire->GetFlamicles()[0];
    EXPECT_EQ(Ignite(host->GetEngineObject()), -19) << "0.5 s after it caught";
    EXPECT_NEAR(fire->GetTimeLeft(), 2.5f, 1e-4f);
    EXPECT_EQ(fire->GetFlamicles().Count(), before);
    EXPECT_EQ(fire->GetFlamicles()[0].point, first.point);
    EXPECT_EQ(Fires(), 1);

    for (int i = 0; i < 7; ++i) fire->Run();
    EXPECT_NEAR(fire->GetTimeLeft(), 1.8f, 1e-4f);
    EXPECT_EQ(Ignite(host->GetEngineObject(), VECTOR3D(1000, 0, 1000)), -19) << "1.2 s after it caught";
    EXPECT_EQ(fire->GetTimeLeft(), 3.0f) << "the full burning time again";
    EXPECT_GT(fire->GetFlamicles().Count(), 300) << "cut to half the budget, then fed";
    EXPECT_EQ(Fires(), 1);
    EXPECT_EQ(host->GetEngineObject()->GetLinks().GetCount(), 1);
}

TEST_F(BurnFXTest, ASkinnedHostGetsAFlamicleOnEveryVertex) {
    Burnable* host = Host();
    auto* actor = new SkinActor(host->GetEngineObject(), 1000);
    host->GetEngineObject()->SetActor(actor);
    BurnFX* fire = nullptr;
    ASSERT_EQ(Ignite(host->GetEngineObject(), VECTOR3D(5000, 0, 0), 100000.0f, &fire), 0);
    const auto& f = fire->GetFlamicles();
    ASSERT_EQ(f.Count(), 1000) << "beyond the budget of 600";
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(f[i].vertex, i);
    EXPECT_EQ(f[500].delay, 0.0f) << "vertex 500 lies at the hit";
    EXPECT_GT(f[0].delay, f[250].delay);

    // The skin loses vertices: the flamicles of the missing ones go without a flame.
    actor->skin.resize(10);
    g_GameState.SetTimeStep(0.5f);
    fire->Run();
    EXPECT_EQ(fire->GetFlamicles().Count(), 999) << "the one burning flamicle lost its vertex";
    EXPECT_EQ(fire->GetEngineObject()->GetParticleSystem()->GetSystem()->NumParticles(), 0);
    for (const Flamicle& m : fire->GetFlamicles()) EXPECT_NE(m.vertex, 500);
}

TEST_F(BurnFXTest, ABurningHostThrowsFlamesTakesDamageAndTheFireEnds) {
    Burnable* host = Host();
    SetParam(fireRow, D::Damage, F(10.0f));
    BurnFX* fire = nullptr;
    ASSERT_EQ(Ignite(host->GetEngineObject(), VECTOR3D(), 100000.0f, &fire), 0);
    ParticleSystem* system = fire->GetEngineObject()->GetParticleSystem()->GetSystem();
    EXPECT_EQ(system->GetFlags(), 0x3042Cu);
    fire->Run();
    // 200 a second for 0.1 s: 20 flames from the flamicles that burn at once.
    EXPECT_GT(system->NumParticles(), 0);
    EXPECT_LE(system->NumParticles(), 20);
    EXPECT_LT(fire->GetEmissionDebt(), 20.0f);
    ASSERT_EQ(host->taken.size(), 1u);
    EXPECT_FLOAT_EQ(host->taken[0].m_fDamage, 1.0f);
    EXPECT_EQ(host->taken[0].m_eSource, eDamageFire);
    EXPECT_FLOAT_EQ(host->taken[0].m_fHitReactStrength, 1.0f) << "the first frame makes the host react";
    fire->Run();
    ASSERT_EQ(host->taken.size(), 2u);
    EXPECT_EQ(host->taken[1].m_fHitReactStrength, 0.0f);
    // Without custom colours a flame fades from orange: red twice its life, alpha 186 a second.
    const Particle* p = system->GetParticle(system->NumParticles() - 1);
    ASSERT_FLOAT_EQ(p->timer, 0.7f);
    EXPECT_EQ(p->colour.Red(), 254u);
    EXPECT_EQ(p->colour.Green(), 126u);

    // Burning out: the flamicles go and the last flames die before the fire ends.
    for (int i = 0; i < 60 && Fires() > 0 && !fire->GetEngineObject()->IsDestroyed(); ++i) fire->Run();
    EXPECT_TRUE(fire->GetEngineObject()->IsDestroyed());
    EXPECT_EQ(fire->GetFlamicles().Count(), 0);
    FreeFires();
    EXPECT_EQ(Fires(), 0);
    EXPECT_EQ(host->GetEngineObject()->GetLinks().GetCount(), 0) << "the fire left its host";
}

TEST_F(BurnFXTest, AFireWhoseHostIsGoneEndsInItsNextRun) {
    Burnable* host = Host();
    BurnFX* fire = nullptr;
    ASSERT_EQ(Ignite(host->GetEngineObject(), VECTOR3D(), 100000.0f, &fire), 0);
    Object* o = host->GetEngineObject();
    o->SetQFLObject(NullQFLObject::Get());
    o->Free();
    EXPECT_FALSE(fire->GetEngineObject()->IsDestroyed());
    fire->Run();
    EXPECT_TRUE(fire->GetEngineObject()->IsDestroyed());
}

TEST_F(BurnFXTest, TheRecordKeepsTheFlamiclesRefusesDamagedCountsAndForgetsTheSound) {
    Burnable* host = Host();
    Object* attacker = Listen()->GetEngineObject();
    const std::vector<SavedField> fields = {
        SavedField::Link("host", host->GetEngineObject()),
        SavedField::Link("attacker", attacker),
        SavedField::Int("unused bool", 0).AsNew(),
        SavedField::Int("burning", 1),
        SavedField::Float("time left", 2.5f),
        SavedField::Float("emission debt", 0.25f),
        SavedField::Float("maximum burning time", 3.0f),
        SavedField::Float("spread", 40.0f),
        SavedField::Int("budget", 600),
        SavedField::Int("sound", 0).AsNew(),  // a loaded fire forgets the saving run's voice
        SavedField::Float("hit x", 1.0f),
        SavedField::Float("hit y", 2.0f),
        SavedField::Float("hit z", 3.0f),
        SavedField::Int("flags", 3),          // counted, and reacting as every loaded fire does
        SavedField::Int("count", 1).AsNew(),  // the new object was given one, for the length
        SavedField::Float("point x", 4.0f),
        SavedField::Float("point y", 5.0f),
        SavedField::Float("point z", 6.0f),
        SavedField::Int("vertex", -1),
        SavedField::Float("delay", 0.5f),
        SavedField::Float("life", 0.9f),
    };
    Object* o = Place(nullptr, VECTOR3D(), fireRow, 10.0f);
    auto* fire = new BurnFX(o);
    o->SetQFLObject(fire);
    fires.push_back({o, fire});
    // The new object holds one flamicle of zeros, so that its record is as long as the listed one.
    {
        std::vector<unsigned char> primer = SavedBytes(o);
        primer[kCountAt] = 1;
        primer.resize(primer.size() + sizeof(Flamicle), 0);
        DataResource in(eDataResourceRead, 0, primer.data(), static_cast<unsigned int>(primer.size()), false);
        fire->Load(&in);
        ASSERT_EQ(fire->GetFlamicles().Count(), 1);
    }
    testsupport::ExpectSaveRoundTrip(*fire, fields);
    EXPECT_NE(fire->GetBurnFlags() & BurnFX::kFlagHitReaction, 0u);
    EXPECT_EQ(fire->GetSound(), 0);
    EXPECT_EQ(fire->GetFlamicles().Count(), 1);
    EXPECT_NE(o->GetParticleSystem(), nullptr) << "the load makes the particle system again";

    // A record whose count names more flamicles than it holds, and one whose sound handle is set.
    std::vector<unsigned char> bytes = SavedBytes(o);
    bytes[kSoundAt] = 7;
    bytes[kCountAt] = 0xFF;
    bytes[kCountAt + 1] = 0xFF;
    DataResource in(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    BurnFX loaded(o);
    EXPECT_EQ(loaded.Load(&in), 0);
    EXPECT_EQ(loaded.GetFlamicles().Count(), 0);
    EXPECT_EQ(loaded.GetSound(), 0);
}

}  // namespace burnfxtest_cpp
}  // namespace
}  // namespace leveltest
