// Skinning of one posed character of 30 nodes and 4,000 vertices, every vertex on two (or three)
// nodes, against a straightforward glm linear-blend loop over the same vertices, rest frames and
// node frames. Both run in one process; before timing, the two results are compared vertex for
// vertex. Run: ./build/bench/skin_benchmark
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Character.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcLoader_PS2.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/Object.h"
#include "tools/lib/AnimWriter.h"
#include "tools/lib/DatabaseWriter.h"
#include "bench/Interleaved.h"

namespace {

constexpr int kNodes = 30, kVertices = 4000;
constexpr DatabaseID kDb = 0x41;
constexpr uint32_t Id(uint16_t u) { return (static_cast<uint32_t>(kDb) << 16) | u; }

int Parent(int i) { return i == 0 ? -1 : (i - 1) / 2; }

tools::AnimationDesc Pose() {
    tools::AnimationDesc a;
    a.name = "pose";
    a.length = 1.0f;
    for (int n = 0; n < kNodes; ++n) {
        tools::AnimTrackDesc t;
        t.translated = true;
        for (int k = 0; k < 4; ++k) {
            const float angle = 0.2f + 0.05f * static_cast<float>(n + k);
            tools::AnimKeyDesc key;
            key.time = 0.25f * static_cast<float>(k);
            const float ax = 0.3f, ay = 0.9f, az = 0.1f * static_cast<float>(n % 3);
            const float norm = std::sqrt(ax * ax + ay * ay + az * az), s = std::sin(angle / 2) / norm;
            key.rotation = {ax * s, ay * s, az * s, std::cos(angle / 2)};
            key.translation = {0.01f * static_cast<float>(n % 4), 0.1f, 0.02f};
            t.keys.push_back(key);
        }
        a.tracks.push_back(t);
    }
    return a;
}

tools::ModelUnitResources CharacterUnit(int weights) {
    tools::CharacterDesc c;
    c.sphere = {0, 1, 0, 2};
    c.box = {-1, 0, -1, 2, 0, 0, 0, 2, 0, 0, 0, 2};
    c.vertexCount = kVertices;
    c.nodes.resize(kNodes);
    std::vector<int> last(kNodes, 0);
    for (int i = 1; i < kNodes; ++i) {
        const int p = Parent(i);
        if (!last[static_cast<size_t>(p)])
            c.nodes[static_cast<size_t>(p)].firstChild = i;
        else
            c.nodes[static_cast<size_t>(last[static_cast<size_t>(p)])].nextSibling = i;
        last[static_cast<size_t>(p)] = i;
        // Rest frames: the inverse of a bind pose that stands each node a little higher.
        c.nodes[static_cast<size_t>(i)].frame = {0, -0.1f * static_cast<float>(i), 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                                 1};
    }
    for (int i = 0; i < kNodes; ++i) c.nodes[static_cast<size_t>(i)].envelopes.resize(1);
    const float share[2][3] = {{0.625f, 0.375f, 0.0f}, {0.5f, 0.25f, 0.25f}};
    for (int v = 0; v < kVertices; ++v)
        for (int w = 0; w < weights; ++w)
            c.nodes[static_cast<size_t>((v + 7 * w) % kNodes)].envelopes[0].push_back(
                {v, share[weights - 2][w]});
    c.lods.resize(1);
    c.lods[0].meshes.push_back({0, 0, 0, kVertices, 0, 1});
    tools::ModelUnitResources r;
    tools::ModelHeaderRecord h;
    h.name = "skin";
    h.kind = 1;
    r.resources.emplace_back(tools::kModelHeaderType, tools::EncodeModelHeader(h));
    std::vector<tools::Vec3> positions;
    for (int v = 0; v < kVertices; ++v)
        positions.push_back({0.001f * static_cast<float>(v % 97), 0.0005f * static_cast<float>(v), 0.01f});
    r.resources.emplace_back(tools::kModelVerticesType, tools::EncodeModelVertices(positions, {}));
    tools::ModelPolygonRecord p;
    p.v = {0, 1, 2, 0};
    r.resources.emplace_back(tools::kModelPolygonsType, tools::EncodeModelPolygons({p}, 0));
    r.resources.emplace_back(tools::kModelCharacterType, tools::EncodeCharacter(c));
    return r;
}

// ---- The glm peer: per vertex, the weighted sum of its nodes' (rest x pose) matrices applied ----
struct PeerVertex {
    glm::vec4 p;
    int count;
    int node[4];
    float weight[4];
};

struct Peer {
    std::vector<glm::mat4> rest, pose, skin;
    std::vector<PeerVertex> vertices;
    std::vector<glm::vec3> out;

