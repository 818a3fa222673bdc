// Skinning: the node frames of an evaluated actor become the vertex positions of the character's
// current level of detail, with the animated box and the centres of the bounding spheres. One
// matrix per node sits in the scratchpad for the pass; level 0 blends every weight, the other
// levels follow the heaviest node alone.
#include <cstring>

#include "ConsoleSdk/Kernel.h"
#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Data/ScratchPad.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/World/Object.h"
#include "Shared/CacheManager.h"

DynamicArrayND<Actor*, 64> Actor::m_daSkinned;
int Actor::m_iNumSkinnedThisFrame = 0;

namespace {

constexpr int kDebugSkinNormals = 8;
constexpr float kLargest = 3.4028235e38f;

// p as a row vector through the matrix: p.x row0 + p.y row1 + p.z row2 + row3.
inline VECTOR3D Transform(const AnimFrame& M, const VECTOR3D& p) {
    return VECTOR3D(p.x * M.m[0][0] + p.y * M.m[1][0] + p.z * M.m[2][0] + M.m[3][0],
                    p.x * M.m[0][1] + p.y * M.m[1][1] + p.z * M.m[2][1] + M.m[3][1],
                    p.x * M.m[0][2] + p.y * M.m[1][2] + p.z * M.m[2][2] + M.m[3][2]);
}

// Four lanes at once: a row of a skinning matrix is four floats.
typedef float V4 __attribute__((vector_size(16)));
constexpr float kByteWeight = 1.0f / 128.0f;

inline V4 Row(const AnimFrame& M, int r) {
    V4 v;
    std::memcpy(&v, M.m[r], sizeof v);
    return v;
}

inline V4 TransformV4(const AnimFrame& M, const VECTOR3D& p) {
    return Row(M, 0) * p.x + Row(M, 1) * p.y + Row(M, 2) * p.z + Row(M, 3);
}

typedef int I4 __attribute__((vector_size(16)));

// (x, y, z) as a row vector through the matrix's rotation, the sums in the order of Transform's.
inline V4 RotateV4(const AnimFrame& M, float x, float y, float z) {
    return Row(M, 0) * x + Row(M, 1) * y + Row(M, 2) * z;
}

// Each lane held to -128..127, then truncated toward zero (NaN stays NaN and converts as a
// scalar cast does).
inline I4 ToBytes(V4 v) {
    const V4 lo = {-128.0f, -128.0f, -128.0f, -128.0f}, hi = {127.0f, 127.0f, 127.0f, 127.0f};
    const I4 low = v <= lo, high = v >= hi;
    I4 bits, loBits, hiBits;
    std::memcpy(&bits, &v, sizeof bits);
    std::memcpy(&loBits, &lo, sizeof loBits);
    std::memcpy(&hiBits, &hi, sizeof hiBits);
    bits = (bits & ~low) | (loBits & low);
    bits = (bits & ~high) | (hiBits & high);
    V4 held;
    std::memcpy(&held, &bits, sizeof held);
    return __builtin_convertvector(held, I4);
}

// One 4x4 matrix per node for the pass: from the scratchpad, or, when it has no room (a
// character with more nodes than fit, or another user holding it), from the heap.
class SkinMatrices {
public:
    explicit SkinMatrices(int nodes) {
        const unsigned int bytes = static_cast<unsigned int>(nodes) * sizeof(AnimFrame);
        const uint32_t address = bytes ? g_ScratchPad.AllocateBlock(bytes) : CacheEntry::kNone;
        if (address != CacheEntry::kNone) {
            m_pBlock = reinterpret_cast<AnimFrame*>(static_cast<uintptr_t>(address));
            m_bScratch = true;
        } else {
            m_pBlock = new AnimFrame[static_cast<size_t>(nodes > 0 ? nodes : 1)];
        }
    }
    ~SkinMatrices() {
        if (m_bScratch)
            g_ScratchPad.FreeBlock(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pBlock)));
        else
            delete[] m_pBlock;
    }
    SkinMatrices(const SkinMatrices&) = delete;
    SkinMatrices& operator=(const SkinMatrices&) = delete;
    AnimFrame* Get() { return m_pBlock; }
    bool InScratchpad() const { return m_bScratch; }

private:
    AnimFrame* m_pBlock = nullptr;
    bool m_bScratch = false;
};

}  // namespace

// ---- ActorSkin --------------------------------------------------------------------------------------

ActorSkin::~ActorSkin() {
    m_Buffers[0].Clear();
    m_Buffers[1].Clear();
}

void ActorSkin::FreeMemory() {
    if (RefCount() != 0) return;
    DeleteSkin();
    DeleteOldSkin();
}

void ActorSkin::SetSkinSize(int n) {
    if (n <= 0) return;
    const int start = m_pCurrent->Count();
    m_pCurrent->SetSize(start + n);
    std::memset(static_cast<void*>(m_pCurrent->Data() + start), 0, sizeof(VECTOR3D) * static_cast<size_t>(n));
}

int ActorSkin::GetMemoryUsage() const {
    return (m_Buffers[0].Capacity() + m_Buffers[1].Capacity()) * 12 + static_cast<int>(sizeof(ActorSkin));
}

