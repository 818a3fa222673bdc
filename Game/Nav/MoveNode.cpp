#include "Game/Nav/MoveNode.h"

#include <cmath>

#include "Engine/Collide/CollideUtils.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"

DynamicArray<ObjectLink, 0> MoveNodeObject::daNodeObjects;
DynamicArrayND<MoveNode, 0> MoveNodeObject::daNodes;
DynamicArrayND<MoveNodeEdge, 0> MoveNodeObject::daEdges;
int MoveNodeObject::s_fFirstNodeInitialized = 0;
int MoveNodeObject::s_idShowNodeGraphCheat = -1;
uint32_t MoveNode::s_dwNextStamp = 0;

namespace {

constexpr float kFltMin = 1.1754944e-38f;
constexpr float kDrawRange = 51200.0f;

// The outline colours of the drawn edges, by edge index modulo 32.
constexpr unsigned int kPalette[32] = {
    0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00, 0xFF000080, 0xFF008000,
    0xFF800000, 0xFF008080, 0xFF800080, 0xFF808000, 0xFF404040, 0xFF808080, 0xFFC0C0C0, 0xFF0080FF,
    0xFF8000FF, 0xFF00FF80, 0xFFFF0080, 0xFF80FF00, 0xFFFF8000, 0xFF4080C0, 0xFFC08040, 0xFF40C080,
    0xFF8040C0, 0xFFC04080, 0xFF80C040, 0xFF2060A0, 0xFFA06020, 0xFF60A020, 0xFF2040FF, 0xFFFF4020,
};

unsigned int ClassOf(const Object* object) {
    const ObjectTemplate* row = (*g_pTemplatedb)(object->GetTemplateIndex());
    return row ? row->GetClassId() : 0;
}

// A node's radius as a sphere that holds its square and its vertical reach.
float NodeRadius(const MoveNode& n) {
    return std::sqrt(2.0f * n.m_fSize * n.m_fSize + g_rNodeHeight * g_rNodeHeight);
}

// Binary search over the sorted edges; the insertion position when the key is absent.
int SearchEdges(const DynamicArrayND<MoveNodeEdge, 0>& edges, const MoveNodeEdge& key, bool* found) {
    int lo = 0, hi = edges.Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = MoveNodeEdge::Compare(key, edges[mid]);
        if (c == 0) {
            *found = true;
            return mid;
        }
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    *found = false;
    return lo;
}

}  // namespace

// ---- Records ----------------------------------------------------------------------------------

int MoveNodeEdge::InitializeType(int typeFrom, int typeTo) {
    if (typeFrom == eMoveNodeFloor && typeTo == eMoveNodeFloor) {
        m_iType = eEdgeFloorToFloor;
        return 1;
    }
    if (typeFrom != eMoveNodeFloor && typeTo != eMoveNodeFloor) {
        m_iType = eEdgeCeilingToCeiling;
        return 1;
    }
    m_iType = typeFrom == eMoveNodeFloor ? eEdgeFloorToCeiling : eEdgeCeilingToFloor;
    return m_iType;
}

BoundingSphere MoveNodeEdge::GetBoundingSphere() const {
    const MoveNode& f = *MoveNodeObject::GetNode(m_iFrom);
    const MoveNode& t = *MoveNodeObject::GetNode(m_iTo);
    const float rF = NodeRadius(f), rT = NodeRadius(t);
    const VECTOR3D d = t.m_vPosition - f.m_vPosition;
    const float l2 = d.Mag2();
    if (l2 < kFltMin) return BoundingSphere(f.m_vPosition, rF > rT ? rF : rT);
    const float l = std::sqrt(l2);
    const float r = (l + rF + rT) * 0.5f;
    return BoundingSphere(f.m_vPosition + (d / l) * (r - rF), r);
}

float MoveNodeEdge::Distance(const VECTOR3D& p) const {
    return g_pCollideUtils->PointToLineSegmentDistance(MoveNodeObject::GetPosition(m_iFrom),
                                                       MoveNodeObject::GetPosition(m_iTo), p, nullptr,
                                                       nullptr, nullptr);
}

// ---- Registration and the build ---------------------------------------------------------------

int MoveNodeObject::Initialize(const ObjInitParams*) {
    if (!s_fFirstNodeInitialized) m_pEngineObject->SetRunState(Object::kRunAlways);
    s_fFirstNodeInitialized = 1;
    AddToList(this);
    return 0;
}

void MoveNodeObject::AddToList(MoveNodeObject* node) {
    ObjectLink link(node->m_pEngineObject);
    // A link the table could not give would leave a node nobody can reach: it stays out.
    if (link.GetLinkValue() == 0) {
        g_pDebug->GetOutput()->Error("Object link: %d beyond array bounds!  Could crash!",
                                     daNodeObjects.Count());
        return;
    }
    node->m_iID = daNodeObjects.Count();
    daNodeObjects.Add(link);
}

