// MoveToBehavior: every NPC move with a destination. For an NPC bound to the movement graph it
// has a path searched and follows it, re-planning when the follower asks; otherwise it goes
// straight with one SimpleMoveTo. Reports 1 on arrival, 2 on failure, and 5 each time it
// (re)starts following.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/Behavior/Locomotion/FlankingSteerBehavior.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Nav/MoveNode.h"

struct MoveToInit : BehaviorInit {
    ObjectLink m_olTarget;  // with a target: its position plus the offset, refreshed on the way
    VECTOR3D m_vPosition;   // the destination without a target
    VECTOR3D m_vOffset;
    float m_rArrivalRadius = 4096.0f;
    int m_eMoveState = 2;  // EMovementState: the cruising speed is this state's animation's
    FlankingSettings m_Flanking;
    int m_fSlowDown = 1;
    int m_fFloorEdges = 1;
    int m_fCeilingEdges = 0;
    int m_fFollowNodeGraph = 1;
    int m_fStopOnArrival = 1;
    int m_fArrivalByPathLength = 0;
    int m_iEndSurface = 0;  // 0 either, 1 floor, 2 ceiling
};

class MoveToBehavior : public Behavior {
public:
    using Def = MoveToBehaviorDef;
    // Report 5 to the parent: following (again).
    static constexpr int kFollowing = 5;

    using Behavior::Behavior;
    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    void Update() override;
    const char* GetString() const override { return "MoveTo"; }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;

    void FollowPath();

    const PathList& GetPath() const { return m_Path; }
    int GetFailedSearches() const { return m_iFailedSearches; }
    int GetEndSurface() const { return m_Init.m_iEndSurface; }
    const MoveToInit& GetInit() const { return m_Init; }
    bool IsPlanWanted() const { return m_fPlanWanted != 0; }

private:
    bool UsesGraph() const;

    MoveToInit m_Init;
    int m_fPlanWanted = 0;
    int m_fFollowing = 0;
    PathList m_Path;
    int m_iFailedSearches = 0;
};
