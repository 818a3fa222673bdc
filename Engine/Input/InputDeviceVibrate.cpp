// The vibrations of InputDeviceManager: sampled curves played in game time, mixed once per frame
// into the two motors of every controller.
#include <algorithm>
#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Data/Waveform.h"

namespace {

constexpr float kDistanceAttenuation = 2.3841858e-08f;  // 0.1 / 2048^2 per squared world unit

VibrationListener* Listener() { return g_pfnVibrationListener ? g_pfnVibrationListener() : nullptr; }

}  // namespace

float InputDeviceManager::GameTimer() const { return g_pGameState ? g_pGameState->GetGameTimer() : 0.0f; }

int InputDeviceManager::GetVibIndex(int handle) const {
    for (int i = 0; i < m_Vibrations.Count(); ++i)
        if (m_Vibrations[i].iHandle == handle) return i;
    return -1;
}

VibrationInfo* InputDeviceManager::GetVib(int handle) const {
    int i = GetVibIndex(handle);
    return i < 0 ? nullptr : const_cast<VibrationInfo*>(&m_Vibrations[i]);
}

int InputDeviceManager::Vibrate_Play(DataUnitID waveform, bool looping, float fadeIn) {
    VibrationInfo v{};
    v.iHandle = m_iNextVibHandle++;
    v.bLooping = looping ? 1 : 0;
    v.fStartTime = GameTimer();
    v.fVolume = 1.0f;
    v.fStereo = 1.0f;
    v.fFadeIn = fadeIn;
    v.waveform = waveform;
    v.bFollowVolume = 1;
    m_Vibrations.Add(v);
    return v.iHandle;
}

void InputDeviceManager::Vibrate_Stop(int handle, float fadeOut) {
    int i = GetVibIndex(handle);
    if (i < 0) return;
    if (fadeOut > 0.0f) {
        m_Vibrations[i].fStopTime = GameTimer();
        m_Vibrations[i].fFadeOut = fadeOut;
        m_Vibrations[i].bStopping = 1;
    } else {
        m_Vibrations.Remove(i);
    }
}

void InputDeviceManager::Vibrate_StopAll() { m_Vibrations.Clear(); }

void InputDeviceManager::Vibrate_SetVolume(int handle, float volume) {
    if (VibrationInfo* v = GetVib(handle)) v->fVolume = volume;
}
void InputDeviceManager::Vibrate_SetStereo(int handle, float stereo) {
    if (VibrationInfo* v = GetVib(handle)) v->fStereo = stereo;
}
void InputDeviceManager::Vibrate_SetPlayPosition(int handle, float position) {
    if (VibrationInfo* v = GetVib(handle)) v->fStartTime = GameTimer() - position;
}
void InputDeviceManager::Vibrate_Set3DPosition(int handle, VECTOR3D position) {
    if (VibrationInfo* v = GetVib(handle)) v->vPosition = position;
}
void InputDeviceManager::Vibrate_SetFollowStereo(int handle, bool follow) {
    if (VibrationInfo* v = GetVib(handle)) v->bFollowStereo = follow ? 1 : 0;
}
void InputDeviceManager::Vibrate_SetFollowVolume(int handle, bool follow) {
    if (VibrationInfo* v = GetVib(handle)) v->bFollowVolume = follow ? 1 : 0;
}
float InputDeviceManager::Vibrate_GetPlayPosition(int handle) {
    VibrationInfo* v = GetVib(handle);
    return v ? GameTimer() - v->fStartTime : 0.0f;
}
float InputDeviceManager::Vibrate_GetVolume(int handle) {
    VibrationInfo* v = GetVib(handle);
    return v ? v->fVolume : 0.0f;
}
float InputDeviceManager::Vibrate_GetStereo(int handle) {
    VibrationInfo* v = GetVib(handle);
    return v ? v->fStereo : 0.0f;
}
VECTOR3D InputDeviceManager::Vibrate_Get3DPosition(int handle) {
    VibrationInfo* v = GetVib(handle);
    return v ? v->vPosition : VECTOR3D::vZero;
}
bool InputDeviceManager::Vibrate_GetLooping(int handle) {
    VibrationInfo* v = GetVib(handle);
    return v && v->bLooping;
}
void InputDeviceManager::Vibrate_SetMasterVolume(float volume) { m_fMasterVolume = volume; }
float InputDeviceManager::Vibrate_GetMasterVolume() { return m_fMasterVolume; }
int InputDeviceManager::Vibrate_GetNumPlayingVibrations() { return m_Vibrations.Count(); }
void InputDeviceManager::Vibrate_SetEnableVolumeAttenuation(bool enable) {
    m_bVolumeAttenuation = enable ? 1 : 0;
}
void InputDeviceManager::Vibrate_SetEnableStereoAttenuation(bool enable) {
    m_bStereoAttenuation = enable ? 1 : 0;
}