int MoveNodeObject::Run() {
    StartLevel();
    return 0;
}

int MoveNodeObject::AddNode(const VECTOR3D& position, float size, float yaw, int type) {
    MoveNode n{};
    n.m_vPosition = position;
    n.m_fSize = size;
    n.m_fYaw = yaw;
    n.m_iType = type;
    n.m_iFirstEdge = -1;
    return daNodes.Add(n);
}

void MoveNodeObject::AddLinkedEdge(int a, int b) {
    MoveNodeEdge e;
    e.m_iTransitionEdge1 = e.m_iTransitionEdge2 = 0;
    e.m_iFrom = a < b ? a : b;
    e.m_iTo = a < b ? b : a;
    e.InitializeType(daNodes[e.m_iFrom].m_iType, daNodes[e.m_iTo].m_iType);
    const float sf = daNodes[e.m_iFrom].m_fSize, st = daNodes[e.m_iTo].m_fSize;
    e.m_fWidth = sf < st ? sf : st;
    const int index = daEdges.Add(e);
    daEdges[index].InitializeHull();
}

void MoveNodeObject::CreateNodeList() {
    daNodes.Clear();
    for (int i = 0; i < daNodeObjects.Count(); ++i) {
        Object* o = daNodeObjects[i].GetObject();
        if (!o) {
            // Keeps the node indices equal to the ids the objects were given.
            AddNode(VECTOR3D(), 0.0f, 0.0f, eMoveNodeFloor);
            continue;
        }
        const Frame& f = o->GetFrame();
        AddNode(f.Translation(), 2048.0f * f.GetAxis(0).Mag(), f.GetYaw(),
                o->GetParams().Int(Def::Type, eMoveNodeFloor));
    }
}

void MoveNodeObject::CreateEdgeList() {
    daEdges.Clear();
    for (int i = 0; i < daNodeObjects.Count(); ++i) {
        Object* o = daNodeObjects[i].GetObject();
        if (!o) continue;
        LinkManager& links = o->GetLinks();
        for (int j = 0; j < links.GetCount();) {
            const int before = links.GetCount();
            Object* linked = links.GetObject(j);
            if (!linked) {
                // A dead link was taken out: the next one now stands at j.
                if (links.GetCount() == before) ++j;
                continue;
            }
            ++j;
            if (ClassOf(linked) != kClassId) {
                linked->Error("Non-MoveNode linked to node graph!!");
                continue;
            }
            auto* node = static_cast<MoveNodeObject*>(linked->GetQFLObject());
            if (!node) continue;
            AddLinkedEdge(i, node->m_iID);
        }
    }
}

void MoveNodeObject::SortEdges() { daEdges.Sort(&MoveNodeEdge::Compare); }

void MoveNodeObject::RemoveDuplicateEdges() {
    for (int i = 1; i < daEdges.Count();) {
        if (daEdges[i] == daEdges[i - 1])
            daEdges.Remove(i);
        else
            ++i;
    }
}

void MoveNodeObject::AutoDuplicateEdges() {
    const int count = daEdges.Count();
    daEdges.ReserveFor(count);
    for (int i = 0; i < count; ++i) {
        MoveNodeEdge r = daEdges[i];
        r.m_iFrom = daEdges[i].m_iTo;
        r.m_iTo = daEdges[i].m_iFrom;
        // Point n of the from square is point n + 4 of the to square and back.
        r.m_dwHull = daEdges[i].m_dwHull ^ 0x924924u;
        if (r.m_iType == eEdgeFloorToCeiling)
            r.m_iType = eEdgeCeilingToFloor;
        else if (r.m_iType == eEdgeCeilingToFloor)
            r.m_iType = eEdgeFloorToCeiling;
        r.m_iTransitionEdge1 = r.m_iTransitionEdge2 = 0;
        r.m_vTransitionPoint = VECTOR3D();
        daEdges.Add(r);
    }
}

void MoveNodeObject::SetFirstEdges() {
    for (int i = 0; i < daEdges.Count(); ++i)
        if (i == 0 || daEdges[i].m_iFrom != daEdges[i - 1].m_iFrom)
            daNodes[daEdges[i].m_iFrom].m_iFirstEdge = i;
}

void MoveNodeObject::InitializeTransitionEdges() {
    for (int i = 0; i < daEdges.Count(); ++i)
        if (daEdges[i].IsTransition()) daEdges[i].InitializeTransitionEdges();
}

void MoveNodeObject::CompleteGraph() {
    SortEdges();
    RemoveDuplicateEdges();
    AutoDuplicateEdges();
    SortEdges();
    SetFirstEdges();
    InitializeTransitionEdges();
}

