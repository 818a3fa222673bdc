// The cloth step of a 20 x 20 banner pinned along its top row (the cloth builder's springs and
// length limits, written into a model and loaded as the game loads it; the model suites' loader,
// hosted by GoogleTest), hanging under gravity at 0.03 s a step, beside
//   - a plain glm loop doing the same arithmetic over flat arrays (springs, damping, gravity, the
//     length-limit pass), its points checked against ours; and
//   - Bullet's soft body: a patch of the same 400 points and their structural links, the top row
//     fixed, stepped by its soft-rigid world with the same gravity and step. Bullet solves its
//     links by its own iterations, so the outputs compared are what the cloth must reach: hanging
//     at rest, and the links' lengths kept.
// 1,000 steps, the three interleaved step by step, each timed by this thread's CPU time.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <glm/glm.hpp>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/Stats.h"
#include "Engine/Anim/ClothObject.h"
#include "Engine/Core/SimEnv.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelTestSupport.h"
#include "Engine/Model/ModelTypes.h"
#include "Engine/World/Object.h"
#include "tools/lib/ClothWriter.h"

namespace {
namespace cloth_benchmark_cpp {

using benchstats::Mean;
using benchstats::ThreadSeconds;

using namespace modeltest;

constexpr int kSide = 20, kSteps = 1000;
constexpr float kSpacing = 0.05f;  // level units: 102.4 world units
constexpr float kStep = 0.03f, kGravity = 980.0f;

int At(int x, int y) { return y * kSide + x; }

// The largest and smallest structural link over its rest length, over a grid of points.
template <class P>
void Links(P point, float rest, float* most, float* least) {
    *most = 0.0f;
    *least = 1e9f;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (const auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
                if (x + dx >= kSide || y + dy >= kSide) continue;
                const float l = glm::length(point(At(x, y)) - point(At(x + dx, y + dy))) / rest;
                *most = std::max(*most, l);
                *least = std::min(*least, l);
            }
}

// The same step over flat arrays: the constraints, the points' slots and the parameters copied
// from the loaded cloth, the vertices of the mesh it writes.
struct Reference {
    struct Constraint {
        bool firstPoint, secondPoint;
        int first, second;
        float rest, min, min2, max, max2;
    };
    std::vector<Constraint> constraints;
    std::vector<std::array<int, 15>> words;
    std::vector<glm::vec3> position, velocity, previous, vertices, forces;
    std::vector<float> elongation;
    std::vector<int> fixed;
    float stiffness[3], inverseMass, damping, drag, stretch;
    int limited;

    void From(const ClothModel& cm, ClothObject& cloth, const VECTOR3D* verts, int numVerts) {
        for (int c = 0; c < cm.m_iNumConstraints; ++c) {
            const ClothConstraint& k = cm.m_pConstraints[c];
            constraints.push_back({(k.m_wEndFlags & ClothConstraint::kFirstIsParticle) != 0,
                                   (k.m_wEndFlags & ClothConstraint::kSecondIsParticle) != 0, k.m_iFirst,
                                   k.m_iSecond, k.m_fRestLength, k.m_fMin, k.m_fMin2, k.m_fMax, k.m_fMax2});
        }
        for (int i = 0; i < cm.m_iNumParticles; ++i) {
            std::array<int, 15> w;
            std::copy(cm.m_pParticles[i].m_aiWords, cm.m_pParticles[i].m_aiWords + 15, w.begin());
            words.push_back(w);
            const ClothPoint& p = cloth.GetPoint(i);
            position.emplace_back(p.position.x, p.position.y, p.position.z);
            velocity.emplace_back(p.velocity.x, p.velocity.y, p.velocity.z);
        }
        for (int i = 0; i < numVerts; ++i) vertices.emplace_back(verts[i].x, verts[i].y, verts[i].z);
        for (int g = 0; g < 3; ++g) stiffness[g] = cm.Stiffness(g);
        inverseMass = cm.InverseMass();
        damping = cm.Damping();
        drag = cm.Drag();
        stretch = cm.StretchFactor();
        limited = std::min(cm.LimitedConstraints(), cm.m_iNumConstraints);
        previous.resize(position.size());
        fixed.resize(position.size());
        forces.resize(constraints.size());
        elongation.resize(constraints.size());
    }

    glm::vec3 End(bool point, int index) const {
        if (point) return position[size_t(index)];
        return index >= 0 && index < int(vertices.size()) ? vertices[size_t(index)] : glm::vec3(0.0f);
    }

