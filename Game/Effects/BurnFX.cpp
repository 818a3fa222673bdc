#include "Game/Effects/BurnFX.h"

#include <algorithm>
#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelTypes.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/LinkManager.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/MaterialTemplates.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Core/RandomDraw.h"
#include "Game/Damage/DamageEffectParams.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Engine/Math/SaveRecords.h"
#include "Shared/DataResource.h"
#include "Engine/Core/RandomStream.h"

namespace {

// The materials' shared block: every material definition holds it at the same index.
static_assert(StandardMaterialDef::Flammability == BlendedMaterialDef::Flammability &&
              StandardMaterialDef::Flammability == WaterMaterialDef::Flammability &&
              StandardMaterialDef::Flammability == LandscapeTextureSetDef::Flammability);

constexpr struct {
    int particlesPerSec = 200;
    float damage = 5.0f;
    float timeBetweenHits = 1.0f;
    float maxBurningTime = 3.0f;
    float horzSpread = 1.0f;
    float flamicleLife = 0.7f;
    float flamicleSize = 0.07f;
    int interpolateColor = 0;
    int startColor = 0;
    int destinationColor = 0xFFFFFF;
    float flammability = 1.0f;
} kDefault;

constexpr unsigned int kMsgBurnQuery = 0x2062;
constexpr unsigned int kMsgBurnAnswer = 0x2061;
constexpr unsigned int kDamageEffectType = 13;
constexpr unsigned int kPlayerType = 3;
constexpr unsigned int kGroundEnemyType = 7;
constexpr unsigned int kGroundObjectType = 8;
constexpr unsigned int kParticleFlags = 0x3042C;
constexpr float kFarFromCamera2 = 2e8f;

int& BurningFires() { return g_QFLGlobals.m_ClassCounter.iBurnFX; }

// The number of flamicles a record may still hold in the bytes left.
bool CountFits(DataResource* r, int count) {
    return count >= 0 && static_cast<unsigned int>(count) <= r->BytesRemaining() / sizeof(Flamicle);
}

}  // namespace

BurnFX::~BurnFX() {
    RestoreHost();
    StopSound();
    if (m_dwFlags & kFlagCounted) {
        --BurningFires();
        m_dwFlags &= ~kFlagCounted;
    }
    m_daFlamicles.Clear();
}

int BurnFX::Initialize(const ObjInitParams* params) {
    m_dwFlags &= ~kFlagCounted;
    if (!params) return -13;
    m_bUnused = 0;
    m_iBurning = 0;
    m_fTimeLeft = 0.0f;
    Object* target = nullptr;
    VECTOR3D hit;
    float spread = 0.0f;
    Object* attacker = const_cast<ObjectLink&>(params->parent).GetObject();
    if (params->iParamType == DamageEffectParams::kParamType) {
        const auto* record = static_cast<const DamageEffectParams*>(params);
        target = const_cast<ObjectLink&>(record->target).GetObject();
        hit = record->vHitPoint;
        spread = record->fRadius;
    } else {
        target = attacker;
        if (target) hit = target->GetBoundingSphere().center;
    }
    if (attacker)
        m_olAttacker.SetObject(attacker);
    else
        m_olAttacker.ReleaseObject();
    if (!target || target->IsDestroyed() || target->GetModelID() == 0) return -9;

    LinkManager& links = target->GetLinks();
    for (int i = 0; i < links.GetCount();) {
        Object* linked = links.GetObject(i);
        if (!linked) continue;
        // A fire is made of a definition of the special effects, not of the damage effects: the
        // game object tells a damage effect, so that a second hit finds the fire already there.
        auto* effect = dynamic_cast<DamageFX*>(linked->GetQFLObject());
        if (linked->GetObjectType() == kDamageEffectType || effect) {
            const ObjectTemplate* row = g_Templatedb(linked->GetTemplateIndex());
            auto* fire = dynamic_cast<BurnFX*>(effect);
            if (!row || row->GetClassId() != kClassId || !fire) return -19;
            const float between = ParamFloat(Def::TimeBetweenHits, kDefault.timeBetweenHits);
            if (fire->m_fTimeLeft + between < fire->m_fMaxBurningTime)
                fire->AddFlamicles(target, hit, spread, m_pEngineObject->GetModelID());
            return -19;
        }
        ++i;
    }
    const unsigned int type = target->GetObjectType();
    if (type != kPlayerType && type != kGroundEnemyType && type != kGroundObjectType) return -9;
    if (BurningFires() >= kMaxFires) return -18;
    SetupParticleSystem();

    m_fEmissionDebt = 0.0f;
    m_fMaxBurningTime = ParamFloat(Def::MaxBurningTime, kDefault.maxBurningTime);
    const float budget =
        static_cast<float>(ParamInt(Def::ParticlesPerSec, kDefault.particlesPerSec)) * m_fMaxBurningTime;
    m_iBudget = budget > static_cast<float>(kMaxBudget) ? kMaxBudget : static_cast<int>(budget);
    m_iSound = 0;
    m_vHitPoint = hit;
    m_fSpread = spread;

    GameMessage ask(kMsgBurnQuery, nullptr);
    g_Message.Message(m_pEngineObject, target, &ask, sizeof ask, 2);
    if (m_iBurning != 1) return -9;
    m_olHost.SetObject(target);
    LinkToHost();
    ++BurningFires();
    m_pEngineObject->GetFrameDirty().SetPosition(target->GetPosition());
    AddObjectToWorld(params);
    m_dwFlags |= kFlagHitReaction | kFlagCounted;
    return 0;
}

