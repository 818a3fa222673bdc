// A shadow's image laid onto one landscape element: where each corner falls in the map, how dark
// the shadow may be there, and the element's triangles drawn as black map-textured polygons.
#include <algorithm>

#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Data/LightingCache.h"
#include "Engine/Light/ShadowManager.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/CoreRenderer.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/PolyClip.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/World/Object.h"

namespace {

constexpr uint32_t kMapULow = 0x1, kMapUHigh = 0x2, kMapVLow = 0x4, kMapVHigh = 0x8;
constexpr uint32_t kMapOutOfRange = 0x10;  // beyond the fade range, or on the light's side
constexpr uint32_t kMapTransformed = 0x40;

struct MapVertex {
    float u, v;
    uint32_t flags;
    uint32_t weight;
};

DynamicArrayND<MapVertex, 80> daMapVerts;
// The corners of the triangle being drawn.
const int* s_pCurrentTriangle = nullptr;

// Corner indices of an element's two triangles, by its diagonal bit.
constexpr int kTriangles[2][2][3] = {{{0, 1, 3}, {1, 2, 3}}, {{0, 2, 3}, {0, 1, 2}}};
constexpr uint16_t kHoleMask[2] = {0x50, 0xA0};

uint32_t ViewClipFlags(const VECTOR3D& p) {
    const float d = -p.z;
    uint32_t f = 0;
    if (d < 32.0f) f |= kClipNear;
    if (d < p.x) f |= kClipLeft;
    if (d < -p.x) f |= kClipRight;
    if (d < -p.y) f |= kClipTop;
    if (d < p.y) f |= kClipBottom;
    return f;
}

// The shadow's darkness at each corner before the fade weights: how far the static vertex light
// exceeds the ambient light in the ambient's first non-zero channel.
void CornerIntensities(const Layer* layer, int x, int z, float fade, float out[4]) {
    PackedColor colours[4];
    VertexLighting* lighting = layer->GetLightingID() != 0 && g_pLighting
                                   ? g_pLighting->GetLighting(layer->GetLightingID())
                                   : nullptr;
    const PackedColor* data = lighting && lighting->IsValid() ? lighting->GetLightingData(0) : nullptr;
    const int count = data ? lighting->GetNumColors(0) : 0;
    const int corner[4][2] = {{x, z}, {x + 1, z}, {x + 1, z + 1}, {x, z + 1}};
    for (int c = 0; c < 4; ++c) {
        const int index = layer->VertIndex(corner[c][0], corner[c][1]);
        if (data && index < count)
            colours[c] = data[index];
        else
            colours[c].Set(255, 255, 255, 255);
    }
    const VECTOR3D& ambient = layer->GetGlobalLighting().m_vAmbient;
    const int channel = ambient.x != 0.0f ? 0 : ambient.y != 0.0f ? 1 : ambient.z != 0.0f ? 2 : -1;
    for (int c = 0; c < 4; ++c) {
        float intensity = 1.0f;
        if (channel >= 0) {
            const unsigned int value = channel == 0   ? colours[c].Red()
                                       : channel == 1 ? colours[c].Green()
                                                      : colours[c].Blue();
            const float a = channel == 0 ? ambient.x : channel == 1 ? ambient.y : ambient.z;
            float factor = 1.0f;
            if (layer->m_pLand) {
                const LandTextureSlot& slot =
                    layer->m_pLand->GetTextureSlot(layer->VertFlag(corner[c][0], corner[c][1]) & 0xFF);
                if (slot.m_dwFlags & 0x2)
                    factor = channel == 0   ? slot.m_vScale.x
                             : channel == 1 ? slot.m_vScale.y
                                            : slot.m_vScale.z;
            }
            intensity = std::max(0.0f, static_cast<float>(value) / 255.0f - a * factor);
        }
        out[c] = intensity * fade;
    }
    if (lighting) lighting->Release(0);
}

}  // namespace

void Shadow::BuildViewFrame(const Layer* layer, float raise) {
    view = SimpleFrame();
    view.position = layer->GetOrigin();
    view.position.y += raise;
    view.LeftMultiply(camera.viewTransform);
    const float sx = g_pDisplay ? g_pDisplay->GetNZXView() : 1.0f;
    const float sy = g_pDisplay ? g_pDisplay->GetNZYView() : 1.0f;
    for (int c = 0; c < 3; ++c) {
        view.m[0][c] *= sx;
        view.m[1][c] *= sy;
    }
    view.position.x *= sx;
    view.position.y *= sy;
}

void Shadow::TransformToViewAndClip(Vertex_DST2Ex* v, const VECTOR3D& position) {
    const VECTOR3D p = view.TransformPoint(position);
    v->vx = p.x;
    v->vy = p.y;
    v->vz = p.z;
    v->clip = ViewClipFlags(p);
    if (v->clip == 0) {
        const float q = 1.0f / -p.z;
        const Display* d = g_pDisplay;
        const float cx = d ? d->GetXCenter() : 2048.0f, cy = d ? d->GetYCenter() : 2048.0f;
        const float rx = d ? d->GetScreenRadiusX() : -320.0f, ry = d ? d->GetScreenRadiusY() : -224.0f;
        v->x = cx + p.x * q * rx;
        v->y = cy - p.y * q * ry;
        v->z = (q + 5e-7f) * kDepthScale;
        v->q = q;
    }
    const FogParams& fog = *g_GameState.GetFogParams();
    const float d2 = p.Mag2();
    if (d2 <= fog.fFogStart2)
        v->fog = 255.0f;
    else if (d2 < fog.fFogEnd2)
        v->fog = (fog.fFogEnd2 - d2) * fog.fOneOverFogEnd2MinusStart2 * 255.0f;
    else
        v->fog = 0.0f;
}

