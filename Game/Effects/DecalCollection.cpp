#include "Game/Effects/DecalCollection.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Render/InstanceRenderer.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/RandomDraw.h"
#include "Game/Weapons/Missile.h"

DynamicArray<ObjectLink, 1> DecalCollection::s_daCollections;
int DecalCollection::s_cCollections = 0;
int DecalCollection::s_cDecalsPerCollection = 10;

namespace {

constexpr float kLevelUnit = 2048.0f;
// Ageing compares the last Detect with now - step within this.
constexpr float kFrameTolerance = 0.001f;

// The level's parameter, or the registry's default without level properties.
constexpr struct {
    int maxCollections = 10;
    int minDistance = 20;
    int decalsPerCollection = 10;
    float minScale = 1.0f;
    float maxScale = 1.0f;
    float life = 20.0f;
} kDefault;

int LevelInt(int index, int fallback) {
    const ParamClass* level = g_GameState.GetLevelParams();
    return level ? level->Int(index, fallback) : fallback;
}

bool SameFrame(const SimpleFrame& a, const Frame& b) {
    if (!(a.position == b.position)) return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (a.m[r][c] != b.m[r][c]) return false;
    return true;
}

// The decal template's decal model, with one reference for the caller; null when it is missing.
Model* DecalModelOf(int templateIndex, ObjectTemplate** row) {
    *row = templateIndex >= 0 ? g_Templatedb.GetTemplate(templateIndex) : nullptr;
    if (!*row || (*row)->GetClassId() != DecalDef::kClassId) return nullptr;
    return g_pModeldb->GetModelFromId((*row)->GetModelId());
}

// Impacts lay their decals here.
struct InstallImpactDecals {
    InstallImpactDecals() {
        Missile::s_pfnAddObjectDecal = [](Object* host, int polygon, VECTOR3D at, int tmpl) {
            return DecalCollection::AddDecal(host, polygon, at, tmpl);
        };
        Missile::s_pfnAddLayerDecal = [](int layer, VECTOR3D at, int tmpl) {
            return DecalCollection::AddDecal(layer, at, tmpl);
        };
    }
} s_InstallImpactDecals;

// Removes list entry i: destroys its object, and the last entry takes its place.
void RemoveEntry(DynamicArray<ObjectLink, 1>& list, int i) {
    if (Object* o = list[i].GetObject())
        if (!o->IsDestroyed()) o->Destroy();
    list[i].ReleaseObject();
    list.RemoveSwapLast(i);
}

}  // namespace

DecalCollection::DecalCollection(Object* object) : QFLObject(object) { ++s_cCollections; }

DecalCollection::~DecalCollection() {
    if (s_cCollections-- == 1) DeleteAllDecals();
    m_daDecals.Clear();
    m_olHost.ReleaseObject();
    if (m_pEngineObject && m_pEngineObject->GetInstances() == m_pInstances.get()) {
        m_pEngineObject->GetCallBackManager().AddCallBack(nullptr, eCallBackRender);
        m_pEngineObject->SetInstanceData(nullptr);
    }
}

bool DecalCollection::Is(const Object* object) {
    if (!object || object->GetTemplateIndex() == Object::kNoTemplate) return false;
    const ObjectTemplate* row = g_Templatedb(object->GetTemplateIndex());
    return row && row->GetClassId() == Def::kClassId;
}

DecalCollection* DecalCollection::Get(const Object* object) {
    if (!Is(object)) return nullptr;
    QFLObject* q = object->GetQFLObjectUnchecked();
    return q && !q->IsNull() ? dynamic_cast<DecalCollection*>(q) : nullptr;
}

int DecalCollection::Initialize(const ObjInitParams* params) {
    s_cDecalsPerCollection =
        LevelInt(LevelPropertiesDef::MaxDecalsPerCollections, kDefault.decalsPerCollection);
    m_pEngineObject->SetSingleLayerLinksOnly(true);
    m_pEngineObject->SetNeverCollideable(true);
    AddObjectToWorld(params);
    m_pInstances = std::make_unique<InstanceRenderData>();
    m_pInstances->AllocateFrameData(s_cDecalsPerCollection > 0 ? s_cDecalsPerCollection : 1, false);
    m_pInstances->ShrinkFrameList();
    m_pEngineObject->SetInstanceData(m_pInstances.get());
    m_fLastDetectTime = g_GameState.GetGameTimer();
    return 0;
}

