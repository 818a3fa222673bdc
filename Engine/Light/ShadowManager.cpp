#include "Engine/Light/ShadowManager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Engine/Anim/Actor.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Land/LandRenderZ.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Light/LightSource.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Camera.h"
#include "Engine/Model/Model.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"

ChunkHeapClear<ShadowMap, 16> g_ShadowHeap;
ShadowManager g_Shadows;

ObjectShadows& TheObjectShadows() { return g_Shadows; }

void RenderShadowsOverLand() { g_Shadows.RenderShadows(); }
VECTOR3D vxWorldShadow, vyWorldShadow, vSphereCenter, vBoundingClosest;

namespace {

int ShadowSetting() { return g_pDebugFlags->GetState(DEBUGFLAG_ENABLE_SHADOWS); }

bool WithinTolerance(const VECTOR3D& a, const VECTOR3D& b) {
    return std::fabs(a.x - b.x) <= ShadowManager::kShareTolerance &&
           std::fabs(a.y - b.y) <= ShadowManager::kShareTolerance &&
           std::fabs(a.z - b.z) <= ShadowManager::kShareTolerance;
}

// A light direction no lower than the shadows allow (y at least 0.707), as a unit vector.
VECTOR3D ClampLightDirection(VECTOR3D d) {
    if (d.y < 0.707f) {
        d.y = 0.707f;
        d.Normalize();
    }
    return d;
}

}  // namespace

// ---- ShadowMap ----------------------------------------------------------------------------------

ShadowMap::~ShadowMap() {
    // Maps in use are in the hash; the free ones the pool destroys at exit are not.
    if (refCount > 0) g_Shadows.RemoveFromHash(this);
    if (texture) texture->Release(0);
    texture = nullptr;
}

void ShadowMap::RemoveShadow() {
    if (refCount >= 2) {
        --refCount;
        return;
    }
    this->~ShadowMap();
    new (this) ShadowMap;
    g_ShadowHeap.Free(this);
}

// ---- Shadow records -----------------------------------------------------------------------------

void Shadow::Initialize() {
    fade = 0.0f;
    object.ReleaseObject();
    flags = 0;
    map = nullptr;
    light = nullptr;
    lightDirection = VECTOR3D();
}

Shadow::~Shadow() {
    FreeLandList();
    objects.Clear();
    if (map) map->RemoveShadow();
    map = nullptr;
    children.Clear();
    frames.Clear();
    object.ReleaseObject();
}

void Shadow::FreeLandList() { land.Clear(); }

int Shadow::CreateMap(unsigned int size) {
    Texture* t =
        g_pTexturedb ? g_pTexturedb->CreateUniqueTexture(size, size, 32, 0x480001, nullptr) : nullptr;
    if (!t) return 1;
    t->Validate();
    ShadowMap* m = g_ShadowHeap.Allocate();
    m->texture = t;
    map = m;
    return 0;
}

VECTOR3D Shadow::LocalLightDirection(const Object* caster) const {
    const Frame& f = caster->GetFrame();
    return VECTOR3D(lightDirection.Dot(f.GetAxis(0)), lightDirection.Dot(f.GetAxis(1)),
                    lightDirection.Dot(f.GetAxis(2)));
}

// ---- the manager --------------------------------------------------------------------------------

ShadowManager::ShadowManager() {
    for (ShadowMap*& b : m_apBuckets) b = nullptr;
}

ShadowManager::~ShadowManager() { FreeAll(); }

void ShadowManager::Reset() {
    ServiceTrace::Record("ShadowManager::Reset");
    FreeAll();
}

void ShadowManager::FreeAll() {
    for (int i = 0; i < m_daShadows.Count(); ++i) {
        Shadow* s = m_daShadows[i];
        if (Object* o = s->object.GetObject()) o->SetHasShadow(false);
        s->object.ReleaseObject();
        delete s;
    }
    m_daShadows.Clear();
}

