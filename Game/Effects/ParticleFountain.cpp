#include "Game/Effects/ParticleFountain.h"
#include "Game/Core/RandomDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Engine/Collide/Collision.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/Frame.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/Particle/ParticleSystemSimple.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Shared/DataResource.h"
#include "Engine/Core/RandomStream.h"

namespace {

constexpr float kLevelUnit = 2048.0f;
static_assert(sizeof(Frame) == 60, "a fountain saves its object's frame as one 60-byte block");

PackedColor ColourParam(const QFLObject& o, int index) {
    return PackedColor(static_cast<unsigned int>(o.ParamInt(index, 0xFFFFFF)));
}

// The packed colour of three channels 0 to 1, opaque.
PackedColor FromChannels(const VECTOR3D& c) {
    PackedColor p;
    p.Set(static_cast<unsigned int>(c.x * 255.0f), static_cast<unsigned int>(c.y * 255.0f),
          static_cast<unsigned int>(c.z * 255.0f), 255);
    return p;
}

}  // namespace

// ---- Level of detail ----

void ParticleLODController::SetLODConstants(float falloff, float start, float minimumCount) {
    m_fFactorPerUnit = 1.0f / falloff;
    m_fStartDist = start;
    m_fStartDist2 = start * start;
    m_fMinCount = minimumCount;
}

void ParticleLODController::Init(float totalLife, float rate) {
    m_fMinRate = m_fMinCount / (totalLife > 0.0f ? totalLife : 0.1f);
    m_fMaxSizeFactor = std::sqrt(rate / m_fMinRate);
}

void ParticleLODController::ApplyLOD(const VECTOR3D& position, float& rate, float& size) const {
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    if (camera) ApplyLOD(camera->GetPosition(), position, rate, size);
}

void ParticleLODController::ApplyLOD(const VECTOR3D& camera, const VECTOR3D& position, float& rate,
                                     float& size) const {
    const float q = (position - camera).Mag2();
    float f = 1.0f;
    if (q >= m_fStartDist2) f = 1.0f + (std::sqrt(q) - m_fStartDist) * m_fFactorPerUnit;
    rate = rate / (f * f);
    if (rate < m_fMinRate) {
        rate = m_fMinRate;
        f = m_fMaxSizeFactor;
    }
    size = size * f - size;
}

// ---- The fountain ----

const MessageMap ParticleFountain::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgOn, &ParticleFountain::HandleMessageOn),
    MessageMap::Parameter(Def::MsgOff, &ParticleFountain::HandleMessageOff),
    MessageMap::Parameter(Def::MsgBlowUp, &ParticleFountain::HandleMessageBlowUp),
    MessageMap::End(),
};

ParticleFountain::ParticleFountain(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
    m_vRainbowStep.x = RandomUnit() * 0.1f - 0.05f;
    m_vRainbowStep.y = RandomUnit() * 0.1f - 0.05f;
    m_vRainbowStep.z = RandomUnit() * 0.1f - 0.05f;
    m_vColour.x = RandomUnit();
    m_vColour.y = RandomUnit();
    m_vColour.z = RandomUnit();
}

ParticleFountain::~ParticleFountain() { m_olOwner.ReleaseObject(); }

Object* ParticleFountain::GetOwner() {
    Object* owner = m_olOwner.GetObject();
    if (!owner) m_olOwner.ReleaseObject();
    return owner;
}

void ParticleFountain::SetOwner(Object* owner) {
    m_olOwner.ReleaseObject();
    if (owner) m_olOwner.SetObject(owner);
}

