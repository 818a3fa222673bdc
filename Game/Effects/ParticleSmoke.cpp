#include "Game/Effects/ParticleSmoke.h"
#include "Game/Core/RandomDraw.h"

#include <algorithm>
#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Model/Model.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Game/Weapons/Missile.h"
#include "Engine/Core/RandomStream.h"

namespace {

constexpr float kDegrees = 0.017453292f;

// Fading puffs are removed by the particle system once their fade is over.
void StartFade(Particle& particle) {
    particle.timer = 1.0f;
    particle.flags = (particle.flags & ~kParticleHasLife) | kParticleFadingOut;
}

ParticleSmoke* SmokeOf(Object* object) {
    return object ? dynamic_cast<ParticleSmoke*>(object->GetQFLObject()) : nullptr;
}

}  // namespace

ParticleSmoke::~ParticleSmoke() {
    if (m_pEngineObject) m_pEngineObject->DestroyParticleSystem();
    m_olMissile.ReleaseObject();
}

int ParticleSmoke::Initialize(const ObjInitParams* params) {
    const float grow = ParamFloat(Def::GrowRate, 500.0f);
    if (grow == 0.0f) {
        m_pEngineObject->Error("The growth rate cannot be zero");
        return -6;
    }
    m_vLastPosition = VECTOR3D();
    m_bSpawned = 0;
    if (params) {
        m_bSpawned = 1;
        if (Object* parent = const_cast<ObjectLink&>(params->parent).GetObject()) {
            m_olMissile.SetObject(parent);
            if (ParamInt(Def::FollowParent, 1) != 0) m_vLastPosition = parent->GetPosition();
        }
    }
    m_iLightingType = ParamInt(Def::Lighting, eNone);
    m_fIntensity = 1.0f;
    m_dwUnused = 0;
    m_iNumFrames = 0;
    m_fFrameRate = static_cast<float>(ParamInt(Def::FrameRate, 20)) * 2.0f;
    m_fReleaseInterval = 1.0f / static_cast<float>(ParamInt(Def::ReleaseRate, 10));
    m_fSpawnTimer = 0.0f;
    m_fLead = 0.0f;
    const float initial = ParamFloat(Def::InitScale, 50.0f);
    const float largest = ParamFloat(Def::MaxScale, 500.0f);
    m_fPuffLife = (largest - initial) / grow;
    if (ParamInt(Def::MaxAction, eShrink) == eShrink)
        m_fPuffLife += largest / ParamFloat(Def::ShrinkRate, 500.0f);
    if (m_fPuffLife < 0.0f) m_fPuffLife = 0.0f;
    m_vBaseVelocity =
        VECTOR3D(0.0f, ParamFloat(Def::UpSpeed, 1.0f) * 2048.0f, ParamFloat(Def::WindSpeed, 0.3f) * 2048.0f);
    m_fAge = 0.0f;
    m_bMoving = m_vBaseVelocity.Mag2() >= 1.1754944e-38f ? 1 : 0;
    m_vMotion = VECTOR3D();
    AddObjectToWorld(params);
    m_Colour = PackedColor(static_cast<unsigned int>(ParamInt(Def::Color, 0xFFFFFF)));
    if (m_iLightingType == eLandscape && m_pEngineObject->GetLayerIndex() != -1) m_Colour = LandscapeColour();
    m_iAnimType = ParamInt(Def::AnimType, eLoop);
    InitParticles();
    return 0;
}

