// Smoke: its registry row, the puff life of each way a puff ends, the release rate at 30 and at 5
// frames a second with the puffs spread along the path, the standing smoke's end, the level wind's
// flag, the trail smoke that follows its missile and dies out after it, and a trail puff's steps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Effects/ParticleSmoke.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "support/DefinitionTable.h"
#include "support/SaveRoundTrip.h"

namespace itemtest {
namespace {
namespace particlesmoketest_cpp {

using gametest::F;
using testsupport::ParamRow;
using D = ParticleSmokeDef;

constexpr unsigned int kClass = D::kClassId;
const ParamRow kRows[] = {
    {kClass, 0, "ReleaseRate", "Release Rate (part./s)", 'i', 10},
    {kClass, 1, "LifeTime", "Life Time (0.0 = unlimited)", 'f', 0.0f},
    {kClass, 2, "FollowParent", "Follow Parent?", 'i', 1},
    {kClass, 3, "UpSpeed", "Up Speed (lu/s)", 'f', 1.0f},
    {kClass, 4, "InitScale", "Initial Scale (wu)", 'f', 50.0f},
    {kClass, 5, "MaxScale", "Maximum Scale (wu)", 'f', 500.0f},
    {kClass, 6, "GrowRate", "Growth Rate (wu/sec)", 'f', 500.0f},
    {kClass, 7, "MaxAction", "When Max Reached?", 'i', 1},
    {kClass, 8, "ShrinkRate", "Shrink/Fade Rate (wu/sec)", 'f', 500.0f},
    {kClass, 9, "WindDir", "Wind Direction (degrees)", 'i', 0},
    {kClass, 10, "WindSpeed", "Wind Speed (lu/s)", 'f', 0.3f},
    {kClass, 11, "WindDrag", "Wind Drag (0-1) use the level wind (must set windspeed to 0)", 'f', 0.0f},
    {kClass, 12, "AnimType", "Animation Type..", 'i', 0},
    {kClass, 13, "FrameRate", "Animation Framerate (fps)", 'i', 20},
    {kClass, 14, "VelocityProportion", "Missile's Velocity Proportion (0-1)", 'f', 0.0f},
    {kClass, 15, "InitialSpawnDelay", "Initial Spawn Delay (s)", 'f', 0.0f},
    {kClass, 16, "Color", "Color", 'i', 0xFFFFFF},
    {kClass, 17, "Lighting", "Lighting", 'i', 0},
    {kClass, 18, "Textures", "Textures", '-', 0},
};

TEST(ParticleSmokeRegistryTest, EveryParameterHasTheTablesKeyLabelAndDefault) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
}

enum { kSmoke, kMissile };

class ParticleSmokeTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5C, {D::kClassId, StaticObjectDef::kClassId});
        for (int i = 0; i < 8; ++i) textures.push_back(g_Texturedb.CreateUniqueTexture(8, 8, 32, 0, nullptr));
        SetList(Own(kSmoke), D::Textures, {Id(0), Id(1), Id(2)});
    }
    void TearDown() override {
        ItemFixture::TearDown();
        for (Texture* t : textures) t->Release(0);
    }
    // A standing smoke (no record) or a trail smoke of `missile`.
    ParticleSmoke* MakeSmoke(const VECTOR3D& at, Object* missile = nullptr, int* result = nullptr) {
        Object* o = Place(nullptr, at, Own(kSmoke), 50.0f);
        items.push_back(std::make_unique<ParticleSmoke>(o));
        auto* s = static_cast<ParticleSmoke*>(items.back().get());
        o->SetQFLObject(s);
        ObjInitParams trail;
        if (missile) trail.SetParent(missile);
        const int r = s->Initialize(missile ? &trail : nullptr);
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, 0);
        trail.ReleaseParent();
        return s;
    }
    int Id(int i) const { return static_cast<int>(textures[static_cast<size_t>(i)]->GetID()); }
    int Puffs(ParticleSmoke* s) { return s->GetParticles() ? s->GetParticles()->NumParticles() : 0; }
    std::vector<Texture*> textures;
};

