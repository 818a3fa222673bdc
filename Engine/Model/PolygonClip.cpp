// The polygon operations of planes and frusta, kept with the polygons so that the maths stays a
// leaf: clipping a vertex array and testing a vertex array's sphere against a plane.
#include <cmath>

#include "Engine/Math/Frustum.h"
#include "Engine/Math/Plane.h"
#include "Engine/Model/VertexArray.h"

int Plane::PolySide(const VertexArrayDeluxe& p, float tol) const {
    const float r = p.m_Sphere.radius + tol;
    const float s = Distance(p.m_Sphere.center);
    if (s > r) return 0;
    if (s < -r) return 1;
    return PolySide(p.Vertices(), p.Count(), tol);
}

bool Plane::ClipVerts(const VertexArray& in, VertexArray* front, VertexArray* back, float tol) const {
    if (front) front->Clear();
    if (back) back->Clear();
    const int n = in.Count();
    bool anyFront = false, anyBack = false;
    if (n > 0) {
        int prev = n - 1;
        float sPrev = Distance(in[prev]);
        for (int cur = 0; cur < n; ++cur) {
            const float sCur = Distance(in[cur]);
            const VECTOR3D& p = in[prev];
            if (std::fabs(sPrev) <= tol) {
                if (front) front->Add(p);
                if (back) back->Add(p);
            } else if (sPrev > 0.0f) {
                anyFront = true;
                if (front) front->Add(p);
                if (sCur < -tol) {
                    const VECTOR3D x = p + (in[cur] - p) * (sPrev / (sPrev - sCur));
                    if (front) front->Add(x);
                    if (back) back->Add(x);
                }
            } else {
                anyBack = true;
                if (back) back->Add(p);
                if (sCur > tol) {
                    const VECTOR3D x = p + (in[cur] - p) * (sPrev / (sPrev - sCur));
                    if (front) front->Add(x);
                    if (back) back->Add(x);
                }
            }
            prev = cur;
            sPrev = sCur;
        }
    }
    if (!anyFront && front) front->Clear();
    if (back && !anyBack) back->Clear();
    return front ? front->Count() >= 3 : (back ? back->Count() >= 3 : false);
}

bool Frustum::ClipVerts(const VertexArray& in, VertexArray& out, bool allPlanes, unsigned int mask,
                        bool* clipped, float tol) const {
    if (mask == 0) {
        out = in;
        return true;
    }
    const int count = allPlanes ? numPlanes : numSidePlanes;
    VertexArray temp;
    const VertexArray* source = &in;
    bool didClip = false;
    for (int i = 0; i < count; ++i) {
        if (!(mask & (1u << i))) continue;
        const int side = planes[i].PolySide(source->Vertices(), source->Count(), 1e-6f);
        if (side == 1) return false;
        if (side == 0) continue;
        VertexArray* dest = (source == &temp) ? &out : &temp;
        if (!planes[i].ClipVerts(*source, dest, nullptr, tol)) return false;
        source = dest;
        didClip = true;
    }
    if (source != &out) out = *source;
    if (clipped) *clipped = didClip;
    return true;
}
