// Where a character changes between floor and ceiling on a transition edge: the largest overlap of
// a floor region and a ceiling region seen from above, and the centre of the largest circle in it.
#include <cfloat>
#include <cmath>

#include "Engine/Debug/Debug.h"
#include "Game/Nav/MoveNode.h"

namespace {

constexpr float kFltMin = 1.1754944e-38f;
constexpr int kMaxOverlap = 181;

VECTOR3D Perp(const VECTOR3D& t) { return VECTOR3D(-t.z, 0.0f, t.x); }

bool Degenerate(const Line3D& l) { return l.GetDir().Mag2() <= 1e-5f; }

bool Parallel(const Line3D& a, const Line3D& b) {
    if (Degenerate(a) || Degenerate(b)) return true;
    const VECTOR3D u = a.GetDir(), v = b.GetDir();
    if (std::fabs(u.Normalized().Dot(v.Normalized())) > 0.9999f) return true;
    const float uv = u.Dot(v);
    return u.Mag2() * v.Mag2() - uv * uv == 0.0f;
}

float ParallelDistance(const Line3D& a, const Line3D& b) {
    float d = a.GetDist(b.GetPoint());
    const float others[3] = {a.GetDist(b.GetSecondPoint()), b.GetDist(a.GetPoint()),
                             b.GetDist(a.GetSecondPoint())};
    for (float o : others)
        if (o < d) d = o;
    return d;
}

void Append(VECTOR3D* out, int& count, const VECTOR3D& p) {
    if (count < kMaxOverlap - 1) out[count++] = p;
}

}  // namespace

// ---- Lines ------------------------------------------------------------------------------------

float Line3D::GetDist(const VECTOR3D& p) const {
    const VECTOR3D dir = GetDir();
    if (dir.Mag2() <= 1e-5f) return (p - m_vFirst).Mag();
    return (p - m_vFirst).Cross(dir).Mag() / dir.Mag();
}

float Line3D::GetDistAndNearestPoints(const Line3D& other, VECTOR3D& onThis, VECTOR3D& onOther) const {
    const VECTOR3D u = GetDir(), v = other.GetDir(), w0 = m_vFirst - other.m_vFirst;
    const float a = u.Dot(u), b = u.Dot(v), c = v.Dot(v), d = u.Dot(w0), e = v.Dot(w0);
    const float den = a * c - b * b;
    if (den == 0.0f) return GetDist(other.m_vFirst);
    const float s = (b * e - c * d) / den, t = (a * e - b * d) / den;
    onThis = m_vFirst + u * s;
    onOther = other.m_vFirst + v * t;
    return (onThis - onOther).Mag();
}

// ---- Plane geometry ---------------------------------------------------------------------------

bool InSegment(const VECTOR3D& p, const VECTOR3D& a, const VECTOR3D& b) {
    const VECTOR3D d = b - a, w = p - a;
    if (std::fabs(w.Dot(Perp(d))) > 1e-8f) return false;
    if (w.Dot(d) < 0.0f) return false;
    return !(d.Mag2() < w.Mag2());
}

int Intersect2DSegments(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c, const VECTOR3D& d,
                        VECTOR3D& p, VECTOR3D& q) {
    const VECTOR3D u = b - a, v = d - c, w = a - c;
    const float den = v.Dot(Perp(u));
    if (std::fabs(den) >= 1e-8f) {
        const float s = w.Dot(Perp(v)) / den, t = w.Dot(Perp(u)) / den;
        if (s < 0.0f || s > 1.0f || t < 0.0f || t > 1.0f) return 0;
        p = a + u * s;
        return 1;
    }
    if (w.Dot(Perp(u)) != 0.0f || w.Dot(Perp(v)) != 0.0f) return 0;
    const bool pointA = u.Mag2() < kFltMin, pointC = v.Mag2() < kFltMin;
    if (pointA && pointC) {
        if (!(a == c)) return 0;
        p = a;
        return 1;
    }
    if (pointA) {
        if (!InSegment(a, c, d)) return 0;
        p = a;
        return 1;
    }
    if (pointC) {
        if (!InSegment(c, a, b)) return 0;
        p = c;
        return 1;
    }
    float ta, tb;
    if (v.x != 0.0f) {
        ta = (a - c).x / v.x;
        tb = (b - c).x / v.x;
    } else {
        ta = (a - c).z / v.z;
        tb = (b - c).z / v.z;
    }
    const float lo = ta < tb ? ta : tb, hi = ta < tb ? tb : ta;
    if (lo > 1.0f || hi < 0.0f) return 0;
    const float from = lo > 0.0f ? lo : 0.0f, to = hi < 1.0f ? hi : 1.0f;
    if (from == to) {
        p = c + v * from;
        return 1;
    }
    p = c + v * from;
    q = c + v * to;
    return 2;
}

