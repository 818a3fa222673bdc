// The normals an object is drawn with and sphere-map texture coordinates made from them; their
// seam with the terrain is the land's (Engine/Land/ObjectLandNormals.cpp).
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/Math/Camera.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectNormals.h"

namespace {

constexpr unsigned int kBlendWithLand = 0x4;

}  // namespace

DynamicArrayND<ObjectNormals*, 4> ObjectNormals::sm_daLive;

ObjectNormals::ObjectNormals(int count)
    : m_iNumNormals(count), m_pNormals(new (std::align_val_t(64)) Normal[static_cast<size_t>(count)]()) {
    sm_daLive.Add(this);
}

ObjectNormals::~ObjectNormals() {
    ::operator delete[](m_pNormals, std::align_val_t(64));
    for (int i = sm_daLive.Count() - 1; i >= 0; --i)
        if (sm_daLive[i] == this) sm_daLive.RemoveSwapLast(i);
}

void ObjectNormals::SweepReleased() {
    for (int i = sm_daLive.Count() - 1; i >= 0; --i) {
        ObjectNormals* n = sm_daLive[i];
        if (n->m_bDeleted && n->m_iUses == 0)
            delete n;
        else if (n->m_iUses > 0)
            --n->m_iUses;
    }
}

void ObjectNormals::DeleteReleased() {
    for (int i = sm_daLive.Count() - 1; i >= 0; --i)
        if (sm_daLive[i]->m_bDeleted) delete sm_daLive[i];
}

Normal* Object::GetVertexNormals() {
    if (m_ModelID == 0 || !IsModelSetUp()) return nullptr;
    Model* model = GetModel(eIsAsync);
    if (!model) return nullptr;
    Normal* result = nullptr;
    if (model->IsValid()) {
        const int n = model->GetNumVertices();
        if (m_pNormals && (m_pNormals->GetNumNormals() == n || m_pActor)) {
            // The object's own (for an actor, the skin's, as many as its level of detail has).
            m_pNormals->MarkUsed();
            result = m_pNormals->GetNormals();
        } else {
            if (m_pNormals) FreeNormals();
            Normal* own = model->GetVertexNormals();
            if (own && (m_dwLightingFlags & kBlendWithLand) && n > 0) {
                Normal* copy = GetVertexNormals(n);
                std::memcpy(static_cast<void*>(copy), own, sizeof(Normal) * static_cast<size_t>(n));
                BlendNormalsWithLandscape();
                result = copy;
            } else {
                result = own;
            }
        }
    }
    model->Release(0);
    return result;
}

void Object::CalculateEnvironmentMapping() {
    Model* model = GetModel(eIsAsync);
    if (!model) return;
    if (!model->IsValid()) {
        model->Release(0);
        return;
    }
    model->NeedPolygonUVs(true);
    POLYGON* polygons = nullptr;
    VECTOR3D* vertices = nullptr;
    POLYGONUV* uvs = nullptr;
    int np = 0, nv = 0;
    GetMeshPointers(&polygons, &np, &vertices, &nv, &uvs, false);
    const Normal* normals = polygons && uvs ? GetVertexNormals() : nullptr;
    if (normals) {
        const SimpleFrame& cam = camera.worldFrame;
        VECTOR3D axis[3];
        for (int k = 0; k < 3; ++k) axis[k] = m_Frame.GetAxis(k) * m_Frame.invLength[k];
        VECTOR3D U, V;
        for (int k = 0; k < 3; ++k) {
            U[k] = 0.5f * (cam.m[0][0] * axis[k].x + cam.m[0][1] * axis[k].y + cam.m[0][2] * axis[k].z);
            V[k] = 0.5f * (cam.m[1][0] * axis[k].x + cam.m[1][1] * axis[k].y + cam.m[1][2] * axis[k].z);
        }
        std::vector<float> uv(static_cast<size_t>(nv) * 2);
        auto clamp01 = [](float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); };
        for (int i = 0; i < nv; ++i) {
            const VECTOR3D n = normals[i].Vector();
            uv[2 * i] = clamp01(U.x * n.x + U.y * n.y + U.z * n.z + 0.5f);
            uv[2 * i + 1] = clamp01(V.x * n.x + V.y * n.y + V.z * n.z + 0.5f);
        }
        for (int p = 0; p < np; ++p) {
            const int corners = polygons[p].IsFourVertex() ? 4 : 3;
            for (int j = 0; j < corners; ++j) {
                const int v = polygons[p].m_awVertex[j];
                if (v >= nv) continue;
                uvs[p].m_afU[j] = uv[2 * v];
                uvs[p].m_afV[j] = uv[2 * v + 1];
            }
        }
    }
    ReleaseMeshPointers();
    model->Release(0);
}
