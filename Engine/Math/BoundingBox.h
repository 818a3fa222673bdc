// BoundingBox: an oriented box, corner + a e0 + b e1 + c e2 for a, b, c in [0, 1]. The edges are
// full-length vectors, normally perpendicular, of any length.
#pragma once

#include "Engine/Math/VECTOR3D.h"

class SimpleFrame;
class Frame;
class AlignedBoundingBox;
class BoundingSphere;

class BoundingBox {
public:
    BoundingBox() = default;
    BoundingBox(const VECTOR3D& c, const VECTOR3D& e0, const VECTOR3D& e1, const VECTOR3D& e2) : corner(c) {
        edge[0] = e0;
        edge[1] = e1;
        edge[2] = e2;
    }

    void GetCenter(VECTOR3D& out) const { out = corner + (edge[0] + edge[1] + edge[2]) * 0.5f; }
    float GetVolume() const;
    bool HasNullAxes(float tol) const;
    void FixNullAxes(float tol);
    void SetToPoint(const VECTOR3D& p);
    void Expand(float d);
    void ExtendToPoint(const VECTOR3D& p);
    bool Equals(const BoundingBox& b, float tol) const;
    void Transform(const SimpleFrame& f);
    void TransformNoTranslate(const SimpleFrame& f);
    void SetTransform(const Frame& f, const BoundingBox& b);
    void SetInverseTransform(const Frame& f, const BoundingBox& b);

    BoundingBox& operator=(const AlignedBoundingBox& a);
    operator AlignedBoundingBox() const;
    operator BoundingSphere() const;

    // On a hit, hit gets the entry point (the start when it is inside) and normal the outward
    // normal of the face entered.
    bool SegmentIntersects(const VECTOR3D& a, const VECTOR3D& b, VECTOR3D* hit, VECTOR3D* normal) const;

    VECTOR3D corner;
    VECTOR3D edge[3];
};

static_assert(sizeof(BoundingBox) == 48, "BoundingBox is a corner and three edges");
