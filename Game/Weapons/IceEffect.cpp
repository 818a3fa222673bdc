#include "Game/Weapons/IceEffect.h"

#include <cstdlib>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelTypes.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Game/Core/RandomDraw.h"
#include "Shared/DataResource.h"
#include "Engine/Core/RandomStream.h"

namespace {

constexpr struct {
    int maxParticles = 150;
    float offsetPercentage = 10.0f;
    int spawnFrom = 0;  // "Center"
    float meltTime = 3.5f;
    float maxFallTime = 25.0f;
    int offsetInside = 0;
    float standStill = 5.0f;
    float standStillRelease = 3.0f;
    float movingRelease = 3.0f;
    float chaoticVelocity = 0.0f;
    float chaoticGravity = 0.0f;
    float speed = -330.0f;
    float speedDeviation = 90.0f;
    int additive = 0;
    int colour = 0xFFFFFF;
    float size = 7.5f;
} kDefault;

constexpr float kLargestFloat = 3.4028235e38f;
constexpr float kSmallestNormal = 1.17549435e-38f;
constexpr float kLongestFall = 60.0f;

float RandomBetween(float a, float b) { return a + (b - a) * RandomUnit(); }

}  // namespace

IceEffect* IceEffect::Get(Object* object) {
    return object ? dynamic_cast<IceEffect*>(object->GetQFLObject()) : nullptr;
}

IceEffect::~IceEffect() {
    ReleaseMeshView();
    m_daUsable.Clear();
}

ParticleSystem* IceEffect::GetParticles() const {
    ParticleSystemInterface* p = m_pEngineObject ? m_pEngineObject->GetParticleSystem() : nullptr;
    return p ? p->GetSystem() : nullptr;
}

bool IceEffect::PointOn(const POLYGON* polygons, int numPolygons, const VECTOR3D* vertices, int numVertices,
                        int polygon, float u, float v, VECTOR3D* out) {
    if (!polygons || !vertices || polygon < 0 || polygon >= numPolygons) return false;
    const POLYGON& p = polygons[polygon];
    for (int k = 0; k < 3; ++k)
        if (p.m_awVertex[k] >= numVertices) return false;
    *out = vertices[p.m_awVertex[0]] * (1.0f - u - v) + vertices[p.m_awVertex[1]] * u +
           vertices[p.m_awVertex[2]] * v;
    return true;
}

int IceEffect::Initialize(const ObjInitParams* params) {
    Object* weapon = params ? const_cast<ObjectLink&>(params->parent).GetObject() : nullptr;
    m_iAttached = 0;
    m_bActive = 1;
    m_fReleaseBudget = 0.0f;
    m_bLodChanged = 0;
    m_bPrimed = 0;
    ReleaseMeshView();
    m_fSpeedDeviation = ParamFloat(Def::SpeedDeviation, kDefault.speedDeviation) * 2048.0f;
    m_fFallSpeed = ParamFloat(Def::Speed, kDefault.speed) * 2048.0f;
    if (!weapon) return -9;
    m_iWeaponLod = weapon->GetActor() ? weapon->GetActor()->GetCurLod() : -1;
    SetupParticleSystem();
    AddObjectToWorld(params);
    m_olWeapon.SetObject(weapon);
    const Frame& frame = weapon->GetFrame();
    m_CurFrame = frame;
    m_PrevFrame = frame;
    const float inv = frame.invLength.y;
    m_fWeaponHeight = inv != 0.0f ? weapon->GetBoundingBox().edge[1].y / inv : 0.0f;
    m_vReferenceOffset = frame.GetAxis(1) * inv * m_fWeaponHeight;
    m_fMeltTime = ParamFloat(Def::MeltTime, kDefault.meltTime);
    m_fSpawnOffset =
        ParamFloat(Def::OffsetPercentage, kDefault.offsetPercentage) * std::abs(weapon->GetRadius()) * 0.01f;
    m_Colour = PackedColor(static_cast<unsigned int>(ParamInt(Def::Color, kDefault.colour)));
    return 0;
}

