// 200 items dropped from 2 to 6 level units above the demo landscape's ground until every one
// rests: the game's items (each falling under gravity with a collider of its own and landing on
// the ground layer) beside Bullet dropping 200 spheres of the same radius onto a
// btHeightfieldTerrainShape of the same heights, in one run, a step a thirtieth of a second. Each
// iteration is one drop of the same number of steps for both, enough for ours to rest and for every
// one of Bullet's spheres to land: Bullet's roll down the slopes long after they land (a few keep
// rolling in the basin past 600 steps), ours land where they fall, so a whole drop to rest would
// time more steps of Bullet's. Before timing the end positions of both after those steps are
// compared: the heights of their bottoms above the ground under each, and how far Bullet's rolled;
// a ratio only when every body of both has landed.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/Timers.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Damage/ColliderObject.h"
#include "Game/Flow/QFLRegistration.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Game/Items/Item.h"
#include "Include/RsrcFileRead.h"
#include "Shared/ObjParams.h"
#include "BenchObjects.h"
#include "BulletTerrain.h"
#include "DemoLandscape.h"
#include "Ratios.h"

template class RsrcFileBase<MemFile>;

namespace {

constexpr int kItems = 200;
constexpr float kRadius = 100.0f;
constexpr float kGravity = 4263.0f;  // 9.8 m/s^2 at 435 world units a metre
constexpr unsigned int kStepMs = 33;
constexpr int kMaxSteps = 600;
constexpr int kItemRow = 0, kColliderRow = 1;
constexpr float E = 2048.0f;

unsigned int g_uiNow = 1000;
unsigned int Now() { return g_uiNow; }

float Rand(float lo, float hi) {
    return lo + (hi - lo) * (static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX));
}

// A row of the class with its definition's defaults, template and channel links unset.
void Fill(int row, unsigned int classId) {
    const ObjectDefinition* def = FindObjectDefinition(classId);
    ObjectTemplate* t = g_Templatedb(row);
    t->SetClass(classId, static_cast<int>(def->dwObjectType));
    t->GetParams().AddTemplateParams(def->iNumParams);
    int* data = t->GetParams().GetBlock()->GetDataPointer();
    for (int i = 0; i < def->iNumParams; ++i) {
        const ObjParam* p = GetObjParam(def, i);
        data[i] = p->IsList() || p->pszDefaultText ? 0 : static_cast<int>(p->uiDefault);
        if (p->BaseType() == ePARAM_TEMPLATE || p->BaseType() == ePARAM_CHANNEL) data[i] = -1;
    }
    t->SetFlagBits(ObjectTemplate::kResolved);
}

// A ball: a root sphere and one leaf, the item's bottom the leaf's.
StaticModel* Ball() {
    StaticModel* m = g_Modeldb.CreateUniqueStaticModel(nullptr);
    m->AllocateBoundingNodes(2, eBTreeSpheres);
    m->GetChildren()[0] = {1, 0};
    m->GetChildren()[1] = {0, 0};
    m->GetSpheres()[0] = BoundingSphere(VECTOR3D(), kRadius);
    m->GetSpheres()[1] = BoundingSphere(VECTOR3D(), kRadius);
    BoundingSphere all(VECTOR3D(), kRadius);
    m->SetBoundingSphere(&all);
    m->SetBoundingBox(BoundingBox(VECTOR3D(-kRadius, -kRadius, -kRadius), VECTOR3D(2 * kRadius, 0, 0),
                                  VECTOR3D(0, 2 * kRadius, 0), VECTOR3D(0, 0, 2 * kRadius)));
    return m;
}

struct Drop {
    std::vector<VECTOR3D> starts;
    std::vector<VECTOR3D> ends;
    int steps = 0;
};

struct Ours {
    StaticModel* ball = nullptr;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<std::unique_ptr<Item>> items;

