// Missile flight and collision: 500 missiles in flight at once over the demo landscape among 20
// boxes, a frame at a time (a thirtieth of a second): each missile's ballistic step as the missile
// flies it (gravity into the velocity, the velocity into the position), then the segment it flew
// through the missile's list query over layers and objects, beside Bullet's closest ray test of
// the same segments against a btHeightfieldTerrainShape of the same heights and diagonals and a
// btBvhTriangleMeshShape of the same box triangles, in one run. A missile that strikes, or that
// has flown its lifetime, is launched again. Before timing, both answer every segment of the run:
// the segments on whose first hit (ground, which box, or none) they disagree and the largest
// distance between the hit points they share are printed. Both then time the same segments, those
// they agree on; a ratio is printed only when at most one in a thousand was set aside.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Nav/LineOfSight.h"
#include "Include/RsrcFileRead.h"
#include "BenchObjects.h"
#include "BulletTerrain.h"
#include "DemoLandscape.h"
#include "Ratios.h"

template class RsrcFileBase<MemFile>;

namespace {

constexpr int kMissiles = 500, kBoxes = 20, kFrames = 300;
constexpr float kStep = 1.0f / 30.0f;
// The demo's gravity (9.8 m/s^2 at 435 wu/m) and the missile's default lifetime and speed.
constexpr float kGravity = -4263.0f, kLifetime = 2.0f, kSpeed = 20000.0f;
// What a segment first meets: nothing, the ground, or box i.
constexpr int kNothing = -2, kGround = -1;

float Rand(float lo, float hi) {
    return lo + (hi - lo) * (static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX));
}

struct Flight {
    VECTOR3D position, velocity;
    float age = 0.0f;
};

// One missile's frame: where it was and how fast it went before the step.
struct Leg {
    VECTOR3D start, velocity;
};

// The missile's ballistic step: the segment it flies through this frame.
inline VECTOR3D Step(VECTOR3D& velocity) {
    velocity.y += kGravity * kStep;
    return velocity * kStep;
}

struct Scene {
    const Layer* ground = nullptr;
    std::vector<float> heights;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<std::vector<Leg>> frames;
    // The legs of each frame that both answer alike: the timed work.
    std::vector<std::vector<Leg>> agreed;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btHeightfieldTerrainShape* terrain = nullptr;
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> meshShape;
    btCollisionObject terrainObject, meshObject;
    // The box each of Bullet's triangles belongs to.
    std::vector<int> triangleBox;

    bool Load() {
        if (!LoadDemoLandscape(g_Land, {0}, true)) return false;
        ground = g_Land.GetLayer(0);
        terrain = MakeTerrain(ground, heights, terrainObject);
        world.addCollisionObject(&terrainObject);
        OneRowWorld();
        std::srand(66);
        // Crates, low walls and posts in rows round the middle of the landscape.
        for (int i = 0; i < kBoxes; ++i) {
            const VECTOR3D half = i % 3 == 0   ? VECTOR3D(400, 400, 400)
                                  : i % 3 == 1 ? VECTOR3D(900, 500, 200)
                                               : VECTOR3D(250, 900, 250);
            VECTOR3D at(24000.0f + 2000.0f * static_cast<float>(i % 4), 0.0f,
                        24000.0f + 2000.0f * static_cast<float>(i / 4));
            at.y = g_Land.ActualHeight(0, at, 0, 0) + half.y;
            StaticModel* m = BoxModel(half);
            Object* o = PlaceObject(objects, 0, at, half.Mag());
            o->GetFrameDirty().SetRotationAngles(0, Rand(0.0f, 3.14f), 0);
            o->SetModelID(m->GetID());
            if (Model* held = o->GetModel(1)) held->Release(0);
            g_Land.AssociateObjectToLayers(o, 0);
            triangleBox.insert(triangleBox.end(), AddModelTriangles(mesh, *o, *m), i);
        }
        g_Land.GetLayer(0)->UpdateBoundingBox();
        meshShape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        meshObject.setCollisionShape(meshShape.get());
        world.addCollisionObject(&meshObject);
        world.updateAabbs();

        // The run, flown by ours: every missile's leg of every frame.
        std::vector<Flight> flights(kMissiles);
        for (Flight& f : flights) Launch(f);
        for (int frame = 0; frame < kFrames; ++frame) {
            std::vector<Leg>& legs = frames.emplace_back();
            for (Flight& f : flights) {
                legs.push_back({f.position, f.velocity});
                const VECTOR3D d = Step(f.velocity);
                VECTOR3D hit;
                f.age += kStep;
                if (Ours(f.position, d, &hit) != kNothing || f.age > kLifetime)
                    Launch(f);
                else
                    f.position = f.position + d;
            }
        }
        return true;
    }

