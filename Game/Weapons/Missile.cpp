#include "Game/Weapons/Missile.h"
#include "Game/Core/RandomDraw.h"

#include <cstdlib>

#include "Engine/Collide/Collision.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Character/NpcShared.h"
#include "Shared/DataResource.h"

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr float kDegrees = 0.017453292f;
constexpr int kMaxSavedEffects = 4096;
constexpr unsigned int kParticleSmokeClass = ParticleSmokeDef::kClassId;

void Report(const char* text) {
    if (g_pDebug && g_pDebug->GetOutput()) g_pDebug->GetOutput()->Error("%s", text);
}

unsigned int ClassOf(int templateIndex) {
    const ObjectTemplate* row =
        templateIndex >= 0 && templateIndex != 0xFFFF ? g_Templatedb(templateIndex) : nullptr;
    return row ? row->GetClassId() : 0u;
}

}  // namespace

int (*Missile::s_pfnAddObjectDecal)(Object*, int, VECTOR3D, int) = nullptr;
int (*Missile::s_pfnAddLayerDecal)(int, VECTOR3D, int) = nullptr;

Missile::Missile(Object* object) : QFLObject(object) {}

Missile::~Missile() {
    if (m_hLoopingSound != 0 && g_pSounddb) g_pSounddb->PSound_Stop(m_hLoopingSound, 0.0f);
    m_hLoopingSound = 0;
    DestroySpecialEffects();
    m_olLauncher.ReleaseObject();
    m_daSpecialEffects.Clear();
}

bool Missile::Is(const Object* object) {
    if (!object || object->GetTemplateIndex() == 0xFFFF) return false;
    const unsigned int c = ClassOf(object->GetTemplateIndex());
    return c == MissileDef::kClassId || c == BouncingObjectDef::kClassId || c == LightningDef::kClassId;
}

Missile* Missile::Get(const Object* object) {
    return Is(object) ? dynamic_cast<Missile*>(object->GetQFLObject()) : nullptr;
}

bool Missile::IsMissileObject(const Object* object) {
    return object && ClassOf(object->GetTemplateIndex()) == MissileDef::kClassId;
}

bool Missile::IsMissileObjectTemplate(int templateIndex) {
    return ClassOf(templateIndex) == MissileDef::kClassId;
}

int Missile::PulseFrames() const {
    const int pulse = ParamInt(Def::PulseCollisions, 0);
    return pulse < 0 ? 0 : pulse;
}

VECTOR3D Missile::GetEndPosition() const { return m_pEngineObject->GetPosition(); }

void Missile::Destroy() { m_pEngineObject->Destroy(); }

void Missile::SetLauncherObject(Object* launcher) {
    m_olLauncher.ReleaseObject();
    if (launcher) m_olLauncher.SetObject(launcher);
}

void Missile::MoveTo(const VECTOR3D& at) {
    g_pLand->PreMove(m_pEngineObject);
    m_pEngineObject->GetFrameDirty().SetPosition(at);
    g_pLand->PostMove(m_pEngineObject);
}

void Missile::FrameFromZ(SimpleFrame& frame, const VECTOR3D& z) {
    // Near the vertical the world up gives no x axis: the world x does.
    const VECTOR3D up = std::fabs(z.y) > 0.99f ? VECTOR3D(1.0f, 0.0f, 0.0f) : VECTOR3D(0.0f, 1.0f, 0.0f);
    VECTOR3D x = up.Cross(z);
    x.Normalize();
    VECTOR3D y = z.Cross(x);
    y.Normalize();
    frame.SetAxis(0, x);
    frame.SetAxis(1, y);
    frame.SetAxis(2, z);
}

