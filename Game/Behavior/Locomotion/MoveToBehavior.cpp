#include "Game/Behavior/Locomotion/MoveToBehavior.h"

#include "Game/Behavior/Locomotion/FindPathBehavior.h"
#include "Game/Behavior/Locomotion/FollowPathBehavior.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"

namespace {

using Id = NpcBehaviorManager::EBehaviorId;

constexpr struct {
    float characterAvoidance = 1.0f;
    float obstacleAvoidance = 1.0f;
    float separation = 1.0f;
    float arrival = 1.0f;
    float wander = 0.0f;
    float maximalRate = 0.1f;
    float distanceMultiplier = 3.0f;
} kDefault;

// The fields a move is saved with, in the record's order; a loaded move starts afresh from them.
void SaveInit(MoveToInit& m, DataResource* r) {
    r->Write(m.m_eMoveState);
    r->Write(m.m_rArrivalRadius);
    m.m_vPosition.Save(r);
    m.m_vOffset.Save(r);
    m.m_olTarget.Save(r);
    r->Write(m.m_Flanking.m_rWeight);
    r->Write(m.m_Flanking.m_rRadius);
    r->Write(m.m_Flanking.m_rAcceleration);
    r->Write(m.m_Flanking.m_rRearAcceleration);
    // The rest of the record, or a loaded ceiling walker plans another way.
    r->Write(m.m_fSlowDown);
    r->Write(m.m_fFloorEdges);
    r->Write(m.m_fCeilingEdges);
    r->Write(m.m_fFollowNodeGraph);
    r->Write(m.m_fStopOnArrival);
    r->Write(m.m_fArrivalByPathLength);
    r->Write(m.m_iEndSurface);
}

void LoadInit(MoveToInit& m, DataResource* r) {
    r->Read(&m.m_eMoveState);
    r->Read(&m.m_rArrivalRadius);
    m.m_vPosition.Load(r);
    m.m_vOffset.Load(r);
    m.m_olTarget.Load(r);
    r->Read(&m.m_Flanking.m_rWeight);
    r->Read(&m.m_Flanking.m_rRadius);
    r->Read(&m.m_Flanking.m_rAcceleration);
    r->Read(&m.m_Flanking.m_rRearAcceleration);
    r->Read(&m.m_fSlowDown);
    r->Read(&m.m_fFloorEdges);
    r->Read(&m.m_fCeilingEdges);
    r->Read(&m.m_fFollowNodeGraph);
    r->Read(&m.m_fStopOnArrival);
    r->Read(&m.m_fArrivalByPathLength);
    r->Read(&m.m_iEndSurface);
}

void CopyInit(MoveToInit& to, MoveToInit& from) {
    to.m_olTarget.SetObject(from.m_olTarget.GetObject());
    to.m_vPosition = from.m_vPosition;
    to.m_vOffset = from.m_vOffset;
    to.m_rArrivalRadius = from.m_rArrivalRadius;
    to.m_eMoveState = from.m_eMoveState;
    to.m_Flanking = from.m_Flanking;
    to.m_fSlowDown = from.m_fSlowDown;
    to.m_fFloorEdges = from.m_fFloorEdges;
    to.m_fCeilingEdges = from.m_fCeilingEdges;
    to.m_fFollowNodeGraph = from.m_fFollowNodeGraph;
    to.m_fStopOnArrival = from.m_fStopOnArrival;
    to.m_fArrivalByPathLength = from.m_fArrivalByPathLength;
    to.m_iEndSurface = from.m_iEndSurface;
}

}  // namespace

bool MoveToBehavior::UsesGraph() const {
    Npc* npc = steering::OwnerNpc(m_pManager);
    return npc && npc->ParamInt(NPCDef::UseNodeGraph, 0) != 0 && m_Init.m_fFollowNodeGraph != 0;
}

void MoveToBehavior::Start(BehaviorInit* init) {
    CopyInit(m_Init, *static_cast<MoveToInit*>(init));
    m_iFailedSearches = 0;
    AddChildBehavior(Id::kMovementAnim, kLowerBody, nullptr);
    if (UsesGraph()) {
        m_fPlanWanted = 1;
        m_fFollowing = 0;
        Update();
    } else {
        FollowPath();
    }
}