int ParticleFountain::Initialize(const ObjInitParams* params) {
    int textures = 0;
    ParamList(Def::Textures, &textures);
    if (textures <= 0) return -18;
    const float life = ParamFloat(Def::LifeLength, 0.0f);
    m_fLifeLeft = life > 0.0f ? life : -1.0f;
    m_Sound.Init();
    m_Sound.SetControllingObject(m_pEngineObject);
    m_fInnerRadius = ParamFloat(Def::InnerRadius, 0.0f);
    m_fOuterRadius = ParamFloat(Def::OuterRadius, 0.0f);
    m_fEmissionDebt = 0.0f;
    if (ParamInt(Def::Damage, 0) == 0 && ParamInt(Def::DamageEffect, -1) == -1)
        m_pEngineObject->SetNeverCollideable(true);
    AddObjectToWorld(params);

    if (ParamInt(Def::BlendMode, eBlendNone) == eLandscape && m_pEngineObject->GetLayerIndex() != -1 &&
        g_pLand) {
        if (const Layer* layer = g_pLand->GetLayer(m_pEngineObject->GetLayerIndex())) {
            const GlobalLighting& light = layer->GetGlobalLighting();
            VECTOR3D c = light.m_vColor + light.m_vAmbient;
            c.x = std::clamp(c.x, 0.0f, 1.0f);
            c.y = std::clamp(c.y, 0.0f, 1.0f);
            c.z = std::clamp(c.z, 0.0f, 1.0f);
            const float m = std::max(c.x, std::max(c.y, c.z));
            const float least = ParamFloat(Def::MinLighting, 0.0f);
            if (m < least && m > 0.0f) c = c * (least / m);
            const PackedColor tint = ColourParam(*this, Def::Color);
            c.x *= static_cast<float>(tint.Red()) * 0.003921569f;
            c.y *= static_cast<float>(tint.Green()) * 0.003921569f;
            c.z *= static_cast<float>(tint.Blue()) * 0.003921569f;
            m_vColour = c;
            m_vRainbowStep = VECTOR3D();
        }
    }

    m_fLargestExtent = 409.6f;
    m_fCullingRadius = 4096.0f;
    m_fMeasuringTime = 5.0f;
    m_LOD.SetLODConstants(6144.0f, ParamFloat(Def::LODDist, 20.0f),
                          ParamFloat(Def::MinPartPerSec, 1.5f) * ParamFloat(Def::LifeTime, 2.0f));
    SetUpParticleManager();
    if (params) {
        Object* parent = const_cast<ObjectLink&>(params->parent).GetObject();
        if (parent) {
            SetOwner(parent);
            m_dwFlags |= kFollowOwner;
        } else {
            m_olOwner.ReleaseObject();
        }
    }
    m_vLastPosition = m_pEngineObject->GetPosition();
    if (ParamInt(Def::InitialState, 1) != 0) {
        Start();
        Run();
    } else {
        m_pEngineObject->SetRunState(0);
    }
    return 0;
}

