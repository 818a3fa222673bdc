// VertexArray: a growable list of polygon vertices {storage, capacity, count} that grows four
// vertices at a time. VertexArrayDeluxe adds a bounding sphere of its vertices, which the plane
// tests use to reject whole polygons quickly.
#pragma once

#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/VECTOR3D.h"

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

    BoundingSphere m_Sphere;
};
