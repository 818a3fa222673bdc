#include "Engine/Math/Frustum.h"

#include <cmath>

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Camera.h"
#include "Engine/Math/GenericBounding.h"
#include "Engine/Math/SimpleFrame.h"

namespace {

constexpr float kFloatMax = 3.4028235e38f;

// Side of an oriented box on one plane: 0 in front, 1 behind, 2 crossing.
int ObbSide(const Plane& p, const BoundingBox& b, const VECTOR3D& m) {
    const float r = (std::fabs(p.normal.Dot(b.edge[0])) + std::fabs(p.normal.Dot(b.edge[1])) +
                     std::fabs(p.normal.Dot(b.edge[2]))) *
                    0.5f;
    const float s = p.Distance(m);
    if (std::fabs(s) > r) return s <= 0.0f ? 1 : 0;
    return 2;
}

int SphereSide(const Plane& p, const BoundingSphere& s) {
    const float d = p.Distance(s.center);
    if (d < -s.radius) return 1;
    if (d > s.radius) return 0;
    return 2;
}

}  // namespace

Frustum& Frustum::operator=(const Frustum& o) {
    numPlanes = o.numPlanes;
    for (int i = 0; i < numPlanes && i < kMaxPlanes; ++i) planes[i] = o.planes[i];
    numSidePlanes = o.numSidePlanes;
    return *this;
}

void Frustum::Setup(float nearDist, float farDist, const VECTOR3D& corner) {
    const float cx = corner.x, cy = corner.y, cz = corner.z;
    numPlanes = (farDist == kFloatMax || farDist <= 0.0f) ? 5 : 6;
    numSidePlanes = 4;
    planes[0] = Plane(VECTOR3D(cz, 0.0f, -cx).Normalized(), 0.0f);
    planes[1] = Plane(VECTOR3D(-cz, 0.0f, -cx).Normalized(), 0.0f);
    planes[2] = Plane(VECTOR3D(0.0f, -cz, -cy).Normalized(), 0.0f);
    planes[3] = Plane(VECTOR3D(0.0f, cz, -cy).Normalized(), 0.0f);
    planes[4] = Plane(VECTOR3D(0.0f, 0.0f, -1.0f), nearDist);
    if (numPlanes == 6) planes[5] = Plane(VECTOR3D(0.0f, 0.0f, 1.0f), -farDist);
}

void Frustum::SetFromVerts(const VECTOR3D* v, int n, const VECTOR3D& eye, bool backPlane) {
    // One side plane per edge, plus the back plane: the rest of a larger polygon is dropped so that
    // the planes stay within their six places.
    const int maxSide = backPlane ? kMaxPlanes - 1 : kMaxPlanes;
    int k = 0, frontVotes = 0, backVotes = 0;
    int prev = n - 1, prevprev = n - 2;
    for (int i = 0; i < n; ++i) {
        if ((v[prev] - v[i]).Mag2() < 0.01f) continue;
        if (k >= maxSide) break;
        planes[k].SetFromThreePoints(eye, v[prev], v[i]);
        if (prevprev >= 0) {
            const float s = planes[k].Distance(v[prevprev]);
            if (s > 1e-6f)
                ++frontVotes;
            else if (s < -1e-6f)
                ++backVotes;
        }
        prevprev = prev;
        prev = i;
        ++k;
    }
    numSidePlanes = numPlanes = k;
    if (backPlane && n >= 3) {
        planes[k].SetFromThreePoints(v[0], v[1], v[2]);
        numPlanes = k + 1;
    }
    if (frontVotes < backVotes)
        for (int i = 0; i < numPlanes; ++i) planes[i].Negate();
    if (backPlane && numPlanes > numSidePlanes) planes[numPlanes - 1].d += 1.0f;
}

void Frustum::SetFromVertsVS(const VECTOR3D* v, int n, bool backPlane) {
    SetFromVerts(v, n, VECTOR3D(0.0f, 0.0f, 0.0f), backPlane);
}

void Frustum::SetFromVertsWS(const VECTOR3D* v, int n, bool backPlane) {
    SetFromVerts(v, n, camera.position, backPlane);
}

void Frustum::Transform(const SimpleFrame& f) {
    for (int i = 0; i < numPlanes; ++i) planes[i].Transform(f);
}

void Frustum::Expand(float e) {
    for (int i = 0; i < numPlanes; ++i) planes[i].d -= e;
}

