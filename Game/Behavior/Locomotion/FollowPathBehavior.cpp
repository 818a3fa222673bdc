#include "Game/Behavior/Locomotion/FollowPathBehavior.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/CeilingFloorTransitionBehavior.h"
#include "Game/Behavior/Locomotion/FindPathBehavior.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Npc/Npc.h"

namespace {

using Id = NpcBehaviorManager::EBehaviorId;
using MNO = MoveNodeObject;
constexpr float kLegRadius = 1024.0f;

bool ValidEdge(int e) { return e >= 0 && e < MNO::GetNumEdges(); }

// A transition edge's launch-side edge, else the edge itself.
int LaunchSide(int e) {
    if (!ValidEdge(e) || !MNO::IsTransitionEdge(e)) return e;
    const int launch = MNO::GetEdge(e)->m_iTransitionEdge1;
    return ValidEdge(launch) ? launch : e;
}

}  // namespace

void FollowPathBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<FollowPathInit*>(init);
    m_Leg = r->m_Leg;
    m_Path = r->m_Path;
    m_olTarget = m_Leg.m_olTarget;
    m_rCheckTimer = 0.5f;
    m_rArrivalRadius = m_Leg.m_rArrivalRadius;
    m_fReplanRequested = 0;
    m_iTransitionStage = 0;
    m_fArrivalByPathLength = r->m_fArrivalByPathLength;
    Npc* npc = steering::OwnerNpc(m_pManager);
    m_iTargetEdge = m_Path.IsEmpty() ? (npc ? npc->GetMovementSystem().GetCurrentEdge() : -1) : m_Path[0];
    FollowPath();
}

void FollowPathBehavior::FollowPath() {
    if (m_Path.IsEmpty()) {
        m_Leg.m_olTarget = m_olTarget;
        m_Leg.m_iEdge = -1;
        m_Leg.m_rArrivalRadius = m_fArrivalByPathLength ? kLegRadius : m_rArrivalRadius;
    } else {
        m_Leg.m_olTarget.ReleaseObject();
        int e = m_Path.Last();
        if (m_iTransitionStage == 1) e = LaunchSide(e);
        m_Leg.m_iEdge = e;
        m_Leg.m_rArrivalRadius = kLegRadius;
    }
    ChangeChildBehavior(Id::kSimpleMoveTo, kWholeBody, &m_Leg);
}

void FollowPathBehavior::Update() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    Object* self = npc->GetEngineObject();
    if (Object* target = m_olTarget.GetObject()) m_Leg.m_vPosition = target->GetPosition() + m_Leg.m_vOffset;
    DisplayPath();
    if (npc->ParamInt(NPCDef::UseNodeGraph, 0) == 0 || m_fReplanRequested) return;
    m_rCheckTimer -= g_GameState.GetTimeStep();
    if (m_rCheckTimer >= 0.0f) return;
    bool arrived;
    if (m_fArrivalByPathLength) {
        arrived = !MNO::CheckPathLength(m_Leg.m_vPosition, self, m_Path, m_rArrivalRadius);
    } else {
        const VECTOR3D d = m_Leg.m_vPosition - self->GetPosition();
        arrived = std::fabs(d.x) <= m_rArrivalRadius && std::fabs(d.y) <= m_rArrivalRadius &&
                  std::fabs(d.z) <= m_rArrivalRadius;
    }
    if (arrived) {
        // This check may come before the leg's own arrival, with the NPC still under way; a move
        // that is to stop there must not leave it gliding on.
        if (m_Leg.m_fStopOnArrival) npc->GetMovementSystem().Stop();
        SendToParent(kFinished, nullptr);
        return;
    }
    if (m_iTransitionStage == 0 && (HasTargetMoved() || HaveMovedOffPath())) {
        m_fReplanRequested = 1;
        ReplanRetVal replan;
        replan.m_fEdgesRemain = m_Path.IsEmpty() ? 0 : 1;
        SendToParent(kReplan, &replan);
        return;
    }
    m_rCheckTimer = 0.4f + (0.6f - 0.4f) * steering::RandomFraction();
}

int FollowPathBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (child == Id::kCeilingFloorTransition && message == kFinished) {
        if (!m_Path.IsEmpty()) {
            const int e = m_Path.Last();
            if (npc && ValidEdge(e) && MNO::IsTransitionEdge(e)) {
                const int landing = MNO::GetEdge(e)->m_iTransitionEdge2;
                if (ValidEdge(landing)) npc->GetMovementSystem().SetCurrentEdge(landing);
            }
            m_Path.RemoveLast();
        }
        m_iTransitionStage = 0;
        FollowPath();
        return 1;
    }
    if (child != Id::kSimpleMoveTo || message != kFinished) return 0;
    if (m_Path.IsEmpty()) {
        SendToParent(kFinished, nullptr);
        return 1;
    }
    const int e = m_Path.Last();
    if (m_iTransitionStage == 0) {
        if (MNO::IsTransitionEdge(e))
            m_iTransitionStage = 1;
        else
            m_Path.RemoveLast();
        FollowPath();
        return 1;
    }
    const bool ceiling = npc && npc->IsCeilingWalking();
    const int type = ValidEdge(e) ? MNO::GetEdge(e)->m_iType : -1;
    if (npc && ((type == eEdgeCeilingToFloor && ceiling) || (type == eEdgeFloorToCeiling && !ceiling))) {
        CeilingFloorTransitionInit t;
        t.m_fToCeiling = ceiling ? 0 : 1;
        ChangeChildBehavior(Id::kCeilingFloorTransition, kWholeBody, &t);
    } else {
        InternalMessage(Id::kCeilingFloorTransition, kFinished, nullptr);
    }
    return 1;
}

bool FollowPathBehavior::HasTargetMoved() {
    if (!m_olTarget.GetObject()) return false;
    if (ValidEdge(m_iTargetEdge) && MNO::IsInEdgeRegion(m_iTargetEdge, m_Leg.m_vPosition, 0.0f, true))
        return false;
    const int previous = m_iTargetEdge;
    m_iTargetEdge = MNO::FindClosestNearbyEdge(m_Leg.m_vPosition, 0.0f, m_iTargetEdge);
    if (!ValidEdge(previous) || !ValidEdge(m_iTargetEdge)) return previous != m_iTargetEdge;
    return !MNO::GetEdge(m_iTargetEdge)->IsSameAs(*MNO::GetEdge(previous));
}

bool FollowPathBehavior::HaveMovedOffPath() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return false;
    Object* self = npc->GetEngineObject();
    const float r = Npc::GetColliderRadius(self);
    const VECTOR3D p = self->GetPosition();
    MovementSystem& movement = npc->GetMovementSystem();
    if (m_Path.IsEmpty()) {
        const int e = m_iTargetEdge;
        if (!ValidEdge(e)) return true;
        const int type = MNO::GetEdge(e)->m_iType;
        if (npc->IsCeilingWalking() ? type != eEdgeCeilingToCeiling : type != eEdgeFloorToFloor) return false;
        if (MNO::IsInEdgeRegion(e, p, r, false)) {
            movement.SetCurrentEdge(e);
            return false;
        }
        return true;
    }
    const int e = LaunchSide(m_Path.Last());
    if (!ValidEdge(e)) return true;
    if (MNO::IsInEdgeRegion(e, p, r, false)) {
        movement.SetCurrentEdge(e);
        return false;
    }
    int found = -1;
    if (MNO::IsInEdgeRegionOfNode(MNO::GetEdge(e)->m_iFrom, p, r, found)) {
        movement.SetCurrentEdge(found);
        return false;
    }
    return true;
}

void FollowPathBehavior::DisplayPath() {
    FindPathBehavior::RegisterPathCheats();
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc || !g_pDebug) return;
    const PackedColor black = steering::Colour(0, 0, 0);
    const int current = npc->GetMovementSystem().GetCurrentEdge();
    if (steering::IsCheatOn(FindPathBehavior::s_idPathNPCCheat) && ValidEdge(current))
        MNO::GetEdge(current)->DebugDraw(400.0f, steering::Colour(255, 0, 0), true, black);
    if (steering::IsCheatOn(FindPathBehavior::s_idPathTargetCheat) && ValidEdge(m_iTargetEdge))
        MNO::GetEdge(m_iTargetEdge)->DebugDraw(300.0f, steering::Colour(0, 0, 255), true, black);
    if (!steering::IsCheatOn(FindPathBehavior::s_idPathCheat)) return;
    if (steering::IsCheatOn(FindPathBehavior::s_idPathRegionsCheat)) {
        for (int i = 0; i < m_Path.Count(); ++i)
            if (ValidEdge(m_Path[i]))
                MNO::GetEdge(m_Path[i])->DebugDraw(200.0f, steering::Colour(0, 255, 0), true, black);
        return;
    }
    DebugPointArray points;
    DebugColorArray colours;
    const VECTOR3D up(0.0f, 300.0f, 0.0f);
    points.Add(m_Leg.m_vPosition + VECTOR3D(0.0f, 200.0f, 0.0f));
    for (int i = 0; i < m_Path.Count(); ++i)
        if (ValidEdge(m_Path[i])) points.Add(MNO::GetPosition(MNO::GetEdge(m_Path[i])->m_iFrom) + up);
    points.Add(npc->GetEngineObject()->GetPosition() + up);
    for (int i = 0; i < points.Count(); ++i) colours.Add(steering::Colour(255, 255, 0));
    g_pDebug->AddDebugPolyLine(points, colours, 200.0f);
}
