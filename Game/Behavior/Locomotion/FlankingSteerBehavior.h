// FlankingSteerBehavior: pushes the NPC round its target to the side its offset points to, with a
// stronger push from behind the target, falling off to nothing at the flanking radius.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"

// Weight, flanking radius (world units), flanking acceleration and rear flanking acceleration
// (world units per second squared), copied as one block.
struct FlankingSettings {
    float m_rWeight = 0.0f;
    float m_rRadius = 0.0f;
    float m_rAcceleration = 0.0f;
    float m_rRearAcceleration = 0.0f;
};
static_assert(sizeof(FlankingSettings) == 16, "the settings are saved as 16 bytes");

struct FlankingSteerInit : BehaviorInit {
    ObjectLink m_olTarget;
    VECTOR3D m_vOffset;
    FlankingSettings m_Settings;
};

class FlankingSteerBehavior : public Behavior {
public:
    using Behavior::Behavior;
    void Start(BehaviorInit* init) override;
    void Update() override;
    const char* GetString() const override { return "FlankingSteer"; }

private:
    ObjectLink m_olTarget;
    VECTOR3D m_vOffset;
    FlankingSettings m_Settings;
};