int Missile::Initialize(const ObjInitParams* params) {
    const MissileParams* record = params && params->iParamType == MissileParams::kParamType
                                      ? static_cast<const MissileParams*>(params)
                                      : nullptr;
    m_hLoopingSound = 0;
    m_fAge = 0.0f;
    m_fLifetime = ParamFloat(Def::LifeTime, 2.0f);
    m_fTrailTimer = ParamFloat(Def::TrailPeriod, 1.0f);
    if (ParamInt(Def::Targetable, 0) == 0) m_pEngineObject->SetNeverCollideable(true);
    m_StartFrame = m_pEngineObject->GetFrame();
    m_olLauncher.ReleaseObject();
    if (params) {
        Object* launcher = const_cast<ObjectLink&>(params->parent).GetObject();
        if (!launcher) launcher = const_cast<ObjectLink&>(params->spawner).GetObject();
        if (launcher) m_olLauncher.SetObject(launcher);
    }
    AddObjectToWorld(params);
    m_fBoundingRadius = 0.0f;
    const float minVelocity = ParamFloat(Def::MinVelocity, 20000.0f);
    float speed = minVelocity;
    if (record) {
        speed =
            minVelocity + record->fVelocityFraction * (ParamFloat(Def::MaxVelocity, 20000.0f) - minVelocity);
        if (record->bAsleep) {
            m_dwFlags |= kAsleep;
            m_pEngineObject->SetRunState(0);
            m_pEngineObject->SetDetectState(0);
        }
    }
    if (!IsAsleep()) SpawnSpecialEffects();
    const Frame& f = m_pEngineObject->GetFrame();
    m_vVelocity = f.GetAxis(2) * (-f.invLength.z * speed);
    m_dwFlags = ParamInt(Def::StickInFollower, -1) != -1 ? (m_dwFlags | kStickIn) : (m_dwFlags & ~kStickIn);
    m_dwFlags =
        ParamInt(Def::PolyAccurate, 0) != 0 ? (m_dwFlags | kPolyAccurate) : (m_dwFlags & ~kPolyAccurate);
    m_iAttachNode = -1;
    const float randomGravity = ParamFloat(Def::RandomGravity, 0.0f);
    // The flight's own draws (its gravity, the phase of its collision pulses) decide where it
    // strikes: they stay on rand(), and only the tracer's look draws from the presentation stream.
    const float r = static_cast<float>(std::rand()) * 4.656613e-10f * 2.0f * randomGravity - randomGravity;
    m_fGravity = -(ParamFloat(Def::GravityPercent, 0.0f) + r) * 0.01f * g_GameState.GetGravity();
    m_vRotationAxis = VECTOR3D();
    m_fRotationSpeed = 0.0f;
    AddRotationImpulse(ParamFloat(Def::SpinSpeed, 0.0f) * kDegrees, VECTOR3D(0.0f, 1.0f, 0.0f));
    AddRotationImpulse(ParamFloat(Def::TumbleSpeed, 0.0f) * kDegrees, VECTOR3D(1.0f, 0.0f, 0.0f));
    AddRotationImpulse(ParamFloat(Def::RollSpeed, 0.0f) * kDegrees, VECTOR3D(0.0f, 0.0f, 1.0f));
    if (m_fRotationSpeed != 0.0f && ParamInt(Def::AlignToVelocity, 0) != 0)
        Report("Missile has a ROTATION but is Align To Velocity!");
    m_iPulseCountdown = std::rand() % (PulseFrames() + 1);
    m_iFramesSinceStart = 0;
    m_fVerticalSpeedAtLastTest = m_vVelocity.y;

    if (ParamInt(Def::Type, 0) == 1 && record) {
        VECTOR3D aim = record->vTargetPoint;
        Object* target = const_cast<ObjectLink&>(record->target).GetObject();
        Object* launcher = m_olLauncher.GetObject();
        if (aim.Mag2() < kSmallestNormal) {
            if (!target) {
                aim = GetAimedTargetPos(m_pEngineObject, nullptr, launcher, -1.0f);
            } else {
                switch (ParamInt(Def::AimType, 2)) {
                    case 0:
                        aim = target->GetPosition();
                        break;
                    case 1:
                        aim = target->GetWorldSpaceBSphere().center;
                        break;
                    default:
                        aim = GetAimedTargetPos(m_pEngineObject, target, launcher, -1.0f);
                        break;
                }
            }
        }
        SetBestLaunchAngle(aim);
    }

    const int tracer = ParamInt(Def::TracerObject, -1);
    if (tracer != -1 && record && record->bTracer && g_pObjectManager) {
        const float roll = RandomUnit() * 100.0f;
        ObjectTemplate* row = g_Templatedb(tracer);
        const float chance = row ? row->GetParams().Float(MissileTracerDef::SpawnChance, 100.0f) : 100.0f;
        if (row && roll <= chance) {
            ObjInitParams plain;
            plain.SetParent(m_pEngineObject);
            plain.SetSpawner(m_pEngineObject);
            SimpleFrame at = m_pEngineObject->GetFrame();
            g_pObjectManager->SpawnObject(m_pEngineObject, &at, &plain, tracer);
            plain.ReleaseParent();
            plain.ReleaseSpawner();
        }
    }
    return 0;
}

