#include "Game/Player/LedgeAnalyzer.h"

#include <cstring>

#include "Engine/Collide/CollideUtils.h"
#include "Engine/Math/Frame.h"
#include "Engine/Model/ModelTypes.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/DataResource.h"

namespace {

constexpr uint32_t kCornerBytes = sizeof(GrabbableEdge);

// The model of a ledge object when it is a valid static model of boxes, with a reference.
StaticModel* BoxModel(Object* ledge, Model** held) {
    Model* m = ledge->GetModel(0);
    *held = m;
    auto* s = dynamic_cast<StaticModel*>(m);
    if (!s || !s->IsValid() || s->GetNodeType() != eBTreeBoxes || s->GetNumNodes() < 1) return nullptr;
    return s;
}

void Give(Model* m) {
    if (m) m->Release(0);
}

int Sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

// The ends of an edge relative to the ledge object's position, turned with it.
void EdgeEnds(const Frame& f, const GrabbableEdge& e, VECTOR3D& q0, VECTOR3D& q1) {
    q0 = f.RotateVector(e.m_vPoint0);
    q1 = f.RotateVector(e.m_vPoint1);
}

VECTOR3D InwardNormal(const VECTOR3D& q0, const VECTOR3D& q1) {
    return (q1 - q0).Cross(VECTOR3D::vUnitAxisY).Normalized();
}

}  // namespace

// ---- ActiveLedge ----

int ActiveLedge::Save(DataResource* r) {
    r->Write(m_iEdge);
    return m_olObject.Save(r);
}

int ActiveLedge::Load(DataResource* r) {
    r->Read(&m_iEdge);
    // A link's Load takes the saved object without letting go of the one it held.
    m_olObject.ReleaseObject();
    return m_olObject.Load(r);
}

// ---- GrabbableEdgeList ----

void GrabbableEdgeList::ComputeEdgeConnectivity() {
    for (int i = 0; i < m_daEdges.Count(); ++i)
        for (int j = 0; j < m_daEdges.Count(); ++j) {
            if (i == j) continue;
            if (m_daEdges[j].m_iVertex1 == m_daEdges[i].m_iVertex0)
                m_daEdges[i].m_iPrevEdge = j;
            else if (m_daEdges[j].m_iVertex0 == m_daEdges[i].m_iVertex1)
                m_daEdges[i].m_iNextEdge = j;
        }
}

// ---- GrabbableEdgeCache ----

void GrabbableEdgeCache::Clear() {
    for (GrabbableEdgeList* list : m_daLists) delete list;
    m_daLists.Clear();
}

GrabbableEdgeList* GrabbableEdgeCache::GetEdgeList(Object* object) {
    for (GrabbableEdgeList* list : m_daLists) {
        Object* o = list->m_olObject.GetObject();
        if (!o) list->m_olObject.ReleaseObject();
        if (o && o == object) return list;
    }
    return nullptr;
}

GrabbableEdge* GrabbableEdgeCache::GetEdge(Object* object, int index) {
    GrabbableEdgeList* list = GetEdgeList(object);
    if (!list || index < 0 || index >= list->m_daEdges.Count()) return nullptr;
    return &list->m_daEdges[index];
}

GrabbableEdgeList* GrabbableEdgeCache::AddList(Object* object, bool evict) {
    auto* list = new GrabbableEdgeList;
    list->m_olObject.SetObject(object);
    m_daLists.Add(list);
    if (evict && m_daLists.Count() > kMaxLists) {
        delete m_daLists[0];
        m_daLists.Remove(0);
    }
    return list;
}

void GrabbableEdgeCache::AddNewEdge(Object* object, const GrabbableEdge& edge) {
    GrabbableEdgeList* list = GetEdgeList(object);
    if (!list) list = AddList(object, true);
    list->m_daEdges.Add(edge);
}

int GrabbableEdgeCache::Save(DataResource* r, Object* object) {
    GrabbableEdgeList* list = GetEdgeList(object);
    const int count = list ? list->m_daEdges.Count() : 0;
    r->Write(count);
    for (int i = 0; i < count; ++i) {
        const GrabbableEdge& e = list->m_daEdges[i];
        unsigned char bytes[kCornerBytes];
        const int32_t words[4] = {e.m_iVertex0, e.m_iVertex1, e.m_iPrevEdge, e.m_iNextEdge};
        const float corners[6] = {e.m_vPoint0.x, e.m_vPoint0.y, e.m_vPoint0.z,
                                  e.m_vPoint1.x, e.m_vPoint1.y, e.m_vPoint1.z};
        for (int k = 0; k < 4; ++k) le::Put32(bytes + 4 * k, static_cast<uint32_t>(words[k]));
        for (int k = 0; k < 6; ++k) {
            uint32_t bits;
            std::memcpy(&bits, &corners[k], 4);
            le::Put32(bytes + 16 + 4 * k, bits);
        }
        r->WriteData(bytes, kCornerBytes);
    }
    return 0;
}