void InputDeviceManager::Vibrate_SetEnable(bool enable) {
    float now = GameTimer();
    if (!enable && !m_bVibrationDisabled) {
        m_bVibrationDisabled = 1;
        m_fVibrationDisabledAt = now;
        for (DeviceEntry& e : s_rgDevices) {
            if (e.iState == -1 || !e.pDevice) continue;
            DynamicArray<float, 0> off;
            off.Add(0.0f);
            off.Add(0.0f);
            e.pDevice->SetVibrationIntensity(off);
        }
    } else if (enable && m_bVibrationDisabled) {
        // Every vibration resumes where it was.
        float shift = now - m_fVibrationDisabledAt;
        for (VibrationInfo& v : m_Vibrations) {
            v.fStartTime += shift;
            if (v.bStopping) v.fStopTime += shift;
        }
        m_bVibrationDisabled = 0;
        m_fVibrationDisabledAt = 0.0f;
    }
}

float InputDeviceManager::Vibrate_FadeContribution(float now, float elapsed, float length,
                                                   const VibrationInfo& v) const {
    if (elapsed < v.fFadeIn) return elapsed / v.fFadeIn;
    if (!v.bStopping) {
        if (!v.bLooping) {
            float remaining = length - std::fmod(elapsed, length);
            if (remaining < v.fFadeOut) return remaining / v.fFadeOut;
        }
        return 1.0f;
    }
    return (v.fStopTime + v.fFadeOut - now) / v.fFadeOut;
}

float InputDeviceManager::Vibrate_VolumeContribution(const VibrationInfo& v) const {
    if (!v.bFollowVolume) return 1.0f;
    bool placed = m_bVolumeAttenuation && v.vPosition != VECTOR3D::vZero;
    if (!placed && v.fVolume == 1.0f) return 1.0f;
    if (!placed) return v.fVolume;
    VECTOR3D toListener = v.vPosition;
    if (VibrationListener* heard = Listener()) heard->GetVectorToListener(toListener);
    float a = 1.0f / (1.0f + toListener.Mag2() * kDistanceAttenuation);
    return std::clamp(a, 0.0f, 1.0f);
}

float InputDeviceManager::Vibrate_StereoContribution(int channel, const VibrationInfo& v) const {
    bool placed = m_bStereoAttenuation && v.vPosition != VECTOR3D::vZero;
    bool applies = (v.bFollowStereo && (channel == 0 || channel == 1) && placed) || v.fStereo != 1.0f;
    if (!applies) return 1.0f;
    float s = v.fStereo;
    if (placed) {
        VECTOR3D listener, axis;
        if (VibrationListener* heard = Listener()) {
            heard->GetListenerPosition(listener);
            heard->GetListenerAxis(2, axis);
        } else {
            axis = VECTOR3D::vUnitAxisZ;
        }
        VECTOR3D to = v.vPosition - listener;
        axis.y = 0.0f;
        to.y = 0.0f;
        axis.Normalize();
        to.Normalize();
        s = std::sin(axis.XZAngleTo(to));
    }
    float factor = channel == 0 ? 1.0f - s : channel == 1 ? 1.0f + s : 1.0f;
    if (factor < 0.0f) factor = 0.0f;
    InputDevice* first = s_rgDevices[0].pDevice;
    return factor * (first ? first->GetStereoMultiplier() : 1.0f);
}

void InputDeviceManager::Vibrate_Update() {
    if (m_bVibrationDisabled) return;
    float now = GameTimer();
    DynamicArray<float, 0> mix;
    mix.Add(0.0f);
    mix.Add(0.0f);
    for (int i = 0; i < m_Vibrations.Count();) {
        VibrationInfo& v = m_Vibrations[i];
        Waveform* w = g_Waveformdb.GetWaveformFromId(v.waveform);
        if (!w || !w->IsValid()) {
            // Missing or still loading: this one waits, the others still play.
            if (w) w->Release();
            ++i;
            continue;
        }
        float length = w->GetLengthInSeconds();
        float elapsed = now - v.fStartTime;
        if ((elapsed > length && !v.bLooping) || (v.bStopping && v.fStopTime + v.fFadeOut < now)) {
            m_Vibrations.RemoveSwapLast(i);
            w->Release();
            continue;
        }
        float fade = Vibrate_FadeContribution(now, elapsed, length, v);
        float volume = Vibrate_VolumeContribution(v);
        // A curve of no length has one sample to play.
        float at = length > 0.0f ? std::fmod(elapsed, length) : 0.0f;
        int channels = std::min(w->GetNumChannels(), 2);
        for (int k = 0; k < channels; ++k) {
            float sample = w->GetFloatAtTime(at, k, true);
            float c = sample * fade * Vibrate_StereoContribution(k, v) * volume * m_fMasterVolume;
            mix[k] = std::min(std::fabs(mix[k] + c), 1.0f);
        }
        w->Release();
        ++i;
    }
    InputDevice* first = s_rgDevices[0].pDevice;
    float snap = first ? first->GetVibrationSnapToZeroBefore() : 0.05f;
    for (int k = 0; k < 2; ++k)
        if (mix[k] < snap) mix[k] = 0.0f;
    for (DeviceEntry& e : s_rgDevices)
        if (e.iState != -1 && e.pDevice) e.pDevice->SetVibrationIntensity(mix);
}
