// Drawing an object other than through its normal pass: screen-warp objects over the copy of the
// finished picture, and the developer overlays drawn after an object (bounds, leaf bounds, light
// counts, vertex normals).
#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Data/LightingCache.h"
#include "Engine/Math/CompressedNormal.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Render/CoreRenderer.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Render/VUMeshTypes.h"
#include "Engine/Texture/LandMaterialLookup.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Engine/Render/ObjectRenderPass.h"

extern DataUnitID duScreenWarpTexture;

namespace {

PackedColor Colour(int r, int g, int b) {
    PackedColor c;
    c.Set(r, g, b, 255);
    return c;
}

bool Flag(int f) { return g_pDebugFlags->GetState(f) != 0; }

void Line(const VECTOR3D& a, const VECTOR3D& b) {
    const VECTOR3D ends[2] = {a, b};
    const PackedColor colours[2] = {Colour(0, 0, 255), Colour(255, 255, 0)};
    g_pCoreRenderer->RenderLine(ends, colours);
}

constexpr uint64_t kTextureFunctionMask = 3ull << 35;

}  // namespace

int Object::RenderSpecial(RenderState& state) {
    if (!IsModelSetUp() || !IsVisible() || !g_pRender || !g_pDisplay) return 0;
    Model* model = GetModel(eIsAsync);
    if (!model) return 0;
    if (!model->IsValid()) {
        model->Release(0);
        return 0;
    }
    UpdateWorldSpaceBoundingSphere();
    unsigned int planes = 0;
    const bool clip =
        g_pDisplay->GetWorldSpaceGuardFrustum().SphereIsOutside(m_Sphere, planes) || planes != 0;
    SetRendered(true);
    const int nv = model->GetNumVertices();
    g_CoreRenderer.PrepTransformedVertexArray(nv);
    SimpleFrame objectView;
    objectView.SetMultiple(g_pRender->GetWorldViewSF(), m_Frame);

    PackedColor colour;
    colour.Set(127, 127, 127, 127);  // white at half intensity
    VertexLighting* unit = m_LightingID ? g_Lighting.GetLighting(m_LightingID) : nullptr;
    if (unit && unit->IsValid())
        if (const PackedColor* c = unit->GetLightingData(m_iCurLOD)) colour = c[0];
    g_CoreRenderer.TransformVerticesSpecial(objectView, model->GetVertices(), colour, clip, nv, 0);

    // Screen-space texture coordinates into the model itself.
    if (!model->HasPolygonUVs()) model->NeedPolygonUVs(true);
    POLYGONUV* uvs = model->GetPolygonUVs();
    const POLYGON* polygons = model->GetPolygons();
    Vertex_DST2Ex* v = g_CoreRenderer.GetTransformedVertices();
    const float w = static_cast<float>(g_pDisplay->GetWidth()),
                h = static_cast<float>(g_pDisplay->GetHeight());
    for (int p = 0; uvs && polygons && v && p < model->GetNumPolygons(); ++p)
        for (int j = 0; j < 3; ++j) {
            const int k = polygons[p].m_awVertex[j];
            if (k >= nv) continue;
            Vertex_DST2Ex& e = v[k];
            uvs[p].m_afU[j] = (e.x - (2048.0f - w / 2.0f)) / w;
            uvs[p].m_afV[j] = (e.y - g_pDisplay->GetWindowTop()) / h;
            e.q = 1.0f;
        }
    if (CallBack* c = m_CallBacks.Get(eCallBackUV)) c->DoUVCallBack();

    Texture* warp = g_Texturedb.GetTextureFromId(duScreenWarpTexture);
    if (warp) {
        uint64_t* tex0 = warp->GetRegisterTex0();
        const bool white = colour.r == 127 && colour.g == 127 && colour.b == 127;
        *tex0 = (*tex0 & ~kTextureFunctionMask) | (white ? (1ull << 35) : 0ull);
        MaterialTable& table = model->GetMaterials();
        if (table.Size() > 0 && (table.GetTextureId(0) == 0 || (table.GetTextureId(0) >> 16) != 0))
            table.SetTexture(0, warp->GetID());
    }

    bool ownLookup = false, ready = true;
    if (g_ObjMaterials.m_pTable == nullptr) {
        ownLookup = true;
        ready = FillObjectMaterials(GetMaterialTable());
    }
    if (ready) {
        g_pRender->SetPolyClipInterpFunc(ePolyClipDST1Linear);
        RenderPolys(model, 0, model->GetNumPolygons(), clip, state, nullptr, nullptr);
        g_pRender->SetPolyClipInterpFunc(ePolyClipDST1);
    }
    if (ownLookup) g_ObjMaterials.Release();
    if (warp) warp->Release(0);
    g_CoreRenderer.FreeTransformedVertexArray();
    if (unit) unit->Release(0);
    model->Release(0);
    return 0;
}