// The count is checked against what the record still holds: a damaged save loads no edges
// rather than reading past its end.
int GrabbableEdgeCache::Load(DataResource* r, Object* object) {
    int count = 0;
    if (r->Read(&count) != 0) return -1;
    if (!r->CanHold(count, kCornerBytes)) return -1;
    GrabbableEdgeList* list = AddList(object, false);
    for (int i = 0; i < count; ++i) {
        unsigned char bytes[kCornerBytes];
        unsigned int size = kCornerBytes;
        if (r->ReadData(bytes, &size) != 0 || size != kCornerBytes) return -1;
        GrabbableEdge e;
        e.m_iVertex0 = static_cast<int32_t>(le::Get32(bytes));
        e.m_iVertex1 = static_cast<int32_t>(le::Get32(bytes + 4));
        e.m_iPrevEdge = static_cast<int32_t>(le::Get32(bytes + 8));
        e.m_iNextEdge = static_cast<int32_t>(le::Get32(bytes + 12));
        float corners[6];
        for (int k = 0; k < 6; ++k) {
            const uint32_t bits = le::Get32(bytes + 16 + 4 * k);
            std::memcpy(&corners[k], &bits, 4);
        }
        e.m_vPoint0 = VECTOR3D(corners[0], corners[1], corners[2]);
        e.m_vPoint1 = VECTOR3D(corners[3], corners[4], corners[5]);
        list->m_daEdges.Add(e);
    }
    return 0;
}

// ---- LedgeAnalyzer ----

void LedgeAnalyzer::Setup(float walkableSlope, float hangHeightOffset, float hangDistance) {
    m_iVertexBase = 0;
    m_rWalkableSlope = walkableSlope;
    m_rHangHeightOffset = hangHeightOffset;
    m_rHangDistance = hangDistance;
    m_vMoverOffset = m_vMoverMotion = m_vMoverFacing = VECTOR3D();
    m_ActiveLedge.Reset();
}

int LedgeAnalyzer::AddEdgesToCacheFromPolygon(Object* ledge, int, VECTOR3D* vertices, POLYGON* polygon,
                                              int base) {
    const int n = polygon->IsFourVertex() ? 4 : 3;
    const Frame& f = ledge->GetFrame();
    VECTOR3D w[4];
    for (int k = 0; k < n; ++k) w[k] = f.RotateVector(vertices[polygon->m_awVertex[k]]);
    const VECTOR3D normal = (w[2] - w[0]).Cross(w[1] - w[0]).Normalized();
    if (normal.y < m_rWalkableSlope) return 0;
    for (int k = 0; k < n; ++k) {
        const int a = polygon->m_awVertex[k], b = polygon->m_awVertex[(k + 1) % n];
        GrabbableEdge e;
        e.Set(a + base, b + base, vertices[a], vertices[b]);
        m_EdgeCache.AddNewEdge(ledge, e);
    }
    return 1;
}

namespace {

// A model's vertices are written once for each face that meets at them (each with the face's own
// normal and texture coordinates), so the faces of one box share no vertex number: a corner takes
// the number of the model's first vertex at its place, and the faces meeting there share it.
void NumberCornersByPlace(CollideMesh* mesh) {
    for (int p = 0; p < mesh->numPolygons; ++p) {
        POLYGON& polygon = mesh->polygons[p];
        for (int k = 0; k < polygon.NumVertices(); ++k) {
            const int v = polygon.m_awVertex[k];
            if (v >= mesh->numVertices) continue;
            for (int w = 0; w < v; ++w)
                if (mesh->vertices[w] == mesh->vertices[v]) {
                    polygon.m_awVertex[k] = static_cast<uint16_t>(w);
                    break;
                }
        }
    }
}

}  // namespace

