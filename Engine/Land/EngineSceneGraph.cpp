#include "Engine/Land/EngineSceneGraph.h"

#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Land/EngineVisGraph.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Frustum.h"
#include "Engine/World/Object.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Include/RsrcFile.h"
#include "Include/ThreadSafe.h"

EngineSceneGraph g_SceneGraph;
EngineSceneGraph* g_pSceneGraph = &g_SceneGraph;

ObjectSceneGraph& TheObjectSceneGraph() { return g_SceneGraph; }
ObjectSceneGraph* ActiveObjectSceneGraph() { return g_pSceneGraph; }
GraphWalker EngineSceneGraph::sm_GraphWalker;
DynamicArrayND<EngineSceneGraphNode::NodeName, 64> EngineSceneGraphNode::sm_daNodeNames;

namespace {

uint32_t Pass() { return static_cast<uint32_t>(g_GameState.GetRenderCounter()); }

// Reports a full stack or list once per run, so that a level that overflows them says so
// without flooding the console.
void ReportOnce(bool& said, const char* what) {
    if (said) return;
    said = true;
    if (Output* out = g_Debug.GetOutput()) out->Error("Scene graph: %s is full; the rest is skipped!", what);
}
bool s_bSaidList = false;
bool s_bSaidStack = false;

bool Contains(const AlignedBoundingBox& outer, const AlignedBoundingBox& inner) {
    return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
           inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
}

bool Overlap(const AlignedBoundingBox& a, const AlignedBoundingBox& b) {
    return b.min.x <= a.max.x && a.min.x <= b.max.x && b.min.y <= a.max.y && a.min.y <= b.max.y &&
           b.min.z <= a.max.z && a.min.z <= b.max.z;
}

bool PointIn(const AlignedBoundingBox& b, const VECTOR3D& p) {
    return b.min.x <= p.x && p.x <= b.max.x && b.min.y <= p.y && p.y <= b.max.y && b.min.z <= p.z &&
           p.z <= b.max.z;
}

uint32_t U32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
float F32At(const uint8_t* p) {
    const uint32_t u = U32At(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

}  // namespace

// ---- the node -----------------------------------------------------------------------------------

int EngineSceneGraphNode::Load(const uint8_t* p, uint32_t n, NodeIndex index) {
    if (n < visgraph::kNodeHeaderBytes) return -1;
    const uint32_t kind = U32At(p);
    m_Parent = U16At(p + 8);
    m_FirstChild = U16At(p + 10);
    m_NextSibling = U16At(p + 12);
    m_abb.max = VECTOR3D(F32At(p + 14), F32At(p + 18), F32At(p + 22));
    m_abb.min = VECTOR3D(F32At(p + 26), F32At(p + 30), F32At(p + 34));
    uint32_t used = visgraph::kNodeHeaderBytes;
    auto need = [&](uint32_t bytes) { return n - used >= bytes; };
    switch (kind) {
        case visgraph::kNodeGroup:
        case visgraph::kNodeNamedGroup: {
            if (!need(6)) return -1;
            const uint16_t length = U16At(p + used + 4);
            used += 6;
            if (!need(length)) return -1;
            if (kind == visgraph::kNodeNamedGroup) {
                // Grow keeps the names already read and zeroes the new entries.
                if (sm_daNodeNames.Count() < index + 1)
                    sm_daNodeNames.Grow(index + 1 - sm_daNodeNames.Count());
                NodeName& name = sm_daNodeNames[index];
                const int keep = length < visgraph::kMaxNodeName ? length : visgraph::kMaxNodeName;
                std::memcpy(name.m_szName, p + used, static_cast<size_t>(keep));
                name.m_szName[keep] = 0;
            }
            used += length;
            break;
        }
        case visgraph::kNodeObject:
        case visgraph::kNodeLayer:
            if (!need(4)) return -1;
            m_dwFileId = U32At(p + used);
            used += 4;
            m_dwFlags = (m_dwFlags & ~kResolved) | (kind == visgraph::kNodeObject ? kObject : kLayer);
            break;
        case visgraph::kNodeSkipped:
            if (!need(10)) return -1;
            used += 10;
            break;
        default:
            break;
    }
    return static_cast<int>(used);
}

bool EngineSceneGraphNode::ResolveGeometry(NodeIndex index) {
    GeometryBase* g = nullptr;
    if (m_dwFlags & kLayer) {
        const int layer = g_pLand->GetLayerIndexFromId(m_dwFileId);
        if (layer >= 0 && layer < g_pLand->NumLayers()) g = g_pLand->GetLayer(layer);
    } else if (m_dwFlags & kObject) {
        g = levelobj.GetObjectByInstanceId(static_cast<int>(m_dwFileId));
    }
    m_pGeometry = g;
    m_dwFlags |= kResolved;
    if (g) {
        if (g->GetNodeIndex() == 0) {
            g->SetNodeIndex(index);
            SetObjectFlags();
        } else {
            // A geometry named by two nodes stays with the first; this one becomes an empty group.
            m_pGeometry = nullptr;
            m_dwFlags &= ~(kObject | kLayer);
        }
    }
    return !((m_dwFlags & (kObject | kLayer)) && !m_pGeometry);
}

void EngineSceneGraphNode::SetObjectFlags() {
    if (m_dwFlags & kFree) return;
    if ((m_dwFlags & kObject) && Geometry()) {
        Object* o = m_pGeometry->GetObject();
        if (!o) return;
        const bool drawable = o->HasModel() || o->GetParticleSystem() != nullptr;
        m_dwFlags = drawable ? (m_dwFlags | kDrawable) : (m_dwFlags & ~kDrawable);
        m_dwFlags = o->IsVisible() ? (m_dwFlags | kShown) : (m_dwFlags & ~kShown);
    } else if (m_dwFlags & kLayer) {
        m_dwFlags |= kShown | kDrawable;
    }
}

void EngineSceneGraphNode::SetGeometry(GeometryBase* g, NodeIndex index) {
    if (g->GetObject())
        m_dwFlags |= kObject;
    else if (g->GetLayer())
        m_dwFlags |= kLayer;
    m_pGeometry = g;
    g->SetNodeIndex(index);
    m_dwFlags |= kResolved;
    SetObjectFlags();
}

void EngineSceneGraphNode::UpdateABB() {
    GeometryBase* g = Geometry();
    if (!g) return;
    if (Object* o = g->GetObject())
        m_abb = o->GetABB();
    else if (Layer* l = g->GetLayer())
        m_abb = l->GetABB();
}

// ---- lists and the walker --------------------------------------------------------------------

GeometryList::GeometryList()
    : m_ppLayers(static_cast<GeometryBase**>(ThreadSafeMalloc(sizeof(GeometryBase*) * kRoom))),
      m_ppObjects(static_cast<GeometryBase**>(ThreadSafeMalloc(sizeof(GeometryBase*) * kRoom))) {}

GeometryList::~GeometryList() {
    ThreadSafeFree(m_ppLayers);
    ThreadSafeFree(m_ppObjects);
}

void GeometryList::Append(GeometryBase* g, bool layer) {
    int& count = layer ? m_iLayers : m_iObjects;
    if (count >= kRoom) {
        ReportOnce(s_bSaidList, "a geometry list");
        return;
    }
    (layer ? m_ppLayers : m_ppObjects)[count++] = g;
}

GraphWalker::GraphWalker()
    : m_daNodeStack(new NodeIndex[kStackRoom]), m_daVisibleStack(new uint8_t[kStackRoom]) {}

GraphWalker::~GraphWalker() {
    delete[] m_daNodeStack;
    delete[] m_daVisibleStack;
}

void GraphWalker::Push(NodeIndex node, bool visible) {
    if (m_iDepth >= kStackRoom) {
        ReportOnce(s_bSaidStack, "the walker's stack");
        return;
    }
    m_daNodeStack[m_iDepth] = node;
    m_daVisibleStack[m_iDepth] = visible ? 1 : 0;
    ++m_iDepth;
}

void GraphWalker::StartNode(NodeIndex start, bool visible) {
    m_iDepth = 0;
    Push(start, visible);
    m_Current = 0;
    Advance();
}

void GraphWalker::Advance() {
    const EngineSceneGraphNode* current = m_Current ? g_SceneGraph.GetNode(m_Current) : nullptr;
    m_Current = current ? current->m_NextSibling : 0;
    while (m_Current == 0 && m_iDepth > 0) {
        --m_iDepth;
        const EngineSceneGraphNode* popped = g_SceneGraph.GetNode(m_daNodeStack[m_iDepth]);
        m_Current = popped ? popped->m_FirstChild : 0;
        m_bVisible = m_daVisibleStack[m_iDepth] != 0;
    }
}

// ---- the graph -----------------------------------------------------------------------------------

EngineSceneGraph::EngineSceneGraph() = default;

EngineSceneGraph::~EngineSceneGraph() {
    // At exit the geometry the nodes name may already be gone with the console's memory, so the
    // graph forgets its nodes without visiting them.
    m_daStaticNodes.Clear();
    m_daDynamicNodes.Clear();
    m_daModifiedNodes.Clear();
    m_daFreeNodes.Clear();
    // Objects freed by later exit-time destructors must not reach a destroyed graph.
    if (g_pSceneGraph == this) g_pSceneGraph = nullptr;
}

void EngineSceneGraph::Reset() {
    // Geometry that still names a node of this graph forgets it.
    for (int i = 1; i < NumNodes(); ++i) {
        EngineSceneGraphNode* n = Node(static_cast<NodeIndex>(i));
        if (n && !(n->m_dwFlags & EngineSceneGraphNode::kFree))
            if (GeometryBase* g = n->Geometry())
                if (g->GetNodeIndex() == i) g->SetNodeIndex(0);
    }
    m_daStaticNodes.Clear();
    m_daDynamicNodes.Clear();
    m_daModifiedNodes.Clear();
    m_daFreeNodes.Clear();
    m_dwFlags = 0;
}

EngineSceneGraphNode* EngineSceneGraph::Node(NodeIndex i) const {
    const int s = m_daStaticNodes.Count();
    if (i < s) return const_cast<EngineSceneGraphNode*>(&m_daStaticNodes[i]);
    const int d = i - s;
    if (d < m_daDynamicNodes.Count()) return const_cast<EngineSceneGraphNode*>(&m_daDynamicNodes[d]);
    return nullptr;
}

int EngineSceneGraph::Load(RsrcFile* file) { return LoadFrom(file); }

int EngineSceneGraph::LoadBytes(const uint8_t* p, uint32_t n) {
    if (n < 4) return kLoadTruncated;
    const uint32_t count = U32At(p);
    p += 4;
    n -= 4;
    // Node indices are 16 bits; each record but node 0's is at least a header long.
    if (count > 0xFFFF || (count > 1 && static_cast<uint64_t>(count - 1) * visgraph::kNodeHeaderBytes > n))
        return kLoadTruncated;
    EngineSceneGraphNode::sm_daNodeNames.Clear();  // no name of an earlier graph stays
    m_daStaticNodes.SetSize(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i) m_daStaticNodes[static_cast<int>(i)] = EngineSceneGraphNode{};
    for (uint32_t i = 1; i < count; ++i) {
        const int used = m_daStaticNodes[static_cast<int>(i)].Load(p, n, static_cast<NodeIndex>(i));
        if (used < 0) {
            Reset();
            return kLoadTruncated;
        }
        p += used;
        n -= static_cast<uint32_t>(used);
    }
    if (!CheckLinks()) {
        Reset();
        return kLoadBadIndex;
    }
    return kLoadOk;
}

// Every link names a node of the graph, the root has no parent, every other node's parent lists
// it, and following child and sibling links from the root reaches each node once: so no walk can
// loop and no list edit runs off the array.
bool EngineSceneGraph::CheckLinks() const {
    const int count = m_daStaticNodes.Count();
    if (count == 0) return true;
    if (count < 2) return false;
    for (int i = 1; i < count; ++i) {
        const EngineSceneGraphNode& n = m_daStaticNodes[i];
        if (n.m_Parent >= count || n.m_FirstChild >= count || n.m_NextSibling >= count) return false;
        if ((i == 1) != (n.m_Parent == 0)) return false;
        if (n.m_FirstChild == 1 || n.m_NextSibling == 1) return false;
    }
    DynamicArrayND<uint8_t, 0> seen;
    seen.SetSize(count);
    std::memset(seen.Data(), 0, static_cast<size_t>(count));
    seen[1] = 1;
    DynamicArrayND<NodeIndex, 0> stack;
    stack.Add(1);
    while (stack.Count() > 0) {
        const NodeIndex parent = stack.Last();
        stack.RemoveLast();
        for (NodeIndex c = m_daStaticNodes[parent].m_FirstChild; c != 0;
             c = m_daStaticNodes[c].m_NextSibling) {
            if (seen[c] || m_daStaticNodes[c].m_Parent != parent) return false;
            seen[c] = 1;
            stack.Add(c);
        }
    }
    // A node no walk reaches is only allowed when it hangs nowhere.
    for (int i = 2; i < count; ++i)
        if (!seen[i] && (m_daStaticNodes[i].m_Parent != 0 || m_daStaticNodes[i].m_NextSibling != 0 ||
                         m_daStaticNodes[i].m_FirstChild != 0))
            return false;
    return true;
}

void EngineSceneGraph::ResolveGeometry() {
    for (int i = 1; i < m_daStaticNodes.Count(); ++i) {
        EngineSceneGraphNode& n = m_daStaticNodes[i];
        if (n.ResolveGeometry(static_cast<NodeIndex>(i))) continue;
        RemoveChildFromParent(n.m_Parent, static_cast<NodeIndex>(i));
        n.m_dwFlags |= EngineSceneGraphNode::kFree;
        m_daFreeNodes.Add(static_cast<NodeIndex>(i));
    }
}

void EngineSceneGraph::SetObjectFlags() {
    for (int i = 1; i < m_daStaticNodes.Count(); ++i) m_daStaticNodes[i].SetObjectFlags();
}

void EngineSceneGraph::SetNodeFlags(const GeometryBase* g) {
    if (!g || g->GetNodeIndex() == 0) return;
    if (EngineSceneGraphNode* n = Node(g->GetNodeIndex())) n->SetObjectFlags();
}

NodeIndex EngineSceneGraph::AddGeometry(GeometryBase* g, NodeIndex parent) {
    if (m_daStaticNodes.Count() == 0) return 0;
    if (g->GetNodeIndex() != 0) return g->GetNodeIndex();
    NodeIndex index;
    if (m_daFreeNodes.Count() > 0) {
        index = m_daFreeNodes.Last();
        m_daFreeNodes.RemoveLast();
    } else {
        if (NumNodes() >= 0xFFFF) return 0;  // node indices are 16 bits
        m_daDynamicNodes.Grow(1);
        index = static_cast<NodeIndex>(m_daStaticNodes.Count() + m_daDynamicNodes.Count() - 1);
    }
    EngineSceneGraphNode* n = Node(index);
    *n = EngineSceneGraphNode{};
    n->SetGeometry(g, index);
    const EngineSceneGraphNode* p = parent ? Node(parent) : nullptr;
    AddChildToParent(p && !p->HoldsGeometry() ? parent : NodeIndex{1}, index);
    n->m_dwFlags |= EngineSceneGraphNode::kPending;
    m_daModifiedNodes.Add(index);
    m_dwFlags |= kModified;
    return index;
}

void EngineSceneGraph::RemoveGeometry(GeometryBase* g) {
    const NodeIndex index = g->GetNodeIndex();
    if (index == 0) return;
    g->SetNodeIndex(0);
    EngineSceneGraphNode* n = Node(index);
    if (!n) return;
    RemoveChildFromParent(n->m_Parent, index);
    n->m_dwFlags |= EngineSceneGraphNode::kFree;
    m_daFreeNodes.Add(index);
}

void EngineSceneGraph::GeometryModified(const GeometryBase* g) {
    if (IsLoading() || !g || g->GetNodeIndex() == 0) return;
    EngineSceneGraphNode* n = Node(g->GetNodeIndex());
    if (!n || (n->m_dwFlags & EngineSceneGraphNode::kPending)) return;
    m_daModifiedNodes.Add(g->GetNodeIndex());
    n->m_dwFlags |= EngineSceneGraphNode::kPending;
    m_dwFlags |= kModified;
}

void EngineSceneGraph::UpdateGraphIfModified() {
    if (!IsModified()) return;
    for (int k = 0; k < m_daModifiedNodes.Count(); ++k) {
        const NodeIndex i = m_daModifiedNodes[k];
        EngineSceneGraphNode* n = Node(i);
        if (!n || (n->m_dwFlags & EngineSceneGraphNode::kFree)) continue;
        n->UpdateABB();
        // Climb until an ancestor's box holds the node.
        NodeIndex p = n->m_Parent;
        while (p != 1 && p != 0) {
            EngineSceneGraphNode* pn = Node(p);
            if (Contains(pn->m_abb, n->m_abb)) break;
            const NodeIndex up = pn->m_Parent;
            RemoveChildFromParent(p, i);
            AddChildToParent(up, i);
            p = up;
        }
        // Descend while exactly one child group holds it.
        p = n->m_Parent;
        while (p != 0) {
            int count = 0;
            NodeIndex last = 0;
            for (NodeIndex c = Node(p)->m_FirstChild; c != 0; c = Node(c)->m_NextSibling) {
                const EngineSceneGraphNode* cn = Node(c);
                if (c == i || cn->HoldsGeometry()) continue;
                if (Contains(cn->m_abb, n->m_abb)) {
                    ++count;
                    last = c;
                } else if (Overlap(cn->m_abb, n->m_abb)) {
                    count = 0;
                    break;
                }
            }
            if (count != 1) break;
            RemoveChildFromParent(p, i);
            AddChildToParent(last, i);
            p = last;
        }
        n->m_dwFlags &= ~EngineSceneGraphNode::kPending;
    }
    m_dwFlags &= ~kModified;
    m_daModifiedNodes.Clear();
}

void EngineSceneGraph::AddChildToParent(NodeIndex parent, NodeIndex child) {
    EngineSceneGraphNode* c = Node(child);
    EngineSceneGraphNode* p = Node(parent);
    if (!c || !p || parent == 0) return;
    c->m_Parent = parent;
    c->m_NextSibling = p->m_FirstChild;
    p->m_FirstChild = child;
}

void EngineSceneGraph::RemoveChildFromParent(NodeIndex parent, NodeIndex child) {
    EngineSceneGraphNode* c = Node(child);
    if (!c) return;
    c->m_Parent = 0;
    EngineSceneGraphNode* p = parent ? Node(parent) : nullptr;
    if (p) {
        if (p->m_FirstChild == child) {
            p->m_FirstChild = c->m_NextSibling;
        } else {
            for (NodeIndex s = p->m_FirstChild; s != 0;) {
                EngineSceneGraphNode* sn = Node(s);
                if (sn->m_NextSibling == child) {
                    sn->m_NextSibling = c->m_NextSibling;
                    break;
                }
                s = sn->m_NextSibling;
            }
        }
    }
    c->m_NextSibling = 0;
}

NodeIndex EngineSceneGraph::GetParentZoneIndex(NodeIndex n) const {
    const EngineSceneGraphNode* node = Node(n);
    // A walk longer than the graph cannot be a chain of parents; it ends there.
    for (int steps = 0; node && node->m_Parent != 0 && steps <= NumNodes(); ++steps) {
        const NodeIndex p = node->m_Parent;
        node = Node(p);
        if (node && node->IsZone()) return p;
    }
    return 0;
}

const char* EngineSceneGraph::GetParentName(NodeIndex n) const {
    const EngineSceneGraphNode* node = Node(n);
    for (int steps = 0; node && node->m_Parent != 0 && steps <= NumNodes(); ++steps) {
        const NodeIndex p = node->m_Parent;
        if (p < EngineSceneGraphNode::sm_daNodeNames.Count() &&
            EngineSceneGraphNode::sm_daNodeNames[p].m_szName[0])
            return EngineSceneGraphNode::sm_daNodeNames[p].m_szName;
        node = Node(p);
    }
    return "";
}

bool EngineSceneGraph::ZoneChildFlag(const EngineSceneGraphNode& zone) const {
    const EngineVisGraphZone* z = g_VisGraph.GetZone(zone.m_usZoneIndex);
    if (!z) return true;
    if (z->m_usFlags & visgraph::kZoneVisible) return true;
    return z->m_dwStamp != Pass();
}

void EngineSceneGraph::AppendGeometry(const EngineSceneGraphNode& n, GeometryList& list) const {
    GeometryBase* g = n.Geometry();
    if (!g) return;
    if (n.m_dwFlags & EngineSceneGraphNode::kLayer)
        list.Append(g, true);
    else if (n.m_dwFlags & EngineSceneGraphNode::kObject)
        list.Append(g, false);
}

namespace {
constexpr uint32_t kShownDrawable = EngineSceneGraphNode::kShown | EngineSceneGraphNode::kDrawable;
}

void EngineSceneGraph::FindGeometryInFrustum(const Frustum& f, GeometryList& list) {
    UpdateGraphIfModified();
    if (m_daStaticNodes.Count() < 2) return;
    GraphWalker& w = sm_GraphWalker;
    for (w.StartNode(1, true); !w.Done(); w.Advance()) {
        const EngineSceneGraphNode& n = *Node(w.m_Current);
        if (f.BBoxIsOutside(n.m_abb)) continue;
        if (n.HoldsGeometry()) {
            if (w.m_bVisible && (n.m_dwFlags & kShownDrawable) == kShownDrawable) AppendGeometry(n, list);
        } else if (!(n.m_dwFlags & EngineSceneGraphNode::kFree)) {
            w.Push(w.m_Current, n.IsZone() ? ZoneChildFlag(n) : w.m_bVisible);
        }
    }
    RenderVisGraph(f);
}

void EngineSceneGraph::ScanAncestors(NodeIndex node, GeometryList& list, const Frustum* f,
                                     const BoundingSphere* s) {
    const uint32_t pass = Pass();
    const EngineSceneGraphNode* start = Node(node);
    NodeIndex a = start ? start->m_Parent : 0;
    for (int steps = 0; a != 0 && steps <= NumNodes(); ++steps) {
        EngineSceneGraphNode* an = Node(a);
        if (an->m_dwScanStamp == pass) break;
        an->m_dwScanStamp = pass;
        for (NodeIndex c = an->m_FirstChild; c != 0; c = Node(c)->m_NextSibling) {
            const EngineSceneGraphNode& cn = *Node(c);
            if (!cn.HoldsGeometry()) continue;
            if (f && (f->BBoxIsOutside(cn.m_abb) || (cn.m_dwFlags & kShownDrawable) != kShownDrawable))
                continue;
            if (s && !cn.m_abb.DoesIntersect(*s)) continue;
            AppendGeometry(cn, list);
        }
        a = an->m_Parent;
    }
}

void EngineSceneGraph::FindGeometryInFrustumInNode(const Frustum& f, NodeIndex node, GeometryList& list) {
    UpdateGraphIfModified();
    if (!Node(node) || node == 0) return;
    GraphWalker& w = sm_GraphWalker;
    for (w.StartNode(node, true); !w.Done(); w.Advance()) {
        const EngineSceneGraphNode& n = *Node(w.m_Current);
        if (f.BBoxIsOutside(n.m_abb)) continue;
        if (n.HoldsGeometry()) {
            if (w.m_bVisible && (n.m_dwFlags & kShownDrawable) == kShownDrawable) AppendGeometry(n, list);
        } else if (!n.IsZone() && !(n.m_dwFlags & EngineSceneGraphNode::kFree)) {
            w.Push(w.m_Current, w.m_bVisible);
        }
    }
    ScanAncestors(node, list, &f, nullptr);
    RenderVisGraph(f);
}

void EngineSceneGraph::FindGeometryInSphere(const BoundingSphere& s, NodeIndex start, bool onlyVisible,
                                            GeometryList& list) {
    UpdateGraphIfModified();
    if (!Node(start) || start == 0) return;
    GraphWalker& w = sm_GraphWalker;
    for (w.StartNode(start, false); !w.Done(); w.Advance()) {
        const EngineSceneGraphNode& n = *Node(w.m_Current);
        if (!n.m_abb.DoesIntersect(s)) continue;
        if (n.HoldsGeometry()) {
            if (w.m_bVisible || !onlyVisible) AppendGeometry(n, list);
        } else if (!(n.m_dwFlags & EngineSceneGraphNode::kFree)) {
            w.Push(w.m_Current, n.IsZone() ? ZoneChildFlag(n) : w.m_bVisible);
        }
    }
}

void EngineSceneGraph::FindGeometryInSphereInNode(const BoundingSphere& s, NodeIndex node,
                                                  GeometryList& list) {
    UpdateGraphIfModified();
    if (!Node(node) || node == 0) return;
    GraphWalker& w = sm_GraphWalker;
    for (w.StartNode(node, true); !w.Done(); w.Advance()) {
        const EngineSceneGraphNode& n = *Node(w.m_Current);
        if (!n.m_abb.DoesIntersect(s)) continue;
        if (n.HoldsGeometry()) {
            if (w.m_bVisible) AppendGeometry(n, list);
        } else if (!n.IsZone() && !(n.m_dwFlags & EngineSceneGraphNode::kFree)) {
            w.Push(w.m_Current, w.m_bVisible);
        }
    }
    ScanAncestors(node, list, nullptr, &s);
}

void EngineSceneGraph::FindGeometryInBox(const AlignedBoundingBox& box, bool onlyVisible,
                                         GeometryList& list) {
    UpdateGraphIfModified();
    if (m_daStaticNodes.Count() < 2) return;
    GraphWalker& w = sm_GraphWalker;
    for (w.StartNode(1, true); !w.Done(); w.Advance()) {
        const EngineSceneGraphNode& n = *Node(w.m_Current);
        if (!w.m_bVisible && onlyVisible) continue;
        if (!Overlap(n.m_abb, box)) continue;
        if (n.HoldsGeometry())
            AppendGeometry(n, list);
        else if (!(n.m_dwFlags & EngineSceneGraphNode::kFree))
            w.Push(w.m_Current, n.IsZone() ? ZoneChildFlag(n) : w.m_bVisible);
    }
}

void EngineSceneGraph::FindVisGraphNodes(const VECTOR3D& point, DynamicArray<int, 8>& zones) {
    if (m_daStaticNodes.Count() < 2) return;
    DynamicArray<NodeIndex, 16> found;
    GraphWalker& w = sm_GraphWalker;
    for (w.StartNode(1, true); !w.Done(); w.Advance()) {
        const EngineSceneGraphNode& n = *Node(w.m_Current);
        if (n.HoldsGeometry() || (n.m_dwFlags & EngineSceneGraphNode::kFree)) continue;
        if (n.IsZone() && PointIn(n.m_abb, point)) {
            zones.Add(n.m_usZoneIndex);
            found.Add(w.m_Current);
        }
        w.Push(w.m_Current, true);
    }
    // A zone that encloses another found zone gives way to it.
    for (int i = found.Count() - 1; i >= 0; --i) {
        if (i >= found.Count()) continue;
        const NodeIndex z = GetParentZoneIndex(found[i]);
        if (z == 0) continue;
        const int at = found.Find(z);
        if (at < 0) continue;
        found.Remove(at);
        zones.Remove(at);
    }
}
