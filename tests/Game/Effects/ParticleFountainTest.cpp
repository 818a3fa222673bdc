// Fountains: the registry row, the choice of the simple or the full particle system, the emission
// rate with its carried debt at 30 and at 10 frames a second, a finite life that stops emission and
// then ends the fountain, the camera-distance bands, the level of detail's numbers, the colour
// blend, damage to what touches a running fountain, and the saved record.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Collide/Collision.h"
#include "Engine/Core/GameState.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/Particle/ParticleSystemSimple.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Effects/ParticleFountain.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "support/DefinitionTable.h"
#include "support/SaveRoundTrip.h"

namespace itemtest {
namespace {
namespace particlefountaintest_cpp {

using gametest::F;
using testsupport::ParamRow;
using D = ParticleFountainDef;

constexpr unsigned int kClass = D::kClassId;
const ParamRow kRows[] = {
    {kClass, 0, "SpawnInModel", "Spawn Randomly Inside Model's Box?", 'i', 0},
    {kClass, 1, "ForceOfRelease", "Release Velocity (lu/s)", 'f', 1.0f},
    {kClass, 2, "Spread", "Spread Factor", 'f', 0.2f},
    {kClass, 3, "InnerRadius", "Inner Radius (lu)", 'f', 0.0f},
    {kClass, 4, "OuterRadius", "Outer Radius (lu)", 'f', 0.0f},
    {kClass, 5, "InnerRadiusGrowth", "Inner Radius Growth Speed (lu/s)", 'f', 0.0f},
    {kClass, 6, "OuterRadiusGrowth", "Outer Radius Growth Speed (lu/s)", 'f', 0.0f},
    {kClass, 7, "ConeOfRelease", "Release Angle Range (deg)", 'f', 360.0f},
    {kClass, 8, "RotateSpeed", "Rotational Speed (deg/s)", 'f', 0.0f},
    {kClass, 9, "LifeLength", "Fountain Life Time (s)", 'f', 0.0f},
    {kClass, 10, "Damage", "Damage (hp/s)", 'i', 0},
    {kClass, 11, "StartSound", "Start Sound", '-', 0},
    {kClass, 12, "LoopSound", "Looped Sound", '-', 0},
    {kClass, 13, "InitialState", "Initial State", 'i', 1},
    {kClass, 14, "AttachToParent", "Attach To Parent?", 'i', 0},
    {kClass, 15, "DieWithParent", "Destroy If Parent Destroyed?", 'i', 1},
    {kClass, 16, "UpAxis", "Up Axis (Horizontal Velocity Along This)", 'i', 1},
    {kClass, 17, "LeftAxis", "Left Axis (First Horizontal Vel. Direction)", 'i', 0},
    {kClass, 18, "InAxis", "In Axis (Second Horizontal Vel. Direction)", 'i', 2},
    {kClass, 19, "ParticlesPerSec", "Particles Per Second", 'i', 20},
    {kClass, 20, "MinPartPerSec", "Min. Particles Per Sec (LOD)", 'f', 1.5f},
    {kClass, 21, "LODDist", "Min. Dist. to Begin LODing (LU)", 'f', 20.0f},
    {kClass, 22, "ForceSimple", "Force Simple Particle System?", 'i', 0},
    {kClass, 23, "Color", "Color", 'i', 0xFFFFFF},
    {kClass, 24, "ColorDest", "Destination Color", 'i', 0xFFFFFF},
    {kClass, 25, "ChangePerParticle", "Color Change Per Particle ?", 'i', 0},
    {kClass, 26, "Textures", "Textures", '-', 0},
    {kClass, 27, "SizeMin", "Min Particle Size (wu)", 'f', 20.0f},
    {kClass, 28, "SizeMax", "Max Particle Size (wu)", 'f', 50.0f},
    {kClass, 29, "GrowRate", "Growth Rate (wu/sec)", 'f', 0.0f},
    {kClass, 30, "LifeTime", "Particle Life Time (s)", 'f', 2.0f},
    {kClass, 31, "FadeTime", "Particle Fade Time (s)", 'f', 1.0f},
    {kClass, 32, "FadeInTime", "Particle Fade In Time (s)", 'f', 0.0f},
    {kClass, 33, "Gravity", "Gravity Multiplier (0.0 = None, 1.0 = Normal)", 'f', 1.0f},
    {kClass, 34, "WindDrag", "Wind Drag (0-1) (uses the level wind)", 'f', 0.0f},
    {kClass, 35, "Effect", "Special Effect", 'i', 0},
    {kClass, 36, "DamageEffect", "Damage Effect", '-', 0},
    {kClass, 37, "BlendMode", "Blending Mode", 'i', 0},
    {kClass, 38, "MinLighting", "Minimum Lighting To Use When Using Landscape Blending Mode", 'f', 0.0f},
    {kClass, 39, "AlignToVelocity", "Align To Velocity?", 'i', 0},
    {kClass, 40, "SpinSpeed", "Spin Speed (deg/s)", 'f', 0.0f},
    {kClass, 41, "MsgOn", "Message to Turn On ", 'i', 1},
    {kClass, 42, "MsgOff", "Message to Turn Off", 'i', 2},
    {kClass, 43, "MsgBlowUp", "Message to Destroy", 'i', 11},
};

TEST(ParticleFountainRegistryTest, EveryParameterHasTheTablesKeyLabelAndDefault) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
}

enum { kFountain, kCamera, kVictim };

class ParticleFountainTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5C, {D::kClassId, StaticObjectDef::kClassId, StaticObjectDef::kClassId});
        for (int i = 0; i < 2; ++i) textures.push_back(g_Texturedb.CreateUniqueTexture(8, 8, 32, 0, nullptr));
        SetList(Own(kFountain), D::Textures, {Id(0)});
        // Far from the camera's fade bands, so that only the rate decides the count.
        SetParam(Own(kFountain), D::LODDist, F(1.0e6f));
        camera = Place(nullptr, VECTOR3D(16000, 2000, 20000), Own(kCamera), 50.0f);
        g_ObjectManager.SetCameraObject(camera);
    }
    void TearDown() override {
        g_ObjectManager.SetCameraObject(nullptr);
        ItemFixture::TearDown();
        for (Texture* t : textures) t->Release(0);
    }
    ParticleFountain* MakeFountain(const VECTOR3D& at, int* result = nullptr) {
        Object* o = Place(nullptr, at, Own(kFountain), 50.0f);
        items.push_back(std::make_unique<ParticleFountain>(o));
        auto* f = static_cast<ParticleFountain*>(items.back().get());
        o->SetQFLObject(f);
        const int r = f->Initialize(nullptr);
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, 0);
        return f;
    }
    int Id(int i) const { return static_cast<int>(textures[static_cast<size_t>(i)]->GetID()); }
    static ParticleSystemInterface* System(ParticleFountain* f) {
        return f->GetEngineObject()->GetParticleSystem();
    }
    static int Count(ParticleFountain* f) {
        ParticleSystemInterface* s = System(f);
        if (!s) return 0;
        if (ParticleSystemSimple* simple = s->GetSystemSimple()) return simple->GetNumParticles();
        return s->GetSystem() ? s->GetSystem()->NumParticles() : 0;
    }
    // Frames in which the renderer looked at the fountain's system, as a drawn frame does.
    void SeenFrames(ParticleFountain* f, int n, unsigned int ms = 33) {
        for (int i = 0; i < n; ++i) {
            if (ParticleSystemInterface* s = System(f)) s->IsVisible(f->GetEngineObject()->GetFrame());
            Frames(1, ms);
        }
    }
    std::vector<Texture*> textures;
    Object* camera = nullptr;
};