// ---- Actor -------------------------------------------------------------------------------------------

int Actor::LODVertexCount(const Character* character, int lod) const {
    if (!character || lod < 0 || lod >= character->GetNumLODs()) return 0;
    const int n = character->GetNumVerticesInLOD(lod);
    return n > 0 ? n : 0;
}

void Actor::UpdateWorldSphere() {
    BoundingSphere local;
    local = m_AnimatedBox;
    if (m_pObject)
        m_pObject->TransformSphereToWorld(m_AnimatedWorldSphere, local);
    else
        m_AnimatedWorldSphere = local;
}

VECTOR3D* Actor::GetActorSkin(bool use) {
    RequestSkin();
    if (!m_pSkin) return nullptr;
    if (use) m_pSkin->IncRefCount();
    return m_pSkin->GetSkin();
}

void Actor::RequestSkin() {
    if (m_pSkin && m_pSkin->GetSkinSize() > 0 && m_pSkin->GetSkinSize() == m_iLODVertexCount && !IsBasePose())
        return;
    if (!m_pSkin) m_pSkin = new ActorSkin;
    if (m_pSkin->GetSkinSize() != m_iLODVertexCount) m_pSkin->DeleteSkin();
    Character* c = GetCharacter(0);
    if (!c) return;
    if (c->IsValid()) {
        Character* saved = m_spCharacter;
        m_spCharacter = c;
        ComputeSkinAndBounding();
        m_spCharacter = saved;
    }
    c->Release(0);
}

void Actor::MarkAsSkinned() {
    if (m_iSkinnedIndex < 0) m_iSkinnedIndex = m_daSkinned.Add(this);
    m_dwFlags |= kSkinned;
    ++m_iNumSkinnedThisFrame;
}

void Actor::ComputeSkinAndBounding() {
    Character* c = m_spCharacter;
    if (!c || !m_pObject) return;
    if (!m_pSkin) m_pSkin = new ActorSkin;
    bool fresh = false;
    if (m_pSkin->GetSkinSize() == 0) {
        if (m_iLODVertexCount > 0) m_pSkin->SetSkinSize(m_iLODVertexCount);
        fresh = true;
    }
    MarkAsSkinned();
    if (!(m_dwFlags & kAnimated)) {
        if (!IsChangingLODs()) {
            m_spCharacter = nullptr;
            const bool evaluated = AnimateCharacter(true);
            m_spCharacter = c;
            if (evaluated) return;
        }
        if ((m_dwFlags & kBasePose) && !fresh) return;
        const int first = m_iCurrentLOD < c->GetNumLODs() && c->GetNumMeshes(m_iCurrentLOD) > 0
                              ? c->GetMesh(m_iCurrentLOD, 0).firstVertex
                              : 0;
        int n = m_iLODVertexCount;
        if (first + n > c->GetNumVertices()) n = c->GetNumVertices() - first;
        if (n > m_pSkin->GetSkinSize()) n = m_pSkin->GetSkinSize();
        if (n > 0 && c->GetVertices())
            std::memcpy(static_cast<void*>(m_pSkin->GetSkin()), c->GetVertices() + first,
                        sizeof(VECTOR3D) * static_cast<size_t>(n));
        FlushCache(0);
        m_dwFlags |= kBasePose;
        return;
    }
    m_dwFlags &= ~kBasePose;
    const int records = m_NodeRecords.Count();
    SkinMatrices block(records);
    AnimFrame* M = block.Get();
    for (int i = 0; i < records; ++i) {
        int source = m_NodeRecords[i].sourceNode;
        if (source < 0 || source >= c->GetNumNodes()) source = 0;
        M[i].MatrixMultiply(c->GetNode(source).frame, m_NodeRecords[i].frame);
    }
    FlushCache(0);
    const bool draw =
        m_pObject->WasRendered() || m_pObject->IsForceHighLod() || (m_dwFlags & kPlayingSequence);
    if (draw && !(m_dwFlags & kBoundingOnly)) ComputeSkin(M);
    for (int i = 0; i < m_SphereCentres.Count() && i < c->GetNumBoundingSpheres(); ++i) {
        const CharacterBoundingSphere& s = c->GetBoundingSphere(i);
        m_SphereCentres[i] = (s.node != 0 && s.node < records) ? Transform(M[s.node], s.centre) : s.centre;
    }
    m_pObject->Moved();
}