void ParticleFountain::SetUpParticleManager() {
    int textureCount = 0;
    const int* textures = ParamList(Def::Textures, &textureCount);
    const DataUnitID texture =
        textures && textureCount > 0 ? DataUnitID(static_cast<unsigned int>(textures[0])) : DataUnitID(0);
    const float gravity = ParamFloat(Def::Gravity, 1.0f);
    const int blend = ParamInt(Def::BlendMode, eBlendNone);
    const float windDrag = ParamFloat(Def::WindDrag, 0.0f);
    const float fadeTime = ParamFloat(Def::FadeTime, 1.0f), fadeInTime = ParamFloat(Def::FadeInTime, 0.0f);
    const bool simple = ParamInt(Def::ForceSimple, 0) != 0 ||
                        (ParamInt(Def::AlignToVelocity, 0) == 0 && ParamFloat(Def::SpinSpeed, 0.0f) == 0.0f &&
                         ParamFloat(Def::GrowRate, 0.0f) == 0.0f && (gravity == 0.0f || gravity == 1.0f) &&
                         (ParamInt(Def::Color, 0xFFFFFF) == ParamInt(Def::ColorDest, 0xFFFFFF) ||
                          ParamInt(Def::ChangePerParticle, 0) == 0) &&
                         textureCount < 2 && ParamInt(Def::Effect, eNone) == eNone);
    m_dwFlags = simple ? (m_dwFlags | kSimpleSystem) : (m_dwFlags & ~kSimpleSystem);
    if (simple) {
        ParticleSystemInterface* made = m_pEngineObject->CreateParticleSystemSimple();
        if (ParticleSystemSimple* s = made ? made->GetSystemSimple() : nullptr) {
            s->SetFlag(ParticleSystemSimple::kGravity, gravity == 1.0f);
            s->SetFlag(ParticleSystemSimple::kAdditive, blend == eAdditive);
            s->SetFlag(ParticleSystemSimple::kSubtractive, blend == eSubtractive);
            s->SetWindDrag(windDrag);
            s->SetSize((ParamFloat(Def::SizeMin, 20.0f) + ParamFloat(Def::SizeMax, 50.0f)) * 0.5f);
            s->SetColor(ColourParam(*this, Def::Color));
            s->SetTexture(texture);
            s->SetFadeTime(fadeTime);
            s->SetFadeInTime(fadeInTime);
        }
    } else {
        ParticleSystemInterface* made = m_pEngineObject->CreateParticleSystem();
        if (ParticleSystem* s = made ? made->GetSystem() : nullptr) {
            unsigned int flags = kParticleHasLife;
            if (gravity != 0.0f) flags |= kParticleGravity;
            if (blend == eAdditive) flags |= kParticleAdditive;
            if (blend == eSubtractive) flags |= kParticleSubtractive;
            if (ParamInt(Def::AlignToVelocity, 0) != 0)
                flags |= kParticleStreak;
            else if (ParamFloat(Def::SpinSpeed, 0.0f) != 0.0f)
                flags |= 0x40000u;  // a spinning quad
            if (ParamFloat(Def::LifeLength, 0.0f) > 0.0f) flags |= kParticleSystemAlwaysVisible;
            if (windDrag != 0.0f) flags |= kParticleWind;
            if (fadeInTime > 0.0f) flags |= kParticleFadingIn;
            s->SetFlags(flags);
            if (windDrag != 0.0f) s->SetWindDrag(windDrag);
            s->SetGrowth(ParamFloat(Def::GrowRate, 0.0f));
            s->SetFadeTime(fadeTime);
            if (fadeInTime > 0.0f) s->SetFadeInTime(fadeInTime);
            s->SetGravityRatio(gravity);
            s->SetTexture(texture);
            s->SetYScale(1.0f);
            s->SetSpinSpeed(ParamFloat(Def::SpinSpeed, 0.0f) * 0.017453289f);
        }
    }
    const float total = ParamFloat(Def::LifeTime, 2.0f) + fadeTime + fadeInTime;
    if (total <= 0.0f)
        m_pEngineObject->Error("Invalid Lifetime + FadeTime!  Needs to be greater than zero!\n");
    m_LOD.Init(total > 0.0f ? total : 0.1f, static_cast<float>(ParamInt(Def::ParticlesPerSec, 20)));
}

void ParticleFountain::Start() {
    const int start = ParamInt(Def::StartSound, 0);
    if (start != 0 && g_pSounddb)
        g_pSounddb->Play(DataUnitID(static_cast<unsigned int>(start)), m_pEngineObject, 0, 0.0f);
    m_Sound.SetSound(ParamInt(Def::LoopSound, 0), 0.0f);
}

int ParticleFountain::HandleMessageOn(Param_Message*) {
    m_pEngineObject->SetRunState(Object::kRunVisible);
    Start();
    return 0;
}

int ParticleFountain::HandleMessageOff(Param_Message*) {
    m_pEngineObject->SetRunState(0);
    m_Sound.SetSound(0, 0.0f);
    return 0;
}

int ParticleFountain::HandleMessageBlowUp(Param_Message*) {
    m_pEngineObject->Destroy();
    return 0;
}

PackedColor ParticleFountain::Blend(PackedColor from, PackedColor to, int t) {
    auto mix = [t](unsigned char a, unsigned char b) {
        const int d = (static_cast<int>(b) - static_cast<int>(a)) * t;
        // An arithmetic shift rounds towards minus infinity, as the blend asks.
        return static_cast<unsigned char>((static_cast<int>(a) + (d >> 8)) & 0xFF);
    };
    PackedColor c;
    c.r = mix(from.r, to.r);
    c.g = mix(from.g, to.g);
    c.b = mix(from.b, to.b);
    c.a = mix(from.a, to.a);
    return c;
}

