#include "Engine/Land/EngineVisGraph.h"

#include <cstring>

#include "ConsoleSdk/MemoryMap.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Render/CoreRenderer.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Include/RsrcFile.h"

EngineVisGraph g_VisGraph;
EngineVisGraph* g_pVisGraph = &g_VisGraph;

LevelVisibility* ActiveLevelVisibility() { return g_pVisGraph; }
int EngineVisGraph::sm_saZoneStack[EngineVisGraph::kStackRoom];

namespace {

constexpr int kDebugDisplayZones = 122;
constexpr int kDebugDisplayCameraZones = 124;
constexpr int kDebugDisplayPortals = 125;
constexpr int kDebugCameraZoneOnly = 129;

bool Flag(int f) { return g_pDebugFlags->GetState(f) != 0; }
uint32_t Pass() { return static_cast<uint32_t>(g_GameState.GetRenderCounter()); }

uint32_t U32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

PackedColor Colour(unsigned int r, unsigned int g, unsigned int b) {
    PackedColor c;
    c.Set(r, g, b, 255);
    return c;
}

void DrawBox(const AlignedBoundingBox& box, PackedColor colour) {
    const VECTOR3D d = box.max - box.min;
    const VECTOR3D edges[3] = {VECTOR3D(d.x, 0, 0), VECTOR3D(0, d.y, 0), VECTOR3D(0, 0, d.z)};
    g_pCoreRenderer->RenderBox(box.min, edges, colour);
}

bool Said(bool& said) {
    const bool was = said;
    said = true;
    return was;
}
bool s_bSaidStack = false;

// The zones on the stack and the frustum that goes with each.
struct StackEntry {
    int zone;
    Frustum* frustum;
};

}  // namespace

EngineVisGraph::EngineVisGraph() : m_iCurrentZone(-1) {}

EngineVisGraph::~EngineVisGraph() = default;

void EngineVisGraph::Reset() {
    m_iCurrentZone = -1;
    m_daZones.Clear();
    // Offers of another graph's nodes: a node of the next graph would wait out their second.
    m_daPrefetched.Clear();
}

int EngineVisGraph::Load(RsrcFile* file, EngineSceneGraph& graph) { return LoadFrom(file, graph); }

