// The melee weapon's sphere sweep: 10,000 passes of a sword's four leaf spheres swinging among 20
// boxes standing on the demo landscape, each leaf swept from its last place to its new one as the
// armed weapon sweeps it (stretched by half its radius at both ends) through the line-of-sight
// list query, beside Bullet's convexSweepTest of a btSphereShape of the same radius against
// btBoxShapes of the same boxes, in one run. Before timing, both answer every pass and the boxes
// each leaf crosses are compared, both ways; both then time the same passes, those on which they
// agree, and a ratio is printed only when at most one pass in twenty was set aside (the grazes
// below are Bullet's alone).
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Nav/LineOfSight.h"
#include "Include/RsrcFileRead.h"
#include "BenchObjects.h"
#include "DemoLandscape.h"
#include "Ratios.h"

template class RsrcFileBase<MemFile>;

namespace {

constexpr int kBoxes = 20, kLeaves = 4, kPasses = 10000;
constexpr float kLeafRadius = 80.0f;
// The blade's leaves from the hand outwards, and the turn of one pass (a thirtieth of a second of
// a quick swing).
constexpr float kLeafAt[kLeaves] = {350.0f, 550.0f, 750.0f, 950.0f};
constexpr float kTurn = 0.3f;

float Rand(float lo, float hi) {
    return lo + (hi - lo) * (static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX));
}

// One leaf's sweep as the weapon asks for it.
struct Leg {
    VECTOR3D start, delta;
};
struct Pass {
    Leg legs[kLeaves];
};

struct Box {
    VECTOR3D centre, half;
    float yaw;
    VECTOR3D axes[3];  // the placed object's unit axes
};

// The weapon's stretch: half the radius before the last place and past the new one; a sphere that
// did not move sweeps up the world's Y axis.
Leg Stretch(const VECTOR3D& from, const VECTOR3D& to, float r) {
    VECTOR3D d = to - from;
    if (d.Mag2() < 1e-12f) d = VECTOR3D(0.0f, 1.0f, 0.0f);
    d = d + d * (r * 0.5f / d.Mag());
    return {from - d * (r * 0.5f / d.Mag()), d};
}

bool Inside(const Box& b, const VECTOR3D& p, float margin) {
    const VECTOR3D q = p - b.centre;
    return std::fabs(q.Dot(b.axes[0])) < b.half.x + margin &&
           std::fabs(q.Dot(b.axes[1])) < b.half.y + margin && std::fabs(q.Dot(b.axes[2])) < b.half.z + margin;
}

struct Scene {
    std::vector<Box> boxes;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<Pass> passes;
    std::vector<Pass> agreed;  // the passes both answer alike: the timed work
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> peers;
    btSphereShape sphere{kLeafRadius};

    bool Load() {
        if (!LoadDemoLandscape(g_Land, {0}, false)) return false;
        OneRowWorld();
        std::srand(63);
        // Five rows of four boxes round the middle of the landscape, 2,000 units apart, turned at
        // random: crates, a low wall and posts.
        for (int i = 0; i < kBoxes; ++i) {
            Box b;
            b.half = i % 3 == 0   ? VECTOR3D(400, 400, 400)
                     : i % 3 == 1 ? VECTOR3D(900, 500, 200)
                                  : VECTOR3D(250, 900, 250);
            b.centre = VECTOR3D(24000.0f + 2000.0f * static_cast<float>(i % 4), 0.0f,
                                24000.0f + 2000.0f * static_cast<float>(i / 4));
            b.centre.y = g_Land.ActualHeight(0, b.centre, 0, 0) + b.half.y;
            b.yaw = Rand(0.0f, 3.14f);
            StaticModel* m = BoxModel(b.half);
            Object* o = PlaceObject(objects, 0, b.centre, b.half.Mag());
            o->GetFrameDirty().SetRotationAngles(0, b.yaw, 0);
            o->SetModelID(m->GetID());
            if (Model* held = o->GetModel(1)) held->Release(0);
            g_Land.AssociateObjectToLayers(o, 0);
            for (int k = 0; k < 3; ++k) b.axes[k] = o->GetFrame().NAxis(k);
            boxes.push_back(b);

            shapes.push_back(std::make_unique<btBoxShape>(btVector3(b.half.x, b.half.y, b.half.z)));
            peers.push_back(std::make_unique<btCollisionObject>());
            btCollisionObject* p = peers.back().get();
            p->setCollisionShape(shapes.back().get());
            const Frame& of = o->GetFrame();
            const btMatrix3x3 basis(of.m[0][0], of.m[0][1], of.m[0][2], of.m[1][0], of.m[1][1], of.m[1][2],
                                    of.m[2][0], of.m[2][1], of.m[2][2]);
            p->setWorldTransform(btTransform(basis, btVector3(b.centre.x, b.centre.y, b.centre.z)));
            p->setUserIndex(i);
            world.addCollisionObject(p);
        }
        g_Land.GetLayer(0)->UpdateBoundingBox();
        world.updateAabbs();
        // Swings: a hand at chest height somewhere among the boxes turning its blade a pass at a
        // time, at a tilt; a pass whose leaves start inside a box is thrown away (the polygons of
        // ours have no inside).
        while (static_cast<int>(passes.size()) < kPasses) {
            VECTOR3D hand(Rand(22500.0f, 31500.0f), 0.0f, Rand(22500.0f, 33500.0f));
            hand.y = g_Land.ActualHeight(0, hand, 0, 0) + Rand(600.0f, 1400.0f);
            const float a = Rand(0.0f, 6.28f), tilt = Rand(-0.4f, 0.4f);
            const float turn = (passes.size() % 7 == 6) ? 0.0f : kTurn;  // now and then a blade at rest
            Pass pass;
            bool clear = true;
            for (int k = 0; k < kLeaves; ++k) {
                const VECTOR3D from = hand + VECTOR3D(std::cos(a), tilt, std::sin(a)) * kLeafAt[k];
                const VECTOR3D to =
                    hand + VECTOR3D(std::cos(a + turn), tilt, std::sin(a + turn)) * kLeafAt[k];
                pass.legs[k] = Stretch(from, to, kLeafRadius);
                for (const Box& b : boxes) clear = clear && !Inside(b, pass.legs[k].start, kLeafRadius);
            }
            if (clear) passes.push_back(pass);
        }
        return true;
    }

