#include "Engine/Math/BoundingBox.h"

#include <cmath>

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Frame.h"

float BoundingBox::GetVolume() const { return std::fabs(edge[0].Cross(edge[1]).Dot(edge[2])); }

bool BoundingBox::HasNullAxes(float tol) const {
    const float t2 = tol * tol;
    return edge[0].Mag2() < t2 || edge[1].Mag2() < t2 || edge[2].Mag2() < t2;
}

void BoundingBox::FixNullAxes(float tol) {
    const float t2 = tol * tol;
    const bool n0 = edge[0].Mag2() <= t2, n1 = edge[1].Mag2() <= t2, n2 = edge[2].Mag2() <= t2;
    const int nulls = int(n0) + int(n1) + int(n2);
    if (nulls == 0) return;
    if (nulls >= 2) {
        edge[0] = VECTOR3D(2.0f * tol, 0.0f, 0.0f);
        edge[1] = VECTOR3D(0.0f, 2.0f * tol, 0.0f);
        edge[2] = VECTOR3D(0.0f, 0.0f, 2.0f * tol);
        return;
    }
    // One null edge: rebuild it perpendicular to the other two (zero if those are parallel).
    if (n0)
        edge[0] = edge[1].Cross(edge[2]).Normalized() * tol;
    else if (n2)
        edge[2] = edge[0].Cross(edge[1]).Normalized() * tol;
    else
        edge[1] = edge[2].Cross(edge[0]).Normalized() * tol;
}

void BoundingBox::SetToPoint(const VECTOR3D& p) {
    corner = p - VECTOR3D(0.001f, 0.001f, 0.001f);
    edge[0] = VECTOR3D(0.002f, 0.0f, 0.0f);
    edge[1] = VECTOR3D(0.0f, 0.002f, 0.0f);
    edge[2] = VECTOR3D(0.0f, 0.0f, 0.002f);
}

void BoundingBox::Expand(float d) {
    VECTOR3D shift;
    for (int k = 0; k < 3; ++k) {
        const VECTOR3D u = edge[k].Normalized();
        edge[k] += u * (2.0f * d);
        shift += u;
    }
    corner -= shift * d;
}

void BoundingBox::ExtendToPoint(const VECTOR3D& p) {
    VECTOR3D u[3];
    float len[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = edge[k];
        len[k] = u[k].Normalize();
    }
    for (int k = 0; k < 3; ++k) {
        const float s = (p - corner).Dot(u[k]);
        if (s < 0.0f) {
            corner += u[k] * s;
            edge[k] -= u[k] * s;
        } else if (s > len[k]) {
            edge[k] = u[k] * s;
        }
    }
}

bool BoundingBox::Equals(const BoundingBox& b, float tol) const {
    return (corner - b.corner).Mag2() + (edge[0] - b.edge[0]).Mag2() + (edge[1] - b.edge[1]).Mag2() +
               (edge[2] - b.edge[2]).Mag2() <=
           tol;
}

void BoundingBox::Transform(const SimpleFrame& f) {
    corner = f.TransformPoint(corner);
    for (VECTOR3D& e : edge) e = f.RotateVector(e);
}

void BoundingBox::TransformNoTranslate(const SimpleFrame& f) {
    corner = f.RotateVector(corner);
    for (VECTOR3D& e : edge) e = f.RotateVector(e);
}

void BoundingBox::SetTransform(const Frame& f, const BoundingBox& b) {
    const BoundingBox src = b;
    corner = f.position + f.RotateVector(src.corner);
    for (int k = 0; k < 3; ++k) edge[k] = f.RotateVector(src.edge[k]);
}

void BoundingBox::SetInverseTransform(const Frame& f, const BoundingBox& b) {
    const BoundingBox src = b;
    const VECTOR3D rel = src.corner - f.position;
    for (int i = 0; i < 3; ++i) {
        const VECTOR3D col = f.GetAxis(i);
        const float s2 = f.invLength[i] * f.invLength[i];
        corner[i] = col.Dot(rel) * s2;
        for (int k = 0; k < 3; ++k) edge[k][i] = col.Dot(src.edge[k]) * s2;
    }
}

BoundingBox& BoundingBox::operator=(const AlignedBoundingBox& a) {
    corner = a.min;
    edge[0] = VECTOR3D(a.max.x - a.min.x, 0.0f, 0.0f);
    edge[1] = VECTOR3D(0.0f, a.max.y - a.min.y, 0.0f);
    edge[2] = VECTOR3D(0.0f, 0.0f, a.max.z - a.min.z);
    return *this;
}

BoundingBox::operator AlignedBoundingBox() const {
    AlignedBoundingBox a;
    a = *this;
    return a;
}

BoundingBox::operator BoundingSphere() const {
    BoundingSphere s;
    s = *this;
    return s;
}

bool BoundingBox::SegmentIntersects(const VECTOR3D& a, const VECTOR3D& b, VECTOR3D* hit,
                                    VECTOR3D* normal) const {
    VECTOR3D P = a - corner, Q = b - corner;
    int enterAxis = 2;
    for (int k = 0; k < 3; ++k) {
        const VECTOR3D& E = edge[k];
        const float L = E.Mag2();
        float dP = -P.Dot(E), dQ = -Q.Dot(E);
        float uP = P.Dot(E) - L, uQ = Q.Dot(E) - L;
        if ((dP >= 0.0f && dQ >= 0.0f) || (uP >= 0.0f && uQ >= 0.0f)) return false;
        if ((dP < 0.0f && dQ > 1e-6f) || (dQ < 0.0f && dP > 1e-6f)) {
            const float t = dP / (dP - dQ);
            const VECTOR3D X = P + (Q - P) * t;
            if (dP > 0.0f) {
                P = X;
                enterAxis = k;
            } else {
                Q = X;
            }
            uP = P.Dot(E) - L;
            uQ = Q.Dot(E) - L;
        }
        if ((uP < 0.0f && uQ > 1e-6f) || (uQ < 0.0f && uP > 1e-6f)) {
            const float t = uP / (uP - uQ);
            const VECTOR3D X = P + (Q - P) * t;
            if (uP > 0.0f) {
                P = X;
                enterAxis = k;
            } else {
                Q = X;
            }
        }
    }
    if (hit) *hit = P + corner;
    if (normal) {
        const VECTOR3D H = P + corner;
        const VECTOR3D& E = edge[enterAxis];
        const VECTOR3D n = E.Normalized();
        *normal = (corner - H).Mag2() < (corner + E - H).Mag2() ? -n : n;
    }
    return true;
}
