// CharacterAvoidanceBehavior: looks ahead in time for the character the NPC would meet soonest
// ahead of it and side-steps it.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/Behavior/Locomotion/AvoidanceSteerInit.h"

class CharacterAvoidanceBehavior : public Behavior {
public:
    using Behavior::Behavior;
    void Start(BehaviorInit* init) override;
    void Update() override;
    const char* GetString() const override { return "CharacterAvoidance"; }

    // The other's last-frame displacement over the previous time step (zero without one).
    VECTOR3D GetCharacterVelocity(Object* other) const;
    float FindNearestApproachTime(Object* other);
    VECTOR3D FindRelativePosAtNearestApproach(Object* other, float t);
    float FindDistanceAtNearestApproach(Object* other, float t) {
        return FindRelativePosAtNearestApproach(other, t).Mag();
    }

private:
    VECTOR3D OwnVelocity() const;

    float m_rWeight = 0.0f;
    ObjectLink m_olIgnore;
};
