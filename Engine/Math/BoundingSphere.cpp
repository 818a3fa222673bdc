#include "Engine/Math/BoundingSphere.h"

#include <cmath>

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/SimpleFrame.h"

bool BoundingSphere::DoesIntersect(const BoundingSphere& b) const {
    const float r = radius + b.radius;
    return (center - b.center).Mag2() <= r * r;
}

bool BoundingSphere::ContainsSphere(const BoundingSphere& b) const {
    return (center - b.center).Mag() + b.radius <= radius;
}

void BoundingSphere::ExtendToPoint(const VECTOR3D& p) {
    const VECTOR3D d = p - center;
    const float D = d.Mag();
    if (D > radius) {
        const float r2 = (D + radius) * 0.5f;
        center += d * ((r2 - radius) / D);
        radius = r2;
    }
}

void BoundingSphere::SetUnion(const BoundingSphere& b) {
    const float D = (center - b.center).Mag();
    const float R = (radius + b.radius + D) * 0.5f;
    if (R <= radius) return;
    if (R <= b.radius) {
        *this = b;
        return;
    }
    // D > 0 here: with D = 0, R is the larger radius and one of the cases above holds.
    center += (b.center - center) * ((R - radius) / D);
    radius = R;
}

void BoundingSphere::Transform(const SimpleFrame& f) { center = f.TransformPoint(center); }

BoundingSphere& BoundingSphere::operator=(const BoundingBox& b) {
    b.GetCenter(center);
    radius = (b.edge[0] + b.edge[1] + b.edge[2]).Mag() * 0.5f;
    return *this;
}

BoundingSphere& BoundingSphere::operator=(const AlignedBoundingBox& a) {
    center = (a.min + a.max) * 0.5f;
    radius = (a.max - a.min).Mag() * 0.5f;
    return *this;
}

BoundingSphere::operator BoundingBox() const {
    const VECTOR3D r(radius, radius, radius);
    BoundingBox b;
    b.corner = center - r;
    for (int k = 0; k < 3; ++k) {
        b.edge[k] = VECTOR3D(0.0f, 0.0f, 0.0f);
        b.edge[k][k] = (center[k] + radius) - (center[k] - radius);
    }
    return b;
}

BoundingSphere::operator AlignedBoundingBox() const {
    const VECTOR3D r(radius, radius, radius);
    return AlignedBoundingBox(center - r, center + r);
}

bool BoundingSphere::SegmentIntersects(const VECTOR3D& start, const VECTOR3D& dir, float length,
                                       VECTOR3D* hit) const {
    if (length == 0.0f) return (start - center).Mag2() <= radius * radius;
    const VECTOR3D w = center - start;
    const float t = dir.Dot(w);
    const float ww = w.Mag2();
    float q = ww - t * t;
    if (t < 0.0f)
        q = ww;
    else if (t > length)
        q += (t - length) * (t - length);
    if (q > radius * radius) return false;
    if (hit) {
        float disc = t * t - (ww - radius * radius);
        if (disc < 0.0f) disc = 0.0f;  // rounding at a grazing hit
        const float s = std::sqrt(disc);
        const float t1 = t - s, t2 = t + s;
        *hit = start + dir * (t1 > 0.0f ? t1 : t2);
    }
    return true;
}

bool BoundingSphere::SegmentIntersects(const VECTOR3D& a, const VECTOR3D& b, VECTOR3D* hit) const {
    const VECTOR3D d = b - a;
    const float len = d.Mag();
    // Coincident ends: the zero length makes it a point test.
    const VECTOR3D dir = len > 0.0f ? d / len : VECTOR3D(0.0f, 0.0f, 0.0f);
    return SegmentIntersects(a, dir, len, hit);
}
