// TAMBLESequence: a scripted scene, data type 6. A named list of actors, each bound to one placed
// object of the level by its instance id, and for each actor its timed events (key frames,
// animations, sounds, attachments, messages, music, time scale, chapter marks). Scene instances
// read it and change only three actor flag bits.
#pragma once

#include <cstdint>

#include "Engine/Data/DataUnit.h"
#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Math/Quaternion.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"

class DataResource;
class Frame;
class Object;

enum EventType : uint32_t {
    eEventKeyFrame = 0,
    eEventAnimation = 1,
    eEventUnused = 2,
    eEventSound = 3,
    eEventAttach = 4,
    eEventRunStop = 5,
    eEventShow = 6,
    eEventMessage = 7,
    eEventMusicTrack = 8,
    eEventTimeScale = 9,
    eEventChapter = 10,
};
constexpr int kNumEventTypes = 11;

// Bytes of each type's data block, and the order of events of one time (lower first).
extern const int g_aiEventDataSize[kNumEventTypes];
extern const int rgEventOrder[kNumEventTypes];

// The event data blocks, as the file lays them out.
struct TAMBLEKeyFrame {
    static constexpr uint32_t kLinear = 0x10, kSpline = 0x20, kEaseOut = 0x40, kEaseIn = 0x80;
    static constexpr uint32_t kNoPosition = 0x100, kNoOrientation = 0x200, kNoScale = 0x400;
    static constexpr uint32_t kPositionNotEased = 0x800;
    Quaternion qOrientation;
    VECTOR3D vPosition;
    uint32_t dwUnused;
    uint32_t dwFlags;
    float afScale[3];
    bool Interpolates() const { return (dwFlags & (kLinear | kSpline)) != 0; }
};
struct TAMBLEAnimEvent {
    static constexpr float kNoSpeed = 3.4028235e38f;
    uint32_t dwChannel;
    DataUnitID animation;
    float fStart;
    float fTransition;
    float fSpeed;
    uint32_t dwFlags;
};
struct TAMBLESoundEvent {
    static constexpr uint16_t k2D = 0x10, kNotify = 0x20;
    DataUnitID sound;
    uint16_t wVolume;  // ten-thousandths of the sound's own volume
    uint16_t wFlags;
};
struct TAMBLEAttachEvent {
    uint32_t dwActorId;  // 0 detaches
    uint32_t dwChannel;
};
struct TAMBLEValueEvent {  // run/stop and show
    uint32_t dwValue;
};
struct TAMBLEMessageEvent {
    uint16_t wMessage;
    uint16_t wUnused;
    uint32_t dwValue;
};
struct TAMBLEMusicEvent {
    DataUnitID music;
    uint32_t dwContinue;
    float fFadeIn;
    float fFadeOut;
    float fAttenuation;
    float fAttenuationTime;
    uint32_t dwPlay;
};
struct TAMBLETimeScaleEvent {
    float fTimeScale;
    int32_t iFieldOfView;
};
static_assert(sizeof(TAMBLEKeyFrame) == 48 && sizeof(TAMBLEAnimEvent) == 24 &&
              sizeof(TAMBLESoundEvent) == 8 && sizeof(TAMBLEAttachEvent) == 8 &&
              sizeof(TAMBLEValueEvent) == 4 && sizeof(TAMBLEMessageEvent) == 8 &&
              sizeof(TAMBLEMusicEvent) == 28 && sizeof(TAMBLETimeScaleEvent) == 8);

struct EventDataBlock {
    uint8_t* pBase;
    uint32_t dwFree;
    uint32_t dwSize;
};

// Owner of every event's data block: blocks of at least 4096 bytes, handed out in 16-byte steps
// from their used end, freed only with the scene.
class EventDataAllocator {
public:
    static constexpr uint32_t kBlockSize = 4096;

    EventDataAllocator() = default;
    ~EventDataAllocator() { FreeAll(); }
    EventDataAllocator(const EventDataAllocator&) = delete;
    EventDataAllocator& operator=(const EventDataAllocator&) = delete;

    void* Take(uint32_t size);
    void FreeAll();
    int NumBlocks() const { return m_Blocks.Count(); }
    const EventDataBlock& Block(int i) const { return m_Blocks[i]; }
    unsigned int GetMemoryUsage() const;

private:
    DynamicArrayND<EventDataBlock, 4> m_Blocks;
};

