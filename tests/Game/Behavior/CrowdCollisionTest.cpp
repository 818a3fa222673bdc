// NPCs that collide: each one's collision system sweeps its collider proxy against the crates and
// the other characters' proxies on a flat floor, and resolves its move against them. A crowd
// crossing a field of crates in both directions for minutes of game time keeps its bodies apart
// and out of the crates, and still gets across.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Engine/Collide/Collide.h"
#include "Engine/Collide/CollideTestSupport.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Model/ModelDataBase.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "Game/Flow/QFLRegistration.h"
#include "LocomotionTestSupport.h"
#include "support/Volume.h"

namespace locotest {
namespace {
namespace crowdcollisiontest_cpp {

// The proxy's shape: a root around the body, a foot sphere and two body spheres of the leaf radius.
constexpr float kLeaf = 400.0f;
constexpr int kFootNode = 1;
constexpr float kCrateHalf = 600.0f;

class CrowdCollisionTest : public LocomotionTest {
protected:
    void SetUp() override {
        LocomotionTest::SetUp();
        g_Land.Reset();
        g_Land.SetSize(48, 48);
        ASSERT_EQ(g_Land.AddLayer(48, 48, VECTOR3D(0.0f, 0.0f, 0.0f)), 0);
        Layer* l = g_Land.GetLayer(0);
        for (int z = 0; z <= 48; ++z)
            for (int x = 0; x <= 48; ++x) l->SetVertHeight(x, z, 0.0f);
        l->GetVisibilitySet().Add(0);
        l->UpdateBoundingBox();
        g_Collide.Init();
        m_iColliderRow = Row(ColliderDef::kClassId, {kFootNode});
        m_iCrateRow = Row(StaticObjectDef::kClassId, {1});
        // The filter knows the rows' definitions once the library is registered.
        gametest::CollideWithTheGameLibrary();
        g_Collide.GetFilter().Init(19);
        g_Collide.GetFilter().TestAllDefault(true);
        g_Collide.GetFilter().RevertToDefaults();
        m_pShape = Tree({{-1, VECTOR3D(0, 900, 0), 1100.0f},
                         {0, VECTOR3D(0, kLeaf, 0), kLeaf},
                         {0, VECTOR3D(0, 1100, 0), kLeaf},
                         {0, VECTOR3D(0, 1800, 0), kLeaf}},
                        eBTreeSpheres);
        m_pCrate = Tree({{-1, VECTOR3D(0, kCrateHalf, 0), kCrateHalf}}, eBTreeBoxes);
    }
    void TearDown() override {
        // The NPCs go first (their collision systems queue their proxies for destruction), then
        // everything the object manager made for them.
        for (Npc* npc : m_Npcs) {
            Object* o = npc->GetEngineObject();
            g_Land.DisassociateObjectFromLayers(o);
            delete npc;
            o->SetQFLObject(NullQFLObject::Get());
        }
        m_Npcs.clear();
        int i = 0;
        std::vector<Object*> pool;
        while (Object* o = g_ObjectManager.GetNextObjectInLevel(i)) pool.push_back(o);
        for (Object* o : pool) {
            g_ObjectManager.RemoveFromDestroyQueue(o);
            g_Land.DisassociateObjectFromLayers(o);
            g_ObjectManager.FreeObject(o);
        }
        for (auto& o : m_Placed) g_Land.DisassociateObjectFromLayers(o.get());
        g_Collide.ClearCollideSweepCache();
        g_Collide.Reset();
        for (Model* m : m_Models) m->Release();
        m_Models.clear();
        g_Land.Reset();
        Layer::FreeLinkNodeHeap();
        g_QFLHandler.Release();
        LocomotionTest::TearDown();
    }

