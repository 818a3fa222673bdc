#include "Engine/Texture/TextureMatrix.h"

void TextureMatrix::ComputeVertexUV(const VECTOR3D& p, VertexUV* uv) const {
    uv->u = ComputeU(p);
    uv->v = ComputeV(p);
}