    // The boxes the leaf crosses, by index, through the weapon's query.
    void Ours(const Leg& leg, std::vector<int>& hits) {
        hits.clear();
        Object* hitObject = nullptr;
        VECTOR3D impact;
        LOSListObj list(0, leg.start, leg.delta, hitObject, &impact, nullptr, 0, kLeafRadius);
        for (int k = list.Count() - 1; k >= 0; --k) {
            const LayerGraph* entry = nullptr;
            if (!list.GetEntry(entry, k) || !entry || entry->m_iKind != LayerGraph::kObject) continue;
            const Object* struck = entry->GetObject();
            for (int i = 0; i < kBoxes; ++i)
                if (objects[static_cast<size_t>(i)].get() == struck) hits.push_back(i);
        }
    }

    // Every box the sphere meets on its way, not only the first.
    struct AllHits : btCollisionWorld::ConvexResultCallback {
        explicit AllHits(std::vector<int>& hits) : m_hits(hits) {}
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
            m_hits.push_back(r.m_hitCollisionObject->getUserIndex());
            return m_closestHitFraction;
        }
        std::vector<int>& m_hits;
    };
    void Peer(const Leg& leg, std::vector<int>& hits) {
        hits.clear();
        const btVector3 a(leg.start.x, leg.start.y, leg.start.z);
        const btVector3 b = a + btVector3(leg.delta.x, leg.delta.y, leg.delta.z);
        btTransform from, to;
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(a);
        to.setOrigin(b);
        AllHits cb(hits);
        world.convexSweepTest(&sphere, from, to, cb);
    }
};

Scene* g_pScene = nullptr;

// Every leaf of one pass an iteration, through ours or Bullet's sweep.
void Sweeps(benchmark::State& state, void (Scene::*sweep)(const Leg&, std::vector<int>&)) {
    Scene& s = *g_pScene;
    std::vector<int> hits;
    size_t i = 0, crossed = 0;
    for (auto _ : state) {
        for (const Leg& leg : s.agreed[i].legs) {
            (s.*sweep)(leg, hits);
            crossed += hits.size();
        }
        i = (i + 1) % s.agreed.size();
    }
    benchmark::DoNotOptimize(crossed);
    state.SetItemsProcessed(state.iterations());
}

void BM_MeleeSphereSweep(benchmark::State& state) { Sweeps(state, &Scene::Ours); }
BENCHMARK(BM_MeleeSphereSweep);

void BM_BulletConvexSweepTest(benchmark::State& state) { Sweeps(state, &Scene::Peer); }
BENCHMARK(BM_BulletConvexSweepTest);

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();  // the landscape's and the models' memory is the console heap
    auto* scene = new Scene;
    if (!scene->Load()) {
        std::printf("the demo landscape could not be read\n");
        return 1;
    }
    // Ours tests the segment against the boxes' triangles grown by the radius, Bullet a true
    // swept sphere: a sphere grazing a face without its centre line crossing the face's plane is
    // Bullet's alone.
    std::vector<int> ours, theirs;
    int both = 0, bulletOnly = 0, oursOnly = 0, legs = 0;
    for (const Pass& pass : scene->passes) {
        const int before = bulletOnly + oursOnly;
        for (const Leg& leg : pass.legs) {
            scene->Ours(leg, ours);
            scene->Peer(leg, theirs);
            std::sort(ours.begin(), ours.end());
            std::sort(theirs.begin(), theirs.end());
            for (int b : ours) (std::binary_search(theirs.begin(), theirs.end(), b) ? both : oursOnly)++;
            for (int b : theirs) bulletOnly += std::binary_search(ours.begin(), ours.end(), b) ? 0 : 1;
            ++legs;
        }
        if (bulletOnly + oursOnly == before) scene->agreed.push_back(pass);
    }
    std::printf(
        "%d passes of %d leaves among %d boxes: %d strikes by both, %d by Bullet alone (grazing), %d by "
        "ours alone; %zu passes answered alike are timed\n",
        kPasses, kLeaves, kBoxes, both, bulletOnly, oursOnly, scene->agreed.size());
    if (both == 0) {
        std::printf("the sweeps struck nothing: no ratio\n");
        return 1;
    }
    const bool fewDiffer = (scene->passes.size() - scene->agreed.size()) * 20 <= scene->passes.size();
    if (!fewDiffer) std::printf("more than one pass in twenty differs\n");
    g_pScene = scene;
    return benchratios::RunWithRatios(argc, argv,
                                      {{"melee sphere sweep / Bullet convexSweepTest", "BM_MeleeSphereSweep",
                                        "BM_BulletConvexSweepTest", [fewDiffer] { return fewDiffer; }}});
}
