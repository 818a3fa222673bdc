// Decals over the collide tests' floor: the fit of a decal quad on a host's polygon and on the
// landscape (the turns an edge permits, the fallback size, the coplanar neighbour), the world
// frame, the collections that gather, age and cull decals, and the one-shot throwers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Render/InstanceRenderer.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Effects/Decal.h"
#include "Game/Effects/DecalCollection.h"
#include "Game/Effects/DecalData.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "support/QuadMeshModel.h"
#include "support/Volume.h"

namespace itemtest {
namespace {
namespace decaltest_cpp {

using gametest::F;

enum { kDecal, kCollection, kLevel, kHost, kOther };

constexpr float kSide = 200.0f;  // the decal quad's side: a diagonal of 282.8, half side 100 at scale 1

// A model of the given vertices and polygons (triangles, or quads where four indices are given).
StaticModel* MeshOf(const std::vector<VECTOR3D>& vertices,
                    const std::vector<std::vector<uint16_t>>& polygons) {
    StaticModel* m = g_Modeldb.CreateUniqueStaticModel(nullptr);
    m->AllocateVertices(static_cast<int>(vertices.size()));
    m->AllocatePolygons(static_cast<int>(polygons.size()), false);
    m->SetNumVertices(static_cast<int>(vertices.size()));
    m->SetNumPolygons(static_cast<int>(polygons.size()));
    for (size_t i = 0; i < vertices.size(); ++i) m->GetVertices()[i] = vertices[i];
    for (size_t i = 0; i < polygons.size(); ++i) {
        const std::vector<uint16_t>& p = polygons[i];
        const bool quad = p.size() == 4;
        m->GetPolygons()[i] = {
            {p[0], p[1], p[2], quad ? p[3] : uint16_t(0)}, 0, quad ? POLYGON::kFourVertex : uint16_t(0)};
    }
    m->ComputeBoundingBox();
    m->ComputeBoundingSphere();
    return m;
}

// The decal model: a square of kSide in its x-y plane, corner 0 at the origin.
StaticModel* DecalQuad() {
    return MeshOf(
        {VECTOR3D(0, 0, 0), VECTOR3D(kSide, 0, 0), VECTOR3D(kSide, kSide, 0), VECTOR3D(0, kSide, 0)},
        {{0, 1, 2, 3}});
}

// A flat 4000-unit square in the x-z plane, as one quad or as two triangles sharing a diagonal.
StaticModel* Square(bool triangles) {
    const VECTOR3D a(0, 0, 0), b(4000, 0, 0), c(4000, 0, 4000), d(0, 0, 4000);
    if (triangles) return MeshOf({a, b, c, d}, {{0, 1, 2}, {2, 3, 0}});
    return MeshOf({a, b, c, d}, {{0, 1, 2, 3}});
}

class DecalTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5C, {DecalDef::kClassId, DecalCollectionDef::kClassId, LevelPropertiesDef::kClassId,
                          StaticObjectDef::kClassId, StaticObjectDef::kClassId});
        decal = DecalQuad();
        models.push_back(decal);
        g_Templatedb(Own(kDecal))->SetModelId(decal->GetID());
        SetParam(Own(kDecal), DecalDef::MaxLife, F(5.0f));
        SetLevelParam(LevelPropertiesDef::DecalCollection, Own(kCollection));
        PointLevel();
        Decal::ResetThrottle();
    }
    void TearDown() override {
        DecalCollection::DeleteAllDecals();
        g_GameState.SetLevelParams(nullptr);
        g_ObjectManager.SetCameraObject(nullptr);
        ItemFixture::TearDown();
    }
    // The level's parameters, as the game state reads them; the rows move as objects are placed.
    void PointLevel() { g_GameState.SetLevelParams(&g_Templatedb(Own(kLevel))->GetParams()); }
    void SetLevelParam(int index, int value) {
        SetParam(Own(kLevel), index, value);
        PointLevel();
    }
    // A host of the given model at `at`.
    Object* Host(StaticModel* model, const VECTOR3D& at, int row = -1) {
        models.push_back(model);
        Object* o = Place(model, at, row < 0 ? Own(kHost) : row, model->GetBoundingSphere().radius);
        PointLevel();
        return o;
    }
    DecalData* Fit(Model* target, const VECTOR3D& at, float scale, float fallback, int polygon = 0) {
        return DecalData::Create(decal, target, SimpleFrame(), polygon, at, scale, fallback, -1, nullptr,
                                 nullptr, nullptr);
    }
    std::vector<DecalCollection*> Listed() {
        std::vector<DecalCollection*> out;
        for (int i = 0; i < DecalCollection::NumListed(); ++i)
            if (DecalCollection* c = DecalCollection::Get(DecalCollection::GetListed(i))) out.push_back(c);
        return out;
    }