    // From a bowman's height somewhere round the boxes, at the missile's speed, now level, now
    // lobbed, now down at the ground.
    void Launch(Flight& f) const {
        f.position = VECTOR3D(Rand(20000.0f, 34000.0f), 0.0f, Rand(20000.0f, 36000.0f));
        f.position.y = g_Land.ActualHeight(0, f.position, 0, 0) + Rand(600.0f, 1500.0f);
        const float yaw = Rand(0.0f, 6.28f), pitch = Rand(-0.3f, 0.6f), speed = kSpeed * Rand(0.5f, 1.0f);
        f.velocity =
            VECTOR3D(std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch)) *
            speed;
        f.age = 0.0f;
    }

    // The first thing on the segment through the missile's query, as the missile reads its list.
    int Ours(const VECTOR3D& start, const VECTOR3D& delta, VECTOR3D* hit) {
        Object* object = nullptr;
        VECTOR3D impact = start + delta;
        int layer = -1;
        LOSListObj list(0, start, delta, object, &impact, &layer, 0x20u, 0.0f);
        const LayerGraph* first = nullptr;
        if (list.Count() == 0 || !list.GetEntry(first, 0) || !first) return kNothing;
        *hit = first->m_vEntry;
        if (first->m_iKind != LayerGraph::kObject) return kGround;
        for (int i = 0; i < kBoxes; ++i)
            if (objects[static_cast<size_t>(i)].get() == first->GetObject()) return i;
        return kNothing;
    }
    int Peer(const VECTOR3D& start, const VECTOR3D& delta, btVector3* hit) {
        const btVector3 a(start.x, start.y, start.z), b = a + btVector3(delta.x, delta.y, delta.z);
        btCollisionWorld::ClosestRayResultCallback cb(a, b);
        world.rayTest(a, b, cb);
        if (!cb.hasHit()) return kNothing;
        *hit = cb.m_hitPointWorld;
        return cb.m_collisionObject == &terrainObject ? kGround : kBoxes;  // a box, told apart below
    }
    // Which box Bullet's closest hit lies on: the nearest box triangle's.
    int PeerBox(const VECTOR3D& start, const VECTOR3D& delta) {
        const btVector3 a(start.x, start.y, start.z), b = a + btVector3(delta.x, delta.y, delta.z);
        struct Triangle : btCollisionWorld::ClosestRayResultCallback {
            using ClosestRayResultCallback::ClosestRayResultCallback;
            int part = -1;
            btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
                if (r.m_localShapeInfo) part = r.m_localShapeInfo->m_triangleIndex;
                return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
            }
        } cb(a, b);
        world.rayTest(a, b, cb);
        return cb.part >= 0 && cb.m_collisionObject == &meshObject ? triangleBox[static_cast<size_t>(cb.part)]
                                                                   : kNothing;
    }
};

Scene* g_pScene = nullptr;

// One frame of the 500 missiles an iteration: the step and the segment's query.
void BM_MissileFlightAndCollision(benchmark::State& state) {
    Scene& s = *g_pScene;
    size_t frame = 0, struck = 0, legs = 0;
    for (auto _ : state) {
        legs += s.agreed[frame].size();
        for (const Leg& leg : s.agreed[frame]) {
            VECTOR3D v = leg.velocity, hit;
            struck += s.Ours(leg.start, Step(v), &hit) != kNothing;
        }
        frame = (frame + 1) % s.agreed.size();
    }
    benchmark::DoNotOptimize(struck);
    state.SetItemsProcessed(static_cast<int64_t>(legs));
}
BENCHMARK(BM_MissileFlightAndCollision)->Unit(benchmark::kMicrosecond);

void BM_BulletRayTestOfTheSameSegments(benchmark::State& state) {
    Scene& s = *g_pScene;
    size_t frame = 0, struck = 0, legs = 0;
    for (auto _ : state) {
        legs += s.agreed[frame].size();
        for (const Leg& leg : s.agreed[frame]) {
            VECTOR3D v = leg.velocity;
            btVector3 hit;
            struck += s.Peer(leg.start, Step(v), &hit) != kNothing;
        }
        frame = (frame + 1) % s.agreed.size();
    }
    benchmark::DoNotOptimize(struck);
    state.SetItemsProcessed(static_cast<int64_t>(legs));
}
BENCHMARK(BM_BulletRayTestOfTheSameSegments)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();  // the landscape's and the models' memory is the console heap
    auto* scene = new Scene;
    if (!scene->Load()) {
        std::printf("the demo landscape could not be read\n");
        return 1;
    }
    int same = 0, differ = 0, ground = 0, boxes = 0;
    float farthest = 0.0f;
    for (const std::vector<Leg>& legs : scene->frames) {
        std::vector<Leg>& agreed = scene->agreed.emplace_back();
        for (const Leg& leg : legs) {
            VECTOR3D v = leg.velocity;
            const VECTOR3D d = Step(v);
            VECTOR3D ours;
            btVector3 theirs;
            const int a = scene->Ours(leg.start, d, &ours);
            int b = scene->Peer(leg.start, d, &theirs);
            if (b == kBoxes) b = scene->PeerBox(leg.start, d);
            if (a != b) {
                ++differ;
                continue;
            }
            ++same;
            agreed.push_back(leg);
            ground += a == kGround;
            boxes += a >= 0;
            if (a != kNothing)
                farthest = std::fmax(farthest, (ours - VECTOR3D(theirs.x(), theirs.y(), theirs.z())).Mag());
        }
    }
    std::printf(
        "%d frames of %d missiles: %d segments agree (%d on the ground, %d on a box), %d differ; "
        "shared hit points at most %.2f units apart\n",
        kFrames, kMissiles, same, ground, boxes, differ, static_cast<double>(farthest));
    if (ground == 0 || boxes == 0) {
        std::printf("the run struck too little to compare: no ratio\n");
        return 1;
    }
    // Each side's items are the segments timed, so that the ratio is one of the same work.
    const bool fewDiffer = differ * 1000 <= same + differ;
    if (!fewDiffer) std::printf("more than one segment in a thousand differs\n");
    g_pScene = scene;
    return benchratios::RunWithRatios(
        argc, argv,
        {{"missile step and list query / Bullet closest ray test", "BM_MissileFlightAndCollision",
          "BM_BulletRayTestOfTheSameSegments", [fewDiffer] { return fewDiffer; }}});
}
