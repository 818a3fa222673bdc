// The collision service: its set-up, the collide filter, the walk of two bounding hierarchies,
// sweeps through the frame cache, results and messages, and line and ray queries.
#include <algorithm>

#include <gtest/gtest.h>

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/CollideTestSupport.h"
#include "Engine/Land/LayerObjectGrid.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Math/SimpleFrame.h"

namespace collidetest {
namespace {
namespace collidetest_cpp {

using worldtest::kDoor;
using worldtest::kEmpty;
using worldtest::kSplit;

// ---- Service ------------------------------------------------------------------------------------

TEST_F(CollideTest, ServiceSetUpTeardownAndHelpers) {
    EXPECT_EQ(g_Collide.NodeStackACount(), 1);
    EXPECT_EQ(g_Collide.NodeStackBCount(), 1);
    EXPECT_EQ(g_Collide.NodeStackA(0), 0);
    EXPECT_EQ(g_Collide.NodeStackB(0), 0);
    g_Collide.FreeCollider(nullptr);
    g_Collide.FreeModelWalk(nullptr);
    Collider* c = g_Collide.AllocateCollider();
    ASSERT_NE(c, nullptr);
    g_Collide.FreeCollider(c);
    Object* host = Place(Ball(100), VECTOR3D(3000, 0, 3000));
    ModelWalking* w = g_Collide.AllocateModelWalk(host, 0.7f, 0.4f);
    EXPECT_EQ(w->m_HostObject.GetObject(), host);
    g_Collide.FreeModelWalk(w);

    g_Collide.LockDetectorModel(host);
    EXPECT_NE(g_Collide.GetDetectorModel(), nullptr);
    g_Collide.ReleaseDetectorModel();
    EXPECT_EQ(g_Collide.GetDetector(), nullptr);
    EXPECT_EQ(g_Collide.GetDetectorModel(), nullptr);
    g_Collide.LockDetectorModel(nullptr);
    g_Collide.ReleaseDetectorModel();

    const BoundingSphere zero(VECTOR3D(0, 0, 0), 0.0f), unit(VECTOR3D(0, 0, 0), 1.0f);
    EXPECT_FALSE(g_Collide.DoSpheresIntersect(zero, unit));
    EXPECT_FALSE(g_Collide.DoSpheresIntersect(unit, zero));
    EXPECT_TRUE(g_Collide.DoSpheresIntersect(unit, BoundingSphere(VECTOR3D(2, 0, 0), 1.0f)));

    // Emptied in place and set up again, the service answers as new.
    g_Collide.Reset();
    EXPECT_EQ(g_Collide.NodeStackACount(), 0);
    g_Collide.Init();
    EXPECT_EQ(g_Collide.NodeStackACount(), 1);
    g_Collide.GetFilter().Init(2);
    g_Collide.GetFilter().TestAllDefault(true);
    g_Collide.GetFilter().RevertToDefaults();
    Object* other = Place(Ball(100), VECTOR3D(3100, 0, 3000));
    CollideList list;
    bool pending = false;
    EXPECT_EQ(g_Collide.DoObjectsCollide(host, other, list, pending, 0), 1);
}

// ---- Filter -------------------------------------------------------------------------------------

TEST_F(CollideTest, FilterRules) {
    CollideFilter& f = g_Collide.GetFilter();
    f.Init(2);
    Object* door = Place(Ball(100), VECTOR3D(3000, 0, 3000), kDoorRow);
    Object* none = Place(nullptr, VECTOR3D(5000, 0, 3000), kDoorRow);
    EXPECT_FALSE(f.CheckFilter(door)) << "after Init nothing is tested";

    f.TestAll(true);
    f.SetTest(kEmpty, false);
    EXPECT_EQ(f.GetTest(kDoor), 1);
    EXPECT_EQ(f.GetTest(kEmpty), 0);
    EXPECT_EQ(f.GetTest(kSplit), 1);
    EXPECT_TRUE(f.CheckFilter(door));
    EXPECT_FALSE(f.CheckFilter(none)) << "no model";

    // Proximity by type touches bit 3 of exactly that type's definitions.
    f.SetGhost(kEmpty, true);
    f.SetMultiSphere(kSplit, true);
    const uint8_t before[3] = {f.Current(kDoor), f.Current(kEmpty), f.Current(kSplit)};
    f.SetProximityByType(2, true);
    EXPECT_EQ(f.Current(kDoor), before[0]);
    EXPECT_EQ(f.Current(kEmpty), before[1] | CollideFilter::kProximity);
    EXPECT_EQ(f.Current(kSplit), before[2] | CollideFilter::kProximity);
    f.SetTestByType(2, false);
    EXPECT_EQ(f.GetTest(kSplit), 0);
    EXPECT_EQ(f.GetMultiSphere(kSplit), 1);

    // Hidden objects pass only with the ghost bit; flagged objects never.
    door->Show(false);
    EXPECT_FALSE(f.CheckFilter(door));
    f.SetGhost(kDoor, true);
    EXPECT_TRUE(f.CheckFilter(door));
    door->SetNotCollideable(true);
    EXPECT_FALSE(f.CheckFilter(door));
    door->SetNotCollideable(false);
    door->SetNeverCollideable(true);
    EXPECT_FALSE(f.CheckFilter(door));

    // Reverting restores exactly the defaults.
    f.SetTestDefault(kSplit, true);
    f.SetProximityDefault(kDoor, true);
    f.RevertToDefaults();
    EXPECT_EQ(f.Current(kDoor), CollideFilter::kProximity);
    EXPECT_EQ(f.Current(kEmpty), 0);
    EXPECT_EQ(f.Current(kSplit), CollideFilter::kTest);
    f.TestAllDefault(true);
    f.SetDefaultTestByType(1, false);
    f.RevertToDefaults();
    EXPECT_EQ(f.GetTest(kDoor), 0);
    EXPECT_EQ(f.GetTest(kEmpty), 1);
}

// ---- Object-versus-object -----------------------------------------------------------------------

TEST_F(CollideTest, PairWalkedOncePerFrameUnlessAsked) {
    Object* a = Place(Ball(100), VECTOR3D(3000, 0, 3000));
    Object* b = Place(Ball(100), VECTOR3D(3150, 0, 3000));
    bool pending = true;
    g_Collide.DoObjectsCollide(a, b, pending, 0);
    EXPECT_FALSE(pending);
    EXPECT_EQ(g_Collide.NumberOfCollidedSpheresA(), 1);
    EXPECT_EQ(g_Collide.NumberOfCollidedSpheresB(), 1);
    EXPECT_TRUE(g_Collide.GetHashTable().IsPairInside(b, a));
    EXPECT_EQ(b->GetCollisionStamp(), static_cast<unsigned int>(g_GameState.GetUniqueCollisionNumber()));

    // Same pass: the stamp stops it even with flag 4; the pair table stops it on a new pass.
    g_Collide.DoObjectsCollide(a, b, pending, Collide::kIgnorePairTable);
    EXPECT_EQ(g_Collide.NumberOfCollidedSpheresA(), 0);
    g_GameState.IncrementUniqueCollisionNumber();
    g_Collide.DoObjectsCollide(a, b, pending, 0);
    EXPECT_EQ(g_Collide.NumberOfCollidedSpheresA(), 0);
    g_Collide.DoObjectsCollide(a, b, pending, Collide::kIgnorePairTable);
    EXPECT_EQ(g_Collide.NumberOfCollidedSpheresA(), 1);
    NextFrame();
    g_Collide.DoObjectsCollide(a, b, pending, 0);
    EXPECT_EQ(g_Collide.NumberOfCollidedSpheresA(), 1);

    // Apart, or with a zero-radius sphere, nothing touches.
    NextFrame();
    Move(b, VECTOR3D(3201, 0, 3000));
    g_Collide.DoObjectsCollide(a, b, pending, 0);
    EXPECT_EQ(g_Collide.NumberOfCollidedSpheresA(), 0);
    Object* dot = Place(Ball(0), VECTOR3D(3000, 0, 3000));
    g_Collide.DoObjectsCollide(a, dot, pending, 0);
    EXPECT_EQ(g_Collide.NumberOfCollidedSpheresA(), 0);
}

TEST_F(CollideTest, LeafRecordsFollowTheFlags) {
    // A detector of one sphere against a collidee whose root holds 25 touching leaves in a row.
    std::vector<TreeNode> nodes = {{-1, VECTOR3D(0, 0, 0), 2000}};
    for (int i = 0; i < 25; ++i) nodes.push_back({0, VECTOR3D(-1200.0f + 100.0f * i, 0, 0), 60});
    Object* big = Place(Tree(nodes), VECTOR3D(4000, 0, 4000));
    Object* probe =
        Place(Tree({{-1, VECTOR3D(0, 0, 0), 1500}, {0, VECTOR3D(0, 0, 0), 1400}}), VECTOR3D(4000, 0, 4000));
    struct Case {
        unsigned int flags;
        int a, b;
    } cases[] = {
        {0, 1, 1},
        {Collide::kAllLeaves, 20, 20},    // both sides fill up, the walk ends at 20 on the detector
        {Collide::kMultiSphere, 20, 20},  // every touching collidee leaf, and the detector's side
    };
    for (const Case& c : cases) {
        NextFrame();
        bool pending = false;
        g_Collide.DoObjectsCollide(probe, big, pending, c.flags);
        EXPECT_EQ(g_Collide.NumberOfCollidedSpheresA(), c.a) << c.flags;
        EXPECT_EQ(g_Collide.NumberOfCollidedSpheresB(), c.b) << c.flags;
        EXPECT_EQ(g_Collide.CollidedSphereA(0)->m_nOwnNode, 1);
        EXPECT_EQ(g_Collide.CollidedSphereB(0)->m_nOtherNode, 1);
        EXPECT_EQ(g_Collide.NodeStackACount(), 1);
        EXPECT_EQ(g_Collide.NodeStackBCount(), 1);
    }
    // The collidee's records name its own leaves in tree order, with world spheres.
    EXPECT_EQ(g_Collide.CollidedSphereB(3)->m_nOwnNode, 4);
    EXPECT_FLOAT_EQ(g_Collide.CollidedSphereB(0)->m_Sphere.center.x, 4000.0f - 1200.0f);
}

TEST_F(CollideTest, BoxTreesLoadingModelsAndRootsWithSiblings) {
    Object* box = Place(Tree({{-1, VECTOR3D(0, 0, 0), 200}, {0, VECTOR3D(0, 0, 0), 100}}, eBTreeBoxes),
                        VECTOR3D(3000, 0, 3000));
    Object* box2 = Place(Tree({{-1, VECTOR3D(0, 0, 0), 200}}, eBTreeBoxes), VECTOR3D(3100, 0, 3000));
    Object* ball = Place(Ball(50), VECTOR3D(3140, 0, 3000));
    bool pending = false;
    // Box against box: nothing tested, no stamp, no pair.
    g_Collide.DoObjectsCollide(box, box2, pending, 0);
    EXPECT_FALSE(g_Collide.GetHashTable().IsPairInside(box, box2));
    EXPECT_NE(box2->GetCollisionStamp(), static_cast<unsigned int>(g_GameState.GetUniqueCollisionNumber()));
    // A sphere against a box leaf: records only on the sphere side.
    g_Collide.DoObjectsCollide(ball, box, pending, 0);
    EXPECT_EQ(g_Collide.NumberOfCollidedSpheresA(), 1);
    EXPECT_EQ(g_Collide.NumberOfCollidedSpheresB(), 0);
    EXPECT_EQ(g_Collide.CollidedSphereA(0)->m_nOtherNode, 1);

    // A collidee still loading with flag 8: pending, nothing else.
    NextFrame();
    Model* m = g_Modeldb.GetModelFromId(ball->GetModelID());
    m->SetState(eDataUnitPending);
    g_Collide.DoObjectsCollide(box, ball, pending, Collide::kStopOnLoading);
    EXPECT_TRUE(pending);
    EXPECT_EQ(g_Collide.NumberOfCollidedSpheresA(), 0);
    EXPECT_FALSE(g_Collide.GetHashTable().IsPairInside(box, ball));
    m->SetState(eDataUnitValid);
    m->Release(0);

    // A root with a sibling is reported once the walk ends; the stacks go back to the root.
    NextFrame();
    StaticModel* twin = Tree({{-1, VECTOR3D(0, 0, 0), 100}, {0, VECTOR3D(0, 0, 0), 50}});
    twin->GetChildren()[0] = {0, 1};
    Object* odd = Place(twin, VECTOR3D(3300, 0, 3000));
    // Apart from the root, so the walk steps to the root's sibling.
    Object* near = Place(Ball(100), VECTOR3D(3700, 0, 3000));
    ErrorSink::Clear();
    g_Collide.DoObjectsCollide(near, odd, pending, 0);
    bool reported = false;
    for (const std::string& e : ErrorSink::Take())
        if (e.find("has multiple root bounding nodes!") != std::string::npos) reported = true;
    EXPECT_TRUE(reported);
    EXPECT_EQ(g_Collide.NodeStackB(0), 0);
}

TEST_F(CollideTest, BoxSphereSlabTest) {
    Frame frame;
    frame.position = VECTOR3D(1000, 0, 0);
    const BoundingBox box(VECTOR3D(0, 0, 0), VECTOR3D(100, 0, 0), VECTOR3D(0, 100, 0), VECTOR3D(0, 0, 100));
    struct Case {
        VECTOR3D centre;
        float r;
        bool touch;
    } cases[] = {
        {{1050, 50, 50}, 1, true},  {{1150, 50, 50}, 49, false},
        {{1150, 50, 50}, 51, true}, {{950, 50, 50}, 51, true},
        {{1050, 50, 50}, 0, false}, {{1160, 160, 160}, 61, true},  // corners are not rounded
    };
    for (const Case& c : cases)
        EXPECT_EQ(g_Collide.DoBoxSphereIntersect(BoundingSphere(c.centre, c.r), frame, &box, false), c.touch)
            << c.centre.x << " " << c.r;
    // A frame scaled by 2: the box is twice as large in the world either way.
    frame.Scale(2.0f);
    EXPECT_TRUE(
        g_Collide.DoBoxSphereIntersect(BoundingSphere(VECTOR3D(1190, 50, 50), 1), frame, &box, false));
    EXPECT_TRUE(g_Collide.DoBoxSphereIntersect(BoundingSphere(VECTOR3D(1190, 50, 50), 1), frame, &box, true));
    EXPECT_FALSE(
        g_Collide.DoBoxSphereIntersect(BoundingSphere(VECTOR3D(1210, 50, 50), 1), frame, &box, true));
    Frame other;
    other.position = VECTOR3D(1150, 0, 0);
    EXPECT_TRUE(g_Collide.DoBoxBoxIntersect(&box, &box, frame, other));
    other.position = VECTOR3D(1201, 0, 0);
    EXPECT_FALSE(g_Collide.DoBoxBoxIntersect(&box, &box, frame, other));
}

// ---- Sweeps -------------------------------------------------------------------------------------

TEST_F(CollideTest, SweepCacheIsBuiltOncePerRegion) {
    Object* mover = Place(Ball(100), VECTOR3D(8192, 0, 8192));
    Object* second = Place(Ball(100), VECTOR3D(8400, 0, 8192));
    Object* crate = Place(Ball(100), VECTOR3D(8300, 0, 8192));
    CollideList list;
    EXPECT_EQ(g_Collide.CollideSweep(mover, list, 0, 4, -1), 1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].m_pOther, crate);
    EXPECT_EQ(list[0].m_nKind, CollideListData::kTouched);
    EXPECT_EQ(g_daCollideSweepCache.Count(), 1);
    EXPECT_FLOAT_EQ(g_daCollideSweepCache[0]->m_Sphere.radius, 4096.0f);
    EXPECT_EQ(g_Collide.GetSweepRadius(), 4096.0f);
    // A second detector inside the region reuses it: the pair with crate is new, with mover not.
    list.Clear();
    EXPECT_EQ(g_Collide.CollideSweep(second, list, 0, 4, -1), 1);
    EXPECT_EQ(g_daCollideSweepCache.Count(), 1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].m_pOther, crate);
    // Out of the region, or another reach: a new entry.
    Move(second, VECTOR3D(14000, 0, 8192));
    list.Clear();
    g_Collide.CollideSweep(second, list, 0, 4, -1);
    EXPECT_EQ(g_daCollideSweepCache.Count(), 2);
    g_Collide.CollideSweep(mover, list, 0, 2, -1);
    EXPECT_EQ(g_daCollideSweepCache.Count(), 3);

