// Collider resolutions of the demo hero's collider (its model from the demo disc: a foot sphere and
// six body spheres) walking the demo level's mover course (its walls, slopes, steps, platform and
// wedge, the disc's models placed as the level places them, on the level's ground and platform
// layers), beside Bullet's btKinematicCharacterController moving a capsule of the same size
// through the same triangles, in one run. Before timing, both walk the same script and where each
// ends every leg is printed side by side.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "Engine/Anim/Character.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcLoader_PS2.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Include/RsrcFileRead.h"
#include "BenchObjects.h"
#include "DemoLandscape.h"
#include "Interleaved.h"

template class RsrcFileBase<MemFile>;

namespace {

constexpr float kUnit = 2048.0f;
// The hero's collider: body spheres of 0.15 level units up to 1.9; the capsule spans the same.
constexpr float kRadius = 0.15f * kUnit, kHeight = 1.9f * kUnit;
constexpr float kSpeed = 135.0f;   // units a frame
constexpr float kGravity = 40.0f;  // ours falls this far a frame; Bullet gains this speed a frame
constexpr int kPlatformLayer = 1;

// The course as the demo level places it: model unit, position, a quarter turn.
struct Piece {
    uint16_t unit;
    VECTOR3D at;
    bool turned;
};
const Piece kCourse[] = {
    {5, VECTOR3D(36000, 3000, 42200), false},   // the wall across the south side
    {5, VECTOR3D(44500, 3000, 46500), true},    // the wall along the east side
    {6, VECTOR3D(34000, 3000, 45000), false},   // the 40-degree slope, rising east
    {7, VECTOR3D(34000, 3000, 48500), false},   // the 66-degree slope
    {8, VECTOR3D(47000, 3000, 50000), false},   // the wedge, its point east
    {9, VECTOR3D(38500, 3000, 48500), false},   // five steps rising east
    {10, VECTOR3D(42000, 3000, 51500), false},  // the platform slab
};

// The script, leg by leg: where the hero starts and which way it walks.
struct Leg {
    const char* name;
    VECTOR3D start;
    VECTOR3D direction;
    int frames;
    bool intoWedge;
};
const Leg kLegs[] = {
    {"into the south wall, then along it", VECTOR3D(40000, 3000, 44000), VECTOR3D(-0.3f, 0, -1), 40, false},
    {"up the 40-degree slope", VECTOR3D(33000, 3000, 45000), VECTOR3D(1, 0, 0), 36, false},
    {"into the 66-degree slope", VECTOR3D(33000, 3000, 48500), VECTOR3D(1, 0, 0), 30, false},
    {"off the slab into the wedge's point", VECTOR3D(43700, 3205, 51500), VECTOR3D(3300, 0, -1500), 40, true},
    {"up the steps and off the top", VECTOR3D(37500, 3000, 48500), VECTOR3D(1, 0, 0), 40, false},
};
int ScriptFrames() {
    int n = 0;
    for (const Leg& l : kLegs) n += l.frames;
    return n;
}
// The leg of a frame of the script and whether the frame starts it.
const Leg& LegOf(int frame, bool* first) {
    for (const Leg& l : kLegs) {
        if (frame < l.frames) {
            *first = frame == 0;
            return l;
        }
        frame -= l.frames;
    }
    *first = false;
    return kLegs[0];
}
VECTOR3D Input(const Leg& l) { return l.direction.Normalized() * kSpeed; }

Model* LoadModel(uint16_t unit) {
    Model* m = g_Modeldb.GetModelFromId((18u << 16) | unit);
    if (!m) return nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m->IsPending() && std::chrono::steady_clock::now() < end) sdk::KernelYield();
    return m->IsValid() ? m : nullptr;
}

