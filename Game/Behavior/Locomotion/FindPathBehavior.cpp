#include "Game/Behavior/Locomotion/FindPathBehavior.h"

#include "Engine/Debug/Debug.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Nav/TrafficLightManager.h"
#include "Game/Npc/Npc.h"

int FindPathBehavior::s_idPathNPCCheat = -1;
int FindPathBehavior::s_idPathTargetCheat = -1;
int FindPathBehavior::s_idPathCheat = -1;
int FindPathBehavior::s_idPathRegionsCheat = -1;
int FindPathBehavior::s_idPathFollowCheat = -1;

void FindPathBehavior::RegisterPathCheats() {
    if (!g_pDebug) return;
    if (s_idPathNPCCheat == -1)
        s_idPathNPCCheat = g_pDebug->RegisterCheatCode("Show NPC Paths - NPC's region");
    if (s_idPathTargetCheat == -1)
        s_idPathTargetCheat = g_pDebug->RegisterCheatCode("Show NPC Path - target region");
    if (s_idPathCheat == -1) s_idPathCheat = g_pDebug->RegisterCheatCode("Show NPC Paths");
    if (s_idPathRegionsCheat == -1)
        s_idPathRegionsCheat = g_pDebug->RegisterCheatCode("Show NPC Paths as regions");
    if (s_idPathFollowCheat == -1) s_idPathFollowCheat = g_pDebug->RegisterCheatCode("NPC dont follow path");
}

FindPathBehavior::~FindPathBehavior() { m_olTarget.ReleaseObject(); }

void FindPathBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<FindPathInit*>(init);
    m_olTarget = r->m_olTarget;
    m_vDestination = r->m_vDestination;
    m_vOffset = r->m_vOffset;
    m_fFloorEdges = r->m_fFloorEdges;
    m_fCeilingEdges = r->m_fCeilingEdges;
    m_iEndSurface = r->m_iEndSurface;
    m_iDestinationEdge = -1;
    m_iSchedulerId = -1;
    m_fPathFound = 0;
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (npc && npc->ParamInt(NPCDef::UseNodeGraph, 0) == 0) {
        PathRetVal empty;
        SendToParent(kFinished, &empty);
    }
}

bool FindPathBehavior::LookForPath(bool quick) {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return false;
    if (Object* target = m_olTarget.GetObject()) m_vDestination = target->GetPosition() + m_vOffset;
    m_iDestinationEdge = MoveNodeObject::FindClosestNearbyEdge(m_vDestination, 0.0f, m_iDestinationEdge);
    if (m_iEndSurface == 2)
        m_iDestinationEdge =
            MoveNodeObject::FindNearbyCeilingEdgeGivenFloorEdge(m_vDestination, m_iDestinationEdge);
    if (m_iDestinationEdge == -1) {
        m_fPathFound = 0;
        return false;
    }
    Object* self = npc->GetEngineObject();
    const VECTOR3D p = self->GetPosition();
    const int start =
        MoveNodeObject::GetReverseEdgeIfFarFromStart(npc->GetMovementSystem().GetCurrentEdge(), p);
    const float r = Npc::GetColliderRadius(self);
    if (!quick && start == -1) return false;
    const bool ok = MoveNodeObject::FindNodePath(p, m_vDestination, start, m_iDestinationEdge, m_Path, r,
                                                 quick, m_fFloorEdges != 0, m_fCeilingEdges != 0,
                                                 m_iEndSurface == 1, m_iEndSurface == 2);
    if (quick) {
        if (ok) m_fPathFound = 1;
    } else {
        m_fPathFound = ok ? 1 : 0;
    }
    return ok;
}

bool FindPathBehavior::CanIPathFindThisFrame() {
    g_PathfindingManager.Register(m_iSchedulerId, 1);
    g_PathfindingManager.Touch(m_iSchedulerId);
    return g_PathfindingManager.CanIUpdateNow(m_iSchedulerId);
}

void FindPathBehavior::Update() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    RegisterPathCheats();
    if (steering::IsCheatOn(s_idPathNPCCheat)) {
        const int edge = npc->GetMovementSystem().GetCurrentEdge();
        if (edge != -1 && edge < MoveNodeObject::GetNumEdges())
            MoveNodeObject::GetEdge(edge)->DebugDraw(400.0f, steering::Colour(255, 0, 0), true,
                                                     steering::Colour(0, 0, 0));
    }
    if (steering::IsCheatOn(s_idPathTargetCheat) && m_iDestinationEdge != -1 &&
        m_iDestinationEdge < MoveNodeObject::GetNumEdges())
        MoveNodeObject::GetEdge(m_iDestinationEdge)
            ->DebugDraw(300.0f, steering::Colour(0, 0, 255), true, steering::Colour(0, 0, 0));
    if (!CanIPathFindThisFrame()) {
        if (!LookForPath(true)) return;
    } else if (!LookForPath(false)) {
        SendToParent(kFailed, nullptr);
        return;
    }
    if (steering::IsCheatOn(s_idPathFollowCheat)) {
        npc->GetMovementSystem().Stop();
        return;
    }
    PathRetVal found;
    found.m_Path = m_Path;
    SendToParent(kFinished, &found);
}
