// Layer normals, the lights registered in layers, vertex colours, the brightest light for
// shadows, and the vertices that layers share.
#include <cmath>
#include <cstring>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Debug/Output.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/Object.h"
#include "Include/ThreadSafe.h"

void Layer::GetElemVerts(int x, int z, VECTOR3D& p00, VECTOR3D& p10, VECTOR3D& p01, VECTOR3D& p11) {
    p00 = GetVertex(x, z);
    p10 = GetVertex(x + 1, z);
    p01 = GetVertex(x, z + 1);
    p11 = GetVertex(x + 1, z + 1);
}

const CompressedNormal* Layer::GetNormal(int x, int z) {
    if (!m_pNormals) CalculateNormals();
    return AreNormalsUniform() ? m_pNormals : m_pNormals + VertIndex(x, z);
}

void Layer::FreeNormals() {
    ThreadSafeFree(m_pNormals);
    m_pNormals = nullptr;
}

void Layer::CalculateNormals() {
    if (AreNormalsUniform()) {
        FreeNormals();
        m_pNormals = static_cast<CompressedNormal*>(ThreadSafeMalloc(sizeof(CompressedNormal)));
        m_pNormals->Pack(VECTOR3D(0.0f, 1.0f, 0.0f));
        return;
    }
    const int n = NumVertices();
    VECTOR3D* sums = static_cast<VECTOR3D*>(ThreadSafeMalloc(sizeof(VECTOR3D) * static_cast<size_t>(n)));
    for (int i = 0; i < n; ++i) sums[i] = VECTOR3D();
    for (int z = 0; z < m_iHeight; ++z)
        for (int x = 0; x < m_iWidth; ++x) {
            VECTOR3D p00, p10, p01, p11;
            GetElemVerts(x, z, p00, p10, p01, p11);
            const bool set = Elem(x, z)->m_wFlags & kElemDiagonal;
            const VECTOR3D A = set ? p00 : p10, B = set ? p10 : p11, C = set ? p01 : p00, D = set ? p11 : p01;
            const int ia = set ? VertIndex(x, z) : VertIndex(x + 1, z);
            const int ib = set ? VertIndex(x + 1, z) : VertIndex(x + 1, z + 1);
            const int ic = set ? VertIndex(x, z + 1) : VertIndex(x, z);
            const int id = set ? VertIndex(x + 1, z + 1) : VertIndex(x, z + 1);
            VECTOR3D n1 = (D - A).Cross(B - A), n2 = (A - D).Cross(C - D);
            if (static_cast<int>(m_eType) & 1) {
                n1 = -n1;
                n2 = -n2;
            }
            sums[ia] += n1 + n2;
            sums[id] += n1 + n2;
            sums[ib] += n1;
            sums[ic] += n2;
        }
    FreeNormals();
    m_pNormals =
        static_cast<CompressedNormal*>(ThreadSafeMalloc(sizeof(CompressedNormal) * static_cast<size_t>(n)));
    for (int i = 0; i < n; ++i) m_pNormals[i].Pack(sums[i].Normalized());
    ThreadSafeFree(sums);
}

// ---- lights -----------------------------------------------------------------------------------

void Layer::AddLightSource(LightSource* light) {
    m_daVisibleLights.Add(light);
    m_dwFlags |= kRelight;
    for (LayerLinkNode* n = m_pObjectList; n; n = n->m_pNext) n->m_pObject->SetShouldRecalcLights();
}

bool Layer::RemoveLightSource(const LightSource* light) {
    for (int i = 0; i < m_daVisibleLights.Count(); ++i) {
        if (m_daVisibleLights[i] != light) continue;
        m_daVisibleLights.RemoveSwapLast(i);
        m_dwFlags |= kRelight;
        for (LayerLinkNode* n = m_pObjectList; n; n = n->m_pNext) n->m_pObject->SetShouldRecalcLights();
        return true;
    }
    return false;
}

void Layer::RemoveAllVisibleLights() {
    m_daVisibleLights.Clear();
    m_dwFlags |= kRelight;
}

void Layer::CalculateLighting() {
    // A precomputed lighting unit from the level would be kept here; until the lighting cache
    // lands, the colours are the layer's own array.
    if (!m_pVertexColours)
        m_pVertexColours = static_cast<PackedColor*>(
            ThreadSafeMalloc(sizeof(PackedColor) * static_cast<size_t>(NumVertices())));
    if (!m_pNormals) CalculateNormals();
    for (int z = 0; z <= m_iHeight; ++z)
        for (int x = 0; x <= m_iWidth; ++x) {
            const CompressedNormal& cn = AreNormalsUniform() ? m_pNormals[0] : m_pNormals[VertIndex(x, z)];
            m_pVertexColours[VertIndex(x, z)] = LightVertex(cn.Unpack(), GetVertex(x, z));
        }
    m_dwFlags &= ~kRelight;
}

