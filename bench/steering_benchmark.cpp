// Steering and avoidance for 100 NPCs a frame (separation, character avoidance and obstacle
// avoidance against 20 crates, each NPC's three accelerations queued and summed by its movement
// system) against a plain glm reference of the same sums over flat arrays, in one run. Before
// timing both give every NPC's sum, and a ratio is printed only when they agree.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/Locomotion/CharacterAvoidanceBehavior.h"
#include "Game/Behavior/Locomotion/ObstacleAvoidanceBehavior.h"
#include "Game/Behavior/Locomotion/SeparationSteerBehavior.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Game/Npc/Npc.h"
#include "Ratios.h"
#include "support/GameObjectTestSupport.h"

namespace {

constexpr int kNpcs = 100, kCrates = 20;
constexpr float kRadius = 450.0f, kCrate = 1000.0f;

struct Walker {
    std::unique_ptr<Object> object;
    Npc* npc = nullptr;
    std::unique_ptr<Behavior> separation, avoidance, obstacles;
};
std::vector<Walker> g_Walkers;
std::vector<std::unique_ptr<Object>> g_Crates;

// The reference's view of the same scene.
std::vector<glm::vec3> g_Pos, g_Vel, g_Axis, g_CratePos;

void Shape(Object* o, float width, float height) {
    const BoundingSphere sphere(VECTOR3D(0, 0.5f * height, 0), 0.5f * std::max(width, height));
    const BoundingBox box(VECTOR3D(-0.5f * width, 0, -0.5f * width), VECTOR3D(width, 0, 0),
                          VECTOR3D(0, height, 0), VECTOR3D(0, 0, width));
    o->SetBoundingSphere(&sphere);
    o->SetBoundingBox(&box);
}

float Rand(float lo, float hi) { return lo + (hi - lo) * float(std::rand()) / float(RAND_MAX); }

void BuildScene() {
    std::srand(65);
    TemplateDataBase::SetDefinitionLookup(&FindObjectDefinition);
    const int npcRow =
        gametest::AddRow(0x71, NPCDef::kClassId, gametest::TemplateValues(NPCDef::kClassId, {}));
    const int crateRow = gametest::AddRow(0x72, StaticObjectDef::kClassId, {1});
    for (int i = 0; i < kCrates; ++i) {
        g_Crates.push_back(std::make_unique<Object>());
        SimpleFrame f;
        f.position = VECTOR3D(Rand(-20000, 20000), 0, Rand(-20000, 20000));
        g_Crates.back()->MakeObject(crateRow, g_Templatedb(crateRow), &f, true);
        Shape(g_Crates.back().get(), kCrate, kCrate);
        g_CratePos.push_back(glm::vec3(f.position.x, 0.5f * kCrate, f.position.z));
    }
    ObstacleAvoidanceBehavior::ForgetCandidates();
    for (auto& c : g_Crates) ObstacleAvoidanceBehavior::AddCandidate(c.get());
    g_Walkers.resize(kNpcs);
    for (Walker& w : g_Walkers) {
        w.object = std::make_unique<Object>();
        SimpleFrame f;
        f.position = VECTOR3D(Rand(-20000, 20000), 0, Rand(-20000, 20000));
        w.object->MakeObject(npcRow, g_Templatedb(npcRow), &f, true);
        Shape(w.object.get(), 2.0f * kRadius, 1800.0f);
        w.npc = new Npc(w.object.get());
        w.object->SetQFLObject(w.npc);
        g_QFLGlobals.m_NPCList.Add(w.object.get());
        MovementSystem& m = w.npc->GetMovementSystem();
        m.Initialize(w.object.get(), 8192.0f, 30720.0f, 204.8f, 30720.0f, 2.0f, 1.0f, 1.0f);
        m.SetVelocity(VECTOR3D(Rand(-4000, 4000), 0, Rand(-4000, 4000)));
        w.npc->GetBehaviorManager().Initialize(w.object.get(), -1, -1);
        auto& manager = static_cast<NpcBehaviorManager&>(w.npc->GetBehaviorManager());
        AvoidanceSteerInit init;
        init.m_rWeight = 1.0f;
        w.separation = std::make_unique<SeparationSteerBehavior>(NpcBehaviorManager::kSeparationSteer,
                                                                 kLowerBody, &manager);
        w.avoidance = std::make_unique<CharacterAvoidanceBehavior>(NpcBehaviorManager::kCharacterAvoidance,
                                                                   kLowerBody, &manager);
        w.obstacles = std::make_unique<ObstacleAvoidanceBehavior>(NpcBehaviorManager::kObstacleAvoidance,
                                                                  kLowerBody, &manager);
        w.separation->Start(&init);
        w.avoidance->Start(&init);
        w.obstacles->Start(&init);
        const VECTOR3D c = w.object->GetWorldSpaceBSphere().center, v = m.GetVelocity(),
                       a = m.GetMovementAxisVector();
        g_Pos.push_back(glm::vec3(c.x, c.y, c.z));
        g_Vel.push_back(glm::vec3(v.x, 0, v.z));
        g_Axis.push_back(glm::vec3(a.x, 0, a.z));
    }
}

// Ours: the NPC's three behaviours and its movement system's sum of their accelerations.
VECTOR3D OursSum(Walker& w) {
    MovementSystem& m = w.npc->GetMovementSystem();
    w.separation->Update();
    w.avoidance->Update();
    w.obstacles->Update();
    const VECTOR3D a = m.SumAccelerations(), v = m.GetVelocity();
    m.Stop();
    m.SetVelocity(v);
    return a;
}

// The same three sums over flat arrays: separation, the soonest threat ahead, the nearest crate.
glm::vec3 GlmSum(int i) {
    const glm::vec3 p = g_Pos[size_t(i)], axis = g_Axis[size_t(i)], v = g_Vel[size_t(i)];
    const glm::vec3 side(-axis.z, 0.0f, axis.x);
    glm::vec3 sep(0.0f);
    float strongest = 0.0f, best = 10.0f, threatD = 0.0f;
    int threat = -1;
    for (int j = 0; j < kNpcs; ++j) {
        if (j == i) continue;
        glm::vec3 d = g_Pos[size_t(j)] - p;
        d.y = 0.0f;
        const float both = 2.0f * kRadius, d2 = glm::dot(d, d);
        if (d2 <= 36.0f * both * both) {
            const float dist = std::sqrt(d2), s = dist <= both ? 1.0f : both / dist;
            if (dist > 0.0f) sep -= d / dist * s;
            strongest = std::max(strongest, s);
        }
        const glm::vec3 dv = g_Vel[size_t(j)] - v;
        const float dv2 = glm::dot(dv, dv);
        if (dv2 < 1e-30f) continue;
        const float t = glm::dot(-d, dv) / dv2;
        if (t < 0.0f || t > best) continue;
        const float dmin = glm::length(d + dv * t);
        if (glm::dot(d, axis) > 0.0f && dmin < 4.0f * kRadius) {
            best = t;
            threat = j;
            threatD = dmin;
        }
    }
    glm::vec3 a(0.0f);
    if (glm::dot(sep, sep) > 1e-30f) a += glm::normalize(sep) * strongest * 40960.0f;
    if (threat >= 0)
        a += side * std::sqrt(std::clamp(1.0f - threatD / (4.0f * kRadius), 0.0f, 1.0f)) * 81920.0f;
    const float look = std::min(glm::length(v) * 10.0f, 20480.0f);
    float nearest = look, lateral = 0.0f;
    for (const glm::vec3& c : g_CratePos) {
        glm::vec3 d = c - p;
        d.y = 0.0f;
        const float dist = glm::length(d);
        if (dist > nearest || glm::dot(d, axis) < 0.0f) continue;
        const float l = glm::dot(d, side);
        if (std::fabs(l) > 1.4f * (kCrate + kRadius)) continue;
        nearest = dist;
        lateral = l;
    }
    if (nearest < look) a += side * (lateral != 0.0f ? -std::copysign(1.0f, lateral) : 1.0f) * 122880.0f;
    return a;
}

void BM_SteeringBehaviors(benchmark::State& state) {
    float sum = 0.0f;
    for (auto _ : state) {
        for (Walker& w : g_Walkers) sum += OursSum(w).x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNpcs);
}

void BM_GlmReference(benchmark::State& state) {
    float total = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kNpcs; ++i) total += GlmSum(i).x;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kNpcs);
}

// Every NPC's sum by both, within a thousandth of the largest acceleration a behaviour gives.
bool SameSums() {
    int differ = 0, steered = 0;
    float worst = 0.0f;
    for (int i = 0; i < kNpcs; ++i) {
        const VECTOR3D a = OursSum(g_Walkers[size_t(i)]);
        const glm::vec3 b = GlmSum(i);
        const float off = glm::length(glm::vec3(a.x, a.y, a.z) - b);
        worst = std::max(worst, off);
        differ += off > 122.88f;
        steered += glm::length(b) > 0.0f;
    }
    std::printf("%d NPCs steered, %d sums differ; largest difference %.2f\n", steered, differ, double(worst));
    return steered > 0 && differ == 0;
}

BENCHMARK(BM_SteeringBehaviors);
BENCHMARK(BM_GlmReference);

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();
    BuildScene();
    std::printf("%d NPCs, %d crates; items are NPC frames\n", kNpcs, kCrates);
    const bool same = SameSums();
    return benchratios::RunWithRatios(
        argc, argv,
        {{"steering sums / glm loop", "BM_SteeringBehaviors", "BM_GlmReference", [same] { return same; }}});
}