int BurnFX::ReceiveMessage(Param_Message* message) {
    if (message && message->message && (message->message->GetMsgValue() & 0xFFFFu) == kMsgBurnAnswer)
        AddFlamicles(message->from, m_vHitPoint, m_fSpread, 0);
    return 0;
}

float BurnFX::GetObjectFlammability(Object* target) const {
    Model* model = target ? target->GetModel(eIsAsync) : nullptr;
    if (!model) return 0.0f;
    float f = 0.0f;
    if (model->IsValid()) {
        const MaterialTable& materials = model->GetMaterials();
        const int n = materials.Size();
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) {
            // A texture no material speaks for burns as the material default does.
            ObjectTemplate* material = GetClassTemplateFromTexture(materials.GetTextureId(i));
            sum += material
                       ? material->GetParams().Float(StandardMaterialDef::Flammability, kDefault.flammability)
                       : kDefault.flammability;
        }
        if (n > 0) f = std::min(sum / static_cast<float>(n), 1.0f);
    }
    model->Release(0);
    return f;
}

void BurnFX::AddFlamicles(Object* target, const VECTOR3D& hitPoint, float spread, DataUnitID model) {
    if (!target || !target->IsModelCached()) return;
    if (model != 0 && model != m_pEngineObject->GetModelID()) m_pEngineObject->ChangeModel(model);
    const float f = GetObjectFlammability(target);
    if (f <= 0.1f) return;
    const float r = std::max(spread, 800.0f);
    const int half = m_iBudget / 2;
    while (m_daFlamicles.Count() > half) m_daFlamicles.RemoveLast();
    const float s = 1.0f / (r * r * f);
    const int first = m_daFlamicles.Count();
    if (target->GetActor()) {
        POLYGON* polygons = nullptr;
        VECTOR3D* vertices = nullptr;
        int np = 0, nv = 0;
        target->GetMeshPointers(&polygons, &np, &vertices, &nv, nullptr, false);
        for (int i = 0; vertices && i < nv; ++i)
            m_daFlamicles.Add({VECTOR3D(), i, s * (vertices[i] - hitPoint).Mag2(), f});
        target->ReleaseMeshPointers();
    } else {
        MakeFlamicles(target, &m_daFlamicles, hitPoint, r, m_iBudget, m_fMaxBurningTime, f);
    }
    const int count = m_daFlamicles.Count();
    if (count == first) return;
    float nearest = m_daFlamicles[first].delay;
    for (int i = first + 1; i < count; ++i) nearest = std::min(nearest, m_daFlamicles[i].delay);
    if (nearest > 0.0f)
        for (int i = first; i < count; ++i) m_daFlamicles[i].delay -= nearest;
    m_iBurning = 1;
    m_fTimeLeft = m_fMaxBurningTime;
}