    void Start(const std::vector<VECTOR3D>& starts) {
        for (const VECTOR3D& at : starts) {
            Object* o = PlaceObject(objects, kItemRow, at, kRadius);
            o->SetModelID(ball->GetID());
            if (Model* m = o->GetModel(1)) m->Release(0);
            g_Land.AssociateObjectToLayers(o, 0);
            items.push_back(std::make_unique<Item>(o));
            o->SetQFLObject(items.back().get());
            items.back()->Initialize(nullptr);
        }
    }
    // One frame of the items: the clock, their run passes, then their detect passes. True when
    // every one rests.
    bool Step() {
        g_uiNow += kStepMs;
        g_GameState.UpdateTime();
        g_Collide.ClearCollideSweepCache();
        g_Collide.ClearCollideHash();
        g_GameState.IncrementUniqueCollisionNumber();
        for (auto& i : items) i->Run();
        for (auto& i : items) i->Detect();
        bool resting = true;
        for (auto& i : items) resting = resting && i->IsOnGround();
        return resting;
    }
    void End(std::vector<VECTOR3D>* ends) {
        if (ends) {
            ends->clear();
            for (auto& o : objects) ends->push_back(o->GetPosition());
        }
        for (auto& o : objects) {
            g_ObjectManager.RemoveFromDestroyQueue(o.get());
            g_Land.DisassociateObjectFromLayers(o.get());
            o->SetQFLObject(NullQFLObject::Get());
        }
        items.clear();
        for (auto& o : objects) o->Free();
        objects.clear();
        // The colliders' proxies the items gave back wait in the manager's queue.
        int i = 0;
        std::vector<Object*> spawned;
        while (Object* o = g_ObjectManager.GetNextObjectInLevel(i)) spawned.push_back(o);
        for (Object* o : spawned) {
            g_ObjectManager.RemoveFromDestroyQueue(o);
            g_Land.DisassociateObjectFromLayers(o);
            g_ObjectManager.FreeObject(o);
        }
    }
};

struct Peer {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<float> heights;
    std::unique_ptr<btHeightfieldTerrainShape> terrain;
    btCollisionObject ground;
    btSphereShape sphere{kRadius};
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    void Build() {
        terrain.reset(MakeTerrain(g_Land.GetLayer(0), heights, ground));
        ground.setFriction(1.0f);
        ground.setRollingFriction(1.0f);
        world.addCollisionObject(&ground);
        world.setGravity(btVector3(0, -kGravity, 0));
    }
    void Start(const std::vector<VECTOR3D>& starts) {
        btVector3 inertia;
        sphere.calculateLocalInertia(1.0f, inertia);
        for (const VECTOR3D& at : starts) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(at.x, at.y, at.z));
            motions.push_back(std::make_unique<btDefaultMotionState>(t));
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, motions.back().get(), &sphere, inertia);
            // Rolling held back hard, so that the spheres settle near where they land as ours do.
            info.m_friction = 1.0f;
            info.m_rollingFriction = 1.0f;
            info.m_restitution = 0.0f;
            info.m_linearDamping = 0.6f;
            info.m_angularDamping = 0.95f;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            // A sphere falls more than its radius a step: swept, it cannot pass through the ground.
            bodies.back()->setCcdMotionThreshold(kRadius * 0.5f);
            bodies.back()->setCcdSweptSphereRadius(kRadius * 0.9f);
            // Bullet's sleeping speeds are for metres: these units are 435 to the metre.
            bodies.back()->setSleepingThresholds(50.0f, 0.5f);
            world.addRigidBody(bodies.back().get());
        }
    }
    // True when every sphere's bottom is within a quarter of its radius of the ground under its
    // centre (a sphere on a slope stands higher over that point than over the slope).
    bool Landed() const {
        for (const auto& b : bodies) {
            const btVector3 p = b->getWorldTransform().getOrigin();
            const VECTOR3D at(p.x(), p.y() - kRadius, p.z());
            if (std::fabs(at.y - g_Land.ActualHeight(0, at, 0, 0)) > 0.25f * kRadius) return false;
        }
        return true;
    }
    // True when every sphere has gone to sleep or moves slower than 50 units a second.
    bool Step() {
        world.stepSimulation(kStepMs / 1000.0f, 0);
        bool resting = true;
        for (auto& b : bodies)
            resting = resting && (!b->isActive() || b->getLinearVelocity().length() < 50.0f);
        return resting;
    }
    void End(std::vector<VECTOR3D>* ends) {
        if (ends) ends->clear();
        for (auto& b : bodies) {
            if (ends) {
                const btVector3 p = b->getWorldTransform().getOrigin();
                ends->push_back(VECTOR3D(p.x(), p.y() - kRadius, p.z()));
            }
            world.removeRigidBody(b.get());
        }
        bodies.clear();
        motions.clear();
    }
};

std::vector<VECTOR3D> g_Starts;
Ours* g_pOurs = nullptr;
Peer* g_pPeer = nullptr;

int g_iTimedSteps = 0;  // every drop's length in the timing: until both sides have landed

// A drop until every body rests (at most kMaxSteps), or of exactly `steps` steps.
template <class Side>
int DropAll(Side& side, std::vector<VECTOR3D>* ends, int steps = 0) {
    side.Start(g_Starts);
    int done = 0;
    while (done < (steps > 0 ? steps : kMaxSteps)) {
        ++done;
        if (side.Step() && steps == 0) break;
    }
    side.End(ends);
    return done;
}

