// Segment tests against the demo landscape's ground, beside Bullet's ray tests against a
// btHeightfieldTerrainShape of the same heights and the same diagonals, in one run over the same
// rays; and height-and-normal queries. Before timing, both answer every ray: the count of rays on
// whose hit they disagree and the largest distance between the hit points they share are printed.
// They did the same work when each disagreement is one side answering its own exact question (ours
// one-sided, Bullet's two-sided) and the shared hits lie within a unit; otherwise no ratio prints.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Land/Landscape.h"
#include "BulletTerrain.h"
#include "DemoLandscape.h"
#include "Include/RsrcFileRead.h"
#include "bench/Ratios.h"

template class RsrcFileBase<MemFile>;

namespace {

constexpr float E = 2048.0f;

struct Ray {
    VECTOR3D a, b;
};

struct Scene {
    Landscape land;
    const Layer* ground = nullptr;
    std::vector<float> heights;
    std::vector<Ray> rays;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btHeightfieldTerrainShape* shape = nullptr;
    btCollisionObject object;

    bool Load() {
        // Bullet cuts every quad along the same diagonal: the ground takes it too.
        if (!LoadDemoLandscape(land, {}, true)) return false;
        ground = land.GetLayer(0);
        shape = MakeTerrain(ground, heights, object);
        world.addCollisionObject(&object);
        world.updateAabbs();
        // Rays from above: steep ones down to the ground, long shallow ones across the hills.
        std::srand(29);
        auto r = [](float lo2, float hi2) {
            return lo2 + (hi2 - lo2) * std::rand() / static_cast<float>(RAND_MAX);
        };
        const float size = static_cast<float>(ground->Width()) * E;
        for (int i = 0; i < 4096; ++i) {
            const VECTOR3D a(r(100, size - 100), r(3000, 6000), r(100, size - 100));
            VECTOR3D b;
            if (i % 2)
                b = VECTOR3D(a.x + r(-4000, 4000), r(-2000, 0), a.z + r(-4000, 4000));
            else
                b = VECTOR3D(r(100, size - 100), r(-500, 2500), r(100, size - 100));
            b.x = std::fmin(std::fmax(b.x, 100.0f), size - 100);
            b.z = std::fmin(std::fmax(b.z, 100.0f), size - 100);
            rays.push_back({a, b});
        }
        return true;
    }

    bool Ours(const Ray& ray, VECTOR3D* hit) const {
        return ground->DoesElemCollideRay(ray.a, ray.b, hit, 0, nullptr);
    }
    bool Peer(const Ray& ray, btVector3* hit) {
        const btVector3 a(ray.a.x, ray.a.y, ray.a.z), b(ray.b.x, ray.b.y, ray.b.z);
        btCollisionWorld::ClosestRayResultCallback cb(a, b);
        world.rayTest(a, b, cb);
        if (cb.hasHit() && hit) *hit = cb.m_hitPointWorld;
        return cb.hasHit();
    }
};

Scene* g_pScene = nullptr;

// The exact answer, in double precision: the first crossing of the ground's triangles by the
// segment, with both diagonals as the ground cuts them (P01 to P10). `frontOnly` counts only a
// crossing from above, as the layer's one-sided test does; otherwise from either side, as
// Bullet's ray test does.
struct Reference {
    bool hit = false;
    double t = 2.0;
};

Reference ExactCrossing(const Scene& s, const Ray& ray, bool frontOnly) {
    const Layer* g = s.ground;
    const double ax = ray.a.x, ay = ray.a.y, az = ray.a.z;
    const double dx = ray.b.x - ax, dy = ray.b.y - ay, dz = ray.b.z - az;
    Reference best;
    auto triangle = [&](const double* p0, const double* p1, const double* p2) {
        // Moller-Trumbore: the front face is the one whose normal (p1 - p0) x (p2 - p0) points up.
        const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        const double facing = n[0] * dx + n[1] * dy + n[2] * dz;
        if (facing == 0.0 || (frontOnly && facing * (n[1] > 0 ? 1 : -1) > 0)) return;
        const double w[3] = {ax - p0[0], ay - p0[1], az - p0[2]};
        const double t = -(n[0] * w[0] + n[1] * w[1] + n[2] * w[2]) / facing;
        if (t < 0.0 || t > 1.0 || t >= best.t) return;
        const double q[3] = {ax + t * dx - p0[0], ay + t * dy - p0[1], az + t * dz - p0[2]};
        const double d11 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
        const double d12 = e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2];
        const double d22 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
        const double q1 = q[0] * e1[0] + q[1] * e1[1] + q[2] * e1[2];
        const double q2 = q[0] * e2[0] + q[1] * e2[1] + q[2] * e2[2];
        const double den = d11 * d22 - d12 * d12;
        const double u = (d22 * q1 - d12 * q2) / den, v = (d11 * q2 - d12 * q1) / den;
        if (u < 0.0 || v < 0.0 || u + v > 1.0) return;
        best.hit = true;
        best.t = t;
    };
    for (int z = 0; z < g->Height(); ++z)
        for (int x = 0; x < g->Width(); ++x) {
            const double p00[3] = {x * E, g->VertHeight(x, z), z * E};
            const double p10[3] = {(x + 1) * E, g->VertHeight(x + 1, z), z * E};
            const double p01[3] = {x * E, g->VertHeight(x, z + 1), (z + 1) * E};
            const double p11[3] = {(x + 1) * E, g->VertHeight(x + 1, z + 1), (z + 1) * E};
            // Wound so that the normal points up: (P00, P01, P10) and (P01, P11, P10).
            triangle(p00, p01, p10);
            triangle(p01, p11, p10);
        }
    return best;
}

