// The light of a shadow, its map axes, and the caster's silhouette drawn into the map's render
// target with the vector-unit mesh renderer.
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Light/LightSource.h"
#include "Engine/Light/ShadowManager.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/Camera.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Render/VURenderer.h"
#include "Engine/Texture/Texture.h"
#include "Engine/World/ChildrenList.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"

namespace {

constexpr float kMaxExtent = 3.4028235e38f;

// The objects drawn into a caster's image after the caster: its actor's shadow-casting
// attachments with a model, then the shadow's children that still exist.
template <class Visit>
void ForEachDrawnObject(Shadow& s, Object* caster, Visit visit) {
    visit(caster);
    if (Actor* actor = caster->GetActor())
        for (int i = 0; i < actor->GetNumAttachedObjects(); ++i) {
            Object* a = actor->GetAttachedObject(i);
            if (a && a->GetModelID() != 0 && a->ShouldCastShadow()) visit(a);
        }
    for (int i = 0; i < s.children.Count(); ++i)
        if (Object* child = s.children[i].GetObject()) visit(child);
}

void AppendChildren(Shadow& s, Object* parent) {
    ChildrenListNode* list = g_pObjectManager ? g_pObjectManager->FindChildList(parent) : nullptr;
    if (!list) return;
    LinkManager& links = list->GetChildren();
    for (int i = 0; i < links.GetCount(); ++i) {
        Object* child = links.GetObject(i);
        if (child && child->GetModelID() != 0) s.children[s.children.Grow(1)].SetObject(child);
    }
}

}  // namespace

int Shadow::FindLightSource(Object* object) {
    VECTOR3D n;
    float intensity = 0.0f;
    LightSource* found = nullptr;
    // With no answer (no layer, no model) the previous direction stays.
    if (!g_pLand || !g_pLand->FindBrightestLightOnObject(object, n, intensity, &found)) return 1;
    light = found;
    if (found && !found->IsCastingShadow()) found->CastShadow(true);
    n.Normalize();
    if (n.y < 0.707f) {
        const float len = std::sqrt(n.x * n.x + 0.49984902f + n.z * n.z);
        n = VECTOR3D(n.x / len, 0.707f / len, n.z / len);
    }
    lightDirection = lightDirection + n * 0.5f;
    lightDirection.Normalize();
    return 1;
}

void Shadow::UpdateChilds(Object* object) {
    children.Clear();
    if (object->HasChildren()) AppendChildren(*this, object);
    if (Actor* actor = object->GetActor())
        for (int i = 0; i < actor->GetNumAttachedObjects(); ++i) {
            Object* a = actor->GetAttachedObject(i);
            if (a && a->ShouldCastShadow() && a->HasChildren()) AppendChildren(*this, a);
        }
    RecomputeShadowmap(true);
}

void Shadow::ComputeMapAxes(const Object* caster, VECTOR3D& u, VECTOR3D& v) const {
    const VECTOR3D& L = lightDirection;
    const VECTOR3D up = std::fabs(L.x) < 0.01f && std::fabs(L.z) < 0.01f ? caster->GetFrame().GetAxis(0)
                                                                         : VECTOR3D(-L.z, 0.0f, L.x);
    v = up.Cross(L);
    v.Normalize();
    u = L.Cross(v);
}

void Shadow::StoreMapAxes(const Object* caster) {
    ComputeMapAxes(caster, mapU, mapV);
    const Frame& f = caster->GetFrame();
    const float inv[3] = {f.invLength.x, f.invLength.y, f.invLength.z};
    float u[3], v[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = mapU.Dot(f.GetAxis(k)) * inv[k];
        v[k] = mapV.Dot(f.GetAxis(k)) * inv[k];
    }
    objectU = VECTOR3D(u[0], u[1], u[2]);
    objectV = VECTOR3D(v[0], v[1], v[2]);
}

void Shadow::AdjustExtentsForAttachments(Object* object, Object* caster) {
    VECTOR3D u, v;
    ComputeMapAxes(caster, u, v);
    SimpleFrame lightFrame;
    lightFrame.SetAxis(0, u);
    lightFrame.SetAxis(1, v);
    lightFrame.SetAxis(2, lightDirection * -1.0f);
    lightFrame.position = caster->GetFrame().position;
    Camera eye;
    eye.SetFromFrame(lightFrame);
    SimpleFrame F;
    F.SetMultiple(eye.viewTransform, object->GetFrame());
    const BoundingBox& box = object->GetBoundingBox();
    for (int c = 0; c < 8; ++c) {
        VECTOR3D p = box.corner;
        if (c & 1) p += box.edge[0];
        if (c & 2) p += box.edge[1];
        if (c & 4) p += box.edge[2];
        const VECTOR3D q = F.TransformPoint(p);
        map->minU = std::min(map->minU, q.x);
        map->maxU = std::max(map->maxU, q.x);
        map->minV = std::min(map->minV, q.y);
        map->maxV = std::max(map->maxV, q.y);
    }
    map->maxU = std::max(std::fabs(map->minU), map->maxU);
    map->minU = -map->maxU;
    map->maxV = std::max(std::fabs(map->minV), map->maxV);
    map->minV = -map->maxV;
    frames.Add(F);
}