    // No layer, no model: result 0 and no entry.
    list.Clear();
    Object* lost = Place(Ball(10), VECTOR3D(-50000, 0, 0));
    EXPECT_EQ(lost->GetLayerIndex(), -1);
    EXPECT_EQ(g_Collide.CollideSweep(lost, list, 0, 4, -1), 0);
    EXPECT_EQ(g_daCollideSweepCache.Count(), 3);
    g_Collide.ClearCollideSweepCache();
    EXPECT_EQ(g_daCollideSweepCache.Count(), 0);
}

TEST_F(CollideTest, SweepNearTheLowEdgeAndDeadLinks) {
    Object* mover = Place(Ball(100), VECTOR3D(500, 0, 500));
    Object* a = Place(Ball(100), VECTOR3D(600, 0, 500));
    Object* b = Place(Ball(100), VECTOR3D(500, 0, 600));
    CollideList list;
    EXPECT_EQ(g_Collide.CollideSweep(mover, list, 0, 4, -1), 1);
    EXPECT_EQ(list.Count(), 2);
    // a is destroyed in the frame: its link goes, b is still tested by the next sweep.
    Object* late = Place(Ball(100), VECTOR3D(550, 0, 550));
    g_Land.DisassociateObjectFromLayers(a);
    a->SetQFLObject(NullQFLObject::Get());
    a->Free();
    (void)late;
    g_Collide.ClearCollideHash();
    list.Clear();
    g_Collide.CollideSweep(mover, list, 0, 4, -1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].m_pOther, b);
    EXPECT_EQ(g_daCollideSweepCache.Count(), 1) << "late was placed after the build: not in the entry";
}

