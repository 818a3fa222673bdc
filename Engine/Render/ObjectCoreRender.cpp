// The main-processor way of drawing an object's polygons: vertices transformed once into the
// core renderer's scratch array, polygons culled, clipped, textured from the object's material
// lookup and drawn at once or held for the sorted translucent pass. Used for models without
// vertex-buffer meshes, continuous-LOD objects, the translucent groups of vertex-buffer meshes
// and screen-warp objects.
#include <cstdlib>

#include "Engine/Anim/Actor.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Data/LightingCache.h"
#include "Engine/Model/CLODObject.h"
#include "Engine/Model/Model.h"
#include "Engine/Render/CoreRenderer.h"
#include "Engine/Render/PolyClip.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Texture/LandMaterialLookup.h"
#include "Engine/Texture/Texture.h"
#include "Engine/World/Object.h"
#include "Engine/Render/ObjectRenderPass.h"

Object* PolygonIndexDepthCompare_pObj = nullptr;

namespace {

constexpr uint32_t kPlaneBits = 0x3F;
constexpr uint32_t kOneBitAlpha = 0x10000;

// The texture of a material as the object's lookup gives it (null: drawn untextured).
Texture* Resolve(int material) { return g_ObjMaterials.Get(material); }

float Cross(const Vertex_DST1* a, const Vertex_DST1* b, const Vertex_DST1* c) {
    return (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
}

// Any corner with a stored alpha below 127 (the half-intensity form of 255).
bool VertexTranslucent(Vertex_DST2Ex* const* v, int n) {
    unsigned int all = 0xFF;
    for (int i = 0; i < n; ++i) all &= (static_cast<unsigned int>(v[i]->color.a) * 2u) & 0xFFu;
    return all < 0xFE;
}

void SetUV(Vertex_DST1* v, const POLYGONUV& uv, int corner) {
    v->s = uv.m_afU[corner];
    v->t = uv.m_afV[corner];
}

// The texture the loops set last; they look again only when a polygon resolves to another.
struct TextureSwitch {
    Texture* last = nullptr;
    bool first = true;
    bool Changed(Texture* t) {
        if (!first && t == last) return false;
        first = false;
        last = t;
        return true;
    }
};

}  // namespace

void Object::DoCoreRender(VBMesh*, Model* model, ActiveLightList& lights, int vertexCount, bool clip,
                          bool acrossWater, bool clod, RenderState& state) {
    if (lights.iCount > 0 && CalculateLightingIfNeeded(lights) != 0) {
        g_ObjMaterials.Release();
        return;
    }
    SimpleFrame objectView;
    objectView.SetMultiple(g_pRender->GetWorldViewSF(), m_Frame);
    TransformVertices(objectView, clip, acrossWater, 0, vertexCount);
    if (clod)
        CLODRender();
    else
        RenderPolys(model, 0, model->GetNumPolygons(), clip, state, nullptr, nullptr);
    g_CoreRenderer.FreeTransformedVertexArray();
}

void Object::TransformVertices(const SimpleFrame& objectView, bool clip, bool, int first, int count) {
    Model* model = GetModel(eIsNotAsync);
    if (!model) return;
    if (!model->IsValid()) {
        model->Release(0);
        return;
    }
    const VECTOR3D* vertices = m_pActor ? m_pActor->GetActorSkin(false) : model->GetVertices();
    if (count < 0) count = m_pActor ? m_pActor->GetCurLodNumVerts() : model->GetNumVertices();
    VertexLighting* unit = m_LightingID ? g_Lighting.GetLighting(m_LightingID) : nullptr;
    const PackedColor* colours = unit && unit->IsValid() ? unit->GetLightingData(m_iCurLOD) : nullptr;
    // The array is indexed by model vertex, so it reaches the last vertex transformed.
    g_CoreRenderer.PrepTransformedVertexArray(first + count);
    if (vertices)
        g_CoreRenderer.TransformVertices(objectView, vertices, colours, clip, count, first,
                                         static_cast<int>(m_dwLightingFlags), m_fAlphaModulate);
    if (unit) unit->Release(0);
    model->Release(0);
}

void Object::RenderPolys(Model* model, int first, int count, bool clip, RenderState& state, const int* list,
                         POLYGONUV* uvs) {
    if (!g_pRender || count <= 0) return;
    if (!uvs && !model->HasPolygonUVs()) {
        model->Error("rendering on core has no texture UV's! (mark unique?)");
        model->NeedPolygonUVs(true);
    }
    if (!uvs) uvs = model->GetPolygonUVs();
    const POLYGON* polygons = model->GetPolygons();
    if (!polygons || !uvs) return;
    Vertex_DST2Ex* scratch = g_CoreRenderer.GetTransformedVertices();
    const int nv = g_CoreRenderer.GetCount();
    if (!scratch) return;

    const bool translucent = IsTranslucentForRender();
    const bool holdAllowed = !GetForceDontSortAlpha() && g_pRender->ShouldHoldAlphas();
    auto polygonAt = [&](int i) { return first + (list ? list[i] : i); };
    auto fits = [&](const POLYGON& p) {
        for (int j = 0; j < p.NumVertices(); ++j)
            if (p.m_awVertex[j] >= nv) return false;
        return true;
    };
    TextureSwitch sw;
    bool blend = false, hold = false;

    if (clip) {
        for (int i = 0; i < count; ++i) {
            const int pi = polygonAt(i);
            const POLYGON& p = polygons[pi];
            if (!fits(p)) continue;
            int n = p.NumVertices();
            Vertex_DST2Ex* v[kMaxClipVertices + 5];
            uint32_t outside = kPlaneBits;
            for (int j = 0; j < n; ++j) {
                v[j] = &scratch[p.m_awVertex[j]];
                outside &= v[j]->clip;
            }
            if (outside & kPlaneBits) continue;
            for (int j = 0; j < n; ++j) SetUV(v[j], uvs[pi], j);
            const bool vt = VertexTranslucent(v, n);
            n = ClipPolygon(v, n);
            if (n < 3) continue;
            if (!p.IsTwoSided() && Cross(v[0], v[1], v[2]) <= 0.0f) continue;
            Texture* t = Resolve(p.m_wMaterial);
            if (sw.Changed(t)) {
                blend = translucent || (t && t->IsTransparent());
                hold = holdAllowed && translucent;
                if (!hold) {
                    g_pRender->SetTexture(t, 0, false);
                    state.Set(RS_ALPHABLEND, blend);
                }
            }
            if (hold || (holdAllowed && vt)) {
                g_pRender->HoldAlphaPolygon(v, n, t);
                continue;
            }
            const bool once = !holdAllowed && vt && !blend;
            if (once) state.Set(RS_ALPHABLEND, true);
            g_pRender->SetRenderState(state);
            g_pRender->DeluxeRenderPolygon(v, n, t);
            if (once) state.Set(RS_ALPHABLEND, false);
        }
        return;
    }

    const bool unique = model->IsUnique();
    const bool objTrans = translucent || unique;
    const bool vertexAlpha = HasVertexAlpha() || unique;
    const bool detail = HasAnyDetailTextures() || unique;
    const bool twoSided = model->Has2Sided() || unique;
    const bool fourVertex = model->Has4Vertex() || unique;
    auto facing = [&](const POLYGON& p, Vertex_DST1* a, Vertex_DST1* b, Vertex_DST1* c) {
        if (twoSided && p.IsTwoSided()) return true;
        return Cross(a, b, c) > 0.0f;
    };

    if (!objTrans && !detail && !twoSided && !fourVertex) {
        // Opaque, one-sided triangles: the common case.
        for (int i = 0; i < count; ++i) {
            const int pi = polygonAt(i);
            const POLYGON& p = polygons[pi];
            if (!fits(p)) continue;
            Vertex_DST2Ex* v[3] = {&scratch[p.m_awVertex[0]], &scratch[p.m_awVertex[1]],
                                   &scratch[p.m_awVertex[2]]};
            if (Cross(v[0], v[1], v[2]) <= 0.0f) continue;
            Vertex_DST1 tri[3] = {*v[0], *v[1], *v[2]};
            for (int j = 0; j < 3; ++j) SetUV(&tri[j], uvs[pi], j);
            Texture* t = Resolve(p.m_wMaterial);
            if (sw.Changed(t)) {
                blend = t && (t->AlphaBits() != 0 || t->IsTransparent());
                g_pRender->SetTexture(t, 0, false);
                state.Set(RS_ALPHABLEND, blend);
                g_pRender->SetRenderState(state);
            }
            g_pRender->RenderPolygonFast(tri, 3);
        }
        state.Set(RS_ALPHABLEND, false);
        return;
    }

    if (!detail && !fourVertex && !vertexAlpha) {
        for (int i = 0; i < count; ++i) {
            const int pi = polygonAt(i);
            const POLYGON& p = polygons[pi];
            if (!fits(p)) continue;
            Vertex_DST2Ex* v[3] = {&scratch[p.m_awVertex[0]], &scratch[p.m_awVertex[1]],
                                   &scratch[p.m_awVertex[2]]};
            if (!facing(p, v[0], v[1], v[2])) continue;
            for (int j = 0; j < 3; ++j) SetUV(v[j], uvs[pi], j);
            Texture* t = Resolve(p.m_wMaterial);
            if (sw.Changed(t)) {
                blend = objTrans || (t && t->IsTransparent());
                hold = holdAllowed && objTrans;
                if (!hold) {
                    g_pRender->SetTexture(t, 0, false);
                    state.Set(RS_ALPHABLEND, blend);
                    g_pRender->SetRenderState(state);
                }
            }
            if (hold) {
                g_pRender->HoldAlphaPolygon(v, 3, t);
            } else {
                const Vertex_DST1 tri[3] = {*v[0], *v[1], *v[2]};
                g_pRender->RenderPolygonFast(tri, 3);
            }
        }
        state.Set(RS_ALPHABLEND, false);
        return;
    }

    const bool dontSort = GetForceDontSortAlpha();
    for (int i = 0; i < count; ++i) {
        const int pi = polygonAt(i);
        const POLYGON& p = polygons[pi];
        if (!fits(p)) continue;
        const int n = fourVertex && p.IsFourVertex() ? 4 : 3;
        Vertex_DST2Ex* v[4];
        for (int j = 0; j < n; ++j) v[j] = &scratch[p.m_awVertex[j]];
        if (!facing(p, v[0], v[1], v[2])) continue;
        for (int j = 0; j < n; ++j) SetUV(v[j], uvs[pi], j);
        const bool vt = VertexTranslucent(v, n);
        Texture* t = Resolve(p.m_wMaterial);
        if (sw.Changed(t)) {
            if (!objTrans) {
                g_pRender->SetTexture(t, 0, false);
                state.Set(RS_ALPHABLEND, false);
                blend = hold = false;
            } else {
                blend = true;
                hold = holdAllowed;
                if (!hold) {
                    g_pRender->SetTexture(t, 0, false);
                    state.Set(RS_ALPHABLEND, blend);
                    g_pRender->SetRenderState(state);
                }
            }
        }
        if (!dontSort && (hold || (objTrans && holdAllowed && vt))) {
            g_pRender->HoldAlphaPolygon(v, n, t);
            continue;
        }
        const bool blendNow = objTrans && (blend || vt);
        if (blendNow) {
            state.Set(RS_ALPHABLEND, true);
            g_pRender->SetRenderState(state);
        }
        if (detail)
            g_pRender->DeluxeRenderPolygon(v, n, t);
        else
            g_pRender->RenderPolygon(v, n);
        if (blendNow) state.Set(RS_ALPHABLEND, false);
    }
}

namespace {
// Sorted alpha polygons draw at once, without depth writes and with a low alpha reference; the
// held-alpha state comes back after them.
void SetAlphaSorting(RenderState& state, bool sorting) {
    g_pRender->EnableAlphaHolding(!sorting);
    state.m_uiAlphaRef = sorting ? 5 : 200;
    state.m_eAlphaTest = eAlphaGreater;
    state.m_eDstAlphaTest = eDstAlphaOff;
    state.Set(RS_ALPHATEST, !sorting);
    state.Set(RS_ZWRITE, !sorting);
}
}  // namespace

void Object::RenderVBAlpha(VBMesh* mesh, Model* model, const SimpleFrame& objectView, int vertexCount,
                           bool clip, bool acrossWater, RenderState& state) {
    g_CoreRenderer.PrepTransformedVertexArray(vertexCount);
    const bool sort = g_pRender->ShouldAlphaSortInObject() && mesh->iNumAlphaGroups == 1 && !clip;
    if (sort) SetAlphaSorting(state, true);
    g_pRender->SetRenderState(state);
    Output* out = g_Debug.GetOutput();
    for (int g = 0; g < mesh->iNumAlphaGroups; ++g) {
        AlphaRenderGroup& group = mesh->pAlphaGroups[g];
        Texture* t = Resolve(group.iMaterial);
        const uint32_t depth = t ? t->AlphaBits() : 0;
        if (depth == 0) {
            if (out) out->Error("PS2 Optimized Alpha group without any alpha in the texture; re-optimize!!");
            continue;
        }
        if (depth == kOneBitAlpha && out)
            out->Error("PS2 Optimized Alpha group has 1 bit alpha in the texture; re-optimize!!");
        for (int r = 0; r < group.iNumRanges; ++r)
            TransformVertices(objectView, clip, acrossWater, group.pRanges[r].first, group.pRanges[r].count);
        if (sort && group.iNumPolygons > 1) {
            PolygonIndexDepthCompare_pObj = this;
            std::qsort(group.pPolygons, static_cast<size_t>(group.iNumPolygons), sizeof(int32_t),
                       &Object::PolygonIndexDepthCompare);
            PolygonIndexDepthCompare_pObj = nullptr;
        }
        RenderPolys(model, 0, group.iNumPolygons, clip, state, group.pPolygons, model->GetAlternativeUVs());
    }
    if (sort) {
        SetAlphaSorting(state, false);
        g_pRender->SetRenderState(state);
    }
    g_CoreRenderer.FreeTransformedVertexArray();
}

// Farthest first. Equal sums fall back to the polygon index, so the order is a consistent one
// for the sort and two polygons never compare as equal.
int Object::PolygonIndexDepthCompare(const void* a, const void* b) {
    const int ia = *static_cast<const int32_t*>(a), ib = *static_cast<const int32_t*>(b);
    Object* o = PolygonIndexDepthCompare_pObj;
    Model* model = o ? o->GetModel(eIsAsync) : nullptr;
    float sa = 0.0f, sb = 0.0f;
    if (model && model->IsValid()) {
        const POLYGON* p = model->GetPolygons();
        const Vertex_DST2Ex* v = g_CoreRenderer.GetTransformedVertices();
        for (int j = 0; j < 3; ++j) {
            sa += v[p[ia].m_awVertex[j]].q;
            sb += v[p[ib].m_awVertex[j]].q;
        }
    }
    if (model) model->Release(0);
    if (sa != sb) return sa < sb ? -1 : 1;
    // Equal sums go by polygon index: an answer of 1 both ways is no order, and qsort may step
    // outside the array under one.
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

void Object::CLODRender() {
    Model* model = GetModel(eIsNotAsync);
    if (!model) return;
    if (!model->IsValid() || !m_pCLOD || !g_pRender) {
        model->Release(0);
        return;
    }
    const int limit = model->GetNumPolygons();
    CLODObject& clod = *m_pCLOD;
    const int entries = clod.NumPolygons();
    int i = clod.FindIndex(0);
    if (i < 0 || clod.Index(i) != 0) ++i;
    Vertex_DST2Ex* scratch = g_CoreRenderer.GetTransformedVertices();
    const int nv = g_CoreRenderer.GetCount();
    for (; scratch && i < entries && clod.Index(i) < limit; ++i) {
        const POLYGON& p = clod.Polygon(i);
        int n = p.NumVertices();
        Vertex_DST2Ex* v[kMaxClipVertices + 5];
        uint32_t outside = kPlaneBits;
        bool inside = true;
        for (int j = 0; j < n; ++j) {
            if (p.m_awVertex[j] >= nv) inside = false;
            if (!inside) break;
            v[j] = &scratch[p.m_awVertex[j]];
            outside &= v[j]->clip;
        }
        if (!inside || (outside & kPlaneBits)) continue;
        const bool vt = VertexTranslucent(v, n);
        n = ClipPolygon(v, n);
        if (n < 3) continue;
        if (!p.IsTwoSided() && Cross(v[0], v[1], v[2]) < 0.0f) continue;
        Texture* t = Resolve(p.m_wMaterial);
        if ((t && t->AlphaBits() > kOneBitAlpha) || vt) {
            if (g_pRender->ShouldHoldAlphas()) {
                g_pRender->HoldAlphaPolygon(v, n, t);
                continue;
            }
            if (vt) g_pRender->SetRenderState(RenderState(RS_BLEND));
        }
        g_pRender->DeluxeRenderPolygon(v, n, t);
    }
    model->Release(0);
}
