#include "Game/Behavior/Locomotion/FaceTowardsBehavior.h"

#include <cmath>

#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"

void FaceTowardsBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<FaceTowardsInit*>(init);
    m_olTarget.SetObject(r->m_olTarget.GetObject());
    m_vTarget = r->m_vTarget;
    m_fKeepFacing = r->m_fKeepFacing;
    Update();
}

void FaceTowardsBehavior::Update() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    if (Object* target = m_olTarget.GetObject()) m_vTarget = target->GetPosition();
    MovementSystem& movement = npc->GetMovementSystem();
    const VECTOR3D d = steering::Flat(m_vTarget - npc->GetEngineObject()->GetPosition());
    // On the point itself every facing faces it: the body keeps its own.
    const VECTOR3D dir = d.Mag2() >= steering::kFltMin ? d.Normalized() : movement.GetMovementAxisVector();
    movement.SetDesiredFacing(dir);
    if (m_fKeepFacing) return;
    if (std::fabs(movement.GetTurnAngle(dir)) < kFacingTolerance) SendToParent(kFinished, nullptr);
}

int FaceTowardsBehavior::Save(DataResource* r) {
    m_vTarget.Save(r);
    m_olTarget.Save(r);
    return 0;
}

int FaceTowardsBehavior::Load(Object*, DataResource* r) {
    m_vTarget.Load(r);
    m_olTarget.ReleaseObject();
    m_olTarget.Load(r);
    return 0;
}
