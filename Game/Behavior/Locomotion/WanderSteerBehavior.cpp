#include "Game/Behavior/Locomotion/WanderSteerBehavior.h"

#include "Engine/Math/Frame.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Npc/Npc.h"

namespace {

// Uniform in [lo, hi).
float Number(float lo, float hi) { return lo + (hi - lo) * steering::RandomFraction(); }

}  // namespace

void WanderSteerBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<WanderSteerInit*>(init);
    m_rWeight = r->m_rWeight;
    m_rMaximalRate = r->m_rMaximalRate;
    m_rLookAhead = 0.4f * r->m_rDistanceMultiplier + 1.0f;
    m_vWander = VECTOR3D(0.0f, 0.0f, -1.0f);
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    // The movement axis in the NPC's own axes: read as world axes it would circle.
    const Frame& f = npc->GetEngineObject()->GetFrame();
    const VECTOR3D a = npc->GetMovementSystem().GetMovementAxisVector();
    const VECTOR3D local(a.Dot(f.GetAxis(0)) * f.invLength.x, a.Dot(f.GetAxis(1)) * f.invLength.y,
                         a.Dot(f.GetAxis(2)) * f.invLength.z);
    if (local.Mag2() >= steering::kFltMin) m_vWander = local.Normalized();
}

void WanderSteerBehavior::Update() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    MovementSystem& movement = npc->GetMovementSystem();
    const VECTOR3D axis = movement.GetMovementAxisVector();
    const float rx = Number(-1.0f, 1.0f);
    const float rz = Number(-1.0f, 1.0f);
    VECTOR3D step(rx, 0.0f, rz);
    if (step.Mag2() >= steering::kFltMin) step = step.Normalized() * m_rMaximalRate;
    m_vWander.x += step.x;
    m_vWander.z += step.z;
    if (m_vWander.Mag2() >= steering::kFltMin) m_vWander = m_vWander.Normalized();
    const Frame& f = npc->GetEngineObject()->GetFrame();
    const VECTOR3D world = f.GetAxis(0) * (f.invLength.x * m_vWander.x) +
                           f.GetAxis(1) * (f.invLength.y * m_vWander.y) +
                           f.GetAxis(2) * (f.invLength.z * m_vWander.z);
    VECTOR3D acceleration = axis * m_rLookAhead + world;
    if (acceleration.Mag2() < steering::kFltMin) return;
    acceleration = acceleration.Normalized() * 40960.0f;
    movement.AddNewAcceleration(acceleration, m_rWeight);
    steering::ShowAcceleration(npc->GetEngineObject(), acceleration, steering::Colour(0, 0, 127));
}