    void Run() {
        for (size_t n = 0; n < rest.size(); ++n) skin[n] = pose[n] * rest[n];
        for (size_t v = 0; v < vertices.size(); ++v) {
            const PeerVertex& x = vertices[v];
            glm::vec4 q(0.0f);
            for (int w = 0; w < x.count; ++w) q += x.weight[w] * (skin[static_cast<size_t>(x.node[w])] * x.p);
            out[v] = glm::vec3(q);
        }
    }
};

// The engine's row-axis frame as a glm column-vector matrix.
glm::mat4 FromFrame(const SimpleFrame& f) {
    glm::mat4 m(1.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = f.m[r][c];  // glm's column r is the engine's row r
    m[3] = glm::vec4(f.position.x, f.position.y, f.position.z, 1.0f);
    return m;
}

struct World {
    std::vector<std::unique_ptr<Object>> objects;
    Actor* actors[2] = {};
    Character* characters[2] = {};
    Peer peers[2];
    bool ready = false;

    World() {
        sdk::AdoptConsoleThread();
        const std::filesystem::path disc = std::filesystem::temp_directory_path() / "talvo-skin-bench";
        std::filesystem::remove_all(disc);
        std::filesystem::create_directories(disc);
        tools::DatabaseWriter db((disc / "SKIN").string(), kDb);
        for (int w = 2; w <= 3; ++w)
            for (const auto& [type, bytes] : CharacterUnit(w).resources)
                db.AddResource(eDataTypeModel, static_cast<uint16_t>(w - 1), type, bytes);
        for (const auto& [type, bytes] : tools::AnimationResources(Pose()).resources)
            db.AddResource(eDataTypeAnimation, 1, type, bytes);
        if (!db.Write()) return;
        sdk::iop::SetDiscFolder(disc.string());
        sdk::iop::Boot();
        sceSifInitRpc(0);
        if (sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", 0, nullptr) < 0) return;
        prsrcloader = new RsrcLoader_PS2;
        if (prsrcloader->Initialize() != 0) return;
        Character::Install();
        dbman.AddDatabaseFile("cdrom0:\\SKIN");
        if (dbman.LoadDatabases() != 0) return;
        Animation* pose = g_Animdb.GetAnimFromId(Id(1));
        for (int k = 0; k < 2; ++k) {
            Model* m = g_Modeldb.GetModelFromId(Id(static_cast<uint16_t>(k + 1)));
            for (int spin = 0; spin < 2000000 && (m->IsPending() || pose->IsPending()); ++spin)
                sdk::KernelYield();
            if (!m->IsValid() || !pose->IsValid()) return;
            characters[k] = static_cast<Character*>(m);
            objects.emplace_back(new Object);
            Object* o = objects.back().get();
            o->SetModelID(m->GetID());
            o->Show(true);
            o->SetRendered(true);
            Model* got = o->GetModel(eIsNotAsync);  // makes and binds the actor
            got->Release(0);
            Actor* a = o->GetActor();
            ActorSetChannel play;
            play.animation = Id(1);
            play.time = 0.4f;
            play.flags |= ActorSetChannel::kTime;
            a->SetChannel(0, &play);
            a->AnimateCharacter(true);
            actors[k] = a;
            Peer& p = peers[k];
            const Character* c = characters[k];
            for (int n = 0; n < kNodes; ++n) {
                p.rest.push_back(FromFrame(c->GetNode(n).frame));
                p.pose.push_back(FromFrame(a->GetNodeRecord(n).frame));
            }
            p.skin.resize(kNodes);
            for (int v = 0; v < kVertices; ++v) {
                const CharacterNodeWeight& W = c->GetVertexNodeWeight(v);
                PeerVertex x{};
                const VECTOR3D& q = c->GetVertices()[v];
                x.p = glm::vec4(q.x, q.y, q.z, 1.0f);
                x.count = W.count;
                for (int w = 0; w < W.count; ++w) {
                    x.node[w] = W.pairs[w].node;
                    x.weight[w] = static_cast<float>(W.pairs[w].weight) / 128.0f;
                }
                p.vertices.push_back(x);
            }
            p.out.resize(kVertices);
        }
        pose->Release();
        ready = true;
    }

    void Skin(int k) {
        Actor::m_spCharacter = characters[k];
        actors[k]->ComputeSkinAndBounding();
        Actor::m_spCharacter = nullptr;
    }

    bool Same(int k) {
        Skin(k);
        peers[k].Run();
        const VECTOR3D* s = actors[k]->GetSkin()->GetSkin();
        float worst = 0.0f;
        for (int v = 0; v < kVertices; ++v)
            for (int i = 0; i < 3; ++i) worst = std::max(worst, std::fabs(s[v][i] - peers[k].out[v][i]));
        std::printf("%d weights: largest difference %.2e world units\n", k + 2, worst);
        return worst < 0.05f && SameNormals(k);
    }

    // The rotated normals, byte for byte against the plain per-component formula: each normal
    // through its heaviest node's matrix, held to -128..127 and truncated toward zero.
    bool SameNormals(int k) {
        constexpr int kSkinNormals = 8;
        if (!g_DebugSettings.GetState(kSkinNormals)) return true;
        Character* c = characters[k];
        const Actor* a = actors[k];
        const Normal* source = c->GetVertexNormals();
        const Normal* got = objects[static_cast<size_t>(k)]->GetVertexNormals();
        if (!source || !got) {
            std::printf("%d weights: no normals to compare\n", k + 2);
            return false;
        }
        auto byte = [](float v) -> int8_t {
            if (v >= 127.0f) return 127;
            if (v <= -128.0f) return -128;
            return static_cast<int8_t>(v);
        };
        int differing = 0;
        for (int v = 0; v < kVertices; ++v) {
            const CharacterNodeWeight& W = c->GetVertexNodeWeight(v);
            const int node = W.pairs[0].node;
            AnimFrame M;
            M.MatrixMultiply(c->GetNode(a->GetNodeRecord(node).sourceNode).frame,
                             a->GetNodeRecord(node).frame);
            const float x = source[v].x, y = source[v].y, z = source[v].z;
            const int8_t want[3] = {byte(x * M.m[0][0] + y * M.m[1][0] + z * M.m[2][0]),
                                    byte(x * M.m[0][1] + y * M.m[1][1] + z * M.m[2][1]),
                                    byte(x * M.m[0][2] + y * M.m[1][2] + z * M.m[2][2])};
            if (got[v].x != want[0] || got[v].y != want[1] || got[v].z != want[2] || got[v].w != source[v].w)
                ++differing;
        }
        std::printf("%d weights: %d of %d normals differ from the plain formula\n", k + 2, differing,
                    kVertices);
        return differing == 0;
    }
};

World& TheWorld() {
    static World w;
    return w;
}

void BM_EngineSkin(benchmark::State& state) {
    World& w = TheWorld();
    const int k = static_cast<int>(state.range(0)) - 2;
    if (!w.ready || !w.Same(k)) {
        state.SkipWithError("the engine and the glm peer disagree or the data did not load");
        return;
    }
    for (auto _ : state) {
        w.Skin(k);
        benchmark::DoNotOptimize(w.actors[k]->GetSkin()->GetSkin());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_EngineSkin)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// The same without the rotated normals (developer flag 8 "Skin Normals" off): positions, box and
// sphere centres only, the work the glm loop does.
void BM_EngineSkinNoNormals(benchmark::State& state) {
    constexpr int kSkinNormals = 8;
    const int saved = g_DebugSettings.GetState(kSkinNormals);
    g_DebugSettings.SetState(kSkinNormals, 0);
    BM_EngineSkin(state);
    g_DebugSettings.SetState(kSkinNormals, saved);
}
BENCHMARK(BM_EngineSkinNoNormals)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_GlmSkin(benchmark::State& state) {
    World& w = TheWorld();
    const int k = static_cast<int>(state.range(0)) - 2;
    if (!w.ready) {
        state.SkipWithError("the data did not load");
        return;
    }
    for (auto _ : state) {
        w.peers[k].Run();
        benchmark::DoNotOptimize(w.peers[k].out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_GlmSkin)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunInterleaved(argc, argv); }