int EngineVisGraph::LoadBytes(const uint8_t* p, uint32_t n, EngineSceneGraph& graph) {
    Reset();
    if (n < 4) return n == 0 ? kLoadOk : kLoadTruncated;
    const uint32_t zones = U32At(p);
    const uint8_t* end = p + n;
    p += 4;
    // Each zone is at least its node and its portal count; zone indices are 16 bits.
    if (zones > 0xFFFF || static_cast<uint64_t>(zones) * 8 > static_cast<uint64_t>(end - p))
        return kLoadTruncated;
    // Checked before anything changes: the counts fit, every zone names a group node of the
    // scene graph, no node is two zones, and every portal names a zone.
    const uint8_t* q = p;
    for (uint32_t z = 0; z < zones; ++z) {
        if (end - q < 8) return kLoadTruncated;
        const uint32_t node = U32At(q);
        const uint32_t portals = U32At(q + 4);
        q += 8;
        const EngineSceneGraphNode* nn =
            node <= 0xFFFF ? graph.GetNode(static_cast<NodeIndex>(node)) : nullptr;
        if (node < 2 || node >= static_cast<uint32_t>(graph.NumStaticNodes()) || !nn || nn->HoldsGeometry() ||
            (nn->m_dwFlags &
             (EngineSceneGraphNode::kFree | EngineSceneGraphNode::kObject | EngineSceneGraphNode::kLayer)))
            return kLoadBadIndex;
        if (static_cast<uint64_t>(portals) * 8 > static_cast<uint64_t>(end - q)) return kLoadTruncated;
        for (uint32_t k = 0; k < portals; ++k, q += 8)
            if (U16At(q + 4) >= zones) return kLoadBadIndex;
    }
    {
        DynamicArrayND<uint8_t, 0> taken;
        taken.SetSize(graph.NumStaticNodes());
        // A graph with no static nodes has no array to clear (and no zone can name one).
        if (taken.Count() > 0) std::memset(taken.Data(), 0, static_cast<size_t>(taken.Count()));
        const uint8_t* r = p;
        for (uint32_t z = 0; z < zones; ++z) {
            const uint32_t node = U32At(r);
            if (taken[static_cast<int>(node)]) return kLoadBadIndex;
            taken[static_cast<int>(node)] = 1;
            r += 8 + static_cast<size_t>(U32At(r + 4)) * 8;
        }
    }

    m_daZones.SetSize(static_cast<int>(zones));
    for (uint32_t z = 0; z < zones; ++z) {
        EngineVisGraphZone& zone = m_daZones[static_cast<int>(z)];
        const NodeIndex node = static_cast<NodeIndex>(U32At(p) & 0xFFFF);
        const uint32_t portals = U32At(p + 4);
        p += 8;
        EngineSceneGraphNode* nn = graph.GetNodeDirty(node);
        nn->m_usZoneIndex = static_cast<uint16_t>(z);
        nn->m_dwFlags |= EngineSceneGraphNode::kZone;
        zone.m_usFlags = 0;
        zone.m_dwStamp = 0;
        zone.m_daPortals.SetSize(static_cast<int>(portals));
        for (uint32_t k = 0; k < portals; ++k, p += 8) {
            Portal& portal = zone.m_daPortals[static_cast<int>(k)];
            portal = Portal{};
            portal.m_usTargetZone = U16At(p + 4);
            portal.m_usFlags = U16At(p + 6);
            BuildPortal(portal, static_cast<int>(U32At(p)));
        }
        zone.m_Node = node;
    }
    return kLoadOk;
}

void EngineVisGraph::BuildPortal(Portal& portal, int instanceId) {
    Object* object = levelobj.GetObjectByInstanceId(instanceId);
    if (!object) return;
    const Frame& f = object->GetFrame();
    VECTOR3D n(f.m[0][2], f.m[1][2], f.m[2][2]);
    n = n * f.invLength.z;
    portal.m_vNormal = (portal.m_usFlags & visgraph::kPortalNormalAlongZ) ? n : n * -1.0f;
    const VECTOR3D local[4] = {VECTOR3D(-1024, -1024, 0), VECTOR3D(-1024, 1024, 0), VECTOR3D(1024, 1024, 0),
                               VECTOR3D(1024, -1024, 0)};
    for (int c = 0; c < 4; ++c) portal.m_avCorners[c] = f.TransformPoint(local[c]);
    struct {
        GameMessage header;
        uint32_t data;
    } message{GameMessage(kPortalCreatedMessage, nullptr), sdk::PointerToConsoleAddress(&portal)};
    static_assert(sizeof message == 16, "the portal message is 16 bytes");
    g_pMessage->Message(nullptr, object, &message.header, 16, 7);
}

bool EngineVisGraph::EyeIn(int zone, const VECTOR3D& eye) const {
    const EngineVisGraphZone* z = GetZone(zone);
    const EngineSceneGraphNode* n = z ? g_SceneGraph.GetNode(z->m_Node) : nullptr;
    if (!n) return false;
    const AlignedBoundingBox& b = n->m_abb;
    return b.min.x <= eye.x && eye.x <= b.max.x && b.min.y <= eye.y && eye.y <= b.max.y && b.min.z <= eye.z &&
           eye.z <= b.max.z;
}

