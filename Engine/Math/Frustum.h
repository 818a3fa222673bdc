// Frustum: a convex volume of up to six planes with inward normals; a point is inside when it is
// in front of or on every plane. The side planes come first. View frusta (Setup) have right, left,
// bottom and top side planes, a near plane and an optional far plane.
//
// The culling tests answer "outside" at the first plane the volume lies wholly behind; a frustum
// with no planes has nothing outside it. The mask forms set bit i for each plane i examined that
// the volume straddles.
#pragma once

#include "Engine/Math/Plane.h"

class SimpleFrame;
class AlignedBoundingBox;
class BoundingBox;
class BoundingSphere;
class GenericBounding;
class VertexArray;

class Frustum {
public:
    static constexpr int kMaxPlanes = 6;

    Frustum() : numPlanes(0), numSidePlanes(0) {}
    Frustum(const Frustum& o) : Frustum() { *this = o; }
    Frustum& operator=(const Frustum& o);

    void SetNull() { numPlanes = numSidePlanes = 0; }
    // A camera at the origin looking along -z; corner is the direction to the view's top-right
    // corner. A far distance of FLT_MAX or <= 0 means no far plane.
    void Setup(float nearDist, float farDist, const VECTOR3D& corner);
    // From eye through the polygon v[0..n-1]; with backPlane the polygon's own plane closes it.
    void SetFromVerts(const VECTOR3D* v, int n, const VECTOR3D& eye, bool backPlane);
    void SetFromVertsVS(const VECTOR3D* v, int n, bool backPlane);
    void SetFromVertsWS(const VECTOR3D* v, int n, bool backPlane);
    void Transform(const SimpleFrame& f);
    void Expand(float e);
    void RemoveBackPlane();
    // Both add a side plane; a full frustum ignores further planes.
    void AddPlane(const Plane& p);
    void AddPlaneSkipDuplicates(const Plane& p, float tol);
    bool IsPlaneInFrustum(const Plane& p, float tol) const;

    bool BBoxIsOutside(const AlignedBoundingBox& b) const;
    bool BBoxIsOutside(const AlignedBoundingBox& b, unsigned int& mask) const;
    bool SphereIsOutside(const BoundingSphere& s) const;
    bool SphereIsOutside(const BoundingSphere& s, unsigned int& mask) const;
    bool OrientedBoxIsOutside(const BoundingBox& b) const;
    bool OrientedBoxIsOutside(const BoundingBox& b, unsigned int& mask) const;
    bool OrientedBoxIsOutside(const BoundingBox& b, const BoundingSphere& s) const;
    bool SphereAndOBBIsOutside(const BoundingSphere& s, const BoundingBox& b) const;
    bool GenericBoundingIsOutside(const GenericBounding& g) const;
    bool PolyIsOutside(const VECTOR3D* v, int n, unsigned int mask) const;
    // 1 outside, 2 straddling, 0 in front of every plane, 3 in the planes (or none examined).
    // The tolerance is fixed at 1e-6; the float argument is not consulted.
    int PolySide(const VECTOR3D* v, int n, bool allPlanes, float unused) const;

    // Clips a convex polygon to the frustum into out (which must not be in). False when nothing
    // is left.
    bool ClipVerts(const VertexArray& in, VertexArray& out, bool allPlanes, unsigned int mask, bool* clipped,
                   float tol) const;

    int numPlanes;
    int numSidePlanes;
    Plane planes[kMaxPlanes];
};
