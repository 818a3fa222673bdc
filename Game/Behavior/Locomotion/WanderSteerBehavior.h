// WanderSteerBehavior: steers the NPC along a wander vector that a small random step moves about
// each frame, kept in the NPC's own axes so that it turns with the NPC.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Game/Behavior/Behavior.h"

struct WanderSteerInit : BehaviorInit {
    float m_rWeight = 0.0f;
    float m_rMaximalRate = 0.1f;
    float m_rDistanceMultiplier = 3.0f;
};

class WanderSteerBehavior : public Behavior {
public:
    using Behavior::Behavior;
    void Start(BehaviorInit* init) override;
    void Update() override;
    const char* GetString() const override { return "WanderSteer"; }

    const VECTOR3D& GetWanderVector() const { return m_vWander; }
    float GetLookAheadFactor() const { return m_rLookAhead; }

private:
    float m_rWeight = 0.0f;
    float m_rMaximalRate = 0.0f;
    float m_rLookAhead = 1.0f;
    VECTOR3D m_vWander;
};