    StaticModel* decal = nullptr;
};

TEST_F(DecalTest, TheFitKeepsTheQuadOnItsSurfaceOrFallsBackToTheSmallerSize) {
    StaticModel* quad = Square(false);
    StaticModel* split = Square(true);
    // A neighbour bent 10 degrees up along the quad's far edge x = 4000.
    StaticModel* bent = MeshOf({VECTOR3D(0, 0, 0), VECTOR3D(4000, 0, 0), VECTOR3D(4000, 0, 4000),
                                VECTOR3D(0, 0, 4000), VECTOR3D(8000, 700, 0), VECTOR3D(8000, 700, 4000)},
                               {{0, 1, 2, 3}, {1, 4, 5, 2}});
    for (Model* m : {static_cast<Model*>(quad), static_cast<Model*>(split), static_cast<Model*>(bent)})
        models.push_back(static_cast<StaticModel*>(m));
    struct Case {
        const char* what;
        Model* target;
        VECTOR3D at;
        float fallback;
        float scale;  // of the decal made; 0: none
    };
    const Case cases[] = {
        {"in the middle", quad, VECTOR3D(2000, 0, 2000), 0.5f, 1.0f},
        {"closer to an edge than its half side: the fallback size", quad, VECTOR3D(3910, 0, 2000), 0.5f,
         0.5f},
        {"no fallback", quad, VECTOR3D(3910, 0, 2000), 0.0f, 0.0f},
        {"closer than the fallback's half side", quad, VECTOR3D(3960, 0, 2000), 0.5f, 0.0f},
        {"across the shared diagonal of two coplanar triangles", split, VECTOR3D(2000, 0, 2010), 0.0f, 1.0f},
        {"across an edge to a bent neighbour", bent, VECTOR3D(3910, 0, 2000), 0.0f, 0.0f},
        {"a bent neighbour, with the fallback", bent, VECTOR3D(3910, 0, 2000), 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecalData* d = Fit(c.target, c.at, 1.0f, c.fallback);
        if (c.scale == 0.0f) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        ASSERT_EQ(d, &DecalData::s_ddNew) << "the one record of the last fit";
        EXPECT_EQ(d->scale, c.scale);
        EXPECT_EQ(d->polygon, 0);
        // The first edge runs along x from vertex 0; the normal of the winding points down, so
        // the plane's second axis runs along -z.
        EXPECT_NEAR(d->u, c.at.x, 0.01f);
        EXPECT_NEAR(std::fabs(d->v), c.at.z, 0.01f);
    }
}

// d = 120 from one edge, between the half side (100) and the half diagonal (141.4): the turn,
// modulo a quarter turn, stays within pi/4 - acos(120 / 141.4) of the edge's direction.
TEST_F(DecalTest, AnEdgeWithinReachLimitsTheTurnModuloAQuarterTurn) {
    StaticModel* quad = Square(false);
    models.push_back(quad);
    const float h1 = std::sqrt(2.0f) * kSide * 0.5f;
    const float kappa = 0.78539813f - std::acos(120.0f / h1);
    float widest = 0.0f, free = 0.0f;
    for (int seed = 1; seed <= 200; ++seed) {
        std::srand(static_cast<unsigned>(seed));
        DecalData* near = Fit(quad, VECTOR3D(3880, 0, 2000), 1.0f, 0.0f);
        ASSERT_NE(near, nullptr);
        const float turn = std::remainder(near->angle, 1.5707963f);
        EXPECT_LE(std::fabs(turn), kappa + 1e-4f) << seed;
        widest = std::fmax(widest, std::fabs(turn));
        DecalData* middle = Fit(quad, VECTOR3D(2000, 0, 2000), 1.0f, 0.0f);
        free = std::fmax(free, std::fabs(std::remainder(middle->angle, 1.5707963f)));
    }
    EXPECT_GT(widest, kappa * 0.8f) << "the permitted range is used";
    EXPECT_GT(free, 0.7f) << "far from every edge any turn is permitted";
}

TEST_F(DecalTest, ALandscapeDecalFitsOverTheFloorAndSitsAboveIt) {
    const VECTOR3D at(10000, 0, 9000);
    DecalData* d = DecalData::Create(decal->GetID(), 0, at, 2.0f, 1.0f);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->polygon, 0);
    EXPECT_FLOAT_EQ(d->u, 10000.0f);
    EXPECT_FLOAT_EQ(d->v, 9000.0f);
    EXPECT_EQ(d->scale, 2.0f);
    SimpleFrame f;
    d->ComputeWorldFrame(f, 0);
    EXPECT_NEAR(f.position.x, 10000.0f, 0.01f);
    EXPECT_NEAR(f.position.z, 9000.0f, 0.01f);
    EXPECT_NEAR(f.position.y, 10.0f, 0.01f) << "5 times the scale above the ground";
    EXPECT_NEAR(f.GetAxis(2).y, -2.0f, 1e-4f) << "the normal axis into the ground, scaled";
    EXPECT_NEAR(f.GetAxis(0).Mag(), 2.0f, 1e-3f);
    EXPECT_NEAR(f.GetAxis(0).Dot(f.GetAxis(1)), 0.0f, 1e-3f);
    // The element edge at x = 10240 is 240 away: within the decal at scale 2 (half side 200)
    // and carried by the next element.
    EXPECT_NE(DecalData::Create(decal->GetID(), 0, VECTOR3D(10040, 0, 9000), 2.0f, 0.0f), nullptr);
    EXPECT_EQ(DecalData::Create(decal->GetID(), 5, at, 2.0f, 1.0f), nullptr) << "no such layer";
}

