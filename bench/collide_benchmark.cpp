// Rays against the demo landscape's ground and a field of static models on it (crates and
// columns with box trees and polygons), through the ray query over layers and objects (and the
// list of every crossing, the query a lightning bolt's strike test makes, and an impact's decal
// fitted where the ray meets a model), beside Bullet casting the same rays against a
// btBvhTriangleMeshShape of the same model triangles and a btHeightfieldTerrainShape of the same
// heights (the decal's peer clips the square against the face it hits), in one run. Before timing, both
// answer every ray: the count of rays on whose hit they disagree and the largest distance between shared hit
// points are printed. A second pair moves 300 crates among the field every frame before its rays.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Effects/DecalData.h"
#include "Game/Nav/LineOfSight.h"
#include "Include/RsrcFileRead.h"
#include "Include/ThreadSafe.h"
#include "BenchObjects.h"
#include "BulletTerrain.h"
#include "DemoLandscape.h"
#include "Interleaved.h"

template class RsrcFileBase<MemFile>;

namespace {

constexpr float E = 2048.0f;

struct Ray {
    VECTOR3D a, b;
};

float Rand(float lo, float hi) {
    return lo + (hi - lo) * (static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX));
}

struct Scene {
    const Layer* ground = nullptr;
    std::vector<float> heights;
    std::vector<Ray> rays;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<Model*> models;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btHeightfieldTerrainShape* terrain = nullptr;
    btTriangleMesh mesh;
    btBvhTriangleMeshShape* meshShape = nullptr;
    btCollisionObject terrainObject, meshObject;
    // The crowd: crates that move every frame, ours linked to the ground only while it runs and
    // Bullet's in the world only while it runs, so the other benchmarks see the static field.
    std::vector<Object*> crowd;
    std::vector<VECTOR3D> crowdHome;
    // One crate's triangles, shared by every crate: like ours, a ray that starts inside meets its
    // far side.
    btTriangleMesh crateMesh;
    btBvhTriangleMeshShape* crateShape = nullptr;
    std::vector<std::unique_ptr<btCollisionObject>> crowdPeer;
    int frame = 0;
    // The decal square the fits lay (200 units a side), and the field's objects in mesh order.
    StaticModel* decal = nullptr;
    std::vector<Object*> field;