int Shadow::CreateShadowMap(Object* object, RenderState& state) {
    StoreMapAxes(object);
    map->minU = map->minV = kMaxExtent;
    map->maxU = map->maxV = -kMaxExtent;
    frames.Empty();
    ForEachDrawnObject(*this, object, [&](Object* o) { AdjustExtentsForAttachments(o, object); });

    // A box flat along u or v has no image to draw (its projection is skipped too).
    if (!(map->maxU > 0.0f) || !(map->maxV > 0.0f)) return 1;
    Texture* t = map->texture;
    t->SetVersionState(1);
    // No room in GS memory: the image has no place to be drawn, and its projection is refused.
    if (!t->HardwareLock(0)) return 1;
    g_pRender->InitRenderTarget(t, 1);

    for (ERenderStates off : {RS_ALPHABLEND, RS_TEXTURE, RS_ZCHECK, RS_ZWRITE}) state.Set(off, false);
    for (ERenderStates on : {RS_ALPHATEST, RS_BLENDMODE, RS_ANTIALIAS}) state.Set(on, true);
    state.m_uiAlphaRef = 0;
    state.m_eAlphaTest = eAlphaAlways;
    state.m_eDstAlphaTest = eDstAlphaPassClear;
    state.m_eBlendMode = eBlendAlpha;
    g_pRender->SetRenderState(state);

    int frameIndex = 0;
    ForEachDrawnObject(*this, object, [&](Object* o) { RenderPolysOnShadowmap(o, object, 0, frameIndex); });

    t->HardwareUnlock(false);
    g_pRender->RestoreFromRenderTarget();

    state.m_eBlendMode = eBlendAlpha;
    state.Set(RS_ANTIALIAS, false);
    for (ERenderStates on : {RS_BLENDMODE, RS_ALPHABLEND, RS_ALPHAFROMTEXTURE, RS_TEXTURE, RS_ZCHECK})
        state.Set(on, true);
    g_pRender->SetRenderState(state);
    return 1;
}

void Shadow::RenderPolysOnShadowmap(Object* object, Object*, int, int& frameIndex) {
    if (frameIndex >= frames.Count()) return;
    SimpleFrame F = frames[frameIndex++];
    for (int c = 0; c < 3; ++c) {
        F.m[0][c] /= map->minU;
        F.m[1][c] /= map->minV;
        F.m[2][c] = 0.0f;
    }
    F.position.x /= map->minU;
    F.position.y /= map->minV;
    F.position.z = 1.0f;

    Model* model = object->GetModel(eIsAsync);
    if (!model || !model->IsValid()) {
        if (model) model->Release(0);
        return;
    }
    Model* source = g_pModeldb ? g_pModeldb->GetModelFromId(model->GetSourceModelID()) : nullptr;
    if (!source || !source->IsValid()) {
        if (source) source->Release(0);
        model->Release(0);
        return;
    }
    // The rendered-resource list takes the frame's reference itself.
    g_RenderedResources.AddResource(source);
    Actor* actor = object->GetActor();
    const VECTOR3D* positions = actor ? actor->GetActorSkin(true) : source->GetVertices();
    VBMesh* mesh =
        positions && source->HasVBMesh() ? source->GetVBMesh(actor ? actor->GetCurLod() : 0) : nullptr;
    if (mesh) {
        object->SetRendered(true);
        g_pRender->SendPacket(true, true);
        VURenderer& vu = g_vurVURenderer;
        const int w = map->texture->Width(), h = map->texture->Height();
        vu.InitRenderer(F, object, nullptr, eVURendererMesh);
        vu.SetScreenFogRenderTarget(g_GameState.GetFogParams(), w - 6, h - 6);
        vu.SetLighting(eModelLightingNone, nullptr, nullptr, nullptr, 1.1f);
        vu.UploadVBMesh(mesh, positions, 0);
        vu.EndCurrentMesh(false);
        vu.RenderMesh();
        source->ReleaseVBMesh(mesh);
    }
    source->Release(0);
    model->Release(0);
}
