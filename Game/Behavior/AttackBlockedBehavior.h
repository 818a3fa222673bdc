// AttackBlockedBehavior: a behaviour that refuses at once. A designer overrides a child behaviour
// with it to keep an NPC from ever starting that child (an attack, most often).
#pragma once

#include "Game/Behavior/Behavior.h"

class AttackBlockedBehavior : public Behavior {
public:
    AttackBlockedBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}
    const char* GetString() const override;
};
