#include "Game/Behavior/Locomotion/FlankingSteerBehavior.h"

#include <algorithm>

#include "Engine/Debug/Debug.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Npc/Npc.h"

void FlankingSteerBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<FlankingSteerInit*>(init);
    m_olTarget = r->m_olTarget;
    m_vOffset = r->m_vOffset;
    m_Settings = r->m_Settings;
}

void FlankingSteerBehavior::Update() {
    Object* target = m_olTarget.GetObject();
    if (!target || (m_vOffset.x == 0.0f && m_vOffset.y == 0.0f && m_vOffset.z == 0.0f)) {
        SendToParent(kFinished, nullptr);
        return;
    }
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    Object* self = npc->GetEngineObject();
    const VECTOR3D h = steering::Flat(target->GetPosition() - self->GetPosition());
    const float dist = h.Mag();
    // At the target itself, or with no radius, there is no side to push to.
    if (dist <= 0.0f || m_Settings.m_rRadius <= 0.0f) return;
    const VECTOR3D dir = h / dist;
    const float ratio = std::clamp(dist / m_Settings.m_rRadius, 0.0f, 1.0f);
    const VECTOR3D n = m_vOffset.Normalized();
    const float c = dir.Dot(n);
    VECTOR3D side = n;
    float gain = m_Settings.m_rAcceleration;
    if (c > 0.3f) {
        side = VECTOR3D(-n.z, n.y, n.x);
        if (dir.Dot(side) > 0.0f) side = -side;
        gain = m_Settings.m_rAcceleration * 1.5f;
    }
    const float k = std::min(1.0f, 1.0f + c) * (1.0f - ratio);
    const VECTOR3D acceleration = side * (k * gain);
    npc->GetMovementSystem().AddNewAcceleration(acceleration, m_Settings.m_rWeight);
    if (steering::IsCheatOn(steering::s_idFlankingSteerCheat)) {
        const VECTOR3D from = self->GetWorldSpaceBSphere().center;
        g_pDebug->AddSimpleDebugPolyLine(from, from + acceleration * 4.0f, steering::Colour(255, 127, 0));
    }
}
