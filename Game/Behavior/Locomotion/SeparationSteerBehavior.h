// SeparationSteerBehavior: pushes the NPC away from the NPCs close to it now, more strongly the
// closer they are.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/Behavior/Locomotion/AvoidanceSteerInit.h"

class SeparationSteerBehavior : public Behavior {
public:
    using Behavior::Behavior;
    void Start(BehaviorInit* init) override;
    void Update() override;
    const char* GetString() const override { return "SeparationSteer"; }

private:
    float m_rWeight = 0.0f;
    ObjectLink m_olIgnore;
};