void ParticleFountain::AdvanceRainbow() {
    float* channel[3] = {&m_vColour.x, &m_vColour.y, &m_vColour.z};
    float* step[3] = {&m_vRainbowStep.x, &m_vRainbowStep.y, &m_vRainbowStep.z};
    for (int i = 0; i < 3; ++i) *channel[i] += *step[i];
    for (int i = 0; i < 3; ++i) {
        if (*channel[i] > 1.0f) {
            *channel[i] = 1.0f;
            *step[i] = -*step[i];
        } else if (*channel[i] < 0.0f) {
            *channel[i] = 0.0f;
            *step[i] = -*step[i];
        }
    }
    for (int i = 0; i < 3; ++i)
        if (RandomUnit() < 0.0156f) *step[i] = RandomUnit() * 0.1f - 0.05f;
}

int ParticleFountain::Run() {
    const float dt = g_GameState.GetTimeStep();
    m_fInnerRadius += ParamFloat(Def::InnerRadiusGrowth, 0.0f) * dt;
    m_fOuterRadius += ParamFloat(Def::OuterRadiusGrowth, 0.0f) * dt;
    if (m_fOuterRadius < m_fInnerRadius) {
        m_pEngineObject->Error("Inner Radius Greater then outer Radius !!");
        m_pEngineObject->Error("Check Radius Growth Parameters !!");
    }
    if (m_dwFlags & kFollowOwner) {
        if (Object* owner = GetOwner()) {
            if (ParamInt(Def::AttachToParent, 0) != 0) m_pEngineObject->GetFrameDirty() = owner->GetFrame();
        } else if (ParamInt(Def::DieWithParent, 1) != 0) {
            m_fLifeLeft = dt;
            m_dwFlags &= ~kFollowOwner;
        }
    }
    const float particleLife =
        ParamFloat(Def::LifeTime, 2.0f) + ParamFloat(Def::FadeTime, 1.0f) + ParamFloat(Def::FadeInTime, 0.0f);
    if (m_fLifeLeft != -1.0f) {
        m_fLifeLeft -= dt;
        if (m_fLifeLeft <= 0.0f) {
            // The last particles fade before the fountain goes.
            if (m_fLifeLeft < -particleLife) m_pEngineObject->Destroy();
            return 0;
        }
    } else if (m_pEngineObject->RunState() == Object::kRunAlways) {
        m_pEngineObject->SetRunState(Object::kRunVisible);
    }
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    if (!camera) return -2;

    ParticleSystemInterface* system = m_pEngineObject->GetParticleSystem();
    if (system && system->HasParticles() && m_pEngineObject->WasRendered()) {
        if (m_fMeasuringTime > 0.0f) {
            const AlignedBoundingBox& box = system->GetBox();
            const VECTOR3D size = box.max - box.min;
            const float side = std::max(size.x, std::max(size.y, size.z));
            if (side > m_fLargestExtent) m_fLargestExtent = side;
            m_fMeasuringTime -= dt;
        } else {
            m_fCullingRadius = m_fLargestExtent;
        }
    }
    const VECTOR3D position = m_pEngineObject->GetPosition();
    const float ratio = m_fCullingRadius * m_fCullingRadius / (camera->GetPosition() - position).Mag2();
    if (ratio < 0.0030864198f) {
        m_pEngineObject->DestroyParticleSystem();
        return 0;
    }
    if (ratio <= 0.0034602077f) return 0;
    if (!system) {
        SetUpParticleManager();
        system = m_pEngineObject->GetParticleSystem();
        if (!system) return 0;
    }

    const PackedColor from = ColourParam(*this, Def::Color), to = ColourParam(*this, Def::ColorDest);
    const float lifeLength = ParamFloat(Def::LifeLength, 0.0f);
    const float life30 = ParamFloat(Def::LifeTime, 2.0f);
    // A weight without a divisor (an unlimited fountain, a particle life of 0) keeps the start colour.
    auto weight = [](float left, float whole) {
        return whole > 0.0f ? static_cast<int>((1.0f - left / whole) * 256.0f) : 0;
    };
    if (from != to) {
        if (m_dwFlags & kSimpleSystem) {
            if (m_fLifeLeft >= 0.0f)
                if (ParticleSystemSimple* s = system->GetSystemSimple())
                    s->SetColor(Blend(from, to, weight(m_fLifeLeft, lifeLength)));
        } else if (ParticleSystem* s = system->GetSystem()) {
            const bool perParticle = ParamInt(Def::ChangePerParticle, 0) != 0;
            const int whole = m_fLifeLeft >= 0.0f ? weight(m_fLifeLeft, lifeLength) : 0;
            for (Particle* p = s->Iterate_GetFirstParticle(); p; p = s->Iterate_GetNextParticle()) {
                const int t =
                    perParticle ? weight((p->flags & kParticleFadingOut) ? 0.0f : p->timer, life30) : whole;
                const unsigned char alpha = p->colour.a;
                p->colour = Blend(from, to, t);
                p->colour.a = alpha;
            }
            s->Iterate_End();
        }
    }
    if (!system->ShouldCreateParticles()) return 0;

    float life = life30;
    if (ParamInt(Def::AlignToVelocity, 0) != 0) life = life30 * RandomUnit();
    float rate = static_cast<float>(ParamInt(Def::ParticlesPerSec, 20));
    float sizeToAdd = ParamFloat(Def::SizeMax, 50.0f);
    m_LOD.ApplyLOD(camera->GetPosition(), position, rate, sizeToAdd);
    m_fEmissionDebt += dt * rate;
    PackedColor colour = from;
    if (ParamInt(Def::BlendMode, eBlendNone) == eLandscape) colour = FromChannels(m_vColour);
    if (ParticleSystemSimple* s = system->GetSystemSimple())
        s->SetSize((ParamFloat(Def::SizeMin, 20.0f) + ParamFloat(Def::SizeMax, 50.0f)) * 0.5f + sizeToAdd);
    Emit(rate, sizeToAdd, life, colour);
    return 0;
}

