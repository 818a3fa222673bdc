// Objects with models: lazy set-up, model changes, cached world bounds and placement, over models
// and characters written by the content tools and loaded through the real loader.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "Engine/Anim/AnimTestSupport.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Model/ModelTestSupport.h"
#include "Engine/World/ObjectManager.h"

namespace {
namespace objectmodeltest_cpp {

using animtest::Id;

constexpr uint16_t kHero = 1, kCrate = 2, kCloth = 3, kNear = 4, kFar = 5, kSharedNear = 6, kSharedFar = 7;
// Holds the 3 x 2 grid and the 1 x 1 one.
constexpr std::array<float, 4> kChainSphere = {0.375f, 0.0f, 0.25f, 0.5f};

tools::ModelUnitResources Static(const std::string& name, uint16_t lower = 0, uint16_t higher = 0, int w = 3,
                                 int d = 2, std::array<float, 4> sphere = {}) {
    tools::ModelUnitResources res;
    tools::StaticModelOptions o;
    o.lower = lower;
    o.higher = higher;
    o.sphere = sphere;
    std::string error;
    EXPECT_TRUE(tools::BuildStaticModel(modeltest::Grid(w, d, name), o, &res, &error)) << error;
    return res;
}

class ObjectModelTest : public animtest::AnimFixture {
protected:
    void SetUp() override {
        animtest::AnimFixture::SetUp();
        tools::ModelUnitResources cloth = Static("flag");
        cloth.resources.emplace_back(tools::kModelClothType,
                                     tools::EncodeModelCloth(modeltest::SmallCloth()));
        Write({{kHero, animtest::CharacterUnit(animtest::Skeleton(7))},
               {kCrate, Static("crate")},
               {kCloth, cloth},
               {kNear, Static("near", kFar)},
               {kFar, Static("far", 0, kNear, 1, 1)},
               {kSharedNear, Static("near", kSharedFar, 0, 3, 2, kChainSphere)},
               {kSharedFar, Static("far", 0, kSharedNear, 1, 1, kChainSphere)}},
              {});
    }
    void TearDown() override {
        for (auto& o : m_Objects) o->Free();
        animtest::AnimFixture::TearDown();
    }