    bool Load() {
        // Bullet cuts every quad along one diagonal.
        if (!LoadDemoLandscape(g_Land, {0}, true)) return false;
        ground = g_Land.GetLayer(0);
        terrain = MakeTerrain(ground, heights, terrainObject);
        world.addCollisionObject(&terrainObject);

        // Crates, walls and columns standing on the ground.
        OneRowWorld();
        std::srand(91);
        const float size = static_cast<float>(ground->Width()) * E;
        for (int i = 0; i < 120; ++i) {
            const int kind = i % 3;
            const VECTOR3D half = kind == 0   ? VECTOR3D(300, 300, 300)
                                  : kind == 1 ? VECTOR3D(1500, 600, 150)
                                              : VECTOR3D(250, 1200, 250);
            StaticModel* m = BoxModel(half);
            models.push_back(m);
            VECTOR3D at(Rand(2000, size - 2000), 0, Rand(2000, size - 2000));
            at.y = g_Land.ActualHeight(0, at, 0, 0) + half.y;
            Object* o = PlaceObject(objects, 0, at, half.Mag());
            field.push_back(o);
            o->GetFrameDirty().SetRotationAngles(0, Rand(0, 3.14f), 0);
            o->SetModelID(m->GetID());
            if (Model* held = o->GetModel(1)) held->Release(0);
            g_Land.AssociateObjectToLayers(o, 0);
            AddModelTriangles(mesh, *o, *m);
        }
        g_Land.GetLayer(0)->UpdateBoundingBox();
        decal = g_Modeldb.CreateUniqueStaticModel(nullptr);
        decal->AllocateVertices(4);
        decal->SetNumVertices(4);
        for (int k = 0; k < 4; ++k)
            decal->GetVertices()[k] =
                VECTOR3D(k == 1 || k == 2 ? 200.0f : 0.0f, k >= 2 ? 200.0f : 0.0f, 0.0f);
        meshShape = new btBvhTriangleMeshShape(&mesh, true);
        meshObject.setCollisionShape(meshShape);
        world.addCollisionObject(&meshObject);
        world.updateAabbs();

        // Rays at standing height across the field, and steep ones down onto it.
        for (int i = 0; i < 4096; ++i) {
            const VECTOR3D a(Rand(1000, size - 1000), 0, Rand(1000, size - 1000));
            VECTOR3D aa = a;
            aa.y = g_Land.ActualHeight(0, a, 0, 0) + Rand(200, 1500);
            VECTOR3D b;
            if (i % 2)
                b = VECTOR3D(aa.x + Rand(-8000, 8000), aa.y + Rand(-1500, 500), aa.z + Rand(-8000, 8000));
            else
                b = VECTOR3D(aa.x + Rand(-3000, 3000), aa.y - Rand(2000, 6000), aa.z + Rand(-3000, 3000));
            b.x = std::fmin(std::fmax(b.x, 100.0f), size - 100);
            b.z = std::fmin(std::fmax(b.z, 100.0f), size - 100);
            rays.push_back({aa, b});
        }
        // The crowd comes after the rays, so that the static field's rays stay the same.
        // Neither side is asked for touching pairs here: Bullet's broadphase only keeps its tree
        // current as crates move, as ours keeps its layer index.
        broadphase.m_deferedcollide = true;
        for (int i = 0; i < 300; ++i) {
            StaticModel* m = BoxModel(VECTOR3D(150, 150, 150));
            if (!crateShape) {
                for (int p = 0; p < m->GetNumPolygons(); ++p) {
                    const uint16_t* k = m->GetPolygons()[p].m_awVertex;
                    const VECTOR3D* v = m->GetVertices();
                    crateMesh.addTriangle(btVector3(v[k[0]].x, v[k[0]].y, v[k[0]].z),
                                          btVector3(v[k[1]].x, v[k[1]].y, v[k[1]].z),
                                          btVector3(v[k[2]].x, v[k[2]].y, v[k[2]].z));
                }
                crateShape = new btBvhTriangleMeshShape(&crateMesh, true);
            }
            models.push_back(m);
            objects.push_back(std::make_unique<Object>());
            Object* o = objects.back().get();
            BoundingSphereAndBox b;
            b.sphere = BoundingSphere(VECTOR3D(0, 0, 0), 260);
            b.box = BoundingBox(VECTOR3D(-260, -260, -260), VECTOR3D(520, 0, 0), VECTOR3D(0, 520, 0),
                                VECTOR3D(0, 0, 520));
            g_Templatedb(0)->SetBounding(&b);
            SimpleFrame f;
            f.position = VECTOR3D(Rand(3000, size - 3000), 0, Rand(3000, size - 3000));
            f.position.y = g_Land.ActualHeight(0, f.position, 0, 0) + Rand(200, 1200);
            o->MakeObject(0, g_Templatedb(0), &f, true);
            g_Templatedb(0)->FreeBounding();
            o->SetModelID(m->GetID());
            if (Model* held = o->GetModel(1)) held->Release(0);
            crowd.push_back(o);
            crowdHome.push_back(f.position);
            crowdPeer.push_back(std::make_unique<btCollisionObject>());
            crowdPeer.back()->setCollisionShape(crateShape);
        }
        return true;
    }