PackedColor ParticleSmoke::LandscapeColour() const {
    PackedColor c(0x80FFFFFFu);
    const Layer* layer = g_pLand ? g_pLand->GetLayer(m_pEngineObject->GetLayerIndex()) : nullptr;
    if (!layer) return c;
    const GlobalLighting& light = layer->GetGlobalLighting();
    auto channel = [](float v) { return static_cast<unsigned int>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    c.Set(channel(light.m_vColor.x + light.m_vAmbient.x), channel(light.m_vColor.y + light.m_vAmbient.y),
          channel(light.m_vColor.z + light.m_vAmbient.z), 255);
    return c;
}

ParticleSystem* ParticleSmoke::GetParticles() const {
    ParticleSystemInterface* p = m_pEngineObject ? m_pEngineObject->GetParticleSystem() : nullptr;
    return p ? p->GetSystem() : nullptr;
}

void ParticleSmoke::InitParticles() {
    ParticleSystemInterface* made = m_pEngineObject->CreateParticleSystem();
    ParticleSystem* system = made ? made->GetSystem() : nullptr;
    if (!system) return;
    if (m_olMissile.GetObject())
        system->SetCallbacks(static_cast<int>(sizeof(ParticleSmokeParticle)),
                             static_cast<ParticleCallback>(&ParticleSmokeParticle::Update), nullptr);
    else
        system->SetGrowth(ParamFloat(Def::GrowRate, 500.0f));
    system->SetWindDrag(ParamFloat(Def::WindDrag, 0.0f));
    SetLightingType(m_iLightingType);
}

ParticleSystem* ParticleSmoke::SetLightingType(int type) {
    m_iLightingType = type;
    unsigned int flags = type == eAdditive ? 0x2Cu : (type == eSubtractive ? 0x4Cu : 0x0Cu);
    if (ParamInt(Def::MaxAction, eShrink) == eFade)
        flags &= ~static_cast<unsigned int>(kParticleDieAtLifeEnd);
    if (ParamFloat(Def::LifeTime, 0.0f) > 0.0f) flags |= kParticleSystemAlwaysVisible;
    if (ParamFloat(Def::WindSpeed, 0.3f) == 0.0f && ParamFloat(Def::WindDrag, 0.0f) != 0.0f)
        flags |= kParticleWind;
    ParticleSystem* system = GetParticles();
    if (system) system->SetFlags(flags);
    return system;
}

void ParticleSmoke::SetIntensity(float intensity) {
    m_fIntensity = intensity;
    m_fReleaseInterval = 1.0f / (static_cast<float>(ParamInt(Def::ReleaseRate, 10)) * intensity);
}

Object* ParticleSmoke::GetMissile() { return m_olMissile.GetObject(); }

void ParticleSmoke::KillEffect() {
    m_olMissile.ReleaseObject();
    m_fAge = 0.0f;
}

int ParticleSmoke::Load(DataResource*) {
    Initialize(nullptr);
    return 0;
}

int ParticleSmoke::RestoreMethod() const {
    if (ParamFloat(Def::LifeTime, 0.0f) > 0.0f) return kRestoreAsLevelMinimal;
    return m_bSpawned ? kRestoreLeaveOut : kRestoreAsLevel;
}

DataUnitID ParticleSmoke::FrameTexture(int frame) {
    int n = 0;
    if (const int* list = ParamList(Def::Textures, &n); list && n > 0)
        return frame >= 0 && frame < n ? DataUnitID(static_cast<unsigned int>(list[frame])) : DataUnitID(0);
    DataUnitID id(0);
    if (Model* model = m_pEngineObject->GetModel(eIsAsync)) {
        if (model->IsValid() && frame >= 0 && frame < model->GetMaterials().Size())
            id = model->GetMaterials().GetTextureId(frame);
        model->Release();
    }
    return id;
}

void ParticleSmoke::Update() {
    const float dt = g_GameState.GetTimeStep();
    m_fAge += dt;
    const float life = ParamFloat(Def::LifeTime, 0.0f);
    Object* missile = m_olMissile.GetObject();
    // A trail smoke whose missile has gone lets its puffs die out before it goes.
    if (!m_bSpawned || missile) {
        if (life > 0.0f && life + m_fPuffLife + 1.0f < m_fAge) {
            m_olMissile.ReleaseObject();
            m_pEngineObject->Destroy();
            return;
        }
    } else {
        ParticleSystem* system = GetParticles();
        if (m_fAge <= m_fPuffLife + 1.0f && system && system->HasParticles()) return;
        m_pEngineObject->Destroy();
        return;
    }
    if (m_iNumFrames == 0) {
        int n = 0;
        if (const int* list = ParamList(Def::Textures, &n); list && n > 0) {
            m_iNumFrames = n;
        } else {
            Model* model = m_pEngineObject->GetModel(eIsAsync);
            const bool ready = model && model->IsValid();
            if (ready) m_iNumFrames = model->GetMaterials().Size();
            if (model) model->Release();
            if (!ready) return;
        }
    }
    const VECTOR3D position = m_pEngineObject->GetPosition();
    if (m_vLastPosition == VECTOR3D()) m_vLastPosition = position;
    m_vMotion = position - m_vLastPosition;
    if (m_fAge < ParamFloat(Def::InitialSpawnDelay, 0.0f) || (life > 0.0f && m_fAge >= life)) {
        if (missile) m_vLastPosition = missile->GetPosition();
        return;
    }
    const bool follow = ParamInt(Def::FollowParent, 1) != 0;
    if (missile && follow) {
        const bool onLayer = m_pEngineObject->GetLayerIndex() != -1;
        if (onLayer) PreMove();
        m_pEngineObject->GetFrameDirty().position = missile->GetPosition();
        m_pEngineObject->Moved();
        if (onLayer) PostMove();
    }
    if (missile && m_iLightingType == eLandscape && m_pEngineObject->GetLayerIndex() != -1)
        m_Colour = LandscapeColour();
    ParticleSystem* system = GetParticles();
    if (system && system->ShouldCreateParticles()) {
        m_fSpawnTimer += dt;
        if (m_fSpawnTimer >= 0.0f) {
            const Frame& frame = m_pEngineObject->GetFrame();
            VECTOR3D base = m_vBaseVelocity;
            base.Rotate(static_cast<float>(ParamInt(Def::WindDir, 0)) * kDegrees,
                        frame.GetAxis(1) * frame.invLength.y);
            VECTOR3D start;
            if (const Missile* m = missile ? Missile::Get(missile) : nullptr)
                start = m->GetVelocity() * ParamFloat(Def::VelocityProportion, 0.0f);
            // The frame's puffs lie along the path the object took, each where it fell due. With
            // no time in the frame (a pause) they start together at the path's end.
            const float span = m_fSpawnTimer + m_fLead;
            VECTOR3D at = m_vLastPosition + (span > 0.0f ? m_vMotion * (m_fLead / span) : m_vMotion);
            const VECTOR3D step = span > 0.0f ? m_vMotion * (m_fReleaseInterval / span) : VECTOR3D();
            const float initial = ParamFloat(Def::InitScale, 50.0f);
            const float grow = ParamFloat(Def::GrowRate, 500.0f);
            while (m_fSpawnTimer >= 0.0f) {
                VECTOR3D velocity = start;
                if (m_bMoving) {
                    velocity.x += base.x * (0.5f + RandomUnit());
                    velocity.y += base.y * (0.5f + RandomUnit());
                    velocity.z += base.z * (0.5f + RandomUnit());
                }
                int f = static_cast<int>(m_fSpawnTimer * m_fFrameRate + 0.5f);
                bool skip = false;
                if (f >= m_iNumFrames) {
                    if (m_iAnimType == eDestroyAtAnimEnd)
                        skip = true;
                    else
                        f = m_iNumFrames - 1;
                }
                if (!skip) {
                    system->SetTexture(FrameTexture(f));
                    ParticleCustomData* custom = nullptr;
                    if (system->CreateMinimal(at - velocity * dt, velocity, m_Colour,
                                              initial + m_fSpawnTimer * grow, m_fPuffLife, &custom) &&
                        missile && custom) {
                        auto* record = static_cast<ParticleSmokeParticle*>(custom);
                        record->dwUnused = 0;
                        record->iState = ParticleSmokeParticle::eGrowing;
                        record->fAge = 0.0f;
                    }
                }
                m_fSpawnTimer -= m_fReleaseInterval;
                at += step;
            }
            m_fLead = -m_fSpawnTimer;
        }
    }
    m_vLastPosition = m_pEngineObject->GetPosition();
}

bool ParticleSmokeParticle::Update(Particle& particle, Object* object) {
    ParticleSmoke* smoke = SmokeOf(object);
    if (!smoke) return false;
    const float dt = g_GameState.GetTimeStep();
    const int maxAction = smoke->ParamInt(ParticleSmoke::Def::MaxAction, ParticleSmoke::eShrink);
    if (smoke->ParamInt(ParticleSmoke::Def::FollowParent, 1) != 0 && !smoke->GetMissile())
        particle.velocity = particle.velocity * 0.5f;
    const int frames = smoke->GetNumFrames();
    int frame = 0;
    if (frames > 0) {
        if (smoke->GetAnimType() == ParticleSmoke::ePickRandomly) {
            frame = PresentationRand() % frames;
        } else {
            frame = static_cast<int>(fAge * smoke->GetFrameRate());
            if (frame >= frames) {
                if (smoke->GetAnimType() == ParticleSmoke::eDestroyAtAnimEnd &&
                    !(particle.flags & kParticleFadingOut)) {
                    if (maxAction != ParticleSmoke::eFade) return true;
                    StartFade(particle);
                    iState = eFading;
                    return false;
                }
                frame %= frames;
            }
        }
    }
    fAge += dt;
    if (frames > 0)
        if (ParticleSystem* system = smoke->GetParticles())
            system->SetParticleTexture(&particle, smoke->FrameTexture(frame));
    const float grow = smoke->ParamFloat(ParticleSmoke::Def::GrowRate, 500.0f);
    const float largest = smoke->ParamFloat(ParticleSmoke::Def::MaxScale, 500.0f);
    const float shrink = smoke->ParamFloat(ParticleSmoke::Def::ShrinkRate, 500.0f);
    switch (iState) {
        case eGrowing: {
            particle.size = std::max(0.0f, particle.size + grow * dt);
            const float compared = particle.size + (maxAction == ParticleSmoke::eFade ? grow : 0.0f);
            if (compared < largest) break;
            iState = maxAction;
            if (maxAction == ParticleSmoke::eDie) return true;
            if (maxAction == ParticleSmoke::eFade) {
                StartFade(particle);
            } else if (maxAction == ParticleSmoke::eShrink) {
                const float t = (compared - largest) / grow;
                particle.size = std::max(0.0f, largest - t * shrink);
            }
            break;
        }
        case eFading:
            particle.size = std::max(0.0f, particle.size + grow * dt);
            break;
        case eShrinking:
            particle.size = std::max(0.0f, particle.size - shrink * dt);
            if (particle.size <= 0.1f) return true;
            break;
        default:
            break;
    }
    return false;
}