    Object* NewObject(uint16_t unit) {
        m_Objects.emplace_back(new Object);
        Object* o = m_Objects.back().get();
        if (unit) o->SetModelID(Id(unit));
        o->SetFlags(Object::kVisible);
        return o;
    }
    static void Release(Model* m) {
        if (m) m->Release(0);
    }
};

void ExpectNear(const VECTOR3D& a, const VECTOR3D& b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// ---- Models -------------------------------------------------------------------------------------

TEST_F(ObjectModelTest, FirstGetModelSetsUpOnceAndMakesTheActorOfACharacter) {
    Object* hero = NewObject(kHero);
    EXPECT_FALSE(hero->IsModelSetUp());
    Model* m = hero->GetModel(eIsNotAsync);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(hero->IsModelSetUp());
    ASSERT_NE(hero->GetActor(), nullptr);
    Actor* actor = hero->GetActor();
    EXPECT_TRUE(actor->IsCharacterSetUp());
    EXPECT_TRUE(hero->HasLODs() == (static_cast<Character*>(m)->GetNumLODs() >= 2));
    Model* again = hero->GetModel(eIsNotAsync);
    EXPECT_EQ(hero->GetActor(), actor);  // not set up twice
    Release(again);

    // To a static model the actor goes; back to the character one is made and bound.
    hero->ChangeModel(Id(kCrate));
    Release(hero->GetModel(eIsNotAsync));
    EXPECT_EQ(hero->GetActor(), nullptr);
    Model* crate = hero->GetModel(eIsNotAsync);
    hero->ChangeModel(m, false);
    ASSERT_NE(hero->GetActor(), nullptr);
    EXPECT_EQ(hero->GetActor()->GetObject(), hero);
    EXPECT_EQ(hero->GetModelID(), m->GetID());
    // FreeModel without `all` keeps the actor.
    hero->FreeModel(false, false);
    EXPECT_NE(hero->GetActor(), nullptr);
    EXPECT_FALSE(hero->IsModelSetUp());
    EXPECT_EQ(hero->GetModelID(), 0u);
    Release(crate);
    Release(m);
}

TEST_F(ObjectModelTest, MissingAndFailedModelsAreDropped) {
    Object* o = NewObject(0);
    EXPECT_EQ(o->GetModel(eIsNotAsync), nullptr);
    o->SetModelID(0x1234);  // a run-time copy that no longer exists
    ErrorSink::Clear();
    EXPECT_EQ(o->GetModel(eIsNotAsync), nullptr);
    EXPECT_EQ(o->GetModelID(), 0u);
    o->SetModelID(Id(77));  // not in the database
    EXPECT_EQ(o->GetModel(eIsNotAsync), nullptr);
    EXPECT_EQ(o->GetModelID(), 0u);
}

TEST_F(ObjectModelTest, LevelsOfDetailOfAStaticChain) {
    Object* o = NewObject(kNear);
    Model* m = o->GetModel(eIsNotAsync);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(o->HasLODs());
    Model* low = o->GetModelLowestLOD(eIsNotAsync);
    Model* high = o->GetModelHighestLOD(eIsNotAsync);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(low->GetID(), Id(kFar));
    EXPECT_EQ(high->GetID(), Id(kNear));
    EXPECT_TRUE(o->IsModelCached());
    // A character has no static chain.
    Object* hero = NewObject(kHero);
    EXPECT_EQ(hero->GetModelLowestLOD(eIsNotAsync), nullptr);

    // A level change without relinking reports a moved sphere of a landscape-linked object.
    o->SetIsAssociatedToLandscape(true);
    o->SetPreMoved(true);
    ErrorSink::Clear();
    o->ChangeModel(low, false);
    Release(o->GetModel(eIsNotAsync));
    EXPECT_EQ(animtest::CountErrors("LOD bounding mismatch"), 1);
    Release(low);
    Release(high);
    Release(m);

    // Levels that share one sphere switch both ways without a report.
    Object* shared = NewObject(kSharedNear);
    m = shared->GetModel(eIsNotAsync);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetBoundingSphere().center.x, 0.375f * 2048.0f);
    EXPECT_EQ(m->GetBoundingSphere().radius, 0.5f * 2048.0f);
    low = shared->GetModelLowestLOD(eIsNotAsync);
    high = shared->GetModelHighestLOD(eIsNotAsync);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    shared->SetIsAssociatedToLandscape(true);
    shared->SetPreMoved(true);
    ErrorSink::Clear();
    shared->ChangeModel(low, false);
    Release(shared->GetModel(eIsNotAsync));
    shared->ChangeModel(high, false);
    Release(shared->GetModel(eIsNotAsync));
    EXPECT_EQ(animtest::CountErrors("LOD bounding mismatch"), 0);
    Release(low);
    Release(high);
    Release(m);
}

// A given sphere must hold the mesh, and a sphere tree gives its own root.
TEST_F(ObjectModelTest, AGivenSphereThatMissesAVertexIsRefused) {
    struct Case {
        std::array<float, 4> sphere;
        bool withTree;
        const char* refusal;
    };
    for (const Case& c : {Case{{0.375f, 0.0f, 0.25f, 0.46f}, false, nullptr},
                          Case{{0.375f, 0.0f, 0.25f, 0.4f}, false, "the sphere does not hold vertex 1"},
                          Case{{0.375f, 0.0f, 0.25f, 0.5f}, true, "a sphere tree's root is its sphere"}}) {
        SCOPED_TRACE(c.sphere[3]);
        tools::StaticModelOptions o;
        o.sphere = c.sphere;
        if (c.withTree) o.spheres = {{0, 0, 0, 1}};
        tools::ModelUnitResources res;
        std::string error;
        EXPECT_EQ(tools::BuildStaticModel(modeltest::Grid(3, 2, "grid"), o, &res, &error),
                  c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_EQ(error, std::string("grid: ") + c.refusal);
        }
    }
}

TEST_F(ObjectModelTest, ClothModelsBecomeUniqueCopiesWithTheirOwnVertices) {
    Object* a = NewObject(kCloth);
    Object* b = NewObject(kCloth);
    Release(a->GetModel(eIsNotAsync));  // sets the object up on its own copy
    Release(b->GetModel(eIsNotAsync));
    Model* ma = a->GetModel(eIsNotAsync);
    Model* mb = b->GetModel(eIsNotAsync);
    ASSERT_NE(ma, nullptr);
    ASSERT_NE(mb, nullptr);
    EXPECT_TRUE(a->IsModelUnique());
    EXPECT_NE(a->GetModelID(), b->GetModelID());
    EXPECT_LT(a->GetModelID(), 0x10000u);
    EXPECT_NE(ma->GetVertices(), mb->GetVertices());
    EXPECT_TRUE(ma->AreVerticesUnique());
    Release(ma);
    Release(mb);
    a->FreeModel(true, true);
    EXPECT_FALSE(a->IsModelUnique());
}

TEST_F(ObjectModelTest, CullModeGivenByTheOwnerIsKept) {
    Object* o = NewObject(kCrate);
    o->SetCullDistance(3u << 28, 500.0f);
    Release(o->GetModel(eIsNotAsync));
    EXPECT_EQ(o->GetCullMode(), 3u);
    EXPECT_EQ(o->GetCullDistance(), 500.0f);
    Object* auto_ = NewObject(kCrate);
    Release(auto_->GetModel(eIsNotAsync));
    EXPECT_EQ(auto_->GetCullMode(), 1u);
}

TEST_F(ObjectModelTest, ChangeModelToNoneTakesALinkedObjectOutForGood) {
    Object* o = NewObject(kCrate);
    Release(o->GetModel(eIsNotAsync));
    o->SetIsAssociatedToLandscape(true);
    ServiceTrace::Start();
    o->ChangeModel(DataUnitID{0});
    ServiceTrace::Stop();
    int removed = 0, added = 0;
    for (const std::string& e : ServiceTrace::Entries()) {
        removed += e.rfind("ObjectManager::RemoveObjectFromWorld", 0) == 0;
        added += e.rfind("ObjectManager::AddObjectToWorld", 0) == 0;
    }
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(o->GetModelID(), 0u);
}

TEST_F(ObjectModelTest, MeshPointersOfAStaticModelHoldAReferenceUntilReleased) {
    Object* o = NewObject(kCrate);
    Model* m = o->GetModel(eIsNotAsync);
    const int refs = m->GetReferenceCount();
    POLYGON* p;
    VECTOR3D* v;
    POLYGONUV* uv;
    int np, nv;
    o->GetMeshPointers(&p, &np, &v, &nv, &uv, false);
    EXPECT_EQ(np, m->GetNumPolygons());
    EXPECT_EQ(nv, m->GetNumVertices());
    EXPECT_EQ(m->GetReferenceCount(), refs + 2);
    o->ReleaseMeshPointers();
    EXPECT_EQ(m->GetReferenceCount(), refs);
    EXPECT_EQ(o->GetLightingArraySize(),
              o->GetLightingMode() == 0 ? 0 : (o->GetLightingMode() & 0x100 ? 1 : nv));
    Release(m);
}

// ---- Bounding volumes ------------------------------------------------------------------------------

TEST_F(ObjectModelTest, AnObjectWithoutAModelIsBoundedByItsPosition) {
    Object* o = NewObject(0);
    o->SetPosition(VECTOR3D(5, 6, 7));
    o->Moved();
    const BoundingSphere s = o->GetWorldSpaceBSphere();
    ExpectNear(s.center, VECTOR3D(5, 6, 7));
    EXPECT_EQ(s.radius, 0.0f);
    const BoundingBox b = o->GetWorldSpaceBoundingBox();
    ExpectNear(b.corner, VECTOR3D(5, 6, 7));
    const BoundingSphere local = o->GetBoundingSphere();
    ExpectNear(local.center, VECTOR3D(0, 0, 0));
    EXPECT_EQ(local.radius, 0.0f);
}

TEST_F(ObjectModelTest, TemplateVolumesStandInUntilTheModelIsSetUp) {
    Object* o = NewObject(kCrate);  // not set up: GetModel was never called
    const BoundingSphere tmpl(VECTOR3D(1, 2, 3), 4.0f);
    o->SetBoundingSphere(&tmpl);
    o->SetPosition(VECTOR3D(100, 0, 0));
    const BoundingSphere s = o->GetWorldSpaceBSphere();
    ExpectNear(s.center, VECTOR3D(101, 2, 3));
    EXPECT_FLOAT_EQ(s.radius, 4.0f);
    EXPECT_EQ(o->UpdateWorldSpaceBoundingSphere(), 0);
}

TEST_F(ObjectModelTest, WorldSphereIsCachedUntilMovedAndAutoCullFollowsTheRadius) {
    Object* o = NewObject(kCrate);
    Model* m = o->GetModel(eIsNotAsync);
    const BoundingSphere ms = m->GetBoundingSphere();
    ASSERT_GT(ms.radius, 0.0f);
    o->SetPosition(VECTOR3D(10, 0, 0));
    o->Moved();
    const BoundingSphere first = o->GetWorldSpaceBSphere();
    ExpectNear(first.center, ms.center + VECTOR3D(10, 0, 0));
    o->SetPosition(VECTOR3D(20, 0, 0));  // no Moved: the cache answers
    ExpectNear(o->GetWorldSpaceBSphere().center, first.center);
    o->Moved();
    ExpectNear(o->GetWorldSpaceBSphere().center, ms.center + VECTOR3D(20, 0, 0));

    // World radius 2 gives the automatic cull distance 141.42136.
    o->GetFrameDirty().Scale(2.0f / ms.radius);
    o->Moved();
    EXPECT_FLOAT_EQ(o->GetWorldSpaceRadius(), 2.0f);
    EXPECT_NEAR(o->GetCullDistance(), 141.42136f, 1e-3f);
    Release(m);
}

TEST_F(ObjectModelTest, SphereIntersectionTestsXAndZFirst) {
    struct Case {
        VECTOR3D offset;
        float r1, r2;
        bool hit;
    };
    const Case cases[] = {
        {{10, 0, 0}, 4, 5, false},  // early test rejects
        {{6, 6, 6}, 4, 3, false},   // early passes, 108 > 49
        {{0, 20, 0}, 4, 5, false},  // early passes, 400 > 81
        {{3, 3, 3}, 4, 2, true},
    };
    Object* o = NewObject(0);
    for (const Case& c : cases) {
        o->SetModelID(0);
        o->Moved();
        BoundingSphere mine(VECTOR3D(0, 0, 0), c.r1);
        o->SetBoundingSphere(&mine);
        o->MarkBoundingAsCached();  // the set sphere, turned into world space in place
        EXPECT_EQ(o->DoesWorldSpaceBSphereIntersect(BoundingSphere(c.offset, c.r2)), c.hit)
            << c.offset.x << " " << c.offset.y << " " << c.offset.z;
    }
}

TEST_F(ObjectModelTest, TenThousandQueriesWithMovesMatchRecomputation) {
    Object* o = NewObject(kCrate);
    Model* m = o->GetModel(eIsNotAsync);
    const BoundingSphere ms = m->GetBoundingSphere();
    const BoundingBox mb = m->GetBoundingBox();
    std::srand(31);
    auto rnd = [] {
        return static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX) * 200.0f - 100.0f;
    };
    int mismatches = 0;
    for (int i = 0; i < 10000; ++i) {
        if (i % 3 == 0) {
            Frame f;
            f.SetRotationAngles(rnd() * 0.01f, rnd() * 0.01f, rnd() * 0.01f);
            f.position = VECTOR3D(rnd(), rnd(), rnd());
            if (i % 7 == 0) f.Scale(1.5f);
            o->SetFrame(f);
            o->Moved();
        }
        BoundingSphere want;
        o->TransformSphereToWorld(want, ms);
        BoundingBox wantBox;
        wantBox.SetTransform(o->GetFrame(), mb);
        const BoundingSphere& got = (i & 1) ? o->GetWorldSpaceBSphere() : o->GetWorldSpaceBSphereFast();
        const BoundingBox& box = o->GetWorldSpaceBoundingBox();
        if (std::fabs(got.center.x - want.center.x) > 1e-3f || std::fabs(got.radius - want.radius) > 1e-3f ||
            std::fabs(box.corner.y - wantBox.corner.y) > 1e-3f ||
            std::fabs(box.edge[2].z - wantBox.edge[2].z) > 1e-3f)
            ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    Release(m);
}

// A plain object's world box is its model's; a class with a box of its own keeps its own, though
// its model is set up as well.
TEST_F(ObjectModelTest, WorldBoxIsTheModelsUnlessTheClassHasItsOwn) {
    struct OwnBox : Object {
        BoundingBox own{VECTOR3D(-1, -2, -3), VECTOR3D(2, 0, 0), VECTOR3D(0, 4, 0), VECTOR3D(0, 0, 6)};
        const BoundingBox& GetStaticBoundingBox() override { return own; }
    };
    Object* plain = NewObject(kCrate);
    m_Objects.emplace_back(new OwnBox);
    Object* boxed = m_Objects.back().get();
    boxed->SetModelID(Id(kCrate));
    Model* m = plain->GetModel(eIsNotAsync);
    Release(boxed->GetModel(eIsNotAsync));
    for (Object* o : {plain, boxed}) {
        o->SetPosition(VECTOR3D(100, 0, 0));
        o->Moved();
    }
    const BoundingBox want = m->GetBoundingBox();
    ExpectNear(plain->GetWorldSpaceBoundingBox().corner, want.corner + VECTOR3D(100, 0, 0));
    ExpectNear(plain->GetWorldSpaceBoundingBox().edge[1], want.edge[1]);
    ExpectNear(boxed->GetWorldSpaceBoundingBox().corner, VECTOR3D(99, -2, -3));
    ExpectNear(boxed->GetWorldSpaceBoundingBox().edge[2], VECTOR3D(0, 0, 6));
    Release(m);
}

TEST_F(ObjectModelTest, SphereRoundTripsBetweenWorldAndObjectSpace) {
    Object* o = NewObject(0);
    Frame f;
    f.SetRotationAngles(0.3f, 0.7f, -0.2f);
    f.Scale(2.0f, 3.0f, 4.0f);
    f.position = VECTOR3D(5, -2, 9);
    o->SetFrame(f);
    const BoundingSphere s(VECTOR3D(1, 2, 3), 1.5f);
    BoundingSphere w, back;
    o->TransformSphereToWorld(w, s);
    EXPECT_FLOAT_EQ(w.radius, 6.0f);  // the longest axis
    o->TransformSphereToObject(back, w);
    ExpectNear(back.center, s.center);
}

TEST_F(ObjectModelTest, TransformedBoundingNodesAreRegisteredAndFreed) {
    Object* o = NewObject(0);
    BoundingSphere* spheres = o->AllocateTransformedBoundingNodes(3);
    ASSERT_NE(spheres, nullptr);
    EXPECT_EQ(reinterpret_cast<unsigned int*>(spheres), o->GetTransformedNodes() + 3);
    EXPECT_NE(o->GetTransformedSlot(), 0);
    EXPECT_EQ(o->AllocateTransformedBoundingNodes(3), spheres);  // reused
    o->FreeTransformedBoundingNodes();
    EXPECT_EQ(o->GetTransformedNodes(), nullptr);
    EXPECT_EQ(o->GetTransformedSlot(), 0);
    g_pObjectManager->UpdateObjects();  // the emptied entry is skipped
}

// ---- Placement ---------------------------------------------------------------------------------------

class RecordingLand : public Landscape {
public:
    void PreMove(Object*) override { ++pre; }
    void PostMove(Object*) override { ++post; }
    int pre = 0, post = 0;
};

TEST_F(ObjectModelTest, ScaleAboutTheCentreKeepsTheCentreInPlace) {
    Object* o = NewObject(0);
    o->SetPosition(VECTOR3D(10, 0, 0));
    const BoundingSphere instance(VECTOR3D(0, 1, 0), 1.0f);
    o->SetInstanceData(reinterpret_cast<InstanceRenderData*>(o));  // the stored sphere is the object's own
    o->SetBoundingSphere(&instance);
    o->ScaleAboutCenter(2.0f);
    o->SetInstanceData(nullptr);
    ExpectNear(o->GetPosition(), VECTOR3D(10, -1, 0));
    ExpectNear(o->GetFrame().TransformPoint(VECTOR3D(0, 1, 0)), VECTOR3D(10, 1, 0));
}

TEST_F(ObjectModelTest, OrientingToAnUpVector) {
    Object* o = NewObject(0);
    o->OrientToUpVector(VECTOR3D(0, 1, 0), -1.0f);
    ExpectNear(o->GetFrame().GetAxis(1), VECTOR3D(0, 1, 0));
    ExpectNear(o->GetFrame().GetAxis(0), VECTOR3D(1, 0, 0));
    o->OrientToUpVector(VECTOR3D(1, 0, 0), 0.5f);
    ExpectNear(o->GetFrame().GetAxis(1), VECTOR3D(0.7071f, 0.7071f, 0));

    // Keeping the heading, a large rate times the frame's time step clamps the blend at 1.
    Object* k = NewObject(0);
    ASSERT_GT(g_GameState.GetTimeStep(), 0.0f);
    const VECTOR3D up = VECTOR3D(0, 1, 1) * (1.0f / std::sqrt(2.0f));
    k->OrientToUpVectorKeepLevel(up, 1e6f);
    ExpectNear(k->GetFrame().GetAxis(1), up);
    EXPECT_NEAR(k->GetFrame().GetAxis(2).x, 0.0f, 1e-5f);  // forward stays in its vertical plane
}

TEST_F(ObjectModelTest, MovingThroughTheLandscapeAndTestingElements) {
    RecordingLand land;
    Landscape* saved = g_pLand;
    g_pLand = &land;
    Object* o = NewObject(kCrate);
    o->ApplyTranslationAndRotationToFrame(VECTOR3D(0, 0, 0), nullptr);
    EXPECT_EQ(land.pre, 1);
    EXPECT_EQ(land.post, 1);
    g_pLand = saved;

    Release(o->GetModel(eIsNotAsync));
    const BoundingBox b = o->GetStaticBoundingBox();
    // Place the box so that it ends exactly at x = 2048.
    o->SetPosition(VECTOR3D(2048.0f - (b.corner.x + b.edge[0].x), 0, 10.0f - b.corner.z));
    o->Moved();
    EXPECT_TRUE(o->IsOnLandPos(0, 0));
    EXPECT_TRUE(o->IsOnLandPos(1, 0));
    EXPECT_FALSE(o->IsOnLandPos(2, 0));
    EXPECT_FALSE(NewObject(0)->IsOnLandPos(0, 0));
}

}  // namespace objectmodeltest_cpp
}  // namespace