// Spheres that meet are tested only when the two objects' own boxes meet too; the boxes are each
// object's, never one shared box.
TEST_F(CollideTest, SweepTestsOnlyObjectsWhoseBoxesMeet) {
    struct Case {
        float moverBox, otherBox;
        bool tested;
    };
    for (const Case c : {Case{100, 100, true}, Case{20, 20, false}, Case{20, 90, true}, Case{60, 40, true},
                         Case{40, 40, false}}) {
        TearDown();
        SetUp();
        const auto ball = [&](float box) {
            StaticModel* m = Ball(100);
            m->SetBoundingBox(BoundingBox(VECTOR3D(-box, -box, -box), VECTOR3D(2 * box, 0, 0),
                                          VECTOR3D(0, 2 * box, 0), VECTOR3D(0, 0, 2 * box)));
            return m;
        };
        // Centres 100 apart: the spheres overlap by a hundred units.
        Object* mover = Place(ball(c.moverBox), VECTOR3D(8192, 0, 8192));
        Object* other = Place(ball(c.otherBox), VECTOR3D(8292, 0, 8192));
        CollideList list;
        g_Collide.CollideSweep(mover, list, 0, 4, -1);
        ASSERT_EQ(list.Count(), c.tested ? 1 : 0) << c.moverBox << " " << c.otherBox;
        if (c.tested) {
            EXPECT_EQ(list[0].m_pOther, other);
        }
    }
}

