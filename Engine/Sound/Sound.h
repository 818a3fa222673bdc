// Sound: one playing sound, an instance of a sound buffer with its own volume, fade, pan, pitch,
// position, velocity and play state. It works out what the sound should do (roll-off, pan,
// Doppler, fades, audibility, when to start and stop) and hands the results to the hardware slots
// that the console layer fills in (SoundPS2). Only the sound database makes and deletes sounds;
// game code holds their int handles.
#pragma once

#include <cstdint>

#include "Engine/Data/DataUnit.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Include/TL_CriticalSection_PS2.h"
#include "Shared/DataTypes.h"
#include "Shared/SoundCats.h"

class DataResource;
class Object;
class SoundBuffer;

using SOUND_ERR = int;  // 0 none (resolved, or waiting for the buffer), -2 no such buffer or invalid

// Guards every sound's buffer pointer and arrival event.
extern TLFastCriticalSection g_csSoundBufferAccess;

class Sound : public DataUnitEventRecipient {
public:
    enum : uint32_t {
        kLoop = 0x1,
        kLoopUnresolved = 0x2,
        kLoopBits = 0x3,
        kInaudible = 0x4,
        k3D = 0x8,
        kAtListener = 0x10,
        kPaused = 0x20,
        kNoDoppler = 0x80,
        kFinished = 0x100,
        kStoppedInHardware = 0x200,
        kBlocked = 0x400,
        kProtected = 0x800,
        kAudibilityTested = 0x1000,
        kResolved = 0x8000,
        kVolumeChanged = 0x10000,
        kPanChanged = 0x20000,
        kFrequencyChanged = 0x40000,
        kPositionChanged = 0x80000,
        kPlayPositionChanged = 0x100000,
        kChangedBits = 0xFFFF0000u,
    };
    // Play flags.
    enum : uint32_t { kPlay2D = 0x2, kPlayAtListener = 0x4, kPlayNoDoppler = 0x8, kPlayResume = 0x80000000u };
    enum { kFadeNone = 0, kFadeIn = 1, kFadeOut = 2 };
    static constexpr float kUnsetVolume = 3.4028235e38f;

    Sound(int handle, DataUnitID bufferId);
    ~Sound() override;

    virtual int Hardware_GetPlayAndWritePosition(unsigned int* play, unsigned int* write) const = 0;
    virtual void RealizeSettings();
    virtual bool Hardware_IsPlaying() const = 0;
    virtual int Hardware_Play() = 0;
    virtual int Hardware_Stop() = 0;
    virtual void Hardware_SetVolume(float volume) = 0;
    virtual void Hardware_SetPan(float pan) = 0;
    virtual int Hardware_SetFrequency(float frequency) = 0;
    virtual void Hardware_Set3DPosition(const VECTOR3D&) {}
    virtual void Hardware_Set3DVelocity(const VECTOR3D&) {}
    virtual void Hardware_SyncPlayPosition() = 0;

    void Play(unsigned int flags);
    int Update();  // nonzero: ended, to be removed
    void Stop();
    void Pause();

    void FadeIn(float time, bool fromSilence);
    void FadeOut(float time);
    bool ProcessFade();
    bool IsFadingOut() const { return m_iFadeState == kFadeOut; }

    void SetVolume(float v);
    void SetAttenuation(float a);
    void SetPan(float p);
    void SetFrequency(float f);
    void SetNoteOffset(float semitones);
    void SetDropOffMin(float d);
    void SetDropOffMax(float d);
    void SetPlayPosition(float seconds);
    void SetPosition(const VECTOR3D& p);
    void SetTrackObject(Object* object);
    void SetCategory(SOUNDCAT cat);
    void EnableDopplerEffect(bool on) {
        m_dwFlags = on ? (m_dwFlags & ~kNoDoppler) : (m_dwFlags | kNoDoppler);
    }
    void Block() { m_dwFlags |= kBlocked; }
    void Unblock() { m_dwFlags &= ~kBlocked; }
    void DisallowAttenuationKill() { m_dwFlags |= kProtected; }
    void AllowAttenuationKill() { m_dwFlags &= ~kProtected; }

