// The object render pass: one object drawn for one frame. It gathers the object's lights, fills
// the material lookup, sets the render state from the object's lighting and blending mode and
// sends the model down one of three roads: the instance renderer, the vector-unit mesh renderer
// (with the translucent groups on the main processor), or the main-processor polygon path.
#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/LightingCache.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/InstanceRenderer.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Render/VBMeshRenderer.h"
#include "Engine/Texture/LandMaterialLookup.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/Render/ObjectRenderPass.h"

Model* g_pCurrentModel = nullptr;
LandMaterialLookup g_ObjMaterials;

namespace {

// One light list for every object drawn; emptied by each draw before it gathers.
ActiveLightList s_ObjectLights;

constexpr unsigned int kLayerLit = 0x3;
constexpr unsigned int kSpecular = 0x8;
constexpr unsigned int kAdditive = 0x10;
constexpr unsigned int kMultiply = 0x20;
constexpr unsigned int kCoreLit = 0x100;
constexpr unsigned int kSubtractive = 0x200;
constexpr unsigned int kBlendBits = kAdditive | kMultiply | kSubtractive;

EModelLighting LightingModeOf(const Object* o) { return static_cast<EModelLighting>(o->GetLightingMode()); }
const Normal* NormalsOf(const Object* o) { return const_cast<Object*>(o)->GetVertexNormals(); }
DataUnit* LightingUnit(DataUnitID id) { return g_Lighting.GetLighting(id); }
const PackedColor* LightingColours(DataUnit* unit, int lod, int* count) {
    auto* l = static_cast<VertexLighting*>(unit);
    *count = l->GetNumColors(lod);
    return l->GetLightingData(lod);
}

// What the vector-unit mesh renderer reads from objects.
void InstallObjectAccess() {
    VBMeshObjectAccess& a = g_VBMeshObjectAccess;
    a.lightingMode = &LightingModeOf;
    a.vertexNormals = &NormalsOf;
    a.getLighting = &LightingUnit;
    a.lightingData = &LightingColours;
}

// Filled before any frame: the mesh renderer can be handed an object without the object pass
// (a character's own draw), and must light it the same as when the pass has run.
const bool s_bObjectAccessInstalled = (InstallObjectAccess(), true);

void FireRender(Object* o) {
    if (CallBack* c = o->GetCallBackManager().Get(eCallBackRender)) c->DoRenderCallBack();
}

// The blending of an object's lighting flags: multiply, additive, subtractive, else alpha.
EBlendMode BlendModeOf(unsigned int lightingFlags) {
    switch (lightingFlags & kBlendBits) {
        case kMultiply:
            return eBlendModulate;
        case kAdditive:
            return eBlendAdditive;
        case kSubtractive:
            return eBlendSubtractive;
        default:
            return eBlendAlpha;
    }
}

// The mesh groups (bits 0 to 31) of the parts the actor hides at its current level of detail.
unsigned int HiddenPartGroups(const Actor& actor, Character& ch) {
    unsigned int hidden = 0;
    const int lod = actor.GetCurLod();
    for (int c = 0; c < ch.GetNumChannels(); ++c)
        if (ch.DoesChannelHavePart(c) && ch.IsLODValidForPart(c, lod) && !actor.IsPartVisible(c)) {
            const int group = ch.GetPartLodGroup(c, lod);
            if (group >= 0 && group < 32) hidden |= 1u << group;
        }
    return hidden;
}

}  // namespace

bool FillObjectMaterials(const MaterialTable* table) {
    g_ObjMaterials.SetUp(table);
    bool ready = true;
    for (int i = 0; table && i < table->Size(); ++i)
        if (!g_ObjMaterials.Get(i) && table->GetTextureId(i) != 0) ready = false;
    if (!ready) g_ObjMaterials.Release();
    return ready;
}

MaterialLookup ObjectMaterialView() {
    MaterialLookup view;
    view.ppTextures = g_ObjMaterials.m_daTextures.Count() > 0 ? &g_ObjMaterials.m_daTextures[0] : nullptr;
    view.pUVAnimWaveform = g_ObjMaterials.m_pWaveform;
    return view;
}

ActiveLightList& ObjectLightList() { return s_ObjectLights; }

const MaterialTable* Object::GetMaterialTable() { return m_MaterialAnims.GetMaterialTable(); }