void Actor::ComputeSkin(const AnimFrame* M) {
    const Character* c = m_spCharacter;
    const int L = m_iCurrentLOD;
    if (!c || L < 0 || L >= c->GetNumLODs() || c->GetNumMeshes(L) == 0) return;
    const int records = m_NodeRecords.Count();
    const int levelFirst = c->GetMesh(L, 0).firstVertex;
    VECTOR3D* out = m_pSkin->GetSkin();
    const int outCount = m_pSkin->GetSkinSize();
    const VECTOR3D* rest = c->GetVertices();
    const int vertexCount = c->GetNumVertices();
    VECTOR3D mn(kLargest, kLargest, kLargest), mx(-kLargest, -kLargest, -kLargest);
    const CharacterNodeWeight* weights = &c->GetVertexNodeWeight(0);
    for (int k = 0; k < c->GetNumMeshes(L); ++k) {
        const CharacterMesh& mesh = c->GetMesh(L, k);
        // The mesh's vertices that lie inside both the model and this level's skin.
        int v0 = mesh.firstVertex, v1 = mesh.firstVertex + mesh.vertexCount;
        if (v0 < levelFirst) v0 = levelFirst;
        if (v1 > vertexCount) v1 = vertexCount;
        if (v1 > levelFirst + outCount) v1 = levelFirst + outCount;
        for (int v = v0; v < v1; ++v) {
            const CharacterNodeWeight& W = weights[v];
            const VECTOR3D& p = rest[v];
            V4 q = {0.0f, 0.0f, 0.0f, 0.0f};
            int used = 0;
            if (L == 0) {
                const int n =
                    W.count < CharacterNodeWeight::kMaxWeights ? W.count : CharacterNodeWeight::kMaxWeights;
                for (int w = 0; w < n; ++w) {
                    const int node = W.pairs[w].node;
                    if (node >= records) continue;
                    q += TransformV4(M[node], p) * (static_cast<float>(W.pairs[w].weight) * kByteWeight);
                    ++used;
                }
            } else if (W.count > 0 && W.pairs[0].node < records) {
                q = TransformV4(M[W.pairs[0].node], p);
                used = 1;
            }
            VECTOR3D& e = out[v - levelFirst];
            e.x = q[0];
            e.y = q[1];
            e.z = q[2];
            if (used == 0) continue;
            if (q[0] < mn.x) mn.x = q[0];
            if (q[1] < mn.y) mn.y = q[1];
            if (q[2] < mn.z) mn.z = q[2];
            if (q[0] > mx.x) mx.x = q[0];
            if (q[1] > mx.y) mx.y = q[1];
            if (q[2] > mx.z) mx.z = q[2];
        }
    }
    m_AnimatedBox = BoundingBox(mn, VECTOR3D(mx.x - mn.x, 0.0f, 0.0f), VECTOR3D(0.0f, mx.y - mn.y, 0.0f),
                                VECTOR3D(0.0f, 0.0f, mx.z - mn.z));
    if ((L == 0 || !(m_dwFlags & kNormalsUpToDate)) && g_pDebugFlags->GetState(kDebugSkinNormals)) {
        const Normal* source = const_cast<Character*>(c)->GetVertexNormals();
        Normal* normals = m_pObject->GetVertexNormals(outCount);
        if (!source || !normals) return;
        m_dwFlags |= kNormalsUpToDate;
        for (int k = 0; k < c->GetNumMeshes(L); ++k) {
            const CharacterMesh& mesh = c->GetMesh(L, k);
            for (int v = mesh.firstVertex; v < mesh.firstVertex + mesh.vertexCount; ++v) {
                const int entry = v - levelFirst;
                if (entry < 0 || entry >= outCount || v >= vertexCount) continue;
                const CharacterNodeWeight& W = c->GetVertexNodeWeight(v);
                const Normal& n = source[v];
                Normal r{0, 0, 0, 0};
                if (W.count > 0 && W.pairs[0].node < records) {
                    const AnimFrame& A = M[W.pairs[0].node];
                    const I4 b = ToBytes(RotateV4(A, n.x, n.y, n.z));
                    r.x = static_cast<int8_t>(b[0]);
                    r.y = static_cast<int8_t>(b[1]);
                    r.z = static_cast<int8_t>(b[2]);
                    r.w = n.w;
                }
                normals[entry] = r;
            }
        }
    }
}

void Actor::DeleteSkin() {
    if (m_pSkin) m_pSkin->FreeMemory();
    if (m_pObject) m_pObject->FreeNormals();
    m_NodeRecords.Clear();
    m_dwFlags &= ~(kAnimated | kNormalsUpToDate);
    for (NodeController& c : m_Controllers) {
        c.m_TransitionSource = 0;
        c.m_dwFlags &= ~NodeController::kInTransition;
    }
    if (m_iSkinnedIndex >= 0) {
        const int last = m_daSkinned.Count() - 1;
        const int at = m_iSkinnedIndex;
        if (at <= last) {
            m_daSkinned[at] = m_daSkinned[last];
            if (at < last) m_daSkinned[at]->m_iSkinnedIndex = at;
            m_daSkinned.RemoveLast();
        }
        m_iSkinnedIndex = -1;
    }
}

void Actor::FreeUnusedSkins() {
    ServiceTrace::Record("Actor::FreeUnusedSkins");
    for (int i = m_daSkinned.Count() - 1; i >= 0; --i) {
        Actor* a = m_daSkinned[i];
        const Object* o = a->m_pObject;
        if (!(a->m_dwFlags & kSkinned) && (!o || (!o->WasRendered() && !o->DoesHaveShadow())))
            a->DeleteSkin();
        a->m_dwFlags &= ~kSkinned;
    }
    m_iNumSkinnedThisFrame = 0;
}

void Actor::FreeSkinListMemory() { m_daSkinned.Clear(); }