    void Step() {
        const float dt = kStep, inv = 33.333336f;
        const glm::vec3 g(0.0f, -kGravity, 0.0f);
        const glm::vec3 Ve = g * dt;
        previous = position;
        for (size_t c = 0; c < constraints.size(); ++c) {
            const Constraint& k = constraints[c];
            const glm::vec3 D = End(k.firstPoint, k.first) - End(k.secondPoint, k.second);
            float d2 = glm::dot(D, D);
            if (!(d2 > 0.0001f)) d2 = 0.0001f;
            elongation[c] = 1.0f - k.rest * k.rest / d2;
            forces[c] = D;
        }
        const int C = int(constraints.size());
        for (size_t i = 0; i < position.size(); ++i) {
            glm::vec3 F(0.0f);
            for (int grp = 0; grp < 3; ++grp)
                for (int slot = 0; slot < ClothParticle::kGroupSlots[grp]; ++slot) {
                    const int c = words[i][size_t(ClothParticle::kGroupStart[grp] + slot)];
                    if (c < 0 || c >= C) continue;
                    const Constraint& k = constraints[size_t(c)];
                    const float s = k.firstPoint && k.first == int(i) ? -1.0f : 1.0f;
                    F += forces[size_t(c)] * (s * stiffness[grp] * elongation[size_t(c)]);
                }
            F -= Ve * drag + (velocity[i] - Ve) * damping;
            const glm::vec3 a = F * inverseMass + g;
            velocity[i] += a * dt;
            position[i] += velocity[i] * dt;
        }
        if (stretch >= 0.0f) {
            std::fill(fixed.begin(), fixed.end(), 0);
            for (int c = 0; c < limited; ++c) {
                const Constraint& k = constraints[size_t(c)];
                const bool aMoves = k.firstPoint && !fixed[size_t(k.first)];
                const bool bMoves = k.secondPoint && !fixed[size_t(k.second)];
                if (!aMoves && !bMoves) continue;
                const glm::vec3 d = End(k.firstPoint, k.first) - End(k.secondPoint, k.second);
                const float l2 = glm::dot(d, d);
                if (!(l2 >= k.min2 + 0.1f || l2 <= k.max2 - 0.1f)) continue;
                if (!(l2 > 0.0f)) continue;
                const float l = std::sqrt(l2);
                const glm::vec3 dir = d / l;
                float delta = l - (k.min2 <= l2 ? k.min : k.max);
                if (aMoves && bMoves) delta *= 0.5f;
                const glm::vec3 corr = dir * delta;
                auto move = [&](int index, const glm::vec3& by) {
                    const size_t n = size_t(index);
                    const float s0 = glm::dot(velocity[n], velocity[n]);
                    position[n] += by;
                    fixed[n] = 1;
                    glm::vec3 u = (position[n] - previous[n]) * inv;
                    const float u2 = glm::dot(u, u);
                    if (s0 < u2) u = u * std::sqrt(s0 / u2);
                    velocity[n] = u;
                };
                if (aMoves) move(k.first, -corr);
                if (bMoves) move(k.second, corr);
            }
        }
        for (size_t i = 0; i < position.size(); ++i) {
            const int mv = words[i][0];
            if (mv >= 0 && mv < int(vertices.size())) vertices[size_t(mv)] = position[i];
        }
    }
};

class ClothBenchmark : public ModelLoaderFixture {
protected:
    void TearDown() override {
        banner.reset();
        SimEnv::Restore();
        ModelLoaderFixture::TearDown();
    }
    void MakeBanner() {
        tools::ModelUnitResources r;
        std::string error;
        ASSERT_TRUE(BannerUnit(kSide, kSpacing, tools::ClothParams{}, 0, &r, &error)) << error;
        WriteModels({{1, r}});
        banner = ClothObjectOf(1);
        ASSERT_NE(banner, nullptr);
    }
    glm::vec3 Vertex(const Model* m, int i) const {
        const VECTOR3D& v = m->GetVertices()[i];
        return {v.x, v.y, v.z};
    }