void LedgeAnalyzer::AddGrabbableEdgesFromBoundingBox(Object* ledge, int node) {
    Model* held = nullptr;
    StaticModel* model = BoxModel(ledge, &held);
    if (!model || node < 0 || node >= model->GetNumNodes() || model->GetChildren()[node].first != 0) {
        Give(held);
        return;
    }
    GrabbableEdgeList* list = m_EdgeCache.GetEdgeList(ledge);
    const int before = list ? list->m_daEdges.Count() : 0;
    const BTreeBoxNode& box = model->GetBoxNodes()[node];
    const bool plain = box.iCount == 0;
    CollideMesh* mesh = plain ? g_pCollideUtils->CreateModelFromBoundingBox(&box.box)
                              : g_pCollideUtils->CreateModelFromPolyList(box.pPolygons, box.iCount, model);
    const int base = plain ? m_iVertexBase : 0;
    if (!plain && mesh) NumberCornersByPlace(mesh);
    DynamicArray<int, 20> rejected;
    if (mesh)
        for (int p = 0; p < mesh->numPolygons; ++p)
            if (AddEdgesToCacheFromPolygon(ledge, node, mesh->vertices, &mesh->polygons[p], base) == 0)
                rejected.Add(p);
    if (plain && mesh) m_iVertexBase += mesh->numVertices;
    // An edge of this node stays only where a steep or downward face of the same node meets it.
    list = m_EdgeCache.GetEdgeList(ledge);
    if (list && mesh)
        for (int i = before; i < list->m_daEdges.Count();) {
            const GrabbableEdge& e = list->m_daEdges[i];
            bool kept = false;
            for (int r = 0; r < rejected.Count() && !kept; ++r) {
                const POLYGON& poly = mesh->polygons[rejected[r]];
                int shared = 0;
                for (int k = 0; k < poly.NumVertices(); ++k) {
                    const int corner = poly.m_awVertex[k] + base;
                    if (corner == e.m_iVertex0 || corner == e.m_iVertex1) ++shared;
                }
                kept = shared >= 2;
            }
            if (kept)
                ++i;
            else
                list->m_daEdges.Remove(i);
        }
    if (mesh) CollideUtils::FreeModel(mesh);
    Give(held);
}

void LedgeAnalyzer::RecordMover(Object* ledge, Object* mover) {
    m_vMoverOffset = mover->GetWorldSpaceBSphere().center - ledge->GetPosition();
    const Frame& f = mover->GetFrame();
    m_vMoverFacing = -(f.GetAxis(2) * f.invLength.z);
}

bool LedgeAnalyzer::CheckForGrabLedge(Object* ledge, Object* mover, const VECTOR3D& motion) {
    if (!ledge || !mover) return false;
    if (!m_EdgeCache.GetEdgeList(ledge)) {
        const unsigned short index = ledge->GetTemplateIndex();
        const ObjectTemplate* row = index < 0xFFFF ? g_Templatedb(index) : nullptr;
        if (!row || row->GetClassId() != StaticObjectDef::kClassId) return false;
        if (ledge->GetParams().Int(StaticObjectDef::IsLedge, 0) == 0) return false;
        Model* held = nullptr;
        StaticModel* model = BoxModel(ledge, &held);
        if (!model) {
            Give(held);
            return false;
        }
        m_iVertexBase = 0;
        for (int n = 0; n < model->GetNumNodes(); ++n) AddGrabbableEdgesFromBoundingBox(ledge, n);
        if (GrabbableEdgeList* list = m_EdgeCache.GetEdgeList(ledge)) list->ComputeEdgeConnectivity();
        Give(held);
    }
    RecordMover(ledge, mover);
    m_rHandHeight = m_vMoverOffset.y + m_rHangHeightOffset;
    m_vMoverMotion = motion;
    m_ActiveLedge.m_iEdge = -1;
    m_ActiveLedge.m_olObject.SetObject(ledge);
    GrabbableEdgeList* list = m_EdgeCache.GetEdgeList(ledge);
    if (!list) return false;
    for (int i = 0; i < list->m_daEdges.Count(); ++i)
        if (IsEdgeGrabbable(&list->m_daEdges[i], ledge, mover)) {
            m_ActiveLedge.m_iEdge = i;
            return true;
        }
    return false;
}

bool LedgeAnalyzer::IsEdgeGrabbable(GrabbableEdge* edge, Object* ledge, Object* mover) {
    VECTOR3D q0, q1;
    EdgeEnds(ledge->GetFrame(), *edge, q0, q1);
    const VECTOR3D in = InwardNormal(q0, q1);
    if (in.Dot(m_vMoverFacing) < 0.0f) return false;
    const float r = mover->GetWorldSpaceBSphere().radius;
    float t = 0.0f;
    if (!g_pCollideUtils->LineIntersectionXZ(q0, q1, m_vMoverOffset, m_vMoverOffset + in * r, nullptr, &t))
        return false;
    const float e = q0.y + t * (q1.y - q0.y);
    const float h = m_rHandHeight;
    const float before = h - m_vMoverMotion.y;
    if (before == e) return false;
    return Sign(h - e) != Sign(before - e);
}

