#include "Engine/Sound/Sound.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Sound/SoundBuffer.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Sound/SoundSystem.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"
#include "Engine/Core/RandomStream.h"

TLFastCriticalSection g_csSoundBufferAccess;

namespace {

// Drops an event the list no longer holds: its callback cleared, its reference given back.
void DropEvent(DataUnitEvent* event) {
    event->m_pHandler = nullptr;
    if (event->ReleaseReference() == 0) delete event;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

Sound::Sound(int handle, DataUnitID bufferId) : m_iHandle(handle), m_BufferID(bufferId) {}

Sound::~Sound() { m_olTrack.ReleaseObject(); }

float Sound::SoundTime() const { return g_Sounddb.GetSoundTimer(); }

// ---- Play, update, stop ----

void Sound::Play(unsigned int flags) {
    if (m_fStartTime == 0.0f) m_fStartTime = SoundTime();
    bool allowed = true;
    if (m_dwFlags & kPaused) {
        m_dwFlags &= ~kPaused;
    } else {
        if (!(flags & kPlayResume)) {
            if (flags & kPlayAtListener) {
                m_dwFlags |= kAtListener;
                if (!(flags & kPlay2D) && g_pSoundSystem)
                    if (Object* listener = g_pSoundSystem->GetListenerObject()) SetTrackObject(listener);
            }
            m_dwFlags |= kLoopUnresolved;
            if (flags & kPlayNoDoppler) m_dwFlags |= kNoDoppler;
            if (!(flags & kPlay2D)) m_dwFlags |= k3D;
        }
        SetPlayPosition(0.0f);
        SOUND_ERR err = 0;
        if (ResolveBuffer(err) == 0 && !g_Sounddb.FCanPlayNow(this, GetCategoryFromBuffer())) {
            Block();
            allowed = false;
        }
    }
    if (Is3D()) {
        m_dwFlags |= kInaudible;
        if (IsBlocked()) UpdateAudibility(true);
        PlayVibration3D();
        return;
    }
    if (!allowed) return;
    if (Hardware_Play() != 0) MarkFinished();
    PlayVibration();
}

int Sound::Update() {
    if (ProcessFade()) return 1;
    if (!IsPlaying()) return 1;
    if (IsStreaming() && m_pBuffer->UpdateStream(this)) return 1;
    if (Is3D() && !IsBlocked()) {
        Process3DSound();
        UpdateAudibility(false);
    }
    if (HasBuffer()) {
        if (Is3D()) Realize3DVolume();
        if (m_dwFlags & kChangedBits) RealizeSettings();
    }
    return 0;
}

void Sound::Stop() {
    MarkFinished();
    Hardware_Stop();
    StopVibration();
}

void Sound::Pause() {
    if (IsPaused()) return;
    Hardware_Stop();
    StopVibration();
    m_dwFlags |= kPaused;
}

// ---- Fades ----

void Sound::FadeIn(float time, bool fromSilence) {
    m_iFadeState = kFadeIn;
    m_fFadeRate = -1.0f / time;
    if (fromSilence) m_fAttenuation = 1.0f;
}

void Sound::FadeOut(float time) {
    m_iFadeState = kFadeOut;
    m_fFadeRate = time == 0.0f ? 1000.0f : (1.0f - m_fAttenuation) / time;
}

bool Sound::ProcessFade() {
    if (m_iFadeState == kFadeNone) return false;
    m_dwFlags |= kVolumeChanged;
    m_fAttenuation += m_fFadeRate * g_GameState.GetTimeStep();
    if (m_iFadeState == kFadeIn) {
        if (m_fAttenuation <= 0.0f) {
            m_fAttenuation = 0.0f;
            m_iFadeState = kFadeNone;
        }
        return false;
    }
    if (m_fAttenuation >= 1.0f) {
        m_fAttenuation = 1.0f;
        if (FAttenuationCanKill()) {
            m_iFadeState = kFadeNone;
            return true;
        }
    }
    return false;
}

// ---- Setters ----

void Sound::SetVolume(float v) {
    if (v == m_fVolume) return;
    m_fVolume = v;
    m_dwFlags |= kVolumeChanged;
}

void Sound::SetAttenuation(float a) {
    if ((Is3D() && !IsAtListener()) || m_iFadeState != kFadeNone) return;
    if (a > 1.0f) a = 1.0f;
    if (a == m_fAttenuation) return;
    m_fAttenuation = a;
    m_dwFlags |= kVolumeChanged;
}

void Sound::SetPan(float p) {
    if (p == m_fPan) return;
    m_fPan = p;
    m_dwFlags |= kPanChanged;
}

void Sound::SetFrequency(float f) {
    if (IsStreaming() || f == m_fFrequency) return;
    m_fFrequency = f;
    m_dwFlags |= kFrequencyChanged;
}

void Sound::SetNoteOffset(float semitones) { SetFrequency(std::pow(1.0594631f, semitones)); }

void Sound::SetDropOffMin(float d) {
    m_fDropOffMin = d;
    m_dwFlags |= kVolumeChanged | kPositionChanged;
}

void Sound::SetDropOffMax(float d) {
    m_fDropOffMax = d;
    m_dwFlags |= kVolumeChanged | kPositionChanged;
}

void Sound::SetPlayPosition(float seconds) {
    m_fPlayPosition = seconds;
    m_dwFlags |= kPlayPositionChanged;
    m_dwFlags &= ~kStoppedInHardware;
}

void Sound::SetPosition(const VECTOR3D& p) {
    m_vPosition = p;
    if (m_iVibration) g_pDeviceManager->Vibrate_Set3DPosition(m_iVibration, p);
    m_dwFlags |= kPositionChanged;
}

void Sound::SetTrackObject(Object* object) {
    m_olTrack.ReleaseObject();
    if (!object) return;
    m_olTrack = object;
    ProcessTrackObject();
}

void Sound::SetCategory(SOUNDCAT cat) {
    m_eCategory = cat;
    if (!IsSoundCat(cat)) return;
    m_dwFlags |= rgSoundCat[cat].setFlags;
    m_dwFlags &= ~rgSoundCat[cat].clearFlags;
}

// ---- Queries ----

bool Sound::IsStreaming() const { return m_pBuffer && m_pBuffer->IsStreaming(); }
bool Sound::IsUnique() const { return m_pBuffer && m_pBuffer->IsUnique(); }
int Sound::GetLoadPriority() const { return m_pBuffer ? m_pBuffer->GetLoadPriority() : 5; }
int Sound::GetPlayPriority() const { return m_pBuffer ? m_pBuffer->GetPlayPriority() : 5; }
SOUNDCAT Sound::GetCategoryFromBuffer() const {
    return m_pBuffer ? m_pBuffer->GetSoundCategory() : eSoundCatNone;
}

Object* Sound::GetTrackObject() { return m_olTrack.GetObject(); }

bool Sound::IsPlaying() const {
    if (m_dwFlags & kFinished) return false;
    if ((m_dwFlags & kLoopBits) == kLoop) {
        if (!Is3D() || IsAtListener()) return true;
        VECTOR3D v = m_vPosition;
        if (g_pSoundSystem) g_pSoundSystem->GetVectorToListener(v);
        const float max2 = m_fDropOffMax * m_fDropOffMax;
        const float depth2 = g_GameState.GetViewDepthWU2();
        return v.Mag2() <= (max2 > depth2 ? max2 : depth2);
    }
    if (m_fVirtualStartTime == 0.0f) return true;
    float e = SoundTime() - m_fVirtualStartTime;
    if (e > 0.1f) e -= 0.1f;
    if (e < 0.0f) return false;
    return e < m_fLength;
}

bool Sound::ShouldBeAudible() const {
    VECTOR3D v = m_vPosition;
    if (g_pSoundSystem) g_pSoundSystem->GetVectorToListener(v);
    const float d2 = v.Mag2();
    const float max2 = m_fDropOffMax * m_fDropOffMax;
    return IsAudible() ? d2 < 1.21f * max2 : d2 < max2;
}

const char* Sound::GetName() const {
    if (HasBuffer() && m_pBuffer) return m_pBuffer->GetName();
    static char s_szName[16];
    std::snprintf(s_szName, sizeof s_szName, "<%08x>", static_cast<unsigned int>(m_BufferID));
    return s_szName;
}

// ---- The buffer ----

void Sound::DropArrivalEvent() {
    if (!m_pArrivalEvent) return;
    DropEvent(m_pArrivalEvent);
    m_pArrivalEvent = nullptr;
}

int Sound::ResolveBuffer(SOUND_ERR& err) {
    if (HasBuffer()) {
        err = 0;
        return 0;
    }
    g_csSoundBufferAccess.Enter();
    bool fetched = false;
    if (!m_pBuffer) {
        m_pBuffer = g_Sounddb.GetSoundBufferFromId(m_BufferID);
        if (!m_pBuffer) {
            MarkFinished();
            g_csSoundBufferAccess.Leave();
            err = -2;
            return -1;
        }
        fetched = true;
    }
    if (fetched && m_pBuffer->IsPending()) {
        m_pArrivalEvent = new DataUnitEvent(this, static_cast<DataUnitEventHandler>(&Sound::DataUnit_Event));
        if (m_pBuffer->AddDependant(m_pArrivalEvent)) {
            g_csSoundBufferAccess.Leave();
            err = 0;
            return -1;
        }
        DropArrivalEvent();  // the load completed meanwhile
    }
    if (m_pBuffer->IsInvalid()) {
        MarkFinished();
        m_pBuffer->Release(0);
        m_pBuffer = nullptr;
        g_csSoundBufferAccess.Leave();
        err = -2;
        return -1;
    }
    if (!m_pBuffer->IsValid()) {
        g_csSoundBufferAccess.Leave();
        err = 0;
        return -1;
    }
    g_csSoundBufferAccess.Leave();

    SoundBuffer* b = m_pBuffer;
    if (g_Sounddb.PSound_GetVolume(m_iHandle) == kUnsetVolume)
        g_Sounddb.PSound_SetVolume(m_iHandle, b->GetDefaultVolume());
    m_fDropOffMin = b->GetDropOffMin();
    m_fDropOffMax = b->GetDropOffMax();
    m_fLength = b->GetLength();
    const float p = b->GetPitchVar();
    const float x = static_cast<float>(PresentationRand()) * 4.656613e-10f * 2.0f * p - p;
    m_fPitchFactor = x < 0.0f ? 100.0f / (100.0f - x) : (x + 100.0f) * 0.01f;
    if (b->LimitChannels() == 1) m_fPan = -1.25f;
    if (b->LimitChannels() == 2) m_fPan = 1.25f;
    if (Is3D() && b->GetNumChannels() >= 2) m_dwFlags |= kAtListener;
    m_dwFlags |= kChangedBits;
    m_dwFlags = (m_dwFlags & ~kLoopBits) | (b->IsLooping() ? kLoop : 0u) | kResolved;
    err = 0;
    return 0;
}

void Sound::ReleaseBuffer() {
    g_csSoundBufferAccess.Enter();
    SoundBuffer* b = m_pBuffer;
    if (!b) {
        g_csSoundBufferAccess.Leave();
        return;
    }
    if (m_pArrivalEvent) {
        b->ReleaseDependant(m_pArrivalEvent);
        DropArrivalEvent();
    }
    const bool streaming = b->IsStreaming();
    const DataUnitID id = b->GetID();
    if (!streaming) g_Sounddb.SetAsNewest(b);
    m_pBuffer = nullptr;
    m_dwFlags &= ~kResolved;
    g_csSoundBufferAccess.Leave();
    if (streaming) {
        // Still referenced: another sound plays it, so it starts over for that one.
        b->Release(0);
        if (!g_Sounddb.FlushEntry(id) && g_Sounddb.DoesExist(id)) b->ResetStream();
    } else {
        b->Release(0);
    }
}

void Sound::DataUnit_Event(DataUnit* unit, DataUnitEvent*) {
    g_csSoundBufferAccess.Enter();
    if (!m_pArrivalEvent || !m_pBuffer) {
        g_csSoundBufferAccess.Leave();
        return;
    }
    DropArrivalEvent();
    g_csSoundBufferAccess.Leave();
    if (m_pBuffer->KillIfLate() && SoundTime() - m_fStartTime > 1.0f) MarkFinished();
    if (unit->IsValid() && !(m_dwFlags & kFinished)) {
        if (g_Sounddb.FCanPlayNow(this, m_pBuffer->GetSoundCategory())) {
            SetPlayPosition(0.0f);
            if (Hardware_Play() != 0) MarkFinished();
            PlayVibration3D();
        } else {
            SOUND_ERR err = 0;
            ResolveBuffer(err);
            if (err != 0) MarkFinished();
            Block();
        }
    } else if (!unit->IsValid()) {
        MarkFinished();
    }
}

// ---- 3-D ----

void Sound::ProcessTrackObject() {
    if (Object* o = m_olTrack.GetObject()) SetPosition(o->GetPosition());
}

void Sound::Process3DSound() {
    ProcessTrackObject();
    m_vVelocity = (m_vPosition - m_vPreviousPosition) * g_GameState.GetFrameRate();
    m_vPreviousPosition = m_vPosition;
    if (!HasBuffer() || IsAtListener() || !m_pBuffer || m_pBuffer->LimitChannels() != 0 || !g_pSoundSystem)
        return;
    if (IsTrackingObject()) ProcessDoppler();
    VECTOR3D v = m_vPosition;
    g_pSoundSystem->GetVectorToListener(v);
    VECTOR3D a;
    g_pSoundSystem->GetListenerAxis(0, a);
    const float d2 = v.Mag2();
    float d = 0.0f;
    if (d2 >= 1.1754944e-38f) {
        d = (v * (1.0f / std::sqrt(d2))).Dot(a);
        // The pan narrows to the centre within 4096 world units.
        if (d2 < 16777216.0f) d *= d2 / 16777216.0f;
    }
    SetPan(d >= 0.0f ? d * d : -(d * d));
}

void Sound::ProcessDoppler() {
    if (!HasDopplerEffect() || g_GameState.GetTimeScale() != 1.0f || !g_pSoundSystem) return;
    if (m_olTrack.GetObject() && m_olTrack.GetObject() == g_pSoundSystem->GetListenerObject()) return;
    const float c = g_GameState.GetSpeedOfSound();
    if (!(c > 0.0f)) return;  // no world scale yet: no speed of sound to shift by
    VECTOR3D listener;
    g_pSoundSystem->GetListenerPosition(listener);
    VECTOR3D n = listener - m_vPosition;
    const float len2 = n.Mag2();
    if (len2 > 0.0f) n = n * (1.0f / std::sqrt(len2));
    VECTOR3D lv;
    g_pSoundSystem->GetListenerVelocity(lv);
    float vs = m_vVelocity.Dot(n);
    float vl = lv.Dot(n);
    vs = vs < -c / 2.0f ? -c / 2.0f : (vs > c ? c : vs);
    vl = vl < -c / 2.0f ? -c / 2.0f : (vl > c ? c : vl);
    float r = (vs + c) / (vl + c);
    if (r > 0.99f && r < 1.01f) r = 1.0f;
    SetFrequency(r);
}

void Sound::Realize3DVolume() {
    if (!HasBuffer()) return;
    float v = m_fVolume * (1.0f - m_fAttenuation);
    if (!IsAtListener()) {
        VECTOR3D to = m_vPosition;
        if (g_pSoundSystem) g_pSoundSystem->GetVectorToListener(to);
        const float d2 = to.Mag2();
        if (d2 >= m_fDropOffMax * m_fDropOffMax) {
            v = 0.0f;
        } else {
            const float d = std::sqrt(d2);
            const float min = m_fDropOffMin, max = m_fDropOffMax;
            const float range = (max - min) * 0.06f;
            // 2 dB less for every further 6 % of the span, then a linear fade over the last tenth.
            if (d > min + range) v *= std::pow(10.0f, 0.1f * (range - (d - min)) / range);
            if (d > 0.9f * max) v *= 1.0f - (d - 0.9f * max) / ((max - min) * 0.1f);
        }
    }
    Hardware_SetVolume(Clamp01(v));
}

void Sound::UpdateAudibility(bool flagOnly) {
    const bool should = ShouldBeAudible();
    if (!(m_dwFlags & kAudibilityTested)) {
        m_dwFlags |= kAudibilityTested;
        // A one-shot sound that starts out of hearing times out by its length.
        if (!should) m_fVirtualStartTime = SoundTime();
    }
    if (IsAudible() == should) return;
    if (should) {
        if (flagOnly) {
            m_dwFlags &= ~kInaudible;
            return;
        }
        if (Hardware_Play() != 0) {
            MarkFinished();
            return;
        }
        PlayVibration3D();
        m_vPreviousPosition = m_vPosition;
        m_vVelocity = VECTOR3D();
        m_dwFlags &= ~kInaudible;
        return;
    }
    if (!flagOnly) {
        Hardware_Stop();
        StopVibration();
    }
    m_dwFlags |= kInaudible;
}

void Sound::RealizeSettings() {
    if (!HasBuffer()) return;
    if (m_dwFlags & kFrequencyChanged) Hardware_SetFrequency(m_fFrequency * m_fPitchFactor);
    if (m_dwFlags & kPanChanged) {
        Hardware_SetPan(m_fPan);
        if (m_iVibration) g_pDeviceManager->Vibrate_SetStereo(m_iVibration, m_fPan);
    }
    if ((m_dwFlags & kVolumeChanged) && !Is3D()) {
        const float v = Clamp01(m_fVolume * (1.0f - m_fAttenuation));
        Hardware_SetVolume(v);
        if (m_iVibration) g_pDeviceManager->Vibrate_SetVolume(m_iVibration, v);
    }
    if (m_dwFlags & kPlayPositionChanged) Hardware_SyncPlayPosition();
    m_dwFlags &= ~kChangedBits;
}

// ---- Vibration ----

void Sound::PlayVibration() {
    if (m_iVibration || !HasBuffer() || !m_pBuffer || !m_pBuffer->GetVibrationID()) return;
    m_iVibration = g_pDeviceManager->Vibrate_Play(static_cast<DataUnitID>(m_pBuffer->GetVibrationID()),
                                                  IsLooping(), m_iFadeState == kFadeIn ? -m_fFadeRate : 0.0f);
}

void Sound::PlayVibration3D() {
    PlayVibration();
    if (!m_iVibration || !m_pBuffer) return;
    g_pDeviceManager->Vibrate_Set3DPosition(m_iVibration, m_vPosition);
    g_pDeviceManager->Vibrate_SetFollowStereo(m_iVibration, m_pBuffer->IsVibrationTrackStereo());
    g_pDeviceManager->Vibrate_SetFollowVolume(m_iVibration, m_pBuffer->IsVibrationTrackVol());
}

void Sound::StopVibration() {
    if (!m_iVibration) return;
    g_pDeviceManager->Vibrate_Stop(m_iVibration, 0.0f);
    m_iVibration = 0;
}

void Sound::SetVibrationPosition(const VECTOR3D& p) {
    if (m_iVibration) g_pDeviceManager->Vibrate_Set3DPosition(m_iVibration, p);
}
void Sound::SetVibrationStereo(float s) {
    if (m_iVibration) g_pDeviceManager->Vibrate_SetStereo(m_iVibration, s);
}
void Sound::SetVibrationVolume(float v) {
    if (m_iVibration) g_pDeviceManager->Vibrate_SetVolume(m_iVibration, v);
}
void Sound::SetVibrationPlayPosition(float t) {
    if (m_iVibration) g_pDeviceManager->Vibrate_SetPlayPosition(m_iVibration, t);
}

// ---- Save games ----

int Sound::Save(DataResource* r) {
    r->Write(static_cast<int>(m_iHandle));
    r->Write(static_cast<unsigned int>(m_dwFlags));
    r->Write(static_cast<unsigned int>(m_eCategory));
    r->Write(m_fFrequency);
    r->Write(m_fPitchFactor);
    m_olTrack.Save(r);
    r->Write(m_fVolume);
    r->Write(m_fAttenuation);
    r->Write(m_fFadeRate);
    r->Write(static_cast<unsigned int>(m_iFadeState));
    uint8_t bytes[12];
    const float xyz[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
    for (int i = 0; i < 3; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &xyz[i], 4);
        for (int k = 0; k < 4; ++k) bytes[i * 4 + k] = static_cast<uint8_t>(bits >> (8 * k));
    }
    r->WriteData(bytes, 12);
    return 0;
}

int Sound::Load(DataResource* r) {
    SOUND_ERR err = 0;
    ResolveBuffer(err);
    unsigned int flags = 0, category = 0, fade = 0;
    r->Read(&flags);
    r->Read(&category);
    r->Read(&m_fFrequency);
    r->Read(&m_fPitchFactor);
    m_olTrack.Load(r);
    r->Read(&m_fVolume);
    r->Read(&m_fAttenuation);
    r->Read(&m_fFadeRate);
    r->Read(&fade);
    uint8_t bytes[12] = {};
    unsigned int n = 12;
    r->ReadData(bytes, &n);
    float xyz[3];
    for (int i = 0; i < 3; ++i) {
        const uint32_t bits = bytes[i * 4] | (bytes[i * 4 + 1] << 8) | (bytes[i * 4 + 2] << 16) |
                              (static_cast<uint32_t>(bytes[i * 4 + 3]) << 24);
        std::memcpy(&xyz[i], &bits, 4);
    }
    m_vPosition = VECTOR3D(xyz[0], xyz[1], xyz[2]);
    // The resolved bit stays what the resolution above made it.
    const uint32_t resolved = m_dwFlags & kResolved;
    m_dwFlags = (flags & ~kResolved) | resolved;
    m_eCategory = static_cast<SOUNDCAT>(category);
    m_iFadeState = static_cast<int32_t>(fade);
    m_dwFlags &= ~(kPaused | kAudibilityTested);
    m_dwFlags |= kInaudible | kChangedBits;
    return 0;
}
