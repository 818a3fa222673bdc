// TextureMatrix: the projection of positions to texture coordinates for projected textures.
#pragma once

#include "Engine/Math/VECTOR3D.h"

struct VertexUV {
    float u, v;
};

// Projection of vertex positions to one stage's texture coordinates: two rows of four floats,
// u = m[0..3] . (x, y, z, 1), v = m[4..7] . (x, y, z, 1).
struct TextureMatrix {
    float m[8];

    float ComputeU(const VECTOR3D& p) const { return m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3]; }
    float ComputeV(const VECTOR3D& p) const { return m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]; }
    void ComputeVertexUV(const VECTOR3D& p, VertexUV* uv) const;
};
