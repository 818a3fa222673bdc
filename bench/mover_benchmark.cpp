// Collider resolutions of the hero's collision shape walking a course of walls and a ramp on flat
// ground, beside Bullet's btKinematicCharacterController moving a capsule of the same size through
// the same triangles, in one run. Before timing, both walk the same script and the places where
// each stops at the wall and how far each climbs the ramp are printed side by side.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Include/ThreadSafe.h"
#include "Interleaved.h"

namespace {

constexpr float kRadius = 300.0f;                                 // every sphere, and the capsule
constexpr float kFoot = 300.0f, kBody = 890.0f, kHead = 1480.0f;  // sphere centres above the feet
constexpr float kSpeed = 30.0f;                                   // units a frame
constexpr int kScriptFrames = 240;

using Quad = std::array<VECTOR3D, 4>;

// The course, world positions: a wall across +x at x 9000, and a 30-degree ramp rising along +z.
std::vector<Quad> Course() {
    std::vector<Quad> q;
    q.push_back({VECTOR3D(9000, 0, 2000), VECTOR3D(9000, 3000, 2000), VECTOR3D(9000, 3000, 14000),
                 VECTOR3D(9000, 0, 14000)});
    const float rise = 4000.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    q.push_back({VECTOR3D(3000, 0, 9000), VECTOR3D(3000, rise, 13000), VECTOR3D(6000, rise, 13000),
                 VECTOR3D(6000, 0, 9000)});
    return q;
}

// A static model holding quads (relative to `at`) in one box node, normals as wound.
StaticModel* MeshModel(const std::vector<Quad>& quads, const VECTOR3D& at) {
    StaticModel* m = g_Modeldb.CreateUniqueStaticModel(nullptr);
    const int n = static_cast<int>(quads.size());
    m->AllocateVertices(4 * n);
    m->AllocatePolygons(n, false);
    m->SetNumVertices(4 * n);
    m->SetNumPolygons(n);
    VECTOR3D lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 4; ++k) {
            const VECTOR3D v = quads[static_cast<size_t>(i)][static_cast<size_t>(k)] - at;
            m->GetVertices()[4 * i + k] = v;
            lo = VECTOR3D(std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z));
            hi = VECTOR3D(std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z));
        }
        const auto b = static_cast<uint16_t>(4 * i);
        m->GetPolygons()[i] = {
            {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)},
            0,
            POLYGON::kFourVertex};
    }
    lo = lo - VECTOR3D(1, 1, 1);
    hi = hi + VECTOR3D(1, 1, 1);
    m->AllocateBoundingNodes(1, eBTreeBoxes);
    m->GetChildren()[0] = {0, 0};
    BTreeBoxNode& node = m->GetBoxNodes()[0];
    node.box = BoundingBox(lo, VECTOR3D(hi.x - lo.x, 0, 0), VECTOR3D(0, hi.y - lo.y, 0),
                           VECTOR3D(0, 0, hi.z - lo.z));
    node.iCapacity = (n / 4 + 1) * 4;
    node.pPolygons = static_cast<uint32_t*>(ThreadSafeMalloc(4u * static_cast<size_t>(node.iCapacity)));
    node.iCount = n;
    for (int i = 0; i < n; ++i) node.pPolygons[i] = static_cast<uint32_t>(i);
    const VECTOR3D mid = (lo + hi) * 0.5f;
    BoundingSphere s(mid, (hi - mid).Mag());
    m->SetBoundingSphere(&s);
    m->SetBoundingBox(node.box);
    return m;
}

StaticModel* HeroShape() {
    StaticModel* m = g_Modeldb.CreateUniqueStaticModel(nullptr);
    m->AllocateBoundingNodes(4, eBTreeSpheres);
    m->GetChildren()[0] = {1, 0};
    m->GetChildren()[1] = {0, 2};
    m->GetChildren()[2] = {0, 3};
    m->GetChildren()[3] = {0, 0};
    m->GetSpheres()[0] = BoundingSphere(VECTOR3D(0, 890, 0), 900);
    m->GetSpheres()[1] = BoundingSphere(VECTOR3D(0, kFoot, 0), kRadius);
    m->GetSpheres()[2] = BoundingSphere(VECTOR3D(0, kBody, 0), kRadius);
    m->GetSpheres()[3] = BoundingSphere(VECTOR3D(0, kHead, 0), kRadius);
    BoundingSphere all(VECTOR3D(0, 890, 0), 900);
    m->SetBoundingSphere(&all);
    m->SetBoundingBox(BoundingBox(VECTOR3D(-900, -10, -900), VECTOR3D(1800, 0, 0), VECTOR3D(0, 1800, 0),
                                  VECTOR3D(0, 0, 1800)));
    return m;
}

