// Node-matrix evaluation of 100 actors of 30 nodes, each sampling a main animation, blending a
// second one in and cross-fading from a third, against the same work written plainly with glm.
// Both run in one process on the same keys; before timing, the two results are compared node for
// node. Run: ./build/bench/anim_benchmark
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Character.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcLoader_PS2.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/Object.h"
#include "tools/lib/AnimWriter.h"
#include "tools/lib/DatabaseWriter.h"
#include "bench/Interleaved.h"

namespace {

constexpr int kNodes = 30, kActors = 100;
constexpr DatabaseID kDb = 0x40;
constexpr uint32_t Id(uint16_t u) { return (static_cast<uint32_t>(kDb) << 16) | u; }

int Parent(int i) { return i == 0 ? -1 : (i - 1) / 2; }

tools::AnimationDesc Motion(float length, float turn, float phase) {
    tools::AnimationDesc a;
    a.name = "bench";
    a.length = length;
    for (int n = 0; n < kNodes; ++n) {
        tools::AnimTrackDesc t;
        t.translated = true;
        for (int k = 0; k * 0.05f < length; ++k) {
            const float time = static_cast<float>(k) * 0.05f;
            const float angle =
                turn * std::sin(phase + 6.2831853f * time / length + 0.3f * static_cast<float>(n));
            tools::AnimKeyDesc key;
            key.time = time;
            // Turns about an axis that differs by node.
            const float ax = 0.3f + 0.02f * static_cast<float>(n), ay = 0.9f,
                        az = 0.1f * static_cast<float>(n % 3);
            const float norm = std::sqrt(ax * ax + ay * ay + az * az), s = std::sin(angle / 2) / norm;
            key.rotation = {ax * s, ay * s, az * s, std::cos(angle / 2)};
            key.translation = {0.01f * static_cast<float>(n % 4), 0.1f,
                               0.02f * std::sin(time + static_cast<float>(n))};
            t.keys.push_back(key);
        }
        a.tracks.push_back(t);
    }
    return a;
}

tools::ModelUnitResources CharacterUnit() {
    tools::CharacterDesc c;
    c.sphere = {0, 1, 0, 2};
    c.box = {-1, 0, -1, 2, 0, 0, 0, 2, 0, 0, 0, 2};
    c.vertexCount = kNodes;
    c.nodes.resize(kNodes);
    std::vector<int> last(kNodes, 0);
    for (int i = 1; i < kNodes; ++i) {
        const int p = Parent(i);
        if (!last[static_cast<size_t>(p)])
            c.nodes[static_cast<size_t>(p)].firstChild = i;
        else
            c.nodes[static_cast<size_t>(last[static_cast<size_t>(p)])].nextSibling = i;
        last[static_cast<size_t>(p)] = i;
    }
    c.lods.resize(1);
    c.lods[0].meshes.push_back({0, 0, 0, kNodes, 0, 1});
    for (int i = 0; i < kNodes; ++i) c.nodes[static_cast<size_t>(i)].envelopes = {{{i, 1.0f}}};
    tools::ModelUnitResources r;
    tools::ModelHeaderRecord h;
    h.name = "bench";
    h.kind = 1;
    r.resources.emplace_back(tools::kModelHeaderType, tools::EncodeModelHeader(h));
    std::vector<tools::Vec3> positions(kNodes, {0, 0, 0});
    r.resources.emplace_back(tools::kModelVerticesType, tools::EncodeModelVertices(positions, {}));
    tools::ModelPolygonRecord p;
    p.v = {0, 1, 2, 0};
    r.resources.emplace_back(tools::kModelPolygonsType, tools::EncodeModelPolygons({p}, 0));
    r.resources.emplace_back(tools::kModelCharacterType, tools::EncodeCharacter(c));
    return r;
}

// ---- The glm peer ----
struct PeerKey {
    float t;
    glm::quat q;
    glm::vec3 p;
};
struct PeerAnim {
    float length;
    std::vector<std::vector<PeerKey>> tracks;
};
struct PeerActor {
    float time, blendTime, sourceTime, blend, fade;
    std::vector<glm::mat3> r;
    std::vector<glm::vec3> p;
};

PeerKey Sample(const PeerAnim& a, int node, float t) {
    const std::vector<PeerKey>& k = a.tracks[static_cast<size_t>(node)];
    if (k.size() == 1 || t == 0.0f) return k[0];
    PeerKey prev, next;
    if (k.back().t < t) {
        prev = k.back();
        next = k[0];
        next.t = a.length;
    } else {
        size_t hi =
            std::upper_bound(k.begin(), k.end(), t, [](float v, const PeerKey& e) { return v < e.t; }) -
            k.begin();
        if (hi > 0 && k[hi - 1].t == t) return k[hi - 1];
        prev = k[hi - 1];
        next = k[hi];
    }
    const float u = (t - prev.t) / (next.t - prev.t);
    return {t, glm::slerp(prev.q, next.q, u), glm::mix(prev.p, next.p, u)};
}

void PeerEvaluate(PeerActor& actor, const PeerAnim& main, const PeerAnim& blend, const PeerAnim& source) {
    for (int n = 0; n < kNodes; ++n) {
        const PeerKey m = Sample(main, n, actor.time);
        const PeerKey b = Sample(blend, n, std::fmod(actor.blendTime, blend.length));
        const PeerKey s = Sample(source, n, std::fmod(actor.sourceTime, source.length));
        const glm::quat q1 = glm::slerp(m.q, b.q, actor.blend);
        const glm::vec3 p1 = glm::mix(m.p, b.p, actor.blend);
        const glm::quat q = glm::slerp(q1, s.q, actor.fade);
        const glm::vec3 p = glm::mix(p1, s.p, actor.fade);
        const glm::mat3 local = glm::mat3_cast(q);
        const int parent = Parent(n);
        if (parent < 0) {
            actor.r[0] = local;
            actor.p[0] = p;
        } else {
            actor.r[static_cast<size_t>(n)] = actor.r[static_cast<size_t>(parent)] * local;
            actor.p[static_cast<size_t>(n)] =
                actor.r[static_cast<size_t>(parent)] * p + actor.p[static_cast<size_t>(parent)];
        }
    }
}

struct World {
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<Actor*> actors;
    PeerAnim peer[4];
    std::vector<PeerActor> peers;
    bool ready = false;