TEST_F(ParticleSmokeTest, PuffLifeOfEachEnding) {
    struct Case {
        float initial, largest, grow;
        int action;
        float shrink, life;
    } cases[] = {
        {50, 500, 500, ParticleSmoke::eShrink, 500, 1.9f},
        {50, 500, 500, ParticleSmoke::eDoNothing, 500, 0.9f},
        {50, 500, 500, ParticleSmoke::eShrink, 250, 2.9f},
        {600, 500, 500, ParticleSmoke::eDoNothing, 500, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.life);
        SetParam(Own(kSmoke), D::InitScale, F(c.initial));
        SetParam(Own(kSmoke), D::MaxScale, F(c.largest));
        SetParam(Own(kSmoke), D::GrowRate, F(c.grow));
        SetParam(Own(kSmoke), D::MaxAction, c.action);
        SetParam(Own(kSmoke), D::ShrinkRate, F(c.shrink));
        EXPECT_NEAR(MakeSmoke(VECTOR3D(16000, 500, 16000))->GetPuffLife(), c.life, 1e-5f);
    }
    SetParam(Own(kSmoke), D::GrowRate, F(0.0f));
    ErrorSink::Take();
    int result = 0;
    ParticleSmoke* none = MakeSmoke(VECTOR3D(16000, 500, 16000), nullptr, &result);
    EXPECT_EQ(result, -6);
    EXPECT_TRUE(Said("The growth rate cannot be zero"));
    EXPECT_EQ(none->GetParticles(), nullptr) << "nothing else is set up";
}

TEST_F(ParticleSmokeTest, TenPuffsASecondAtThirtyFramesAndTwoAFrameAtTen) {
    SetParam(Own(kSmoke), D::ReleaseRate, 10);
    ParticleSmoke* s = MakeSmoke(VECTOR3D(16000, 500, 16000));
    Frames(30, 33);
    EXPECT_NEAR(Puffs(s), 10, 1) << "a puff about every third frame";
    for (int i = 0; i < Puffs(s); ++i) {
        const Particle* p = s->GetParticles()->GetParticle(i);
        EXPECT_GT(p->velocity.y, 0.5f * 2048.0f - 1.0f) << "rising";
        EXPECT_GT(p->velocity.z, 0.0f) << "drifting with its own wind";
        EXPECT_EQ(p->flags & (kParticleHasLife | kParticleDieAtLifeEnd),
                  kParticleHasLife | kParticleDieAtLifeEnd);
    }
    // At ten frames a second twenty puffs a second fall due two a frame, spread along the stretch
    // the smoke moved in the frame.
    SetParam(Own(kSmoke), D::ReleaseRate, 20);
    ParticleSmoke* moving = MakeSmoke(VECTOR3D(20000, 500, 16000));
    Frames(1, 100);
    const int before = Puffs(moving);
    moving->GetEngineObject()->GetFrameDirty().position.x += 1000.0f;
    Frames(1, 100);
    ASSERT_GE(Puffs(moving) - before, 2);
    const float dt = g_GameState.GetTimeStep();
    std::vector<float> xs;
    for (int i = before; i < before + 2; ++i) {
        const Particle* p = moving->GetParticles()->GetParticle(i);
        xs.push_back(p->position.x + p->velocity.x * dt);
    }
    EXPECT_GT(xs[0], 20000.0f);
    EXPECT_LT(xs[0], xs[1]) << "the later puff farther on";
    EXPECT_LE(xs[1], 21000.0f + 0.01f);
}