bool IceEffect::SetupParticleSystem() {
    if (m_pEngineObject->GetModelID() != 0) m_pEngineObject->FreeModel(true, true);
    int count = 0;
    const int* textures = ParamList(Def::Textures, &count);
    const DataUnitID texture =
        textures && count > 0 ? DataUnitID(static_cast<unsigned int>(textures[PresentationRand() % count]))
                              : DataUnitID(0);
    ParticleSystemInterface* made = m_pEngineObject->CreateParticleSystem();
    ParticleSystem* system = made ? made->GetSystem() : nullptr;
    if (!system) return true;
    system->SetCallbacks(static_cast<int>(sizeof(IceEffectParticle)),
                         static_cast<ParticleCallback>(&IceEffectParticle::Update), nullptr);
    system->SetTexture(texture);
    system->SetFlags(ParamInt(Def::AdditiveAlpha, kDefault.additive) != 0 ? 36u : 4u);
    return true;
}

void IceEffect::FillMeshView() {
    ReleaseMeshView();
    Object* weapon = GetWeapon();
    if (!weapon) return;
    weapon->GetMeshPointers(&m_pPolygons, &m_iNumPolygons, &m_pVertices, &m_iNumVertices, nullptr, false);
    if (!m_pPolygons) m_iNumPolygons = 0;
    if (!m_pVertices) m_iNumVertices = 0;
}

void IceEffect::ReleaseMeshView() {
    if (m_pPolygons || m_pVertices) {
        if (Object* weapon = m_olWeapon.GetObject()) weapon->ReleaseMeshPointers();
    }
    m_pPolygons = nullptr;
    m_pVertices = nullptr;
    m_iNumPolygons = 0;
    m_iNumVertices = 0;
}

bool IceEffect::MarkUsablePolygons() {
    m_daUsable.Clear();
    Object* weapon = GetWeapon();
    if (!weapon) return false;
    int count = 0;
    const int* channels = ParamList(Def::Channels, &count);
    if (channels && count > 0 && channels[0] != -1) {
        if (Actor* actor = weapon->GetActor()) actor->GetPolyListFromChannel(channels[0], &m_daUsable, 0.5f);
        return m_daUsable.Count() > 0;
    }
    const bool edge = ParamInt(Def::SpawnFrom, kDefault.spawnFrom) != 0;
    const bool inside = ParamInt(Def::OffsetInside, kDefault.offsetInside) != 0;
    const float threshold = edge ? m_fSpawnOffset * m_fSpawnOffset : m_fSpawnOffset;
    for (int i = 0; i < m_iNumPolygons; ++i) {
        const POLYGON& p = m_pPolygons[i];
        if (p.m_awVertex[0] >= m_iNumVertices || p.m_awVertex[1] >= m_iNumVertices ||
            p.m_awVertex[2] >= m_iNumVertices)
            continue;
        const VECTOR3D c =
            (m_pVertices[p.m_awVertex[0]] + m_pVertices[p.m_awVertex[1]] + m_pVertices[p.m_awVertex[2]]) *
            0.33333f;
        const float measure = edge ? c.Mag2() : c.z;
        if (inside ? measure < threshold : threshold < measure) m_daUsable.Add(i);
    }
    return m_daUsable.Count() > 0;
}