bool GetTriangle(const Line3D& l1, const Line3D& l2, const Line3D& l3, VECTOR3D& t1, VECTOR3D& t2,
                 VECTOR3D& t3) {
    if (Degenerate(l1) || Degenerate(l2) || Degenerate(l3)) return false;
    if (Parallel(l1, l2) || Parallel(l2, l3) || Parallel(l3, l1)) return false;
    const VECTOR3D d1 = l1.GetDir(), d2 = l2.GetDir(), d3 = l3.GetDir();
    if (d1.Cross(d2).y >= 0.0f || d2.Cross(d3).y >= 0.0f || d3.Cross(d1).y >= 0.0f) return false;
    VECTOR3D other;
    l1.GetDistAndNearestPoints(l2, t1, other);
    l2.GetDistAndNearestPoints(l3, t2, other);
    l3.GetDistAndNearestPoints(l1, t3, other);
    return true;
}

float GetMaxInscribedCircleForTriangle(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c,
                                       VECTOR3D& centre) {
    const float la = (b - c).Mag(), lb = (c - a).Mag(), lc = (a - b).Mag();
    const float p = la + lb + lc;
    const VECTOR3D n = a.Cross(b) + b.Cross(c) + c.Cross(a);
    const float area = static_cast<float>(static_cast<double>(n.Mag()) * 0.5);
    centre = (a * la + b * lb + c * lc) / p;
    return 2.0f * area / p;
}

VECTOR3D FindCenterPointBetweenParallelLines(const Line3D& a, const Line3D& b, const VECTOR3D* poly, int n,
                                             float r) {
    const VECTOR3D m0 = (a.GetPoint() + b.GetPoint()) * 0.5f;
    const VECTOR3D u = a.GetDir();
    const Line3D mid(m0, m0 + u);
    float lo = -FLT_MAX, hi = FLT_MAX;
    for (int i = 0; i < n; ++i) {
        const Line3D side(poly[i], poly[(i + 1) % n]);
        if (Degenerate(side) || Parallel(side, mid)) continue;
        const VECTOR3D d = side.GetDir();
        const VECTOR3D nh = Perp(d).Normalized();
        float t[2];
        for (int k = 0; k < 2; ++k) {
            const VECTOR3D off = nh * (k == 0 ? r : -r);
            const Line3D moved(side.GetPoint() + off, side.GetSecondPoint() + off);
            VECTOR3D x, onMid;
            moved.GetDistAndNearestPoints(mid, x, onMid);
            const VECTOR3D rel = x - m0;
            t[k] = rel.Mag() / u.Mag();
            if (rel.Dot(u) < 0.0f) t[k] = -t[k];
        }
        if (u.z * d.x - u.x * d.z > 0.0f) {
            lo = std::fmax(lo, std::fmax(t[0], t[1]));
        } else {
            hi = std::fmin(hi, std::fmin(t[0], t[1]));
        }
    }
    return m0 + u * ((lo + hi) * 0.5f);
}

float ComputeMaxInscribedCircle(const VECTOR3D* poly, int n, VECTOR3D& centre) {
    centre = VECTOR3D();
    float best = FLT_MAX;
    auto side = [&](int i) { return Line3D(poly[i], poly[(i + 1) % n]); };
    for (int i = 0; i < n; ++i) {
        const Line3D li = side(i);
        if (li.GetDir().Mag2() < 22500.0f) continue;
        for (int j = i + 1; j < n; ++j) {
            const Line3D lj = side(j);
            if (lj.GetDir().Mag2() < 22500.0f) continue;
            for (int k = j + 1; k < n; ++k) {
                const Line3D lk = side(k);
                if (lk.GetDir().Mag2() < 22500.0f) continue;
                VECTOR3D t1, t2, t3, c;
                float r;
                if (GetTriangle(li, lj, lk, t1, t2, t3)) {
                    r = GetMaxInscribedCircleForTriangle(t1, t2, t3, c);
                } else if (Parallel(li, lj)) {
                    r = ParallelDistance(li, lj) * 0.5f;
                    c = FindCenterPointBetweenParallelLines(li, lj, poly, n, r);
                } else if (Parallel(li, lk)) {
                    r = ParallelDistance(li, lk) * 0.5f;
                    c = FindCenterPointBetweenParallelLines(li, lk, poly, n, r);
                } else if (Parallel(lj, lk)) {
                    r = ParallelDistance(lj, lk) * 0.5f;
                    c = FindCenterPointBetweenParallelLines(lj, lk, poly, n, r);
                } else {
                    continue;
                }
                if (r < best && r > 10.0f) {
                    best = r;
                    centre = c;
                }
            }
        }
    }
    return best < FLT_MAX ? best : 0.0f;
}

