#include "Game/Conversation/Speech.h"

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/SubtitleTextbox.h"
#include "Shared/DataResource.h"

namespace {

// A sound's data is asked for without changing its lock; 3 is loaded, 2 still loading.
int PrefetchSound(DataUnitID sound) { return g_Sounddb.Prefetch(sound, 0, ePrefetchLeave, true); }

bool Overrides(int priority, int current) { return priority >= 2 && priority >= current; }

}  // namespace

void Speech::Initialize(int jawChannel, Object* owner, float maxMouthOpen, unsigned char jawAxis) {
    m_iJawChannel = jawChannel;
    m_pOwner = owner;
    m_rMaxMouthOpen = maxMouthOpen;
    m_bJawAxis = jawAxis;
    m_daAmplitudes.Empty();
    m_PendingSound = 0;
    m_rJawAngle = 0.0f;
    m_rElapsed = 0.0f;
    m_eJawState = eJawDriven;
    m_iSoundHandle = 0;
    m_iPriority = 0;
}

bool Speech::Say(DataUnitID sound, int priority, bool play, bool jaw) {
    if (sound == 0) return false;
    if (!HasCurrentSoundFinished() && !Overrides(priority, m_iPriority)) return false;
    Stop();
    m_LastSaid = sound;
    ++m_iSaid;
    m_iPriority = priority;
    m_rFadeIn = 0.0f;
    m_bJawData = 0;
    m_PendingSound = 0;
    if (play) m_iSoundHandle = g_Sounddb.Play(sound, m_pOwner, kPlayNoDoppler, m_rFadeIn);
    const int state = PrefetchSound(sound);
    if (state == eDataUnitValid) {
        ProcessSpeechSound(sound, jaw);
    } else if (state == eDataUnitPending) {
        m_PendingSound = sound;
        m_bPendingJaw = jaw;
    }
    return true;
}

bool Speech::SayPlayingSound(int handle, bool) {
    const DataUnitID sound = g_Sounddb.PSound_GetSoundID(handle);
    const int priority = g_Sounddb.PSound_GetPriority(handle);
    const bool playing = !HasCurrentSoundFinished();
    if (sound == 0 || (playing && !Overrides(priority, m_iPriority))) {
        // A refused sound never takes the place of the speech still playing, so that Stop stops
        // the right one; with nothing playing the owner keeps track of it.
        if (!playing) m_iSoundHandle = handle;
        return false;
    }
    Stop();
    m_bJawData = 0;
    m_iPriority = priority;
    m_rFadeIn = 0.0f;
    m_PendingSound = 0;
    const int state = PrefetchSound(sound);
    if (state == eDataUnitValid) {
        ProcessSpeechSound(sound, true);
    } else if (state == eDataUnitPending) {
        m_PendingSound = sound;
        m_bPendingJaw = true;
    }
    m_iSoundHandle = handle;
    return true;
}

void Speech::ProcessSpeechSound(DataUnitID sound, bool jaw) {
    if (jaw) FillJawArray(sound);
    if (g_pGUIManager)
        if (SubtitleTextbox* box = g_pGUIManager->GetSubtitleTextbox())
            box->StartSubtitle(static_cast<int>(sound));
}

int Speech::FillJawArray(DataUnitID sound) {
    if (m_iJawChannel == -1) return -1;
    m_daAmplitudes.Empty();
    if (!g_Sounddb.Sound_GetAmplitudeData(sound, m_daAmplitudes, m_dwSampleRate, m_iSamplesPerValue)) {
        m_daAmplitudes.Empty();
        return -1;
    }
    StartJaw();
    return 0;
}

void Speech::StartJaw() {
    m_rElapsed = 0.0f;
    m_JawRotation.SetIdentity();
    if (m_pOwner && m_pOwner->GetActor())
        if (NodeController* c = m_pOwner->GetActor()->CreateOrGetNodeController(m_iJawChannel))
            c->m_pJointRelativeRotation = &m_JawRotation;
    m_bJawData = 0;
    m_eJawState = eJawNewData;
    m_rJawAngle = 0.0f;
    m_rFadeIn = 0.0f;
}

