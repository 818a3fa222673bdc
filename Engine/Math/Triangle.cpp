#include "Engine/Math/Triangle.h"

#include <cmath>

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/Plane.h"

void Triangle::ComputeNormal(VECTOR3D& n) const { n = (P1 - P0).Cross(P2 - P0).Normalized(); }

void Triangle::ComputePlane(Plane& p) const { p.SetFromThreePoints(P0, P1, P2); }

float Triangle::ComputeArea() const { return (P1 - P0).Cross(P2 - P0).Mag() * 0.5f; }

void Triangle::ComputeBBox(AlignedBoundingBox& b) const {
    b.SetFromPoints(P0, P1);
    b.AddPoint(P2);
}

bool Triangle::SegmentIntersectsMinimal(const VECTOR3D& p, const VECTOR3D& q, VECTOR3D* hit, float* t,
                                        bool twoSided) const {
    const VECTOR3D e1 = P1 - P0, e2 = P2 - P0;
    const VECTOR3D dir = q - p;
    const VECTOR3D pv = dir.Cross(e2);
    const float det = e1.Dot(pv);
    if (twoSided) {
        if (std::fabs(det) < 1e-6f) return false;
    } else if (det < 1e-6f) {
        return false;
    }
    const float inv = 1.0f / det;
    const VECTOR3D tv = p - P0;
    const float u = tv.Dot(pv) * inv;
    if (u < 0.0f || u > 1.0f) return false;
    const VECTOR3D qv = tv.Cross(e1);
    const float v = dir.Dot(qv) * inv;
    if (v < 0.0f || u + v > 1.0f) return false;
    const float s = e2.Dot(qv) * inv;
    if (s < -0.0001f || s > 1.0001f) return false;
    if (t) *t = s;
    if (hit) *hit = p + dir * s;
    return true;
}

void Triangle::Expand(float d, bool relative) {
    VECTOR3D u01 = P1 - P0, u02 = P2 - P0, u12 = P2 - P1;
    const float l01 = u01.Normalize(), l02 = u02.Normalize(), l12 = u12.Normalize();
    const float k01 = relative ? (d - 1.0f) * l01 : d;
    const float k02 = relative ? (d - 1.0f) * l02 : d;
    const float k12 = relative ? (d - 1.0f) * l12 : d;
    P0 += -(u01 * k01) - u02 * k02;
    P1 += u01 * k01 - u12 * k12;
    P2 += u02 * k02 + u12 * k12;
}

int HorizontalProjectionBounds(int n, VECTOR3D* points, BoundaryEdge* edges) {
    if (n <= 0) return 0;
    for (int i = 0; i < n - 1; ++i)
        for (int j = i + 1; j < n; ++j)
            if (points[j].x < points[i].x) {
                const float x = points[i].x, z = points[i].z;
                points[i].x = points[j].x;
                points[i].z = points[j].z;
                points[j].x = x;
                points[j].z = z;
            }
    if (n < 2) return 0;

    int count = 0;
    int a = 0, b = 0;
    int candA = 1, candB = 1;
    float cAx = points[1].x - points[0].x, cAz = points[1].z - points[0].z;
    float cBx = cAx, cBz = cAz;
    bool first = true;
    while ((a < b ? a : b) < n - 1) {
        const int lo = a < b ? a : b;
        for (int j = first ? 2 : lo + 1; j < n; ++j) {
            if (j > a) {
                const float dx = points[j].x - points[a].x, dz = points[j].z - points[a].z;
                if (candA < 0 || cAx * dz - cAz * dx <= 0.0f) {
                    candA = j;
                    cAx = dx;
                    cAz = dz;
                }
            }
            if (j > b) {
                const float dx = points[j].x - points[b].x, dz = points[j].z - points[b].z;
                if (candB < 0 || cBx * dz - cBz * dx >= 0.0f) {
                    candB = j;
                    cBx = dx;
                    cBz = dz;
                }
            }
        }
        first = false;
        if (a < n - 1) {
            edges[count++] = BoundaryEdge{a, candA};
            a = candA;
            candA = -1;
        }
        if (b < n - 1) {
            edges[count++] = BoundaryEdge{candB, b};
            b = candB;
            candB = -1;
        }
    }
    return count;
}