TEST_F(DecalTest, CollectionsGatherDecalsPerHostAndModelAndFollowTheirHost) {
    Object* host = Host(Square(false), VECTOR3D(6000, 1000, 6000));
    Object* other = Host(Square(false), VECTOR3D(6000, 1000, 16000), Own(kOther));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(DecalCollection::AddDecal(host, 0, VECTOR3D(6500.0f + 250.0f * i, 1000, 8000), Own(kDecal)),
                  1);
    std::vector<DecalCollection*> listed = Listed();
    ASSERT_EQ(listed.size(), 2u) << "the eleventh decal takes a second collection";
    EXPECT_EQ(listed[0]->NumDecals(), 10);
    EXPECT_EQ(listed[1]->NumDecals(), 1);
    EXPECT_EQ(listed[0]->GetHost(), host);
    EXPECT_EQ(listed[0]->GetInstances()->FrameCount(), 10);
    EXPECT_FLOAT_EQ(listed[0]->GetDecal(0).life, 5.0f);
    // The collection's bounds reach its decals.
    const BoundingBox& box = listed[0]->GetEngineObject()->GetBoundingBox();
    EXPECT_GE(box.corner.x + box.edge[0].x, 6500.0f + 250.0f * 9 - 6000.0f - 1.0f);

    EXPECT_EQ(DecalCollection::AddDecal(0, VECTOR3D(3000, 0, 3000), Own(kDecal)), 1);
    EXPECT_EQ(DecalCollection::AddDecal(other, 0, VECTOR3D(6500, 1000, 18000), Own(kDecal)), 1);
    listed = Listed();
    ASSERT_EQ(listed.size(), 4u)
        << "a landscape decal and another host's never join a collection of the first";
    EXPECT_EQ(listed[2]->GetLayer(), 0);
    EXPECT_EQ(listed[2]->GetHost(), nullptr);

    // The host moves: the collection follows it and rebuilds its frames once.
    DecalCollection* c = listed[0];
    Object* co = c->GetEngineObject();
    const SimpleFrame before = *c->GetInstances()->GetFrame(0);
    Move(host, VECTOR3D(6000, 1500, 6000));
    c->Detect();
    EXPECT_EQ(co->GetPosition(), host->GetPosition());
    EXPECT_TRUE(co->GetCallBackManager().IsActive(eCallBackRender));
    c->DoRenderCallBack();
    EXPECT_FALSE(co->GetCallBackManager().IsActive(eCallBackRender)) << "one rebuild";
    EXPECT_NEAR(c->GetInstances()->GetFrame(0)->position.y - before.position.y, 500.0f, 0.01f);

    // A host that changes model takes its collections with it at their next Detect.
    StaticModel* broken = Square(true);
    models.push_back(broken);
    host->ChangeModel(broken->GetID());
    c->Detect();
    EXPECT_TRUE(co->IsDestroyed());
}

