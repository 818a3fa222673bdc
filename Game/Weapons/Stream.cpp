#include "Game/Weapons/Stream.h"

#include <cmath>
#include <cstdlib>

#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collision.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/Frame.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Shared/DataResource.h"

namespace {

constexpr float kDegrees = 0.017453292f;
constexpr unsigned int kPlayerType = 3, kGroundEnemyType = 7;
// The channels of ColorSrc and ColorDst when a template gives none: white, clear.
constexpr int kWhite = 0x00FFFFFF;

CollideFilterList s_SavedFilter;

}  // namespace

const MessageMap Stream::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgStart, &Stream::HandleMessageStart),
    MessageMap::Parameter(Def::MsgEnd, &Stream::HandleMessageEnd),
    MessageMap::End(),
};

Stream::Stream(Object* object) : QFLObject(object) {
    if (m_pEngineObject) m_pEngineObject->RegisterMessageMap(s_msgmap);
}

Stream::~Stream() {
    StopSound();
    m_olSpawner.ReleaseObject();
    m_olParent.ReleaseObject();
}

bool Stream::Is(const Object* object) {
    const ObjectTemplate* row = object ? g_Templatedb(object->GetTemplateIndex()) : nullptr;
    return row && row->GetClassId() == Def::kClassId;
}

Stream* Stream::Get(const Object* object) {
    return Is(object) ? dynamic_cast<Stream*>(object->GetQFLObject()) : nullptr;
}

ParticleSystem* Stream::GetParticles() const {
    ParticleSystemInterface* p = m_pEngineObject->GetParticleSystem();
    return p ? p->GetSystem() : nullptr;
}

int Stream::Initialize(const ObjInitParams* params) {
    m_pEngineObject->DontSaveUniqueModel(true);
    m_pEngineObject->FreeModel(true, true);
    m_hSound = 0;
    m_olParent.ReleaseObject();
    m_olSpawner.ReleaseObject();
    if (params) {
        if (Object* p = const_cast<ObjectLink&>(params->parent).GetObject()) m_olParent.SetObject(p);
        if (Object* s = const_cast<ObjectLink&>(params->spawner).GetObject()) m_olSpawner.SetObject(s);
    }
    StreamInit();
    AddObjectToWorld(params);
    m_bOn = 0;
    m_bActive = 1;
    if (ParamInt(Def::BeginOn, 0) != 0) StartStream();
    return 0;
}

void Stream::StreamInit() {
    m_fReleaseVelocity = ParamFloat(Def::ForceOfRelease, 1.0f) * 2048.0f;
    const float fade = ParamFloat(Def::FadeLength, 1.0f) * 2048.0f;
    const float spawn = ParamFloat(Def::SpawnLength, 0.5f) * 2048.0f;
    m_fFadeLength2 = fade * fade;
    m_fSpawnLength2 = spawn * spawn;
    m_fReleaseAngle = ParamFloat(Def::ConeOfRelease, 360.0f) * kDegrees;
    StaticModel* model = g_Modeldb.CreateUniqueStaticModel(nullptr);
    if (!model) return;
    CreateUniqueModelBounding(model);
    m_pEngineObject->ChangeModel(model, true);
    CreateParticleSystem();
    model->Release();
}

void Stream::CreateUniqueModelBounding(StaticModel* model) const {
    const int n = ParamInt(Def::MaxParticles, 100) + 1;
    // With no particles there is no tree: the model keeps none.
    if (n <= 1) return;
    g_pLand->PreMove(m_pEngineObject);
    model->AllocateBoundingNodes(n, eBTreeSpheres);
    BTreeChildren* links = model->GetChildren();
    for (int i = 0; i < n; ++i) links[i] = {0, 0};
    links[0].first = 1;
    for (int i = 1; i + 1 < n; ++i) links[i].second = static_cast<int16_t>(i + 1);
    g_pLand->PostMove(m_pEngineObject);
}

void Stream::CreateParticleSystem() const {
    ParticleSystemInterface* made = m_pEngineObject->CreateParticleSystem();
    ParticleSystem* system = made ? made->GetSystem() : nullptr;
    if (!system) return;
    system->SetTexture(DataUnitID(static_cast<unsigned int>(ParamInt(Def::Texture, 0))));
    system->SetFadeTime(ParamFloat(Def::FadeTime, 1.0f));
    system->SetGrowth(ParamFloat(Def::GrowRate, 500.0f) * 2048.0f);
    system->SetSpinSpeed(ParamFloat(Def::SpinSpeed, 0.0f) * kDegrees);
    system->SetGravityRatio(ParamFloat(Def::Gravity, 0.0f));
    unsigned int flags = 0;
    const int blend = ParamInt(Def::BlendMode, 0);
    if (blend == 1) flags |= 32;
    if (blend == 2) flags |= 64;
    if (ParamFloat(Def::LifeTime, 0.0f) != 0.0f) flags |= 4;
    if (ParamFloat(Def::Gravity, 0.0f) != 0.0f) flags |= 2;
    if (ParamFloat(Def::SpinSpeed, 0.0f) != 0.0f) flags |= 0x40000;
    system->SetFlags(flags);
}