bool ShadowManager::IsEligible(const Object* object) {
    switch (ShadowSetting()) {
        case 1: {
            const Object* player = g_pObjectManager ? g_pObjectManager->GetPlayerObject() : nullptr;
            return player && object->GetObjectType() == player->GetObjectType();
        }
        case 2:
            return object->GetActor() && !object->GetActor()->IsAnimationDisabled();
        case 3:
            return true;
        default:
            return false;
    }
}

Shadow* ShadowManager::FindShadow(const Object* object) const {
    for (Shadow* s : m_daShadows)
        if (s->object.GetObjectConst() == object) return s;
    return nullptr;
}

bool ShadowManager::GiveOwnMap(Shadow* s, const Object* object, unsigned int size) {
    if (s->CreateMap(size) != 0) return false;
    ShadowMap* m = s->map;
    m->lightDirection = s->localLightDirection;
    m->key = object->GetModelID();
    m->refCount = 1;
    ShadowMap*& head = m_apBuckets[BucketOf(m->key)];
    m->next = head;
    head = m;
    s->RecomputeShadowmap(true);
    return true;
}

void ShadowManager::FindShadowMap(Shadow* s, unsigned int size) {
    Object* object = s->object.GetObject();
    if (!object) return;
    if (!object->GetActor() && !object->GetCLOD()) {
        ShadowMap* m = m_apBuckets[BucketOf(object->GetModelID())];
        while (m && m->key != object->GetModelID()) m = m->next;
        if (m && WithinTolerance(m->lightDirection, s->localLightDirection)) {
            ++m->refCount;
            s->map = m;
            s->StoreMapAxes(object);
            s->localLightDirection = m->lightDirection;
            return;
        }
    }
    GiveOwnMap(s, object, size);
}

int ShadowManager::AddShadow(Object* object, unsigned int size, unsigned int flags) {
    if (!object || !IsEligible(object)) return 0;
    if (g_pDisplay && g_pDisplay->IsTextConsole()) return 0;
    if (!object->IsVisible() || size > kMaxMapSize) return 0;
    auto* s = new Shadow;
    s->FindLightSource(object);
    s->localLightDirection = s->LocalLightDirection(object);
    s->object.SetObject(object);
    FindShadowMap(s, size);
    if (!s->map) {
        delete s;
        return 0;
    }
    m_daShadows.Add(s);
    s->UpdateChilds(object);
    s->ProjectShadowOnLand((flags & Shadow::kProjectOnLand) != 0);
    s->ProjectShadowOnModel((flags & Shadow::kProjectOnModel) != 0);
    s->ProjectShadowOnActor((flags & Shadow::kProjectOnActor) != 0);
    s->RecomputeShadow(true);
    object->SetHasShadow(true);
    return 1;
}

void ShadowManager::DestroyAt(int index) {
    Shadow* s = m_daShadows[index];
    if (Object* o = s->object.GetObject()) o->SetHasShadow(false);
    s->object.ReleaseObject();
    delete s;
    m_daShadows.RemoveSwapLast(index);
}

int ShadowManager::DeleteShadow(Object* object) {
    for (int i = 0; i < m_daShadows.Count(); ++i)
        if (m_daShadows[i]->object.GetObjectConst() == object) {
            DestroyAt(i);
            return 1;
        }
    return 0;
}

void ShadowManager::DeleteShadowByIndex(int index) {
    if (index >= 0 && index < m_daShadows.Count()) DestroyAt(index);
}

void ShadowManager::DeleteShadowByLight(const LightSource* light) {
    ServiceTrace::Record("ShadowManager::DeleteShadowByLight");
    for (int i = 0; i < m_daShadows.Count();)
        if (light && m_daShadows[i]->light == light)
            DestroyAt(i);
        else
            ++i;
}

void ShadowManager::UpdateChild(Object* object) {
    if (Shadow* s = FindShadow(object)) s->UpdateChilds(object);
}