void EngineVisGraph::ParseVisGraph(const VECTOR3D& eye, const Frustum& frustum,
                                   DynamicArray<NodeIndex, 16>& out) {
    const uint32_t s = Pass();
    if (m_daZones.Count() == 0) return;

    // 1. The camera's zones: the remembered one and its open neighbours, else a whole search.
    DynamicArray<int, 8> Z;
    if (m_iCurrentZone != -1) {
        if (EyeIn(m_iCurrentZone, eye)) Z.Add(m_iCurrentZone);
        for (const Portal& p : m_daZones[m_iCurrentZone].m_daPortals)
            if (!(p.m_usFlags & visgraph::kPortalClosed) && EyeIn(p.m_usTargetZone, eye))
                Z.Add(p.m_usTargetZone);
    }
    if (Z.Count() == 0) g_SceneGraph.FindVisGraphNodes(eye, Z);
    // Zones the scene graph holds but this graph does not know are dropped.
    for (int i = Z.Count() - 1; i >= 0; --i)
        if (!GetZone(Z[i])) Z.Remove(i);
    if (Z.Count() == 0) return;
    m_iCurrentZone = Z[0];

    // 2. Developer drawing of the camera zones.
    if (Flag(kDebugDisplayCameraZones)) {
        ObjectDebugOutput* text = g_Debug.GetObjectDebugOutput();
        for (int i = 0; i < Z.Count(); ++i) {
            const EngineVisGraphZone& zone = m_daZones[Z[i]];
            const EngineSceneGraphNode* n = g_SceneGraph.GetNode(zone.m_Node);
            if (!n) continue;
            DrawBox(n->m_abb, Colour(0, 0, 255));
            VECTOR3D centre;
            n->m_abb.GetCenter(centre);
            const char* name = zone.m_Node < EngineSceneGraphNode::sm_daNodeNames.Count()
                                   ? EngineSceneGraphNode::sm_daNodeNames[zone.m_Node].GetName()
                                   : "";
            if (text)
                text->AddPositionalText(name, centre,
                                        Z[i] == m_iCurrentZone ? Colour(0, 255, 0) : Colour(255, 255, 255));
        }
    }

    // 3.-5. The camera zones are visible; with "Render Camera Zone Only" nothing else is.
    const bool cameraOnly = Flag(kDebugCameraZoneOnly);
    if (cameraOnly)
        for (EngineVisGraphZone& zone : m_daZones) {
            zone.m_dwStamp = s;
            zone.m_usFlags &= ~visgraph::kZoneVisible;
        }
    int depth = 0;
    bool overflow = false;
    for (int i = 0; i < Z.Count(); ++i) {
        EngineVisGraphZone& zone = m_daZones[Z[i]];
        if (depth < kStackRoom)
            sm_saZoneStack[depth++] = Z[i];
        else
            overflow = true;
        zone.m_usFlags &= ~visgraph::kZoneVisible;
        zone.SetNeverVisible(false);
        zone.m_usFlags |= visgraph::kZoneVisible;
        out.Add(zone.m_Node);
        zone.m_dwStamp = s;
    }
    if (cameraOnly) return;

    // 6.-7. The walk. Each stack entry has its frustum; a passed portal gives its own.
    Frustum* frusta = new Frustum[kStackRoom];
    for (int i = 0; i < depth; ++i) frusta[i] = frustum;
    const VECTOR3D cameraPos = eye;
    const bool drawPortals = Flag(kDebugDisplayPortals);
    auto push = [&](int zone, const Frustum& f) {
        if (depth >= kStackRoom) {
            overflow = true;
            return;
        }
        sm_saZoneStack[depth] = zone;
        frusta[depth] = f;
        ++depth;
    };
    while (depth > 0) {
        --depth;
        const int zi = sm_saZoneStack[depth];
        const Frustum F = frusta[depth];
        EngineVisGraphZone& z = m_daZones[zi];
        const bool zv = (z.m_usFlags & visgraph::kZoneVisible) != 0;
        if (zv) {
            // Portal data whose two sides face the same way could pass back and forth for ever.
            if (z.m_dwWalkStamp != s) {
                z.m_dwWalkStamp = s;
                z.m_iWalks = 0;
            }
            if (++z.m_iWalks > kMaxWalksPerZone) continue;
        }
        for (int k = 0; k < z.m_daPortals.Count(); ++k) {
            const Portal& portal = z.m_daPortals[k];
            EngineVisGraphZone& t = m_daZones[portal.m_usTargetZone];
            const bool seen = t.m_dwStamp == s;
            const bool wasVisible = seen && (t.m_usFlags & visgraph::kZoneVisible);
            t.m_dwStamp = s;
            if (!seen) t.m_usFlags &= ~visgraph::kZoneNeverVisible;
            if (!zv) {
                if (!seen) {
                    t.m_usFlags &= ~visgraph::kZoneVisible;
                    push(portal.m_usTargetZone, frustum);
                }
                continue;
            }
            PackedColor colour = Colour(255, 0, 0);
            if (portal.m_usFlags & visgraph::kPortalClosed) {
                if (zi == m_iCurrentZone) {
                    t.m_usFlags &= ~visgraph::kZoneVisible;
                    t.m_usFlags |= visgraph::kZoneNeverVisible;
                }
            } else if (portal.m_usFlags & visgraph::kPortalDisabled) {
                if (!wasVisible) t.m_usFlags &= ~visgraph::kZoneVisible;
                if (!seen) push(portal.m_usTargetZone, frustum);
            } else {
                const bool never = seen && (t.m_usFlags & visgraph::kZoneNeverVisible);
                const bool away = Dot(portal.m_vNormal, cameraPos - portal.m_avCorners[0]) <= 0.0f;
                const bool outside = F.PolyIsOutside(portal.m_avCorners, 4, 0xFFFF);
                if (never || away || outside) {
                    if (!wasVisible) t.m_usFlags &= ~visgraph::kZoneVisible;
                    if (!seen) push(portal.m_usTargetZone, frustum);
                    if (away && !never) colour = Colour(255, 255, 0);
                } else {
                    t.m_usFlags &= ~visgraph::kZoneVisible;
                    t.SetNeverVisible(false);
                    t.m_usFlags |= visgraph::kZoneVisible;
                    out.Add(t.m_Node);
                    Frustum through;
                    through.SetFromVertsWS(portal.m_avCorners, 4, true);
                    push(portal.m_usTargetZone, through);
                    colour = Colour(0, 255, 0);
                }
            }
            if (drawPortals && !seen) {
                VECTOR3D points[5] = {portal.m_avCorners[0], portal.m_avCorners[1], portal.m_avCorners[2],
                                      portal.m_avCorners[3], portal.m_avCorners[0]};
                const PackedColor colours[5] = {colour, colour, colour, colour, colour};
                g_pCoreRenderer->RenderPolyLine(points, colours, 5);
                const VECTOR3D centre = (portal.m_avCorners[0] + portal.m_avCorners[1] +
                                         portal.m_avCorners[2] + portal.m_avCorners[3]) *
                                        0.25f;
                const VECTOR3D ends[2] = {centre, centre + portal.m_vNormal * 2048.0f};
                g_pCoreRenderer->RenderLine(ends, colours);
            }
        }
    }
    delete[] frusta;
    if (overflow && !Said(s_bSaidStack))
        if (Output* o = g_Debug.GetOutput())
            o->Error("Vis graph: more than %d zones wait at once; the rest are not walked!", kStackRoom);
}

