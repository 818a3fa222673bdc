// Missiles in flight: straight and ballistic motion, the launch angle of thrown missiles, pulsed
// collision tests covering every frame flown, hits on objects and the floor, the ranged weapon's
// tracer rhythm through its generator, the save record, and hundreds of missiles at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Effects/BurnFX.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "Game/Nav/LineOfSight.h"
#include "Game/Weapons/Missile.h"
#include "Game/Weapons/RangedWeapon.h"
#include "support/QuadMeshModel.h"
#include "support/SaveRoundTrip.h"

namespace itemtest {
namespace {
namespace missiletest_cpp {

using gametest::F;
using testsupport::SavedField;

enum { kArrow, kTarget, kLauncher, kBow, kGenerator, kTracer, kMaterial, kLevel, kFollower, kBurn };

class MissileTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5E, {MissileDef::kClassId, StaticObjectDef::kClassId, StaticObjectDef::kClassId,
                          RangedWeaponDef::kClassId, ObjectGeneratorDef::kClassId, MissileTracerDef::kClassId,
                          StandardMaterialDef::kClassId, LevelPropertiesDef::kClassId,
                          FollowerObjectDef::kClassId, BurnFXDef::kClassId});
        SetParam(Own(kArrow), MissileDef::LifeTime, F(10.0f));
        launcher = Place(nullptr, VECTOR3D(2000, 500, 30000), Own(kLauncher), 50.0f);
    }
    // A missile of the arrow row at `at`, facing along `forward` (it flies along its -z axis).
    Missile* Shoot(const VECTOR3D& at, const VECTOR3D& forward, float fraction = 1.0f, int tracer = 0) {
        Missile* m = MakeItem<Missile>(Own(kArrow), at, 20.0f);
        Object* o = m->GetEngineObject();
        SimpleFrame f = o->GetFrame();
        Missile::FrameFromZ(f, forward.Normalized() * -1.0f);
        Move(o, at);
        o->GetFrameDirty() = f;
        MissileParams record;
        record.SetParent(launcher);
        record.fVelocityFraction = fraction;
        record.bTracer = tracer;
        EXPECT_EQ(m->Initialize(&record), 0);
        record.ReleaseLinks();
        return m;
    }
    Target* MakeTarget(const VECTOR3D& at, float half) {
        return ItemFixture::MakeTarget(Own(kTarget), at, half);
    }
    void TearDown() override {
        g_GameState.SetLevelParams(nullptr);
        ItemFixture::TearDown();
    }
    Object* launcher = nullptr;
};

TEST_F(MissileTest, WithoutGravityAMissileKeepsItsFrameAndMovesItsSpeedEachFrame) {
    SetParam(Own(kArrow), MissileDef::DoObjectCollision, 0);
    Missile* m = Shoot(VECTOR3D(4000, 1000, 30000), VECTOR3D(1, 0, 0));
    Object* o = m->GetEngineObject();
    const SimpleFrame before = o->GetFrame();
    EXPECT_FLOAT_EQ(m->GetVelocity().x, 20000.0f);
    for (int i = 0; i < 5; ++i) {
        const VECTOR3D p = o->GetPosition();
        Frames(1);
        EXPECT_NEAR(o->GetPosition().x - p.x, 20000.0f * g_GameState.GetTimeStep(), 0.05f);
        EXPECT_FLOAT_EQ(o->GetPosition().y, 1000.0f);
    }
    for (int a = 0; a < 3; ++a) EXPECT_EQ(o->GetFrame().GetAxis(a), before.GetAxis(a));
}