    StaticModel* Tree(const std::vector<collidetest::TreeNode>& nodes, BTREE_TYPE type) {
        StaticModel* m = collidetest::TreeModel(nodes, type);
        m_Models.push_back(m);
        return m;
    }
    // An object of the row with the model, on the floor's object lists.
    Object* Put(int row, Model* model, const VECTOR3D& at, float radius) {
        Object* o = Place(row, at, 2.0f * radius, 2.0f * radius);
        o->SetModelID(model->GetID());
        if (Model* m = o->GetModel(1)) m->Release(0);
        g_Land.AssociateObjectToLayers(o, 0);
        return o;
    }
    // A walking NPC whose collision system has spawned its proxy and been given the shape.
    Npc* Walker(int row, const VECTOR3D& at) {
        Npc* npc = MakeNpc(row, at, 1800.0f);
        Object* o = npc->GetEngineObject();
        g_Land.AssociateObjectToLayers(o, 0);
        CollisionSystem& cs = npc->GetCollisionSystem();
        // The proxy takes its bounds from its template, as the template tool writes them.
        BoundingSphereAndBox b;
        b.sphere = m_pShape->GetBoundingSphere();
        b.box = m_pShape->GetBoundingBox();
        g_Templatedb(m_iColliderRow)->SetBounding(&b);
        cs.Initialize(o, m_iColliderRow);
        g_Templatedb(m_iColliderRow)->FreeBounding();
        Object* proxy = cs.GetColliderObject();
        EXPECT_NE(proxy, nullptr);
        if (!proxy) return npc;
        proxy->SetModelID(m_pShape->GetID());
        if (Model* m = proxy->GetModel(1)) m->Release(0);
        cs.GetCollider()->SetColliderObject(proxy, true);
        cs.GetCollider()->SetFootNode(kFootNode);
        cs.UpdateLastPosition(at);
        EXPECT_FALSE(cs.IsColliderModelPending());
        return npc;
    }
    // One frame: every NPC's run step, then every NPC's detect step, as the object manager runs them.
    void CollideFrame(unsigned int ms = 33) {
        Step(ms);
        g_Collide.ClearCollideSweepCache();
        g_Collide.ClearCollideHash();
        g_GameState.IncrementUniqueCollisionNumber();
        g_PathfindingManager.Update();
        for (Npc* npc : m_Npcs) {
            npc->Run();
            if (Actor* a = npc->GetActor()) a->UpdateAnimationTimes();
        }
        for (Npc* npc : m_Npcs) npc->Detect();
    }
    // A point of the floor by its offset from the floor's middle.
    static VECTOR3D At(float x, float z) { return VECTOR3D(49152.0f + x, 0.0f, 49152.0f + z); }
    static float Flat(const VECTOR3D& d) { return std::sqrt(d.x * d.x + d.z * d.z); }

