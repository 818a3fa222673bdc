#include "Game/Behavior/Locomotion/SimpleFallBehavior.h"

#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Npc/Npc.h"

void SimpleFallBehavior::Start() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    npc->GetCollisionSystem().SetFlag(CollisionSystem::kGroundWalking, false);
    npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, false);
    npc->GetMovementSystem().SetFalling(true);
}

void SimpleFallBehavior::Update() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc || !npc->GetGroundConstraintManager().IsNearGround() || npc->GetCollisionSystem().IsSliding())
        return;
    npc->GetMovementSystem().Stop();
    SendToParent(kFinished, nullptr);
}

void SimpleFallBehavior::End() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    npc->GetCollisionSystem().SetFlag(CollisionSystem::kGroundWalking, true);
    npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, true);
    npc->GetMovementSystem().SetFalling(false);
    npc->GetMovementSystem().Stop();
}
