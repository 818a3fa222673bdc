#include "Engine/Texture/TextureMatrix.h"

void TextureMatrix::ComputeVertexUV(const VECTOR3D& p, VertexUV* uv) const {
    uv->u = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
    uv->v = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
}