void BurnFX::MakeFlamicles(Object* target, DynamicArrayND<Flamicle, 320>* flamicles, const VECTOR3D& hitPoint,
                           float radius, int budget, float maxTime, float flammability) {
    Model* model = target->GetModel(eIsAsync);
    if (!model) return;
    if (model->IsValid()) {
        const int n = model->GetNumPolygons();
        const int nv = model->GetNumVertices();
        const int stride = std::max(n / 350, 1);
        const float s = 1.0f / (radius * radius * flammability);
        const POLYGON* polygons = model->GetPolygons();
        const VECTOR3D* vertices = model->GetVertices();
        for (int i = 0; polygons && vertices && i < n && flamicles->Count() < budget; i += stride) {
            const POLYGON& p = polygons[i];
            // A polygon naming a vertex the model lacks is passed over.
            if (p.m_awVertex[0] >= nv || p.m_awVertex[1] >= nv || p.m_awVertex[2] >= nv) continue;
            AddFlamiclesToPolygon(&p, vertices, flamicles, hitPoint, budget, maxTime, flammability, s);
        }
    }
    model->Release(0);
}

float BurnFX::PolygonAreaDouble(const POLYGON* polygon, const VECTOR3D* vertices) const {
    const VECTOR3D& a = vertices[polygon->m_awVertex[0]];
    const VECTOR3D& b = vertices[polygon->m_awVertex[1]];
    const VECTOR3D& c = vertices[polygon->m_awVertex[2]];
    return (c - a).Cross(b - a).Mag();
}

void BurnFX::AddFlamiclesToPolygon(const POLYGON* polygon, const VECTOR3D* vertices,
                                   DynamicArrayND<Flamicle, 320>* flamicles, const VECTOR3D& hitPoint,
                                   int budget, float maxTime, float flammability, float inverseScale) {
    const VECTOR3D& A = vertices[polygon->m_awVertex[0]];
    const VECTOR3D& B = vertices[polygon->m_awVertex[1]];
    const VECTOR3D& C = vertices[polygon->m_awVertex[2]];
    const float life = ParamFloat(Def::FlamicleLifeTime, kDefault.flamicleLife);
    const VECTOR3D centre = (A + B + C) * 0.33333334f;
    if (maxTime <= inverseScale * (centre - hitPoint).Mag2() + life) return;
    int k = static_cast<int>(PolygonAreaDouble(polygon, vertices) * 0.00001f);
    if (k == 0) k = PresentationRand() % 2;
    if (k == 0) return;
    k = std::min(k, budget - flamicles->Count());
    if (k <= 0) return;
    int rejected = 0;
    for (int i = 0; i < k && rejected < 2; ++i) {
        float a = RandomUnit();
        float b = RandomUnit();
        if (a + b > 1.0f) {
            a = 1.0f - a;
            b = 1.0f - b;
        }
        const VECTOR3D p = A * (1.0f - a - b) + B * a + C * b;
        const float delay = inverseScale * (p - hitPoint).Mag2();
        if (delay + life < maxTime)
            flamicles->Add({p, -1, delay, flammability});
        else
            ++rejected;
    }
}

bool BurnFX::SetupParticleSystem() {
    if (m_pEngineObject->GetModelID() != 0) m_pEngineObject->FreeModel(true, true);
    ParticleSystemInterface* made = m_pEngineObject->CreateParticleSystem();
    if (ParticleSystem* system = made ? made->GetSystem() : nullptr) {
        system->SetFlags(kParticleFlags);
        system->SetTexture(DataUnitID(static_cast<unsigned int>(ParamInt(Def::BurnTexture, 0))));
    }
    return true;
}

void BurnFX::StopSound() {
    if (m_iSound == 0) return;
    if (g_pSounddb) g_pSounddb->PSound_Stop(m_iSound, 0.0f);
    m_iSound = 0;
}