TEST_F(DecalTest, DecalsAgeOnlyOverFramesWithoutADetectAndTheLastTakesTheCollection) {
    Object* host = Host(Square(false), VECTOR3D(6000, 1000, 6000));
    ASSERT_EQ(DecalCollection::AddDecal(host, 0, VECTOR3D(7000, 1000, 8000), Own(kDecal)), 1);
    DecalCollection* c = Listed().at(0);
    // Detected every frame: the decal is in view and keeps its life.
    for (int f = 0; f < 60; ++f) {
        Frames(1);
        c->Detect();
    }
    EXPECT_FLOAT_EQ(c->GetDecal(0).life, 5.0f);
    // Out of sight for 3 s: that time comes off at the next Detect.
    Frames(90);
    c->Detect();
    EXPECT_NEAR(c->GetDecal(0).life, 5.0f - 90 * 0.033f, 0.05f);
    EXPECT_FALSE(c->GetEngineObject()->IsDestroyed());
    Frames(90);
    c->Detect();
    EXPECT_TRUE(c->GetEngineObject()->IsDestroyed()) << "no decal left";
}

TEST_F(DecalTest, TooManyCollectionsCullTheFarOnesFromTheNewestUntilAMatch) {
    // Collections beyond 5 lu of the camera are far.
    SetLevelParam(LevelPropertiesDef::MinDecalDist, 5);
    Object* camera = Place(Block(10.0f), VECTOR3D(1000, 500, 1000), Own(kOther), 20.0f);
    PointLevel();
    g_ObjectManager.SetCameraObject(camera);
    std::vector<Object*> hosts;
    // Ten hosts beyond 20 lu from the camera, then one near it, each with a collection.
    for (int i = 0; i < 11; ++i) {
        const bool nearCamera = i == 10;
        const VECTOR3D at = nearCamera
                                ? VECTOR3D(2000, 1000, 2000)
                                : VECTOR3D(2000.0f + 2500.0f * (i % 5), 1000, 24000.0f + 4000.0f * (i / 5));
        hosts.push_back(Host(Square(false), at));
        ASSERT_EQ(DecalCollection::AddDecal(hosts.back(), 0, at + VECTOR3D(1000, 0, 1000), Own(kDecal)), 1);
    }
    ASSERT_EQ(DecalCollection::NumListed(), 11);
    // A request matching the newest returns at once and culls nothing.
    EXPECT_EQ(DecalCollection::AddDecal(hosts[10], 0, VECTOR3D(3200, 1000, 3000), Own(kDecal)), 1);
    EXPECT_EQ(DecalCollection::NumListed(), 11);
    // One for the first host walks from the newest: the far ones that do not match go, until the
    // first host's own collection answers.
    EXPECT_EQ(DecalCollection::AddDecal(hosts[0], 0, VECTOR3D(3200, 1000, 25000), Own(kDecal)), 1);
    const std::vector<DecalCollection*> left = Listed();
    EXPECT_EQ(left.size(), 2u);
    for (DecalCollection* c : left) EXPECT_TRUE(c->GetHost() == hosts[0] || c->GetHost() == hosts[10]);
    EXPECT_EQ(Listed().at(0)->NumDecals() + Listed().at(1)->NumDecals(), 4);
}

