// AttachmentManager: what a character's animation events do to the weapons on its actor's
// channels: arm and disarm a blade, draw a projectile into the hand and loose one. The weapons'
// sweeps and missiles are not built for characters, so this stands in for them: arming strikes
// the target once when it is within reach in front, and a loosed shot strikes it at once when
// nothing stands between the weapon and the aimed point and the point lies on the target.
#pragma once

#include "Engine/Math/VECTOR3D.h"

class Object;

class AttachmentManager {
public:
    // Damage of a stand-in shot and blow before the attack's multiplier.
    static constexpr float kShotDamage = 10.0f;
    static constexpr float kBlowDamage = 15.0f;
    // A blow reaches this far past the attack's range, this high, and this far aside (cosine).
    static constexpr float kReachSlack = 512.0f;
    static constexpr float kReachHeight = 2048.0f;
    static constexpr float kReachCosine = 0.5f;

    static void Arm(Object* owner, int channel, int attack);
    static void Disarm(Object* owner, int channel);
    static void DisarmAll(Object* owner);
    // The shot from the channel's weapon at `point`; `target` is whom it is meant for (null: the
    // owner's target). True when it struck.
    static bool Fire(Object* owner, int channel, Object* target, const VECTOR3D& point, float accuracy,
                     int attack);
    static void DrawAmmo(Object* owner, int channel, int handChannel);
    static void KillDrawnAmmo(Object* owner, int channel, int handChannel);
};