// A layer's object index hands a ray the objects near it, also after the layer's area changed
// under placed objects, and never one far off the ray.
TEST_F(CollideTest, LayerGridFindsItsObjectsAcrossAnAreaChange) {
    Object* near = Place(Block(100), VECTOR3D(9000, 300, 9000));
    Object* far = Place(Block(100), VECTOR3D(30000, 300, 30000));
    LayerObjectGrid grid;
    grid.Add(near, nullptr);
    grid.Add(far, nullptr);
    std::vector<Object*> out;
    const VECTOR3D a(8000, 300, 9000), b(10000, 300, 9050);
    for (float size : {32768.0f, 65536.0f, 49152.0f}) {
        grid.Gather(0, 0, size, size, a, b, 0.0f, out);
        EXPECT_EQ(out, std::vector<Object*>{near}) << size;
    }
    grid.Remove(near);
    grid.Gather(0, 0, 65536, 65536, a, b, 0.0f, out);
    EXPECT_TRUE(out.empty());
}

// Movers unlink and link again every frame: the index follows them whether they stay in their
// cells or not, also across an area change, and forgets those unlinked for good.
TEST_F(CollideTest, LayerGridFollowsObjectsLinkedAgain) {
    Object* a = Place(Block(100), VECTOR3D(9000, 300, 9000));
    Object* b = Place(Block(100), VECTOR3D(9200, 300, 9000));
    LayerObjectGrid grid;
    grid.Add(a, nullptr);
    grid.Add(b, nullptr);
    std::vector<Object*> out;
    const VECTOR3D a0(8000, 300, 9000), a1(10000, 300, 9050);
    const VECTOR3D b0(19000, 300, 20000), b1(21000, 300, 20050);
    grid.Gather(0, 0, 32768, 32768, a0, a1, 0.0f, out);
    EXPECT_EQ(out, (std::vector<Object*>{b, a}));
    // Linked again within its cells: newest now.
    grid.Remove(a);
    grid.Add(a, nullptr);
    grid.Gather(0, 0, 32768, 32768, a0, a1, 0.0f, out);
    EXPECT_EQ(out, (std::vector<Object*>{a, b}));
    // Moved while unlinked: found where it went, no longer where it was.
    grid.Remove(a);
    a->SetPosition(VECTOR3D(20000, 300, 20000));
    a->Moved();
    grid.Add(a, nullptr);
    grid.Gather(0, 0, 32768, 32768, a0, a1, 0.0f, out);
    EXPECT_EQ(out, std::vector<Object*>{b});
    grid.Gather(0, 0, 32768, 32768, b0, b1, 0.0f, out);
    EXPECT_EQ(out, std::vector<Object*>{a});
    // Linked again and the area changes, its cells numbered as before.
    grid.Remove(a);
    grid.Add(a, nullptr);
    grid.Gather(0, 0, 36864, 36864, b0, b1, 0.0f, out);
    EXPECT_EQ(out, std::vector<Object*>{a});
    // Unlinked for good, and one link of two dropped.
    grid.Remove(b);
    grid.Add(a, nullptr);
    grid.Remove(a);
    EXPECT_EQ(grid.Count(), 1);
    grid.Gather(0, 0, 36864, 36864, a0, a1, 0.0f, out);
    EXPECT_TRUE(out.empty());
    grid.Gather(0, 0, 36864, 36864, b0, b1, 0.0f, out);
    EXPECT_EQ(out, std::vector<Object*>{a});
    grid.Remove(a);
    EXPECT_EQ(grid.Count(), 0);
    grid.Gather(0, 0, 36864, 36864, b0, b1, 0.0f, out);
    EXPECT_TRUE(out.empty());
}