void Object::RenderLeafBounding(PackedColor colour) {
    if (m_pInstances) return;
    const float scale = m_Frame.invLength.x != 0.0f ? 1.0f / m_Frame.invLength.x : 0.0f;
    bool any = false;
    if (m_pActor) {
        if (Character* c = m_pActor->GetCharacter(0)) {
            if (c->IsValid()) {
                for (int i = 0; i < c->GetNumBoundingSpheres(); ++i) {
                    const CharacterBoundingSphere& s = c->GetBoundingSphere(i);
                    if (s.firstChild != 0 || s.node < 0 || s.node >= c->GetNumNodes()) continue;
                    any = true;
                    const VECTOR3D at =
                        m_Frame.TransformPoint(m_pActor->GetNodeRecord(s.node).frame.position);
                    g_pCoreRenderer->RenderSphere(at, scale * s.radius, colour);
                }
            }
            c->Release(0);
        }
    } else if (Model* m = GetModel(eIsNotAsync)) {
        if (m->IsValid() && m->Type() == eGeometryStatic) {
            auto* s = static_cast<StaticModel*>(m);
            const BTreeChildren* children = s->GetChildren();
            for (int i = 0; children && i < s->GetNumNodes(); ++i) {
                if (children[i].first != 0) continue;
                if (s->GetNodeType() == eBTreeSpheres && s->GetSpheres()) {
                    any = true;
                    const BoundingSphere& b = s->GetSpheres()[i];
                    g_pCoreRenderer->RenderSphere(m_Frame.TransformPoint(b.center), b.radius * scale, colour);
                } else if (s->GetBoxNodes()) {
                    any = true;
                    const BTreeBoxNode& n = s->GetBoxNodes()[i];
                    const VECTOR3D edges[3] = {m_Frame.RotateVector(n.box.edge[0]),
                                               m_Frame.RotateVector(n.box.edge[1]),
                                               m_Frame.RotateVector(n.box.edge[2])};
                    g_pCoreRenderer->RenderBox(m_Frame.TransformPoint(n.box.corner), edges,
                                               n.iCount > 0 ? Colour(255, 0, 255) : colour);
                }
            }
        }
        m->Release(0);
    }
    if (!any) {
        const BoundingBox& b = GetWorldSpaceBoundingBox();
        g_pCoreRenderer->RenderBox(b.corner, b.edge, Colour(0, 0, 255));
    }
}

void Object::RenderDebugOverlays(const ActiveLightList& lights, bool coreLit) {
    const PackedColor blue = Colour(0, 0, 255);
    if (Flag(DEBUGFLAG_DISPLAY_BOUNDING_SPHERE)) {
        const BoundingSphere s = m_pActor ? GetWorldAnimatedSphere() : GetWorldSpaceBSphere();
        g_pCoreRenderer->RenderSphere(s.center, s.radius, blue);
        for (int k = 0; k < 3; ++k)
            Line(s.center, s.center + m_Frame.GetAxis(k) * (m_Frame.invLength[k] * 204.8f));
    } else if (Flag(DEBUGFLAG_DISPLAY_BOUNDING_BOX)) {
        const BoundingBox& b = GetWorldSpaceBoundingBox();
        g_pCoreRenderer->RenderBox(b.corner, b.edge, blue);
    } else if (Flag(DEBUGFLAG_DISPLAY_LEAF_BOUNDING)) {
        RenderLeafBounding(Colour(255, 255, 0));
    } else if (Flag(DEBUGFLAG_DISPLAY_CLOTH_SPHERES)) {
        // Cloth models carry no collision nodes yet: nothing to show.
    } else if (Flag(DEBUGFLAG_DISPLAY_NUM_LIGHTS)) {
        const bool mainProcessor = m_pInstances ? (m_dwLightingFlags & 0x100) != 0 : coreLit;
        const PackedColor c = mainProcessor         ? Colour(255, 255, 255)
                              : GetUniqueLighting() ? blue
                                                    : Colour(0, 255, 0);
        const VECTOR3D centre = GetWorldSpaceBSphere().center;
        if (ObjectDebugOutput* out = g_Debug.GetObjectDebugOutput())
            out->DrawPolyCount(lights.iCount, centre, c);
        for (int i = 1; i < lights.iCount && i < ActiveLightList::kMaxLights; ++i)
            Line(centre, lights.aLights[i].vWorldPosition);
    } else if (Flag(DEBUGFLAG_DISPLAY_VERTEX_NORMALS)) {
        Model* m = GetModel(eIsAsync);
        if (!m) return;
        const Normal* normals = m->IsValid() ? GetVertexNormals() : nullptr;
        const VECTOR3D* vertices = m_pActor ? m_pActor->GetActorSkin(false) : m->GetVertices();
        for (int i = 0; normals && vertices && i < m->GetNumVertices(); ++i) {
            const VECTOR3D at = m_Frame.TransformPoint(vertices[i]);
            const VECTOR3D n(CompressedNormal::ToFloat(normals[i].x), CompressedNormal::ToFloat(normals[i].y),
                             CompressedNormal::ToFloat(normals[i].z));
            Line(at, at + m_Frame.RotateVector(n) * 128.0f);
        }
        m->Release(0);
    }
}