int IceEffect::Detect() {
    m_bLodChanged = 0;
    Object* weapon = GetWeapon();
    if (!weapon) {
        ReleaseMeshView();
        ParticleSystem* system = GetParticles();
        if (!system || system->NumParticles() == 0) m_pEngineObject->Destroy();
        return -9;
    }
    if (!weapon->WasRendered()) return -6;
    if (!m_bPrimed) {
        m_PrevFrame = weapon->GetFrame();
        m_CurFrame = weapon->GetFrame();
        m_bPrimed = 1;
        return 0;
    }
    Model* model = weapon->GetModel(eIsAsync);
    if (!model || !model->IsValid()) {
        if (model) model->Release(0);
        return 0;
    }
    if (Actor* actor = weapon->GetActor(); actor && actor->GetCurLod() != m_iWeaponLod) {
        m_iWeaponLod = actor->GetCurLod();
        m_bLodChanged = 1;
        m_daUsable.Clear();
    }
    FillMeshView();
    // A kept list (a loaded one, or one of another mesh) may name polygons the mesh lacks.
    for (int i = m_daUsable.Count() - 1; i >= 0; --i)
        if (m_daUsable[i] < 0 || m_daUsable[i] >= m_iNumPolygons) m_daUsable.RemoveSwapLast(i);
    if (m_iNumPolygons == 0 || (m_daUsable.Count() == 0 && !MarkUsablePolygons())) {
        ReleaseMeshView();
        m_pEngineObject->Destroy();
        model->Release(0);
        return -9;
    }
    m_PrevFrame = m_CurFrame;
    m_CurFrame = weapon->GetFrame();
    const VECTOR3D A = m_PrevFrame.TransformPoint(m_vReferenceOffset);
    const VECTOR3D B = m_CurFrame.TransformPoint(m_vReferenceOffset);
    const float dt = g_GameState.GetTimeStep();
    const float moved = (A - B).Mag() * dt;
    if (moved < ParamFloat(Def::StandStill, kDefault.standStill) * 2048.0f)
        m_fReleaseBudget += ParamFloat(Def::StandStillRelease, kDefault.standStillRelease) * dt;
    else
        m_fReleaseBudget += ParamFloat(Def::MovingRelease, kDefault.movingRelease) * moved * dt;

    ParticleSystem* system = GetParticles();
    const int wanted = ParamInt(Def::MaxParticles, kDefault.maxParticles) - m_iAttached;
    const float size = ParamFloat(Def::Size, kDefault.size);
    const Frame& frame = weapon->GetFrame();
    for (int k = 0; system && k < wanted; ++k) {
        const int polygon = m_daUsable[PresentationRand() % m_daUsable.Count()];
        float u = RandomUnit();
        float v = RandomUnit();
        if (u + v > 1.0f) {
            u = 1.0f - u;
            v = 1.0f - v;
        }
        VECTOR3D local;
        if (!PointOn(m_pPolygons, m_iNumPolygons, m_pVertices, m_iNumVertices, polygon, u, v, &local))
            continue;
        ParticleCustomData* custom = nullptr;
        if (!system->CreateMinimal(frame.TransformPoint(local), VECTOR3D(), m_Colour,
                                   size * (0.7f + 0.6f * RandomUnit()), kLargestFloat, &custom) ||
            !custom)
            continue;
        ++m_iAttached;
        auto* record = static_cast<IceEffectParticle*>(custom);
        record->iPolygon = polygon;
        record->fU = u;
        record->fV = v;
        record->fState = 2.5f + RandomUnit();
        record->vLocal = local;
    }
    ReleaseMeshView();
    g_Land.PreMove(m_pEngineObject);
    m_pEngineObject->GetFrameDirty() = weapon->GetFrame();
    g_Land.PostMove(m_pEngineObject);
    model->Release(0);
    return 0;
}