void Object::ComputeRenderCacheFlags() {
    if (m_ModelID == 0) {
        m_dwFlags2 |= kRenderCacheFlags;
        return;
    }
    Model* model = GetModel(eIsAsync);
    if (!model || !model->IsValid()) {
        if (model) model->Release(0);
        return;
    }
    m_dwFlags2 = (m_dwFlags2 | kRenderCacheFlags) & ~(kTextureAlpha | kAllAlpha | kDetailTextures);
    bool allAlpha = true, pending = false;
    for (int i = 0; i < m_MaterialAnims.Size(); ++i) {
        Texture* t = g_Texturedb.GetTextureFromId(m_MaterialAnims.GetTextureId(i));
        if (!t) continue;
        if (t->IsValid()) {
            if (t->HasDetailTexture()) m_dwFlags2 |= kDetailTextures;
            if (((t->GetFlags() >> 16) & 0xF) > 1)
                m_dwFlags2 |= kTextureAlpha;
            else
                allAlpha = false;
        } else {
            pending = true;
        }
        t->Release(0);
    }
    SetBit(m_dwFlags2, kAllAlpha, allAlpha);
    if (pending) m_dwFlags2 &= ~kRenderCacheFlags;
    model->Release(0);
}

bool Object::IsTranslucentForRender() {
    if (g_pRender && g_pRender->IsSetWireFrame()) return false;
    if (!HasRenderCacheFlags()) ComputeRenderCacheFlags();
    return HasAnyAlpha() || m_fAlphaModulate < 0.99f || IsDistanceCullFading();
}

