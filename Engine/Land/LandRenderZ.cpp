// The world render pass: what the camera sees through the visibility graph (or, on the older path,
// the camera layer's visibility set), drawn as layers, objects by model, shadows, held translucent
// objects and water, in that order; which objects run and detect as visible; which objects'
// data is prefetched because they are just out of sight. Also the layer drawing and the
// prefetch of a layer's visibility set.
#include "Engine/Land/LandRenderZ.h"

#include <cstdio>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Land/EngineVisGraph.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Camera.h"
#include "Engine/Model/Model.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/ObjectRenderPass.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Include/FileIO_PSX2.h"
#include "Include/Timer.h"

namespace {

constexpr int kDebugUseVisGraphRenderer = 120;
constexpr int kDebugLimitSceneGraph = 121;
constexpr float kNearRadius = 40960.0f;

bool Flag(int f) { return g_pDebugFlags->GetState(f) != 0; }
uint32_t Pass() { return static_cast<uint32_t>(g_GameState.GetRenderCounter()); }

// Puts an object on the visible lists once per frame.
void MarkVisible(Object* o) {
    const uint32_t counter = g_GameState.GetVisibleObjectCounter();
    if (o->GetVisiblePassStamp() == counter) return;
    o->SetVisiblePassStamp(counter);
    g_pObjectManager->AddVisibleObject(o);
    o->MarkParticleSystemInVisSet();
}

LayerRenderStruct g_LayerRenderStruct;

}  // namespace

// ---- layer drawing -----------------------------------------------------------------------------

void Layer::RenderTexturedAreas(RenderState& state, LayerRenderStruct&) {
    if (m_SplatBaseTextureID == 0) return;
    BuildSplatChunk(false);
    if (!m_bSplatsBuilt || !HasSplats()) return;
    m_uSplatFrame = Pass();
    g_SplatMaterialLookup.SetUp(&m_Materials);
    if (!g_SplatMaterialLookup.TakeAll()) {
        g_SplatMaterialLookup.Release();
        return;
    }
    for (int i = 0; m_pSplats && i < m_pSplats->m_nChunks; ++i) RenderSplat(m_pSplats->m_daChunks[i], state);
    g_SplatMaterialLookup.Release();
    // The layer just drawn goes to the most recently drawn end of the ring.
    m_linkActiveSplats.Unlink();
    m_linkActiveSplats.InsertAfter(s_linkAllActiveSplats.prev);
}

void Layer::AddObjectsToRunVisibleList() {
    for (LayerLinkNode* n = m_pObjectList; n; n = n->m_pNext) MarkVisible(n->m_pObject);
}

void Layer::AddObjectsToRenderList(RenderObjectsByModel& list, const RECT*) {
    for (LayerLinkNode* n = m_pObjectList; n; n = n->m_pNext) {
        MarkVisible(n->m_pObject);
        list.AddObject(n->m_pObject);
    }
}

void Layer::ComputeHasProceduralVerts() {
    if (m_dwFlags & 0x40000) return;
    m_dwFlags = (m_dwFlags | 0x40000) & ~0x180000u;
    if (m_eType == eLayerWater) m_dwFlags |= 0x100000;
    if (!m_pLand) return;
    for (int x = 0; x <= m_iWidth; ++x)
        for (int z = 0; z <= m_iHeight; ++z) {
            const uint16_t f = VertFlag(x, z);
            if (f & kVertNoSlot) continue;
            const uint32_t slot = m_pLand->GetTextureSlot(f & 0xFF).m_dwFlags;
            if (slot & 0xE) m_dwFlags |= 0x80000;
            if (slot & 0x10) {
                m_dwFlags |= 0x180000;
                return;
            }
        }
}

void Layer::SetupSplatsFromTalvoEx(int baseTextureID, const RECT& texels, int size) {
    m_SplatBaseTextureID = static_cast<DataUnitID>(baseTextureID);
    m_rcSplatBaseTexels = texels;
    m_iSplatBaseTextureSize = size;
    FreeSplatHints();
    FreeSplats();
}