void Landscape::UpdateVertexLighting(const AlignedBoundingBox& box, int layer) {
    if (g_pDebugFlags->GetState(DEBUGFLAG_TURBO_MODE)) return;
    const Layer* start = GetLayer(layer);
    if (!start) return;
    const int x0 = static_cast<int>(std::floor((box.min.x - 1.0f) / kLandElemSize));
    const int z0 = static_cast<int>(std::floor((box.min.z - 1.0f) / kLandElemSize));
    const int x1 = static_cast<int>(std::ceil((box.max.x + 1.0f) / kLandElemSize));
    const int z1 = static_cast<int>(std::ceil((box.max.z + 1.0f) / kLandElemSize));
    for (int i = 0; i < start->m_VisibilitySet.Count(); ++i) {
        Layer* m = GetLayer(start->m_VisibilitySet[i]);
        if (!m || m->ShouldRecalcLighting()) continue;
        if (m->m_iXOrigin < x1 && m->m_iZOrigin < z1 && x0 < m->m_iXOrigin + m->m_iWidth &&
            z0 < m->m_iZOrigin + m->m_iHeight && box.Overlaps(m->m_abbCull))
            m->RecalculateLighting(true);
    }
}

// ---- shared vertices --------------------------------------------------------------------------

void Landscape::CalculateTouchingVertices() {
    const int n = NumLayers();
    for (int i = 0; i < n; ++i) m_daLayers[i]->FreeConnectionData();
    uint8_t** marks =
        static_cast<uint8_t**>(ThreadSafeMalloc(sizeof(uint8_t*) * static_cast<size_t>(n ? n : 1)));
    for (int i = 0; i < n; ++i) {
        const size_t v = static_cast<size_t>(m_daLayers[i]->NumVertices());
        marks[i] = static_cast<uint8_t*>(ThreadSafeMalloc(v));
        std::memset(marks[i], 0, v);
    }
    int totalVerts = 0, totalLayers = 0, links = 0;
    DynamicArrayND<uint8_t, 0> verts;
    DynamicArrayND<Layer*, 4> touching;
    for (int i = 0; i < n; ++i) {
        Layer* A = m_daLayers[i];
        verts.Clear();
        touching.Clear();
        const RECT R = {A->m_iXOrigin, A->m_iZOrigin, A->m_iXOrigin + A->m_iWidth + 1,
                        A->m_iZOrigin + A->m_iHeight + 1};
        for (int j = i + 1; j < n; ++j) {
            Layer* B = m_daLayers[j];
            RECT c;
            if (!A->ShouldBlendWith(B) || !B->VertexIntersectRect(&c, &R)) continue;
            bool any = false;
            for (int bz = c.top; bz < c.bottom; ++bz)
                for (int bx = c.left; bx < c.right; ++bx) {
                    const int ax = bx - (A->m_iXOrigin - B->m_iXOrigin),
                              az = bz - (A->m_iZOrigin - B->m_iZOrigin);
                    if ((A->VertFlag(ax, az) & Layer::kVertNoSlot) ||
                        (B->VertFlag(bx, bz) & Layer::kVertNoSlot))
                        continue;
                    if (std::fabs(A->VertHeight(ax, az) - B->VertHeight(bx, bz)) > 4.0f) continue;
                    any = true;
                    A->SetVertFlag(ax, az, static_cast<uint16_t>(A->VertFlag(ax, az) | Layer::kVertTouching));
                    B->SetVertFlag(bx, bz, static_cast<uint16_t>(B->VertFlag(bx, bz) | Layer::kVertTouching));
                    uint8_t& ma = marks[i][A->VertIndex(ax, az)];
                    uint8_t& mb = marks[j][B->VertIndex(bx, bz)];
                    if (!(ma & 1) && !(mb & 1)) {
                        if (!(ma & 2)) {
                            verts.Add(static_cast<uint8_t>(ax));
                            verts.Add(static_cast<uint8_t>(az));
                            ma |= 2;
                        }
                        mb |= 1;
                    }
                }
            if (any) {
                touching.Add(B);
                A->AddConnectingLayer(B);
                B->AddConnectingLayer(A);
                links += 2;
            }
        }
        if (touching.Count() > 0) {
            A->m_iNumTouchingLayers = touching.Count();
            A->m_ppTouchingLayers = static_cast<Layer**>(
                ThreadSafeMalloc(sizeof(Layer*) * static_cast<size_t>(touching.Count())));
            std::memcpy(A->m_ppTouchingLayers, touching.Data(),
                        sizeof(Layer*) * static_cast<size_t>(touching.Count()));
            if (verts.Count() > 0) {
                A->m_iNumTouchingVerts = verts.Count() / 2;
                A->m_pTouchingVerts =
                    static_cast<uint8_t*>(ThreadSafeMalloc(static_cast<size_t>(verts.Count())));
                std::memcpy(A->m_pTouchingVerts, verts.Data(), static_cast<size_t>(verts.Count()));
            }
            totalVerts += A->m_iNumTouchingVerts;
            totalLayers += A->m_iNumTouchingLayers;
        }
        ThreadSafeFree(marks[i]);
        marks[i] = nullptr;
    }
    ThreadSafeFree(marks);
    if (Output* out = g_Debug.GetOutput()) {
        out->Print("Number of touching vertices: %d", totalVerts);
        out->Print("Number of touching layers:   %d", totalLayers);
        out->Print("Number of connection links:  %d", links);
    }
}