void ShadowManager::RemoveFromHash(ShadowMap* map) {
    for (ShadowMap*& head : m_apBuckets)
        for (ShadowMap** p = &head; *p; p = &(*p)->next)
            if (*p == map) {
                *p = map->next;
                map->next = nullptr;
                return;
            }
}

void ShadowManager::RemoveFromShadowMap(const Shadow* shadow) {
    if (shadow->map) shadow->map->RemoveShadow();
}

void ShadowManager::UpdateShadowsWithLight(const LightSource* light) {
    ServiceTrace::Record("ShadowManager::UpdateShadowsWithLight");
    if (!light) return;
    const BoundingSphere& reach = light->GetBoundingSphere();
    for (Shadow* s : m_daShadows) {
        Object* o = s->object.GetObject();
        if (!o) continue;
        if ((o->GetFrame().position - light->GetPosition()).Mag2() <= reach.radius * reach.radius)
            s->UpdateLight(true);
    }
}

bool ShadowManager::StoreLocalDirection(Shadow* s, const Object* object, const VECTOR3D& local) {
    ShadowMap* m = s->map;
    if (m && m->refCount > 1) {
        // The others keep the image drawn for their direction.
        if (WithinTolerance(m->lightDirection, local)) {
            s->localLightDirection = m->lightDirection;
            return true;
        }
        const unsigned int size = m->texture ? static_cast<unsigned int>(m->texture->Width()) : 128u;
        m->RemoveShadow();
        s->map = nullptr;
        s->localLightDirection = local;
        if (!GiveOwnMap(s, object, size)) return false;
    } else {
        s->localLightDirection = local;
        if (m) m->lightDirection = local;
    }
    s->RecomputeShadowmap(true);
    s->UpdateShadow(true);
    return true;
}

void ShadowManager::UpdateShadows() {
    ServiceTrace::Record("ShadowManager::UpdateShadows");
    for (int i = 0; i < m_daShadows.Count();) {
        Shadow* s = m_daShadows[i];
        Object* o = s->object.GetObject();
        if (!o || !IsEligible(o) || !o->ShouldCastShadow() || o->IsAttachment() ||
            !o->IsAssociatedToLandscape()) {
            DestroyAt(i);
            continue;
        }
        if (s->ShouldUpdateChildren()) s->UpdateChilds(o);
        if (s->land.Count() == 0) {
            s->RecomputeShadow(true);
            if (o->GetActor()) s->RecomputeShadowmap(true);
            ++i;
            continue;
        }
        const bool moved = o->ShadowNeedsUpdating();
        bool produced = false;
        VECTOR3D local;
        if (!s->ShouldUpdateLight() && !moved && !s->light) {
            Layer* layer = g_pLand ? g_pLand->GetLayer(o->GetLayerIndex()) : nullptr;
            if (!layer) {
                DestroyAt(i);
                continue;
            }
            // Compared as adopted: a low sun would otherwise differ from its own clamp forever.
            const VECTOR3D adopted = ClampLightDirection(layer->GetGlobalLighting().m_vDirection);
            if (!(adopted == s->lightDirection) && adopted.Dot(s->lightDirection) < 0.98f) {
                s->lightDirection = adopted;
                local = s->LocalLightDirection(o);
                produced = true;
            }
        } else if (s->ShouldUpdateLight() || moved || s->light->HasMoved()) {
            LightSource* before = s->light;
            s->FindLightSource(o);
            s->UpdateLight(false);
            if (!(before && s->light == before && !before->HasMoved())) {
                local = s->LocalLightDirection(o);
                produced = true;
            }
        }
        if (produced && !StoreLocalDirection(s, o, local)) {
            DestroyAt(i);
            continue;
        }
        if (moved) {
            o->SetShadowHasBeenUpdated();
            s->UpdateShadow(true);
        }
        if (o->GetActor()) s->RecomputeShadowmap(true);
        ++i;
    }
}

