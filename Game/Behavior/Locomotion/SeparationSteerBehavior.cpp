#include "Game/Behavior/Locomotion/SeparationSteerBehavior.h"

#include <algorithm>
#include <cmath>

#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Npc/Npc.h"

bool steering::IsLivingCharacter(const Object* object) {
    const DamageableQFLObject* d = DamageableQFLObject::Get(object);
    return d && (d->IsInvulnerable() || d->GetHealth() > 0.0f);
}

void SeparationSteerBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<AvoidanceSteerInit*>(init);
    m_rWeight = r->m_rWeight;
    m_olIgnore = r->m_olIgnore;
}

void SeparationSteerBehavior::Update() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    Object* self = npc->GetEngineObject();
    const float ownRadius = Npc::GetColliderRadius(self);
    const BoundingSphere& own = self->GetWorldSpaceBSphere();
    const VECTOR3D centre = own.center;
    const float reachY = 4.0f * own.radius;
    const Object* ignore = m_olIgnore.GetObject();
    VECTOR3D sum;
    float strongest = 0.0f;
    NPCArray& list = g_QFLGlobals.m_NPCList;
    for (int i = 0; i < list.Count(); ++i) {
        Object* other = list.Get(i);
        if (!other || other == self || other == ignore || !steering::IsLivingCharacter(other)) continue;
        VECTOR3D d = other->GetWorldSpaceBSphere().center - centre;
        if (std::fabs(d.y) > reachY) continue;
        d.y = 0.0f;
        const float both = ownRadius + Npc::GetColliderRadius(other);
        const float d2 = d.Mag2();
        if (d2 > 36.0f * both * both) continue;
        const float dist = std::sqrt(d2);
        // 1 while the two overlap, falling with distance (and 1 for two bodies of no size at one point).
        const float s = dist <= both ? 1.0f : both / dist;
        if (dist > 0.0f) {
            sum -= d / dist * s;
        } else {
            // Two at one point: apart along a fixed direction, or they never separate.
            sum -= VECTOR3D::vUnitAxisX * s;
        }
        strongest = std::max(strongest, s);
    }
    if (sum.Mag2() < steering::kFltMin) return;
    const VECTOR3D acceleration = sum.Normalized() * (strongest * 40960.0f);
    npc->GetMovementSystem().AddNewAcceleration(acceleration, m_rWeight);
    steering::ShowAcceleration(self, acceleration, steering::Colour(255, 0, 0));
}
