// A unique static model made of quads, all in one box node with its polygon list, the way the
// collider meets large static scenery. The collider tests and the mover benchmark build their
// walls and ramps with it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "Engine/Model/ModelDataBase.h"
#include "Engine/Math/Plane.h"
#include "Engine/Model/StaticModel.h"
#include "Include/ThreadSafe.h"

namespace quadmesh {

using Quad = std::array<VECTOR3D, 4>;

// Winds a quad so that its plane normal (through the third, second and first corner) faces
// `facing`.
inline void Facing(VECTOR3D* q, const VECTOR3D& facing) {
    Plane p;
    p.SetFromThreePoints(q[2], q[1], q[0]);
    if (p.normal.Dot(facing) < 0.0f) std::swap(q[1], q[3]);
}

// Quads given relative to `origin` become the model's space; each may be split into two triangles.
// Normals are as wound: the plane through the third, second and first corner.
inline StaticModel* QuadMeshModel(const std::vector<Quad>& quads, const VECTOR3D& origin = VECTOR3D(),
                                  bool triangles = false) {
    StaticModel* m = g_Modeldb.CreateUniqueStaticModel(nullptr);
    const int nq = static_cast<int>(quads.size());
    const int np = triangles ? 2 * nq : nq;
    m->AllocateVertices(4 * nq);
    m->AllocatePolygons(np, false);
    m->SetNumVertices(4 * nq);
    m->SetNumPolygons(np);
    VECTOR3D lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (int i = 0; i < nq; ++i) {
        for (int k = 0; k < 4; ++k) {
            const VECTOR3D v = quads[static_cast<size_t>(i)][static_cast<size_t>(k)] - origin;
            m->GetVertices()[4 * i + k] = v;
            lo = VECTOR3D(std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z));
            hi = VECTOR3D(std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z));
        }
        const auto b = static_cast<uint16_t>(4 * i);
        if (triangles) {
            m->GetPolygons()[2 * i] = {
                {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), 0}, 0, 0};
            m->GetPolygons()[2 * i + 1] = {
                {static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3), b, 0}, 0, 0};
        } else {
            m->GetPolygons()[i] = {
                {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)},
                0,
                POLYGON::kFourVertex};
        }
    }
    lo = lo - VECTOR3D(1, 1, 1);
    hi = hi + VECTOR3D(1, 1, 1);
    m->AllocateBoundingNodes(1, eBTreeBoxes);
    m->GetChildren()[0] = {0, 0};
    BTreeBoxNode& node = m->GetBoxNodes()[0];
    node.box = BoundingBox(lo, VECTOR3D(hi.x - lo.x, 0, 0), VECTOR3D(0, hi.y - lo.y, 0),
                           VECTOR3D(0, 0, hi.z - lo.z));
    node.iCapacity = (np / 4 + 1) * 4;
    node.pPolygons = static_cast<uint32_t*>(ThreadSafeMalloc(4u * static_cast<size_t>(node.iCapacity)));
    node.iCount = np;
    for (int i = 0; i < np; ++i) node.pPolygons[i] = static_cast<uint32_t>(i);
    const VECTOR3D mid = (lo + hi) * 0.5f;
    BoundingSphere s(mid, (hi - mid).Mag());
    m->SetBoundingSphere(&s);
    m->SetBoundingBox(node.box);
    return m;
}

}  // namespace quadmesh
