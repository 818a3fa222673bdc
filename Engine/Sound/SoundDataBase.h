// SoundDataBase: the front end of the sound system. It is the cache of sound buffers (data type 5),
// owns every playing sound and hands callers an int handle for each, and mixes the sounds in five
// categories with per-category volume, attenuation ramps, fade times and a priority-ordered list
// per category (one-at-a-time categories play only their top sound). It also keeps the sound
// timer, pauses and resumes everything, saves and restores the playing sounds, answers questions
// about buffers by id, and passes reverb settings to the sound system.
#pragma once

#include <cstdint>

#include "Engine/Data/DataCache.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Sound/SoundBuffer.h"
#include "Include/TL_CriticalSection_PS2.h"
#include "Shared/Dynarray.h"
#include "Shared/SoundCats.h"

class DataResource;
class Object;
class Sound;
class SoundSystem;
struct SoundEffectState;

struct SoundCatEntry {
    Sound* sound;
    int32_t priority;
    uint32_t pendingProtection;  // waiting list: bit c = take over protection on joining category c
    float volume;                // the owner's volume; the largest float while not set
};

struct SoundCatProperties {
    int32_t together;
    float volume;
    float attenuation;
    float target;
    float rate;  // per second; 0 = no ramp
    Sound* outgoing;
    float fadeOut;
    float fadeIn;
    DynamicArrayND<SoundCatEntry, 5> list;
};

struct LimitedSoundList {
    int32_t limitId = 0;
    DynamicArrayND<int32_t, 2> handles;
};

// Guards the pending stream count.
extern TLCriticalSection g_csStreamCountAccess;

class SoundDataBase : public DataCache {
public:
    static constexpr int kHandleChains = 128;
    static constexpr uint32_t kFirstLastHandle = 0x80000001u;

    explicit SoundDataBase(unsigned int memoryLimit = 0);
    ~SoundDataBase() override;

    void WaitForPending() override;
    using DataCache::FlushAll;

    virtual int Initialize(bool arg);
    virtual void PauseAll();
    virtual void ResumeAll();
    virtual void SetMasterVolume(SOUNDCAT cat, float volume);
    virtual float GetMasterVolume(SOUNDCAT cat);
    virtual void SetMasterAttenuation(SOUNDCAT cat, float attenuation, float time);
    virtual float GetMasterAttenuation(SOUNDCAT cat);
    virtual void SetStereo(bool on) { m_bStereo = on ? 1 : 0; }
    virtual bool IsStereo() const { return m_bStereo != 0; }
    virtual void ProtectFromFadeout(SOUNDCAT cat);
    virtual void RestoreFromProtect(SOUNDCAT cat, bool restart);
    virtual void Unprotect(SOUNDCAT cat);
    virtual bool IsTopSoundLooping(SOUNDCAT cat);
    virtual void StopAllSounds(SOUNDCAT cat, float time);
    virtual void SetAutoFadeTimes(SOUNDCAT cat, float fadeIn, float fadeOut);
    virtual void SetListenerObject(Object* object);
    virtual Object* GetListenerObject();
    virtual SoundBuffer* GetSoundBufferFromId(DataUnitID id);
    virtual int Play(DataUnitID id, const VECTOR3D& position, unsigned int flags, float fadeIn);
    virtual int Play(DataUnitID id, Object* object, unsigned int flags, float fadeIn);
    virtual int PlayLimited(DataUnitID id, const VECTOR3D& position, int limitId, int maxCount,
                            unsigned int flags, float fadeIn);
    virtual int PlayLimited(DataUnitID id, Object* object, int limitId, int maxCount, unsigned int flags,
                            float fadeIn);
    virtual int GetNumLimitedSounds(int limitId);
    virtual float Sound_GetDropOff(DataUnitID id);
    virtual bool Sound_GetSubtitle(DataUnitID id, char* text, unsigned int size);
    virtual float Sound_GetLength(DataUnitID id);
    virtual int Sound_GetPriority(DataUnitID id);
    virtual bool Sound_GetAmplitudeData(DataUnitID id, DAAmplitudeData& data, unsigned int& rate,
                                        int& blockLength);
    // The sound's own default volume once its data has arrived; Sound::kUnsetVolume while it is
    // still loading or cannot load (this never waits for the data).
    virtual float Sound_GetDefaultVolume(DataUnitID id);
    virtual int PSound_Stop(int handle, float time);
    virtual int PSound_SetVolume(int handle, float volume);
    virtual int PSound_SetAttenuation(int handle, float attenuation);
    virtual int PSound_SetFrequency(int handle, float frequency);
    virtual int PSound_SetNoteOffset(int handle, float semitones);
    virtual int PSound_SetPosition(int handle, const VECTOR3D& position);
    virtual int PSound_SetTrackObject(int handle, Object* object);
    virtual int PSound_SetPlayPosition(int handle, float seconds);
    virtual float PSound_GetFrequency(int handle);
    virtual float PSound_GetVolume(int handle);
    virtual float PSound_GetAttenuation(int handle);
    virtual VECTOR3D PSound_GetPosition(int handle);
    virtual Object* PSound_GetTrackObject(int handle);
    virtual float PSound_GetLength(int handle);
    virtual int PSound_GetPriority(int handle);
    virtual float PSound_GetDropOff(int handle);
    virtual bool PSound_IsPlaying(int handle);
    virtual bool PSound_IsAudible(int handle);
    virtual bool PSound_IsLoaded(int handle);
    virtual DataUnitID PSound_GetSoundID(int handle);
    virtual void StopAll(bool force);
    virtual void FlushAll(bool force);
    virtual void DumpStatusAllSounds();