TEST_F(MissileTest, GravityBendsThePathAsTheFrameByFrameIntegration) {
    SetParam(Own(kArrow), MissileDef::DoObjectCollision, 0);
    SetParam(Own(kArrow), MissileDef::GravityPercent, F(50.0f));
    Missile* m = Shoot(VECTOR3D(4000, 8000, 30000), VECTOR3D(1, 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(m->GetGravity(), -0.5f * 4263.0f) << "half the world's gravity, down";
    Object* o = m->GetEngineObject();
    float vy = 0.0f, y = 8000.0f;
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        const float dt = g_GameState.GetTimeStep();
        vy += m->GetGravity() * dt;
        y += vy * dt;
        EXPECT_NEAR(o->GetPosition().y, y, 0.05f);
        EXPECT_FLOAT_EQ(m->GetVelocity().y, vy);
    }
}

TEST_F(MissileTest, AThrownMissileAimsOnItsArcAndWithinTheArcLimit) {
    SetParam(Own(kArrow), MissileDef::Type, 1);
    SetParam(Own(kArrow), MissileDef::GravityPercent, F(100.0f));
    struct Case {
        const char* what;
        float lu;       // horizontal distance of the aim point, level units
        float height;   // its height above the launch
        float reached;  // the distance at which the path must meet that height
    };
    const Case cases[] = {
        {"level, 8 lu", 8.0f, 0.0f, 8.0f},
        {"level, 13 lu", 13.0f, 0.0f, 13.0f},
        {"level, 19 lu", 19.0f, 0.0f, 19.0f},
        {"level, 30 lu: aimed as if 20 lu away on the line", 30.0f, 0.0f, 20.0f},
        {"above, 10 lu", 10.0f, 2048.0f, 10.0f},
    };
    const VECTOR3D from(4000, 1000, 30000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Missile* m = MakeItem<Missile>(Own(kArrow), from, 20.0f);
        MissileParams record;
        record.SetParent(launcher);
        record.fVelocityFraction = 1.0f;
        record.vTargetPoint = from + VECTOR3D(c.lu * 2048.0f, c.height, 0.0f);
        ASSERT_EQ(m->Initialize(&record), 0);
        record.ReleaseLinks();
        const VECTOR3D v = m->GetVelocity();
        EXPECT_NEAR(v.Mag(), 20000.0f, 1.0f) << "the speed is kept";
        EXPECT_NEAR(v.z, 0.0f, 1.0f);
        // The path's height at the distance reached, worked in double precision.
        const double t = c.reached * 2048.0 / v.x;
        const double y = v.y * t + 0.5 * m->GetGravity() * t * t;
        EXPECT_NEAR(y, c.height * (c.reached / c.lu), 4.0);
        const double elevation = std::atan2(v.y, v.x);
        EXPECT_GT(std::fabs(elevation - 10.0 * 0.017453292), 1e-3) << "not the fixed arc of an unsolved aim";
    }
    // Straight above the launch point there is no arc: straight at it.
    Missile* m = MakeItem<Missile>(Own(kArrow), from, 20.0f);
    MissileParams up;
    up.vTargetPoint = from + VECTOR3D(0.0f, 4096.0f, 0.0f);
    ASSERT_EQ(m->Initialize(&up), 0);
    EXPECT_NEAR(m->GetVelocity().y, m->GetVelocity().Mag(), 1.0f);
}

TEST_F(MissileTest, APulsedTestEveryThirdFrameCoversTheThreeFramesFlown) {
    SetParam(Own(kArrow), MissileDef::PulseCollisions, 2);
    SetParam(Own(kArrow), MissileDef::MinVelocity, F(30000.0f));
    SetParam(Own(kArrow), MissileDef::MaxVelocity, F(30000.0f));
    // A thin block across the path, narrower than one frame's flight: a test of the last frame
    // alone would miss it two times in three.
    int hitsTotal = 0;
    for (int round = 0; round < 6; ++round) {
        Target* t = MakeTarget(VECTOR3D(9000.0f + 300.0f * static_cast<float>(round), 1000, 30000), 100.0f);
        Missile* m = Shoot(VECTOR3D(4000, 1000, 30000), VECTOR3D(1, 0, 0));
        std::vector<int> tested;
        for (int f = 0; f < 12 && !m->GetEngineObject()->IsDestroyed(); ++f) {
            const int before = m->GetPulseCountdown();
            Frames(1);
            if (before == 0) tested.push_back(f);
        }
        for (size_t i = 1; i < tested.size(); ++i) EXPECT_EQ(tested[i] - tested[i - 1], 3);
        EXPECT_TRUE(m->GetEngineObject()->IsDestroyed()) << "the block stops it";
        hitsTotal += static_cast<int>(t->hits.size());
        t->GetEngineObject()->SetNeverCollideable(true);
    }
    EXPECT_EQ(hitsTotal, 6);
}

TEST_F(MissileTest, AHitDamagesTheObjectForTheLauncherAndTheMissileGoes) {
    SetParam(Own(kArrow), MissileDef::Damage, F(7.0f));
    SetParam(Own(kArrow), MissileDef::HitReactionStrength, F(3.0f));
    Target* t = MakeTarget(VECTOR3D(9000, 1000, 30000), 200.0f);
    Missile* m = Shoot(VECTOR3D(4000, 1000, 30000), VECTOR3D(1, 0, 0));
    for (int f = 0; f < 20 && !m->GetEngineObject()->IsDestroyed(); ++f) Frames(1);
    ASSERT_EQ(t->hits.size(), 1u);
    DamageInfo& hit = t->hits[0];
    EXPECT_FLOAT_EQ(hit.m_fDamage, 7.0f);
    EXPECT_FLOAT_EQ(hit.m_fHitReactStrength, 3.0f);
    EXPECT_EQ(hit.m_bCanBeBlocked, 0);
    EXPECT_EQ(hit.m_eSource, eDamageProjectile);
    EXPECT_EQ(hit.GetAttacker(), launcher);
    EXPECT_TRUE(m->GetEngineObject()->IsDestroyed());
    EXPECT_TRUE(m->HasExploded());
    EXPECT_FALSE(launcher->IsNotCollideable()) << "the launcher's own mark is given back";

    // Fired through its launcher, a missile never hits it.
    Target* shooter = MakeTarget(VECTOR3D(4000, 1000, 30000), 200.0f);
    launcher = shooter->GetEngineObject();
    Missile* own = Shoot(VECTOR3D(4000, 1000, 30000), VECTOR3D(-1, 0, 0));
    Frames(5);
    EXPECT_TRUE(shooter->hits.empty());
    EXPECT_FALSE(own->GetEngineObject()->IsDestroyed());
}

// A target that answers a fire's question as everything that can burn does.
class BurningTarget : public Target {
public:
    explicit BurningTarget(Object* o) : Target(o) {}
    int ReceiveMessage(Param_Message* m) override {
        if ((m->message->GetMsgValue() & 0xFFFFu) != 0x2062) return 0;
        GameMessage answer(0x2061, nullptr);
        return g_Message.Message(m_pEngineObject, m->from, &answer, sizeof answer, 2);
    }
};

TEST_F(MissileTest, AFireArrowSetsWhatItHitsAlightWhereItStruck) {
    g_QFLGlobals.m_ClassCounter.iBurnFX = 0;
    Texture* wood = g_Texturedb.CreateUniqueTexture(8, 8, 32, 0, nullptr);
    wood->SetClassTemplate(Own(kMaterial));
    SetParam(Own(kArrow), MissileDef::DamageEffect, Own(kBurn));
    SetParam(Own(kBurn), BurnFXDef::BurnTexture, static_cast<int>(wood->GetID()));
    // A wall across the flight, turned to the shooter.
    StaticModel* wall = quadmesh::QuadMeshModel({{VECTOR3D(-200, -400, -400), VECTOR3D(-200, 400, -400),
                                                  VECTOR3D(-200, 400, 400), VECTOR3D(-200, -400, 400)}},
                                                VECTOR3D(), true);
    Object* o = Place(wall, VECTOR3D(9000, 1000, 30000), Own(kTarget), 600.0f);
    items.push_back(std::make_unique<BurningTarget>(o));
    o->SetQFLObject(items.back().get());
    Model* block = o->GetModel(eIsNotAsync);
    block->GetMaterials().AddTextureNoDuplicates(wood->GetID());
    block->Release(0);

    Missile* m = Shoot(VECTOR3D(4000, 1000, 30000), VECTOR3D(1, 0, 0));
    for (int f = 0; f < 20 && !m->GetEngineObject()->IsDestroyed(); ++f) Frames(1);
    const std::vector<Object*> fires = MadeFrom(Own(kBurn));
    ASSERT_EQ(fires.size(), 1u);
    auto* fire = dynamic_cast<BurnFX*>(fires[0]->GetQFLObject());
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->GetHost(), o);
    EXPECT_EQ(fire->GetAttacker(), launcher);
    EXPECT_EQ(g_QFLGlobals.m_ClassCounter.iBurnFX, 1);
    // The impact, on the face turned to the shooter, in the target's own space.
    EXPECT_NEAR(fire->GetHitPoint().x, -200.0f, 30.0f);
    EXPECT_NEAR(fire->GetHitPoint().y, 0.0f, 1.0f);
    EXPECT_NEAR(fire->GetHitPoint().z, 0.0f, 30.0f);
    EXPECT_GT(fire->GetFlamicles().Count(), 0);
    wood->Release();
    wall->Release();
}