// Many objects linked, some unlinked and some linked again: a ray along all of them gets exactly
// those linked, newest link first.
TEST_F(CollideTest, LayerGridKeepsManyObjectsInListOrder) {
    std::vector<Object*> all;
    for (int i = 0; i < 150; ++i) all.push_back(Place(Block(50), VECTOR3D(1000.0f + 200.0f * i, 300, 16000)));
    LayerObjectGrid grid;
    for (Object* o : all) grid.Add(o, nullptr);
    std::vector<Object*> expected;
    std::vector<Object*> out;
    const VECTOR3D a(500, 300, 16000), b(31500, 300, 16010);
    for (int round = 0; round < 2; ++round) {
        std::vector<Object*> again;
        for (int i = round; i < 150; i += 3) grid.Remove(all[static_cast<size_t>(i)]);
        for (int i = round; i < 150; i += 6) {
            grid.Add(all[static_cast<size_t>(i)], nullptr);
            again.push_back(all[static_cast<size_t>(i)]);
        }
        if (round == 0) expected.assign(all.rbegin(), all.rend());
        // The ones linked again lead, the last of them first; the ones unlinked are gone.
        std::vector<Object*> rest;
        for (Object* o : expected) {
            const auto i = static_cast<int>(std::find(all.begin(), all.end(), o) - all.begin());
            if ((i - round) % 3 != 0 || i < round) rest.push_back(o);
        }
        expected.assign(again.rbegin(), again.rend());
        expected.insert(expected.end(), rest.begin(), rest.end());
        grid.Gather(0, 0, 32768, 32768, a, b, 0.0f, out);
        EXPECT_EQ(out, expected) << "round " << round;
        EXPECT_EQ(grid.Count(), static_cast<int>(expected.size()));
    }
}

TEST_F(CollideTest, ProximityResultsAndTheFilterAfterASweep) {
    CollideFilter& f = g_Collide.GetFilter();
    Object* arc = Place(Ball(100), VECTOR3D(8192, 0, 8192), kDoorRow);
    Object* both = Place(Ball(100), VECTOR3D(8250, 0, 8192), kEmptyRow);
    Object* onlyNear = Place(Ball(100), VECTOR3D(8192, 0, 9000), kSplitRow);
    f.SetProximityDefault(kEmpty, true);
    f.SetProximityDefault(kSplit, true);
    f.SetTestDefault(kSplit, false);
    f.RevertToDefaults();
    // Flag 16: no detector model needed, proximity only.
    CollideList list;
    EXPECT_EQ(g_Collide.CollideSweep(arc, list, Collide::kNoDetectorModel, 4, -1), 1);
    ASSERT_EQ(list.Count(), 2);
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list[i].m_nKind, CollideListData::kProximity);
        EXPECT_EQ(list[i].m_daDetectorSpheres.Count(), 0);
    }
    // Flag 33: touching and proximity on one entry (kind 3), proximity alone on another.
    NextFrame();
    list.Clear();
    f.TestAll(false);  // changed for this sweep only
    f.SetTest(kEmpty, true);
    g_Collide.CollideSweep(arc, list, Collide::kAllLeaves | Collide::kProximity, 4, -1);
    ASSERT_EQ(list.Count(), 2);
    // Layer lists hold the newest object first.
    EXPECT_EQ(list[0].m_pOther, onlyNear);
    EXPECT_EQ(list[0].m_nKind, 2);
    EXPECT_EQ(list[1].m_pOther, both);
    EXPECT_EQ(list[1].m_nKind, 3);
    EXPECT_GT(list[1].m_daDetectorSpheres.Count(), 0);
    EXPECT_EQ(f.Current(kDoor), f.Default(kDoor));
    EXPECT_EQ(f.Current(kEmpty), f.Default(kEmpty));
    EXPECT_EQ(f.Current(kSplit), f.Default(kSplit));
    // A hidden collidee counts only with the ghost bit.
    NextFrame();
    list.Clear();
    both->Show(false);
    g_Collide.CollideSweep(arc, list, 0, 4, -1);
    EXPECT_EQ(list.Count(), 0);
}

