// The regions of the movement graph's edges and the queries that find the edge a point is on.
#include <cfloat>
#include <cmath>

#include "Engine/Debug/Debug.h"
#include "Game/Nav/MoveNode.h"

namespace {

constexpr float kCorners[4][2] = {{0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}};

float PseudoTheta(const VECTOR3D& a, const VECTOR3D& b) {
    if (a == b) return 360.0f;
    const double dx = static_cast<double>(b.x) - a.x, dz = static_cast<double>(b.z) - a.z;
    double t = (dx == 0.0 && dz == 0.0) ? 0.0 : dz / (std::fabs(dx) + std::fabs(dz));
    if (dx < 0.0)
        t = 2.0 - t;
    else if (dz < 0.0)
        t = 4.0 + t;
    return static_cast<float>(t * 90.0);
}

}  // namespace

void MoveNodeEdge::GeneratePoints(VECTOR3D points[8]) const {
    const MoveNode* ends[2] = {MoveNodeObject::GetNode(m_iFrom), MoveNodeObject::GetNode(m_iTo)};
    for (int n = 0; n < 2; ++n)
        for (int k = 0; k < 4; ++k) {
            VECTOR3D c(kCorners[k][0] * ends[n]->m_fSize, 0.0f, kCorners[k][1] * ends[n]->m_fSize);
            c.Rotate(ends[n]->m_fYaw, VECTOR3D::vUnitAxisY);
            points[n * 4 + k] = c + ends[n]->m_vPosition;
        }
}

void MoveNodeEdge::FindConvexHull(VECTOR3D* p, int& count) {
    const int n = count;
    int s = 0;
    for (int i = 1; i < n; ++i)
        if (p[i].z < p[s].z) s = i;
    if (n == 0) {
        count = 0;
        return;
    }
    p[n] = p[s];
    float th = 0.0f;
    for (int m = 0;; ++m) {
        const VECTOR3D t = p[m];
        p[m] = p[s];
        p[s] = t;
        s = n;
        const float v = th;
        th = 360.0f;
        for (int i = m + 1; i <= n; ++i) {
            const float a = PseudoTheta(p[m], p[i]);
            if (v <= a && a <= th) {
                s = i;
                th = a;
            }
        }
        if (s == n) {
            count = m + 1;
            return;
        }
    }
}

void MoveNodeEdge::InitializeHull() {
    VECTOR3D corners[8], work[9];
    GeneratePoints(corners);
    for (int i = 0; i < 8; ++i) work[i] = corners[i];
    int n = 8;
    FindConvexHull(work, n);
    if (n > kMaxHullPoints) n = kMaxHullPoints;
    uint32_t word = static_cast<uint32_t>(n) << 24;
    for (int k = 0; k < n; ++k) {
        uint32_t number = 0;
        for (uint32_t c = 0; c < 8; ++c)
            if (work[k] == corners[c]) {
                number = c;
                break;
            }
        word |= number << (3 * k);
    }
    m_dwHull = word;
}

void MoveNodeEdge::GetConvexHull(VECTOR3D* points, int& count) const {
    VECTOR3D corners[8];
    GeneratePoints(corners);
    count = HullCount();
    for (int k = 0; k < count; ++k) points[k] = corners[(m_dwHull >> (3 * k)) & 7u];
}

bool MoveNode::Contains(const VECTOR3D& p, float margin) const {
    VECTOR3D d = p - m_vPosition;
    d.Rotate(-m_fYaw, VECTOR3D::vUnitAxisY);
    const float half = m_fSize * 0.5f - margin;
    return std::fabs(d.x) <= half && std::fabs(d.z) <= half;
}

bool MoveNodeEdge::ApproxContains(const VECTOR3D& p, float) const {
    const MoveNode& f = *MoveNodeObject::GetNode(m_iFrom);
    const MoveNode& t = *MoveNodeObject::GetNode(m_iTo);
    const float rF = 1.415f * f.m_fSize, rT = 1.415f * t.m_fSize;
    if ((p - f.m_vPosition).Mag2() <= rF * rF || (p - t.m_vPosition).Mag2() <= rT * rT) return true;
    VECTOR3D u = t.m_vPosition - f.m_vPosition;
    if (u.Mag2() <= (rF - rT) * (rF - rT)) return false;
    const float l = u.Normalize();
    const VECTOR3D w0 = p - f.m_vPosition;
    const float along = u.Dot(w0);
    if (along < 0.0f || along > l) return false;
    const float w = std::fabs(w0.Dot(VECTOR3D(-u.z, 0.0f, u.x)));
    if (w > rT || w > rF) return false;
    return w < rF + (rT - rF) * along / l;
}

