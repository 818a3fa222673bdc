// Ray queries over the landscape layers and objects, sight tests and the fading of occluders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Engine/Collide/CollideTestSupport.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/Timers.h"
#include "Engine/Math/SimpleFrame.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Nav/LineOfSight.h"
#include "support/GameObjectTestSupport.h"

namespace collidetest {
namespace {
namespace lineofsighttest_cpp {

using LOS = LineOfSight;

unsigned int g_uiNow = 1000;
unsigned int Now() { return g_uiNow; }

// One game frame of the given length on a hand-set clock.
void Step(unsigned int ms) {
    g_uiNow += ms;
    g_GameState.UpdateTime();
}

class LineOfSightTest : public CollideTest {
protected:
    void TearDown() override {
        LOS::AlphaObjs.Destroy();
        SetMillisecondClock(nullptr);
        CollideTest::TearDown();
    }
};

TEST_F(LineOfSightTest, LandscapeRaysNudgeRefuseAndSeeWater) {
    VECTOR3D impact(1, 2, 3);
    int layer = 77;
    // Layer -1: nothing written.
    EXPECT_FALSE(LOS::IntersectRayLandscape(-1, VECTOR3D(1000, 500, 1000), VECTOR3D(0, -1000, 0), &impact,
                                            &layer, 0, nullptr, 0.0f));
    EXPECT_EQ(impact, VECTOR3D(1, 2, 3));
    EXPECT_EQ(layer, 77);
    // Straight down is cast as (6.01, y, 6.01): the flat floor is hit halfway.
    ASSERT_TRUE(LOS::IntersectRayLandscape(0, VECTOR3D(1000, 500, 1000), VECTOR3D(0, -1000, 0), &impact,
                                           &layer, 0, nullptr, 0.0f));
    EXPECT_EQ(layer, 0);
    EXPECT_NEAR(impact.x, 1003.005f, 0.01f);
    EXPECT_NEAR(impact.y, 0.0f, 0.01f);
    // (2, 0, -3) becomes (8, 0, -9): the hit list's copy is nudged too.
    const int water = AddFlat(eLayerWater, 2, 2, 4, 4, 300.0f);
    ASSERT_TRUE(LOS::IntersectRayLandscape(0, VECTOR3D(6000, 1000, 6000), VECTOR3D(2, -2000, -3), &impact,
                                           &layer, 0, nullptr, 0.0f));
    EXPECT_EQ(layer, water);
    EXPECT_NEAR(impact.x, 6000.0f + 8.0f * 0.35f, 0.01f);
    EXPECT_NEAR(impact.z, 6000.0f - 9.0f * 0.35f, 0.01f);
    ASSERT_TRUE(LOS::IntersectRayLandscape(0, VECTOR3D(6000, 1000, 6000), VECTOR3D(2, -2000, -3), &impact,
                                           &layer, LOS::kNoWater, nullptr, 0.0f));
    EXPECT_EQ(layer, 0);
    // Both surfaces, nearest first.
    LOSList list(0, VECTOR3D(6000, 1000, 6000), VECTOR3D(2, -2000, -3), &impact, &layer, 0, 0.0f);
    ASSERT_EQ(list.Count(), 2);
    LayerGraph* e = nullptr;
    ASSERT_TRUE(list.GetEntry(e, 0));
    EXPECT_EQ(e->Layer(), water);
    ASSERT_TRUE(list.GetEntry(e, 1));
    EXPECT_EQ(e->Layer(), 0);
    EXPECT_FALSE(list.GetEntry(e, 2));
    EXPECT_EQ(e, nullptr);
    EXPECT_FALSE(list.GetEntry(e, -1));
}

TEST_F(LineOfSightTest, ObjectsAgainstLayersAndTies) {
    Object* crate = Place(Block(200), VECTOR3D(8000, 400, 8000));
    Object* hit = nullptr;
    int layer = -5;
    VECTOR3D impact;
    // Along x through the crate: the object is nearer than any surface.
    ASSERT_TRUE(LOS::IntersectRayLandscapeObj(0, VECTOR3D(7000, 400, 8000), VECTOR3D(2000, -10, 0), hit,
                                              &impact, &layer, 0, nullptr, 0.0f, VECTOR3D::vZero, 0.0f));
    EXPECT_EQ(hit, crate);
    EXPECT_EQ(layer, -5);
    EXPECT_NEAR(impact.x, 7800.0f, 1.0f);
    // Down onto the floor beside it: the layer; the object pointer stays as the caller set it.
    hit = crate;
    ASSERT_TRUE(LOS::IntersectRayLandscapeObj(0, VECTOR3D(5000, 400, 5000), VECTOR3D(10, -1000, 10), hit,
                                              &impact, &layer, 0, nullptr, 0.0f, VECTOR3D::vZero, 0.0f));
    EXPECT_EQ(layer, 0);
    EXPECT_EQ(hit, crate);
    // Filtered out: the ray goes on to the floor.
    g_Collide.GetFilter().SetTest(worldtest::kDoor, false);
    hit = nullptr;
    EXPECT_TRUE(LOS::IntersectRayLandscapeObj(0, VECTOR3D(7000, 400, 8000), VECTOR3D(3000, -600, 0), hit,
                                              &impact, &layer, 0, nullptr, 0.0f, VECTOR3D::vZero, 0.0f));
    EXPECT_EQ(hit, nullptr);
    g_Collide.GetFilter().RevertToDefaults();
    // A hit list through the crate and the floor, nearest first.
    LOSListObj both(0, VECTOR3D(7000, 400, 8000), VECTOR3D(3000, -600, 0), hit, &impact, &layer, 0, 0.0f);
    ASSERT_EQ(both.Count(), 2);
    const LayerGraph* first = nullptr;
    ASSERT_TRUE(both.GetEntry(first, 0));
    EXPECT_EQ(first->m_iKind, LayerGraph::kObject);
    // Two candidates at exactly the same distance: the later one sorts after.
    LayerGraphList candidates, hits;
    for (int i = 0; i < 2; ++i) {
        LayerGraph& c = candidates[candidates.Add(LayerGraph{})];
        c.m_vEntry = VECTOR3D(5000, 100, 5000);
        c.m_vExit = VECTOR3D(5001, -100, 5001);
        c.m_fDistanceSquared = 10.0f;
        c.m_Target = 0;
        c.m_iKind = LayerGraph::kLayer;
    }
    LayerGraph* best = LOS::ResolveLayerGraphImpactPoints(VECTOR3D(5000, 100, 5000), VECTOR3D(1, -200, 1), 0,
                                                          3.4e38f, &impact, candidates, 0, &hits, 0.0f);
    ASSERT_EQ(best, &candidates[0]);
    ASSERT_EQ(hits.Count(), 2);
    EXPECT_LT(hits[0].m_fDistanceSquared, hits[1].m_fDistanceSquared);
    const float d = hits[0].m_fDistanceSquared;
    EXPECT_FLOAT_EQ(hits[1].m_fDistanceSquared, std::fmax(d + 0.000001f, d * (1.0f + 1.0f / 1048576.0f)));
}

// A crowd moving every frame, some relinked as movers do, some only marked moved, some unlinked
// and linked again; every ray must meet the nearest object a line test of each one finds.
TEST_F(LineOfSightTest, RaysFindObjectsThatMovedBetweenFrames) {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    const int frames = 3;
#else
    const int frames = 20;
#endif
    std::srand(351);
    const auto rand = [](float lo, float hi) {
        return lo + (hi - lo) * (static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX));
    };
    const auto side = [&](float lo, float hi) { return (std::rand() & 1 ? 1.0f : -1.0f) * rand(lo, hi); };
    std::vector<Object*> crowd;
    for (int i = 0; i < 300; ++i)
        crowd.push_back(Place(Block(300), VECTOR3D(rand(1000, 31000), rand(300, 1500), rand(1000, 31000))));
    int found = 0;
    for (int frame = 0; frame < frames; ++frame) {
        NextFrame();
        for (size_t i = 0; i < crowd.size(); ++i) {
            Object* o = crowd[i];
            const VECTOR3D to(rand(1000, 31000), rand(300, 1500), rand(1000, 31000));
            const VECTOR3D near = o->GetPosition() + VECTOR3D(side(0, 400), 0, side(0, 400));
            switch ((i + static_cast<size_t>(frame)) % 4) {
                case 0:
                    Move(o, near);
                    break;
                case 1:  // far, without leaving the list
                    o->SetPosition(to);
                    o->Moved();
                    break;
                case 2:
                    g_Land.DisassociateObjectFromLayers(o);
                    o->SetPosition(to);
                    g_Land.AssociateObjectToLayers(o, 0);
                    break;
                default:
                    break;
            }
        }
        for (int r = 0; r < 200; ++r) {
            const VECTOR3D a(rand(0, 32768), rand(300, 1500), rand(0, 32768));
            const VECTOR3D delta(side(100, 8000), rand(-200, 200), side(100, 8000));
            const float tolerance = r % 5 == 0 ? 40.0f : 0.0f;
            float nearest = 1e30f;
            Object* expected = nullptr;
            for (Object* o : crowd) {
                VECTOR3D p;
                if (g_Collide.DoesObjectBlockLineQFL(o, a, delta, &p, false, tolerance, nullptr, nullptr) ==
                    -1)
                    continue;
                if ((p - a).Mag() < nearest) {
                    nearest = (p - a).Mag();
                    expected = o;
                }
            }
            Object* hit = nullptr;
            VECTOR3D impact;
            const bool any = LOS::IntersectRayLandscapeObj(0, a, delta, hit, &impact, nullptr, 0, nullptr,
                                                           tolerance, VECTOR3D::vZero, 0.0f);
            ASSERT_EQ(any, expected != nullptr) << "frame " << frame << " ray " << r;
            if (!expected) continue;
            ++found;
            ASSERT_NE(hit, nullptr) << "frame " << frame << " ray " << r;
            // Another object than the expected one only where two are met at the same point.
            EXPECT_NEAR((impact - a).Mag(), nearest, 0.05f) << "frame " << frame << " ray " << r;
        }
    }
    EXPECT_GT(found, frames * 40) << "most rays meet someone";
    // The layer's list still holds each of them once, both ways along it.
    std::vector<Object*> forward;
    const LayerLinkNode* last = nullptr;
    for (const LayerLinkNode* n = g_Land.GetLayer(0)->GetLayerObjectList(); n; n = n->m_pNext) {
        EXPECT_EQ(n->m_pPrev, last);
        forward.push_back(n->m_pObject);
        last = n;
    }
    std::vector<Object*> sorted = forward, expected = crowd;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

TEST_F(LineOfSightTest, ShootRayAndSightTests) {
    SimpleFrame frame;
    Object* hit = reinterpret_cast<Object*>(1);
    // A miss goes fifty elements along the ray.
    EXPECT_FALSE(LOS::ShootRay(0, VECTOR3D(1000, 500, 1000), VECTOR3D(100, 0, 0), frame, hit, false, nullptr,
                               nullptr, nullptr, 0));
    EXPECT_EQ(hit, nullptr);
    EXPECT_NEAR(frame.position.x, 1000.0f + 50.0f * 2048.0f, 0.1f);
    g_Collide.GetFilter().RevertToDefaults();

    Object* wall = Place(Block(300), VECTOR3D(8000, 500, 8000), kEmptyRow);
    const VECTOR3D eye(6000, 500, 8000), target(10000, 500, 8000), look(1, 0, 0);
    EXPECT_TRUE(LOS::IsPointVisible(0, eye, eye, look, -1.1f, 0, 0.0f));
    EXPECT_FALSE(LOS::IsPointVisible(-1, eye, eye, look, -1.1f, 0, 0.0f));
    EXPECT_FALSE(LOS::IsPointVisible(0, eye, target, look, -1.1f, 0, 0.0f));
    wall->SetNotCollideable(true);
    EXPECT_TRUE(LOS::IsPointVisible(0, eye, target, look, -1.1f, 0, 0.0f));
    // Exactly behind: -1.0 refuses, -1.1 lets the ray decide.
    EXPECT_FALSE(LOS::IsPointVisible(0, eye, target, VECTOR3D(-1, 0, 0), -1.0f, 0, 0.0f));
    EXPECT_TRUE(LOS::IsPointVisible(0, eye, target, VECTOR3D(-1, 0, 0), -1.1f, 0, 0.0f));
    wall->SetNotCollideable(false);
    // Flag 1 puts the filter's defaults back when the answer is "not visible".
    g_Collide.GetFilter().SetProximity(worldtest::kDoor, true);
    EXPECT_FALSE(LOS::IsPointVisible(0, eye, target, look, -1.1f, LOS::kRevertFilter, 0.0f));
    EXPECT_EQ(g_Collide.GetFilter().GetProximity(worldtest::kDoor), 0);
}

// In sight mode an invisible blocker whose "Can NPCs See Through?" is Yes lets the ray pass. The
// choice is the parameter's own value: the one beside it (SingleLandLink) never decides.
TEST_F(LineOfSightTest, SightPassesInvisibleBlockersThatNpcsSeeThrough) {
    using Def = InvisibleStaticObjectDef;
    ObjectTemplate* row = g_Templatedb(kEmptyRow);
    row->SetClass(Def::kClassId, 2);
    ASSERT_EQ(row->GetParams().AddTemplateParams(Def::kNumParams), 0);
    int* values = row->GetParams().GetBlock()->GetDataPointer();
    Object* blocker = Place(Block(300), VECTOR3D(8000, 500, 8000), kEmptyRow);
    gametest::CollideWithTheGameLibrary();
    const VECTOR3D start(6000, 500, 8000), delta(4000, 0, 0);
    const struct {
        int seeThrough, singleLandLink;
        bool blocks;
    } cases[] = {{0, 0, true}, {0, 1, true}, {1, 0, false}, {1, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "see through " << c.seeThrough << ", single link " << c.singleLandLink);
        for (int i = 0; i < Def::kNumParams; ++i) values[i] = 0;
        values[Def::NPCsSeeThrough] = c.seeThrough;
        values[Def::SingleLandLink] = c.singleLandLink;
        Object* hit = nullptr;
        VECTOR3D impact;
        int layer = -5;
        LOS::IntersectRayLandscapeObj(0, start, delta, hit, &impact, &layer, LOS::kSight, nullptr, 0.0f,
                                      VECTOR3D::vZero, 0.0f);
        EXPECT_EQ(hit, c.blocks ? blocker : nullptr);
        // Outside sight mode the blocker always blocks.
        hit = nullptr;
        LOS::IntersectRayLandscapeObj(0, start, delta, hit, &impact, &layer, 0, nullptr, 0.0f,
                                      VECTOR3D::vZero, 0.0f);
        EXPECT_EQ(hit, blocker);
    }
    g_QFLHandler.Release();
}

TEST_F(LineOfSightTest, OccludersFadeAndComeBack) {
    Object* pillar = Place(Block(100), VECTOR3D(8300, 500, 8000));
    pillar->SetDontOccludeCamera(true);
    pillar->SetAlphaModulate(0.8f);
    const VECTOR3D camera(8100, 500, 8000), hero(10000, 500, 8000);
    Object* hit = nullptr;
    // The pillar's near side is 100 units from the camera: a fifth of 500.
    LOS::IntersectRayLandscapeObj(0, hero, camera - hero, hit, nullptr, nullptr, LOS::kFade, nullptr, 0.0f,
                                  camera, 500.0f);
    EXPECT_EQ(hit, nullptr) << "an occluder is never a candidate";
    ASSERT_EQ(LOS::AlphaObjs.Count(), 1);
    EXPECT_NEAR(pillar->GetAlphaModulate(), 0.8f * 0.2f, 1e-4f);
    // Beyond the fade distance nothing changes.
    LOS::IntersectRayLandscapeObj(0, hero, camera - hero, hit, nullptr, nullptr, LOS::kFade, nullptr, 0.0f,
                                  camera, 100.0f);
    EXPECT_NEAR(pillar->GetAlphaModulate(), 0.8f * 0.2f, 1e-4f);
    // Out of the way: back within one second, the entry gone on the next update.
    SetMillisecondClock(&Now);
    g_GameState.Pause(false, false);
    g_GameState.SetMaxTimeStep(1.0f);
    timers.Reset(true);
    Step(500);
    for (int i = 0; i < 2; ++i) {
        Step(500);
        ASSERT_NEAR(g_GameState.GetTimeStep(), 0.5f, 1e-4f);
        LOS::AlphaObjs.Update();
    }
    EXPECT_FLOAT_EQ(pillar->GetAlphaModulate(), 0.8f);
    EXPECT_EQ(LOS::AlphaObjs.Count(), 1);
    LOS::AlphaObjs.Update();
    EXPECT_EQ(LOS::AlphaObjs.Count(), 0);

    // The handler grows 0, 9, 18, 36; a destroyed object's entry goes without touching anything.
    // The handler is static: its storage outlives a test, so growth is seen from an empty one.
    const bool fresh = LOS::AlphaObjs.Capacity() == 0;
    std::vector<Object*> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back(Place(Ball(10), VECTOR3D(1000.0f + 50.0f * i, 0, 1000)));
        LOS::AlphaObjs.Fade(many.back(), 0.5f);
        if (fresh && i == 0) {
            EXPECT_EQ(LOS::AlphaObjs.Capacity(), 9);
        }
        if (fresh && i == 8) {
            EXPECT_EQ(LOS::AlphaObjs.Capacity(), 18);
        }
    }
    if (fresh) {
        EXPECT_EQ(LOS::AlphaObjs.Capacity(), 36);
    }
    g_Land.DisassociateObjectFromLayers(many[3]);
    many[3]->SetQFLObject(NullQFLObject::Get());
    many[3]->Free();
    Step(100);
    LOS::AlphaObjs.Update();
    EXPECT_EQ(LOS::AlphaObjs.Count(), 19);
}

TEST_F(LineOfSightTest, TerrainGridWalk) {
    LayerIntersectionList list;
    EXPECT_EQ(ClosestIntersectionIndex(&list), 0);
    // A ridge: the floor rises to 3000 along column 5.
    Layer* l = g_Land.GetLayer(0);
    for (int z = 0; z <= 16; ++z) l->SetVertHeight(5, z, 3000.0f);
    l->UpdateBoundingBox();
    const VECTOR3D eye(4096 + 100, 500, 4096 + 100);
    EXPECT_FALSE(LOS::IsPointVisibleThroughTerrain(-1, eye, VECTOR3D(8000, 0, 10), VECTOR3D(1, 0, 0.01f), 0,
                                                   nullptr, false));
    EXPECT_FALSE(LOS::IsPointVisibleThroughTerrain(0, eye, VECTOR3D(8000, 0, 10), VECTOR3D(1, 0, 0.01f), 0,
                                                   nullptr, false));
    EXPECT_TRUE(LOS::IsPointVisibleThroughTerrain(0, VECTOR3D(4196, 5000, 4196), VECTOR3D(8000, 0, 10),
                                                  VECTOR3D(1, 0, 0.01f), 0, nullptr, false));
    // No x boundary with delta.x 0; leaving the landscape is not visible.
    EXPECT_FALSE(LOS::IsPointVisibleThroughTerrain(0, VECTOR3D(4196, 5000, 30000), VECTOR3D(0, 0, 8000),
                                                   VECTOR3D(0.01f, 0, 1), 0, nullptr, false));
    // The single-element test.
    VECTOR3D n, p;
    EXPECT_TRUE(LOS::DoesLineIntersectLandElem(0, 2, 2, VECTOR3D(5000, 100, 5000), VECTOR3D(10, -200, 10), &n,
                                               &p, 0));
    EXPECT_NEAR(p.y, 0.0f, 1e-3f);
    EXPECT_GT(n.y, 0.99f);
    EXPECT_FALSE(
        LOS::DoesLineIntersectLandElem(0, 2, 2, VECTOR3D(5000, 100, 5000), VECTOR3D(10, 50, 10), &n, &p, 0));
}

}  // namespace lineofsighttest_cpp
}  // namespace
}  // namespace collidetest