// ---- prefetch --------------------------------------------------------------------------------

int Layer::Prefetch() {
    int result = 3;
    const float reach = g_GameState.GetViewDepth() * kLandElemSize;
    const VECTOR3D cam = camera.position;
    for (LayerLinkNode* n = m_pObjectList; n; n = n->m_pNext) {
        Object* o = n->m_pObject;
        if (!o->HasModel() || !o->IsVisible()) continue;
        const BoundingSphere s = o->GetWorldSpaceBSphere();
        const float r = o->GetCullDistance() < reach ? o->GetCullDistance() : reach;
        const VECTOR3D d = cam - s.center;
        if (d.Dot(d) < (r + s.radius) * (r + s.radius) && o->Prefetch(0) == 2) result = 2;
    }
    for (const LayerSplatHint& h : m_daSplatHints)
        for (int i = 0; i < h.m_nTextureIDs; ++i)
            if (g_Texturedb.Prefetch(h.m_aTextureIDs[i], 0, ePrefetchLeave, true) == 2) result = 2;
    if (g_Texturedb.Prefetch(m_SplatBaseTextureID, 0, ePrefetchLeave, true) == 2) result = 2;
    return result;
}

int Landscape::PrefetchVisSet(Layer* layer) {
    ServiceTrace::Record("Landscape::PrefetchVisSet");
    Output* out = g_Debug.GetOutput();
    if (out) out->Debug("Prefetching all objects, textures and splats within the visibility set...");
    g_mlMaterials.SetUp(&m_LandMaterials);
    m_pMaterialLookup = &g_mlMaterials;
    int result = 3;
    const int n = layer ? layer->GetVisibilitySet().Count() : 0;
    for (int k = 0; k < n; ++k) {
        if (g_pEngineInterface)
            g_pEngineInterface->UpdateLoadingProgress(
                eProgressPendingData, static_cast<float>(0.25 + 0.15 * k / static_cast<double>(n)));
        Layer* c = GetLayer(layer->GetVisibilitySet()[k]);
        if (!c) continue;
        if (c->Prefetch() == 2) result = 2;
        c->BuildSplatChunk(false);
        if (!c->SplatsBuilt()) result = 2;
        Layer::sm_fSplatsBuiltThisFrame = 0;
    }
    g_mlMaterials.Release();
    m_pMaterialLookup = nullptr;
    if (out) out->Debug("done!");
    return result;
}

int Landscape::PrebuildVisSetSplats(Layer* layer) {
    ServiceTrace::Record("Landscape::PrebuildVisSetSplats");
    Output* out = g_Debug.GetOutput();
    if (out) out->Debug("Prebuilding all splats within the visibility set...");
    g_mlMaterials.SetUp(&m_LandMaterials);
    m_pMaterialLookup = &g_mlMaterials;
    int result = 3;
    const int n = layer ? layer->GetVisibilitySet().Count() : 0;
    for (int k = 0; k < n; ++k) {
        Layer* c = GetLayer(layer->GetVisibilitySet()[k]);
        if (!c) continue;
        c->BuildSplatChunk(false);
        if (!c->SplatsBuilt()) result = 2;
        Layer::sm_fSplatsBuiltThisFrame = 0;
    }
    g_mlMaterials.Release();
    m_pMaterialLookup = nullptr;
    if (out) out->Debug("done!\n");
    return result;
}

// ---- the frame ---------------------------------------------------------------------------------

void Landscape::RenderBegin() {
    ServiceTrace::Record("Landscape::RenderBegin");
    g_mlMaterials.SetUp(&m_LandMaterials);
    m_pMaterialLookup = &g_mlMaterials;
    Layer::sm_fSplatsBuiltThisFrame = 0;
}

void Landscape::RenderEnd() {
    ServiceTrace::Record("Landscape::RenderEnd");
    g_mlMaterials.Release();
    m_pMaterialLookup = nullptr;
}

