// Actor: the animation instance of an object with a character model. Only what the object manager's
// lists and frame update call is here: the animate-list position and the per-frame steps, which do
// nothing until characters are animated.
#pragma once

#include "Engine/Debug/ServiceTrace.h"

class Actor {
public:
    Actor() = default;
    virtual ~Actor() = default;
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    virtual void UpdateAnimationTimes() {}
    virtual void UpdateAbsoluteVelocity() {}
    virtual void ProcessEvents() {}
    virtual void AnimateCharacter(bool) {}
    virtual void UpdateAttachedObjects() {}

    // Skins no actor used this frame are dropped; the skin store of the level is freed.
    static void FreeUnusedSkins() { ServiceTrace::Record("Actor::FreeUnusedSkins"); }
    static void FreeSkinListMemory() {}

    // 1-based position in the object manager's animate list, 0 when not in it.
    int GetAnimateListIndex() const { return m_iAnimateListIndex; }
    void SetAnimateListIndex(int index) { m_iAnimateListIndex = index; }

private:
    int m_iAnimateListIndex = 0;
};