int BurnFX::Run() {
    if (!GetHost()) {
        m_pEngineObject->Destroy();
        return 0;
    }
    m_fTimeLeft -= g_GameState.GetTimeStep();
    if (m_fTimeLeft < 0.0f)
        m_pEngineObject->Destroy();
    else
        UpdateFlames();
    return 0;
}

void BurnFX::UpdateFlames() {
    Object* host = GetHost();
    if (!host) return;
    const float dt = g_GameState.GetTimeStep();
    POLYGON* polygons = nullptr;
    VECTOR3D* vertices = nullptr;
    int np = 0, nv = 0;
    host->GetMeshPointers(&polygons, &np, &vertices, &nv, nullptr, false);
    if (!vertices) nv = 0;

    g_Land.PreMove(m_pEngineObject);
    m_pEngineObject->GetFrameDirty().SetPosition(host->GetPosition());
    g_Land.PostMove(m_pEngineObject);

    float size = ParamFloat(Def::FlamicleSize, kDefault.flamicleSize) * 2048.0f;
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    if (camera && (camera->GetPosition() - host->GetPosition()).Mag2() > kFarFromCamera2) size *= 3.0f;
    PackedColor start;
    start.Set(255, 255, 25, 255);
    const float scatter = ParamFloat(Def::HorzSpread, kDefault.horzSpread) * 102.4f;
    const float life = ParamFloat(Def::FlamicleLifeTime, kDefault.flamicleLife);
    m_fEmissionDebt += static_cast<float>(ParamInt(Def::ParticlesPerSec, kDefault.particlesPerSec)) * dt;

    ParticleSystemInterface* ps = m_pEngineObject->GetParticleSystem();
    ParticleSystem* system = ps ? ps->GetSystem() : nullptr;
    const SimpleFrame& hostFrame = host->GetFrame();
    int flames = 0;
    VECTOR3D offsets;
    if (m_fEmissionDebt >= 1.0f) {
        int visited = 0;
        int i = 0;
        while (m_fEmissionDebt >= 1.0f && visited < m_daFlamicles.Count() && i < m_daFlamicles.Count()) {
            Flamicle& f = m_daFlamicles[i];
            if (f.delay > 0.0f) {
                f.delay -= dt;
                ++visited;
                ++i;
                continue;
            }
            f.life -= dt;
            if (f.life <= 0.0f || (f.vertex != -1 && (f.vertex < 0 || f.vertex >= nv))) {
                // Burned out, or its vertex is gone from the host's mesh: the last flamicle takes its
                // place and is looked at next.
                m_daFlamicles.RemoveSwapLast(i);
                continue;
            }
            const float dx = (2.0f * RandomUnit() - 1.0f) * scatter;
            const float dz = (2.0f * RandomUnit() - 1.0f) * scatter;
            const VECTOR3D velocity(dx, 7.0f + 1638.4f * RandomUnit(), dz);
            const VECTOR3D base = f.vertex != -1 ? vertices[f.vertex] : f.point;
            const VECTOR3D offset = hostFrame.RotateVector(base + VECTOR3D(dx, 0.0f, dz));
            m_fEmissionDebt -= 1.0f;
            ++visited;
            ++i;
            offsets = offsets + offset;
            ++flames;
            if (system)
                system->CreateMinimal(hostFrame.position + offset, velocity, start,
                                      130.0f + 90.0f * RandomUnit() + size, life);
        }
    }
    host->ReleaseMeshPointers();

    if (DamageableQFLObject* victim = DamageableQFLObject::Get(host)) {
        DamageInfo info;
        info.m_fDamage = ParamFloat(Def::Damage, kDefault.damage) * dt;
        if (Object* attacker = m_olAttacker.GetObject()) info.m_Attacker.SetObject(attacker);
        info.m_eSource = eDamageFire;
        info.m_iSpecialHitReact = -1;
        info.m_fHitReactStrength = (m_dwFlags & kFlagHitReaction) ? info.m_fDamage : 0.0f;
        victim->ProcessDamage(info);
        m_dwFlags &= ~kFlagHitReaction;
    }

    if (flames > 0) {
        const VECTOR3D at = host->GetPosition() + offsets * (1.0f / static_cast<float>(flames));
        const int sound = ParamInt(Def::BurningSound, 0);
        if (m_iSound == 0 && sound != 0 && g_pSounddb)
            m_iSound = g_pSounddb->Play(DataUnitID(static_cast<unsigned int>(sound)), at, 1, 0.0f);
        if (m_iSound != 0 && g_pSounddb) {
            g_pSounddb->PSound_SetVolume(m_iSound,
                                         flames < 20 ? 0.2f + 0.04f * static_cast<float>(flames) : 1.0f);
        }
        if (m_fTimeLeft < 0.1f) {
            m_daFlamicles.Clear();
            m_fTimeLeft = life;
        }
    }

    if (!system) return;
    const bool custom = ParamInt(Def::InterpolateColor, kDefault.interpolateColor) != 0;
    const PackedColor from(static_cast<unsigned int>(ParamInt(Def::StartColor, kDefault.startColor)));
    const PackedColor to(
        static_cast<unsigned int>(ParamInt(Def::DestinationColor, kDefault.destinationColor)));
    constexpr float kByte = 0.003921569f;
    for (int p = 0; p < system->NumParticles(); ++p) {
        Particle* particle = system->GetParticle(p);
        const float L = particle->timer;
        float rgb[3];
        if (!custom) {
            rgb[0] = 2.0f * L;
            rgb[1] = L - 0.2f;
            rgb[2] = 0.1f * L;
        } else {
            const float t = life != 0.0f ? (life - L) / life : 1.0f;
            const float a[3] = {from.Red() * kByte, from.Green() * kByte, from.Blue() * kByte};
            const float b[3] = {to.Red() * kByte, to.Green() * kByte, to.Blue() * kByte};
            for (int c = 0; c < 3; ++c) rgb[c] = a[c] + (b[c] - a[c]) * t;
        }
        for (float& c : rgb) c = std::clamp(c, 0.0f, 1.0f);
        const float alpha = std::clamp(L * 186.0f, 0.0f, 255.0f);
        particle->colour.Set(static_cast<unsigned int>(rgb[0] * 255.0f),
                             static_cast<unsigned int>(rgb[1] * 255.0f),
                             static_cast<unsigned int>(rgb[2] * 255.0f), static_cast<unsigned int>(alpha));
    }
}