// ---- Results and messages -----------------------------------------------------------------------

TEST_F(CollideTest, MessagesCarryEachSidesView) {
    Object* hero =
        Place(Tree({{-1, VECTOR3D(0, 0, 0), 200}, {0, VECTOR3D(50, 0, 0), 100}}), VECTOR3D(3000, 0, 3000));
    Object* wall = Place(Ball(100), VECTOR3D(3200, 0, 3000), kEmptyRow);
    CollideList list;
    bool pending = false;
    ASSERT_EQ(g_Collide.DoObjectsCollide(hero, wall, list, pending, 0), 1);
    Param_Collide msg;
    msg.m_pCollideListData = &list[0];
    EXPECT_EQ(g_Collide.SendCollision(&msg, hero, wall), 1);
    ASSERT_EQ(Rec(wall).got.size(), 1u);
    ASSERT_EQ(Rec(hero).got.size(), 1u);
    EXPECT_EQ(Rec(wall).got[0].other, hero);
    EXPECT_EQ(Rec(wall).got[0].otherType, 1);
    EXPECT_EQ(Rec(wall).got[0].firstOwnNode, 0);
    EXPECT_EQ(Rec(hero).got[0].other, wall);
    EXPECT_EQ(Rec(hero).got[0].otherType, 2);
    EXPECT_EQ(Rec(hero).got[0].firstOwnNode, 1);
    EXPECT_EQ(msg.m_pOther, wall) << "the detector is served last";
    EXPECT_EQ(msg.m_pMySpheres, &list[0].m_daDetectorSpheres);

    // A destroyed receiver is skipped; a null collidee sends nothing; no result gives no lists.
    wall->MarkAsDestroyed();
    Param_Collide bare;
    EXPECT_EQ(g_Collide.SendCollision(&bare, hero, wall), 1);
    EXPECT_EQ(Rec(wall).got.size(), 1u);
    EXPECT_EQ(Rec(hero).got.size(), 2u);
    EXPECT_EQ(Rec(hero).got[1].mySpheres, -1);
    EXPECT_EQ(g_Collide.SendCollision(&bare, hero, nullptr), 1);
    EXPECT_EQ(Rec(hero).got.size(), 2u);
}

// ---- Lines and rays -----------------------------------------------------------------------------

// A unit square of two triangles in the xy plane facing +z, as a one-sphere static model.
StaticModel* Square(CollideTest& t, float half) {
    StaticModel* m = t.Tree({{-1, VECTOR3D(0, 0, 0), half * 1.5f}});
    m->AllocateVertices(4);
    m->GetVertices()[0] = VECTOR3D(-half, -half, 0);
    m->GetVertices()[1] = VECTOR3D(half, -half, 0);
    m->GetVertices()[2] = VECTOR3D(half, half, 0);
    m->GetVertices()[3] = VECTOR3D(-half, half, 0);
    m->AllocatePolygons(2, false);
    // Corners are read first, third, second: stored clockwise seen from +z.
    m->GetPolygons()[0] = POLYGON{{0, 2, 1, 0}, 0, 0};
    m->GetPolygons()[1] = POLYGON{{0, 3, 2, 0}, 0, 0};
    return m;
}