void ParticleFountain::Emit(float, float sizeToAdd, float life, PackedColor colour) {
    const VECTOR3D position = m_pEngineObject->GetPosition();
    const VECTOR3D moved = m_vLastPosition - position;
    m_vLastPosition = position;
    if (m_fEmissionDebt < 1.0f) return;
    ParticleSystemInterface* system = m_pEngineObject->GetParticleSystem();
    ParticleSystemSimple* simple = system->GetSystemSimple();
    ParticleSystem* full = system->GetSystem();
    const float cone = ParamFloat(Def::ConeOfRelease, 360.0f) * 0.017453292f;
    const float speed = ParamFloat(Def::ForceOfRelease, 1.0f) * kLevelUnit;
    const float spread = ParamFloat(Def::Spread, 0.2f);
    const float sizeMin = ParamFloat(Def::SizeMin, 20.0f), sizeMax = ParamFloat(Def::SizeMax, 50.0f);
    const bool inModel = ParamInt(Def::SpawnInModel, 0) != 0;
    const bool rainbow = ParamInt(Def::Effect, eNone) == eRainbow;
    int textureCount = 0;
    const int* textures = ParamList(Def::Textures, &textureCount);
    const float turn = ParamFloat(Def::RotateSpeed, 0.0f);
    const float startDebt = m_fEmissionDebt;
    while (m_fEmissionDebt >= 1.0f) {
        m_fEmissionDebt -= 1.0f;
        const float a = cone * RandomUnit();
        const float c = std::cos(a), s = std::sin(a);
        const Frame& frame = m_pEngineObject->GetFrame();
        auto axis = [&frame](int choice) {
            const int i = std::clamp(choice, 0, 2);
            const float inv = i == 0 ? frame.invLength.x : (i == 1 ? frame.invLength.y : frame.invLength.z);
            return frame.GetAxis(i) * inv;
        };
        const VECTOR3D up = axis(ParamInt(Def::UpAxis, 1)), left = axis(ParamInt(Def::LeftAxis, 0)),
                       in = axis(ParamInt(Def::InAxis, 2));
        const float h = RandomUnit() * spread * speed;
        const VECTOR3D velocity = left * (c * h) + in * (s * h) + up * (speed * (0.5f + 0.5f * RandomUnit()));
        VECTOR3D point = frame.position;
        if (inModel) {
            // The object's world box stands for the model's box tree, which no demo model carries.
            const BoundingBox& box = m_pEngineObject->GetWorldSpaceBoundingBox();
            point = box.corner;
            for (int k = 0; k < 3; ++k) point += box.edge[k] * RandomUnit();
        }
        const float r = (m_fInnerRadius + RandomUnit() * (m_fOuterRadius - m_fInnerRadius)) * kLevelUnit;
        point += left * (c * r) + in * (s * r);
        point += moved * (m_fEmissionDebt / startDebt);
        if (simple) {
            point.y += ((sizeMin + sizeMax) * 0.5f + sizeToAdd - sizeMax) * 0.5f;
            simple->AddParticle(point, velocity, life);
        } else if (full) {
            const float size = sizeMin + sizeToAdd + RandomUnit() * (sizeMax - sizeMin);
            point.y += (size - sizeMax) * 0.5f;
            PackedColor made = colour;
            if (rainbow) {
                made = FromChannels(m_vColour);
                AdvanceRainbow();
            }
            full->CreateMinimal(point, velocity, made, size, life);
            if (textureCount >= 2 && full->NumParticles() > 0)
                full->SetParticleTexture(
                    full->GetLastParticle(),
                    DataUnitID(static_cast<unsigned int>(textures[PresentationRand() % textureCount])));
        }
        if (turn > 0.0f) {
            PreMove();
            m_pEngineObject->GetFrameDirty().Rotate(
                turn * 0.017453289f * g_GameState.GetTimeStep() * 6.283185f, 1);
            PostMove();
        }
    }
}