void BM_LayerSegmentTests(benchmark::State& state) {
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
BENCHMARK(BM_LayerSegmentTests);

void BM_BulletHeightfieldRayTests(benchmark::State& state) {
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
BENCHMARK(BM_BulletHeightfieldRayTests);

void BM_HeightAndNormalQueries(benchmark::State& state) {
    Scene& s = *g_pScene;
    size_t i = 0;
    for (auto _ : state) {
        VECTOR3D n;
        const Ray& r = s.rays[i];
        const int layer = s.land.LayerBelow(0, r.a.x, r.a.y, r.a.z, 5);
        benchmark::DoNotOptimize(s.land.ActualHeightAndNormal(layer, r.a.x, r.a.y, r.a.z, &n, 0, 0));
        benchmark::DoNotOptimize(n);
        i = (i + 1) % s.rays.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeightAndNormalQueries);

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();  // the landscape's memory is the console heap
    Scene scene;
    if (!scene.Load()) return 1;
    g_pScene = &scene;
    int disagree = 0, hits = 0, oursRight = 0, peerRight = 0;
    float worst = 0.0f;
    for (const Ray& r : scene.rays) {
        VECTOR3D ours;
        btVector3 peer;
        const bool a = scene.Ours(r, &ours), b = scene.Peer(r, &peer);
        if (a != b) {
            ++disagree;
            const Reference front = ExactCrossing(scene, r, true), any = ExactCrossing(scene, r, false);
            const double run = std::hypot(r.b.x - r.a.x, r.b.z - r.a.z);
            std::printf(
                "  ray %zu: ours %s, Bullet %s; exact from above %s (t %.6f), from either side %s (t %.6f); "
                "slope %.4f\n",
                static_cast<size_t>(&r - scene.rays.data()), a ? "hit" : "miss", b ? "hit" : "miss",
                front.hit ? "hit" : "miss", front.t, any.hit ? "hit" : "miss", any.t, (r.b.y - r.a.y) / run);
            if (a == front.hit) ++oursRight;
            if (b == any.hit) ++peerRight;
            continue;
        }
        if (!a) continue;
        ++hits;
        worst = std::fmax(worst, (ours - VECTOR3D(peer.x(), peer.y(), peer.z())).Mag());
    }
    std::printf(
        "rays %zu, both hit %d, disagreements %d (ours matches the exact one-sided answer in %d, "
        "Bullet the exact two-sided one in %d), largest hit-point distance %.3f units\n",
        scene.rays.size(), hits, disagree, oursRight, peerRight, worst);
    const bool same = oursRight == disagree && peerRight == disagree && worst <= 1.0f;
    benchratios::RunWithRatios(
        argc, argv,
        {{"Layer segment test time / Bullet height-field ray test", "BM_LayerSegmentTests",
          "BM_BulletHeightfieldRayTests", [same] { return same; }}},
        false);
    scene.world.removeCollisionObject(&scene.object);
    delete scene.shape;
    scene.land.Reset();
    return 0;
}