    // Where crate i stands in frame n: circling its home, a few hundred units a second.
    VECTOR3D CrowdAt(size_t i, int n) const {
        const float a = 0.05f * static_cast<float>(n) + static_cast<float>(i);
        return crowdHome[i] + VECTOR3D(600.0f * std::cos(a), 0.0f, 600.0f * std::sin(a));
    }
    void CrowdIn() {
        for (size_t i = 0; i < crowd.size(); ++i) {
            g_Land.AssociateObjectToLayers(crowd[i], 0);
            world.addCollisionObject(crowdPeer[i].get());
        }
        MoveCrowd();
    }
    void CrowdOut() {
        for (size_t i = 0; i < crowd.size(); ++i) {
            g_Land.DisassociateObjectFromLayers(crowd[i]);
            world.removeCollisionObject(crowdPeer[i].get());
        }
    }
    // One frame of the crowd in both: ours as movers relink, Bullet's boxes moved and re-boxed.
    void MoveCrowd() {
        ++frame;
        for (size_t i = 0; i < crowd.size(); ++i) {
            const VECTOR3D p = CrowdAt(i, frame);
            Object* o = crowd[i];
            g_Land.PreMove(o);
            o->SetPosition(p);
            o->Moved();
            g_Land.PostMove(o);
        }
    }
    void MovePeerCrowd() {
        for (size_t i = 0; i < crowd.size(); ++i) {
            const VECTOR3D p = CrowdAt(i, frame);
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(p.x, p.y, p.z));
            crowdPeer[i]->setWorldTransform(t);
            world.updateSingleAabb(crowdPeer[i].get());
        }
    }

    bool Ours(const Ray& ray, VECTOR3D* hit) {
        Object* object = nullptr;
        return LineOfSight::IntersectRayLandscapeObj(0, ray.a, ray.b - ray.a, object, hit, nullptr, 0,
                                                     nullptr, 0.0f, VECTOR3D::vZero, 0.0f);
    }
    bool Peer(const Ray& ray, btVector3* hit) {
        const btVector3 a(ray.a.x, ray.a.y, ray.a.z), b(ray.b.x, ray.b.y, ray.b.z);
        btCollisionWorld::ClosestRayResultCallback cb(a, b);
        world.rayTest(a, b, cb);
        if (cb.hasHit() && hit) *hit = cb.m_hitPointWorld;
        return cb.hasHit();
    }
    // Every crossing of the ray, nearest first, as a lightning bolt's strike test lists them; the
    // nearest comes back.
    bool OursAll(const Ray& ray, VECTOR3D* nearest, int* count) {
        Object* object = nullptr;
        VECTOR3D impact;
        LOSListObj list(0, ray.a, ray.b - ray.a, object, &impact, nullptr, 0x20, 0.0f);
        const LayerGraph* entry = nullptr;
        *count = list.Count();
        if (!list.GetEntry(entry, 0)) return false;
        *nearest = entry->m_vEntry;
        return true;
    }
    bool PeerAll(const Ray& ray, btVector3* nearest, int* count) {
        const btVector3 a(ray.a.x, ray.a.y, ray.a.z), b(ray.b.x, ray.b.y, ray.b.z);
        btCollisionWorld::AllHitsRayResultCallback cb(a, b);
        world.rayTest(a, b, cb);
        *count = cb.m_hitFractions.size();
        if (!cb.hasHit()) return false;
        int best = 0;
        for (int k = 1; k < cb.m_hitFractions.size(); ++k)
            if (cb.m_hitFractions[k] < cb.m_hitFractions[best]) best = k;
        *nearest = cb.m_hitPointWorld[best];
        return true;
    }
    // A decal at a ray's hit on a model, as an impact lays one: the polygon hit, then the fit of
    // the square on it and its coplanar neighbour. The field object and polygon hit come back.
    bool OursDecal(const Ray& ray, int* object, int* polygon) {
        Object* hit = nullptr;
        VECTOR3D impact;
        *object = *polygon = -1;
        if (!LineOfSight::IntersectRayLandscapeObj(0, ray.a, ray.b - ray.a, hit, &impact, nullptr, 0, nullptr,
                                                   0.0f, VECTOR3D::vZero, 0.0f) ||
            !hit)
            return false;
        SimpleFrame local;
        const int p =
            LineOfSight::FindLinePolyIntersection(hit, ray.a, ray.b - ray.a, local, 0.0f, nullptr, nullptr);
        if (p < 0) return false;
        Model* m = hit->GetModel(0);
        DecalData* d =
            DecalData::Create(decal, m, hit->GetFrame(), p, hit->GetFrame().TransformPoint(local.position),
                              1.0f, 0.5f, -1, nullptr, nullptr, nullptr);
        m->Release(0);
        *object = static_cast<int>(std::find(field.begin(), field.end(), hit) - field.begin());
        *polygon = p;
        return d != nullptr;
    }
    // Bullet's: the closest triangle hit, then the square (turned as the ray's first draw would
    // not be: along the triangle's first edge) clipped against that triangle and its coplanar
    // partner; it fits when the clipped parts keep the square's area.
    bool PeerDecal(const Ray& ray, int* object, int* polygon) {
        const btVector3 a(ray.a.x, ray.a.y, ray.a.z), b(ray.b.x, ray.b.y, ray.b.z);
        struct Closest : btCollisionWorld::ClosestRayResultCallback {
            using ClosestRayResultCallback::ClosestRayResultCallback;
            int triangle = -1;
            btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
                triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
                return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
            }
        } cb(a, b);
        world.rayTest(a, b, cb);
        *object = *polygon = -1;
        if (!cb.hasHit() || cb.m_collisionObject != &meshObject || cb.triangle < 0) return false;
        *object = cb.triangle / 12;
        *polygon = cb.triangle % 12;
        const btVector3 p = cb.m_hitPointWorld;
        auto corner = [&](int t, int k) {
            const unsigned char* base = nullptr;
            int stride = 0, count = 0, istride = 0, faces = 0;
            const unsigned char* index = nullptr;
            PHY_ScalarType type, itype;
            mesh.getLockedReadOnlyVertexIndexBase(&base, count, type, stride, &index, istride, faces, itype,
                                                  0);
            const int v = reinterpret_cast<const int*>(index + t * istride)[k];
            const float* f = reinterpret_cast<const float*>(base + v * stride);
            mesh.unLockReadOnlyVertexBase(0);
            return btVector3(f[0], f[1], f[2]);
        };
        const int first = cb.triangle - cb.triangle % 2;
        const btVector3 t0 = corner(cb.triangle, 0), t1 = corner(cb.triangle, 1), t2 = corner(cb.triangle, 2);
        const btVector3 n = (t1 - t0).cross(t2 - t0).normalized();
        const btVector3 u = (t1 - t0).normalized(), v = n.cross(u);
        const float half = 100.0f;
        float kept = 0.0f;
        for (int t = first; t < first + 2; ++t) {
            // The square in the plane, clipped by the triangle's three edges.
            std::vector<btVector3> poly = {p + (u + v) * -half, p + (u - v) * half, p + (u + v) * half,
                                           p + (v - u) * half};
            const btVector3 q[3] = {corner(t, 0), corner(t, 1), corner(t, 2)};
            const btVector3 qn = (q[1] - q[0]).cross(q[2] - q[0]);
            for (int e = 0; e < 3 && !poly.empty(); ++e) {
                const btVector3 in = qn.cross(q[(e + 1) % 3] - q[e]);
                std::vector<btVector3> out;
                for (size_t i = 0; i < poly.size(); ++i) {
                    const btVector3& c = poly[i];
                    const btVector3& d = poly[(i + 1) % poly.size()];
                    const float dc = (c - q[e]).dot(in), dd = (d - q[e]).dot(in);
                    if (dc >= 0.0f) out.push_back(c);
                    if ((dc >= 0.0f) != (dd >= 0.0f)) out.push_back(c + (d - c) * (dc / (dc - dd)));
                }
                poly = out;
            }
            for (size_t i = 2; i < poly.size(); ++i)
                kept += (poly[i - 1] - poly[0]).cross(poly[i] - poly[0]).length() * 0.5f;
        }
        return kept >= 0.999f * 4.0f * half * half;
    }
};