int ShadowManager::RenderShadows() {
    if (ShadowSetting() == 0 || m_daShadows.Count() == 0 || !g_pRender) return 0;
    RenderState state(RS_BLEND);
    state.Set(RS_TEXTUREWRAP, false);
    state.Set(RS_BLENDMODE, true);
    state.m_eBlendMode = eBlendAlpha;
    state.Set(RS_ZWRITE, false);
    g_pRender->SetRenderState(state);
    for (int i = 0; i < m_daShadows.Count();) {
        Shadow* s = m_daShadows[i];
        Object* o = s->object.GetObject();
        if (!o || !o->IsAssociatedToLandscape()) {
            DestroyAt(i);
            continue;
        }
        Model* model = o->GetModel(eIsAsync);
        if (!model || !model->IsValid()) {
            if (model) model->Release(0);
            ++i;
            continue;
        }
        const Frame& f = o->GetFrame();
        const BoundingSphere& world = o->GetWorldSpaceBSphere();
        const float height = std::max(model->GetBoundingBox().edge[1].y, 100.0f);
        const float d = (camera.position - world.center).Mag2() * f.invLength.y / height;
        if (d > rMaxShadowDist) {
            model->Release(0);
            DestroyAt(i);
            continue;
        }
        if (d <= rFullShadowDist)
            s->fade = 1.0f;
        else if (d >= rMinShadowDist)
            s->fade = 0.0f;
        else
            s->fade = (rMinShadowDist - d) / (rMinShadowDist - rFullShadowDist);
        const BoundingSphere& sphere = model->GetBoundingSphere();
        vSphereCenter = f.RotateVector(sphere.center);
        const float radius = sphere.radius / f.invLength.x;
        vBoundingClosest = vSphereCenter + s->lightDirection * radius;
        if (!o->IsVisible() || !(s->ShouldProjectShadowOnLand() || s->ShouldProjectShadowOnModel() ||
                                 s->ShouldProjectShadowOnActor())) {
            model->Release(0);
            ++i;
            continue;
        }
        // The object pass empties texture memory every frame, and with it the image drawn
        // there: a map whose texture has left the GS is drawn again before it is projected.
        Texture* image = s->map ? s->map->texture : nullptr;
        const bool evicted =
            image && (!image->InHardwareCache() || image->GetVersionState() == eTextureVersionSoftware);
        if (s->ShouldRecomputeShadowmap() || evicted) {
            s->CreateShadowMap(o, state);
            s->RecomputeShadowmap(false);
        }
        vxWorldShadow = VECTOR3D();
        vyWorldShadow = VECTOR3D();
        const float inv[3] = {f.invLength.x, f.invLength.y, f.invLength.z};
        const float ou[3] = {s->objectU.x, s->objectU.y, s->objectU.z};
        const float ov[3] = {s->objectV.x, s->objectV.y, s->objectV.z};
        for (int k = 0; k < 3; ++k) {
            vxWorldShadow += f.GetAxis(k) * (ou[k] * inv[k]);
            vyWorldShadow += f.GetAxis(k) * (ov[k] * inv[k]);
        }
        Texture* texture = s->map ? s->map->texture : nullptr;
        bool deleted = false;
        if (s->ShouldUpdateShadow()) {
            if (texture && g_pRender->SetTexture(texture, 0, false)) s->AdaptPreProcessedShadow(o);
            s->UpdateShadow(false);
        } else if (s->ShouldRecomputeShadow()) {
            if (!texture || !g_pRender->SetTexture(texture, 0, false)) {
                deleted = true;
            } else {
                s->SweepLandcapeForShadowProjection(o);
                s->RecomputeShadow(false);
                o->SetHasShadow(true);
            }
        } else if (!texture || !g_pRender->SetTexture(texture, 0, false)) {
            deleted = true;
        } else {
            state.Set(RS_TEXTUREWRAP, false);
            g_pRender->SetRenderState(state);
            s->CastPreProcessedShadows(o);
        }
        model->Release(0);
        if (deleted)
            DestroyAt(i);
        else
            ++i;
    }
    return 0;
}