void EngineVisGraph::FindInvisibleNeighbors(DynamicArray<NodeIndex, 16>& visible,
                                            DynamicArray<NodeIndex, 16>& result) {
    for (int i = 0; i < visible.Count(); ++i) {
        const NodeIndex v = visible[i];
        result.Add(v);
        const EngineSceneGraphNode* n = g_SceneGraph.GetNode(v);
        const EngineVisGraphZone* z = n ? GetZone(n->m_usZoneIndex) : nullptr;
        if (!z) continue;
        for (const Portal& p : z->m_daPortals) {
            const EngineVisGraphZone& t = m_daZones[p.m_usTargetZone];
            if (!(t.m_usFlags & visgraph::kZoneVisible)) result.Add(t.m_Node);
        }
    }
    // Ascending, each once.
    for (int i = 1; i < result.Count(); ++i) {
        const NodeIndex key = result[i];
        int j = i - 1;
        while (j >= 0 && result[j] > key) {
            result[j + 1] = result[j];
            --j;
        }
        result[j + 1] = key;
    }
    for (int i = result.Count() - 1; i > 0; --i)
        if (result[i] == result[i - 1]) result.Remove(i);

    const float now = g_GameState.GetGameTimer();
    const int records = m_daPrefetched.Count();
    int at = 0;
    for (int i = 0; i < result.Count();) {
        const NodeIndex node = result[i];
        while (at < records && m_daPrefetched[at].m_uNode < node) ++at;
        if (at >= records || m_daPrefetched[at].m_uNode != node) {
            m_daPrefetched.Add(NODEPREFETCH{node, now});
        } else if (now < m_daPrefetched[at].m_fTime + 1.0f) {
            result.Remove(i);
            continue;
        }
        ++i;
    }
    for (int i = m_daPrefetched.Count() - 1; i >= 0; --i)
        if (m_daPrefetched[i].m_fTime + 1.0f < now) m_daPrefetched.Remove(i);
    m_daPrefetched.Sort(&NODEPREFETCH::Compare);
}