// The script: east into the wall and along it, then north up the ramp.
VECTOR3D Input(int frame) {
    return frame < kScriptFrames / 2 ? VECTOR3D(kSpeed, 0, kSpeed * 0.25f)
                                     : VECTOR3D(-kSpeed * 0.5f, 0, kSpeed);
}
const VECTOR3D kStart(6000, 0, 4000);

struct Ours {
    std::vector<std::unique_ptr<Object>> objects;
    Object* body = nullptr;
    Object* shape = nullptr;
    Collider* collider = nullptr;

    Object* Place(Model* model, const VECTOR3D& at) {
        objects.push_back(std::make_unique<Object>());
        Object* o = objects.back().get();
        BoundingSphereAndBox b;
        const float r = model ? model->GetBoundingSphere().radius : 0.0f;
        b.sphere = BoundingSphere(model ? model->GetBoundingSphere().center : VECTOR3D(), r);
        b.box = BoundingBox(b.sphere.center - VECTOR3D(r, r, r), VECTOR3D(2 * r, 0, 0), VECTOR3D(0, 2 * r, 0),
                            VECTOR3D(0, 0, 2 * r));
        g_Templatedb(0)->SetBounding(&b);
        SimpleFrame f;
        f.position = at;
        o->MakeObject(0, g_Templatedb(0), &f, true);
        g_Templatedb(0)->FreeBounding();
        if (model) o->SetModelID(model->GetID());
        g_Land.AssociateObjectToLayers(o, 0);
        if (Model* m = o->GetModel(1)) m->Release(0);
        return o;
    }
    void Build() {
        g_Land.SetSize(16, 16);
        g_Land.AddLayer(16, 16, VECTOR3D(0, 0, 0));
        Layer* l = g_Land.GetLayer(0);
        for (int z = 0; z <= 16; ++z)
            for (int x = 0; x <= 16; ++x) l->SetVertHeight(x, z, 0.0f);
        l->GetVisibilitySet().Add(0);
        l->UpdateBoundingBox();
        g_Templatedb.AddObjectTemplates(1, 0x7E);
        g_Templatedb(0)->SetClass(0x10001, 1);
        g_Templatedb(0)->SetFlagBits(ObjectTemplate::kResolved);
        g_Collide.Init();
        g_Collide.GetFilter().Init(1);
        g_Collide.GetFilter().TestAllDefault(true);
        g_Collide.GetFilter().RevertToDefaults();
        const VECTOR3D at(6000, 0, 8000);
        Place(MeshModel(Course(), at), at);
        body = Place(nullptr, kStart);
        shape = Place(HeroShape(), kStart);
        collider = g_Collide.AllocateCollider();
        collider->SetWalkablePolySlope(0.76604f);
        collider->SetSlideablePolySlope(0.4f);
        collider->SetColliderObject(shape, false);
        collider->SetFootNode(1);
        Reset();
    }
    void Reset() {
        g_Land.PreMove(body);
        body->SetPosition(kStart);
        g_Land.PostMove(body);
        collider->UpdateLastPosition(kStart);
        collider->SetColliderObjectPosition(kStart);
    }
    // One frame: the mover moves, sweeps, gathers and resolves. Feet follow the ramp by the floor
    // the collider picks; off it they stay on the ground.
    void Frame(const VECTOR3D& input) {
        g_Collide.ClearCollideSweepCache();
        g_Collide.ClearCollideHash();
        g_GameState.IncrementUniqueCollisionNumber();
        const VECTOR3D to = body->GetPosition() + input + VECTOR3D(0, -10, 0);
        g_Land.PreMove(body);
        body->SetPosition(to);
        g_Land.PostMove(body);
        collider->PreCollisionDetection(to, 0, nullptr);
        CollideList list;
        g_Collide.CollideSweep(shape, list, Collide::kMultiSphere | Collide::kAllLeaves, 3, 0);
        collider->PostCollisionDetection();
        for (int i = 0; i < list.Count(); ++i)
            collider->AddToPolySoup(list[i].m_pOther, &list[i].m_daDetectorSpheres);
        collider->AddLandscapeToPolySoup(eSlopeRejectWalkable, 0);
        VECTOR3D corr;
        collider->ResolveCollisions(corr, body);
        VECTOR3D p = body->GetPosition();
        if (p.y < 0.0f) {
            p.y = 0.0f;
            g_Land.PreMove(body);
            body->SetPosition(p);
            g_Land.PostMove(body);
            collider->UpdateLastPosition(p);
        }
    }
    VECTOR3D Position() const { return body->GetPosition(); }
};