void Landscape::SetupForRender() {
    g_LayerRenderStruct = LayerRenderStruct();
    g_LayerRenderStruct.m_pFogParams = g_GameState.GetFogParams();
    if (g_pRender) g_pRender->SetFogParams(g_GameState.GetFogParams());
}

void Landscape::RenderLayers(GeometryList& list, RenderState& state) {
    Layer::sm_uSplatDrawPass = Pass();
    if (list.NumLayers() == 0) return;
    if (g_pRender) g_pRender->EmptyTextureMemory();
    state.Set(RS_ALPHATEST, true);
    state.Set(RS_ALPHABLEND, true);
    state.Set(RS_TEXTUREWRAP, true);
    state.m_uiAlphaRef = 0;
    state.m_eAlphaTest = eAlphaGreater;
    state.m_eDstAlphaTest = eDstAlphaOff;
    if (g_pRender) g_pRender->SetRenderState(state);
    for (int i = 0; i < list.NumLayers(); ++i) {
        Layer* l = list.LayerAt(i)->GetLayer();
        if (!l || l->Type() == eLayerWater) continue;
        if (g_pDisplay && g_pDisplay->GetWorldSpaceFrustum().BBoxIsOutside(l->GetABB())) continue;
        l->RenderTexturedAreas(state, g_LayerRenderStruct);
    }
}

void Landscape::RenderBetweenLayers(GeometryList& list, RenderState& state) {
    if (list.NumLayers() == 0) return;
    state.Set(RS_BLENDMODE, true);
    state.m_eBlendMode = eBlendAlpha;
    if (g_pRender) g_pRender->EnableAlphaHolding(false);
    state.Set(RS_ALPHABLEND, true);
    if (g_pRender) {
        g_pRender->SetRenderState(state);
        g_pRender->RenderHeldAlphaObjects(false);
    }
    state.Set(RS_ZWRITE, false);
    state.Set(RS_ZBIAS, false);
    if (g_pRender) g_pRender->SetRenderState(state);
    // Water layers keep their place here; they draw once the water code is in.
    for (int i = 0; i < list.NumLayers(); ++i) {
        Layer* l = list.LayerAt(i)->GetLayer();
        if (!l || l->Type() != eLayerWater) continue;
        if (g_pDisplay && g_pDisplay->GetWorldSpaceFrustum().BBoxIsOutside(l->GetABB())) continue;
        l->RenderWater(nullptr, g_LayerRenderStruct);
    }
    state.Set(RS_ZWRITE, true);
}

namespace {

RenderState FrameRenderState() {
    RenderState state(static_cast<ERenderStates>(RS_NOBLEND | RS_TEXTUREWRAP | RS_ZBIAS));
    return state;
}

}  // namespace

void Landscape::RenderZBufferOld() {
    if (camera.layer == -1) return;
    Layer* cameraLayer = GetLayer(camera.layer);
    if (!cameraLayer) return;
    if (g_pRender) g_pRender->EnableAlphaHolding(true);
    RenderState state = FrameRenderState();
    if (g_pRender) g_pRender->SetRenderState(state);
    RenderObjectsByModel list;
    g_GameState.IncrementVisibleObjectCounter();
    GeometryList draw;
    for (int k = 0; k < cameraLayer->GetVisibilitySet().Count(); ++k) {
        Layer* l = GetLayer(cameraLayer->GetVisibilitySet()[k]);
        if (!l) continue;
        if (l->IsVisible() &&
            !(g_pDisplay && g_pDisplay->GetWorldSpaceFrustum().BBoxIsOutside(l->GetABBForCull())))
            draw.Append(l, true);
        else
            l->AddObjectsToRunVisibleList();
    }
    state.Set(RS_ALPHABLEND, false);
    state.Set(RS_BLENDMODE, true);
    state.m_eBlendMode = eBlendAlpha;
    if (g_pRender) g_pRender->SetRenderState(state);
    SetupForRender();
    RenderLayers(draw, state);
    for (int i = 0; i < draw.NumLayers(); ++i)
        draw.LayerAt(i)->GetLayer()->AddObjectsToRenderList(list, nullptr);
    list.RenderAllObjects(draw);
    RenderShadowsOverLand();
    RenderBetweenLayers(draw, state);
}