void Missile::SpawnSpecialEffects() {
    int count = 0;
    const int* list = ParamList(Def::SpecialEffects, &count);
    if (!list || !g_pObjectManager) return;
    for (int i = 0; i < count; ++i) {
        if (list[i] == -1) continue;
        ObjInitParams plain;
        plain.SetParent(m_pEngineObject);
        plain.SetSpawner(m_pEngineObject);
        SimpleFrame at = m_pEngineObject->GetFrame();
        if (Object* effect = g_pObjectManager->SpawnObject(m_pEngineObject, &at, &plain, list[i]))
            m_daSpecialEffects.Add(ObjectLink(effect));
        plain.ReleaseParent();
        plain.ReleaseSpawner();
    }
}

void Missile::DestroySpecialEffects() {
    for (int i = m_daSpecialEffects.Count() - 1; i >= 0; --i) {
        Object* effect = m_daSpecialEffects[i].GetObject();
        if (!effect || effect->IsDestroyed()) continue;
        // Smoke lets go of the missile and its particles die out; the smoke class is not built,
        // so until it is, the smoke goes with the rest.
        (void)kParticleSmokeClass;
        effect->Destroy();
    }
}

void Missile::Sleep() {
    if (IsAsleep()) return;
    m_pEngineObject->SetRunState(0);
    m_pEngineObject->SetDetectState(0);
    DestroySpecialEffects();
    m_dwFlags |= kAsleep;
}

void Missile::WakeUp() {
    if (!IsAsleep()) return;
    m_pEngineObject->SetRunState(Object::kRunAlways);
    m_pEngineObject->SetDetectState(Object::kDetectAlways);
    SpawnSpecialEffects();
    m_dwFlags &= ~kAsleep;
}

void Missile::PlayLaunchSound() {
    if (!g_pSounddb) return;
    const VECTOR3D at = m_pEngineObject->GetPosition();
    if (const int launch = ParamInt(Def::LaunchSound, 0); launch != 0) {
        g_pSounddb->Play(static_cast<DataUnitID>(launch), at, 0, 0.0f);
        NpcShared::AddSound(at, -1, ParamInt(Def::LaunchSoundInformation, -1));
    }
    if (const int loop = ParamInt(Def::LoopingSound, 0); loop != 0)
        m_hLoopingSound = g_pSounddb->Play(static_cast<DataUnitID>(loop), m_pEngineObject, 0, 0.0f);
}

int Missile::ReceiveCollision(Param_Collide* collision) {
    Explode(collision, nullptr);
    return 0;
}

// Besides the fields of the record the flight needs its velocity, spin, gravity and start frame:
// without them a bomb in flight takes another path after a load and a stuck-in missile flies off
// at its minimum speed.
int Missile::Save(DataResource* r) {
    r->Write(static_cast<unsigned int>(m_dwFlags));
    r->Write(m_fAge);
    r->Write(m_fTrailTimer);
    m_olLauncher.Save(r);
    r->Write(m_daSpecialEffects.Count());
    for (ObjectLink& link : m_daSpecialEffects) link.Save(r);
    m_vVelocity.Save(r);
    m_vRotationAxis.Save(r);
    r->Write(m_fRotationSpeed);
    r->Write(m_fGravity);
    m_StartFrame.position.Save(r);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) r->Write(m_StartFrame.m[row][col]);
    return 0;
}

int Missile::Load(DataResource* r) {
    Initialize(nullptr);
    // What the set-up spawned afresh is replaced by the saved effects.
    DestroySpecialEffects();
    m_daSpecialEffects.Clear();
    unsigned int flags = 0;
    r->Read(&flags);
    m_dwFlags = flags;
    r->Read(&m_fAge);
    r->Read(&m_fTrailTimer);
    m_olLauncher.ReleaseObject();
    m_olLauncher.Load(r);
    int n = 0;
    r->Read(&n);
    // A count beyond any list of effects is a damaged record.
    if (n < 0 || n > kMaxSavedEffects) return -1;
    if (n > 0) m_daSpecialEffects.Grow(n);
    for (int i = 0; i < n; ++i) m_daSpecialEffects[i].Load(r);
    m_vVelocity.Load(r);
    m_vRotationAxis.Load(r);
    r->Read(&m_fRotationSpeed);
    r->Read(&m_fGravity);
    m_StartFrame.position.Load(r);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) r->Read(&m_StartFrame.m[row][col]);
    m_fVerticalSpeedAtLastTest = m_vVelocity.y;
    return 0;
}
