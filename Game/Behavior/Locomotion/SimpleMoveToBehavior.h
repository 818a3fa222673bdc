// SimpleMoveToBehavior: one leg of a move: straight to the destination with the arrive steering,
// or to a movement-graph edge's region on a path leg; it assembles the weighted steering children
// and the movement animation.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/Behavior/Locomotion/FlankingSteerBehavior.h"

struct SimpleMoveToInit : BehaviorInit {
    SimpleMoveToInit() = default;
    SimpleMoveToInit(const SimpleMoveToInit& other) { *this = other; }
    // Copies every field; a link that no longer resolves becomes none.
    SimpleMoveToInit& operator=(const SimpleMoveToInit& other);

    int m_eMoveState = 2;
    int m_iEdge = -1;  // the leg's edge; -1 = go to the destination
    float m_rArrivalRadius = 4096.0f;
    int m_fStopOnArrival = 1;
    float m_rMaximalRate = 0.1f;
    float m_rDistanceMultiplier = 3.0f;
    float m_rCharacterAvoidanceWeight = 0.0f;
    float m_rObstacleAvoidanceWeight = 0.0f;
    float m_rSeparationWeight = 0.0f;
    float m_rArrivalWeight = 0.0f;
    float m_rWanderWeight = 0.0f;
    int m_fSlowDown = 1;
    VECTOR3D m_vOffset;
    VECTOR3D m_vPosition;
    ObjectLink m_olSteeringObject;  // left out by the avoidance steering
    ObjectLink m_olTarget;          // followed by the arrive and flanking steering
    FlankingSettings m_Flanking;
};

class SimpleMoveToBehavior : public Behavior {
public:
    using Behavior::Behavior;
    void Start(BehaviorInit* init) override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    void Update() override;
    const char* GetString() const override { return "SimpleMoveTo"; }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;

    int GetEdge() const { return m_iEdge; }

private:
    int m_iEdge = -1;
};