int BurnFX::Save(DataResource* r) {
    DamageFX::Save(r);
    r->Write(m_fEmissionDebt);
    r->Write(m_fMaxBurningTime);
    r->Write(m_fSpread);
    r->Write(m_iBudget);
    r->Write(m_iSound);
    saverecord::Write(r, m_vHitPoint);
    r->Write(static_cast<int>(m_dwFlags));
    r->Write(m_daFlamicles.Count());
    for (const Flamicle& f : m_daFlamicles) {
        saverecord::Write(r, f.point);
        r->Write(f.vertex);
        r->Write(f.delay);
        r->Write(f.life);
    }
    return 0;
}

int BurnFX::Load(DataResource* r) {
    DamageFX::Load(r);
    r->Read(&m_fEmissionDebt);
    r->Read(&m_fMaxBurningTime);
    r->Read(&m_fSpread);
    r->Read(&m_iBudget);
    r->Read(&m_iSound);
    // The handle named a voice of the run that saved it: the next flames start the sound afresh.
    m_iSound = 0;
    saverecord::Read(r, m_vHitPoint);
    int flags = 0;
    r->Read(&flags);
    m_dwFlags = static_cast<unsigned int>(flags);
    int count = 0;
    r->Read(&count);
    m_daFlamicles.Clear();
    // A count beyond the bytes left is a damaged record: the fire keeps no flamicles.
    if (!CountFits(r, count)) count = 0;
    for (int i = 0; i < count; ++i) {
        Flamicle f{};
        saverecord::Read(r, f.point);
        r->Read(&f.vertex);
        r->Read(&f.delay);
        r->Read(&f.life);
        m_daFlamicles.Add(f);
    }
    SetupParticleSystem();
    m_dwFlags |= kFlagHitReaction;
    return 0;
}