    std::unique_ptr<Object> banner;
};

TEST_F(ClothBenchmark, TwentyByTwentyAgainstGlmAndBullet) {
    ASSERT_NO_FATAL_FAILURE(MakeBanner());
    SimEnv::Inject(SimEnv{kStep, false, kGravity, VECTOR3D(), 0.0f});
    ClothObject* cloth = banner->GetCloth();
    // The first step lays the points on the rest mesh; the reference starts from there.
    banner->UpdateCloth();
    Model* model = banner->GetModel();
    ASSERT_NE(model, nullptr);
    Reference reference;
    reference.From(*cloth->GetClothModel(), *cloth, model->GetVertices(), model->GetNumVertices());
    const float rest = kSpacing * 2048.0f;

    // Bullet's patch, in the same units, its top row fixed.
    btSoftBodyRigidBodyCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0.0f, -kGravity, 0.0f));
    btSoftBodyWorldInfo& info = world.getWorldInfo();
    info.m_gravity = btVector3(0.0f, -kGravity, 0.0f);
    info.m_sparsesdf.Initialize();
    const float span = rest * float(kSide - 1);
    btSoftBody* patch = btSoftBodyHelpers::CreatePatch(info, btVector3(0, 0, 0), btVector3(span, 0, 0),
                                                       btVector3(0, -span, 0), btVector3(span, -span, 0),
                                                       kSide, kSide, 0, false);
    for (int x = 0; x < kSide; ++x) patch->setMass(At(x, 0), 0.0f);
    patch->m_cfg.piterations = 4;
    world.addSoftBody(patch);
    auto bullet = [&](int i) {
        const btVector3& p = patch->m_nodes[i].m_x;
        return glm::vec3(p.x(), p.y(), p.z());
    };

    std::vector<double> ours, glmTimes, bulletTimes;
    float worst[3] = {0, 0, 0}, least[3] = {1e9f, 1e9f, 1e9f};
    float apart = 0.0f;
    for (int step = 0; step < kSteps; ++step) {
        double t0 = ThreadSeconds();
        banner->UpdateCloth();
        ours.push_back(ThreadSeconds() - t0);
        t0 = ThreadSeconds();
        reference.Step();
        glmTimes.push_back(ThreadSeconds() - t0);
        t0 = ThreadSeconds();
        world.stepSimulation(kStep, 0, kStep);
        bulletTimes.push_back(ThreadSeconds() - t0);
        float most, low;
        Links([&](int i) { return Vertex(model, i); }, rest, &most, &low);
        worst[0] = std::max(worst[0], most), least[0] = std::min(least[0], low);
        Links([&](int i) { return reference.vertices[size_t(i)]; }, rest, &most, &low);
        worst[1] = std::max(worst[1], most), least[1] = std::min(least[1], low);
        Links(bullet, rest, &most, &low);
        worst[2] = std::max(worst[2], most), least[2] = std::min(least[2], low);
        for (int i = 0; i < kSide * kSide; ++i)
            apart = std::max(apart, glm::length(Vertex(model, i) - reference.vertices[size_t(i)]));
    }
    const int bottom = At(kSide / 2, kSide - 1);
    const glm::vec3 hang[3] = {Vertex(model, bottom), reference.vertices[size_t(bottom)], bullet(bottom)};
    model->Release();
    world.removeSoftBody(patch);
    delete patch;

    std::printf(
        "a 20 x 20 cloth pinned along its top row (%d points simulated, %d constraints), %d steps of "
        "%.2f s:\n",
        cloth->NumPoints(), cloth->GetClothModel()->m_iNumConstraints, kSteps, double(kStep));
    const char* names[3] = {"ours", "glm reference", "Bullet soft body"};
    const std::vector<double>* times[3] = {&ours, &glmTimes, &bulletTimes};
    for (int k = 0; k < 3; ++k)
        std::printf(
            "  %-17s %6.1f us a step; links %.3f to %.3f of their rest length; the bottom's middle "
            "%.0f below the top (rest %.0f)\n",
            names[k], 1e6 * Mean(*times[k]), double(least[k]), double(worst[k]), double(-hang[k].y),
            double(span));
    std::printf("  ours and the glm reference at most %.4f units apart over the run\n", double(apart));
    if (apart < 0.5f)
        std::printf("  ratio (ours / glm reference, time): %.2f\n", Mean(ours) / Mean(glmTimes));
    else
        std::printf("  no glm ratio: the two did not do the same steps\n");
    // Both hang at rest, none of their links past a fifth over or under its rest length.
    const bool kept = worst[0] < 1.2f && least[0] > 0.8f && worst[2] < 1.2f && least[2] > 0.8f;
    const bool hanging =
        std::fabs(-hang[0].y - span) < 0.2f * span && std::fabs(-hang[2].y - span) < 0.2f * span;
    if (kept && hanging)
        std::printf("  ratio (ours / Bullet, time): %.2f\n", Mean(ours) / Mean(bulletTimes));
    else
        std::printf("  no Bullet ratio: the two cloths did not both hang with their lengths kept\n");
}

}  // namespace cloth_benchmark_cpp
}  // namespace