struct Peer {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostCallback;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> meshShape;
    btCollisionObject meshObject;
    btCapsuleShape capsule{kRadius, kHead - kFoot};
    btPairCachingGhostObject ghost;
    std::unique_ptr<btKinematicCharacterController> controller;

    void Build() {
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
        auto tri = [&](const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c) {
            mesh.addTriangle(btVector3(a.x, a.y, a.z), btVector3(b.x, b.y, b.z), btVector3(c.x, c.y, c.z));
        };
        for (const Quad& q : Course()) {
            tri(q[0], q[1], q[2]);
            tri(q[2], q[3], q[0]);
        }
        // The same flat ground: the 16 by 16 elements as two triangles each.
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) {
                const VECTOR3D p00(x * 2048.0f, 0, z * 2048.0f), p10((x + 1) * 2048.0f, 0, z * 2048.0f),
                    p01(x * 2048.0f, 0, (z + 1) * 2048.0f), p11((x + 1) * 2048.0f, 0, (z + 1) * 2048.0f);
                tri(p10, p01, p00);
                tri(p10, p11, p01);
            }
        meshShape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        meshObject.setCollisionShape(meshShape.get());
        world.addCollisionObject(&meshObject, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        ghost.setCollisionShape(&capsule);
        ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter,
                                 btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
        controller = std::make_unique<btKinematicCharacterController>(&ghost, &capsule, kRadius * 0.5f,
                                                                      btVector3(0, 1, 0));
        controller->setGravity(btVector3(0, -300.0f * 30.0f, 0));
        controller->setMaxSlope(btRadians(40.0f));
        Reset();
    }
    void Reset() {
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(kStart.x, kStart.y + (kFoot + kHead) * 0.5f, kStart.z));
        ghost.setWorldTransform(t);
        controller->reset(&world);
        controller->warp(t.getOrigin());
    }
    void Frame(const VECTOR3D& input) {
        controller->setWalkDirection(btVector3(input.x, input.y, input.z));
        controller->preStep(&world);
        controller->playerStep(&world, 1.0f / 30.0f);
    }
    VECTOR3D Position() {
        const btVector3 o = ghost.getWorldTransform().getOrigin();
        return VECTOR3D(o.x(), o.y() - (kFoot + kHead) * 0.5f, o.z());
    }
};

Ours* g_pOurs = nullptr;
Peer* g_pPeer = nullptr;

void BM_ColliderResolutions(benchmark::State& state) {
    Ours& s = *g_pOurs;
    int frame = 0;
    for (auto _ : state) {
        s.Frame(Input(frame));
        if (++frame == kScriptFrames) {
            frame = 0;
            s.Reset();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ColliderResolutions);

void BM_BulletKinematicCharacter(benchmark::State& state) {
    Peer& s = *g_pPeer;
    int frame = 0;
    for (auto _ : state) {
        s.Frame(Input(frame));
        if (++frame == kScriptFrames) {
            frame = 0;
            s.Reset();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletKinematicCharacter);

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();  // the models' and the landscape's memory is the console heap
    auto* ours = new Ours;
    ours->Build();
    auto* peer = new Peer;
    peer->Build();
    // The same script on both: where each stops at the wall, and how far each climbs the ramp.
    float oursWall = 0.0f, peerWall = 0.0f, oursTop = 0.0f, peerTop = 0.0f;
    for (int f = 0; f < kScriptFrames; ++f) {
        ours->Frame(Input(f));
        peer->Frame(Input(f));
        oursWall = std::fmax(oursWall, ours->Position().x);
        peerWall = std::fmax(peerWall, peer->Position().x);
        oursTop = std::fmax(oursTop, ours->Position().y);
        peerTop = std::fmax(peerTop, peer->Position().y);
    }
    const VECTOR3D a = ours->Position(), b = peer->Position();
    std::printf("wall at x 9000, sphere/capsule radius %.0f: ours stops at x %.1f, Bullet at x %.1f\n",
                kRadius, oursWall, peerWall);
    std::printf("end of the script: ours (%.0f, %.0f, %.0f), Bullet (%.0f, %.0f, %.0f), %.1f units apart\n",
                a.x, a.y, a.z, b.x, b.y, b.z, (a - b).Mag());
    std::printf("highest point on the ramp: ours %.0f, Bullet %.0f\n", oursTop, peerTop);
    ours->Reset();
    peer->Reset();
    g_pOurs = ours;
    g_pPeer = peer;
    return RunInterleaved(argc, argv);
}
