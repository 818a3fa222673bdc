// AnimationManager: the one way a non-player character's behaviours start animations. It
// arbitrates by priority between the whole body (channel 0) and one upper-body channel, locks the
// upper-body channel while its animation plays and hands it back to the whole body when it ends;
// it knows the ready, walk and run animations and their speeds, and can keep the character
// oriented to the landscape while a whole-body animation plays.
#pragma once

#include <cstdint>

#include "Engine/Data/DataUnit.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Nav/MovementSystem.h"

class Object;

enum eAnimManagerPriorities : int32_t {
    eAMP_None = 0,
    eAMP_Locomotion = 5,
};

enum EChangeToAnimFlags : uint32_t {
    eCTA_OrientToLandscape = 0x1,
    eCTA_RootTranslation = 0x2,
    eCTA_StripRootZ = 0x4,
    eCTA_Keep = 0x8,
};

class AnimationManager {
public:
    // What the manager asks of the character that owns it (the NPC answers).
    class Host {
    public:
        virtual void OrientToLandscape(float fraction, bool finished) = 0;
        // The hit reaction's first field, cleared when the upper body is handed back.
        virtual void ClearHitReaction() = 0;

    protected:
        ~Host() = default;
    };

    enum : uint32_t { kSetUp = 0x1, kOrient = 0x2, kOrientedBefore = 0x4, kKeep = 0x8 };
    // ChangeToAnim's answer when the animation started (the actor's own answer).
    static constexpr int kStarted = 3;
    static constexpr float kNoSpeed = 3.4028235e38f;

    AnimationManager() = default;
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;

    // The owner and its host; the rest of the state starts afresh.
    void SetOwner(Object* owner, Host* host);
    void Initialize(DataUnitID ready, DataUnitID walk, DataUnitID run);
    bool Setup();
    int ChangeToAnim(DataUnitID animation, int channel, float transition, float start, float speed,
                     uint32_t flags, int priority);
    void ResetUBAnim();
    void Update();
    void LockChannel(int channel);
    void UnlockChannel(int channel);
    void SetAnimSpeed(float speed, int channel);
    void SetAnimTime(float time, int channel);
    void SetTransitionTime(float time, int channel);
    void SetAnimTimeToEnd();
    bool VerifyPriority(int priority) const {
        return priority >= m_iWholeBodyPriority && priority >= m_iUpperBodyPriority;
    }
    DataUnitID GetAnimFromMoveState(EMovementState state) const;
    float GetAnimationDefaultSpeed(DataUnitID animation);
    float GetAnimationSpeed(DataUnitID animation) {
        return animation == 0 ? 0.0f : GetAnimationDefaultSpeed(animation);
    }
    float GetWalkToRunFactor() { return Setup() ? m_fWalkToRunFactor : 1.0f; }
    float GetRunToWalkFactor() { return 1.0f / GetWalkToRunFactor(); }

    uint32_t GetFlags() const { return m_dwFlags; }
    int GetWholeBodyPriority() const { return m_iWholeBodyPriority; }
    int GetUpperBodyPriority() const { return m_iUpperBodyPriority; }
    int GetUpperBodyChannel() const { return m_iUpperBodyChannel; }
    float GetWalkDefaultSpeed() const { return m_fWalkDefaultSpeed; }
    float GetRunDefaultSpeed() const { return m_fRunDefaultSpeed; }

    static int s_idShowAnimSpeedCheat;

private:
    int SetChannel(int channel, uint32_t given, DataUnitID animation, float speed, float time,
                   float transition, uint32_t flagBits = 0, uint32_t flagValues = 0);

    float m_fWalkToRunFactor = 1.0f;
    float m_fRunDefaultSpeed = 0.0f;
    float m_fWalkDefaultSpeed = 0.0f;
    DataUnitID m_Ready = 0;
    DataUnitID m_Walk = 0;
    DataUnitID m_Run = 0;
    ObjectLink m_Owner;
    Host* m_pHost = nullptr;
    uint32_t m_dwFlags = 0;
    int32_t m_iWholeBodyPriority = 0;
    int32_t m_iUpperBodyPriority = 0;
    int32_t m_iUpperBodyChannel = -1;
};
