// AvoidanceSteerInit: the start record of the separation, character-avoidance and
// obstacle-avoidance steering: the weight and the object left out (the one the NPC heads for).
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/Npc/NpcBehaviorControl.h"

struct AvoidanceSteerInit : BehaviorInit {
    float m_rWeight = 0.0f;
    ObjectLink m_olIgnore;
};

namespace steering {
// A damageable object that is invulnerable or has health left.
bool IsLivingCharacter(const Object* object);
}  // namespace steering