// ---- Polygons ---------------------------------------------------------------------------------

void MoveNodeEdge::FindEdgeIntersectionPoints(const VECTOR3D* a, int na, const VECTOR3D* b, int nb,
                                              VECTOR3D* out, int& count) {
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j) {
            VECTOR3D p, q;
            const int r = Intersect2DSegments(a[i], a[(i + 1) % na], b[j], b[(j + 1) % nb], p, q);
            if (r >= 1) Append(out, count, p);
            if (r == 2) Append(out, count, q);
        }
}

void MoveNodeEdge::FindEnclosedPoints(const VECTOR3D* a, int na, const VECTOR3D* b, int nb, VECTOR3D* out,
                                      int& count) {
    for (int i = 0; i < na; ++i)
        if (IsIn2DProjectionOfConvexPoly(a[i], 0.0f, b, nb)) Append(out, count, a[i]);
}

void MoveNodeEdge::FindHullIntersection(const VECTOR3D* a, int na, const VECTOR3D* b, int nb, VECTOR3D* out,
                                        int& count) {
    FindEdgeIntersectionPoints(a, na, b, nb, out, count);
    FindEnclosedPoints(a, na, b, nb, out, count);
    FindEnclosedPoints(b, nb, a, na, out, count);
    FindConvexHull(out, count);
}

float MoveNodeEdge::FindHullAreaAndCenter(const VECTOR3D* p, int n, VECTOR3D& centre) {
    centre = VECTOR3D();
    if (n < 3) return 0.0f;
    float total = 0.0f;
    for (int i = 1; i + 1 < n; ++i) {
        const float area =
            ((p[i + 1].z - p[0].z) * (p[i].x - p[0].x) - (p[i + 1].x - p[0].x) * (p[i].z - p[0].z)) * 0.5f;
        centre += (p[0] + p[i] + p[i + 1]) * 0.33333334f * area;
        total += area;
    }
    centre = centre * (1.0f / total);
    return total;
}

void MoveNodeEdge::InitializeTransitionEdges() {
    float bestArea = 0.0f;
    VECTOR3D hull1[kMaxHullPoints + 1], hull2[kMaxHullPoints + 1];
    VECTOR3D overlap[kMaxOverlap];
    for (int e1 = MoveNodeObject::GetFirstEdge(m_iFrom); e1 != -1;
         e1 = MoveNodeObject::GetNextEdge(e1, m_iFrom)) {
        const MoveNodeEdge& a = *MoveNodeObject::GetEdge(e1);
        if (a.IsTransition()) continue;
        int n1 = 0;
        a.GetConvexHull(hull1, n1);
        if (n1 == 0) continue;
        const float height = hull1[0].y;
        for (int i = 0; i < n1; ++i) hull1[i].y = height;
        for (int e2 = MoveNodeObject::GetFirstEdge(m_iTo); e2 != -1;
             e2 = MoveNodeObject::GetNextEdge(e2, m_iTo)) {
            const MoveNodeEdge& b = *MoveNodeObject::GetEdge(e2);
            if (b.IsTransition()) continue;
            int n2 = 0;
            b.GetConvexHull(hull2, n2);
            for (int i = 0; i < n2; ++i) hull2[i].y = height;
            int n = 0;
            FindHullIntersection(hull1, n1, hull2, n2, overlap, n);
            VECTOR3D centre;
            const float area = FindHullAreaAndCenter(overlap, n, centre);
            if (!(area > bestArea)) continue;
            bestArea = area;
            m_iTransitionEdge1 = e1;
            m_iTransitionEdge2 = e2;
            const VECTOR3D ref = overlap[0];
            for (int i = 0; i < n; ++i) overlap[i] -= ref;
            VECTOR3D c;
            const float r = ComputeMaxInscribedCircle(overlap, n, c);
            if (c.Mag2() >= kFltMin)
                m_vTransitionPoint = VECTOR3D(c.x + ref.x, height, c.z + ref.z);
            else
                m_vTransitionPoint = VECTOR3D(ref.x, height, ref.z);
            m_fWidth = 2.0f * (0.9f * r);
        }
    }
    if (bestArea == 0.0f) {
        const VECTOR3D f = MoveNodeObject::GetPosition(m_iFrom) / 2048.0f;
        const VECTOR3D t = MoveNodeObject::GetPosition(m_iTo) / 2048.0f;
        g_pDebug->GetOutput()->Error(
            "Invalid NodeGraph Transition Edge [%2.0f,%2.0f,%2.0f]-[%2.0f,%2.0f,%2.0f]\n",
            static_cast<double>(f.x), static_cast<double>(f.y), static_cast<double>(f.z),
            static_cast<double>(t.x), static_cast<double>(t.y), static_cast<double>(t.z));
    }
}