// ---- the zone overlay ------------------------------------------------------------------------------

void EngineSceneGraph::RenderVisGraph(const Frustum& f) {
    if (!Flag(kDebugDisplayZones)) return;
    const uint32_t pass = Pass();
    DynamicArray<NodeIndex, 32> table;
    for (int i = 1; i < NumStaticNodes(); ++i) {
        const EngineSceneGraphNode* n = GetNode(static_cast<NodeIndex>(i));
        if (!n->IsZone()) continue;
        while (table.Count() <= n->m_usZoneIndex) table.Add(0);
        table[n->m_usZoneIndex] = static_cast<NodeIndex>(i);
    }
    GraphWalker& w = sm_GraphWalker;
    for (w.StartNode(1, true); !w.Done(); w.Advance()) {
        const EngineSceneGraphNode* n = GetNode(w.m_Current);
        if (n->HoldsGeometry() || (n->m_dwFlags & EngineSceneGraphNode::kFree)) continue;
        w.Push(w.m_Current, true);
        if (!n->IsZone() || f.BBoxIsOutside(n->m_abb)) continue;
        const EngineVisGraphZone* zone = g_VisGraph.GetZone(n->m_usZoneIndex);
        if (!zone) continue;
        const bool notVisible = !(zone->m_usFlags & visgraph::kZoneVisible) && zone->m_dwStamp == pass;
        DrawBox(n->m_abb, notVisible ? Colour(255, 0, 0) : Colour(0, 255, 0));
        VECTOR3D from;
        n->m_abb.GetCenter(from);
        for (const Portal& p : zone->m_daPortals) {
            const NodeIndex target = p.m_usTargetZone < table.Count() ? table[p.m_usTargetZone] : 0;
            const EngineSceneGraphNode* tn = target ? GetNode(target) : nullptr;
            if (!tn) continue;
            PackedColor c = Colour(0, 0, 255);
            if (p.m_usFlags & visgraph::kPortalDisabled)
                c = Colour(255, 255, 0);
            else if (p.m_usFlags & visgraph::kPortalClosed)
                c = Colour(255, 0, 0);
            VECTOR3D ends[2] = {from, from};
            tn->m_abb.GetCenter(ends[1]);
            const PackedColor colours[2] = {c, c};
            g_pCoreRenderer->RenderLine(ends, colours);
        }
    }
}
