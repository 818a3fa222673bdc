// ConstrainSteerBehavior: pulls the NPC back toward a centre once it strays beyond an inner
// radius, at full strength beyond the outer one.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Game/Behavior/Behavior.h"

struct ConstrainSteerInit : BehaviorInit {
    float m_rWeight = 0.0f;
    float m_rInnerRadius = 0.0f;  // level units
    float m_rOuterRadius = 0.0f;  // level units
    VECTOR3D m_vCentre;
};

class ConstrainSteerBehavior : public Behavior {
public:
    using Behavior::Behavior;
    void Start(BehaviorInit* init) override;
    void Update() override;
    const char* GetString() const override { return "ConstrainSteer"; }

private:
    float m_rWeight = 0.0f;
    float m_rInner = 0.0f;
    float m_rOuter = 0.0f;
    float m_rInverseSpan = 0.0f;
    VECTOR3D m_vCentre;
};