    World() {
        sdk::AdoptConsoleThread();
        const std::filesystem::path disc = std::filesystem::temp_directory_path() / "talvo-anim-bench";
        std::filesystem::remove_all(disc);
        std::filesystem::create_directories(disc);
        tools::DatabaseWriter db((disc / "BENCH").string(), kDb);
        for (const auto& [type, bytes] : CharacterUnit().resources)
            db.AddResource(eDataTypeModel, 1, type, bytes);
        const tools::AnimationDesc descs[4] = {
            {}, Motion(1.0f, 0.8f, 0.0f), Motion(1.6f, 0.5f, 1.0f), Motion(0.7f, 1.1f, 2.0f)};
        for (uint16_t u = 1; u <= 3; ++u)
            for (const auto& [type, bytes] : tools::AnimationResources(descs[u]).resources)
                db.AddResource(eDataTypeAnimation, u, type, bytes);
        if (!db.Write()) return;
        sdk::iop::SetDiscFolder(disc.string());
        sdk::iop::Boot();
        sceSifInitRpc(0);
        if (sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", 0, nullptr) < 0) return;
        prsrcloader = new RsrcLoader_PS2;
        if (prsrcloader->Initialize() != 0) return;
        Character::Install();
        dbman.AddDatabaseFile("cdrom0:\\BENCH");
        if (dbman.LoadDatabases() != 0) return;
        Model* m = g_Modeldb.GetModelFromId(Id(1));
        std::vector<Animation*> anims;
        for (uint16_t u = 1; u <= 3; ++u) anims.push_back(g_Animdb.GetAnimFromId(Id(u)));
        for (int spin = 0; spin < 2000000 && (m->IsPending() || anims[0]->IsPending() ||
                                              anims[1]->IsPending() || anims[2]->IsPending());
             ++spin)
            sdk::KernelYield();
        if (!m->IsValid()) return;
        for (uint16_t u = 1; u <= 3; ++u) {
            const Animation* a = anims[u - 1];
            PeerAnim& pa = peer[u];
            pa.length = a->GetLength();
            pa.tracks.resize(kNodes);
            for (int n = 0; n < kNodes; ++n) {
                const NAFI& t = a->GetNAFI(n);
                for (unsigned k = 0; k < t.keyCount; ++k) {
                    NewAnimFrame f;
                    a->GetKey(t, k, f);
                    pa.tracks[static_cast<size_t>(n)].push_back(
                        {f.time, glm::quat(f.rotation.w, f.rotation.x, f.rotation.y, f.rotation.z),
                         glm::vec3(f.translation.x, f.translation.y, f.translation.z)});
                }
            }
        }
        for (int i = 0; i < kActors; ++i) {
            objects.emplace_back(new Object);
            Object* o = objects.back().get();
            o->SetModelID(Id(1));
            Actor* a = Actor::Create(o);
            a->SetObject(o, static_cast<Character*>(m));
            ActorSetChannel play;
            play.animation = Id(1);
            a->SetChannel(0, &play);
            a->AnimateCharacter(true);  // sizes the node records
            NodeController& c = a->GetController(0);
            c.m_fTime = 0.013f * static_cast<float>(i % 70);
            c.m_BlendAnimation = Id(2);
            c.m_fBlendFraction = 0.3f;
            c.m_TransitionSource = Id(3);
            c.m_fTransitionSourceTime = 0.011f * static_cast<float>(i % 60);
            c.m_dTransFract = 0.45f;
            c.m_dwFlags |= NodeController::kBlending | NodeController::kInTransition;
            actors.push_back(a);
            PeerActor p{c.m_fTime,
                        c.m_fTime,
                        c.m_fTransitionSourceTime,
                        0.3f,
                        0.45f,
                        std::vector<glm::mat3>(kNodes),
                        std::vector<glm::vec3>(kNodes)};
            peers.push_back(p);
        }
        m->Release();
        for (Animation* a : anims) a->Release();
        ready = true;
    }

    bool Same() {
        float worstR = 0.0f, worstP = 0.0f;
        for (int i = 0; i < kActors; ++i) {
            actors[static_cast<size_t>(i)]->AnimateCharacter(true);
            PeerEvaluate(peers[static_cast<size_t>(i)], peer[1], peer[2], peer[3]);
            for (int n = 0; n < kNodes; ++n) {
                const SimpleFrame& f = actors[static_cast<size_t>(i)]->GetNodeRecord(n).frame;
                const glm::mat3& r = peers[static_cast<size_t>(i)].r[static_cast<size_t>(n)];
                const glm::vec3& p = peers[static_cast<size_t>(i)].p[static_cast<size_t>(n)];
                for (int a = 0; a < 3; ++a) {
                    // The engine keeps a node's axes as rows; glm's columns are the same axes.
                    for (int b = 0; b < 3; ++b) worstR = std::max(worstR, std::fabs(f.m[a][b] - r[a][b]));
                    worstP = std::max(worstP, std::fabs(f.position[a] - p[a]));
                }
            }
        }
        std::printf("largest difference: rotation %.2e, position %.2e world units\n", worstR, worstP);
        return worstR < 5e-3f && worstP < 1.0f;
    }
};

World& TheWorld() {
    static World w;
    return w;
}

void BM_EngineNodeMatrices(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ready || !w.Same()) {
        state.SkipWithError("the engine and the glm peer disagree or the data did not load");
        return;
    }
    for (auto _ : state)
        for (Actor* a : w.actors) benchmark::DoNotOptimize(a->AnimateCharacter(true));
    state.SetItemsProcessed(state.iterations() * kActors * kNodes);
}
BENCHMARK(BM_EngineNodeMatrices)->Unit(benchmark::kMicrosecond);

void BM_GlmNodeMatrices(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ready) {
        state.SkipWithError("the data did not load");
        return;
    }
    for (auto _ : state)
        for (PeerActor& p : w.peers) {
            PeerEvaluate(p, w.peer[1], w.peer[2], w.peer[3]);
            benchmark::DoNotOptimize(p.r.data());
        }
    state.SetItemsProcessed(state.iterations() * kActors * kNodes);
}
BENCHMARK(BM_GlmNodeMatrices)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunInterleaved(argc, argv); }
