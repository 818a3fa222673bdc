// FollowPathBehavior: walks a movement-graph path one edge at a time with SimpleMoveTo legs,
// hands floor-ceiling changes to a transition, and every 0.4 to 0.6 seconds checks arrival and
// asks for a new path when the target moved to another region or the NPC strayed from the path.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/Behavior/Locomotion/SimpleMoveToBehavior.h"
#include "Game/Nav/MoveNode.h"

struct FollowPathInit : BehaviorInit {
    SimpleMoveToInit m_Leg;
    int m_fArrivalByPathLength = 0;
    PathList m_Path;
};

// With the re-plan request: whether the follower's path still holds edges.
struct ReplanRetVal : BehaviorRetVal {
    int m_fEdgesRemain = 0;
};

class FollowPathBehavior : public Behavior {
public:
    static constexpr int kReplan = 4;

    using Behavior::Behavior;
    void Start(BehaviorInit* init) override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    void Update() override;
    const char* GetString() const override { return "FollowPath"; }

    void FollowPath();
    bool HaveMovedOffPath();
    bool HasTargetMoved();
    void DisplayPath();

    const PathList& GetPath() const { return m_Path; }
    int GetTargetEdge() const { return m_iTargetEdge; }
    int GetTransitionStage() const { return m_iTransitionStage; }
    float GetCheckTimer() const { return m_rCheckTimer; }

private:
    SimpleMoveToInit m_Leg;
    PathList m_Path;
    int m_fReplanRequested = 0;
    float m_rCheckTimer = 0.0f;
    int m_iTargetEdge = -1;
    ObjectLink m_olTarget;
    int m_iTransitionStage = 0;
    float m_rArrivalRadius = 0.0f;
    int m_fArrivalByPathLength = 0;
};