TEST_F(ParticleFountainTest, TheSimpleSystemUnlessAParticleNeedsItsOwnState) {
    struct Case {
        const char* what;
        int index;
        int value;
        bool simple;
    } cases[] = {
        {"the defaults", D::SizeMin, F(20.0f), true},
        {"growth", D::GrowRate, F(5.0f), false},
        {"a gravity of a half", D::Gravity, F(0.5f), false},
        {"no gravity", D::Gravity, F(0.0f), true},
        {"spin", D::SpinSpeed, F(30.0f), false},
        {"aligned to velocity", D::AlignToVelocity, 1, false},
        {"fire", D::Effect, ParticleFountain::eFire, false},
        {"a colour change over the fountain's life", D::ColorDest, 0x00FF0000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int kept = g_Templatedb(Own(kFountain))->GetParams().GetBlock()->GetDataPointer()[c.index];
        SetParam(Own(kFountain), c.index, c.value);
        ParticleFountain* f = MakeFountain(VECTOR3D(16000, 500, 16000));
        EXPECT_EQ((f->GetFlags() & ParticleFountain::kSimpleSystem) != 0, c.simple);
        EXPECT_EQ(System(f)->GetSystemSimple() != nullptr, c.simple);
        SetParam(Own(kFountain), c.index, kept);
    }
    // Two textures want the full system; forcing the simple one wins over growth.
    SetList(Own(kFountain), D::Textures, {Id(0), Id(1)});
    EXPECT_EQ(MakeFountain(VECTOR3D(16000, 500, 16000))->GetFlags() & ParticleFountain::kSimpleSystem, 0u);
    SetList(Own(kFountain), D::Textures, {Id(0)});
    SetParam(Own(kFountain), D::GrowRate, F(5.0f));
    SetParam(Own(kFountain), D::ForceSimple, 1);
    EXPECT_NE(MakeFountain(VECTOR3D(16000, 500, 16000))->GetFlags() & ParticleFountain::kSimpleSystem, 0u);
    // No texture: nothing is set up.
    SetList(Own(kFountain), D::Textures, {});
    int result = 0;
    ParticleFountain* none = MakeFountain(VECTOR3D(16000, 500, 16000), &result);
    EXPECT_EQ(result, -18);
    EXPECT_EQ(System(none), nullptr);
}

// Twenty a second come as one every 1.5 frames at 30 frames a second and two a frame at 10, the
// fraction owed carried on; the particles rise at half to all of the release speed.
TEST_F(ParticleFountainTest, TheRateIsKeptWithTheDebtCarriedOverAtThirtyAndTenFramesASecond) {
    SetParam(Own(kFountain), D::Effect, ParticleFountain::eFire);  // the full system keeps every particle
    SetParam(Own(kFountain), D::LifeTime, F(20.0f));
    for (unsigned int ms : {33u, 100u}) {
        SCOPED_TRACE(ms);
        ParticleFountain* f = MakeFountain(VECTOR3D(16000, 500, 16000));
        const int first = Count(f);
        const int frames = static_cast<int>(3000 / ms);
        SeenFrames(f, frames, ms);
        const float expected = 20.0f * static_cast<float>(frames) * static_cast<float>(ms) * 0.001f;
        EXPECT_NEAR(static_cast<float>(Count(f) - first), expected, 1.0f);
        EXPECT_GE(f->GetEmissionDebt(), 0.0f);
        EXPECT_LT(f->GetEmissionDebt(), 1.0f);
        ParticleSystem* s = System(f)->GetSystem();
        for (int i = 0; i < s->NumParticles(); ++i) {
            const Particle* p = s->GetParticle(i);
            EXPECT_GE(p->velocity.y, 0.5f * 2048.0f - 1.0f);
            EXPECT_LE(std::hypot(p->velocity.x, p->velocity.z), 0.2f * 2048.0f + 1.0f) << "the spread";
        }
    }
}

TEST_F(ParticleFountainTest, AFiniteLifeStopsTheEmissionAndEndsOnceItsParticlesHadTimeToFade) {
    SetParam(Own(kFountain), D::Effect, ParticleFountain::eFire);
    SetParam(Own(kFountain), D::LifeLength, F(1.0f));
    ParticleFountain* f = MakeFountain(VECTOR3D(16000, 500, 16000));
    EXPECT_EQ(f->RestoreMethod(), QFLObject::kRestoreAsLevelMinimal);
    SeenFrames(f, 33);
    const int made = Count(f);
    EXPECT_NEAR(made, 20, 1);
    SeenFrames(f, 30);
    EXPECT_LE(Count(f), made) << "none made after its life";
    EXPECT_FALSE(f->GetEngineObject()->IsDestroyed());
    SeenFrames(f, 70);  // 2 s of life and 1 s of fade
    EXPECT_TRUE(f->GetEngineObject()->IsDestroyed());
}

// Within 17 culling radii of the camera it emits; between 17 and 18 it keeps its system but emits
// nothing; beyond 18 the system goes, to be made again once the camera comes back.
TEST_F(ParticleFountainTest, FarFromTheCameraItKeepsAndThenDropsItsSystem) {
    SetParam(Own(kFountain), D::Effect, ParticleFountain::eFire);
    SetParam(Own(kFountain), D::LifeTime, F(20.0f));
    ParticleFountain* f = MakeFountain(VECTOR3D(16000, 2000, 16000));
    const float radius = f->GetCullingRadius();
    EXPECT_FLOAT_EQ(radius, 4096.0f);
    struct Case {
        float radii;
        bool system, emits;
    } cases[] = {{16.9f, true, true}, {17.5f, true, false}, {18.5f, false, false}, {10.0f, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radii);
        camera->SetPosition(VECTOR3D(16000, 2000, 16000 + c.radii * radius));
        const int before = Count(f);
        SeenFrames(f, 6);
        EXPECT_EQ(System(f) != nullptr, c.system);
        EXPECT_EQ(Count(f) > before, c.emits);
    }
}

TEST_F(ParticleFountainTest, TheLevelOfDetailThinsByDistanceAndGrowsTheParticles) {
    ParticleLODController lod;
    lod.SetLODConstants(6144.0f, 20.0f, 1.5f * 2.0f);
    lod.Init(3.0f, 20.0f);
    EXPECT_FLOAT_EQ(lod.GetMinRate(), 1.0f);
    EXPECT_NEAR(lod.GetMaxSizeFactor(), std::sqrt(20.0f), 1e-5f);
    struct Case {
        float distance, rate, sizeToAdd;
    } cases[] = {
        {10.0f, 20.0f, 0.0f},            // nearer than the start: untouched
        {20.0f + 6144.0f, 5.0f, 50.0f},  // factor 2: a quarter of the rate
        {20.0f + 6144.0f * 9.0f, 1.0f, 50.0f * (std::sqrt(20.0f) - 1.0f)},  // held at the minimum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        float rate = 20.0f, size = 50.0f;
        lod.ApplyLOD(VECTOR3D(), VECTOR3D(c.distance, 0, 0), rate, size);
        EXPECT_NEAR(rate, c.rate, 1e-3f);
        EXPECT_NEAR(size, c.sizeToAdd, 1e-2f);
    }
}

TEST_F(ParticleFountainTest, TheColourBlendGoesByteByByteRoundingDown) {
    const PackedColor from(0x10FF0010u), to(0x20000080u);
    EXPECT_EQ(ParticleFountain::Blend(from, to, 0), from);
    EXPECT_EQ(ParticleFountain::Blend(from, to, 256), to);
    const PackedColor half = ParticleFountain::Blend(from, to, 128);
    EXPECT_EQ(half.r, 0x48);  // 0x10 + 0x38
    EXPECT_EQ(half.b, 0x7F);  // 0xFF - 0x7F.8 rounded down
    EXPECT_EQ(half.a, 0x18);
    EXPECT_EQ(ParticleFountain::Blend(PackedColor(0x1u), PackedColor(0x0u), 1).r, 0)
        << "towards minus infinity";
}

TEST_F(ParticleFountainTest, WhatTouchesARunningFountainLosesItsDamagePerSecond) {
    SetParam(Own(kFountain), D::Damage, 30);
    ParticleFountain* f = MakeFountain(VECTOR3D(16000, 500, 16000));
    EXPECT_FALSE(f->GetEngineObject()->IsNeverCollideable()) << "a damaging fountain collides";
    Target* t = MakeTarget(Own(kVictim), VECTOR3D(16000, 500, 16100), 100.0f);
    Param_Collide touch;
    touch.m_pOther = t->GetEngineObject();
    const float dt = g_GameState.GetTimeStep();
    EXPECT_EQ(f->ReceiveCollision(&touch), 0);
    ASSERT_EQ(t->hits.size(), 1u);
    EXPECT_NEAR(t->hits[0].m_fDamage, 30.0f * dt, 1e-5f);
    f->HandleMessageOff(nullptr);
    f->ReceiveCollision(&touch);
    EXPECT_EQ(t->hits.size(), 1u) << "switched off it hurts nothing";
    SetParam(Own(kFountain), D::Damage, 0);
    EXPECT_TRUE(MakeFountain(VECTOR3D(20000, 500, 16000))->GetEngineObject()->IsNeverCollideable());
}

TEST_F(ParticleFountainTest, TheSavedRecordHoldsItsFrameLifeOwnerSoundAndFlags) {
    SetParam(Own(kFountain), D::LifeLength, F(5.0f));
    ParticleFountain* fresh = MakeFountain(VECTOR3D(16000, 500, 16000));
    std::vector<testsupport::SavedField> fields;
    const float frame[15] = {20000.0f, 600.0f, 17000.0f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    const char* names[15] = {"x",   "y",   "z",   "m00", "m01",   "m02",   "m10",  "m11",
                             "m12", "m20", "m21", "m22", "inv x", "inv y", "inv z"};
    for (int i = 0; i < 15; ++i) {
        testsupport::SavedField field = testsupport::SavedField::Float(names[i], frame[i]);
        fields.push_back(i < 3 ? field : field.AsNew());  // a new fountain stands unturned, unscaled
    }
    fields.push_back(testsupport::SavedField::Float("life left", 2.5f));
    fields.push_back(testsupport::SavedField::Link("owner", camera));
    fields.push_back(testsupport::SavedField::Int("sound handle", 0).AsNew());  // none plays
    fields.push_back(testsupport::SavedField::Link("sound's object", camera));
    fields.push_back(testsupport::SavedField::Int("sound", 0x00180007));
    fields.push_back(testsupport::SavedField::Int(
        "flags", ParticleFountain::kFollowOwner | ParticleFountain::kSimpleSystem));
    testsupport::ExpectSaveRoundTrip(*fresh, fields);
    EXPECT_FLOAT_EQ(fresh->GetEngineObject()->GetPosition().x, 20000.0f);
    EXPECT_FLOAT_EQ(fresh->GetLifeLeft(), 2.5f);
    EXPECT_EQ(fresh->GetOwner(), camera);
}

}  // namespace particlefountaintest_cpp
}  // namespace
}  // namespace itemtest
