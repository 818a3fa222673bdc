// NpcMotion: the least of the NPC's animation manager, movement system, ground constraint and
// collision system that its damage, reactions and idles use. It plays requests straight
// on the actor and keeps the words the behaviours set; the full components replace it call for call.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Shared/DataTypes.h"

class CollisionSystem;
class MovementSystem;
class Object;

class NpcMotion {
public:
    // The animation manager's answer when a request started.
    static constexpr int kAnimStarted = 3;
    // Ground constraint: held on the ground.
    static constexpr unsigned int kGroundActive = 0x1;
    // Collision system: the character collides as a body; rests while standing still.
    static constexpr unsigned int kCollideBody = 0x4;
    static constexpr unsigned int kResting = 64;
    static constexpr int kChannels = 8;

    struct Request {
        DataUnitID anim = 0;
        float transition = -1.0f;
        float start = -1.0f;
        float speed = 1.0f;
        unsigned int flags = 0;
        int priority = 0;
        int count = 0;  // requests on the channel so far
        bool held = false;
    };

    // Animation manager: plays the animation on the channel; kAnimStarted, or 0 for no animation.
    int ChangeToAnim(Object* owner, DataUnitID anim, int channel, float transition, float start, float speed,
                     unsigned int flags, int priority);
    const Request& LastRequest(int channel) const;
    // The channel's animation stops on its last frame.
    void HoldLastFrame(Object* owner, int channel);
    bool IsHoldingLastFrame(int channel) const {
        return channel >= 0 && channel < kChannels && m_Requests[channel].held;
    }

    // Movement system.
    void Stop();
    void InstantFaceDesiredFacingDirection(Object* owner);
    void SetSlowDown(float factor, float seconds) {
        slowdownFactor = factor;
        slowdownDuration = seconds;
    }
    int NumStops() const { return m_iStops; }

    void SetGroundFlag(unsigned int bit, bool on) {
        groundFlags = on ? (groundFlags | bit) : (groundFlags & ~bit);
    }
    // The words are kept for what reads them; the NPC's collision system follows them.
    void SetCollisionFlag(unsigned int bit, bool on);
    void SetNotCollideable(bool on);

    VECTOR3D desiredFacing = VECTOR3D(0.0f, 0.0f, -1.0f);
    VECTOR3D velocity;
    float slowdownFactor = 1.0f;
    float slowdownDuration = 0.0f;
    unsigned int groundFlags = kGroundActive;
    unsigned int collisionFlags = kCollideBody;
    bool notCollideable = false;
    // The NPC's movement system, which a stop stops too, and its collision system.
    MovementSystem* movement = nullptr;
    CollisionSystem* collision = nullptr;

private:
    Request m_Requests[kChannels];
    int m_iStops = 0;
};
