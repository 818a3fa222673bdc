// Animation: one keyframed motion for every node of one skeleton, with its length, looping mode,
// playback speed, default transition time, the total translation of its root node, transition
// times by the animation being left, timed events and the sounds its sound events pick from.
// Read from four chunks of the animation data file, in any order; shared read-only by every actor.
#pragma once

#include <cstdint>

#include "Engine/Data/DataUnit.h"
#include "Engine/Math/Quaternion.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Shared/Dynarray.h"

class DataResource;

// One node's track: where its keys start in the key data, how many there are, and whether they
// carry a translation (bit 31) or the constant one applies.
struct NAFI {
    static constexpr uint32_t kTranslated = 0x80000000u;
    uint32_t keyOffset;
    uint32_t keyCount;
    uint32_t flags;
    VECTOR3D constant;
    bool IsTranslated() const { return (flags & kTranslated) != 0; }
    unsigned int Stride() const { return IsTranslated() ? 32u : 20u; }
};
static_assert(sizeof(NAFI) == 24, "a track record is 24 bytes");

// One key: time, rotation and (in 32-byte keys) translation.
struct NewAnimFrame {
    float time;
    Quaternion rotation;
    VECTOR3D translation;
};

struct AnimTransition {
    DataUnitID target;
    float time;
};
static_assert(sizeof(AnimTransition) == 8, "a transition record is 8 bytes");

struct AnimationEvent {
    static constexpr uint32_t kSound = 0;
    static constexpr uint32_t kMessage = 1;
    uint32_t type;
    float time;
    int32_t node;
    uint32_t value;
};
static_assert(sizeof(AnimationEvent) == 16, "an event record is 16 bytes");
using SoundEvent = AnimationEvent;

inline constexpr unsigned int rgAnimEventSize[2] = {16, 16};
inline constexpr unsigned int cbAnimEventSizeMax = 16;

// A node's matrix for skinning: rotation rows with a zero fourth column, then the translation row.
struct AnimFrame {
    float m[4][4];
    void MatrixMultiply(const SimpleFrame& a, const SimpleFrame& b);
};

class Animation : public DataUnit {
public:
    static constexpr uint32_t kResHeader = 0x501;
    static constexpr uint32_t kResFrames = 0x502;
    static constexpr uint32_t kResTransitions = 0x504;
    static constexpr uint32_t kResEvents = 0x505;
    static constexpr int kNumChunks = 4;
    static constexpr uint32_t kNotLooping = 0x1;
    static constexpr float kLevelUnit = 2048.0f;

    explicit Animation(DataUnitID id);
    ~Animation() override;

    // ---- DataUnit ----
    EDataType GetType() const override { return eDataTypeAnimation; }
    unsigned int GetMemoryUsage() const override;
    int Load() override;
    void Validate() override;

    // ---- Animation's own ----
    virtual bool HasAnimationMessage(unsigned int message) const;
    virtual float GetAnimationMessageTime(unsigned int message) const;

    bool Load_Header(DataResource& r);
    bool Load_Frames(DataResource& r);
    bool Load_Transition(DataResource& r);
    bool Load_Events(DataResource& r);

    float GetTransitionTime(unsigned int leaving) const;
    static void* AllocateBlock(unsigned int bytes);

    bool IsLooping() const { return (m_dwAnimFlags & kNotLooping) == 0; }
    const VECTOR3D& GetMaxTranslation() const { return m_vMaxTranslation; }
    const uint8_t* GetAnimFrame(unsigned int offset) const { return m_pKeyData + offset; }
    const NAFI& GetNAFI(int node) const { return m_pTracks[node]; }
    int GetNumNodes() const { return m_iNumNodes; }
    float GetLength() const { return m_fLength; }
    uint32_t GetFlags() const { return m_dwAnimFlags; }
    float GetDefaultTransitionTime() const { return m_fDefaultTransition; }
    bool HasSound() const { return m_Sounds.Count() > 0; }
    const DataUnitID* GetSoundList() const { return m_Sounds.Data(); }
    int NumSounds() const { return m_Sounds.Count(); }
    float GetSpeed() const { return m_fSpeed; }
    int GetEventCount() const { return m_Events.Count(); }
    AnimationEvent* GetEvent(int i) const { return i < m_Events.Count() ? m_Events[i] : nullptr; }
    const char* GetName() const { return m_szName; }
    int GetNumTransitions() const { return m_Transitions.Count(); }
    const AnimTransition& GetTransition(int i) const { return m_Transitions[i]; }

    // Key k of a track as a whole key (the constant translation for rotation-only keys).
    void GetKey(const NAFI& track, unsigned int k, NewAnimFrame& out) const;
    float GetKeyTime(const NAFI& track, unsigned int k) const {
        float t;
        __builtin_memcpy(&t, m_pKeyData + track.keyOffset + k * track.Stride(), 4);
        return t;
    }

private:
    void MarkMalformed(const char* reason) {
        if (!m_pMalformed) m_pMalformed = reason;
    }

    uint32_t m_dwFrameDataSize;
    uint8_t* m_pKeyData;
    NAFI* m_pTracks;
    float m_fLength;
    uint32_t m_dwAnimFlags;
    int32_t m_iNumNodes;
    float m_fDefaultTransition;
    float m_fSpeed;
    VECTOR3D m_vMaxTranslation;
    DynamicArrayND<AnimTransition, 4> m_Transitions;
    void* m_pEventBlock;
    DynamicArrayND<AnimationEvent*, 1> m_Events;
    DynamicArrayND<DataUnitID, 4> m_Sounds;
    char m_szName[32];
    int32_t m_iFrameNodes;     // the node count of the keys chunk, checked against the header's
    const char* m_pMalformed;  // why the data read cannot be used; null while it can
};
