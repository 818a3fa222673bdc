// ArriveSteerBehavior: steers the NPC to a point, or to an object plus an offset, at the cruising
// speed of a movement state's animation, slowing within a distance, and reports each frame it is
// within the arrival radius.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"

struct ArriveSteerInit : BehaviorInit {
    float m_rWeight = 0.0f;
    ObjectLink m_olTarget;
    VECTOR3D m_vOffset;
    VECTOR3D m_vPosition;
    float m_rArrivalRadius = 2048.0f;
    int m_fStopOnArrival = 1;
    float m_rSlowingDistance = 1024.0f;
    int m_eMoveState = 0;
};

class ArriveSteerBehavior : public Behavior {
public:
    using Behavior::Behavior;
    void Start(BehaviorInit* init) override;
    void Update() override;
    const char* GetString() const override { return "ArriveSteer"; }

    const VECTOR3D& GetPosition() const { return m_vPosition; }
    float GetArrivalRadius() const { return m_rArrivalRadius; }
    float GetSlowingDistance() const { return m_rSlowingDistance; }
    float GetWeight() const { return m_rWeight; }

private:
    float m_rWeight = 0.0f;
    ObjectLink m_olTarget;
    VECTOR3D m_vOffset;
    VECTOR3D m_vPosition;
    float m_rArrivalRadius = 0.0f;
    int m_fStopOnArrival = 1;
    float m_rSlowingDistance = 0.0f;
    int m_eMoveState = 0;
};
