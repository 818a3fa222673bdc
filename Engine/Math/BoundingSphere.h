// BoundingSphere: {center, radius}.
#pragma once

#include "Engine/Math/VECTOR3D.h"

class SimpleFrame;
class AlignedBoundingBox;
class BoundingBox;

class BoundingSphere {
public:
    BoundingSphere() : radius(0.0f) {}
    BoundingSphere(const VECTOR3D& c, float r) : center(c), radius(r) {}

    bool DoesIntersect(const BoundingSphere& b) const;
    bool ContainsSphere(const BoundingSphere& b) const;
    void ExtendToPoint(const VECTOR3D& p);
    void SetUnion(const BoundingSphere& b);
    // Frames are taken as unscaled: the radius is kept.
    void Transform(const SimpleFrame& f);

    BoundingSphere& operator=(const BoundingBox& b);
    BoundingSphere& operator=(const AlignedBoundingBox& a);
    operator BoundingBox() const;
    operator AlignedBoundingBox() const;

    // dir is a unit vector; a zero length makes it a point test that writes no hit.
    bool SegmentIntersects(const VECTOR3D& start, const VECTOR3D& dir, float length, VECTOR3D* hit) const;
    bool SegmentIntersects(const VECTOR3D& a, const VECTOR3D& b, VECTOR3D* hit) const;

    VECTOR3D center;
    float radius;
};

static_assert(sizeof(BoundingSphere) == 16, "BoundingSphere is a centre and a radius");