bool IceEffectParticle::Update(Particle& particle, Object* object) {
    IceEffect* ice = IceEffect::Get(object);
    if (!ice) return true;
    const float dt = g_GameState.GetTimeStep();
    if (fState == kLanded) return false;
    if (fState == kFalling) {
        if (particle.position.y + particle.velocity.y * dt < fFloor) {
            particle.position.y = fFloor + 5.0f;
            particle.velocity = VECTOR3D();
            particle.timer = ice->GetMeltTime() + 2.0f * RandomUnit() - 1.0f;
            fState = kLanded;
        }
        return false;
    }
    Object* weapon = ice->GetWeapon();
    if (!weapon || !ice->IsActive() || ice->LodChanged()) {
        ice->SetAttached(ice->GetAttached() - 1);
        return true;
    }
    if (ice->GetReleaseBudget() > 1.0f || !object->DoesDetect()) {
        ice->SetReleaseBudget(ice->GetReleaseBudget() - 1.0f);
        ice->SetAttached(ice->GetAttached() - 1);
        const VECTOR3D A = ice->GetPreviousFrame().TransformPoint(vLocal);
        const VECTOR3D B = ice->GetCurrentFrame().TransformPoint(vLocal);
        particle.position = B + (A - B) * RandomUnit();
        particle.timer = std::min(ice->ParamFloat(IceEffect::Def::MaxFallTime, 25.0f), kLongestFall);
        const float chaos = ice->ParamFloat(IceEffect::Def::ChaoticReleaseVelocity, 0.0f);
        if (chaos == 0.0f) {
            const VECTOR3D& p = particle.position;
            const int layer = g_Land.LayerBelow(weapon->GetLayerIndex(), p.x, p.y, p.z, 1);
            fFloor = layer >= 0 ? g_Land.ActualHeightAndNormal(layer, p.x, p.y, p.z, nullptr, 0, 0)
                                : -kLargestFloat;
            const float deviation = ice->GetSpeedDeviation();
            particle.velocity =
                VECTOR3D(0.0f, ice->GetFallSpeed() + RandomBetween(-deviation, deviation), 0.0f);
        } else {
            fFloor = kSmallestNormal;
            const float V = chaos * 2048.0f;
            const float r1 = RandomUnit(), r2 = RandomUnit(), r3 = RandomUnit();
            particle.velocity = VECTOR3D(
                (2.0f * r1 - 1.0f) * V,
                (2.0f * r2 - 1.0f) * V - ice->ParamFloat(IceEffect::Def::ChaoticGravity, 0.0f) * 2048.0f,
                (0.6f * r3 - 0.3f) * V);
        }
        fState = kFalling;
        return false;
    }
    VECTOR3D point = vLocal;
    if (weapon->GetActor()) {
        POLYGON* polygons = nullptr;
        VECTOR3D* vertices = nullptr;
        int np = 0, nv = 0;
        weapon->GetMeshPointers(&polygons, &np, &vertices, &nv, nullptr, false);
        if (!polygons || np == 0) {
            weapon->ReleaseMeshPointers();
            ice->SetAttached(ice->GetAttached() - 1);
            return true;
        }
        IceEffect::PointOn(polygons, np, vertices, nv, iPolygon, fU, fV, &point);
        weapon->ReleaseMeshPointers();
    }
    particle.position = weapon->GetFrame().TransformPoint(point);
    return false;
}

int IceEffect::Save(DataResource* r) {
    WeaponEffect::Save(r);
    r->Write(m_bActive);
    r->Write(m_daUsable.Count());
    for (int polygon : m_daUsable) r->Write(polygon);
    return 0;
}

int IceEffect::Load(DataResource* r) {
    WeaponEffect::Load(r);
    ObjInitParams record;
    if (Object* weapon = m_olWeapon.GetObject()) record.SetParent(weapon);
    Initialize(&record);
    int active = 0;
    int count = 0;
    r->Read(&active);
    r->Read(&count);
    m_bActive = active;
    m_daUsable.Clear();
    // A count beyond the bytes left is a damaged record: the list is built again from the mesh.
    if (count > 0 && static_cast<unsigned int>(count) <= r->BytesRemaining() / 4) {
        const int first = m_daUsable.Grow(count);
        for (int i = 0; i < count; ++i) r->Read(&m_daUsable[first + i]);
    }
    if (m_bActive) {
        m_pEngineObject->SetDetectState(16);
    } else {
        m_iAttached = 0;
        m_pEngineObject->SetDetectState(0);
    }
    if (!SetupParticleSystem()) m_pEngineObject->Destroy();
    record.ReleaseParent();
    return 0;
}
