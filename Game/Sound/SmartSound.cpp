#include "Game/Sound/SmartSound.h"

#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Shared/DataResource.h"

namespace {

// A prefetch that answers this has the unit loaded.
constexpr int kPrefetchLoaded = 3;

}  // namespace

SmartSound::~SmartSound() {
    if (m_iHandle != 0) g_pSounddb->PSound_Stop(m_iHandle, 0.0f);
    m_iHandle = 0;
    m_olControl.ReleaseObject();
}

void SmartSound::Init() {
    m_olControl.ReleaseObject();
    m_vPosition = VECTOR3D();
    m_bPositionGiven = 0;
    m_idSound = 0;
    m_iHandle = 0;
    m_fDropOff2 = 0.0f;
    m_iState = 0;
    m_uPlayFlags = kKeep;
    m_fFadeIn = 0.0f;
}

void SmartSound::SetControllingObject(Object* object) {
    m_olControl.SetObject(object);
    m_bPositionGiven = 0;
    if (object && object->DetectState() != Object::kDetectAlways)
        object->SetDetectState(m_iHandle != 0 ? Object::kDetectAlways : Object::kDetectVisible);
}

void SmartSound::SetPosition(const VECTOR3D& position) {
    m_vPosition = position;
    m_bPositionGiven = 1;
    if (m_iHandle != 0 && g_pSounddb->PSound_IsPlaying(m_iHandle))
        g_pSounddb->PSound_SetPosition(m_iHandle, position);
}

void SmartSound::SetSound(int sound, float fade) {
    if (static_cast<DataUnitID>(sound) == m_idSound) return;
    if (m_iHandle != 0) {
        g_pSounddb->PSound_Stop(m_iHandle, sound != 0 ? 0.0f : fade);
        m_iHandle = 0;
    }
    m_idSound = static_cast<DataUnitID>(sound);
    m_iState = 0;
    if (sound != 0) m_fFadeIn = fade;
}

bool SmartSound::FIsPlaying() const { return m_iHandle != 0 && g_pSounddb->PSound_IsPlaying(m_iHandle); }

void SmartSound::HandleSound() {
    Object* control = m_olControl.GetObject();
    if (m_iHandle != 0) {
        if (!g_pSounddb->PSound_IsPlaying(m_iHandle)) {
            m_iHandle = 0;
            if (!(m_uPlayFlags & kKeep)) m_idSound = 0;  // played once
            return;
        }
        if (!g_pSounddb->PSound_IsLoaded(m_iHandle)) return;
        if (g_pSounddb->PSound_IsAudible(m_iHandle)) return;
        g_pSounddb->PSound_Stop(m_iHandle, 0.0f);
        m_iHandle = 0;
        if (control) control->SetDetectState(Object::kDetectVisible);
        return;
    }
    if (m_idSound == 0) return;
    if (m_iState == 0) {
        if (g_pSounddb->Prefetch(m_idSound, 0, ePrefetchLeave, true) != kPrefetchLoaded) return;
        const float dropOff = g_pSounddb->Sound_GetDropOff(m_idSound);
        m_fDropOff2 = dropOff * dropOff;
        m_iState = 1;
    }
    if (!m_bPositionGiven && !control) return;
    const VECTOR3D at = m_bPositionGiven ? m_vPosition : control->GetPosition();
    Object* camera = g_pObjectManager->GetCameraObject();
    if (!camera) return;
    const VECTOR3D d = camera->GetPosition() - at;
    if (d.Dot(d) >= m_fDropOff2) return;
    if (m_bPositionGiven || !control)
        m_iHandle = g_pSounddb->Play(m_idSound, at, m_uPlayFlags, m_fFadeIn);
    else
        m_iHandle = g_pSounddb->Play(m_idSound, control, m_uPlayFlags, m_fFadeIn);
    m_fFadeIn = 0.0f;
    if (control) control->SetDetectState(Object::kDetectAlways);
}

int SmartSound::Save(DataResource* r) {
    r->Write(m_iHandle);
    m_olControl.Save(r);
    r->Write(static_cast<int>(m_idSound));
    return 0;
}

int SmartSound::Load(DataResource* r) {
    r->Read(&m_iHandle);
    m_olControl.Load(r);
    int sound = 0;
    r->Read(&sound);
    m_idSound = static_cast<DataUnitID>(sound);
    return 0;
}