void Stream::StartSound() {
    if (!g_pSounddb) return;
    if (const int sound = ParamInt(Def::LoopSound, 0); sound != 0)
        m_hSound = g_pSounddb->Play(DataUnitID(static_cast<unsigned int>(sound)), m_pEngineObject, 1, 0.0f);
}

int Stream::StartStream() {
    if (!m_bOn) StartSound();
    if (const int effect = ParamInt(Def::LaunchEffect, -1); effect != -1 && g_pObjectManager) {
        ObjInitParams plain;
        plain.SetParent(m_pEngineObject);
        plain.SetSpawner(m_pEngineObject);
        SimpleFrame at = m_pEngineObject->GetFrame();
        g_pObjectManager->SpawnObject(m_pEngineObject, &at, &plain, effect);
        plain.ReleaseParent();
        plain.ReleaseSpawner();
    }
    m_bOn = 1;
    return 1;
}

void Stream::StopSound() {
    if (m_hSound != 0 && g_pSounddb) g_pSounddb->PSound_Stop(m_hSound, 1.0f);
    m_hSound = 0;
}

void Stream::EndStream() {
    StopSound();
    m_bOn = 0;
}

int Stream::HandleMessageStart(Param_Message*) {
    StartStream();
    return 0;
}

int Stream::HandleMessageEnd(Param_Message*) {
    EndStream();
    return 0;
}

int Stream::Run() {
    if (!m_bActive) return 0;
    ParticleSystem* system = GetParticles();
    if (m_bOn && system && system->NumParticles() == 0) {
        SpawnLink();
        BuildBoundingInfo();
        return 0;
    }
    BuildBoundingInfo();
    if (m_iNearestParticle != -1 && m_bOn && system) {
        const Particle* p = system->GetParticle(m_iNearestParticle);
        if ((p->position - m_pEngineObject->GetPosition()).Mag2() >= m_fSpawnLength2) SpawnLink();
    }
    return 0;
}

void Stream::SpawnLink() const {
    ParticleSystem* system = GetParticles();
    if (!system || system->NumParticles() >= ParamInt(Def::MaxParticles, 100)) return;
    // Uniform in [0, 1) whatever the library's RAND_MAX.
    const float u1 = static_cast<float>(std::rand() / (RAND_MAX + 1.0));
    const float u2 = static_cast<float>(std::rand() / (RAND_MAX + 1.0));
    const float a1 = m_fReleaseAngle * (2.0f * u1 - 1.0f), a2 = m_fReleaseAngle * (2.0f * u2 - 1.0f);
    const Frame& f = m_pEngineObject->GetFrame();
    const VECTOR3D v =
        (f.NAxis(0) * std::sin(a1) + f.NAxis(1) * std::sin(a2) + f.NAxis(2)) * m_fReleaseVelocity;
    system->CreateMinimal(f.position, v,
                          PackedColor(static_cast<unsigned int>(ParamInt(Def::ColorSrc, kWhite))),
                          ParamFloat(Def::SizeStart, 50.0f) * 2048.0f, ParamFloat(Def::LifeTime, 0.0f));
}

void Stream::BuildBoundingInfo() {
    m_iNearestParticle = -1;
    Model* model = m_pEngineObject->GetModel(eIsNotAsync);
    if (!model) return;
    if (!model->IsValid() || model->Type() != eGeometryStatic) {
        model->Release(0);
        return;
    }
    auto* statics = static_cast<StaticModel*>(model);
    ParticleSystem* system = GetParticles();
    const int most = ParamInt(Def::MaxParticles, 100);
    BoundingSphere* nodes = statics->GetSpheres();
    // Without a tree (no particles allowed) there is nothing to follow.
    if (!system || most <= 0 || !nodes || statics->GetNumNodes() < most + 1) {
        model->Release(0);
        return;
    }
    const Frame& f = m_pEngineObject->GetFrame();
    const VECTOR3D at = f.position;
    const int live = system->NumParticles();
    const PackedColor src(static_cast<unsigned int>(ParamInt(Def::ColorSrc, kWhite)));
    const PackedColor dst(static_cast<unsigned int>(ParamInt(Def::ColorDst, kWhite)));
    const float fadeTime = ParamFloat(Def::FadeTime, 1.0f);
    float nearest = 3.4028235e38f;
    for (int i = 0; i < most; ++i) {
        if (i >= live) {
            nodes[i + 1] = BoundingSphere(VECTOR3D(), 0.0f);
            continue;
        }
        Particle* p = system->GetParticle(i);
        const VECTOR3D d = p->position - at;
        const float s = d.Mag2();
        if (s < nearest) {
            nearest = s;
            m_iNearestParticle = i;
        }
        // A fade length of 0 mixes nothing: every particle fades once it leaves the nozzle.
        if (m_fFadeLength2 > 0.0f && s <= m_fFadeLength2) {
            const int w = static_cast<int>((1.0f - s / m_fFadeLength2) * 256.0f);
            auto mix = [w](int from, int to) {
                return static_cast<unsigned char>((to + (((from - to) * w) >> 8)) & 0xFF);
            };
            p->colour.r = mix(src.r, dst.r);
            p->colour.g = mix(src.g, dst.g);
            p->colour.b = mix(src.b, dst.b);
            p->colour.a = mix(src.a, dst.a);
        } else if ((p->flags & kParticleFadingOut) == 0) {
            p->timer = fadeTime;
            p->flags = (p->flags | kParticleFadingOut) & ~kParticleHasLife;
        }
        nodes[i + 1] = BoundingSphere(f.TransformVectorToFrame(d), p->size);
    }
    BoundingSphere root(nodes[1].center, 0.0f);
    statics->ComputeParentSphere(&root, 1, live);
    nodes[0] = root;
    RecomputeBounding(statics, root);
    model->Release(0);
}