template <class Side>
void Drops(benchmark::State& state, Side& side) {
    size_t steps = 0;
    for (auto _ : state) steps += static_cast<size_t>(DropAll(side, nullptr, g_iTimedSteps));
    state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
    state.counters["step"] = benchmark::Counter(static_cast<double>(steps),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
}

void BM_ItemDrop(benchmark::State& state) { Drops(state, *g_pOurs); }
BENCHMARK(BM_ItemDrop)->Unit(benchmark::kMillisecond);

void BM_BulletSphereDrop(benchmark::State& state) { Drops(state, *g_pPeer); }
BENCHMARK(BM_BulletSphereDrop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();  // the landscape's and the models' memory is the console heap
    // Bullet cuts every quad along one diagonal.
    if (!LoadDemoLandscape(g_Land, {0}, true)) {
        std::printf("the demo landscape could not be read\n");
        return 1;
    }
    TemplateDataBase::SetDefinitionLookup(&FindObjectDefinition);
    RegisterGameLibrary();
    g_QFLHandler.RegisterCompiledInLibrary(*GetCompiledInQFL());
    g_Templatedb.AddObjectTemplates(2, 0x7E);
    Fill(kItemRow, ItemDef::kClassId);
    Fill(kColliderRow, ColliderObject::kClassId);
    g_Collide.Init();
    g_Collide.GetFilter().Init(19);  // every object type up to the items (10)
    g_Collide.GetFilter().TestAllDefault(true);
    g_Collide.GetFilter().RevertToDefaults();
    g_GameState.SetGravity(kGravity);
    SetMillisecondClock(&Now);
    g_GameState.Pause(false, false);
    timers.Reset(true);
    g_GameState.UpdateTime();

    std::srand(59);
    for (int i = 0; i < kItems; ++i) {
        VECTOR3D p(Rand(3 * E, 29 * E), 0.0f, Rand(3 * E, 29 * E));
        p.y = g_Land.ActualHeight(0, p, 0, 0) + Rand(2 * E, 6 * E);
        g_Starts.push_back(p);
    }
    auto* ours = new Ours;
    ours->ball = Ball();
    auto* peer = new Peer;
    peer->Build();
    std::vector<VECTOR3D> a, b;
    const int oursSteps = DropAll(*ours, &a);
    const int peerSteps = DropAll(*peer, &b);
    // The step at which every one of Bullet's spheres has landed.
    peer->Start(g_Starts);
    int peerLanded = 0;
    while (peerLanded < kMaxSteps && !peer->Landed()) {
        peer->Step();
        ++peerLanded;
    }
    peer->End(nullptr);
    // Both sides after the timed drop's steps.
    g_iTimedSteps = std::max(oursSteps, peerLanded);
    DropAll(*ours, &a, g_iTimedSteps);
    DropAll(*peer, &b, g_iTimedSteps);
    float worstHeight = 0.0f, worstPeerHeight = 0.0f, rolled = 0.0f, farthest = 0.0f;
    for (int i = 0; i < kItems; ++i) {
        const float ground = g_Land.ActualHeight(0, a[size_t(i)], 0, 0);
        const float peerGround = g_Land.ActualHeight(0, b[size_t(i)], 0, 0);
        worstHeight = std::fmax(worstHeight, std::fabs(a[size_t(i)].y - kRadius - ground));
        worstPeerHeight = std::fmax(worstPeerHeight, std::fabs(b[size_t(i)].y - peerGround));
        VECTOR3D d = b[size_t(i)] - g_Starts[size_t(i)];
        d.y = 0.0f;
        rolled += d.Mag();
        farthest = std::fmax(farthest, d.Mag());
    }
    std::printf(
        "%d items: ours rest after %d steps, Bullet's land after %d and rest after %d (at most %d); after "
        "%d steps (the timed drop) the largest distance of a bottom from the ground under it: ours %.1f, "
        "Bullet %.1f; Bullet's spheres rolled %.0f on average, %.0f at the most\n",
        kItems, oursSteps, peerLanded, peerSteps, kMaxSteps, g_iTimedSteps, worstHeight, worstPeerHeight,
        rolled / kItems, farthest);
    if (oursSteps >= kMaxSteps || worstHeight > 5.0f) {
        std::printf("our items did not all come to rest on the ground: no ratio\n");
        return 1;
    }
    // A sphere on a slope stands its radius over the slope, higher over the ground under its centre.
    const bool landed = worstPeerHeight <= 0.25f * kRadius;
    if (!landed) std::printf("Bullet's spheres had not all landed\n");
    g_pOurs = ours;
    g_pPeer = peer;
    return benchratios::RunWithRatios(argc, argv,
                                      {{"item drop / Bullet sphere drop, same steps", "BM_ItemDrop",
                                        "BM_BulletSphereDrop", [landed] { return landed; }}});
}