bool MoveNodeEdge::IsOutOfVerticalRange(const VECTOR3D& p) const {
    const VECTOR3D& from = MoveNodeObject::GetPosition(m_iFrom);
    const VECTOR3D d = MoveNodeObject::GetPosition(m_iTo) - from;
    VECTOR3D n(-d.x * d.y, d.x * d.x + d.z * d.z, -d.z * d.y);
    if (n.Normalize() == 0.0f) return false;
    return std::fabs(n.Dot(p) - n.Dot(from)) > g_rNodeHeight;
}

bool MoveNodeEdge::IsIn2DProjectionOfConvexPoly(const VECTOR3D& p, float margin, const VECTOR3D* poly,
                                                int n) {
    if (n >= 1) {
        float px = poly[n - 1].x - p.x, pz = poly[n - 1].z - p.z;
        float c0 = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float cx = poly[i].x - p.x, cz = poly[i].z - p.z;
            const float c = cz * px - cx * pz;
            if (c * c0 < 0.0f) return false;
            // A point on a side's line decides nothing: the sign found so far holds.
            if (c != 0.0f) c0 = c;
            px = cx;
            pz = cz;
        }
    }
    if (margin == 0.0f || n < 1) return true;
    for (int i = 0; i < n; ++i) {
        const VECTOR3D& a = poly[i];
        const VECTOR3D& b = poly[(i + 1) % n];
        const VECTOR3D side = b - a;
        const float l2 = side.Mag2();
        const float dist = l2 <= 1e-5f ? (p - a).Mag() : (p - a).Cross(side).Mag() / std::sqrt(l2);
        if (dist < margin) return false;
    }
    return true;
}

bool MoveNodeEdge::Contains(const VECTOR3D& p, float margin, bool skipPrefilters) const {
    if (!skipPrefilters && (IsOutOfVerticalRange(p) || !ApproxContains(p, margin))) return false;
    if (MoveNodeObject::GetNode(m_iFrom)->Contains(p, margin) ||
        MoveNodeObject::GetNode(m_iTo)->Contains(p, margin))
        return true;
    VECTOR3D hull[kMaxHullPoints + 1];
    int n = 0;
    GetConvexHull(hull, n);
    return IsIn2DProjectionOfConvexPoly(p, margin, hull, n);
}

bool MoveNodeObject::IsInEdgeRegion(int edge, const VECTOR3D& p, float margin, bool skipPrefilters) {
    return edge != -1 && daEdges[edge].Contains(p, margin, skipPrefilters);
}

bool MoveNodeObject::IsInEdgeRegionOfNode(int node, const VECTOR3D& p, float margin, int& edge) {
    for (int i = daNodes[node].m_iFirstEdge; i != -1; i = GetNextEdge(i, node)) {
        if (daEdges[i].IsTransition()) continue;
        if (daEdges[i].Contains(p, margin, false)) {
            edge = i;
            return true;
        }
    }
    edge = -1;
    return false;
}

bool MoveNodeObject::HasReachedEdgeRegion(int edge, const VECTOR3D& p, float margin, bool skipPrefilters) {
    if (edge == -1) return false;
    const MoveNodeEdge& e = daEdges[edge];
    if (!e.IsTransition()) return e.Contains(p, margin, skipPrefilters);
    return IsInEdgeRegion(e.m_iTransitionEdge1, p, margin, skipPrefilters) &&
           IsInEdgeRegion(e.m_iTransitionEdge2, p, margin, true);
}

int MoveNodeObject::FindClosestEdge(const VECTOR3D& p, float margin) {
    // One measure throughout: the distance to the edge's segment. Every edge, edge 0 too, passes
    // the same filters, so a transition edge is never the answer.
    int best = -1;
    float value = FLT_MAX;
    for (int i = 0; i < daEdges.Count(); ++i) {
        const MoveNodeEdge& e = daEdges[i];
        if (e.m_iTo < e.m_iFrom || e.IsTransition()) continue;
        const BoundingSphere sphere = e.GetBoundingSphere();
        if ((p - sphere.center).Mag2() <= sphere.radius * sphere.radius && e.Contains(p, margin, false))
            return i;
        const float dist = e.Distance(p);
        if (dist < value) {
            value = dist;
            best = i;
        }
    }
    return best;
}

