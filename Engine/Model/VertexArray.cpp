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

// ---- Geometry helpers --------------------------------------------------------------------------------

const int a_iBoxFaceIndicesCCW[6][4] = {
    {0, 1, 5, 4},  // y = min
    {1, 3, 7, 5},  // x = max
    {3, 2, 6, 7},  // y = max
    {2, 0, 4, 6},  // x = min
    {0, 2, 3, 1},  // z = min
    {4, 5, 7, 6},  // z = max
};

namespace {

VECTOR3D BoxCorner(const AlignedBoundingBox& box, int code) {
    return VECTOR3D((code & 1) ? box.max.x : box.min.x, (code & 2) ? box.max.y : box.min.y,
                    (code & 4) ? box.max.z : box.min.z);
}

bool Same(const VECTOR3D& a, const VECTOR3D& b) { return (a - b).Mag2() <= 1e-5f; }

}  // namespace

void VertexArray::SetCount(int n) {
    if (n > m_iCount) {
        Reserve(n);
        for (int i = m_iCount; i < n; ++i) m_pVertices[i] = VECTOR3D(0.0f, 0.0f, 0.0f);
    }
    m_iCount = n;
}

void VertexArray::ComputeBBox(AlignedBoundingBox& box) const {
    box.min = box.max = m_pVertices[0];
    for (int i = 1; i < m_iCount; ++i) box.AddPoint(m_pVertices[i]);
}

void VertexArray::ComputeCenter(VECTOR3D& centre) const {
    VECTOR3D sum(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < m_iCount; ++i) sum += m_pVertices[i];
    centre = sum * (1.0f / static_cast<float>(m_iCount));
}

void VertexArray::ComputeBSphere(BoundingSphere& sphere) const {
    ComputeCenter(sphere.center);
    float r2 = 0.0f;
    for (int i = 0; i < m_iCount; ++i) {
        const float d2 = (m_pVertices[i] - sphere.center).Mag2();
        if (d2 > r2) r2 = d2;
    }
    sphere.radius = std::sqrt(r2);
}

int VertexArray::ComputePlane(Plane& plane) const {
    if (m_iCount < 3) return 0;
    return plane.SetFromThreePoints(m_pVertices[0], m_pVertices[1], m_pVertices[2]) ? 1 : 0;
}

float VertexArray::ComputeArea(const VECTOR3D& normal) const {
    if (m_iCount < 3) return 0.0f;
    const VECTOR3D& c0 = m_pVertices[0];
    float sum = 0.0f;
    for (int i = 1; i + 1 < m_iCount; ++i)
        sum += (m_pVertices[i] - c0).Cross(m_pVertices[i + 1] - c0).Dot(normal);
    return 0.5f * sum;
}

float VertexArray::ComputeArea() const {
    Plane plane;
    if (!ComputePlane(plane)) return 0.0f;
    return ComputeArea(plane.normal);
}

void VertexArray::SetFromBoxFaceCCW(const AlignedBoundingBox& box, int face) {
    SetCount(4);
    for (int i = 0; i < 4; ++i) m_pVertices[i] = BoxCorner(box, a_iBoxFaceIndicesCCW[face][i]);
}

void VertexArray::SetFromBoxFaceCW(const AlignedBoundingBox& box, int face) {
    SetCount(4);
    for (int i = 0; i < 4; ++i) m_pVertices[i] = BoxCorner(box, a_iBoxFaceIndicesCCW[face][3 - i]);
}

bool VertexArray::IsConvexPoly() const {
    const int n = m_iCount;
    if (n < 3) return false;
    const VECTOR3D* c = m_pVertices;
    for (int i = 0; i < n; ++i) {
        VECTOR3D a = (c[(i + 1) % n] - c[i]).Cross(c[(i + 2) % n] - c[i]);
        const float la = a.Mag();
        if (la < 0.01f) continue;
        VECTOR3D b = (c[(i + 2) % n] - c[(i + 1) % n]).Cross(c[(i + 3) % n] - c[(i + 1) % n]);
        const float lb = b.Mag();
        if (lb < 0.01f) continue;
        if ((a * (1.0f / la)).Dot(b * (1.0f / lb)) < 0.99f) return false;
    }
    return true;
}

int VertexArray::MergeConvexPolys(const VertexArray& a, const VertexArray& b) {
    Clear();
    const int na = a.Count(), nb = b.Count();
    if (na == 0) return 0;
    int ia = -1, ib = -1;
    bool sameDirection = false;
    for (int i = 0; i < na && ia < 0; ++i) {
        const VECTOR3D& a0 = a[i];
        const VECTOR3D& a1 = a[(i + 1) % na];
        if (Same(a0, a1)) continue;
        for (int k = 0; k < nb; ++k) {
            const VECTOR3D& b0 = b[k];
            const VECTOR3D& b1 = b[(k + 1) % nb];
            if (Same(b0, b1)) continue;
            if (Same(a0, b0) && Same(a1, b1)) {
                sameDirection = true;
            } else if (!(Same(a0, b1) && Same(a1, b0))) {
                continue;
            }
            ia = i;
            ib = k;
            break;
        }
    }
    if (ia < 0) return 0;
    for (int j = (ia + 1) % na; j != ia; j = (j + 1) % na) Add(a[j]);
    if (!sameDirection) {
        for (int j = (ib + 1) % nb; j != ib; j = (j + 1) % nb) Add(b[j]);
    } else {
        const int stop = (ib + 1) % nb;
        for (int j = ib; j != stop; j = (j + nb - 1) % nb) Add(b[j]);
    }
    // Corners on the line of their neighbours go; the scan starts again after each removal.
    for (int m = 0; m < m_iCount;) {
        const VECTOR3D& p = m_pVertices[(m + m_iCount - 1) % m_iCount];
        const VECTOR3D& q = m_pVertices[(m + 1) % m_iCount];
        if ((q - p).Cross(m_pVertices[m] - p).Mag() < 0.01f) {
            if (m_iCount - 1 < 3) {
                Clear();
                return 0;
            }
            for (int j = m; j + 1 < m_iCount; ++j) m_pVertices[j] = m_pVertices[j + 1];
            --m_iCount;
            m = 0;
        } else {
            ++m;
        }
    }
    return 1;
}

int VertexArrayDeluxe::ApplyChanges() {
    if (!ComputePlane(m_Plane)) return 0;
    return ApplyChanges(*this);
}

int VertexArrayDeluxe::ApplyChanges(const VertexArrayDeluxe& other) {
    if (&other != this) m_Plane = other.m_Plane;
    m_fArea = ComputeArea(m_Plane.normal);
    if (m_iCount == 0) {
        m_Sphere = BoundingSphere(VECTOR3D(0.0f, 0.0f, 0.0f), 0.0f);
        return 1;
    }
    ComputeBSphere(m_Sphere);
    return 1;
}
