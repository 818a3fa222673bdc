// SoundSystem: the base of the sound output back end. It holds the listener (an object, or the
// render camera when there is none) with its velocity for the Doppler effect, the output limits,
// the enable switch and the reverb interface, which does nothing on this console. The console's
// system (SoundSystemPS2) is the only concrete one; g_pSoundSystem is the active one, null while
// there is none.
#pragma once

#include <cstdint>

#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Shared/DataTypes.h"

class DataResource;
class Object;
class Sound;

struct SoundEffectState {
    uint8_t bytes[16];
};
static_assert(sizeof(SoundEffectState) == 16, "the effect state is saved as 16 raw bytes");

class SoundSystem : public VibrationListener {
public:
    static constexpr float kMaxListenerSpeed2 = 943718400.0f;  // 30,720 squared

    SoundSystem();
    virtual ~SoundSystem();
    virtual int Initialize(bool unused) = 0;
    virtual void Enable(bool on) { m_bActive = on ? 1 : 0; }
    virtual void SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    virtual void RestoreOriginalMasterVolume() = 0;
    virtual void UpdateListener();
    virtual void CommitSettings() {}
    virtual int Effect_SetEnvironment(unsigned int) { return 0; }
    virtual int Effect_SetVolume(float) { return 0; }
    virtual int Effect_SetDecayTime(float) { return 0; }
    virtual int Effect_SetDamping(float) { return 0; }
    virtual unsigned int Effect_GetEnvironment() { return 0; }
    virtual float Effect_GetVolume() { return 0.0f; }
    virtual float Effect_GetDecayTime() { return 0.0f; }
    virtual float Effect_GetDamping() { return 0.0f; }
    virtual int Effect_GetState(SoundEffectState*) { return 0; }
    virtual int Effect_SetState(SoundEffectState*) { return 0; }
    virtual int Effect_StoreCurrentState() { return 0; }
    virtual int Effect_RestoreLastState() { return 0; }

    // The console's system, not initialised yet.
    static SoundSystem* Create();
    // A console playing sound.
    static Sound* CreateSound(int handle, DataUnitID id);

    void SetListenerObject(Object* object);
    Object* GetListenerObject();
    void GetListenerPosition(VECTOR3D& out) override;
    // Axis 0 right, 1 up, 2 forward of the listener object, or of the camera without one.
    void GetListenerAxis(int axis, VECTOR3D& out) override;
    // Replaces a world point by the vector from the listener to it.
    void GetVectorToListener(VECTOR3D& point) override;
    void GetListenerVelocity(VECTOR3D& out) const { out = m_vListenerVelocity; }

    bool IsActive() const { return m_bActive != 0; }
    bool HasEffects() const { return m_bHasEffects != 0; }
    int MaxSounds() const { return m_iMaxSounds; }
    int Max3DSounds() const { return m_iMax3DSounds; }
    int MaxSameSounds() const { return m_iMaxSameSounds; }

    int Save(DataResource* r);
    int Load(DataResource* r);
    // Without a sound system (sound switched off, a text console) a save still holds a record of
    // the same form, and a load passes one over: a save made with sound off loads with sound on.
    static int SaveNone(DataResource* r);
    static int SkipSaved(DataResource* r);

protected:
    SoundEffectState m_EffectState;
    int32_t m_bHasEffects = 0;
    int32_t m_bActive = 0;
    int32_t m_iMaxSounds = 0;
    int32_t m_iMax3DSounds = 0;
    int32_t m_iMaxSameSounds = 0;
    ObjectLink m_olListener;
    VECTOR3D m_vListenerPosition;
    VECTOR3D m_vListenerVelocity;
    float m_fMaxListenerSpeed2 = kMaxListenerSpeed2;
};

extern SoundSystem* g_pSoundSystem;