TEST_F(CollideTest, PolygonTestFacesBackFacesAndLists) {
    Object* sq = Place(Square(*this, 100), VECTOR3D(3000, 0, 3000));
    SimpleFrame impact;
    VECTOR3D n;
    // Front: from +z towards -z.
    EXPECT_EQ(g_Collide.FindLinePolyIntersection(sq, VECTOR3D(3020, 50, 3200), VECTOR3D(0, 0, -400), impact,
                                                 0.0f, nullptr, 0, nullptr, &n, 1.0f),
              1);
    EXPECT_NEAR(impact.position.z, 0.0f, 1e-3f);
    EXPECT_NEAR(n.z, 1.0f, 1e-5f);
    // From behind: missed one-sided, hit with a back-face pointer, which it sets.
    EXPECT_EQ(g_Collide.FindLinePolyIntersection(sq, VECTOR3D(3050, -50, 2800), VECTOR3D(0, 0, 400), impact,
                                                 0.0f, nullptr, 0, nullptr, nullptr, 1.0f),
              -1);
    bool back = false;
    EXPECT_EQ(g_Collide.FindLinePolyIntersection(sq, VECTOR3D(3050, -50, 2800), VECTOR3D(0, 0, 400), impact,
                                                 0.0f, nullptr, 0, &back, nullptr, 1.0f),
              0);
    EXPECT_TRUE(back);
    // A list of length 0 tests nothing and leaves the impact at the origin; bad indices are skipped.
    impact.position = VECTOR3D(1, 2, 3);
    const int list[] = {7, 1};
    EXPECT_EQ(g_Collide.FindLinePolyIntersection(sq, VECTOR3D(3020, 50, 3200), VECTOR3D(0, 0, -400), impact,
                                                 0.0f, list, 0, nullptr, nullptr, 1.0f),
              -1);
    EXPECT_EQ(impact.position, VECTOR3D(0, 0, 0));
    EXPECT_EQ(g_Collide.FindLinePolyIntersection(sq, VECTOR3D(3020, 50, 3200), VECTOR3D(0, 0, -400), impact,
                                                 0.0f, list, 2, nullptr, nullptr, 1.0f),
              1);
    // A radius grows the triangles: a line just beyond the edge hits.
    EXPECT_EQ(g_Collide.FindLinePolyIntersection(sq, VECTOR3D(3105, 0, 3200), VECTOR3D(0, 0, -400), impact,
                                                 0.0f, nullptr, 0, nullptr, nullptr, 1.0f),
              -1);
    EXPECT_NE(g_Collide.FindLinePolyIntersection(sq, VECTOR3D(3105, 0, 3200), VECTOR3D(0, 0, -400), impact,
                                                 10.0f, nullptr, 0, nullptr, nullptr, 1.0f),
              -1);
}

TEST_F(CollideTest, ObjectBlocksLineThroughItsTree) {
    // Two leaf spheres on the x axis, each holding a square across the axis (x -250 and 150).
    // A sphere leaf of a static model is decided by the whole mesh's polygons.
    StaticModel* two =
        Tree({{-1, VECTOR3D(0, 0, 0), 400}, {0, VECTOR3D(200, 0, 0), 100}, {0, VECTOR3D(-200, 0, 0), 100}});
    two->AllocateVertices(8);
    for (int i = 0; i < 8; ++i)
        two->GetVertices()[i] =
            VECTOR3D(i < 4 ? -250.0f : 150.0f, (i & 1) ? 50.0f : -50.0f, (i & 2) ? 50.0f : -50.0f);
    two->AllocatePolygons(4, false);
    for (int q = 0; q < 2; ++q) {
        const uint16_t b = static_cast<uint16_t>(4 * q);
        two->GetPolygons()[2 * q] = POLYGON{
            {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 3), 0}, 0, POLYGON::kTwoSided};
        two->GetPolygons()[2 * q + 1] = POLYGON{
            {b, static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 2), 0}, 0, POLYGON::kTwoSided};
    }
    Object* pair = Place(two, VECTOR3D(4000, 0, 4000));
    const VECTOR3D start(3000, 0, 4000), delta(2000, 0, 0);
    EXPECT_EQ(g_Collide.DoesObjectBlockLineQFL(pair, start, delta, nullptr, false, 0.0f, nullptr, nullptr),
              1);
    VECTOR3D hit;
    // Both leaves find the same nearest polygon; equal distances keep the earlier leaf.
    EXPECT_EQ(g_Collide.DoesObjectBlockLineQFL(pair, start, delta, &hit, false, 0.0f, nullptr, nullptr), 1);
    EXPECT_NEAR(hit.x, 3750.0f, 0.5f);
    // With a radius the stored point lies the radius nearer its leaf's centre; the next leaf's
    // candidate is compared with that moved point, so leaf 2 takes over.
    EXPECT_EQ(g_Collide.DoesObjectBlockLineQFL(pair, start, delta, &hit, false, 50.0f, nullptr, nullptr), 2);
    EXPECT_NEAR(hit.x, 3800.0f, 0.5f);
    // Starting inside leaf 2 with the skip flag: it does not count, leaf 1 meets the far square.
    EXPECT_EQ(g_Collide.DoesObjectBlockLineQFL(pair, VECTOR3D(3800, 0, 4000), delta, &hit, true, 0.0f,
                                               nullptr, nullptr),
              1);
    EXPECT_NEAR(hit.x, 4150.0f, 0.5f);
    // A ball without polygons is never met by a line; its sphere alone is not enough.
    Object* ball = Place(Ball(300), VECTOR3D(4000, 0, 9000));
    EXPECT_EQ(g_Collide.DoesObjectBlockLineQFL(ball, VECTOR3D(3000, 0, 9000), delta, nullptr, false, 0.0f,
                                               nullptr, nullptr),
              -1);
    // A point test descends into the volumes holding the point; outside, -1.
    EXPECT_EQ(g_Collide.IsPointInBoundingQFL(pair, VECTOR3D(4200, 0, 4000)), 1);
    EXPECT_EQ(g_Collide.IsPointInBoundingQFL(pair, VECTOR3D(4000, 0, 4000)), -1);
    EXPECT_EQ(g_Collide.IsPointInBoundingQFL(pair, VECTOR3D(9000, 0, 4000)), -1);
    // A model still loading blocks by its sphere alone.
    Model* m = g_Modeldb.GetModelFromId(pair->GetModelID());
    m->SetState(eDataUnitPending);
    EXPECT_EQ(g_Collide.DoesObjectBlockLineQFL(pair, start, delta, &hit, false, 0.0f, nullptr, nullptr), 0);
    m->SetState(eDataUnitValid);
    m->Release(0);

    // Box trees: the nearest leaf with a hit point; a leaf box without polygons ignores nothing.
    Object* boxes = Place(
        Tree({{-1, VECTOR3D(0, 0, 0), 400}, {0, VECTOR3D(200, 0, 0), 100}, {0, VECTOR3D(-200, 0, 0), 100}},
             eBTreeBoxes),
        VECTOR3D(4000, 0, 8000), kDoorRow, 500);
    EXPECT_EQ(g_Collide.DoesObjectBlockLineQFL(boxes, VECTOR3D(3000, 0, 8000), delta, &hit, false, 0.0f,
                                               nullptr, nullptr),
              2);
    EXPECT_NEAR(hit.x, 3700.0f, 0.5f);
    EXPECT_EQ(g_Collide.DoesObjectBlockLineQFL(boxes, VECTOR3D(3750, 0, 8000), delta, &hit, true, 0.0f,
                                               nullptr, nullptr),
              1);

    // Primitive tests: on the face of a box is outside, at the radius of a sphere inside.
    const BoundingBox box(VECTOR3D(0, 0, 0), VECTOR3D(10, 0, 0), VECTOR3D(0, 10, 0), VECTOR3D(0, 0, 10));
    EXPECT_FALSE(g_Collide.IsPointInBox(&box, VECTOR3D(10, 5, 5)));
    EXPECT_TRUE(g_Collide.IsPointInBox(&box, VECTOR3D(9, 5, 5)));
    EXPECT_TRUE(Collide::IsPointInSphere(VECTOR3D(0, 0, 0), 5.0f, VECTOR3D(5, 0, 0)));
    EXPECT_FALSE(Collide::IsPointInSphere(VECTOR3D(0, 0, 0), 5.0f, VECTOR3D(5.01f, 0, 0)));
}

