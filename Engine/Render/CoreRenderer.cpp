#include "Engine/Render/CoreRenderer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/VBMesh.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/PolyClip.h"
#include "Engine/Render/RenderState.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Render/VBMeshRenderer.h"
#include "Engine/Render/VURenderer.h"
#include "Engine/World/Object.h"

CoreRenderer g_CoreRenderer;
CoreRenderer* g_pCoreRenderer = &g_CoreRenderer;

const uint32_t color[32] = {
    0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0x808080, 0xC0C0C0, 0x0080FF, 0x00FF80,
    0x404040, 0x80FF00, 0xFF8000, 0x8000FF, 0xFF0080, 0x8080FF, 0xFF8080, 0x80FF80,
    0xFF80FF, 0x80FFFF, 0xFFFF80, 0x408040, 0x804040, 0x404080, 0x00C0C0, 0xC0C000,
};

namespace {

constexpr int kGrowStep = 256;
constexpr float kNearPlane = -32.0f;

Vertex_DST2Ex* AllocateVertices(int n) {
    return static_cast<Vertex_DST2Ex*>(::operator new(sizeof(Vertex_DST2Ex) * static_cast<size_t>(n),
                                                      std::align_val_t(alignof(Vertex_DST2Ex))));
}

void FreeVertices(Vertex_DST2Ex* p) {
    if (p) ::operator delete(p, std::align_val_t(alignof(Vertex_DST2Ex)));
}

float ClampFog(float f) { return f < 0.0f ? 0.0f : (f > 255.0f ? 255.0f : f); }

}  // namespace

CoreRenderer::~CoreRenderer() { FreeVertices(m_pVertices); }

void CoreRenderer::PrepTransformedVertexArray(int n) {
    if (m_iCount >= n) return;
    m_iCount = 0;
    if (n <= 0) return;
    if (n >= m_iCapacity) {
        int capacity = m_iCapacity;
        while (n >= capacity) capacity += kGrowStep;
        Vertex_DST2Ex* grown = AllocateVertices(capacity);
        if (m_pVertices) {
            std::memcpy(static_cast<void*>(grown), m_pVertices,
                        sizeof(Vertex_DST2Ex) * static_cast<size_t>(m_iCapacity));
            FreeVertices(m_pVertices);
        }
        std::memset(static_cast<void*>(grown + m_iCapacity), 0,
                    sizeof(Vertex_DST2Ex) * static_cast<size_t>(capacity - m_iCapacity));
        m_pVertices = grown;
        m_iCapacity = capacity;
    }
    m_iCount = n;
}

void CoreRenderer::FreeTransformedVertexArray() {
    if (m_iCount <= kGrowStep) return;
    FreeVertices(m_pVertices);
    m_pVertices = nullptr;
    m_iCapacity = 0;
    m_iCount = 0;
}

uint32_t CoreRenderer::VertClipFlagsViewSpace(const VECTOR3D& v) {
    uint32_t flags = 0;
    if (v.x > -v.z) flags |= kClipLeft;
    if (v.x < v.z) flags |= kClipRight;
    if (v.y < v.z) flags |= kClipTop;
    if (v.y > -v.z) flags |= kClipBottom;
    if (v.z > kNearPlane) flags |= kClipNear;
    return flags;
}

void CoreRenderer::VertProjectToScreen(const VECTOR3D& view, VECTOR3D* screen, float* q) {
    const float inv = 1.0f / -view.z;
    *q = inv;
    const float cx = g_pDisplay ? g_pDisplay->GetXCenter() : 2048.0f;
    const float cy = g_pDisplay ? g_pDisplay->GetYCenter() : 2048.0f;
    const float rx = g_pDisplay ? g_pDisplay->GetScreenRadiusX() : 320.0f;
    const float ry = g_pDisplay ? g_pDisplay->GetScreenRadiusY() : 224.0f;
    screen->x = cx + view.x * inv * rx;
    screen->y = cy - view.y * inv * ry;
    screen->z = inv * kDepthScale;
}

