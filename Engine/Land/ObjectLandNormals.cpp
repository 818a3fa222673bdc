// The seam of an object with the terrain: the vertices that lie on a terrain grid vertex take the
// land's normal there, so that the object's shading meets the ground's.
#include <cmath>
#include <vector>

#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Math/RECT.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectNormals.h"

namespace {

constexpr float kElem = 2048.0f;
// How near a vertex must lie to a terrain grid vertex, across and up, to take its normal.
constexpr float kSeam = 30.0f;

int Cell(float v) { return static_cast<int>(v / kElem); }

}  // namespace

void Object::GetLandRect(RECT& rect) {
    const AlignedBoundingBox box = GetWorldSpaceBoundingBox();
    rect.left = Cell(box.min.x) - 1;
    rect.top = Cell(box.min.z) - 1;
    rect.right = Cell(box.max.x) + 1;
    rect.bottom = Cell(box.max.z) + 1;
}

void Object::BlendNormalsWithLandscape() {
    if (!g_pLand || !m_pNormals) return;
    Normal* normals = m_pNormals->GetNormals();
    RECT r;
    GetLandRect(r);
    std::vector<Layer*> layers;
    for (int i = 0; i < g_pLand->NumLayers(); ++i) {
        Layer* l = g_pLand->GetLayer(i);
        if (l && l->GetXOrigin() < r.right && l->GetZOrigin() < r.bottom &&
            r.left < l->GetXOrigin() + l->Width() && r.top < l->GetZOrigin() + l->Height())
            layers.push_back(l);
    }
    if (layers.empty()) return;
    POLYGON* polygons;
    VECTOR3D* vertices;
    int np, nv;
    GetMeshPointers(&polygons, &np, &vertices, &nv, nullptr, false);
    const int count = nv < m_pNormals->GetNumNormals() ? nv : m_pNormals->GetNumNormals();
    for (int i = 0; vertices && i < count; ++i) {
        const VECTOR3D& p = vertices[i];
        if (p.x * p.x + p.y * p.y + p.z * p.z < 1.17549435e-38f) continue;
        const VECTOR3D w = m_Frame.TransformPoint(p);
        const int gx = Cell(w.x + kElem / 2), gz = Cell(w.z + kElem / 2);
        if (std::fabs(w.x - gx * kElem) >= kSeam || std::fabs(w.z - gz * kElem) >= kSeam) continue;
        for (Layer* l : layers) {
            const int lx = gx - l->GetXOrigin(), lz = gz - l->GetZOrigin();
            if (lx < 0 || lz < 0 || lx > l->Width() || lz > l->Height()) continue;
            if (std::fabs(w.y - l->VertHeight(lx, lz)) > kSeam) continue;
            const CompressedNormal* n = l->GetNormal(lx, lz);
            if (!n) continue;
            normals[i].Set(m_Frame.TransformVectorToFrame(n->Unpack()));
        }
    }
    ReleaseMeshPointers();
}