void Frustum::RemoveBackPlane() {
    if (numSidePlanes == numPlanes - 2) --numPlanes;
}

void Frustum::AddPlane(const Plane& p) {
    if (numPlanes >= kMaxPlanes) return;
    planes[numPlanes] = p;
    ++numPlanes;
    ++numSidePlanes;
}

void Frustum::AddPlaneSkipDuplicates(const Plane& p, float tol) {
    if (IsPlaneInFrustum(p, tol)) return;
    AddPlane(p);
}

bool Frustum::IsPlaneInFrustum(const Plane& p, float tol) const {
    for (int i = 0; i < numPlanes; ++i)
        if (planes[i].IsEqual(p, false, tol)) return true;
    return false;
}

bool Frustum::BBoxIsOutside(const AlignedBoundingBox& b) const {
    for (int i = 0; i < numPlanes; ++i)
        if (planes[i].BoxSide(b, 0.0f) == 1) return true;
    return false;
}

bool Frustum::BBoxIsOutside(const AlignedBoundingBox& b, unsigned int& mask) const {
    mask = 0;
    for (int i = 0; i < numPlanes; ++i) {
        const int side = planes[i].BoxSide(b, 0.0f);
        if (side == 1) return true;
        if (side == 2) mask |= 1u << i;
    }
    return false;
}

bool Frustum::SphereIsOutside(const BoundingSphere& s) const {
    for (int i = 0; i < numPlanes; ++i)
        if (SphereSide(planes[i], s) == 1) return true;
    return false;
}

bool Frustum::SphereIsOutside(const BoundingSphere& s, unsigned int& mask) const {
    mask = 0;
    for (int i = 0; i < numPlanes; ++i) {
        const int side = SphereSide(planes[i], s);
        if (side == 1) return true;
        if (side == 2) mask |= 1u << i;
    }
    return false;
}

bool Frustum::OrientedBoxIsOutside(const BoundingBox& b) const {
    VECTOR3D m;
    b.GetCenter(m);
    for (int i = 0; i < numPlanes; ++i)
        if (ObbSide(planes[i], b, m) == 1) return true;
    return false;
}

bool Frustum::OrientedBoxIsOutside(const BoundingBox& b, unsigned int& mask) const {
    mask = 0;
    VECTOR3D m;
    b.GetCenter(m);
    for (int i = 0; i < numPlanes; ++i) {
        const int side = ObbSide(planes[i], b, m);
        if (side == 1) return true;
        if (side == 2) mask |= 1u << i;
    }
    return false;
}

bool Frustum::OrientedBoxIsOutside(const BoundingBox& b, const BoundingSphere& s) const {
    VECTOR3D m;
    b.GetCenter(m);
    for (int i = 0; i < numPlanes; ++i) {
        const int side = SphereSide(planes[i], s);
        if (side == 1) return true;
        if (side == 0) continue;
        if (ObbSide(planes[i], b, m) == 1) return true;
    }
    return false;
}

bool Frustum::SphereAndOBBIsOutside(const BoundingSphere& s, const BoundingBox& b) const {
    return OrientedBoxIsOutside(b, s);
}

bool Frustum::GenericBoundingIsOutside(const GenericBounding& g) const {
    for (int i = 0; i < numPlanes; ++i)
        if (g.PlaneSide(planes[i]) == 1) return true;
    return false;
}

bool Frustum::PolyIsOutside(const VECTOR3D* v, int n, unsigned int mask) const {
    for (int i = 0; i < numPlanes; ++i) {
        if (!(mask & (1u << i))) continue;
        bool front = false, behind = false;
        for (int k = 0; k < n && !front; ++k) {
            const float s = planes[i].Distance(v[k]);
            if (s > 1e-6f)
                front = true;
            else if (s < -1e-6f)
                behind = true;
        }
        if (!front && behind) return true;
    }
    return false;
}

int Frustum::PolySide(const VECTOR3D* v, int n, bool allPlanes, float) const {
    const int count = allPlanes ? numPlanes : numSidePlanes;
    bool any2 = false, any0 = false;
    for (int i = 0; i < count; ++i) {
        const int side = planes[i].PolySide(v, n, 1e-6f);
        if (side == 1) return 1;
        if (side == 2) any2 = true;
        if (side == 0) any0 = true;
    }
    if (any2) return 2;
    if (any0) return 0;
    return 3;
}