void Shadow::RenderShadowPolygon(int count) {
    Vertex_DST2Ex* list[RendererBase::kMaxPolygonVertices];
    Vertex_DST2Ex* verts = g_pCoreRenderer->GetTransformedVertices();
    for (int i = 0; i < count; ++i) {
        const int corner = s_pCurrentTriangle[i];
        list[i] = &verts[corner];
        list[i]->s = daMapVerts[corner].u;
        list[i]->t = daMapVerts[corner].v;
    }
    const int n = ClipPolygon(list, count);
    if (n < 3) return;
    const float cross = (list[1]->x - list[0]->x) * (list[2]->y - list[0]->y) -
                        (list[1]->y - list[0]->y) * (list[2]->x - list[0]->x);
    if (cross >= 0.0f) g_pRender->RenderPolygon(list, n);
}

Shadow::ProjectedCorner Shadow::GetProjectedCorner(int corner) {
    const MapVertex& m = daMapVerts[corner];
    return {m.weight, (m.flags & kMapOutOfRange) != 0};
}

int Shadow::CastShadowOnLayerElement(Object* caster, Layer* layer, int x, int z, bool reCast) {
    if (!reCast) BuildViewFrame(layer, 0.0f);
    daMapVerts.Empty();
    daMapVerts.Grow(4);
    g_pCoreRenderer->PrepTransformedVertexArray(8);
    Vertex_DST2Ex* out = g_pCoreRenderer->GetTransformedVertices();

    const Frame& f = caster->GetFrame();
    const VECTOR3D O = layer->GetOrigin() - f.position;
    const float eU = map->maxU / f.invLength.x, eV = map->maxV / f.invLength.y;
    // An image of no width (a flat box, or none drawn yet) covers nothing.
    if (!(eU > 0.0f) || !(eV > 0.0f)) return 0;
    const VECTOR3D& Wu = vxWorldShadow;
    const VECTOR3D& Wv = vyWorldShadow;
    const VECTOR3D shift = O + Wu * eU + Wv * eV;
    const float border = 3.0f / static_cast<float>(map->texture->Width());
    const VECTOR3D N = Wu.Cross(Wv);

    float intensity[4];
    CornerIntensities(layer, x, z, fade, intensity);
    VECTOR3D corners[4];
    Landscape::GetActualElementVerts(layer, x, z, corners);
    for (int c = 0; c < 4; ++c) {
        MapVertex& m = daMapVerts[c];
        const VECTOR3D rel = corners[c] + O;
        const VECTOR3D R(rel.x - vSphereCenter.x, rel.y, rel.z - vSphereCenter.z);
        const float d = R.Mag2() / (kLandElemSize * kLandElemSize);
        if (d > static_cast<float>(iFadeDistance) + 1.0f) {
            m.weight = 0;
            m.flags = kMapOutOfRange;
        } else {
            m.weight = d <= static_cast<float>(iFadeDistance) ? 1 : 0;
            const VECTOR3D C = rel - vBoundingClosest;
            m.flags = N.x * C.x + N.z * C.z < 0.0f ? kMapOutOfRange : 0u;
        }
        const VECTOR3D p = corners[c] + shift;
        m.u = Wu.Dot(p) / (2.0f * eU) + border;
        m.v = Wv.Dot(p) / (2.0f * eV) + border;
        if (m.u < 0.0f) m.flags |= kMapULow;
        if (m.u > 1.0f) m.flags |= kMapUHigh;
        if (m.v < 0.0f) m.flags |= kMapVLow;
        if (m.v > 1.0f) m.flags |= kMapVHigh;
    }

    const uint16_t elemFlags = layer->Elem(x, z)->m_wFlags;
    const float modulate = caster->NoAlphaShadow() ? 1.0f : caster->GetAlphaModulate();
    int touched = 0;
    for (int t = 0; t < 2; ++t) {
        if (elemFlags & kHoleMask[t]) continue;
        const int* tri = kTriangles[elemFlags & 0x1][t];
        const MapVertex &a = daMapVerts[tri[0]], &b = daMapVerts[tri[1]], &c = daMapVerts[tri[2]];
        if ((b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u) < 0.0f) continue;
        for (int k = 0; k < 3; ++k) {
            MapVertex& m = daMapVerts[tri[k]];
            if (m.flags & kMapTransformed) continue;
            Vertex_DST2Ex& v = out[tri[k]];
            TransformToViewAndClip(&v, corners[tri[k]]);
            const float alpha = intensity[tri[k]] * static_cast<float>(m.weight) * modulate * 255.0f;
            v.color.Set(0, 0, 0, static_cast<unsigned int>(std::max(0.0f, alpha)));
            m.flags |= kMapTransformed;
        }
        if ((a.flags & b.flags & c.flags & ~kMapTransformed) != 0) continue;
        touched = 1;
        if ((out[tri[0]].clip & out[tri[1]].clip & out[tri[2]].clip) != 0) continue;
        s_pCurrentTriangle = tri;
        RenderShadowPolygon(3);
    }
    if (!reCast && touched) {
        LayerShadow& record = LayerRecord(layer);
        record.elems.Add(LandElem{x, z});
    }
    if (touched) caster->SetRendered(true);
    return touched;
}
