#include "Engine/Math/Plane.h"

#include <cmath>

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/SimpleFrame.h"

bool Plane::SetFromThreePoints(const VECTOR3D& p0, const VECTOR3D& p1, const VECTOR3D& p2) {
    normal = (p1 - p0).Cross(p2 - p0);
    const float len2 = normal.Mag2();
    if (len2 < 0.0001f) return false;
    normal /= std::sqrt(len2);
    d = normal.Dot(p0);
    return true;
}

void Plane::Transform(const SimpleFrame& f) {
    normal = f.RotateVector(normal);
    d = d + f.position.Dot(normal);
}

bool Plane::IsEqual(const Plane& o, bool flip, float tol) const {
    const VECTOR3D q1 = normal * d;
    const float od = (flip && normal.Dot(o.normal) < 0.0f) ? -o.d : o.d;
    const VECTOR3D q2 = o.normal * od;
    return (q1 - q2).Mag2() <= tol;
}

bool Plane::FindPlaneIntersection(const Plane& o, VECTOR3D& dir, VECTOR3D& point) const {
    const float c = normal.Dot(o.normal);
    const float den = 1.0f - c * c;
    if (std::fabs(den) < 1e-8f) return false;
    dir = normal.Cross(o.normal);
    const float a = (d - c * o.d) / den;
    const float b = (o.d - c * d) / den;
    point = normal * a + o.normal * b;
    return true;
}

int Plane::BoxSide(const AlignedBoundingBox& b, float tol) const {
    const VECTOR3D m = (b.min + b.max) * 0.5f;
    const float r = (std::fabs(normal.x) * (b.max.x - b.min.x) + std::fabs(normal.y) * (b.max.y - b.min.y) +
                     std::fabs(normal.z) * (b.max.z - b.min.z)) *
                        0.5f +
                    tol;
    const float s = Distance(m);
    if (std::fabs(s) <= r) return 2;
    return s > 0.0f ? 0 : 1;
}

int Plane::OrientedBoxSide(const BoundingBox& b, const VECTOR3D& m, float tol) const {
    const float r = (std::fabs(normal.Dot(b.edge[0])) + std::fabs(normal.Dot(b.edge[1])) +
                     std::fabs(normal.Dot(b.edge[2]))) *
                        0.5f +
                    tol;
    const float s = Distance(m);
    if (std::fabs(s) <= r) return 2;
    return s <= 0.0f ? 1 : 0;
}

int Plane::OrientedBoxSide(const BoundingBox& b, float tol) const {
    VECTOR3D m;
    b.GetCenter(m);
    return OrientedBoxSide(b, m, tol);
}

int Plane::PolySide(const VECTOR3D* v, int n, float tol) const {
    bool front = false, behind = false;
    for (int i = 0; i < n; ++i) {
        const float s = Distance(v[i]);
        if (s > tol)
            front = true;
        else if (s < -tol)
            behind = true;
        if (front && behind) return 2;
    }
    if (front) return 0;
    if (behind) return 1;
    return 3;
}
