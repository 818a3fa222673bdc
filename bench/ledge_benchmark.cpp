// The hero's ledge probe over 40 ledge objects (box models of one box leaf, the analyzer's edges
// derived from them, its cache of ten objects turning over as the hero moves on), beside Bullet
// casting the grab probe as one ray a frame against the same 40 boxes as btBoxShape in a
// btCollisionWorld, in one run over the same frames. Each frame the hero falls past one ledge's
// edge at a point along it, facing it; each ledge is met for 30 frames in turn. Before timing both
// answer every frame: the ratio prints only when ours grabs on every frame on which Bullet's ray
// strikes the box and on no other.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Game/Player/LedgeAnalyzer.h"
#include "bench/BenchObjects.h"
#include "bench/Ratios.h"
#include "support/GameObjectTestSupport.h"

namespace {

constexpr int kLedges = 40;
constexpr int kFramesEach = 30;
constexpr float kHalf = 1000.0f;   // the ledge boxes' half side
constexpr float kHang = 1230.0f;   // the hands over the hero's sphere centre
constexpr float kRadius = 300.0f;  // the hero's sphere
constexpr float kRise = 60.0f;     // the hands' rise over one frame

struct Probe {
    int ledge;
    VECTOR3D at;  // the hero's position (its sphere's centre)
};

struct Scene {
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<Object*> ledges;
    Object* hero = nullptr;
    StaticModel* box = nullptr;
    std::vector<Probe> probes;
    LedgeAnalyzer analyzer;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btBoxShape boxShape{btVector3(kHalf, kHalf, kHalf)};
    std::vector<std::unique_ptr<btCollisionObject>> peers;
    size_t next = 0;

    void Load() {
        TemplateDataBase::SetDefinitionLookup(&FindObjectDefinition);
        OneRowWorld();
        const int ledgeRow = gametest::AddRow(0x7D, StaticObjectDef::kClassId, {});
        g_Templatedb(ledgeRow)->GetParams().GetBlock()->GetDataPointer()[StaticObjectDef::IsLedge] = 1;
        // One box leaf without polygons: the analyzer takes its faces from the box.
        box = g_Modeldb.CreateUniqueStaticModel(nullptr);
        box->AllocateBoundingNodes(1, eBTreeBoxes);
        box->GetChildren()[0] = {0, 0};
        const BoundingBox b(VECTOR3D(-kHalf, -kHalf, -kHalf), VECTOR3D(2 * kHalf, 0, 0),
                            VECTOR3D(0, 2 * kHalf, 0), VECTOR3D(0, 0, 2 * kHalf));
        box->GetBoxNodes()[0].box = b;
        BoundingSphere s(VECTOR3D(), kHalf * 1.8f);
        box->SetBoundingSphere(&s);
        box->SetBoundingBox(b);
        for (int i = 0; i < kLedges; ++i) {
            const VECTOR3D at(4096.0f + 3000.0f * static_cast<float>(i % 8), 0.0f,
                              4096.0f + 3000.0f * static_cast<float>(i / 8));
            Object* o = PlaceObject(objects, ledgeRow, at, kHalf * 1.8f);
            o->SetModelID(box->GetID());
            if (Model* m = o->GetModel(1)) m->Release(0);
            ledges.push_back(o);
            auto peer = std::make_unique<btCollisionObject>();
            peer->setCollisionShape(&boxShape);
            peer->getWorldTransform().setOrigin(btVector3(at.x, at.y, at.z));
            world.addCollisionObject(peer.get());
            peers.push_back(std::move(peer));
        }
        world.updateAabbs();
        hero = PlaceObject(objects, 0, VECTOR3D(), kRadius);
        analyzer.Setup(LedgeAnalyzer::kDefaultWalkableSlope, kHang, 280.0f);
        // Each ledge in turn, from its +z face: mostly along the edge, now and then past its end
        // (no edge is crossed there) or not yet up to its height.
        std::srand(136);
        for (int i = 0; i < kLedges; ++i)
            for (int f = 0; f < kFramesEach; ++f) {
                const float along = -1200.0f + 2400.0f * static_cast<float>(std::rand()) / RAND_MAX;
                const float below = std::rand() % 4 == 0 ? 200.0f : 20.0f;
                const VECTOR3D& p = ledges[static_cast<size_t>(i)]->GetPosition();
                probes.push_back({i, p + VECTOR3D(along, kHalf - kHang - below + kRise, kHalf + 150.0f)});
            }
    }
    // The hero has no model: its sphere is given again after each move.
    void Place(const Probe& p) {
        hero->GetFrameDirty().position = p.at;
        hero->Moved();
        const BoundingSphere body(VECTOR3D(), kRadius);
        hero->SetBoundingSphere(&body);
        hero->MarkBoundingAsCached();
    }
    void Close() {
        for (auto& peer : peers) world.removeCollisionObject(peer.get());
        for (auto& o : objects) o->Free();
        objects.clear();
    }
    bool Ours(const Probe& p) {
        Place(p);
        return analyzer.CheckForGrabLedge(ledges[static_cast<size_t>(p.ledge)], hero, VECTOR3D(0, kRise, 0));
    }
    // The grab probe as a ray: from the sphere's centre at the hands' height, the sphere's radius
    // into the face, struck only when the hands rose past the top in the frame.
    bool Peer(const Probe& p) {
        const float hands = p.at.y + kHang;
        const float top = ledges[static_cast<size_t>(p.ledge)]->GetPosition().y + kHalf;
        if (!(hands >= top && hands - kRise < top)) return false;
        const btVector3 from(p.at.x, top - 1.0f, p.at.z), to(p.at.x, top - 1.0f, p.at.z - kRadius);
        btCollisionWorld::ClosestRayResultCallback hit(from, to);
        world.rayTest(from, to, hit);
        return hit.hasHit();
    }
};

Scene* g_pScene = nullptr;

void BM_LedgeGrabProbe(benchmark::State& state) {
    Scene& s = *g_pScene;
    int grabs = 0;
    for (auto _ : state) {
        grabs += s.Ours(s.probes[s.next]) ? 1 : 0;
        s.next = (s.next + 1) % s.probes.size();
    }
    benchmark::DoNotOptimize(grabs);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LedgeGrabProbe);

void BM_BulletBoxRayTest(benchmark::State& state) {
    Scene& s = *g_pScene;
    int hits = 0;
    for (auto _ : state) {
        hits += s.Peer(s.probes[s.next]) ? 1 : 0;
        s.next = (s.next + 1) % s.probes.size();
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletBoxRayTest);

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();  // the models' memory is the console heap
    auto* scene = new Scene;
    scene->Load();
    int both = 0, oursOnly = 0, peerOnly = 0;
    for (const Probe& p : scene->probes) {
        const bool a = scene->Ours(p), b = scene->Peer(p);
        if (a && b)
            ++both;
        else if (a)
            ++oursOnly;
        else if (b)
            ++peerOnly;
    }
    std::printf("%zu frames over %d ledges: %d grabs by both, %d by ours alone, %d by Bullet's ray alone\n",
                scene->probes.size(), kLedges, both, oursOnly, peerOnly);
    const bool same = both > 0 && oursOnly == 0 && peerOnly == 0;
    g_pScene = scene;
    return benchratios::RunWithRatios(argc, argv,
                                      {{"Ledge grab probe time / Bullet box ray test", "BM_LedgeGrabProbe",
                                        "BM_BulletBoxRayTest", [same] { return same; }}});
}
