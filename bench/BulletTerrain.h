// A landscape layer's ground as Bullet's height field, for the benchmarks that measure against
// Bullet: the heights of the layer's vertices, cut along one diagonal, scaled to the layer's
// elements, and placed where the layer lies.
#pragma once

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <vector>

#include "Engine/Land/Layer.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/Object.h"

// The shape over `heights` (filled here and kept by the caller as long as the shape), set on
// `object` at the layer's place. The caller owns the shape.
inline btHeightfieldTerrainShape* MakeTerrain(const Layer* layer, std::vector<float>& heights,
                                              btCollisionObject& object) {
    constexpr float E = 2048.0f;
    const int w = layer->Width() + 1, h = layer->Height() + 1;
    float lo = 1e30f, hi = -1e30f;
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x) {
            const float v = layer->VertHeight(x, z);
            heights.push_back(v);
            lo = std::fmin(lo, v);
            hi = std::fmax(hi, v);
        }
    auto* shape = new btHeightfieldTerrainShape(w, h, heights.data(), 1.0f, lo, hi, 1, PHY_FLOAT, false);
    shape->setLocalScaling(btVector3(E, 1.0f, E));
    object.setCollisionShape(shape);
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3((w - 1) * E / 2, (lo + hi) / 2, (h - 1) * E / 2));
    object.setWorldTransform(t);
    return shape;
}

// The triangles of an object's static model, placed by its frame, added to `mesh`; their count.
inline int AddModelTriangles(btTriangleMesh& mesh, const Object& o, StaticModel& m) {
    for (int p = 0; p < m.GetNumPolygons(); ++p) {
        const POLYGON& poly = m.GetPolygons()[p];
        VECTOR3D v[3];
        for (int k = 0; k < 3; ++k) v[k] = o.GetFrame().TransformPoint(m.GetVertices()[poly.m_awVertex[k]]);
        mesh.addTriangle(btVector3(v[0].x, v[0].y, v[0].z), btVector3(v[1].x, v[1].y, v[1].z),
                         btVector3(v[2].x, v[2].y, v[2].z));
    }
    return m.GetNumPolygons();
}