    bool HasBeenInitialized() const;
    bool IsDisabled() const { return !HasBeenInitialized(); }
    void EnableSoundSystem(bool enable);
    void RestoreMasterVolume();
    void RestoreOriginalMasterVolume();
    void SetLoadingMode(bool on) { m_bLoadingMode = on ? 1 : 0; }
    bool AreSoundsPaused() const { return m_bPaused != 0; }
    int NumPlayingSounds() const { return m_Playing.Count(); }
    int NumAudibleSounds() const { return m_iAudible; }
    int NumAudible3DSounds() const { return m_iAudible3D; }
    float GetSoundTimer() const { return static_cast<float>(m_dwSoundTimer) * 0.001f; }
    void LockSoundTimer() { m_bTimerLocked = 1; }
    void UnlockSoundTimer() { m_bTimerLocked = 0; }
    SoundSystem* GetSoundSystem() const { return m_pSoundSystem; }

    bool Effect_IsEnabled() const;
    void Effect_SetEnvironment(unsigned int environment);
    void Effect_SetVolume(float volume);
    void Effect_SetDecayTime(float time);
    void Effect_SetDamping(float damping);
    unsigned int Effect_GetEnvironment();
    float Effect_GetVolume();
    float Effect_GetDecayTime();
    float Effect_GetDamping();
    bool Effect_GetState(SoundEffectState* state);
    bool Effect_SetState(SoundEffectState* state);
    bool Effect_StoreCurrentState();
    bool Effect_RestoreLastState();

    SoundBuffer* CreateUniqueSoundBuffer(unsigned int size, int channels, unsigned int samplesPerSecond,
                                         unsigned int flags, SOUNDCAT category);
    unsigned int GetMemoryUsage() const;
    static void StreamRequested(int n);
    static void StreamArrived();
    static int NumPendingStreams();

    int SaveSounds(DataResource* r);
    int RestoreSavedSounds(DataResource* r);

    // The per-frame update: -1 without an enabled sound system, else 0.
    int Update();
    void UpdateCategory(Sound* sound);
    bool FCanPlayNow(Sound* sound, SOUNDCAT cat);
    int StopSound(Sound* sound, int index);
    int AddLimitedSound(int limitId, int handle);
    Sound* GetSound(int handle) const;

    // The developer displays.
    void DisplayVoices();
    void DisplayMemory();
    void LoadSoundBuffer();
    // Empties the database between runs and keeps it usable (its destructor, in place).
    void Reset();

    // Test views.
    const SoundCatProperties& GetCatProperties(SOUNDCAT cat) const { return m_aCats[cat + 1]; }
    Sound* GetPlayingSound(int i) const { return m_Playing[i]; }
    uint32_t GetLastHandle() const { return m_dwLastHandle; }

    int m_iVoiceDisplayMode = 3;  // 0 first core, 1 second, 2 both, 3 off
    int m_iDisplayMode = 0;       // 0 voice registers, 1 sound-memory range
    int m_iShowMemoryMap = 0;
    unsigned m_uViewAddress = 0;  // in sound memory
    int m_iTraceRegisters = 0;
    int m_iTraceVoice = 47;  // 0 to 47

    static uint8_t m_rgDebugMem[576];

private:
    SoundCatProperties& Cat(int cat) { return m_aCats[cat + 1]; }
    float MixedVolume(int cat, float entryVolume) const;
    SoundCatEntry* FindEntry(Sound* sound, int* cat, int* index);
    void InitMembers();
    void Empty();
    void UnlinkHandle(Sound* sound);
    void LinkHandle(Sound* sound);
    void RunRamp(SoundCatProperties& c, float dt);
    void SaveSoundCat(DataResource* r, SoundCatProperties& c);
    void LoadSoundCat(DataResource* r, SoundCatProperties& c, bool clearRamp);
    template <class T, class F>
    T BufferQuery(DataUnitID id, T fallback, const char* what, F read);

    DynamicArrayND<Sound*, 32> m_Playing;
    Sound* m_apHandleChains[kHandleChains];
    DynamicArray<LimitedSoundList, 12> m_Limited;
    int32_t m_bStereo = 0;
    float m_fMasterVolume = 1.0f;
    uint32_t m_dwLastHandle = kFirstLastHandle;
    int32_t m_iAudible = 0;
    int32_t m_iAudible3D = 0;
    int32_t m_bPaused = 0;
    int32_t m_bLoadingMode = 0;
    SoundSystem* m_pSoundSystem = nullptr;
    SoundCatProperties m_aCats[6];
    uint32_t m_dwSoundTimer = 0;
    uint32_t m_dwLastClock = 0;
    int32_t m_bTimerLocked = 0;
};

extern SoundDataBase g_Sounddb;
extern SoundDataBase* g_pSounddb;