TEST_F(CollideTest, LineOverTheGridReportsTheFirstInWalkOrderAndHides) {
    // Box leaves without polygons block at box level. Layer lists hold the newest first, so the
    // far block comes first in the list.
    auto block = [this] { return Block(300); };
    Object* nearBlock = Place(block(), VECTOR3D(3000, 100, 3000));
    Object* farBlock = Place(block(), VECTOR3D(6000, 100, 3000));
    Object* hidden = Place(block(), VECTOR3D(1200, 100, 9000), kEmptyRow);
    g_Collide.GetFilter().SetTestDefault(kEmpty, false);
    g_Collide.GetFilter().RevertToDefaults();
    Object* hitObject = nullptr;
    int result = -2;
    // The walk runs from the start: its first window holds the far block's layer list too, and
    // the list is in insertion order.
    EXPECT_EQ(g_Collide.DoesLineIntersectObjects(0, VECTOR3D(1000, 100, 3000), VECTOR3D(8000, 0, 0),
                                                 &hitObject, &result, false, false),
              1);
    EXPECT_EQ(hitObject, farBlock);
    EXPECT_EQ(result, 0);
    (void)nearBlock;
    // A vertical line examines the window around its start only.
    hitObject = nullptr;
    EXPECT_EQ(g_Collide.DoesLineIntersectObjects(0, VECTOR3D(14000, 1000, 14000), VECTOR3D(0, -2000, 0),
                                                 &hitObject, &result, false, false),
              0);
    EXPECT_EQ(hitObject, nullptr);
    // With the hide flag, objects that did not block are hidden until the list is reset.
    g_Collide.DoesLineIntersectObjects(0, VECTOR3D(14000, 100, 14000), VECTOR3D(0, 0, -100), &hitObject,
                                       &result, true, true);
    EXPECT_FALSE(hidden->IsVisible());
    EXPECT_FALSE(farBlock->IsVisible());
    EXPECT_EQ(g_Collide.NumHiddenObjects(), 3);
    g_Collide.ResetHiddenObjList();
    EXPECT_TRUE(hidden->IsVisible());
    EXPECT_EQ(g_Collide.NumHiddenObjects(), 0);
    g_Collide.ResetHiddenObjList();
}

TEST_F(CollideTest, LineAgainstABoxSide) {
    const VECTOR3D e(0, 0, 10), a(10, 0, 0), b(0, 10, 0);
    bool inside = true;
    EXPECT_EQ(DoesLineIntersectSide(e, a, b, VECTOR3D(5, 5, -5), VECTOR3D(0, 0, 10), inside), 1);
    EXPECT_FALSE(inside);
    inside = true;
    EXPECT_EQ(DoesLineIntersectSide(e, a, b, VECTOR3D(5, 5, 2), VECTOR3D(1, 1, 1), inside), 0);
    EXPECT_TRUE(inside) << "both ends between the planes";
    inside = true;
    EXPECT_EQ(DoesLineIntersectSide(e, a, b, VECTOR3D(15, 5, -5), VECTOR3D(0, 0, 10), inside), 0);
    EXPECT_FALSE(inside);
}

}  // namespace collidetest_cpp
}  // namespace
}  // namespace collidetest
