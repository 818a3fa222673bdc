// What an actor answers about its animated shape: world frames of nodes, the mesh it shows now,
// the node a polygon belongs to, the polygons that follow a node, its bounding spheres, and the
// level-of-detail steps with their hysteresis and the parts that can be cut off.
#include <cstdlib>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/World/Object.h"

namespace {

// Releases a character fetched for a query on every return.
struct Held {
    Character* c;
    explicit Held(Character* character) : c(character) {}
    ~Held() {
        if (c) c->Release(0);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    bool Loaded() const { return c && c->IsValid(); }
};

int FirstPolygon(const Character* c, int lod) {
    return c->GetNumMeshes(lod) > 0 ? c->GetMesh(lod, 0).firstPolygon : 0;
}
int FirstVertex(const Character* c, int lod) {
    return c->GetNumMeshes(lod) > 0 ? c->GetMesh(lod, 0).firstVertex : 0;
}

}  // namespace

// ---- Levels of detail -------------------------------------------------------------------------------

int Actor::DoLODSwitch(float distance2, Character* character) {
    Character* fetched = nullptr;
    if (!IsCharacterSetUp() || !character) {
        fetched = m_pObject ? static_cast<Character*>(m_pObject->GetModel(0)) : nullptr;
        if (fetched && (!fetched->IsValid() || fetched->Type() != eGeometryCharacter)) {
            fetched->Release(0);
            return 0;
        }
        if (fetched && !IsCharacterSetUp()) SetUpForCharacter(fetched);
        character = fetched;
    }
    if (character) {
        const int n = character->GetNumLODs();
        const int cur = m_iCurrentLOD;
        const bool forced = m_pObject && m_pObject->IsForceHighLod();
        bool step = false;
        if (n >= 2) {
            if (cur > 0 && (distance2 < character->GetLODDistance2(cur) - kLODBand || forced)) {
                m_dwFlags |= kLodUp;
                step = true;
            } else if (cur < n - 1 && !forced &&
                       distance2 >= character->GetLODDistance2(cur + 1) + kLODBand) {
                m_dwFlags |= kLodDown;
                step = true;
            }
        }
        if (step) {
            if (m_pObject) m_pObject->SetLODChanged(true);
            m_dwFlags &= ~kNormalsUpToDate;
        }
    }
    if (fetched) fetched->Release(0);
    return 0;
}

int Actor::GetChannelFromBoundingNode(int sphere) const {
    Held h(GetCharacter(1));
    if (!h.Loaded() || sphere < 0 || sphere >= h.c->GetNumBoundingSpheres()) return 0;
    return h.c->GetChannelFromNode(h.c->GetBoundingSphere(sphere).node);
}

bool Actor::IsNodeChoppable(int sphere) const {
    Held h(GetCharacter(1));
    if (!h.Loaded() || sphere < 0 || sphere >= h.c->GetNumBoundingSpheres()) return false;
    const int channel = h.c->GetChannelFromNode(h.c->GetBoundingSphere(sphere).node);
    return channel >= 0 && channel < h.c->GetNumChannels() && h.c->DoesChannelHavePart(channel) &&
           h.c->IsLODValidForPart(channel, m_iCurrentLOD);
}

bool Actor::IsPartVisible(int channel) const {
    Held h(GetCharacter(1));
    if (!h.Loaded() || channel < 0 || channel >= h.c->GetNumChannels()) return true;
    if (!h.c->DoesChannelHavePart(channel) || !h.c->IsLODValidForPart(channel, m_iCurrentLOD)) return true;
    const int node = h.c->GetNodeFromChannel(channel);
    if (node < 0 || node >= m_NodeTable.Count()) return true;
    return (m_Controllers[m_NodeTable[node]].m_dwFlags & NodeController::kNotCollideable) == 0;
}

int Actor::GetChoppableChannelNodeFromSphere(int index, bool isNode) {
    Held h(GetCharacter(1));
    if (!h.Loaded()) return -1;
    const Character* c = h.c;
    int node = index;
    if (!isNode) {
        if (index < 0 || index >= c->GetNumBoundingSpheres()) return -1;
        node = c->GetBoundingSphere(index).node;
    }
    if (node <= 0 || node >= c->GetNumNodes()) return -1;
    auto livePart = [&](int n) {
        const int ch = c->GetChannelFromNode(n);
        return ch >= 0 && ch < c->GetNumChannels() && c->DoesChannelHavePart(ch) &&
               c->IsLODValidForPart(ch, m_iCurrentLOD);
    };
    if (livePart(node)) return node;
    for (int steps = 0; steps <= c->GetNumNodes(); ++steps) {
        int parent = -1, previous = -1;
        c->GetNodeParentOrSibling(node, parent, previous);
        if (parent >= 0) {
            if (parent == 0) return -1;
            if (livePart(parent)) return parent;
            node = parent;
        } else if (previous >= 0) {
            node = previous;
        } else {
            return -1;
        }
    }
    return -1;
}

int CalculateTotalBoundingNodes(const CharacterBoundingSphere* spheres, int index, int& count) {
    ++count;
    if (spheres[index].firstChild != 0)
        CalculateTotalBoundingNodes(spheres, spheres[index].firstChild, count);
    if (spheres[index].nextSibling != 0)
        CalculateTotalBoundingNodes(spheres, spheres[index].nextSibling, count);
    return count;
}

// ---- World frames ---------------------------------------------------------------------------------

void Actor::GetWorldFrameFromAnimationFrame(Frame& out, const SimpleFrame& A, bool keepScale) const {
    const VECTOR3D kept = out.invLength;
    const Frame& O = m_pObject->GetFrame();
    const SimpleFrame a = A;
    out.position = O.position + O.RotateVector(a.position);
    for (int k = 0; k < 3; ++k) out.SetAxis(k, O.RotateVector(VECTOR3D(a.m[k][0], a.m[k][1], a.m[k][2])));
    out.invLength = O.invLength;
    if (keepScale) out.Scale(1.0f / kept.x, 1.0f / kept.y, 1.0f / kept.z);
}

bool Actor::GetWorldFrameFromNode(int node, SimpleFrame& out) const {
    if (!IsAnimated() || node < 0 || node >= m_NodeRecords.Count()) return false;
    const Frame& O = m_pObject->GetFrame();
    const SimpleFrame& A = m_NodeRecords[node].frame;
    out.position = O.position + O.RotateVector(A.position);
    for (int k = 0; k < 3; ++k) out.SetAxis(k, O.RotateVector(VECTOR3D(A.m[k][0], A.m[k][1], A.m[k][2])));
    return true;
}

bool Actor::GetWorldFrameFromBoundingNode(int sphere, SimpleFrame& out) const {
    if (!IsAnimated()) return false;
    Held h(GetCharacter(1));
    if (!h.Loaded() || sphere < 0 || sphere >= h.c->GetNumBoundingSpheres()) return false;
    return GetWorldFrameFromNode(h.c->GetBoundingSphere(sphere).node, out);
}

bool Actor::GetSimpleFrameFromNode(int node, SimpleFrame& out) const {
    if (!IsAnimated() || node < 0 || node >= m_NodeRecords.Count()) return false;
    out = m_NodeRecords[node].frame;
    return true;
}

// ---- Mesh ------------------------------------------------------------------------------------------

void Actor::GetMeshPointers(POLYGON** polygons, int* numPolygons, VECTOR3D** vertices, int* numVertices,
                            POLYGONUV** uvs, bool lowest) {
    *polygons = nullptr;
    *numPolygons = 0;
    *vertices = nullptr;
    *numVertices = 0;
    if (uvs) *uvs = nullptr;
    Character* c = m_pObject ? static_cast<Character*>(m_pObject->GetModel(0)) : nullptr;
    if (!c || !c->IsValid() || c->Type() != eGeometryCharacter) {
        if (c) c->Release(0);
        return;
    }
    if (!IsCharacterSetUp()) SetUpForCharacter(c);
    const int n = c->GetNumLODs();
    if (lowest && m_iCurrentLOD != n - 1) {
        c->Release(0);
        GetStaticMeshPointers(polygons, numPolygons, vertices, numVertices, uvs, lowest);
        return;
    }
    ++m_iMeshRefs;
    *numVertices = m_iLODVertexCount;
    *vertices = GetActorSkin(false);
    if (m_iCurrentLOD >= 0 && m_iCurrentLOD < n && c->GetNumMeshes(m_iCurrentLOD) > 0) {
        const int F = FirstPolygon(c, m_iCurrentLOD);
        *numPolygons = m_iCurrentLOD + 1 < n ? FirstPolygon(c, m_iCurrentLOD + 1) - F
                                             : c->GetMesh(m_iCurrentLOD, 0).polygonCount;
        *polygons = c->GetPolygons() ? c->GetPolygons() + F : nullptr;
        if (uvs && c->GetPolygonUVs()) *uvs = c->GetPolygonUVs() + F;
    }
}

void Actor::GetStaticMeshPointers(POLYGON** polygons, int* numPolygons, VECTOR3D** vertices, int* numVertices,
                                  POLYGONUV** uvs, bool lowest) {
    *polygons = nullptr;
    *numPolygons = 0;
    *vertices = nullptr;
    *numVertices = 0;
    if (uvs) *uvs = nullptr;
    Character* c = m_pObject ? static_cast<Character*>(m_pObject->GetModel(0)) : nullptr;
    if (!c || !c->IsValid() || c->Type() != eGeometryCharacter || c->GetNumLODs() == 0) {
        if (c) c->Release(0);
        return;
    }
    if (!IsCharacterSetUp()) SetUpForCharacter(c);
    ++m_iMeshRefs;
    const int n = c->GetNumLODs();
    const int L = lowest ? n - 1 : (m_iCurrentLOD < n ? m_iCurrentLOD : n - 1);
    const int first = FirstVertex(c, L);
    *numVertices = LODVertexCount(c, L);
    *vertices = c->GetVertices() ? c->GetVertices() + first : nullptr;
    const int F = FirstPolygon(c, L);
    *numPolygons = L + 1 < n ? FirstPolygon(c, L + 1) - F : c->GetNumPolygons() - F;
    *polygons = c->GetPolygons() ? c->GetPolygons() + F : nullptr;
    if (uvs && c->GetPolygonUVs()) *uvs = c->GetPolygonUVs() + F;
}

void Actor::ReleaseMeshPointers() {
    if (m_iMeshRefs == 0) return;
    --m_iMeshRefs;
    Character* c = m_pObject ? static_cast<Character*>(m_pObject->GetModel(0)) : nullptr;
    if (!c) return;
    c->Release(0);
    c->Release(0);
}

const CharacterMesh* Actor::GetMesh(int mesh) const {
    Held h(GetCharacter(1));
    if (!h.Loaded() || m_iCurrentLOD >= h.c->GetNumLODs()) return nullptr;
    return &h.c->GetMesh(m_iCurrentLOD, mesh);
}

// ---- Polygons, vertices and nodes -------------------------------------------------------------------

int Actor::GetNodeFromPoly(int poly) const {
    Held h(GetCharacter(0));
    if (!h.Loaded() || m_iCurrentLOD >= h.c->GetNumLODs() || h.c->GetNumMeshes(m_iCurrentLOD) == 0) return -1;
    const Character* c = h.c;
    const CharacterMesh& M = c->GetMesh(m_iCurrentLOD, 0);
    if (poly < 0 || poly >= M.polygonCount) return -1;
    const int index = M.firstPolygon + poly;
    if (index >= c->GetNumPolygons()) return -1;
    const POLYGON& p = c->GetPolygons()[index];
    float best = 1.1754944e-38f;
    int node = -1;
    for (int k = 0; k < 3; ++k) {
        const int v = M.firstVertex + p.m_awVertex[k];
        if (v < 0 || v >= c->GetNumVertexNodeWeights()) continue;
        const CharacterNodeWeight& W = c->GetVertexNodeWeight(v);
        for (int w = 0; w < W.count && w < CharacterNodeWeight::kMaxWeights; ++w) {
            const float f = static_cast<float>(W.pairs[w].weight) / 128.0f;
            if (f > best) {
                best = f;
                node = W.pairs[w].node;
            }
        }
    }
    return node;
}

int Actor::GetFirstVertWeightedToNode(int node, float minWeight) {
    Held h(GetCharacter(0));
    if (!h.Loaded() || m_iCurrentLOD >= h.c->GetNumLODs() || h.c->GetNumMeshes(m_iCurrentLOD) == 0) return -1;
    const CharacterMesh& M = h.c->GetMesh(m_iCurrentLOD, 0);
    for (int v = M.firstVertex; v < M.firstVertex + M.vertexCount && v < h.c->GetNumVertexNodeWeights();
         ++v) {
        const CharacterNodeWeight& W = h.c->GetVertexNodeWeight(v);
        for (int w = 0; w < W.count && w < CharacterNodeWeight::kMaxWeights; ++w)
            if (W.pairs[w].node == node && static_cast<float>(W.pairs[w].weight) / 128.0f >= minWeight)
                return v;
    }
    return -1;
}

bool Actor::GetFirstPolyContainingVert(int vertex, POLYGON& out) {
    POLYGON* polys;
    VECTOR3D* verts;
    int np, nv;
    GetMeshPointers(&polys, &np, &verts, &nv, nullptr, false);
    bool found = false;
    for (int i = 0; polys && i < np && !found; ++i)
        for (int k = 0; k < polys[i].NumVertices(); ++k)
            if (polys[i].m_awVertex[k] == vertex) {
                out = polys[i];
                found = true;
                break;
            }
    ReleaseMeshPointers();
    return found;
}

namespace {
int Descending(const void* a, const void* b) {
    return static_cast<int>(*static_cast<const uint16_t*>(b)) -
           static_cast<int>(*static_cast<const uint16_t*>(a));
}
}  // namespace

void Actor::GetPolyListFromChannel(int node, DynamicArrayND<int, 16>* out, float minWeight) {
    Held h(GetCharacter(0));
    if (!h.Loaded() || node < 0 || node >= h.c->GetNumNodes() || m_iCurrentLOD >= h.c->GetNumLODs() ||
        h.c->GetNumMeshes(m_iCurrentLOD) == 0)
        return;
    const Character* c = h.c;
    DynamicArrayND<int, 16> nodes;
    nodes.Add(node);
    if (c->GetNode(node).firstChild != 0) c->AddNodesToArray(c->GetNode(node).firstChild, nodes);
    bool inTree[256] = {};
    for (int i = 0; i < nodes.Count(); ++i)
        if (nodes[i] >= 0 && nodes[i] < 256) inTree[nodes[i]] = true;
    const CharacterMesh& M = c->GetMesh(m_iCurrentLOD, 0);
    const int levelFirst = FirstVertex(c, m_iCurrentLOD);
    DynamicArrayND<uint16_t, 128> verts;
    for (int v = M.firstVertex; v < M.firstVertex + M.vertexCount && v < c->GetNumVertexNodeWeights(); ++v) {
        const CharacterNodeWeight& W = c->GetVertexNodeWeight(v);
        for (int w = 0; w < W.count && w < CharacterNodeWeight::kMaxWeights; ++w) {
            if (static_cast<float>(W.pairs[w].weight) / 128.0f < minWeight) break;
            if (inTree[W.pairs[w].node]) verts.Add(static_cast<uint16_t>(v - levelFirst));
        }
    }
    if (verts.Count() > 0)
        std::qsort(verts.Data(), static_cast<size_t>(verts.Count()), sizeof(uint16_t), Descending);
    POLYGON* polys;
    VECTOR3D* vs;
    int np, nv;
    GetMeshPointers(&polys, &np, &vs, &nv, nullptr, false);
    for (int i = 0; polys && i < np; ++i) {
        const uint16_t first = polys[i].m_awVertex[0];
        if (verts.Count() > 0 && std::bsearch(&first, verts.Data(), static_cast<size_t>(verts.Count()),
                                              sizeof(uint16_t), Descending))
            out->Add(i);
    }
    ReleaseMeshPointers();
}

// ---- Bounding spheres --------------------------------------------------------------------------

int Actor::GetNumBoundingSpheres() const {
    Held h(GetCharacter(0));
    return h.Loaded() ? h.c->GetNumBoundingSpheres() : 0;
}

const CharacterBoundingSphere* Actor::GetBoundingSphere(int sphere) const {
    Held h(GetCharacter(0));
    if (!h.Loaded() || sphere < 0 || sphere >= h.c->GetNumBoundingSpheres()) return nullptr;
    return &h.c->GetBoundingSphere(sphere);
}

const VECTOR3D* Actor::GetBoundingSpherePos(int sphere) const {
    static const VECTOR3D s_Zero(0.0f, 0.0f, 0.0f);
    Held h(GetCharacter(0));
    if (sphere < 0 || sphere >= m_SphereCentres.Count()) return &s_Zero;
    return &m_SphereCentres[sphere];
}

float Actor::GetBoundingSphereRadius(int sphere) const {
    Held h(GetCharacter(0));
    if (!h.Loaded() || sphere < 0 || sphere >= h.c->GetNumBoundingSpheres()) return 0.0f;
    return h.c->GetBoundingSphere(sphere).radius;
}