TEST_F(MissileTest, OnlyTheLandscapeTestRunsWithoutObjectCollisionAndTheFloorStopsIt) {
    SetParam(Own(kArrow), MissileDef::DoObjectCollision, 0);
    Target* t = MakeTarget(VECTOR3D(6000, 600, 30000), 200.0f);
    Missile* m = Shoot(VECTOR3D(4000, 1000, 30000), VECTOR3D(1, -0.2f, 0));
    for (int f = 0; f < 30 && !m->GetEngineObject()->IsDestroyed(); ++f) Frames(1);
    EXPECT_TRUE(t->hits.empty()) << "objects are passed through";
    EXPECT_TRUE(m->GetEngineObject()->IsDestroyed());
    EXPECT_NEAR(m->GetEngineObject()->GetPosition().y, 0.0f, 25.0f) << "moved to the floor's impact";
}

// A missile that sticks in goes into the floor's material when its penetration is not below the
// material's density: at 0.5 against 0.8 it explodes; against 0.3 it sticks, pushed on along its
// flight by its radius times ((1 - 0.3) + 0.5) / 4 = 0.3.
TEST_F(MissileTest, AStickInMissileExplodesOnAMaterialDenserThanItsPenetration) {
    SetParam(Own(kArrow), MissileDef::DoObjectCollision, 0);
    SetParam(Own(kArrow), MissileDef::PolyAccurate, 1);
    SetParam(Own(kArrow), MissileDef::StickInFollower, Own(kFollower));
    SetParam(Own(kLevel), LevelPropertiesDef::DefaultMat,
             static_cast<int>(g_Templatedb(Own(kMaterial))->GetTemplateId()));
    g_GameState.SetLevelParams(&g_Templatedb(Own(kLevel))->GetParams());
    const struct {
        float density;
        bool sticks;
    } cases[] = {{0.8f, false}, {0.3f, true}, {0.5f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.density);
        SetParam(Own(kMaterial), StandardMaterialDef::Density, F(c.density));
        Missile* m = Shoot(VECTOR3D(4000, 1000, 30000), VECTOR3D(1, -0.5f, 0));
        for (int f = 0; f < 30 && !m->HasExploded() && m->GetVelocity().Mag2() > 0.0f; ++f) Frames(1);
        EXPECT_EQ(m->HasExploded(), !c.sticks);
        if (c.sticks) {
            EXPECT_EQ(m->GetVelocity().Mag2(), 0.0f) << "stuck in";
            EXPECT_FALSE(m->GetEngineObject()->IsDestroyed());
            EXPECT_LT(m->GetEngineObject()->GetPosition().y, 0.0f) << "pushed into the floor";
        }
    }
    // The push itself: along the segment, the radius times 0.3.
    Missile* m = Shoot(VECTOR3D(4000, 1000, 30000), VECTOR3D(1, 0, 0));
    SetParam(Own(kArrow), MissileDef::Penetration, F(0.5f));
    const VECTOR3D before = m->GetEngineObject()->GetPosition();
    const float radius = m->GetEngineObject()->GetWorldSpaceBSphere().radius;
    m->PositionInPoly(VECTOR3D(0.0f, -300.0f, 400.0f), 0.3f);
    const VECTOR3D moved = m->GetEngineObject()->GetPosition() - before;
    EXPECT_NEAR(moved.y, -0.6f * radius * 0.3f, 0.01f);
    EXPECT_NEAR(moved.z, 0.8f * radius * 0.3f, 0.01f);
}

