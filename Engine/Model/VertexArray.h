// VertexArray: a growable list of polygon vertices {storage, capacity, count} that grows four
// vertices at a time. VertexArrayDeluxe adds a bounding sphere of its vertices, which the plane
// tests use to reject whole polygons quickly.
#pragma once

#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Plane.h"
#include "Engine/Math/VECTOR3D.h"

class AlignedBoundingBox;

// The corners of the six faces of an aligned box, counter-clockwise seen from outside. A corner
// code takes x from max with bit 0, y with bit 1, z with bit 2.
extern const int a_iBoxFaceIndicesCCW[6][4];

class VertexArray {
public:
    VertexArray() : m_pVertices(nullptr), m_iCapacity(0), m_iCount(0) {}
    VertexArray(const VertexArray& o);
    ~VertexArray();
    VertexArray& operator=(const VertexArray& o);

    // Appending grows the capacity in steps of 4 until it exceeds count + 1.
    void Add(const VECTOR3D& v);
    // Empties the list and keeps the storage.
    void Clear() { m_iCount = 0; }

    // Makes the list n corners long; new corners are zero.
    void SetCount(int n);

    // Corners into the renderer's view space, or onto the screen (x, y in pixels, z = 2^27 / depth).
    void TransformToViewSpace();
    void TransformToScreenSpace();
    // These need at least one corner.
    void ComputeBBox(AlignedBoundingBox& box) const;
    void ComputeCenter(VECTOR3D& centre) const;
    void ComputeBSphere(BoundingSphere& sphere) const;
    // The plane through corners 0, 1 and 2; 0 when they give none.
    int ComputePlane(Plane& plane) const;
    // Signed fan area against `normal`: positive when the corners run counter-clockwise seen from
    // the side the normal points to.
    float ComputeArea(const VECTOR3D& normal) const;
    float ComputeArea() const;
    void SetFromBoxFaceCCW(const AlignedBoundingBox& box, int face);
    void SetFromBoxFaceCW(const AlignedBoundingBox& box, int face);
    // Flat and convex within 0.01; corners on a line with their neighbours are skipped.
    bool IsConvexPoly() const;
    // This array becomes the union of two convex polygons sharing an edge; 1, or 0 (empty) when
    // they share none or the result collapses.
    int MergeConvexPolys(const VertexArray& a, const VertexArray& b);

    int Count() const { return m_iCount; }
    int Capacity() const { return m_iCapacity; }
    VECTOR3D* Vertices() { return m_pVertices; }
    const VECTOR3D* Vertices() const { return m_pVertices; }
    VECTOR3D& operator[](int i) { return m_pVertices[i]; }
    const VECTOR3D& operator[](int i) const { return m_pVertices[i]; }

    VECTOR3D* m_pVertices;
    int m_iCapacity;
    int m_iCount;

private:
    void Reserve(int needed);
};

class VertexArrayDeluxe : public VertexArray {
public:
    // Recomputes the sphere around the vertices (centre of their aligned box).
    void UpdateBoundingSphere();
    // Plane through the first three corners, then area, centre (mean) and radius; 0 without a plane.
    int ApplyChanges();
    // The same with the other array's plane.
    int ApplyChanges(const VertexArrayDeluxe& other);

    float m_fArea = 0.0f;
    BoundingSphere m_Sphere;  // centre and radius
    Plane m_Plane;
};