Scene* g_pScene = nullptr;

// An impact's decal: the ray for the polygon hit, then the fit, beside Bullet's closest triangle and
// a clip of the square against it and its partner.
void BM_DecalFits(benchmark::State& state) {
    Scene& s = *g_pScene;
    size_t i = 0, fits = 0;
    for (auto _ : state) {
        int object = 0, polygon = 0;
        fits += s.OursDecal(s.rays[i], &object, &polygon);
        i = (i + 1) % s.rays.size();
    }
    state.counters["fits"] = static_cast<double>(fits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecalFits);

void BM_BulletDecalClips(benchmark::State& state) {
    Scene& s = *g_pScene;
    size_t i = 0, fits = 0;
    for (auto _ : state) {
        int object = 0, polygon = 0;
        fits += s.PeerDecal(s.rays[i], &object, &polygon);
        i = (i + 1) % s.rays.size();
    }
    state.counters["fits"] = static_cast<double>(fits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletDecalClips);

// The strike test's query: every crossing along the ray, beside Bullet's all-hits ray test.
void BM_BoltCrossingLists(benchmark::State& state) {
    Scene& s = *g_pScene;
    size_t i = 0, crossings = 0;
    for (auto _ : state) {
        VECTOR3D nearest;
        int count = 0;
        s.OursAll(s.rays[i], &nearest, &count);
        crossings += static_cast<size_t>(count);
        benchmark::DoNotOptimize(nearest);
        i = (i + 1) % s.rays.size();
    }
    state.counters["crossings"] = static_cast<double>(crossings) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoltCrossingLists);

void BM_BulletAllHitsRays(benchmark::State& state) {
    Scene& s = *g_pScene;
    size_t i = 0, crossings = 0;
    for (auto _ : state) {
        btVector3 nearest;
        int count = 0;
        s.PeerAll(s.rays[i], &nearest, &count);
        crossings += static_cast<size_t>(count);
        benchmark::DoNotOptimize(nearest);
        i = (i + 1) % s.rays.size();
    }
    state.counters["crossings"] = static_cast<double>(crossings) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletAllHitsRays);

void BM_RaysOverLandscapeAndModels(benchmark::State& state) {
    Scene& s = *g_pScene;
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        VECTOR3D hit;
        hits += s.Ours(s.rays[i], &hit);
        benchmark::DoNotOptimize(hit);
        i = (i + 1) % s.rays.size();
    }
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaysOverLandscapeAndModels);

// The landscape part alone, to tell the two halves of the query apart.
void BM_RaysOverLandscapeOnly(benchmark::State& state) {
    Scene& s = *g_pScene;
    size_t i = 0;
    for (auto _ : state) {
        VECTOR3D hit;
        benchmark::DoNotOptimize(LineOfSight::IntersectRayLandscape(0, s.rays[i].a, s.rays[i].b - s.rays[i].a,
                                                                    &hit, nullptr, 0, nullptr, 0.0f));
        i = (i + 1) % s.rays.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaysOverLandscapeOnly);

// A frame of 300 crates moving among the field, then 64 rays: what keeping up with movers costs
// beside what the rays cost.
constexpr int kCrowdRays = 64;

void BM_RaysAmongMovingCrates(benchmark::State& state) {
    Scene& s = *g_pScene;
    s.CrowdIn();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        s.MoveCrowd();
        for (int r = 0; r < kCrowdRays; ++r) {
            VECTOR3D hit;
            hits += s.Ours(s.rays[i], &hit);
            benchmark::DoNotOptimize(hit);
            i = (i + 1) % s.rays.size();
        }
    }
    s.CrowdOut();
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * kCrowdRays);
    state.SetItemsProcessed(state.iterations() * kCrowdRays);
}
BENCHMARK(BM_RaysAmongMovingCrates);