TEST_F(MissileTest, TheTracerRhythmOfTheBowsShots) {
    SetParam(Own(kArrow), MissileDef::TracerObject, Own(kTracer));
    SetParam(Own(kArrow), MissileDef::DoObjectCollision, 0);
    SetList(Own(kGenerator), ObjectGeneratorDef::Obj, {Own(kArrow)});
    SetParam(Own(kGenerator), ObjectGeneratorDef::LifeTime, F(0.1f));
    SetParam(Own(kBow), RangedWeaponDef::MissileGenerator, Own(kGenerator));
    struct Case {
        int interval;
        std::vector<int> expected;  // tracer shots among the first nine; empty: every third
    };
    const Case cases[] = {{0, {1, 1, 1, 1, 1, 1, 1, 1, 1}}, {-1, {0, 0, 0, 0, 0, 0, 0, 0, 0}}, {2, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        SetParam(Own(kBow), RangedWeaponDef::TracerInterval, c.interval);
        RangedWeapon* bow = MakeItem<RangedWeapon>(Own(kBow), VECTOR3D(4000, 1000, 30000));
        std::vector<int> got;
        for (int shot = 0; shot < 9; ++shot) {
            const size_t before = MadeFrom(Own(kTracer)).size();
            ASSERT_EQ(bow->StartFire(nullptr, nullptr, 1.0f, false, 1.0f), 0);
            got.push_back(static_cast<int>(MadeFrom(Own(kTracer)).size() - before));
        }
        EXPECT_EQ(MadeFrom(Own(kArrow)).size() % 9, 0u) << "one arrow a shot";
        if (!c.expected.empty()) {
            EXPECT_EQ(got, c.expected);
            continue;
        }
        int first = -1;
        for (int i = 0; i < 9; ++i)
            if (got[static_cast<size_t>(i)] && first == -1) first = i;
        ASSERT_GE(first, 0);
        EXPECT_LT(first, 3) << "the first within the first three shots";
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(got[static_cast<size_t>(i)], (i - first) % 3 == 0 && i >= first ? 1 : 0);
    }
}

TEST_F(MissileTest, ASavedMissileKeepsItsFlight) {
    Missile* fresh = Shoot(VECTOR3D(4000, 1000, 30000), VECTOR3D(1, 0, 0));
    testsupport::ExpectSaveRoundTrip(
        *fresh, {
                    SavedField::Int("flags", 0x18),
                    SavedField::Float("age", 1.5f),
                    SavedField::Float("trail timer", 0.25f),
                    SavedField::Link("launcher", launcher).AsNew(),  // a fresh missile has it too
                    SavedField::Int("special-effect count", 0).AsNew(),
                    SavedField::Float("velocity x", 100.0f),
                    SavedField::Float("velocity y", 200.0f),
                    SavedField::Float("velocity z", 300.0f),
                    SavedField::Float("rotation axis x", 0.6f),
                    SavedField::Float("rotation axis y", 0.8f),
                    SavedField::Float("rotation axis z", 0.5f),
                    SavedField::Float("rotation speed", 2.0f),
                    SavedField::Float("gravity", -4263.0f),
                    SavedField::Float("start x", 11.0f),
                    SavedField::Float("start y", 12.0f),
                    SavedField::Float("start z", 13.0f),
                    SavedField::Float("start m00", 0.5f),
                    SavedField::Float("start m01", 0.25f),
                    SavedField::Float("start m02", 0.125f),
                    SavedField::Float("start m10", 0.5f),
                    SavedField::Float("start m11", 0.25f),
                    SavedField::Float("start m12", 0.125f),
                    SavedField::Float("start m20", 0.5f),
                    SavedField::Float("start m21", 0.25f),
                    SavedField::Float("start m22", 0.125f),
                });
    EXPECT_FLOAT_EQ(fresh->GetVelocity().y, 200.0f) << "the velocity is the saved one";
}

// Hundreds of missiles over the floor and among blocks at three frame rates: each ends by
// hitting, by the floor or by expiry, and none is ever found below the floor.
TEST_F(MissileTest, FiveHundredMissilesEndByTheRulesAtEveryFrameRate) {
    SetParam(Own(kArrow), MissileDef::GravityPercent, F(100.0f));
    SetParam(Own(kArrow), MissileDef::LifeTime, F(6.0f));
    for (int b = 0; b < 8; ++b)
        MakeTarget(VECTOR3D(6000.0f + 2500.0f * static_cast<float>(b), 300, 28000), 300.0f);
    for (unsigned int ms : {67u, 33u, 17u}) {
        SCOPED_TRACE(ms);
        std::srand(ms);
        std::vector<Missile*> flying;
        for (int i = 0; i < 500; ++i) {
            const float r1 = static_cast<float>(std::rand() % 1000) / 1000.0f;
            const float r2 = static_cast<float>(std::rand() % 1000) / 1000.0f;
            const VECTOR3D at(3000.0f + 20000.0f * r1, 400.0f + 3000.0f * r2, 24000.0f + 8000.0f * r2);
            const VECTOR3D dir(r2 - 0.5f, 0.3f - r1, r1 - 0.5f);
            flying.push_back(Shoot(at, dir, r1));
        }
        const int frames = static_cast<int>(7000u / ms);
        for (int f = 0; f < frames; ++f) {
            Frames(1, ms);
            for (Missile* m : flying) {
                const VECTOR3D& p = m->GetEngineObject()->GetPosition();
                // Beyond the floor's edge there is nothing to stop it.
                if (m->GetEngineObject()->IsDestroyed() || p.x < 0.0f || p.z < 0.0f || p.x > 32768.0f ||
                    p.z > 32768.0f)
                    continue;
                ASSERT_GE(m->GetEngineObject()->GetPosition().y, -1.0f)
                    << "frame " << f << " start " << m->GetStartPosition().x << " " << m->GetStartPosition().y
                    << " " << m->GetStartPosition().z << " at " << m->GetEngineObject()->GetPosition().x
                    << " " << m->GetEngineObject()->GetPosition().z << " v " << m->GetVelocity().x << " "
                    << m->GetVelocity().y << " " << m->GetVelocity().z << " layer "
                    << m->GetEngineObject()->GetLayerIndex() << " pulse " << m->GetPulseCountdown();
            }
        }
        for (Missile* m : flying) EXPECT_TRUE(m->GetEngineObject()->IsDestroyed());
    }
}

}  // namespace missiletest_cpp
}  // namespace
}  // namespace itemtest