TEST_F(ParticleSmokeTest, AStandingSmokeEndsItsLifeAndThenGoes) {
    SetParam(Own(kSmoke), D::LifeTime, F(1.0f));
    ParticleSmoke* s = MakeSmoke(VECTOR3D(16000, 500, 16000));
    EXPECT_EQ(s->RestoreMethod(), QFLObject::kRestoreAsLevelMinimal);
    EXPECT_TRUE(s->GetParticles()->GetFlags() & kParticleSystemAlwaysVisible);
    Frames(30, 33);
    const int made = Puffs(s);
    EXPECT_GT(made, 5);
    Frames(15, 33);
    EXPECT_EQ(Puffs(s), made) << "no puffs after its life";
    EXPECT_FALSE(s->GetEngineObject()->IsDestroyed());
    Frames(80, 33);
    EXPECT_TRUE(s->GetEngineObject()->IsDestroyed()) << "gone once a puff life and a second more passed";
}

TEST_F(ParticleSmokeTest, TheLevelWindOnlyWithoutAWindOfItsOwn) {
    struct Case {
        float speed, drag;
        bool wind;
        int restore;
    } cases[] = {{0.0f, 0.5f, true, QFLObject::kRestoreAsLevel},
                 {0.3f, 0.5f, false, QFLObject::kRestoreAsLevel}};
    for (const Case& c : cases) {
        SetParam(Own(kSmoke), D::WindSpeed, F(c.speed));
        SetParam(Own(kSmoke), D::WindDrag, F(c.drag));
        ParticleSmoke* s = MakeSmoke(VECTOR3D(16000, 500, 16000));
        EXPECT_EQ((s->GetParticles()->GetFlags() & kParticleWind) != 0, c.wind);
        EXPECT_EQ(s->RestoreMethod(), c.restore);
    }
    SetParam(Own(kSmoke), D::MaxAction, ParticleSmoke::eFade);
    ParticleSmoke* fades = MakeSmoke(VECTOR3D(16000, 500, 16000));
    EXPECT_EQ(fades->GetParticles()->GetFlags() & 0xFF, 0x04u) << "lives, then fades instead of dying";
}

TEST_F(ParticleSmokeTest, ATrailFollowsItsMissileAndDiesOutAfterIt) {
    SetParam(Own(kSmoke), D::ReleaseRate, 30);
    Object* missile = Place(nullptr, VECTOR3D(16000, 500, 16000), Own(kMissile), 50.0f);
    ParticleSmoke* s = MakeSmoke(VECTOR3D(10000, 500, 10000), missile);
    EXPECT_TRUE(s->IsSpawned());
    EXPECT_EQ(s->GetMissile(), missile);
    EXPECT_EQ(s->RestoreMethod(), QFLObject::kRestoreLeaveOut);
    for (int f = 0; f < 10; ++f) {
        missile->GetFrameDirty().position.x += 300.0f;
        Frames(1);
        EXPECT_EQ(s->GetEngineObject()->GetPosition(), missile->GetPosition()) << "on the missile";
    }
    ParticleSystem* system = s->GetParticles();
    ASSERT_GT(system->NumParticles(), 5);
    for (int i = 0; i < system->NumParticles(); ++i) {
        const Particle* p = system->GetParticle(i);
        EXPECT_GE(p->position.x, 16000.0f - 300.0f) << "along the missile's path";
        EXPECT_LE(p->position.x, 19000.0f + 1.0f);
    }
    s->KillEffect();
    EXPECT_EQ(s->GetMissile(), nullptr);
    const int made = system->NumParticles();
    Frames(5);
    EXPECT_EQ(system->NumParticles(), made) << "no puffs once the missile is gone";
    EXPECT_FALSE(s->GetEngineObject()->IsDestroyed()) << "waits for its puffs";
    Frames(static_cast<int>((s->GetPuffLife() + 1.0f) * 30.0f) + 2);
    EXPECT_TRUE(s->GetEngineObject()->IsDestroyed());
}

