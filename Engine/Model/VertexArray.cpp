#include "Engine/Model/VertexArray.h"

#include <cmath>

#include "Engine/Math/AlignedBoundingBox.h"

VertexArray::VertexArray(const VertexArray& o) : VertexArray() { *this = o; }

VertexArray::~VertexArray() { delete[] m_pVertices; }

void VertexArray::Reserve(int needed) {
    if (needed < m_iCapacity) return;
    int cap = m_iCapacity;
    while (cap <= needed) cap += 4;
    VECTOR3D* grown = new VECTOR3D[cap];
    for (int i = 0; i < m_iCount; ++i) grown[i] = m_pVertices[i];
    delete[] m_pVertices;
    m_pVertices = grown;
    m_iCapacity = cap;
}

VertexArray& VertexArray::operator=(const VertexArray& o) {
    if (this == &o) return *this;
    m_iCount = 0;
    Reserve(o.m_iCount);
    for (int i = 0; i < o.m_iCount; ++i) m_pVertices[i] = o.m_pVertices[i];
    m_iCount = o.m_iCount;
    return *this;
}

void VertexArray::Add(const VECTOR3D& v) {
    if (m_iCount + 1 >= m_iCapacity) Reserve(m_iCount + 1);
    m_pVertices[m_iCount++] = v;
}

void VertexArrayDeluxe::UpdateBoundingSphere() {
    if (m_iCount <= 0) {
        m_Sphere = BoundingSphere(VECTOR3D(0.0f, 0.0f, 0.0f), 0.0f);
        return;
    }
    AlignedBoundingBox box;
    box.SetInvalid();
    for (int i = 0; i < m_iCount; ++i) box.AddPoint(m_pVertices[i]);
    const VECTOR3D c = (box.min + box.max) * 0.5f;
    float r2 = 0.0f;
    for (int i = 0; i < m_iCount; ++i) {
        const float d2 = (m_pVertices[i] - c).Mag2();
        if (d2 > r2) r2 = d2;
    }
    m_Sphere = BoundingSphere(c, std::sqrt(r2));
}