void CoreRenderer::ViewPosition(const SimpleFrame& f, const VECTOR3D& p, Vertex_DST2Ex& out) const {
    out.vx = f.position.x + f.m[0][0] * p.x + f.m[0][1] * p.y + f.m[0][2] * p.z;
    out.vy = f.position.y + f.m[1][0] * p.x + f.m[1][1] * p.y + f.m[1][2] * p.z;
    out.vz = f.position.z + f.m[2][0] * p.x + f.m[2][1] * p.y + f.m[2][2] * p.z;
}

namespace {

void Project(Vertex_DST2Ex& e) {
    VECTOR3D screen;
    float q;
    CoreRenderer::VertProjectToScreen(VECTOR3D(e.vx, e.vy, e.vz), &screen, &q);
    e.x = screen.x;
    e.y = screen.y;
    e.z = screen.z;
    e.q = q;
}

}  // namespace

void CoreRenderer::TransformVertices(const SimpleFrame& frame, const VECTOR3D* positions,
                                     const PackedColor* colours, bool clip, int count, int start, int mode,
                                     float alpha) {
    if (count <= 0) return;
    PackedColor uniform;
    uniform.Set(255, 255, 255, 255);
    unsigned int a = static_cast<unsigned int>(static_cast<int>(alpha * 255.0f)) / 2;
    if (a == 127) a = 128;
    uniform.a = static_cast<unsigned char>(a);
    if ((mode & 0x100) && colours) uniform = colours[0];
    if (g_pDebugFlags->GetState(DEBUGFLAG_RENDER_WIREFRAME) != 0 ||
        (g_pRender && g_pRender->IsSetWireFrame()))
        uniform = g_pRender ? g_pRender->GetWireFrameColor() : uniform;
    const bool vertexLit = (mode & 0x102) == 2 && colours;

    const FogParams& fog = *g_GameState.GetFogParams();
    for (int i = 0; i < count; ++i) {
        Vertex_DST2Ex& e = m_pVertices[start + i];
        ViewPosition(frame, positions[start + i], e);
        e.clip = clip ? VertClipFlagsViewSpace(VECTOR3D(e.vx, e.vy, e.vz)) : 0;
        if (e.clip == 0) Project(e);
        e.fog = ClampFog(255.0f * ((fog.fFogStart + e.vz) * fog.fOneOverFogBand + 1.0f));
        e.color = vertexLit ? colours[start + i] : uniform;
    }
}

void CoreRenderer::TransformVerticesSpecial(const SimpleFrame& frame, const VECTOR3D* positions,
                                            PackedColor colour, bool clip, int count, int start) {
    if (count <= 0) return;
    for (int i = 0; i < count; ++i) {
        Vertex_DST2Ex& e = m_pVertices[start + i];
        ViewPosition(frame, positions[start + i], e);
        e.clip = clip ? VertClipFlagsViewSpace(VECTOR3D(e.vx, e.vy, e.vz)) : 0;
        Project(e);
        e.color = colour;
    }
}

void CoreRenderer::SetTexture(Texture* texture) {
    if (g_pRender) g_pRender->SetTexture(texture, 0, false);
}

void CoreRenderer::TransformAndRenderPoly(const VECTOR3D* points, const PackedColor* colours, int n, bool fog,
                                          bool clip) {
    // The clipper has room for 11 input points; more would overrun its vertex store.
    if (n < 3 || n > kMaxPolyPoints || !g_pRender) return;
    PrepTransformedVertexArray(n);
    const SimpleFrame& view = g_pRender->GetWorldViewSF();
    const FogParams& fp = *g_GameState.GetFogParams();
    Vertex_DST2Ex* pointers[kMaxPolyPoints + 5];
    for (int i = 0; i < n; ++i) {
        Vertex_DST2Ex& e = m_pVertices[i];
        ViewPosition(view, points[i], e);
        e.clip = clip ? VertClipFlagsViewSpace(VECTOR3D(e.vx, e.vy, e.vz)) : 0;
        if (e.clip == 0) Project(e);
        e.color = colours[i];
        if (fog) {
            const float d2 = e.vx * e.vx + e.vy * e.vy + e.vz * e.vz;
            if (d2 <= fp.fFogStart2)
                e.fog = 255.0f;
            else if (d2 >= fp.fFogEnd2)
                e.fog = 0.0f;
            else
                e.fog = (fp.fFogEnd2 - d2) * fp.fOneOverFogEnd2MinusStart2 * 255.0f;
        } else {
            e.fog = 0.0f;
        }
        pointers[i] = &e;
    }
    if (clip) {
        n = ClipPolygon(pointers, n);
        if (n < 3) return;
    }
    g_pRender->RenderPolygon(pointers, n);
}

