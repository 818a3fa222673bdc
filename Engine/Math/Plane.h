// Plane: unit normal and d; a point x is on the plane when normal . x = d, and its signed distance
// s(x) = normal . x - d is positive in front (the side the normal points to).
//
// Side codes of the side tests: 0 in front, 1 behind, 2 crossing (or within the tolerance band),
// 3 lying in the plane (polygon tests only).
#pragma once

#include "Engine/Math/VECTOR3D.h"

class SimpleFrame;
class AlignedBoundingBox;
class BoundingBox;
class VertexArray;
class VertexArrayDeluxe;

class Plane {
public:
    Plane() : d(0.0f) {}
    Plane(const VECTOR3D& n, float dist) : normal(n), d(dist) {}

    float Distance(const VECTOR3D& x) const { return normal.Dot(x) - d; }

    // Counter-clockwise points seen from the front give a normal towards the viewer. Nearly
    // collinear points return false and leave the raw cross product in the normal.
    bool SetFromThreePoints(const VECTOR3D& p0, const VECTOR3D& p1, const VECTOR3D& p2);
    void Transform(const SimpleFrame& f);
    void SnapVectorToPlane(VECTOR3D& v) const { v = v - normal * Distance(v); }
    bool IsEqual(const Plane& o, bool flip, float tol) const;
    bool FindPlaneIntersection(const Plane& o, VECTOR3D& dir, VECTOR3D& point) const;
    void Negate() {
        normal = -normal;
        d = -d;
    }

    int BoxSide(const AlignedBoundingBox& b, float tol) const;
    int OrientedBoxSide(const BoundingBox& b, const VECTOR3D& m, float tol) const;
    int OrientedBoxSide(const BoundingBox& b, float tol) const;
    int PolySide(const VECTOR3D* v, int n, float tol) const;
    int PolySide(const VertexArrayDeluxe& p, float tol) const;

    // Splits the convex polygon in into its parts in front of and behind the plane (at least one
    // output given; neither may be in). Returns whether the requested part (front when given,
    // else back) is a polygon.
    bool ClipVerts(const VertexArray& in, VertexArray* front, VertexArray* back, float tol) const;

    VECTOR3D normal;
    float d;
};

static_assert(sizeof(Plane) == 16, "Plane is a normal and a distance");
