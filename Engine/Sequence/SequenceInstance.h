// SequenceInstance: one scripted scene being played on the level's objects, or prepared to be.
// It holds a reference on its scene, keeps one state per actor (its key-frame segment and
// time-scale events), every event of the scene in execution order, and the sounds it started.
// The scene database makes, runs and deletes instances.
#pragma once

#include <cstdint>

#include "Engine/Data/DataUnit.h"
#include "Engine/Math/Quaternion.h"
#include "Engine/Math/VECTOR3D.h"
#include "Include/TL_CriticalSection_PS2.h"
#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"

class DataResource;
class Object;
class TAMBLEActor;
class TAMBLESequence;

struct OrderedEvent {
    int32_t iActor;
    int32_t iEvent;
    float fTime;
};
static_assert(sizeof(OrderedEvent) == 12);

struct SequenceActorState {
    int32_t iKeyBefore;  // key indices into the actor's events; -1 none
    int32_t iStartKey;
    int32_t iEndKey;
    int32_t iKeyAfter;
    float fStartTime;
    float fInvDuration;
    VECTOR3D vStartPosition;
    Quaternion qStartOrientation;
    uint32_t dwSavedActorFlags;
    float afStartScale[3];
    int32_t iPrevTimeScale;
    int32_t iNextTimeScale;
};
static_assert(sizeof(SequenceActorState) == 76);

struct PlayingSound {
    int32_t iHandle;
    float fStart;
    float fEnd;  // 0 while the length is not known
};

class SequenceInstance : public DataUnitEventRecipient {
public:
    // Instance flags.
    static constexpr uint32_t kLooped = 0x1;
    static constexpr uint32_t kFlushOnStop = 0x2;
    static constexpr uint32_t kFastForward = 0x40;
    static constexpr uint32_t kToTheEnd = 0x80;
    static constexpr uint32_t kCameraIsActor = 0x200;
    static constexpr uint32_t kPlayerIsActor = 0x400;
    static constexpr uint32_t kMusicProtected = 0x800;
    static constexpr uint32_t kRestoreMusic = 0x1000;
    static constexpr uint32_t kPrefetching = 0x2000;
    static constexpr uint32_t kPrepared = 0x4000;
    static constexpr uint32_t kPlaying = 0x8000;

    // How far ahead of the clock the data of coming events is asked for, in scene seconds.
    static constexpr float kPrefetchSeconds = 4.0f;

    SequenceInstance(unsigned int id, TAMBLESequence* scene, unsigned int flags);
    ~SequenceInstance() override;
    SequenceInstance(const SequenceInstance&) = delete;
    SequenceInstance& operator=(const SequenceInstance&) = delete;

    void SetFlags(unsigned int flags);
    void LoadData();
    void Prefetch();
    void Play();
    void Stop();
    void DataUnit_Event(DataUnit* unit, DataUnitEvent* event);

    // One frame: 0 ended, 1 running, 2 still waiting for the data of the first seconds.
    int Update();
    void UpdateKeyframeInterpolation();
    void UpdateTimeScaleInterpolation();

    void AddPlayingSound(int handle, float length);
    void StopPlayingSounds();
    int PrefetchActor(int actor);
    int PrefetchActors();
    int PrefetchEvents(float until);
    static int CompareOrderedEvent(const OrderedEvent& a, const OrderedEvent& b);

    void Save(DataResource* r);
    int Load(DataResource* r);

    unsigned int GetID() const { return m_dwID; }
    DataUnitID GetSequenceID() const;
    TAMBLESequence* GetSequence() const { return m_pSequence; }
    bool IsValid() const;
    bool IsInvalid() const;
    bool IsPending() const;
    bool IsPrefetching() const { return (m_dwFlags & kPrefetching) != 0; }
    bool IsPreloaded() const { return (m_dwFlags & kPrepared) != 0; }
    bool IsPlaying() const { return (m_dwFlags & kPlaying) != 0; }
    bool IsFastForwarding() const { return (m_dwFlags & kFastForward) != 0; }
    bool IsLooped() const;
    bool IsSkipable() const;
    bool IsActive() const { return m_bActive; }
    void FastForward(bool on, bool toTheEnd);
    float GetLastEventTime() const;
    float GetNextChapter() const;
    float GetActorNextAnimEventTime(int actor, int position) const;

    // Test and database views.
    uint32_t GetFlags() const { return m_dwFlags; }
    float GetTime() const { return m_fTime; }
    int GetCursor() const { return m_iCursor; }
    int GetPrefetchCursor() const { return m_iPrefetchCursor; }
    int NumEvents() const { return m_Events.Count(); }
    const OrderedEvent& GetOrderedEvent(int i) const { return m_Events[i]; }
    int NumActorStates() const { return m_ActorStates.Count(); }
    const SequenceActorState& GetActorState(int i) const { return m_ActorStates[i]; }
    int NumPlayingSounds() const { return m_Sounds.Count(); }
    const PlayingSound& GetPlayingSound(int i) const { return m_Sounds[i]; }
    float GetSavedTimeScale() const { return m_fSavedTimeScale; }
    bool HasLoadWait() const { return m_pLoadWait != nullptr; }
    unsigned int GetArrayMemory() const;

    static TAMBLESequence* s_pseqSort;

private:
    // Registers to hear of the scene's load; true when the rest waits for it.
    bool WaitForScene();
    void DropLoadWait(bool withdraw);
    // Executes one event (the entry at `position`) dt seconds late.
    void ExecuteEvent(int position, float dt, float now);
    void ExecuteKeyFrame(TAMBLEActor& actor, SequenceActorState& state, Object* object, int eventIndex,
                         float eventTime);
    void ExecuteAnimation(TAMBLEActor& actor, Object* object, int position, int eventIndex, float dt,
                          float now);
    void ExecuteSound(SequenceActorState& state, TAMBLEActor& actor, Object* object, int eventIndex, float dt,
                      float now);
    void ExecuteAttach(TAMBLEActor& actor, Object* object, int eventIndex);
    void ExecuteRunStop(TAMBLEActor& actor, Object* object, int eventIndex);
    void ExecuteMessage(TAMBLEActor& actor, Object* object, int eventIndex);
    void ExecuteMusic(TAMBLEActor& actor, int eventIndex);
    void ExecuteTimeScale(TAMBLEActor& actor, SequenceActorState& state, int eventIndex);
    // The next event of `type` of an actor after `from`, wrapping to 0 when the scene loops; -1.
    int FindNextEventOfType(TAMBLEActor& actor, int from, int type) const;
    // The scene fader and a pending pause of 8 steps (warmUp) or one.
    void StartFader(bool warmUp);
    // Whether a restored record's indices name the scene's actors and events.
    bool Matches() const;

    uint32_t m_dwID;
    uint32_t m_dwFlags = 0;
    TAMBLESequence* m_pSequence;
    int32_t m_iCursor = 0;
    int32_t m_iPrefetchCursor = 0;
    float m_fTime = 0.0f;
    int32_t m_bActive = 0;
    int32_t m_bViewChanged = 0;
    float m_fSavedTimeScale = -1.0f;
    float m_fSavedMusicAttenuation = 0.0f;
    DataUnitEvent* m_pLoadWait = nullptr;
    DynamicArrayND<SequenceActorState, 8> m_ActorStates;
    DynamicArrayND<OrderedEvent, 1> m_Events;
    DynamicArrayND<PlayingSound, 4> m_Sounds;
};

extern TLFastCriticalSection g_csProtectDataUnitEvent;