struct EventToken {
    EventType eType = eEventKeyFrame;
    float fTime = 0.0f;
    void* pData = nullptr;

    EventToken() = default;
    // Sets the type and takes its data block (none for a type without data).
    EventToken(EventType type, EventDataAllocator& allocator);
};

class TAMBLEActor {
public:
    // Actor flags.
    static constexpr uint32_t kSkipAnimsAtEnd = 0x1;
    static constexpr uint32_t kSkipAttachAtEnd = 0x2;
    static constexpr uint32_t kSkipRunStopAtEnd = 0x4;
    static constexpr uint32_t kReleased = 0x8000;

    TAMBLEActor() = default;
    virtual ~TAMBLEActor() = default;
    TAMBLEActor(TAMBLEActor&&) = default;
    TAMBLEActor& operator=(TAMBLEActor&&) = default;

    // An editing hook; does nothing.
    virtual int AddEvent(EventType, float, EventDataAllocator&) { return 0; }

    void Initialize();
    bool HasEvents() const { return !m_Events.IsEmpty(); }
    int NumEvents() const { return m_Events.Count(); }
    EventToken& GetEvent(int i) { return m_Events[i]; }
    const EventToken& GetEvent(int i) const { return m_Events[i]; }
    void* GetEventData(int i) const { return m_Events[i].pData; }
    TAMBLEKeyFrame* GetKeyFrame(int i) const { return static_cast<TAMBLEKeyFrame*>(m_Events[i].pData); }
    void SetFlag(uint32_t bits, bool on) { m_dwFlags = on ? (m_dwFlags | bits) : (m_dwFlags & ~bits); }
    bool TestFlag(uint32_t bits) const { return (m_dwFlags & bits) != 0; }
    const char* GetName() const { return m_szName; }

    // The bound object; a link whose object is gone is dropped.
    Object* GetObject() { return m_Object.GetObject(); }

    uint32_t m_dwID = 0;
    uint32_t m_dwFlags = 0;
    int32_t m_iInstanceID = 0;
    ObjectLink m_Object;
    DynamicArrayND<EventToken, 16> m_Events;
    char m_szName[32] = {};
};

class TAMBLESequence : public DataUnit {
public:
    static constexpr unsigned short kResourceType = 0x311;
    // Scene flags.
    static constexpr uint32_t kLooped = 0x1;
    static constexpr uint32_t kFlushOnStop = 0x2;
    static constexpr uint32_t kSkipable = 0x40;
    static constexpr uint32_t kResolved = 0x100;

    explicit TAMBLESequence(DataUnitID id);
    ~TAMBLESequence() override;

    EDataType GetType() const override { return eDataTypeSequence; }
    unsigned int GetMemoryUsage() const override;
    int Load() override;

    virtual int AddActor();
    virtual int ED_AddActorFromObject(Object*) { return 0; }
    virtual int ED_AddKeyframeFromFrame(unsigned int, float, Frame*, unsigned int) { return 0; }
    virtual int ED_AddRunStop(unsigned int, float, bool) { return 0; }
    virtual int ED_AddTimeScale(unsigned int, float, float, int) { return 0; }

    // Reads the scene; false (the unit invalid) for an unusable resource.
    bool Load_Sequence(DataResource& r);
    void ResolveReferences();

    float GetTotalTime() const { return m_fTotalTime; }
    int GetNumActors() const { return m_Actors.Count(); }
    TAMBLEActor* GetActorByIndex(int i) { return &m_Actors[i]; }
    TAMBLEActor* GetActorById(unsigned int id);
    bool IsResolved() const { return (m_dwFlags & kResolved) != 0; }
    bool IsLooped() const { return (m_dwFlags & kLooped) != 0; }
    bool IsSkipable() const { return (m_dwFlags & kSkipable) != 0; }
    bool FlushOnStop() const { return (m_dwFlags & kFlushOnStop) != 0; }
    uint32_t GetFlags() const { return m_dwFlags; }
    const char* GetName() const { return m_szName; }
    const EventDataAllocator& GetAllocator() const { return m_EventData; }

private:
    void Empty();

    float m_fTotalTime = 0.0f;
    uint32_t m_dwFlags = 0;
    DynamicArray<TAMBLEActor, 8> m_Actors;
    EventDataAllocator m_EventData;
    char m_szName[32] = {};
};

constexpr int kSequencesPerChunk = 64;
DataUnitHeap<TAMBLESequence, kSequencesPerChunk>& g_SequenceHeap();