void MoveNodeObject::DestroyObjects() {
    for (int i = 0; i < daNodeObjects.Count(); ++i) {
        Object* o = daNodeObjects[i].GetObject();
        if (!o) continue;
        const int instance = g_pLevelObj ? g_pLevelObj->GetIdByObject(o) : -1;
        if (instance > 0) g_EngineLoadSave.AddObjectToRestorableDestroyedList(instance);
        o->Destroy();
    }
    daNodeObjects.Clear();
}

void MoveNodeObject::StartLevel() {
    CreateNodeList();
    CreateEdgeList();
    CompleteGraph();
    DestroyObjects();
}

void MoveNodeObject::ClearNodeGraph() {
    daNodeObjects.Clear();
    daNodes.Clear();
    daEdges.Clear();
    s_fFirstNodeInitialized = 0;
}

// ---- Reading the graph ------------------------------------------------------------------------

float MoveNodeObject::GetEdgeLength(int i) {
    return (GetPosition(daEdges[i].m_iTo) - GetPosition(daEdges[i].m_iFrom)).Mag();
}

int MoveNodeObject::SearchForFirstEdge(int node) {
    int lo = 0, hi = daEdges.Count() - 1, found = -1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (daEdges[mid].m_iFrom < node) {
            lo = mid + 1;
        } else {
            if (daEdges[mid].m_iFrom == node) found = mid;
            hi = mid - 1;
        }
    }
    return found;
}

int MoveNodeObject::FindReverseEdge(int i) {
    MoveNodeEdge key;
    key.m_iFrom = daEdges[i].m_iTo;
    key.m_iTo = daEdges[i].m_iFrom;
    bool found = false;
    return SearchEdges(daEdges, key, &found);
}

Object* MoveNodeObject::GetNodeObject(int i) { return daNodeObjects[i].GetObject(); }

// ---- Drawing ----------------------------------------------------------------------------------

void MoveNodeObject::Update() {
    if (s_idShowNodeGraphCheat == -1)
        s_idShowNodeGraphCheat = g_pDebug->RegisterCheatCode("Show NPC NodeGraph");
    if (g_pDebug->GetDynamicCheatCode(s_idShowNodeGraphCheat)) DebugDrawNodeGraph();
}

void MoveNodeObject::DebugDrawNodeGraph() {
    Object* camera = g_pObjectManager->GetCameraObject();
    if (!camera) return;
    const VECTOR3D eye = camera->GetPosition();
    for (int i = 0; i < daEdges.Count(); ++i) {
        const MoveNodeEdge& e = daEdges[i];
        if (e.m_iFrom >= e.m_iTo) continue;
        const VECTOR3D c = e.GetBoundingSphere().center - eye;
        if (c.x * c.x + c.z * c.z > kDrawRange * kDrawRange) continue;
        e.DebugDraw(300.0f, PackedColor(kPalette[i % 32]), true, PackedColor(0xFF00FF00u));
    }
}

void MoveNodeEdge::DebugDraw(float height, PackedColor colour, bool fill, PackedColor fillColour) const {
    if (IsTransition()) {
        g_pDebug->AddSimpleDebugPolyLine(MoveNodeObject::GetPosition(m_iFrom),
                                         MoveNodeObject::GetPosition(m_iTo), colour);
        return;
    }
    VECTOR3D hull[kMaxHullPoints + 1];
    int n = 0;
    GetConvexHull(hull, n);
    if (n == 0) return;
    const float up = m_iType == eEdgeCeilingToCeiling ? -height : height;
    DebugPointArray points;
    DebugColorArray colours;
    for (int i = 0; i <= n; ++i) {
        points.Add(hull[i % n] + VECTOR3D(0.0f, up, 0.0f));
        colours.Add(colour);
    }
    g_pDebug->AddDebugPolyLine(points, colours, 450.0f);
    if (!fill) return;
    const float back = up > 0.0f ? -100.0f : 100.0f;
    for (VECTOR3D& p : points) p.y += back;
    g_pDebug->AddDebugPolygon(points, fillColour);
}

void MoveNode::DebugDraw(float height, PackedColor colour) const {
    static constexpr float kCorners[4][2] = {{0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}};
    DebugPointArray points;
    DebugColorArray colours;
    for (int i = 0; i <= 4; ++i) {
        VECTOR3D c(kCorners[i % 4][0] * m_fSize, 0.0f, kCorners[i % 4][1] * m_fSize);
        c.Rotate(m_fYaw, VECTOR3D::vUnitAxisY);
        points.Add(m_vPosition + c + VECTOR3D(0.0f, height, 0.0f));
        colours.Add(colour);
    }
    g_pDebug->AddDebugPolyLine(points, colours, 300.0f);
}