void CoreRenderer::RenderLine(const VECTOR3D* ends, const PackedColor* colours) {
    if (!g_pRender) return;
    PrepTransformedVertexArray(6);
    const SimpleFrame& view = g_pRender->GetWorldViewSF();
    Vertex_DST2Ex* pointers[7];
    bool outside = false;
    for (int i = 0; i < 2; ++i) {
        Vertex_DST2Ex& e = m_pVertices[i];
        ViewPosition(view, ends[i], e);
        e.clip = VertClipFlagsViewSpace(VECTOR3D(e.vx, e.vy, e.vz));
        if (e.clip == 0)
            Project(e);
        else
            outside = true;
        e.color = colours[i];
        e.fog = 255.0f;
        pointers[i] = &e;
    }
    int n = 2;
    if (outside) {
        n = ClipPolygon(pointers, 2);
        if (n < 2) return;
        if (n > 6) n = 6;
    }
    Vertex_DST1 local[6];
    for (int i = 0; i < n; ++i) local[i] = *pointers[i];
    g_pRender->RenderLine(local, n);
}

void CoreRenderer::RenderPolyLine(const VECTOR3D* points, const PackedColor* colours, int count) {
    for (int i = 0; i + 1 < count; ++i) RenderLine(points + i, colours + i);
}

void CoreRenderer::RenderBox(VECTOR3D corner, const VECTOR3D* e, PackedColor colour) {
    const PackedColor c[2] = {colour, colour};
    const VECTOR3D p[8] = {
        corner,        corner + e[0],        corner + e[1],        corner + e[0] + e[1],
        corner + e[2], corner + e[0] + e[2], corner + e[1] + e[2], corner + e[0] + e[1] + e[2]};
    // Corner i has edge k when bit k of i is set; each edge joins i and i with bit k set.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            if ((i & (1 << k)) == 0) {
                const VECTOR3D line[2] = {p[i], p[i | (1 << k)]};
                RenderLine(line, c);
            }
}

void CoreRenderer::BuildSphereTables() {
    const float pi = 3.14159265358979f;
    auto point = [](float a, float b) {
        return VECTOR3D(std::cos(a) * std::sin(b), std::cos(b), std::sin(a) * std::sin(b));
    };
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j <= 16; ++j) m_aMeridians[i][j] = point(i * pi / 8, j * pi / 16);
    for (int k = 0; k < 16; ++k)
        for (int m = 0; m <= 16; ++m) m_aParallels[k][m] = point(m * pi / 8, k * pi / 16);
    m_bSphereTables = true;
}

void CoreRenderer::RenderSphere(VECTOR3D centre, float radius, PackedColor colour) {
    if (!m_bSphereTables) BuildSphereTables();
    const PackedColor c[2] = {colour, colour};
    for (auto& table : {&m_aMeridians, &m_aParallels})
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) {
                const VECTOR3D line[2] = {centre + (*table)[i][j] * radius,
                                          centre + (*table)[i][j + 1] * radius};
                RenderLine(line, c);
            }
}

// ---- whole meshes ----------------------------------------------------------------------------------

void CoreRenderer::RenderVBMesh(VBMesh* mesh, const SimpleFrame& frame, const SimpleFrame&, const FogParams*,
                                bool clip, const VECTOR3D* positions, const PackedColor* colours,
                                const MaterialLookup* materials, Object* object, int vertexCount,
                                RenderState& state) {
    RenderMeshTriangles(mesh, frame, clip, positions, colours, materials, object, vertexCount, &state, false);
}