TEST_F(DecalTest, BrokenRequestsPlaceNothing) {
    Object* host = Host(Square(false), VECTOR3D(6000, 1000, 6000));
    // A level whose collection parameter names a template of another class.
    SetLevelParam(LevelPropertiesDef::DecalCollection, Own(kOther));
    EXPECT_EQ(DecalCollection::AddDecal(host, 0, VECTOR3D(7000, 1000, 8000), Own(kDecal)), 1);
    EXPECT_EQ(DecalCollection::NumListed(), 0);
    EXPECT_EQ(DecalCollection::GetAssignedCollection(host, -1, decal->GetID()), nullptr);
    for (Object* o : MadeFrom(Own(kOther))) EXPECT_TRUE(o->IsDestroyed()) << "not kept";
    SetLevelParam(LevelPropertiesDef::DecalCollection, Own(kCollection));

    // A polygon the host's model does not have, a template out of range, a character host.
    EXPECT_EQ(DecalCollection::AddDecal(host, 7, VECTOR3D(7000, 1000, 8000), Own(kDecal)), 1);
    EXPECT_EQ(DecalCollection::NumListed(), 0);
    EXPECT_EQ(DecalCollection::AddDecal(host, 0, VECTOR3D(7000, 1000, 8000), 60000), 0);
    EXPECT_EQ(DecalCollection::AddDecal(host, 0, VECTOR3D(7000, 1000, 8000), Own(kHost)), 0)
        << "not a decal template";

    // A decal whose polygon the host's model loses is dropped at the next rebuild.
    ASSERT_EQ(DecalCollection::AddDecal(host, 0, VECTOR3D(7000, 1000, 8000), Own(kDecal)), 1);
    DecalCollection* c = Listed().at(0);
    Model* m = host->GetModel(0);
    m->SetNumPolygons(0);
    c->DoRenderCallBack();
    m->SetNumPolygons(1);
    m->Release(0);
    EXPECT_EQ(c->NumDecals(), 0);
    EXPECT_EQ(c->GetInstances()->FrameCount(), 0);
}

// Seven throwers in one frame: six throw, the seventh in the next frame; a thrower whose decal
// model has not loaded waits.
TEST_F(DecalTest, SixThrowersThrowAFrameAndALoadingOneWaits) {
    std::vector<Object*> throwers;
    for (int i = 0; i < 7; ++i) {
        SimpleFrame f;
        f.position = VECTOR3D(3000.0f + 1000.0f * i, 3000, 3000);
        f.SetAxis(1, VECTOR3D(0, 0, -1));
        f.SetAxis(2, VECTOR3D(0, 1, 0));  // its -z points down
        Object* o = g_ObjectManager.SpawnObject(nullptr, &f, nullptr, Own(kDecal));
        ASSERT_NE(o, nullptr);
        ASSERT_NE(dynamic_cast<Decal*>(o->GetQFLObject()), nullptr);
        EXPECT_FALSE(o->IsVisible());
        throwers.push_back(o);
    }
    auto frame = [&] {
        g_GameState.IncrementUniqueNumber();
        for (Object* o : throwers)
            if (!o->IsDestroyed()) o->GetQFLObject()->Run();
    };
    frame();
    int gone = 0;
    for (Object* o : throwers) gone += o->IsDestroyed() ? 1 : 0;
    EXPECT_EQ(gone, 6);
    ASSERT_EQ(Listed().size(), 1u);
    EXPECT_EQ(Listed()[0]->GetLayer(), 0);
    EXPECT_EQ(Listed()[0]->NumDecals(), 6);
    frame();
    EXPECT_TRUE(throwers[6]->IsDestroyed());
    EXPECT_EQ(Listed()[0]->NumDecals(), 7);

    // No model yet: it stays and throws once the model has come.
    SimpleFrame f;
    f.position = VECTOR3D(4000, 3000, 12000);
    f.SetAxis(1, VECTOR3D(0, 0, -1));
    f.SetAxis(2, VECTOR3D(0, 1, 0));
    auto* loading = static_cast<Model*>(g_Modeldb.CreateUniqueDataUnit(eDataTypeModel));
    ASSERT_FALSE(loading->IsValid());
    g_Templatedb(Own(kDecal))->SetModelId(loading->GetID());
    Object* waiting = g_ObjectManager.SpawnObject(nullptr, &f, nullptr, Own(kDecal));
    g_Templatedb(Own(kDecal))->SetModelId(decal->GetID());
    throwers = {waiting};
    frame();
    frame();
    EXPECT_FALSE(waiting->IsDestroyed());
    loading->DataUnit::Validate();
    frame();
    EXPECT_TRUE(waiting->IsDestroyed());
    EXPECT_EQ(Listed()[0]->NumDecals(), 8);
    loading->Release(0);
}