// The demo disc's models, read through the I/O processor's resource server.
bool OpenDisc() {
    sdk::iop::SetDiscFolder(TALVO_BINARY_DIR "/disc");
    sdk::iop::Boot();
    sceSifInitRpc(0);
    if (sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", 0, nullptr) < 0) return false;
    auto* loader = new RsrcLoader_PS2;
    if (loader->Initialize() != 0) return false;
    prsrcloader = loader;
    Character::Install();
    dbman.AddDatabaseFile("cdrom0:\\MODELS");
    return dbman.LoadDatabases() == 0;
}

// The level's ground and platform layers, each seeing the other.
bool LoadLandscape() {
    if (!LoadDemoLandscape(g_Land, {0, 1}, false)) return false;
    for (int i = 0; i < 2; ++i) {
        Layer* l = g_Land.GetLayer(i);
        while (l->GetVisibilitySet().Count() > 0) l->GetVisibilitySet().RemoveLast();
        l->GetVisibilitySet().Add(0);
        l->GetVisibilitySet().Add(1);
        l->UpdateBoundingBox();
    }
    return true;
}

// Every triangle both movers meet: the layers' elements around the course and the course's
// polygons, in world positions.
struct Triangle {
    VECTOR3D a, b, c;
};
std::vector<Triangle> g_Triangles;

void AddLandTriangles() {
    for (int i = 0; i < g_Land.NumLayers(); ++i) {
        Layer* l = g_Land.GetLayer(i);
        for (int z = 0; z < l->Height(); ++z)
            for (int x = 0; x < l->Width(); ++x) {
                const int wx = x + l->GetXOrigin(), wz = z + l->GetZOrigin();
                if (wx < 14 || wx > 24 || wz < 19 || wz > 27) continue;
                VECTOR3D p00, p10, p01, p11;
                l->GetElemVerts(x, z, p00, p10, p01, p11);
                const uint16_t flags = l->Elem(x, z)->m_wFlags;
                const bool diagonal = (flags & kElemDiagonal) != 0;
                if (!(flags & kElemNoTriangle1))
                    g_Triangles.push_back(diagonal ? Triangle{p00, p11, p01} : Triangle{p10, p01, p00});
                if (!(flags & kElemNoTriangle2))
                    g_Triangles.push_back(diagonal ? Triangle{p00, p10, p11} : Triangle{p10, p11, p01});
            }
    }
}

void AddModelTriangles(const Object* o, StaticModel* m) {
    const Frame& f = o->GetFrame();
    for (int p = 0; p < m->GetNumPolygons(); ++p) {
        const POLYGON& poly = m->GetPolygons()[p];
        VECTOR3D v[4];
        for (int k = 0; k < poly.NumVertices(); ++k)
            v[k] = f.TransformPoint(m->GetVertices()[poly.m_awVertex[k]]);
        g_Triangles.push_back({v[0], v[1], v[2]});
        if (poly.NumVertices() == 4) g_Triangles.push_back({v[2], v[3], v[0]});
    }
}

struct Ours {
    std::vector<std::unique_ptr<Object>> objects;
    Object* body = nullptr;
    Object* shape = nullptr;
    Collider* collider = nullptr;
    ModelWalking* walker = nullptr;

    Object* Place(Model* model, const VECTOR3D& at, bool turned) {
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
        if (turned) o->GetFrameDirty().SetRotationAngles(0, 1.5707963f, 0);
        if (model) o->SetModelID(model->GetID());
        g_Land.AssociateObjectToLayers(o, kPlatformLayer);
        if (Model* m = o->GetModel(1)) m->Release(0);
        return o;
    }
    bool Build() {
        OneRowWorld();
        for (const Piece& p : kCourse) {
            Model* m = LoadModel(p.unit);
            if (!m || m->Type() != eGeometryStatic) return false;
            AddModelTriangles(Place(m, p.at, p.turned), static_cast<StaticModel*>(m));
        }
        Model* hero = LoadModel(11);
        if (!hero) return false;
        body = Place(nullptr, kLegs[0].start, false);
        shape = Place(hero, kLegs[0].start, false);
        collider = g_Collide.AllocateCollider();
        collider->SetWalkablePolySlope(0.76604f);
        collider->SetSlideablePolySlope(0.4f);
        collider->SetColliderObject(shape, false);
        collider->SetFootNode(1);
        if (collider->GetNumLeafSpheres() != 7) return false;
        walker = g_Collide.AllocateModelWalk(body, 0.76604f, 0.4f);
        Reset(kLegs[0].start);
        return true;
    }
    void Reset(const VECTOR3D& at) {
        g_Land.PreMove(body);
        body->SetPosition(at);
        g_Land.PostMove(body);
        collider->UpdateLastPosition(at);
        collider->SetColliderObjectPosition(at);
        walker->EndWalk();
        onFloor = true;
    }
    // One frame as the game's movers run it: move, sweep, gather, resolve; the feet follow the
    // floor the collider picks through a model walk, else the ground under them. Horizontal
    // response while standing, none while falling.
    void Frame(const VECTOR3D& input) {
        g_Collide.ClearCollideSweepCache();
        g_Collide.ClearCollideHash();
        g_GameState.IncrementUniqueCollisionNumber();
        const VECTOR3D to = body->GetPosition() + input + VECTOR3D(0, -kGravity, 0);
        g_Land.PreMove(body);
        body->SetPosition(to);
        g_Land.PostMove(body);
        collider->PreCollisionDetection(to, kPlatformLayer, walker);
        collider->SetHorizontalResponse(onFloor);
        CollideList list;
        g_Collide.CollideSweep(shape, list, Collide::kMultiSphere | Collide::kAllLeaves, 3, 0);
        collider->PostCollisionDetection();
        for (int i = 0; i < list.Count(); ++i)
            collider->AddToPolySoup(list[i].m_pOther, &list[i].m_daDetectorSpheres);
        collider->AddLandscapeToPolySoup(eSlopeRejectWalkable, kPlatformLayer);
        VECTOR3D corr;
        collider->ResolveCollisions(corr, body);
        if (collider->IsOverFloor()) walker->StartWalk(collider->GetModelWalkingArguments());
        VECTOR3D p = body->GetPosition();
        const VECTOR3D before = p;
        onFloor = false;
        if (walker->IsActive()) {
            const float h = walker->Update();
            if (walker->IsActive() && p.y <= h + kGravity) {
                p.y = h;
                onFloor = true;
            }
        }
        const float ground = g_Land.ActualHeight(kPlatformLayer, p, 0, 0);
        if (p.y <= ground + kGravity) {
            if (p.y < ground) p.y = ground;
            onFloor = true;
        }
        if (!(p == before)) {
            g_Land.PreMove(body);
            body->SetPosition(p);
            g_Land.PostMove(body);
            collider->UpdateLastPosition(p);
        }
    }
    VECTOR3D Position() const { return body->GetPosition(); }
    bool onFloor = true;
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
    btCapsuleShape capsule{kRadius, kHeight - 2.0f * kRadius};
    btPairCachingGhostObject ghost;
    std::unique_ptr<btKinematicCharacterController> controller;

    void Build() {
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
        for (const Triangle& t : g_Triangles)
            mesh.addTriangle(btVector3(t.a.x, t.a.y, t.a.z), btVector3(t.b.x, t.b.y, t.b.z),
                             btVector3(t.c.x, t.c.y, t.c.z));
        meshShape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        meshObject.setCollisionShape(meshShape.get());
        world.addCollisionObject(&meshObject, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        ghost.setCollisionShape(&capsule);
        ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter,
                                 btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
        // It steps up what the foot sphere's model walk climbs: the slab, a tenth of a level unit.
        controller = std::make_unique<btKinematicCharacterController>(&ghost, &capsule, 0.12f * kUnit,
                                                                      btVector3(0, 1, 0));
        controller->setGravity(btVector3(0, -kGravity * 30.0f * 30.0f, 0));
        controller->setMaxSlope(btRadians(40.0f));
        Reset(kLegs[0].start);
    }
    void Reset(const VECTOR3D& at) {
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(at.x, at.y + kHeight * 0.5f, at.z));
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
        return VECTOR3D(o.x(), o.y() - kHeight * 0.5f, o.z());
    }
};

Ours* g_pOurs = nullptr;
Peer* g_pPeer = nullptr;

template <class Mover>
void Walk(benchmark::State& state, Mover& s) {
    int frame = 0;
    const int frames = ScriptFrames();
    for (auto _ : state) {
        bool first = false;
        const Leg& leg = LegOf(frame, &first);
        if (first) s.Reset(leg.start);
        s.Frame(Input(leg));
        if (++frame == frames) frame = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ColliderResolutions(benchmark::State& state) { Walk(state, *g_pOurs); }
BENCHMARK(BM_ColliderResolutions);

void BM_BulletKinematicCharacter(benchmark::State& state) { Walk(state, *g_pPeer); }
BENCHMARK(BM_BulletKinematicCharacter);

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();  // the models' and the landscape's memory is the console heap
    if (!OpenDisc() || !LoadLandscape()) {
        std::printf("the demo disc (built with the game) or the demo landscape could not be read\n");
        return 1;
    }
    AddLandTriangles();
    auto* ours = new Ours;
    if (!ours->Build()) {
        std::printf("the demo course's models or the hero's collider could not be loaded\n");
        return 1;
    }
    auto* peer = new Peer;
    peer->Build();
    std::printf("%zu triangles; the hero's collider: 7 spheres, capsule radius %.0f, height %.0f\n",
                g_Triangles.size(), kRadius, kHeight);
    // The same script on both: where each ends every leg. The ratio counts only when both walked
    // it alike: each leg ends within a body sphere's diameter of the other's end (Bullet climbs
    // the walkable slope more slowly). In the wedge's 60-degree point Bullet's capsule is squeezed
    // up and out through the arm's tip, so there ours must end held in the point instead.
    bool same = true;
    for (const Leg& leg : kLegs) {
        ours->Reset(leg.start);
        peer->Reset(leg.start);
        for (int f = 0; f < leg.frames; ++f) {
            ours->Frame(Input(leg));
            peer->Frame(Input(leg));
            if (getenv("TRACE") && leg.intoWedge) {
                const VECTOR3D a = ours->Position() - kCourse[4].at;
                std::printf("  %d ours %.1f %.1f %.1f north %.1f south %.1f floor %d\n", f, a.x, a.y, a.z,
                            -0.5f * a.x - 0.866025f * a.z, -0.5f * a.x + 0.866025f * a.z,
                            ours->onFloor ? 1 : 0);
            }
        }
        const VECTOR3D a = ours->Position(), b = peer->Position();
        const float apart = (a - b).Mag();
        std::printf("%-38s ours (%.0f, %.0f, %.0f), Bullet (%.0f, %.0f, %.0f), %.0f apart\n", leg.name, a.x,
                    a.y, a.z, b.x, b.y, b.z, apart);
        if (leg.intoWedge) {
            const VECTOR3D point = kCourse[4].at;
            const float held = point.x - kRadius / std::sin(0.5235988f);
            // The last rest of a slide, under 10 % of the frame's motion, is applied untested: a few
            // units past where both faces would hold the spheres.
            same = same && a.x > held - kSpeed && a.x < held + 20.0f && std::fabs(a.z - point.z) < 50.0f;
            if (b.x > point.x)
                std::printf("  Bullet's capsule ended east of the wedge's point, through its arm\n");
        } else {
            same = same && apart < 2.0f * kRadius;
        }
    }
    if (!same) {
        std::printf("the two walks differ: no ratio\n");
        return 1;
    }
    g_pOurs = ours;
    g_pPeer = peer;
    return RunInterleaved(argc, argv);
}