int MoveNodeObject::FindClosestNearbyEdge(const VECTOR3D& p, float margin, int current) {
    if (current != -1 && daEdges[current].IsTransition()) return current;
    if (IsInEdgeRegion(current, p, margin, false)) return current;
    if (current == -1) return FindClosestEdge(p, margin);
    int e = FindClosestEdgeGivenNode(p, margin, daEdges[current].m_iFrom);
    if (e != -1) return e;
    e = FindClosestEdgeGivenNode(p, margin, daEdges[current].m_iTo);
    if (e != -1) return e;
    return FindClosestEdge(p, margin);
}

int MoveNodeObject::FindClosestEdgeGivenNode(const VECTOR3D& p, float margin, int node) {
    int edge = -1;
    IsInEdgeRegionOfNode(node, p, margin, edge);
    return edge;
}

int MoveNodeObject::FindNearbyCeilingEdgeGivenFloorEdge(const VECTOR3D& p, int edge) {
    if (edge == -1) return -1;
    const MoveNodeEdge& e = daEdges[edge];
    if (e.m_iType == eEdgeCeilingToCeiling) return edge;
    const int found = FindNearbyCeilingEdgeGivenFloorNode(p, e.m_iFrom);
    return found != -1 ? found : FindNearbyCeilingEdgeGivenFloorNode(p, e.m_iTo);
}

int MoveNodeObject::FindNearbyCeilingEdgeGivenFloorNode(const VECTOR3D& p, int node) {
    for (int i = daNodes[node].m_iFirstEdge; i != -1; i = GetNextEdge(i, node)) {
        if (daEdges[i].m_iType != eEdgeFloorToCeiling) continue;
        const int found = FindNearbyCeilingEdgeGivenCeilingNode(p, daEdges[i].m_iTo);
        if (found != -1) return found;
    }
    return -1;
}

int MoveNodeObject::FindNearbyCeilingEdgeGivenCeilingNode(const VECTOR3D& p, int node) {
    for (int i = daNodes[node].m_iFirstEdge; i != -1; i = GetNextEdge(i, node))
        if (daEdges[i].m_iType == eEdgeCeilingToCeiling && daEdges[i].Contains(p, 0.0f, true)) return i;
    return -1;
}

bool MoveNodeObject::AreInSameEdgeRegionGivenNode(int node, const VECTOR3D& p1, const VECTOR3D& p2,
                                                  float margin) {
    for (int i = daNodes[node].m_iFirstEdge; i != -1; i = GetNextEdge(i, node))
        if (daEdges[i].Contains(p1, margin, false) && daEdges[i].Contains(p2, margin, false)) return true;
    return false;
}

bool MoveNodeObject::AreInSameEdgeRegion(int edge, const VECTOR3D& p1, const VECTOR3D& p2, float margin) {
    if (edge == -1) return false;
    const MoveNodeEdge& e = daEdges[edge];
    if (e.Contains(p1, margin, false) && e.Contains(p2, margin, false)) return true;
    return AreInSameEdgeRegionGivenNode(e.m_iFrom, p1, p2, margin) ||
           AreInSameEdgeRegionGivenNode(e.m_iTo, p1, p2, margin);
}

int MoveNodeObject::GetReverseEdgeIfFarFromStart(int edge, const VECTOR3D& p) {
    const MoveNodeEdge& e = daEdges[edge];
    if ((p - GetPosition(e.m_iTo)).Mag2() < (p - GetPosition(e.m_iFrom)).Mag2()) return FindReverseEdge(edge);
    return edge;
}

void MoveNodeObject::DebugDrawEnclosingRegions(const VECTOR3D& p, PackedColor colour) {
    for (int i = 0; i < daEdges.Count(); ++i) {
        const MoveNodeEdge& e = daEdges[i];
        if (!e.Contains(p, 0.0f, false)) continue;
        if (daNodes[e.m_iFrom].Contains(p, 0.0f))
            daNodes[e.m_iFrom].DebugDraw(800.0f, colour);
        else if (daNodes[e.m_iTo].Contains(p, 0.0f))
            daNodes[e.m_iTo].DebugDraw(800.0f, colour);
        else
            e.DebugDraw(800.0f, colour, false, PackedColor());
    }
}