void Landscape::RenderZBuffer() {
    ServiceTrace::Record("Landscape::RenderZBuffer");
    if (!Flag(kDebugUseVisGraphRenderer) || !g_GameState.SceneGraphRendererEnabled()) {
        RenderZBufferOld();
        return;
    }
    const bool limited = g_GameState.SceneGraphParsingLimited() || Flag(kDebugLimitSceneGraph);
    const Frustum& world = g_pDisplay->GetWorldSpaceFrustum();
    DynamicArray<NodeIndex, 16> visibleZones, prefetchZones;
    g_GameState.IncrementRenderCounter();
    g_VisGraph.ParseVisGraph(camera.position, world, visibleZones);
    g_VisGraph.FindInvisibleNeighbors(visibleZones, prefetchZones);
    g_GameState.IncrementVisibleObjectCounter();

    GeometryList nearList, draw, prefetch;
    BoundingSphere sphere(camera.position, kNearRadius);
    g_SceneGraph.FindGeometryInSphere(sphere, 1, false, nearList);
    sphere.radius = g_GameState.GetViewDepth() * kLandElemSize;
    if (!limited) {
        g_SceneGraph.FindGeometryInSphere(sphere, 1, true, nearList);
    } else {
        g_GameState.IncrementRenderCounter();
        for (int i = 0; i < visibleZones.Count(); ++i)
            g_SceneGraph.FindGeometryInSphereInNode(sphere, visibleZones[i], nearList);
    }
    for (int i = 0; i < nearList.NumObjects(); ++i)
        if (Object* o = nearList.ObjectAt(i)->GetObject()) MarkVisible(o);

    if (g_pRender) g_pRender->EnableAlphaHolding(true);
    RenderState state = FrameRenderState();
    state.Set(RS_ALPHABLEND, false);
    state.Set(RS_BLENDMODE, true);
    state.m_eBlendMode = eBlendAlpha;
    if (g_pRender) g_pRender->SetRenderState(state);

    if (!limited) {
        g_SceneGraph.FindGeometryInFrustum(world, draw);
    } else {
        g_GameState.IncrementRenderCounter();
        for (int i = 0; i < visibleZones.Count(); ++i)
            g_SceneGraph.FindGeometryInFrustumInNode(world, visibleZones[i], draw);
    }
    SetupForRender();
    RenderLayers(draw, state);
    RenderObjectsByModel list;
    list.RenderAllObjects(draw);
    RenderShadowsOverLand();
    RenderBetweenLayers(draw, state);

    // The data of objects in the zones that border the visible ones starts loading now.
    g_GameState.IncrementRenderCounter();
    for (int i = 0; i < prefetchZones.Count(); ++i)
        g_SceneGraph.FindGeometryInSphere(sphere, prefetchZones[i], false, prefetch);
    for (int i = 0; i < prefetch.NumObjects(); ++i)
        if (Object* o = prefetch.ObjectAt(i)->GetObject()) o->Prefetch(0);
}

// ---- objects by model ------------------------------------------------------------------------

void RenderObjectsByModel::Clear() { std::memset(m_apChains, 0, sizeof m_apChains); }

void RenderObjectsByModel::AddObject(Object* obj) {
    const uint32_t pass = Pass();
    if (obj->GetPassStamp() == pass) return;
    obj->SetPassStamp(pass);
    if (!obj->IsVisible() || (!obj->HasModel() && !obj->GetParticleSystem())) return;
    if (!obj->ShouldRender(true)) return;
    if (obj->GetFlags() & Object::kFrameBufferWarp) {
        if (g_pRender) g_pRender->HoldWarpObject(obj);
        return;
    }
    if (!obj->HasRenderCacheFlags()) obj->ComputeRenderCacheFlags();
    bool translucent = (obj->GetFlags2() & (Object::kVertexAlpha | Object::kTextureAlpha)) != 0 ||
                       obj->GetAlphaModulate() < 0.99f;
    if (!translucent) translucent = obj->HasParticlesToDraw();
    if (translucent) {
        if (g_pRender) g_pRender->HoldAlphaObject(obj);
        return;
    }
    if (!obj->HasModel()) return;
    Object*& head = m_apChains[obj->GetModelID() & 127];
    obj->SetRenderChainNext(head);
    head = obj;
}

