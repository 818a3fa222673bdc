#include "Game/Behavior/Locomotion/ArriveSteerBehavior.h"

#include "Engine/Core/GameState.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Npc/Npc.h"

void ArriveSteerBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<ArriveSteerInit*>(init);
    m_rWeight = r->m_rWeight;
    m_olTarget = r->m_olTarget;
    m_vOffset = r->m_vOffset;
    m_vPosition = r->m_vPosition;
    m_rArrivalRadius = r->m_rArrivalRadius;
    m_fStopOnArrival = r->m_fStopOnArrival;
    m_rSlowingDistance = r->m_rSlowingDistance;
    m_eMoveState = r->m_eMoveState;
}

void ArriveSteerBehavior::Update() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    Object* self = npc->GetEngineObject();
    if (Object* target = m_olTarget.GetObject()) m_vPosition = target->GetPosition() + m_vOffset;
    MovementSystem& movement = npc->GetMovementSystem();
    const VECTOR3D d = steering::Flat(m_vPosition - self->GetPosition());
    const float dist = d.Mag();
    // Standing on the point there is no direction: the facing stays and the NPC has arrived.
    if (dist > 0.0f) movement.SetDesiredFacing(d / dist);
    if (dist <= m_rArrivalRadius) {
        if (m_fStopOnArrival) movement.Stop();
        SendToParent(kFinished, nullptr);
        return;
    }
    AnimationManager& anims = npc->GetAnimationManager();
    float speed =
        anims.GetAnimationSpeed(anims.GetAnimFromMoveState(static_cast<EMovementState>(m_eMoveState)));
    if (m_rSlowingDistance > 0.0f && dist < m_rSlowingDistance) speed *= dist / m_rSlowingDistance;
    const VECTOR3D wanted = d / dist * speed;
    const VECTOR3D acceleration =
        (wanted - steering::Flat(movement.GetVelocity())) * g_GameState.GetFrameRate();
    movement.AddNewAcceleration(acceleration, m_rWeight);
    steering::ShowAcceleration(self, acceleration, steering::Colour(0, 0, 255));
}