void DecalCollection::SetIdentity(Object* host, int layer, DataUnitID model) {
    m_olHost.ReleaseObject();
    if (host) {
        m_olHost.SetObject(host);
        m_HostModel = host->GetModelID();
        m_HostFrame = host->GetFrame();
    }
    m_iLayer = layer;
    m_DecalModel = model;
}

bool DecalCollection::FrameOf(const DecalData& decal, SimpleFrame& out) {
    if (Object* host = m_olHost.GetObject()) return decal.ComputeWorldFrame(out, host);
    if (m_iLayer == -1 || !g_pLand->GetLayer(m_iLayer)) return false;
    decal.ComputeWorldFrame(out, m_iLayer);
    return true;
}

void DecalCollection::SetExplicitBounds(const BoundingBox& box) {
    m_pEngineObject->SetBoundingBox(&box);
    const BoundingSphere sphere = box;
    m_pEngineObject->SetBoundingSphere(&sphere);
    // Marked valid, the box and sphere stand in for the model's (the object draws instances).
    m_pEngineObject->MarkBoundingAsCached();
}

void DecalCollection::AddDecal(const DecalData* decal) {
    SimpleFrame frame;
    // A decal whose polygon the host no longer has would be placed on another's vertices.
    if (!FrameOf(*decal, frame)) return;
    m_daDecals.Add(*decal);
    if (m_pInstances) m_pInstances->AppendFrame(frame);
    const Frame& own = m_pEngineObject->GetFrame();
    const VECTOR3D local = own.TransformVectorToFrame(frame.position - own.position);
    BoundingBox box = m_pEngineObject->GetBoundingBox();
    box.ExtendToPoint(local);
    SetExplicitBounds(box);
}

int DecalCollection::Detect() {
    Object* host = m_olHost.GetObject();
    if (m_iLayer == -1 && (!host || host->GetModelID() != m_HostModel)) {
        m_pEngineObject->Destroy();
        return 0;
    }
    // Decals age while the collection goes without a Detect for a frame or more, that is while
    // it is not drawn: the lifetime expires only out of sight.
    const float now = g_GameState.GetGameTimer();
    const float step = g_GameState.GetTimeStep();
    bool changed = false;
    if (m_fLastDetectTime < now - step - kFrameTolerance) {
        const float elapsed = now - m_fLastDetectTime;
        for (int i = m_daDecals.Count() - 1; i >= 0; --i) {
            m_daDecals[i].life -= elapsed;
            if (m_daDecals[i].life <= 0.0f) {
                m_daDecals.RemoveSwapLast(i);
                changed = true;
            }
        }
        if (m_daDecals.Count() == 0) {
            m_pEngineObject->Destroy();
            return 0;
        }
    }
    m_fLastDetectTime = now;
    if (host && !SameFrame(m_HostFrame, host->GetFrame())) {
        changed = true;
        g_pLand->PreMove(m_pEngineObject);
        m_pEngineObject->GetFrameDirty() = host->GetFrame();
        g_pLand->PostMove(m_pEngineObject);
    }
    if (changed) m_pEngineObject->GetCallBackManager().AddCallBack(this, eCallBackRender);
    return 0;
}

void DecalCollection::DoRenderCallBack() {
    Object* host = m_olHost.GetObject();
    if (m_pInstances) m_pInstances->ShrinkFrameList();
    if (host || m_iLayer != -1) {
        // Decals on polygons the host's model no longer has are dropped.
        for (int i = 0; i < m_daDecals.Count();) {
            SimpleFrame frame;
            if (!FrameOf(m_daDecals[i], frame)) {
                m_daDecals.Remove(i);
                continue;
            }
            if (m_pInstances) m_pInstances->AppendFrame(frame);
            ++i;
        }
    }
    m_pEngineObject->GetCallBackManager().AddCallBack(nullptr, eCallBackRender);
}