void FadeObjects(Object* head) {
    for (Object* o = head; o; o = o->GetRenderChainNext())
        if (o->GetAlphaModulate() == 1.0f && !g_GameState.IsPendingPauseMode()) {
            o->SetAlphaModulate(0.0f);
            o->SetFadingIn();
        }
}

namespace {

void DropRun(Object* head) {
    FadeObjects(head);
    for (Object* o = head; o;) {
        Object* next = o->GetRenderChainNext();
        o->SetRenderChainNext(nullptr);
        o = next;
    }
}

}  // namespace

void RenderObjectsByModel::RenderObjectList(Object* head) {
    Model* model = head->GetModel(1);
    RenderState state(RS_BLEND);
    if (!model || !model->IsValid()) {
        DropRun(head);
        if (model) model->Release();
        return;
    }
    g_RenderedResources.AddResource(model);  // the frame's own reference, given back a frame later
    // The run's textures, resolved once from the first object's table.
    const MaterialTable* table = head->GetMaterialTable();
    LandMaterialLookup& lookup = g_ObjMaterials;
    lookup.SetUp(table);
    if (!lookup.TakeAll()) {
        lookup.Release();
        DropRun(head);
        model->Release();
        return;
    }
    g_pCurrentModel = model;
    for (Object* o = head; o;) {
        Object* next = o->GetRenderChainNext();
        o->Render(false, state, nullptr);
        o->SetRenderChainNext(nullptr);
        o = next;
    }
    lookup.Release();
    g_pCurrentModel = nullptr;
    model->Release();
}

bool RenderObjectsByModel::s_bTrace = false;

void RenderObjectsByModel::RenderAllObjects(GeometryList& list) {
    const uint32_t start = s_bTrace ? GetHiResTime_PS() : 0;
    RenderAll(list);
    if (!s_bTrace) return;
    char line[80];
    std::snprintf(line, sizeof line, "objectpass %u us %d objects\n", GetHiResTime_PS() - start,
                  list.NumObjects());
    OutputDebugString(line);
}

void RenderObjectsByModel::RenderAll(GeometryList& list) {
    for (int i = 0; i < list.NumObjects(); ++i)
        if (Object* o = list.ObjectAt(i)->GetObject()) AddObject(o);
    if (g_pRender) g_pRender->EmptyTextureMemory();
    DynamicArrayND<Object*, 16> runs, deferred;
    for (int c = 0; c < kChains; ++c) {
        runs.SetSize(0);
        while (Object* o = m_apChains[c]) {
            m_apChains[c] = o->GetRenderChainNext();
            o->SetRenderChainNext(nullptr);
            const uint32_t far = o->GetFlags2() & Object::kDistanceCullFading;
            int r = 0;
            for (; r < runs.Count(); ++r)
                if (runs[r]->GetModelID() == o->GetModelID() &&
                    (runs[r]->GetFlags2() & Object::kDistanceCullFading) == far)
                    break;
            if (r < runs.Count()) {
                o->SetRenderChainNext(runs[r]);
                runs[r] = o;
            } else {
                runs.Add(o);
            }
        }
        for (int r = 0; r < runs.Count(); ++r) {
            if (runs[r]->GetFlags2() & Object::kDistanceCullFading)
                deferred.Add(runs[r]);
            else
                RenderObjectList(runs[r]);
        }
    }
    for (int r = 0; r < deferred.Count(); ++r) RenderObjectList(deferred[r]);
}
