// Triangle: corners P0, P1, P2; the front face is the side from which they run counter-clockwise,
// with normal (P1 - P0) x (P2 - P0).
#pragma once

#include "Engine/Math/VECTOR3D.h"

class Plane;
class AlignedBoundingBox;

class Triangle {
public:
    Triangle() = default;
    Triangle(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c) : P0(a), P1(b), P2(c) {}

    void Set(const VECTOR3D* a, const VECTOR3D* b, const VECTOR3D* c) {
        P0 = *a;
        P1 = *b;
        P2 = *c;
    }
    // A degenerate triangle gives the zero normal.
    void ComputeNormal(VECTOR3D& n) const;
    void ComputePlane(Plane& p) const;
    float ComputeArea() const;
    void ComputeBBox(AlignedBoundingBox& b) const;
    // The segment may overrun its ends by 1/10000 of its length.
    bool SegmentIntersectsMinimal(const VECTOR3D& p, const VECTOR3D& q, VECTOR3D* hit, float* t,
                                  bool twoSided) const;
    // Moves each corner outwards along both its edges by d (or, relative, so every edge becomes
    // 2d - 1 times as long).
    void Expand(float d, bool relative);

    VECTOR3D P0, P1, P2;
};

static_assert(sizeof(Triangle) == 36, "Triangle is three corners");

// One hull edge, as indices into the point array that HorizontalProjectionBounds left sorted.
struct BoundaryEdge {
    int from;
    int to;
};

// Edges of the convex hull of the points' (x, z) projections, counter-clockwise in the x-z plane.
// Sorts the points' x and z by x in place (y stays at its index). edges must have room for
// 2 (n - 1) entries. Returns the number of edges written.
int HorizontalProjectionBounds(int n, VECTOR3D* points, BoundaryEdge* edges);