void CoreRenderer::RenderVBMeshStrips(VBMesh* mesh, const SimpleFrame& frame, const FogParams*, bool clip,
                                      const VECTOR3D* positions, const PackedColor*, Object* object,
                                      int vertexCount) {
    RenderMeshTriangles(mesh, frame, clip, positions, nullptr, nullptr, object, vertexCount, nullptr, true);
}

void CoreRenderer::RenderMeshTriangles(VBMesh* mesh, const SimpleFrame& frame, bool clip,
                                       const VECTOR3D* positions, const PackedColor* colours,
                                       const MaterialLookup* materials, Object* object, int vertexCount,
                                       RenderState* state, bool debugColours) {
    if (!mesh || !g_pRender || vertexCount <= 0) return;
    // Without an object the mesh is vertex-lit from the colours given.
    const VBMeshObjectAccess& access = g_VBMeshObjectAccess;
    const int mode = !object ? 2 : access.lightingMode ? static_cast<int>(access.lightingMode(object)) : 0;
    PrepTransformedVertexArray(vertexCount);
    TransformVertices(frame, positions, colours, clip, vertexCount, 0, mode, 1.0f);

    // The model's cache entry grows by the absolute indices built here.
    Model* model = object ? g_Modeldb.GetModelFromId(object->GetModelID()) : nullptr;
    const unsigned int usage = model ? model->GetMemoryUsage() : 0;
    bool grew = false;

    const uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mesh) >> 4);
    const bool byGroup = g_pDebugFlags->GetState(DEBUGFLAG_SHOW_RENDER_GROUPS) != 0;
    uint32_t stripCounter = base;
    for (int g = 0; g < mesh->iNumRenderGroups; ++g) {
        PolygonRenderGroup& group = mesh->pRenderGroups[g];
        if (!group.pAbsoluteIndices) {
            mesh->BuildAbsoluteIndices(g);
            grew = true;
        }
        if (materials && state) {
            Texture* texture =
                VURenderer::LookUpTexture(const_cast<MaterialLookup*>(materials), group.iMaterial);
            if (texture && VURenderer::TranslucentTexels(texture)) state->Set(RS_ALPHABLEND, true);
            g_pRender->SetTexture(texture, 0, false);
        }
        const uint16_t* index = group.pAbsoluteIndices;
        for (int t = 0; t + 2 < group.iNumStripVerts; ++t) {
            const int k[3] = {index[t], index[t + 1], index[t + 2]};
            if (k[0] == PolygonRenderGroup::kNoIndex || k[1] == PolygonRenderGroup::kNoIndex ||
                k[2] == PolygonRenderGroup::kNoIndex) {
                ++stripCounter;
                continue;
            }
            // A mesh that names vertices past the caller's count draws nothing there.
            if (k[0] >= vertexCount || k[1] >= vertexCount || k[2] >= vertexCount) continue;
            PackedColor flat;
            if (debugColours) {
                const uint32_t rgb = color[(byGroup ? base + static_cast<uint32_t>(g) : stripCounter) & 31];
                flat.Set((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
            }
            Vertex_DST2Ex* pointers[3 + 5];
            for (int c = 0; c < 3; ++c) {
                Vertex_DST2Ex& v = m_pVertices[k[c]];
                if (debugColours) {
                    v.color = flat;
                } else if (group.pUVs) {
                    v.s = group.pUVs[2 * (t + c)];
                    v.t = group.pUVs[2 * (t + c) + 1];
                }
                pointers[c] = &v;
            }
            if (clip) {
                const int n = ClipPolygon(pointers, 3);
                if (n >= 3) g_pRender->RenderPolygon(pointers, n);
            } else {
                const Vertex_DST1 triangle[3] = {*pointers[0], *pointers[1], *pointers[2]};
                g_pRender->RenderPolygonFast(triangle, 3);
            }
        }
    }

    if (model) {
        if (grew) g_Modeldb.UpdateEntryMemoryUsage(model, usage);
        model->Release(0);
    }
}