DecalCollection* DecalCollection::GetAssignedCollection(Object* host, int layer, DataUnitID model) {
    const int dist = LevelInt(LevelPropertiesDef::MinDecalDist, kDefault.minDistance);
    const float D = (static_cast<float>(dist) * kLevelUnit) * (static_cast<float>(dist) * kLevelUnit);
    const int most = LevelInt(LevelPropertiesDef::MaxDecalCollections, kDefault.maxCollections);
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    const bool cull = s_daCollections.Count() > most && camera;
    const VECTOR3D eye = cull ? camera->GetPosition() : VECTOR3D();
    for (int i = s_daCollections.Count() - 1; i >= 0; --i) {
        Object* o = s_daCollections[i].GetObject();
        DecalCollection* c = o && !o->IsDestroyed() ? Get(o) : nullptr;
        if (!c) {
            RemoveEntry(s_daCollections, i);
            continue;
        }
        Object* h = c->m_olHost.GetObject();
        if (c->m_iLayer == -1 && !h) {
            RemoveEntry(s_daCollections, i);
            continue;
        }
        const bool sameSurface = (h && h == host) || (c->m_iLayer != -1 && c->m_iLayer == layer);
        if (sameSurface && c->m_DecalModel == model && c->m_daDecals.Count() < s_cDecalsPerCollection)
            return c;
        if (cull && (o->GetPosition() - eye).Mag2() > D) RemoveEntry(s_daCollections, i);
    }

    if (!g_pObjectManager) return nullptr;
    SimpleFrame at;
    if (host) {
        at = host->GetFrame();
    } else {
        const Layer* l = g_pLand->GetLayer(layer);
        if (!l) return nullptr;
        at.position = l->GetOrigin();
    }
    const int tmpl = LevelInt(LevelPropertiesDef::DecalCollection, -1);
    if (tmpl < 0 || !g_Templatedb.GetTemplate(tmpl)) return nullptr;
    Object* made = g_pObjectManager->SpawnObject(host, &at, nullptr, tmpl);
    if (!made) return nullptr;
    DecalCollection* c = Get(made);
    // The level's parameter must name a decal collection: anything else is not one to fill.
    if (!c) {
        made->Destroy();
        return nullptr;
    }
    made->ChangeModel(model);
    if (Model* m = made->GetModel(0)) m->Release(0);
    c->SetIdentity(host, layer, model);
    g_pObjectManager->RemoveObjectFromWorld(made);
    BoundingBox point;
    point.SetToPoint(VECTOR3D());
    c->SetExplicitBounds(point);
    g_pObjectManager->AddObjectToWorld(made, -1, 0);
    s_daCollections.Add(ObjectLink(made));
    return c;
}

void DecalCollection::DeleteAllDecals() {
    for (int i = s_daCollections.Count() - 1; i >= 0; --i) {
        Object* o = s_daCollections[i].GetObject();
        if (o && !o->IsDestroyed() && Get(o)) o->Destroy();
        s_daCollections[i].ReleaseObject();
        s_daCollections.RemoveSwapLast(i);
    }
}

namespace {

// The fit's scale between the template's least and greatest, the least as the fallback.
struct Sizes {
    float scale, fallback, life;
};
Sizes SizesOf(ObjectTemplate* row) {
    const ParamClass& p = row->GetParams();
    const float lo = p.Float(DecalDef::MinScale, kDefault.minScale);
    const float hi = p.Float(DecalDef::MaxScale, kDefault.maxScale);
    return {lo + RandomUnit() * (hi - lo), lo, p.Float(DecalDef::MaxLife, kDefault.life)};
}

}  // namespace

int DecalCollection::AddDecal(Object* host, int polygon, VECTOR3D position, int templateIndex) {
    ObjectTemplate* row = nullptr;
    Model* model = DecalModelOf(templateIndex, &row);
    if (!model || !model->IsValid()) {
        if (model) model->Release(0);
        return 0;
    }
    const Sizes s = SizesOf(row);
    const DataUnitID id = model->GetID();
    if (DecalData* fitted = DecalData::Create(id, host, polygon, position, s.scale, s.fallback)) {
        DecalData copy = *fitted;
        copy.life = s.life;
        if (DecalCollection* c = GetAssignedCollection(host, -1, id)) c->AddDecal(&copy);
    }
    model->Release(0);
    return 1;
}

int DecalCollection::AddDecal(int layer, VECTOR3D position, int templateIndex) {
    ObjectTemplate* row = nullptr;
    Model* model = DecalModelOf(templateIndex, &row);
    if (!model || !model->IsValid()) {
        if (model) model->Release(0);
        return 0;
    }
    const Sizes s = SizesOf(row);
    const DataUnitID id = model->GetID();
    if (DecalData* fitted = DecalData::Create(id, layer, position, s.scale, s.fallback)) {
        DecalData copy = *fitted;
        copy.life = s.life;
        if (DecalCollection* c = GetAssignedCollection(nullptr, layer, id)) c->AddDecal(&copy);
    }
    model->Release(0);
    return 1;
}