    int m_iColliderRow = -1, m_iCrateRow = -1;
    StaticModel* m_pShape = nullptr;
    StaticModel* m_pCrate = nullptr;
    std::vector<Model*> m_Models;
};

// Two NPCs driven straight at each other, with no steering to take them round, meet and stop a
// body apart (less what the later one moved in the frame the pair was found); a third, sent
// through a crate, stops at its face.
TEST_F(CrowdCollisionTest, BodiesMeetAndCratesStopThem) {
    Put(m_iCrateRow, m_pCrate, At(0, 8000), kCrateHalf);
    const int row = NpcRow(false);
    Npc* west = Walker(row, At(-6000, 0));
    Npc* east = Walker(row, At(6000, 0));
    Npc* crated = Walker(row, At(-6000, 8000));
    const float push = west->GetMovementSystem().GetMaxAcceleration();
    for (auto [npc, dir] : {std::pair{west, 1.0f}, {east, -1.0f}, {crated, 1.0f}}) {
        MovementSystem& m = npc->GetMovementSystem();
        m.SetDesiredFacing(VECTOR3D(dir, 0, 0));
        m.InstantFaceDesiredFacingDirection();
        m.SetDesiredSpeed(kRunSpeed);
    }
    float closest = 1e9f, furthest = -1e9f;
    for (int frame = 0; frame < 200; ++frame) {
        west->GetMovementSystem().AddNewAcceleration(VECTOR3D(push, 0, 0), 1.0f);
        east->GetMovementSystem().AddNewAcceleration(VECTOR3D(-push, 0, 0), 1.0f);
        crated->GetMovementSystem().AddNewAcceleration(VECTOR3D(push, 0, 0), 1.0f);
        CollideFrame();
        const VECTOR3D a = west->GetEngineObject()->GetPosition(), b = east->GetEngineObject()->GetPosition();
        closest = std::min(closest, b.x - a.x);
        furthest = std::max(furthest, crated->GetEngineObject()->GetPosition().x - At(0, 0).x);
    }
    const float frameMotion = kRunSpeed * 0.033f;
    EXPECT_GT(closest, 2.0f * kLeaf - 2.0f * frameMotion) << "the bodies meet and neither passes";
    EXPECT_LT(closest, 2.0f * kLeaf + 50.0f) << "they meet";
    EXPECT_NEAR(furthest, -kCrateHalf - kLeaf, 40.0f) << "the crate's face stops the third";
    RecordProperty("closest", std::to_string(closest));
    RecordProperty("furthest", std::to_string(furthest));
}

// Forty NPCs in lanes closer than two bodies cross a field of crates back and forth for five
// minutes: none comes closer to another than the collision lets it, none enters a crate, and
// every one keeps getting across.
TEST_F(CrowdCollisionTest, FortyNpcsCrossAFieldOfCratesWithoutOverlapping) {
    std::srand(61);
    constexpr int kNpcs = 40, kFrames = testsupport::VolumeTurns(5 * 60 * 30);
    constexpr float kWest = -20000.0f, kEast = 20000.0f;
    std::vector<VECTOR3D> crates;
    for (int i = 0; i < 12; ++i) {
        crates.push_back(At(-6000.0f + 4000.0f * float(i % 4), -9000.0f + 6000.0f * float(i / 4)));
        Put(m_iCrateRow, m_pCrate, crates.back(), kCrateHalf);
    }
    const int row = NpcRow(false);
    struct Crosser {
        Npc* npc;
        Harness* harness;
        bool east;
        int arrivals = 0;
    };
    std::vector<Crosser> crowd;
    for (int i = 0; i < kNpcs; ++i) {
        const bool east = i % 2 == 0;
        const VECTOR3D at = At(east ? kWest : kEast, -14000.0f + 700.0f * float(i));
        crowd.push_back({Walker(row, at), nullptr, east});
    }
    auto send = [&](Crosser& c) {
        const VECTOR3D p = c.npc->GetEngineObject()->GetPosition();
        const VECTOR3D to(At(c.east ? kEast : kWest, 0).x, 0, p.z);
        c.harness = Drive(c.npc, [to](Harness& h) {
            MoveToInit init;
            init.m_vPosition = to;
            init.m_rArrivalRadius = 2048.0f;
            h.AddChildBehavior(Id::kMoveTo, kWholeBody, &init);
        });
    };
    for (Crosser& c : crowd) send(c);
    float closest = 1e9f, intoCrate = 1e9f;
    long pairs = 0, sunk = 0, beside = 0, inCrate = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        CollideFrame();
        for (Crosser& c : crowd) {
            if (c.harness->Count(Id::kMoveTo, Behavior::kFinished) ||
                c.harness->Count(Id::kMoveTo, Behavior::kFailed)) {
                c.arrivals += c.harness->Count(Id::kMoveTo, Behavior::kFinished);
                c.east = !c.east;
                send(c);
            }
        }
        for (size_t i = 0; i < crowd.size(); ++i) {
            const VECTOR3D a = crowd[i].npc->GetEngineObject()->GetPosition();
            for (size_t j = i + 1; j < crowd.size(); ++j) {
                const float d = Flat(crowd[j].npc->GetEngineObject()->GetPosition() - a);
                closest = std::min(closest, d);
                pairs += d < 2.0f * kLeaf + 100.0f;
                sunk += d < 1.5f * kLeaf;
            }
            for (const VECTOR3D& c : crates) {
                // Distance from the crate's square footprint (negative inside it).
                const float dx = std::fabs(a.x - c.x) - kCrateHalf, dz = std::fabs(a.z - c.z) - kCrateHalf;
                const float out = dx > 0.0f && dz > 0.0f ? std::sqrt(dx * dx + dz * dz) : std::max(dx, dz);
                intoCrate = std::min(intoCrate, out);
                beside += out < kLeaf + 100.0f;
                inCrate += out < 0.5f * kLeaf;
            }
        }
    }
    int fewest = kFrames;
    for (const Crosser& c : crowd) fewest = std::min(fewest, c.arrivals);
    // A pair is found once a frame, by whichever of the two sweeps first: a body may be one
    // frame's closing motion into another before the pair is resolved, and rarely more.
    const float frameMotion = kRunSpeed * 0.033f;
    EXPECT_GT(closest, 2.0f * kLeaf - 2.0f * frameMotion);
    EXPECT_LT(sunk, pairs / 10) << "bodies that meet mostly stay a body apart";
    // Pressed against a crate's corner by the crowd a body sinks into it, but no centre ever
    // enters a crate.
    EXPECT_GT(intoCrate, 0.0f);
    EXPECT_LT(inCrate, beside / 100);
    // Ten crossings in five minutes, fewer in the sanitizers' shorter run.
    EXPECT_GE(fewest, 10 * kFrames / (5 * 60 * 30)) << "the crowd still gets across";
    RecordProperty("closest", std::to_string(closest));
    RecordProperty("intoCrate", std::to_string(intoCrate));
    RecordProperty("fewest", std::to_string(fewest));
}

}  // namespace crowdcollisiontest_cpp
}  // namespace
}  // namespace locotest
