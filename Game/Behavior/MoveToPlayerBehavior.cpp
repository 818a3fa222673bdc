#include "Game/Behavior/MoveToPlayerBehavior.h"

#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Npc/Npc.h"

void MoveToPlayerBehavior::Start() {
    AddChildBehavior(NpcBehaviorManager::kMovementAnim, kLowerBody, nullptr);
}

void MoveToPlayerBehavior::Update() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    Object* hero = g_ObjectManager.GetPlayerObject();
    if (!npc || !hero) return;
    const VECTOR3D d = hero->GetFrame().position - npc->GetEngineObject()->GetFrame().position;
    const float length = d.Mag();
    // Standing on the hero there is no way to him: nothing is queued.
    if (!(length > 0.0f)) return;
    npc->GetMovementSystem().AddNewAcceleration(d * (kPull / length), 1.0f);
}