int ParticleFountain::Detect() {
    m_Sound.HandleSound();
    return 0;
}

int ParticleFountain::ReceiveCollision(Param_Collide* collision) {
    Object* other = collision ? collision->m_pOther : nullptr;
    DamageableQFLObject* victim = other ? DamageableQFLObject::Get(other) : nullptr;
    if (!victim || (victim->GetFlags() & DamageableQFLObject::kDamageableFlag) == 0) return 0;
    if (m_pEngineObject->RunState() == 0) return 0;
    DamageInfo info;
    info.m_fDamage = static_cast<float>(ParamInt(Def::Damage, 0)) * g_GameState.GetTimeStep();
    info.m_eSource = eDamageUnspecified;
    info.m_iSpecialHitReact = -1;
    victim->ProcessDamage(info);
    return 0;
}

int ParticleFountain::RestoreMethod() const {
    if (m_fLifeLeft >= 0.0f) return kRestoreAsLevelMinimal;
    return (m_dwFlags & kFollowOwner) ? kRestoreLeaveOut : kRestoreAsLevel;
}

int ParticleFountain::SaveMinimal(DataResource* r) {
    r->WriteData(&m_pEngineObject->GetFrame(), sizeof(Frame));
    r->Write(m_fLifeLeft);
    m_olOwner.Save(r);
    m_Sound.Save(r);
    r->Write(m_dwFlags);
    return 0;
}

int ParticleFountain::LoadMinimal(DataResource* r) {
    Frame frame;
    unsigned int size = sizeof(Frame);
    r->ReadData(&frame, &size);
    if (g_pObjectManager) g_pObjectManager->RemoveObjectFromWorld(m_pEngineObject);
    m_pEngineObject->GetFrameDirty() = frame;
    Initialize(nullptr);
    r->Read(&m_fLifeLeft);
    m_olOwner.Load(r);
    m_Sound.Load(r);
    r->Read(&m_dwFlags);
    return 0;
}
