#include "Engine/Math/AlignedBoundingBox.h"

#include <bit>
#include <cstdint>

#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/SimpleFrame.h"

namespace {
constexpr float kFloatMax = 3.4028235e38f;
}  // namespace

void AlignedBoundingBox::SetFromPoints(const VECTOR3D& a, const VECTOR3D& b) {
    for (int i = 0; i < 3; ++i) {
        min[i] = a[i] < b[i] ? a[i] : b[i];
        max[i] = a[i] < b[i] ? b[i] : a[i];
    }
}

void AlignedBoundingBox::SetInvalid() {
    min = VECTOR3D(kFloatMax, kFloatMax, kFloatMax);
    max = VECTOR3D(-kFloatMax, -kFloatMax, -kFloatMax);
}

void AlignedBoundingBox::AddPoint(const VECTOR3D& p) {
    for (int i = 0; i < 3; ++i) {
        if (p[i] < min[i]) min[i] = p[i];
        if (p[i] > max[i]) max[i] = p[i];
    }
}

bool AlignedBoundingBox::Overlaps(const AlignedBoundingBox& b) const {
    return min.x <= b.max.x && b.min.x <= max.x && min.y <= b.max.y && b.min.y <= max.y && min.z <= b.max.z &&
           b.min.z <= max.z;
}

bool AlignedBoundingBox::Contains(const VECTOR3D& p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

void AlignedBoundingBox::ClosestPointInBoxTo(VECTOR3D& out, const VECTOR3D& p) const {
    for (int i = 0; i < 3; ++i) {
        float v = p[i];
        if (v > max[i]) v = max[i];
        if (v < min[i]) v = min[i];
        out[i] = v;
    }
}

float AlignedBoundingBox::Distance2(const VECTOR3D& p) const {
    if (Contains(p)) return 0.0f;
    VECTOR3D c;
    ClosestPointInBoxTo(c, p);
    return (p - c).Mag2();
}

float AlignedBoundingBox::Distance2(const AlignedBoundingBox& b) const {
    if (Overlaps(b)) return 0.0f;
    const VECTOR3D mid = (min + max + b.min + b.max) * 0.25f;
    VECTOR3D p1, p2;
    ClosestPointInBoxTo(p1, mid);
    b.ClosestPointInBoxTo(p2, mid);
    return (p1 - p2).Mag2();
}

bool AlignedBoundingBox::DoesIntersect(const BoundingSphere& s) const {
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float below = s.center[i] - min[i];
        if (below > 0.0f) below = 0.0f;
        float above = s.center[i] - max[i];
        if (above < 0.0f) above = 0.0f;
        sum += below * below + above * above;
    }
    return sum <= s.radius * s.radius;
}

bool AlignedBoundingBox::Equals(const AlignedBoundingBox& b, float tol) const {
    return (min - b.min).Mag2() + (max - b.max).Mag2() <= tol;
}

void AlignedBoundingBox::Transform(const SimpleFrame& f) {
    const VECTOR3D e = max - min;
    const VECTOR3D c = f.TransformPoint(min);
    min = max = c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const float v = f.m[i][j] * e[j];
            if (v < 0.0f)
                min[i] += v;
            else
                max[i] += v;
        }
}

AlignedBoundingBox& AlignedBoundingBox::operator=(const BoundingBox& b) {
    // Each edge's negative part widens the low side and its positive part the high side. Written
    // without branches: turned boxes give edge signs no predictor can guess, and the ray queries
    // convert every object's box they pass.
    for (int i = 0; i < 3; ++i) {
        float lo = b.corner[i], hi = b.corner[i];
        for (int k = 0; k < 3; ++k) {
            // The edge goes to one side, +0 to the other, chosen by a mask.
            const float e = b.edge[k][i];
            const uint32_t bits = std::bit_cast<uint32_t>(e);
            const uint32_t low = 0u - static_cast<uint32_t>(e < 0.0f);
            lo += std::bit_cast<float>(bits & low);
            hi += std::bit_cast<float>(bits & ~low);
        }
        min[i] = lo;
        max[i] = hi;
    }
    return *this;
}

AlignedBoundingBox& AlignedBoundingBox::operator=(const BoundingSphere& s) {
    const VECTOR3D r(s.radius, s.radius, s.radius);
    min = s.center - r;
    max = s.center + r;
    return *this;
}

AlignedBoundingBox::operator BoundingBox() const {
    return BoundingBox(min, VECTOR3D(max.x - min.x, 0.0f, 0.0f), VECTOR3D(0.0f, max.y - min.y, 0.0f),
                       VECTOR3D(0.0f, 0.0f, max.z - min.z));
}

AlignedBoundingBox::operator BoundingSphere() const {
    return BoundingSphere((min + max) * 0.5f, (max - min).Mag() * 0.5f);
}

bool AlignedBoundingBox::SegmentIntersects(const VECTOR3D& a, const VECTOR3D& b, VECTOR3D* entry,
                                           VECTOR3D* exit) const {
    AlignedBoundingBox seg;
    seg.SetFromPoints(a, b);
    if (!Overlaps(seg)) return false;
    if (!entry && !exit) {
        if (Contains(a) || Contains(b)) return true;
    }
    return SegmentIntersectsMinimal(a, b, entry, exit);
}

namespace {

// One face of the clip: the ends' distances outside the face's plane decide whether the segment
// lies wholly outside it (false) or is cut back to the plane at the end that lies outside.
inline bool ClipFace(float dP, float dQ, VECTOR3D& P, VECTOR3D& Q) {
    if (dP > 0.0f && dQ > 0.0f) return false;
    if ((dP <= 0.0f && dQ >= 1e-6f) || (dQ <= 0.0f && dP >= 1e-6f)) {
        const float t = dP / (dP - dQ);
        const VECTOR3D X = P + (Q - P) * t;
        if (dP > 0.0f)
            P = X;
        else
            Q = X;
    }
    return true;
}

}  // namespace

bool AlignedBoundingBox::SegmentIntersectsMinimal(const VECTOR3D& a, const VECTOR3D& b, VECTOR3D* entry,
                                                  VECTOR3D* exit) const {
    // The six faces in turn, the low ones first; each clip works on the segment the last one left.
    // Written out so that each face reads its own axis directly: the ray queries clip every box
    // a ray enters.
    VECTOR3D P = a, Q = b;
    if (!ClipFace(min.x - P.x, min.x - Q.x, P, Q)) return false;
    if (!ClipFace(min.y - P.y, min.y - Q.y, P, Q)) return false;
    if (!ClipFace(min.z - P.z, min.z - Q.z, P, Q)) return false;
    if (!ClipFace(P.x - max.x, Q.x - max.x, P, Q)) return false;
    if (!ClipFace(P.y - max.y, Q.y - max.y, P, Q)) return false;
    if (!ClipFace(P.z - max.z, Q.z - max.z, P, Q)) return false;
    if (entry) *entry = P;
    if (exit) *exit = Q;
    return true;
}