    int GetID() const { return m_iHandle; }
    Sound*& GetNextHash() { return m_pNextInChain; }
    bool IsLooping() const { return (m_dwFlags & kLoopBits) != 0; }
    bool IsAudible() const { return (m_dwFlags & kInaudible) == 0; }
    bool IsPaused() const { return (m_dwFlags & kPaused) != 0; }
    bool Is3D() const { return (m_dwFlags & k3D) != 0; }
    bool IsAtListener() const { return (m_dwFlags & kAtListener) != 0; }
    bool IsBlocked() const { return (m_dwFlags & kBlocked) != 0; }
    bool HasBuffer() const { return (m_dwFlags & kResolved) != 0; }
    bool FAttenuationCanKill() const { return (m_dwFlags & kProtected) == 0; }
    bool HasDopplerEffect() const { return (m_dwFlags & kNoDoppler) == 0; }
    bool IsStreaming() const;
    bool IsUnique() const;
    SOUNDCAT GetCategory() const { return m_eCategory; }
    float GetVolume() const { return m_fVolume; }
    float GetAttenuation() const { return m_fAttenuation; }
    float GetPan() const { return m_fPan; }
    float GetFrequency() const { return m_fFrequency; }
    float GetLength() const { return m_fLength; }
    DataUnitID GetBufferID() const { return m_BufferID; }
    VECTOR3D GetPosition() const { return m_vPosition; }
    VECTOR3D& Get3DVelocity() { return m_vVelocity; }
    int GetLoadPriority() const;
    int GetPlayPriority() const;
    SOUNDCAT GetCategoryFromBuffer() const;
    Object* GetTrackObject();
    bool IsTrackingObject() { return GetTrackObject() != nullptr; }
    bool IsPlaying() const;
    bool ShouldBeAudible() const;
    const char* GetName() const;
    uint32_t GetFlags() const { return m_dwFlags; }
    int GetFadeState() const { return m_iFadeState; }
    float GetPitchFactor() const { return m_fPitchFactor; }
    float GetVirtualStartTime() const { return m_fVirtualStartTime; }
    float GetRequestedPlayPosition() const { return m_fPlayPosition; }
    SoundBuffer* GetBuffer() const { return m_pBuffer; }

    int ResolveBuffer(SOUND_ERR& err);
    void ReleaseBuffer();
    void DataUnit_Event(DataUnit* unit, DataUnitEvent* event);

    void Process3DSound();
    void ProcessTrackObject();
    void ProcessDoppler();
    void Realize3DVolume();
    void UpdateAudibility(bool flagOnly);

    void PlayVibration();
    void PlayVibration3D();
    void StopVibration();
    void SetVibrationPosition(const VECTOR3D& p);
    void SetVibrationStereo(float s);
    void SetVibrationVolume(float v);
    void SetVibrationPlayPosition(float t);

    int Save(DataResource* r);
    int Load(DataResource* r);

protected:
    void MarkFinished() { m_dwFlags |= kFinished; }
    float SoundTime() const;
    void DropArrivalEvent();  // lock held

    int32_t m_iVibration = 0;
    int32_t m_iHandle;
    uint32_t m_dwFlags = 0;
    DataUnitID m_BufferID;
    SoundBuffer* m_pBuffer = nullptr;
    DataUnitEvent* m_pArrivalEvent = nullptr;
    SOUNDCAT m_eCategory = eSoundCatNone;
    float m_fAttenuation = 0.0f;
    float m_fVolume = kUnsetVolume;
    float m_fPan = 0.0f;
    float m_fFrequency = 1.0f;
    float m_fLength = 0.0f;
    float m_fDropOffMin = 0.0f;
    float m_fDropOffMax = 1.7014117e38f;
    float m_fPitchFactor = 1.0f;
    float m_fFadeRate = 0.0f;
    float m_fPlayPosition = 0.0f;
    float m_fStartTime = 0.0f;
    int32_t m_iFadeState = kFadeNone;
    VECTOR3D m_vPosition;
    VECTOR3D m_vPreviousPosition;
    VECTOR3D m_vVelocity;
    ObjectLink m_olTrack;
    float m_fVirtualStartTime = 0.0f;
    Sound* m_pNextInChain = nullptr;
};
