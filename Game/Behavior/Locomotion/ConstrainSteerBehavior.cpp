#include "Game/Behavior/Locomotion/ConstrainSteerBehavior.h"

#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Npc/Npc.h"

void ConstrainSteerBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<ConstrainSteerInit*>(init);
    m_rWeight = r->m_rWeight;
    m_rInner = r->m_rInnerRadius * steering::kLevelUnit;
    m_rOuter = r->m_rOuterRadius * steering::kLevelUnit;
    m_rInverseSpan = m_rOuter - m_rInner == 0.0f ? 999999.0f : 1.0f / (m_rOuter - m_rInner);
    m_vCentre = r->m_vCentre;
}

void ConstrainSteerBehavior::Update() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    const VECTOR3D d = steering::Flat(m_vCentre - npc->GetEngineObject()->GetWorldSpaceBSphere().center);
    const float dist = d.Mag();
    // At the centre there is no way back to pull along.
    if (dist < m_rInner || dist <= 0.0f) return;
    const float k = dist > m_rOuter ? 1.0f : (dist - m_rInner) * m_rInverseSpan;
    const VECTOR3D acceleration = d / dist * (k * 204800.0f);
    npc->GetMovementSystem().AddNewAcceleration(acceleration, m_rWeight);
    steering::ShowAcceleration(npc->GetEngineObject(), acceleration, steering::Colour(127, 0, 0));
}