void BM_BulletRaysAmongMovingCrates(benchmark::State& state) {
    Scene& s = *g_pScene;
    s.CrowdIn();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        ++s.frame;
        s.MovePeerCrowd();
        for (int r = 0; r < kCrowdRays; ++r) {
            btVector3 hit;
            hits += s.Peer(s.rays[i], &hit);
            benchmark::DoNotOptimize(hit);
            i = (i + 1) % s.rays.size();
        }
    }
    s.CrowdOut();
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * kCrowdRays);
    state.SetItemsProcessed(state.iterations() * kCrowdRays);
}
BENCHMARK(BM_BulletRaysAmongMovingCrates);

void BM_BulletRaysOverTerrainAndMesh(benchmark::State& state) {
    Scene& s = *g_pScene;
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        btVector3 hit;
        hits += s.Peer(s.rays[i], &hit);
        benchmark::DoNotOptimize(hit);
        i = (i + 1) % s.rays.size();
    }
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletRaysOverTerrainAndMesh);

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();  // the landscape's and the models' memory is the console heap
    auto* scene = new Scene;
    if (!scene->Load()) return 1;
    g_pScene = scene;
    int disagree = 0, hits = 0;
    float worst = 0.0f;
    for (const Ray& r : scene->rays) {
        VECTOR3D ours;
        btVector3 peer;
        const bool a = scene->Ours(r, &ours), b = scene->Peer(r, &peer);
        if (a != b) {
            ++disagree;
            continue;
        }
        if (!a) continue;
        ++hits;
        worst = std::fmax(worst, (ours - VECTOR3D(peer.x(), peer.y(), peer.z())).Mag());
    }
    std::printf("rays %zu, both hit %d, disagreements %d, largest hit-point distance %.3f units\n",
                scene->rays.size(), hits, disagree, worst);
    // The crossing lists: their nearest entries answer as the closest-hit tests do.
    int allDisagree = 0;
    for (const Ray& r : scene->rays) {
        VECTOR3D ours;
        btVector3 peer;
        int n = 0, m = 0;
        const bool a = scene->OursAll(r, &ours, &n), b = scene->PeerAll(r, &peer, &m);
        if (a != b) {
            ++allDisagree;
            continue;
        }
        if (a) worst = std::fmax(worst, (ours - VECTOR3D(peer.x(), peer.y(), peer.z())).Mag());
    }
    std::printf("crossing lists: disagreements %d, largest nearest-point distance %.3f units\n", allDisagree,
                worst);
    disagree += allDisagree;
    // The decals: both find the same object and face (a box face's two triangles are one face) for
    // the rays that hit a model; how many fit differs (ours turns the square to fit, the clip tests
    // one turn), and is printed.
    int decalRays = 0, decalDisagree = 0, oursFit = 0, peerFit = 0;
    for (const Ray& r : scene->rays) {
        int oo = -1, op = -1, po = -1, pp = -1;
        oursFit += scene->OursDecal(r, &oo, &op);
        peerFit += scene->PeerDecal(r, &po, &pp);
        if (oo < 0 && po < 0) continue;
        ++decalRays;
        if (oo != po || op / 2 != pp / 2) ++decalDisagree;
    }
    std::printf("decals: rays on models %d, faces disagreeing %d, fitted ours %d, clipped whole %d\n",
                decalRays, decalDisagree, oursFit, peerFit);
    disagree += decalDisagree;
    // The same among the crowd, over a few frames of it.
    int crowdDisagree = 0, crowdHits = 0;
    float crowdWorst = 0.0f;
    scene->CrowdIn();
    for (int f = 0; f < 8; ++f) {
        scene->MoveCrowd();
        scene->MovePeerCrowd();
        for (size_t r = static_cast<size_t>(f) * 512; r < static_cast<size_t>(f + 1) * 512; ++r) {
            VECTOR3D ours;
            btVector3 peer;
            const bool a = scene->Ours(scene->rays[r], &ours), b = scene->Peer(scene->rays[r], &peer);
            if (a != b) {
                ++crowdDisagree;
                continue;
            }
            if (!a) continue;
            ++crowdHits;
            crowdWorst = std::fmax(crowdWorst, (ours - VECTOR3D(peer.x(), peer.y(), peer.z())).Mag());
        }
    }
    scene->CrowdOut();
    std::printf("among 300 moving crates: both hit %d, disagreements %d, largest hit-point distance %.3f\n",
                crowdHits, crowdDisagree, crowdWorst);
    disagree += crowdDisagree;
    worst = std::fmax(worst, crowdWorst);
    // A ratio counts only when both answered the same rays: at most one in a thousand disagreeing
    // (rays grazing an edge the two cut differently) and shared hits within 50 units.
    if (disagree * 1000 > 2 * static_cast<int>(scene->rays.size()) || worst > 50.0f) {
        std::printf("the two answer different rays: no ratio\n");
        return 1;
    }
    return RunInterleaved(argc, argv);
}