// A minute of impacts: six throwers a frame over the floor and a crate. Collections are drawn (and
// detected) once a second, so their decals age; far ones are culled once more than ten are listed.
// No decal frame holds a NaN and the collections stay few.
TEST_F(DecalTest, AMinuteOfSixThrowsAFrameKeepsTheCollectionsFewAndTheirFramesFinite) {
    SetParam(Own(kDecal), DecalDef::MaxScale, F(1.5f));
    SetLevelParam(LevelPropertiesDef::MinDecalDist, 6);
    Object* crate = Host(Square(true), VECTOR3D(14000, 600, 14000));
    Object* camera = Place(Block(10.0f), VECTOR3D(16000, 3000, 16000), Own(kOther), 20.0f);
    PointLevel();
    g_ObjectManager.SetCameraObject(camera);
    const int frames = testsupport::VolumeTurns(60 * 30);
    int most = 0, thrown = 0;
    unsigned seed = 11;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xFFFF) / 65536.0f;
    };
    for (int f = 0; f < frames; ++f) {
        g_GameState.IncrementUniqueNumber();
        for (int i = 0; i < 6; ++i) {
            SimpleFrame at;
            at.position = VECTOR3D(2000.0f + 28000.0f * next(), 3000, 2000.0f + 28000.0f * next());
            if (i == 0)
                at.position = VECTOR3D(14000.0f + 3800.0f * next(), 3000, 14000.0f + 3800.0f * next());
            at.SetAxis(1, VECTOR3D(0, 0, -1));
            at.SetAxis(2, VECTOR3D(0, 1, 0));
            if (Object* o = g_ObjectManager.SpawnObject(nullptr, &at, nullptr, Own(kDecal))) {
                o->GetQFLObject()->Run();
                thrown += o->IsDestroyed() ? 1 : 0;
            }
        }
        playertest::g_uiNow += 33;
        g_GameState.UpdateTime();
        if (f % 30 == 0) {
            for (DecalCollection* c : Listed()) {
                c->Detect();
                if (c->GetEngineObject()->IsDestroyed()) continue;
                c->DoRenderCallBack();
                for (int k = 0; k < c->GetInstances()->FrameCount(); ++k) {
                    const SimpleFrame& d = *c->GetInstances()->GetFrame(k);
                    for (int a = 0; a < 3; ++a) ASSERT_TRUE(std::isfinite(d.GetAxis(a).Mag2()));
                    ASSERT_TRUE(std::isfinite(d.position.Mag2()));
                }
            }
            // What the object manager destroyed goes now, as between its frames.
            for (Object* o : MadeFrom(Own(kDecal)))
                if (o->IsDestroyed()) {
                    g_ObjectManager.RemoveFromDestroyQueue(o);
                    g_Land.DisassociateObjectFromLayers(o);
                    g_ObjectManager.FreeObject(o);
                }
        }
        most = std::max(most, DecalCollection::NumListed());
    }
    EXPECT_EQ(thrown, 6 * frames) << "six a frame throw";
    // 180 decals a second, ten a collection and five seconds' life would leave some 90 listed
    // without the cull; a request that matches the newest culls nothing, so a few more than ten
    // stay listed.
    EXPECT_LE(most, 30) << "culled once more than ten are listed";
    EXPECT_GT(DecalCollection::NumCollections(), 0);
    (void)crate;
}

}  // namespace decaltest_cpp
}  // namespace
}  // namespace itemtest