bool LedgeAnalyzer::AdjustPositionToMatchLedge(Object* mover, Frame& frame, float s) {
    Object* ledge = m_ActiveLedge.m_olObject.GetObject();
    if (!ledge || !mover) return false;
    RecordMover(ledge, mover);
    GrabbableEdge* edge = m_EdgeCache.GetEdge(ledge, m_ActiveLedge.m_iEdge);
    if (!edge) return false;
    VECTOR3D q0, q1;
    EdgeEnds(ledge->GetFrame(), *edge, q0, q1);
    const VECTOR3D out = (q0 - q1).Cross(VECTOR3D::vUnitAxisY).Normalized();
    float t = s;
    if (s < 0.0f) {
        const float r = mover->GetWorldSpaceBSphere().radius;
        t = 0.5f;
        const bool crosses = g_pCollideUtils->LineIntersectionXZ(q0, q1, m_vMoverOffset,
                                                                 m_vMoverOffset - out * r, nullptr, &t) != 0;
        if (!crosses) {
            int next = -1;
            if (t > 1.0f) next = edge->m_iNextEdge;
            if (t < 0.0f) next = edge->m_iPrevEdge;
            GrabbableEdge* neighbour = m_EdgeCache.GetEdge(ledge, next);
            if (!neighbour) return false;
            const float L = (edge->m_vPoint1 - edge->m_vPoint0).Mag();
            const float L2 = (neighbour->m_vPoint1 - neighbour->m_vPoint0).Mag();
            if (L2 <= 0.0f) return false;
            const float s2 = t > 1.0f ? (t - 1.0f) * L / L2 : 1.0f + t * L / L2;
            m_ActiveLedge.m_iEdge = next;
            return AdjustPositionToMatchLedge(mover, frame, s2);
        }
    }
    const VECTOR3D E = q0 + (q1 - q0) * t;
    const VECTOR3D o = mover->GetWorldSpaceBSphere().center - mover->GetPosition();
    const VECTOR3D H = E + out * m_rHangDistance + ledge->GetPosition();
    frame.position.x = H.x - o.x;
    frame.position.z = H.z - o.z;
    frame.position.y =
        mover->GetPosition().y + (q0.y + t * (q1.y - q0.y)) - (m_vMoverOffset.y + m_rHangHeightOffset);
    frame.FaceDirection(-out, false, 2, 1, true, false, false);
    if (s >= 0.0f) {
        mover->Moved();
        const VECTOR3D o2 = mover->GetWorldSpaceBSphere().center - mover->GetPosition();
        frame.position.x += o.x - o2.x;
        frame.position.z += o.z - o2.z;
        mover->Moved();
    }
    return true;
}

bool LedgeAnalyzer::IsCurrentLedgeHoistable() {
    Object* ledge = m_ActiveLedge.m_olObject.GetObject();
    return ledge && ledge->GetParams().Int(StaticObjectDef::IsLedgeHoistable, 1) != 0;
}

int LedgeAnalyzer::Save(DataResource* r) {
    r->Write(m_rWalkableSlope);
    r->Write(m_rHangHeightOffset);
    r->Write(m_rHangDistance);
    m_ActiveLedge.Save(r);
    Object* ledge = m_ActiveLedge.m_olObject.GetObject();
    const bool present = ledge && m_ActiveLedge.m_iEdge != -1 && m_EdgeCache.GetEdgeList(ledge);
    r->Write(present ? 1 : 0);
    if (present) m_EdgeCache.Save(r, ledge);
    return 0;
}

int LedgeAnalyzer::Load(DataResource* r) {
    r->Read(&m_rWalkableSlope);
    r->Read(&m_rHangHeightOffset);
    r->Read(&m_rHangDistance);
    m_ActiveLedge.Load(r);
    int present = 0;
    r->Read(&present);
    Object* ledge = m_ActiveLedge.m_olObject.GetObject();
    if (present > 0) {
        // The object's old list, if it still has one, gives way to the saved one.
        if (ledge && m_EdgeCache.GetEdgeList(ledge)) {
            for (int i = 0; i < m_EdgeCache.NumLists(); ++i)
                if (m_EdgeCache.GetList(i)->m_olObject.GetObject() == ledge)
                    m_EdgeCache.GetList(i)->m_olObject.ReleaseObject();
        }
        return m_EdgeCache.Load(r, ledge);
    }
    return 0;
}
