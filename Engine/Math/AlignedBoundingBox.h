// AlignedBoundingBox: {min, max}. Valid when min <= max on every axis; the empty box (SetInvalid)
// has min = +FLT_MAX and max = -FLT_MAX so that growing it by any point gives that point.
#pragma once

#include "Engine/Math/VECTOR3D.h"

class SimpleFrame;
class BoundingBox;
class BoundingSphere;

class AlignedBoundingBox {
public:
    AlignedBoundingBox() = default;
    AlignedBoundingBox(const VECTOR3D& mn, const VECTOR3D& mx) : min(mn), max(mx) {}

    void SetFromPoints(const VECTOR3D& a, const VECTOR3D& b);
    void SetInvalid();
    bool IsValid() const { return min.x <= max.x && min.y <= max.y && min.z <= max.z; }
    // Grows the box to hold p.
    void AddPoint(const VECTOR3D& p);
    // Overlap with bounds included.
    bool Overlaps(const AlignedBoundingBox& b) const;
    bool Contains(const VECTOR3D& p) const;

    void GetCenter(VECTOR3D& out) const { out = (min + max) * 0.5f; }
    void ClosestPointInBoxTo(VECTOR3D& out, const VECTOR3D& p) const;
    float Distance2(const VECTOR3D& p) const;
    // An estimate through the mean of the two centres; can exceed the true distance.
    float Distance2(const AlignedBoundingBox& b) const;
    bool DoesIntersect(const BoundingSphere& s) const;
    bool Equals(const AlignedBoundingBox& b, float tol) const;
    void Transform(const SimpleFrame& f);

    AlignedBoundingBox& operator=(const BoundingBox& b);
    AlignedBoundingBox& operator=(const BoundingSphere& s);
    operator BoundingBox() const;
    operator BoundingSphere() const;

    bool SegmentIntersects(const VECTOR3D& a, const VECTOR3D& b, VECTOR3D* entry, VECTOR3D* exit) const;
    bool SegmentIntersectsMinimal(const VECTOR3D& a, const VECTOR3D& b, VECTOR3D* entry, VECTOR3D* exit) const;

    VECTOR3D min;
    VECTOR3D max;
};

static_assert(sizeof(AlignedBoundingBox) == 24, "AlignedBoundingBox is two vectors");