void Stream::RecomputeBounding(StaticModel* model, const BoundingSphere& root) const {
    g_pLand->PreMove(m_pEngineObject);
    BoundingSphere sphere = root;
    model->SetBoundingSphere(&sphere);
    const float r = root.radius;
    model->SetBoundingBox(BoundingBox(root.center - VECTOR3D(r, r, r), VECTOR3D(2.0f * r, 0.0f, 0.0f),
                                      VECTOR3D(0.0f, 2.0f * r, 0.0f), VECTOR3D(0.0f, 0.0f, 2.0f * r)));
    g_pLand->PostMove(m_pEngineObject);
}

int Stream::Detect() {
    DetectObjectCollisions();
    return 0;
}

void Stream::DetectObjectCollisions() const {
    CollideFilter& filter = g_pCollide->GetFilter();
    filter.SaveCurrent(s_SavedFilter);
    filter.TestAll(false);
    filter.SetTestByType(kPlayerType, true);
    filter.SetTestByType(kGroundEnemyType, true);
    CollideList list;
    g_pCollide->CollideSweep(m_pEngineObject, list, 0, 6, -1);
    filter.RestoreCurrent(s_SavedFilter);
    if (list.Count() == 0) return;
    const float amount = ParamFloat(Def::Damage, 1.0f) * g_GameState.GetTimeStep();
    Object* parent = const_cast<ObjectLink&>(m_olParent).GetObject();
    Object* spawner = const_cast<ObjectLink&>(m_olSpawner).GetObject();
    const int effect = ParamInt(Def::DamageEffect, -1);
    for (int i = 0; i < list.Count(); ++i) {
        Object* other = list[i].m_pOther;
        if (!other || other == parent || other == spawner) continue;
        // An object in several results of the frame is hurt once.
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j) seen = list[j].m_pOther == other;
        DamageableQFLObject* victim = seen ? nullptr : DamageableQFLObject::Get(other);
        if (!victim || (victim->GetFlags() & DamageableQFLObject::kDamageableFlag) == 0) continue;
        DamageInfo info;
        info.m_fDamage = amount;
        info.m_fHitReactStrength = ParamFloat(Def::HitStrength, 2.0f);
        info.m_Damager.SetObject(m_pEngineObject);
        info.m_eSource = eDamageUnspecified;
        info.m_iSpecialHitReact = -1;
        victim->ProcessDamage(info);
        if (effect != -1 && g_pObjectManager) {
            ObjInitParams plain;
            plain.SetParent(other);
            plain.SetSpawner(m_pEngineObject);
            SimpleFrame at = other->GetFrame();
            g_pObjectManager->SpawnObject(m_pEngineObject, &at, &plain, effect);
            plain.ReleaseParent();
            plain.ReleaseSpawner();
        }
    }
}

// The sound handle named a voice of the saving run: none is saved, and a stream that was on
// starts its loop again (without a second launch effect: the first is in the save).
int Stream::Save(DataResource* r) {
    m_olParent.Save(r);
    m_olSpawner.Save(r);
    r->Write(0);
    r->Write(m_bActive != 0);
    r->Write(m_bOn != 0);
    return 0;
}

int Stream::Load(DataResource* r) {
    StreamInit();
    m_olParent.ReleaseObject();
    m_olParent.Load(r);
    m_olSpawner.ReleaseObject();
    m_olSpawner.Load(r);
    int handle = 0;
    r->Read(&handle);
    bool active = false, on = false;
    r->Read(&active);
    r->Read(&on);
    m_bActive = active ? 1 : 0;
    m_bOn = on ? 1 : 0;
    m_hSound = 0;
    if (on) StartSound();
    return 0;
}
