#include "Game/Weapons/BouncingObject.h"

#include <cmath>

#include "Engine/Collide/Collision.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/Frame.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Character/NpcShared.h"
#include "Shared/DataResource.h"

namespace {

constexpr float kHalfPi = 1.57079633f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

bool BouncingObject::Is(const Object* object) {
    if (!object || object->GetTemplateIndex() == 0xFFFF) return false;
    const ObjectTemplate* row = g_Templatedb(object->GetTemplateIndex());
    return row && row->GetClassId() == Def::kClassId;
}

BouncingObject* BouncingObject::Get(const Object* object) {
    return Is(object) ? dynamic_cast<BouncingObject*>(object->GetQFLObject()) : nullptr;
}

int BouncingObject::Initialize(const ObjInitParams* params) {
    m_iBounceCount = 0;
    m_fFade = 0.0f;
    m_dwFlags |= kBounces;
    return Missile::Initialize(params);
}

int BouncingObject::Run() {
    const float F = ParamFloat(Def::FadeTime, 0.0f);
    const float dt = g_GameState.GetTimeStep();
    if (m_fLifetime < m_fAge + dt + F && m_fFade <= 0.0f) {
        int count = 0;
        ParamList(Def::ExplosionList, &count);
        if (count > 0) {
            Missile::Explode(nullptr, nullptr);
            return 0;
        }
        m_fFade = F;
    }
    if (m_fFade > 0.0f) {
        m_fFade = Clamp((m_fLifetime - m_fAge) / F, 0.0f, 1.0f);
        m_pEngineObject->SetAlphaModulate(m_fFade);
        if (m_fFade <= 0.0f) {
            m_pEngineObject->Destroy();
            return 0;
        }
    }
    return Missile::Run();
}

int BouncingObject::Explode(Param_Collide* collision, const VECTOR3D* point) {
    if (m_fFade > 0.0f) return 0;
    ++m_iBounceCount;
    const int maxBounces = ParamInt(Def::MaxBounces, 0);
    if (maxBounces > 0 && m_iBounceCount >= maxBounces) {
        m_fAge = m_fLifetime - ParamFloat(Def::FadeTime, 0.0f);
        return 0;
    }
    if (m_pEngineObject->GetLayerIndex() == -1 || (collision && collision->m_pOther == m_pEngineObject))
        return Missile::Explode(collision, point);
    VECTOR3D v = m_vVelocity;
    const float fraction = collision ? collision->m_fFraction : 1.0f;
    v.y = m_fVerticalSpeedAtLastTest + fraction * (v.y - m_fVerticalSpeedAtLastTest);
    const float speed = v.Mag();
    // Without speed there is nothing to reflect.
    if (speed <= 0.0f) return 0;
    const VECTOR3D d = v * (1.0f / speed);
    const VECTOR3D n = collision ? collision->m_vNormal : VECTOR3D(0.0f, 1.0f, 0.0f);
    const float cosine = Clamp(d.Dot(n), -1.0f, 1.0f);
    const float beta = std::acos(cosine) - kHalfPi;
    auto* material = collision ? static_cast<ObjectTemplate*>(collision->m_pMaterial) : nullptr;
    const float materialDamping =
        material ? material->GetParams().Float(MaterialDef::BounceDamping, 0.0f) : 0.0f;
    const float k = (1.0f - materialDamping * 0.01f) * (1.0f - ParamFloat(Def::Damping, 50.0f) * 0.01f);

    const bool hard = material && material->GetParams().Float(MaterialDef::Density, 0.0f) >=
                                      ParamFloat(Def::SoftHardThreshold, 0.5f);
    int count = 0;
    int* list = ParamList(hard ? Def::HardBounceSounds : Def::SoftBounceSounds, &count);
    m_hLastBounceSound = 0;
    if (list && count > 0 && g_pSounddb) {
        const DataUnitID sound =
            g_pSounddb->ChooseDataUnit(reinterpret_cast<DataUnitID*>(list), count, -1, -1);
        if (sound != 0) {
            const VECTOR3D at = m_pEngineObject->GetPosition();
            NpcShared::AddSound(at, -1, ParamInt(Def::SoundInformation, -1));
            const int handle = g_pSounddb->PlayLimited(sound, at, m_pEngineObject->GetTemplateIndex(),
                                                       ParamInt(Def::MaxSounds, 6), 0, 0.0f);
            if (handle != 0) {
                // A voice whose data has not arrived holds no volume of its own yet: it takes the
                // sound's default one, which is what the fall of each bounce scales.
                float volume = g_pSounddb->PSound_GetVolume(handle);
                if (volume == Sound::kUnsetVolume) volume = g_pSounddb->Sound_GetDefaultVolume(sound);
                if (volume != Sound::kUnsetVolume)
                    g_pSounddb->PSound_SetVolume(
                        handle, volume * std::pow(k, static_cast<float>(m_iBounceCount - 1)));
                m_hLastBounceSound = handle;
            }
        }
    }

    VECTOR3D out = (v + n * (2.0f * speed * std::sin(beta))) * k;
    if (ParamInt(Def::AlignToVelocity_236, 0) != 0) {
        if (out.Mag2() > 0.0f) {
            g_pLand->PreMove(m_pEngineObject);
            Frame& f = m_pEngineObject->GetFrameDirty();
            FrameFromZ(f, out.Normalized());
            g_pLand->PostMove(m_pEngineObject);
        }
        m_fRotationSpeed = 0.0f;
    } else if (const float tumbling = ParamFloat(Def::TumblingFactor, 1.0f); tumbling > 0.0f) {
        const float c = 1.0f - std::fabs(cosine);
        m_fRotationSpeed *= k * c;
        const VECTOR3D a = m_pEngineObject->GetFrame().TransformVectorToFrame(d.Cross(n));
        AddRotationImpulse(-c * a.Mag() * tumbling, a);
    }
    const float minimum = ParamFloat(Def::MinBounceVelocity, 0.5f);
    if (minimum >= 0.0f && out.Mag() < minimum * 2048.0f) {
        m_pEngineObject->SetDetectState(0);
        m_vVelocity = VECTOR3D();
        m_fRotationSpeed = 0.0f;
        m_fGravity = 0.0f;
        OrientAtRest();
        DestroySpecialEffects();
        if (ParamInt(Def::ExplodeWhenStopped, 0) != 0) Missile::Explode(collision, point);
        return 0;
    }
    if (n.y > 0.0f) {
        const float leave = -2.0f * m_fGravity * g_GameState.GetTimeStep();
        if (out.y < leave) out.y = leave;
    }
    m_vVelocity = out;
    return 0;
}

void BouncingObject::OrientAtRest() {
    const int axis = ParamInt(Def::OrientVector, 0);
    if (axis < 1 || axis > 3) return;
    const VECTOR3D up(0.0f, 1.0f, 0.0f);
    g_pLand->PreMove(m_pEngineObject);
    Frame& f = m_pEngineObject->GetFrameDirty();
    VECTOR3D x = f.NAxis(0), y = f.NAxis(1), z = f.NAxis(2);
    // A rebuilt axis that comes out zero (the kept axis was vertical) is taken from the others.
    auto unit = [](const VECTOR3D& v, const VECTOR3D& other) {
        VECTOR3D u = v;
        return u.Normalize() > 0.0f ? u : other;
    };
    if (axis == 1) {
        x = up;
        y = unit(z.Cross(x), VECTOR3D(0.0f, 0.0f, -1.0f));
        z = unit(x.Cross(y), VECTOR3D(0.0f, 0.0f, 1.0f));
    } else if (axis == 2) {
        y = up;
        x = unit(y.Cross(z), VECTOR3D(1.0f, 0.0f, 0.0f));
        z = unit(x.Cross(y), VECTOR3D(0.0f, 0.0f, 1.0f));
    } else {
        z = up;
        x = unit(y.Cross(z), VECTOR3D(1.0f, 0.0f, 0.0f));
        y = unit(z.Cross(x), VECTOR3D(0.0f, 0.0f, -1.0f));
    }
    f.SetAxis(0, x);
    f.SetAxis(1, y);
    f.SetAxis(2, z);
    f.invLength = VECTOR3D(1.0f, 1.0f, 1.0f);
    g_pLand->PostMove(m_pEngineObject);
}

int BouncingObject::Save(DataResource* r) {
    Missile::Save(r);
    r->Write(m_iBounceCount);
    r->Write(m_fFade);
    return 0;
}

int BouncingObject::Load(DataResource* r) {
    if (Missile::Load(r) != 0) return -1;
    r->Read(&m_iBounceCount);
    r->Read(&m_fFade);
    return 0;
}