TEST_F(ParticleSmokeTest, ATrailPuffGrowsThenShrinksFadesOrDies) {
    Object* missile = Place(nullptr, VECTOR3D(16000, 500, 16000), Own(kMissile), 50.0f);
    struct Case {
        int action;
        int state;
        bool removed;
        bool fading;
        float size;
    } cases[] = {
        // 450 to grow at 500 a second: 0.9 s, then the overshoot carries into the shrink.
        {ParticleSmoke::eShrink, ParticleSmokeParticle::eShrinking, false, false, -1.0f},
        {ParticleSmoke::eDoNothing, ParticleSmokeParticle::eHolding, false, false, -1.0f},
        {ParticleSmoke::eFade, ParticleSmokeParticle::eFading, false, true, -1.0f},
        {ParticleSmoke::eDie, ParticleSmokeParticle::eRemoved, true, false, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        SetParam(Own(kSmoke), D::MaxAction, c.action);
        ParticleSmoke* s = MakeSmoke(VECTOR3D(16000, 500, 16000), missile);
        Particle p{};
        p.flags = kParticleHasLife;
        p.size = 50.0f;
        p.timer = 5.0f;
        ParticleSmokeParticle r{};
        r.iState = ParticleSmokeParticle::eGrowing;
        Frames(1, 100);
        bool removed = false;
        for (int f = 0; f < 10 && !removed && r.iState == ParticleSmokeParticle::eGrowing; ++f)
            removed = r.Update(p, s->GetEngineObject());
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(r.iState, c.state);
        EXPECT_EQ((p.flags & kParticleFadingOut) != 0, c.fading);
        if (c.action == ParticleSmoke::eShrink) {
            EXPECT_LE(p.size, 500.0f) << "the overshoot shrinks";
            for (int f = 0; f < 20 && !removed; ++f) removed = r.Update(p, s->GetEngineObject());
            EXPECT_TRUE(removed) << "removed once it has shrunk away";
        }
        if (c.action == ParticleSmoke::eFade) {
            EXPECT_FLOAT_EQ(p.timer, 1.0f);
        }
        p.Destroy();
    }
}

TEST_F(ParticleSmokeTest, ATrailPuffEndsWithItsAnimation) {
    // Eight frames at 20 a second (a frame rate field of 40): the animation ends after 0.2 s.
    SetList(Own(kSmoke), D::Textures, {Id(0), Id(1), Id(2), Id(3), Id(4), Id(5), Id(6), Id(7)});
    SetParam(Own(kSmoke), D::AnimType, ParticleSmoke::eDestroyAtAnimEnd);
    SetParam(Own(kSmoke), D::MaxScale, F(5000.0f));
    Object* missile = Place(nullptr, VECTOR3D(16000, 500, 16000), Own(kMissile), 50.0f);
    ParticleSmoke* s = MakeSmoke(VECTOR3D(16000, 500, 16000), missile);
    Frames(1, 33);
    ASSERT_EQ(s->GetNumFrames(), 8);
    EXPECT_FLOAT_EQ(s->GetFrameRate(), 40.0f);
    Frames(1, 50);
    Particle p{};
    p.flags = kParticleHasLife;
    p.size = 50.0f;
    ParticleSmokeParticle r{};
    r.iState = ParticleSmokeParticle::eGrowing;
    int steps = 0;
    while (steps < 20 && !r.Update(p, s->GetEngineObject())) ++steps;
    EXPECT_EQ(steps, 4) << "four steps of 0.05 s reach the end";
    p.Destroy();
}

// The smoke saves nothing of its own; loaded, it starts again from its template, its age and its
// puffs' timer from 0.
TEST_F(ParticleSmokeTest, ALoadedSmokeStartsAgainFromItsTemplate) {
    ParticleSmoke* s = MakeSmoke(VECTOR3D(16000, 500, 16000));
    Frames(10);
    ASSERT_GT(s->GetAge(), 0.0f);
    testsupport::ExpectSaveRoundTrip(*s, {});
    EXPECT_EQ(s->GetAge(), 0.0f);
    EXPECT_FALSE(s->IsSpawned());
    EXPECT_EQ(Puffs(s), 0) << "a new system";
}

}  // namespace particlesmoketest_cpp
}  // namespace
}  // namespace itemtest
