#include "Game/Behavior/TestBehavior.h"

#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/CeilingFloorTransitionBehavior.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Npc/Npc.h"

void TestBehavior::Start() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    m_vHome = npc->GetEngineObject()->GetFrame().position;
    m_fGoAway = 1;
    CeilingFloorTransitionInit init;
    init.m_fToCeiling = 1;
    ChangeChildBehavior(NpcBehaviorManager::kCeilingFloorTransition, kWholeBody, &init);
}

int TestBehavior::InternalMessage(int, int message, const BehaviorRetVal*) {
    if (message != kFinished) return 0;
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return 1;
    m_vHome.y = npc->GetEngineObject()->GetFrame().position.y;
    MoveToInit init;
    init.m_vPosition = VECTOR3D(m_vHome.x + (m_fGoAway ? kTripLength : 0.0f), m_vHome.y, m_vHome.z);
    init.m_rArrivalRadius = kArrival;
    m_fGoAway = !m_fGoAway;
    ChangeChildBehavior(NpcBehaviorManager::kMoveTo, kWholeBody, &init);
    return 1;
}