void Speech::UpdateJawForSpeech() {
    const int count = m_daAmplitudes.Count();
    if (count == 0 || m_iJawChannel == -1) return;
    // Data without a block length cannot be placed in time: no jaw motion for it.
    if (m_iSamplesPerValue <= 0) return;
    m_rElapsed += g_GameState.GetTimeStep();
    const int s = static_cast<int>(m_rElapsed * static_cast<float>(m_dwSampleRate)) + kLeadSamples;
    int value;
    if (count < 2) {
        value = m_daAmplitudes[0];  // one value: held, there is nothing to blend towards
    } else {
        int i = s / m_iSamplesPerValue;
        if (i > count - 2) i = count - 2;
        if (i < 0) i = 0;
        float f = static_cast<float>(s) / static_cast<float>(m_iSamplesPerValue) - static_cast<float>(i);
        if (f > 1.0f) f = 1.0f;  // past the data: the last pair's end value
        const int a = m_daAmplitudes[i];
        const int b = m_daAmplitudes[i + 1];
        value = a + static_cast<int>(static_cast<float>(b - a) * f);
    }
    m_rJawAngle = static_cast<float>(value) * kFullOpenScale * m_rMaxMouthOpen;
    m_eJawState = eJawDriven;
    m_JawRotation.CreateRotationMatrix(m_rJawAngle, GetRotationAxis());
}

void Speech::SetJawRotation(float angle) { m_JawRotation.CreateRotationMatrix(angle, GetRotationAxis()); }

void Speech::Update() {
    m_Facial.Update();
    if (m_iSoundHandle != 0 && HasCurrentSoundFinished()) {
        g_Sounddb.PSound_Stop(m_iSoundHandle, 0.0f);
        m_iSoundHandle = 0;
        m_PendingSound = 0;
    }
    if (m_PendingSound != 0 && PrefetchSound(m_PendingSound) == eDataUnitValid) {
        ProcessSpeechSound(m_PendingSound, m_bPendingJaw);
        m_PendingSound = 0;
        return;
    }
    if (m_iSoundHandle != 0)
        UpdateJawForSpeech();
    else if (m_eJawState == eJawDriven)
        SetJawRotation(0.0f);
}

bool Speech::HasCurrentSoundFinished() {
    return m_iSoundHandle == 0 || !g_Sounddb.PSound_IsPlaying(m_iSoundHandle);
}

void Speech::Stop() {
    if (m_iSoundHandle != 0) {
        g_Sounddb.PSound_Stop(m_iSoundHandle, 0.0f);
        m_iSoundHandle = 0;
    }
    m_PendingSound = 0;
}

void Speech::KillSubtitle() {
    if (g_pGUIManager)
        if (SubtitleTextbox* box = g_pGUIManager->GetSubtitleTextbox()) box->KillSubtitle();
}

const VECTOR3D& Speech::GetRotationAxis() const {
    if (m_bJawAxis == 0) return VECTOR3D::vUnitAxisX;
    if (m_bJawAxis == 1) return VECTOR3D::vUnitAxisY;
    return VECTOR3D::vUnitAxisZ;
}

int Speech::Save(DataResource* r) const {
    const int count = m_daAmplitudes.Count();
    r->Write(count);
    if (count > 0) r->WriteData(m_daAmplitudes.Data(), static_cast<unsigned int>(count) * 2u);
    return 0;
}

int Speech::Load(DataResource* r, Object* owner) {
    m_pOwner = owner;
    int count = 0;
    if (int e = r->Read(&count)) return e;
    // A count that is negative or more than the record still holds is refused before anything
    // is made for it.
    if (!r->CanHold(count, 2)) return -9;
    m_daAmplitudes.Empty();
    if (count > 0) {
        m_daAmplitudes.Grow(count);
        unsigned int size = static_cast<unsigned int>(count) * 2u;
        if (int e = r->ReadData(m_daAmplitudes.Data(), &size)) return e;
    }
    return 0;
}