int Object::Render(bool acrossWater, RenderState& state, InstanceRenderData* collect) {
    InstallObjectAccess();
    // 1. The model: the batch's, or the object's own when it is loaded.
    Model* model = g_pCurrentModel;
    if (model) {
        model->AddReference();
    } else {
        model = GetModel(eIsAsync);
        if (!model || !model->IsValid()) {
            DoFadeIn();
            if (model) model->Release(0);
            return 0;
        }
    }

    // 2.-4. Lights, their directional count, clipping.
    ActiveLightList& lights = s_ObjectLights;
    lights.Shrink();
    if (m_dwLightingFlags & kLayerLit) {
        GetLayerLights(lights, !model->HasVBMesh());
        if (lights.iCount == 0 && m_LightingID == 0) {
            model->Error("should be set to lighting type NONE");
            m_dwLightingFlags = 0;
        }
    }
    int directional = 0;
    for (int i = 0; i < lights.iCount; ++i)
        if (lights.aLights[i].iType == 1) ++directional;
    const bool clip = NeedsClipping();

    // 5. Collecting for instances instead of drawing.
    if (collect && !clip && directional == lights.iCount && (lights.iCount > 0 || m_dwLightingFlags == 0)) {
        m_fAlphaModulate = 1.0f;
        FadeInDone();
        SetRendered(true);
        FireRender(this);
        collect->AppendFrame(m_Frame);
        if (m_dwLightingFlags != 0 && !(m_dwLightingFlags & kCoreLit)) collect->AppendLight(lights);
        model->Release(0);
        return 0;
    }

    // 6.-7. Paths; material animation.
    const bool clod = m_pCLOD != nullptr;
    const bool vertexBuffer = !clod && model->HasVBMesh();
    const bool instanced = m_pInstances != nullptr;
    m_MaterialAnims.Animate(g_GameState.GetTimeStep());

    // 8. Materials, unless the batch filled them for the whole run.
    bool ownLookup = false;
    if (g_ObjMaterials.m_pTable == nullptr) {
        ownLookup = true;
        if (!FillObjectMaterials(GetMaterialTable())) {
            model->Release(0);  // every exit gives the model back
            return 0;
        }
    }

    // 9.-10. Drawn this frame; the state from the lighting and blending mode.
    if (g_pRender) g_pRender->SetHoldInAcrossWater(acrossWater);
    SetRendered(true);
    FireRender(this);
    state.Set(RS_FOG, !IsFogOff());
    state.Set(RS_TEXTUREWRAP, model->IsTextureWrapped());
    state.Set(RS_SPECULAR, (m_dwLightingFlags & kSpecular) != 0);
    const bool translucent = IsTranslucentForRender();
    state.m_uiAlphaRef = translucent ? 5u : 200u;
    state.Set(RS_ALPHATEST, !translucent);
    state.m_eAlphaTest = eAlphaGreater;
    state.m_eDstAlphaTest = eDstAlphaOff;
    state.m_eBlendMode = BlendModeOf(m_dwLightingFlags);
    state.Set(RS_BLENDMODE, true);
    state.Set(RS_ZBIAS, IsZBiasSet());
    if (g_pRender) g_pRender->SetRenderState(state);

    // 11.-13. Mesh, vertex count, where the colours are made, the fade-in.
    VBMesh* mesh = nullptr;
    int vertexCount = model->GetNumVertices();
    if (m_pActor) {
        vertexCount = m_pActor->GetCurLodNumVerts();
        if (model->HasVBMesh()) mesh = model->GetVBMesh(m_pActor->GetCurLod());
    } else if (model->HasVBMesh()) {
        mesh = model->GetVBMesh(0);
    }
    const bool coreLit =
        (m_dwLightingFlags & (kSpecular | kCoreLit)) != 0 || (mesh && mesh->iNumAlphaGroups > 0);
    if (!coreLit && (instanced || vertexBuffer)) {
        if (DoingFadeIn()) FadeIn();
    } else {
        m_fAlphaModulate = 1.0f;
        FadeInDone();
    }

    int result = 0;
    MaterialLookup materials = ObjectMaterialView();
    const SimpleFrame& worldView = g_pRender ? g_pRender->GetWorldViewSF() : SimpleFrame::Identity;
    if (!g_pRender) {
        // Nothing to draw with.
    } else if (instanced && mesh) {
        if ((m_dwLightingFlags & kCoreLit) && lights.iCount > 0 && CalculateLightingIfNeeded(lights) != 0)
            result = -5;
        if (result == 0) {
            VertexLighting* unit = m_LightingID ? g_Lighting.GetLighting(m_LightingID) : nullptr;
            const PackedColor* colours = unit && unit->IsValid() ? unit->GetLightingData(m_iCurLOD) : nullptr;
            g_InstanceRenderer.RenderInstanceMesh(
                mesh, m_pInstances, worldView, g_GameState.GetFogParams(), LightingModeOf(this), lights,
                model->GetVertices(), colours, GetVertexNormals(), m_fCullDistance, translucent,
                m_fAlphaModulate, &materials, model->GetBoundingBox(), clip, this, state);
            if (unit) unit->Release(0);
        }
    } else if (vertexBuffer && mesh) {
        if (coreLit && lights.iCount > 0) {
            if (CalculateLightingIfNeeded(lights) != 0)
                result = -5;
            else
                lights.Shrink();
        }
        if (result == 0) {
            const VECTOR3D* vertices = m_pActor ? m_pActor->GetActorSkin(false) : model->GetVertices();
            const unsigned int hidden = m_pActor && model->Type() == eGeometryCharacter
                                            ? HiddenPartGroups(*m_pActor, *static_cast<Character*>(model))
                                            : 0u;
            SimpleFrame objectView;
            objectView.SetMultiple(worldView, m_Frame);
            g_VBMeshRenderer.RenderVBMesh(mesh, objectView, g_GameState.GetFogParams(), clip, !coreLit,
                                          lights, vertices, translucent, &materials, this, vertexCount, state,
                                          hidden);
            if (mesh->iNumAlphaGroups > 0)
                RenderVBAlpha(mesh, model, objectView, vertexCount, clip, acrossWater, state);
        }
    } else {
        DoCoreRender(mesh, model, lights, vertexCount, clip, acrossWater, clod, state);
    }

    // 15.-17. The lookup this draw filled, the overlays, the model.
    if (ownLookup) g_ObjMaterials.Release();
    if (result == 0 && g_pRender) RenderDebugOverlays(lights, coreLit);
    model->Release(0);
    return result;
}

int Object::RenderFromQFL(RenderState& state, bool holdAlphas) {
    if (g_pRender) g_pRender->EnableAlphaHolding(holdAlphas);
    if (g_pDisplay) g_pDisplay->UpdateCameraIfNeeded();
    if (m_ModelID != 0 && ShouldRender(false)) {
        if (Model* model = GetModel(eIsAsync)) {
            g_RenderedResources.AddResource(model);  // the frame's own reference
            Render(false, state, nullptr);
            model->Release(0);
        }
    }
    if (g_pRender && holdAlphas) g_pRender->EnableAlphaHolding(false);
    return 0;
}