void MoveToBehavior::Update() {
    if (!UsesGraph() || !m_fPlanWanted) return;
    m_fPlanWanted = 0;
    FindPathInit find;
    find.m_olTarget.SetObject(m_Init.m_olTarget.GetObject());
    find.m_vDestination = m_Init.m_vPosition;
    find.m_vOffset = m_Init.m_vOffset;
    find.m_fFloorEdges = m_Init.m_fFloorEdges;
    find.m_fCeilingEdges = m_Init.m_fCeilingEdges;
    find.m_iEndSurface = m_Init.m_iEndSurface;
    if (HaveChild(Id::kFindPath)) RemoveChild(Id::kFindPath);
    AddChildBehavior(Id::kFindPath, kWholeBody, &find);
}

int MoveToBehavior::InternalMessage(int child, int message, const BehaviorRetVal* result) {
    if (child == Id::kFindPath) {
        if (message == kFinished) {
            m_Path = result ? static_cast<const PathRetVal*>(result)->m_Path : PathList();
            FollowPath();
        } else if (message == kFailed) {
            ++m_iFailedSearches;
            if (m_iFailedSearches < 2 && m_Init.m_iEndSurface == 2 && m_Init.m_fFloorEdges) {
                m_Init.m_iEndSurface = 1;
                m_fPlanWanted = 1;
            } else if (m_iFailedSearches < 2 && m_Init.m_iEndSurface == 1 && m_Init.m_fCeilingEdges) {
                m_Init.m_iEndSurface = 2;
                m_fPlanWanted = 1;
            } else {
                SendToParent(kFailed, nullptr);
            }
        }
        return 1;
    }
    if (child != Id::kFollowPath && child != Id::kSimpleMoveTo) return 0;
    switch (message) {
        case kFinished:
        case kFailed:
            SendToParent(message, nullptr);
            return 1;
        case FollowPathBehavior::kReplan: {
            const int remain = result ? static_cast<const ReplanRetVal*>(result)->m_fEdgesRemain : 0;
            m_fPlanWanted = 1;
            if (m_fFollowing && !remain) ChangeChildBehavior(Id::kMovementAnim, kLowerBody, nullptr);
            m_fFollowing = remain;
            return 1;
        }
        default:
            return 0;
    }
}

void MoveToBehavior::FollowPath() {
    SendToParent(kFollowing, nullptr);
    const ParamClass params = GetParams();
    FollowPathInit follow;
    SimpleMoveToInit& leg = follow.m_Leg;
    leg.m_eMoveState = m_Init.m_eMoveState;
    leg.m_rArrivalRadius = m_Init.m_rArrivalRadius;
    leg.m_fStopOnArrival = m_Init.m_fStopOnArrival;
    leg.m_fSlowDown = m_Init.m_fSlowDown;
    leg.m_vOffset = m_Init.m_vOffset;
    leg.m_vPosition = m_Init.m_vPosition;
    leg.m_Flanking = m_Init.m_Flanking;
    leg.m_iEdge = -1;
    leg.m_rMaximalRate = params.Float(Def::MaximalRate, kDefault.maximalRate);
    leg.m_rDistanceMultiplier = params.Float(Def::DistanceMultiplier, kDefault.distanceMultiplier);
    leg.m_rCharacterAvoidanceWeight =
        params.Float(Def::CharacterAvoidanceWeight, kDefault.characterAvoidance);
    leg.m_rObstacleAvoidanceWeight = params.Float(Def::ObstacleAvoidanceWeight, kDefault.obstacleAvoidance);
    leg.m_rSeparationWeight = params.Float(Def::SeparationWeight, kDefault.separation);
    leg.m_rArrivalWeight = params.Float(Def::ArrivalWeight, kDefault.arrival);
    leg.m_rWanderWeight = params.Float(Def::WanderWeight, kDefault.wander);
    leg.m_olSteeringObject.SetObject(m_Init.m_olTarget.GetObject());
    leg.m_olTarget.SetObject(m_Init.m_olTarget.GetObject());
    follow.m_fArrivalByPathLength = m_Init.m_fArrivalByPathLength;
    follow.m_Path = m_Path;
    if (m_Init.m_fFollowNodeGraph)
        ChangeChildBehavior(Id::kFollowPath, kWholeBody, &follow);
    else
        ChangeChildBehavior(Id::kSimpleMoveTo, kWholeBody, &leg);
}

int MoveToBehavior::Save(DataResource* r) {
    SaveInit(m_Init, r);
    return 1;
}

int MoveToBehavior::Load(Object*, DataResource* r) {
    MoveToInit init;
    LoadInit(init, r);
    Start(&init);
    return 1;
}
