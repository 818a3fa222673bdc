#include "Engine/Sound/SoundSystem.h"

#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Math/Camera.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"

SoundSystem* g_pSoundSystem = nullptr;

SoundSystem::SoundSystem() { std::memset(&m_EffectState, 0, sizeof m_EffectState); }

SoundSystem::~SoundSystem() {
    m_bHasEffects = 0;
    m_bActive = 0;
    m_vListenerPosition = VECTOR3D();
    m_vListenerVelocity = VECTOR3D();
    m_olListener.ReleaseObject();
}

void SoundSystem::SetListenerObject(Object* object) {
    m_olListener.ReleaseObject();
    if (object) m_olListener = object;
}

Object* SoundSystem::GetListenerObject() { return m_olListener.GetObject(); }

void SoundSystem::GetListenerPosition(VECTOR3D& out) {
    if (Object* o = GetListenerObject())
        out = o->GetPosition();
    else
        out = camera.worldFrame.Translation();
}

void SoundSystem::GetListenerAxis(int axis, VECTOR3D& out) {
    // Without a listener object the camera hears, as for the position: its axes too, or every
    // sound the camera hears would sit in the centre.
    if (Object* o = GetListenerObject())
        out = o->GetFrame().GetAxis(axis);
    else
        out = camera.worldFrame.GetAxis(axis);
}

void SoundSystem::GetVectorToListener(VECTOR3D& point) {
    VECTOR3D listener;
    GetListenerPosition(listener);
    point -= listener;
}

void SoundSystem::UpdateListener() {
    VECTOR3D now;
    GetListenerPosition(now);
    if (m_vListenerPosition.Mag2() >= 1.1754944e-38f) {
        m_vListenerVelocity = (now - m_vListenerPosition) * (g_GameState.GetFrameRate() * 0.4f);
        // A jump of the listener gives no Doppler shift.
        if (m_vListenerVelocity.Mag2() > m_fMaxListenerSpeed2) m_vListenerVelocity = VECTOR3D();
    }
    m_vListenerPosition = now;
}

int SoundSystem::Save(DataResource* r) {
    r->Write(m_bHasEffects != 0);
    r->WriteData(&m_EffectState, sizeof m_EffectState);
    m_olListener.Save(r);
    return 0;
}

int SoundSystem::SaveNone(DataResource* r) {
    r->Write(false);
    const SoundEffectState none{};
    r->WriteData(&none, sizeof none);
    ObjectLink().Save(r);
    return 0;
}

int SoundSystem::SkipSaved(DataResource* r) {
    bool effects = false;
    r->Read(&effects);
    SoundEffectState state{};
    unsigned int size = sizeof state;
    r->ReadData(&state, &size);
    ObjectLink listener;
    listener.Load(r);
    return 0;
}

int SoundSystem::Load(DataResource* r) {
    bool effects = false;
    r->Read(&effects);
    m_bHasEffects = effects ? 1 : 0;
    unsigned int size = sizeof m_EffectState;
    r->ReadData(&m_EffectState, &size);
    Effect_SetState(&m_EffectState);
    m_olListener.Load(r);
    return 0;
}
