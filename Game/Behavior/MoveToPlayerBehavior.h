// MoveToPlayerBehavior: steers the NPC straight at the hero every frame, walking or running as its
// movement animation makes it; it never finishes by itself.
#pragma once

#include "Game/Behavior/Behavior.h"

class MoveToPlayerBehavior : public Behavior {
public:
    // The length of the acceleration queued towards the hero.
    static constexpr float kPull = 4096.0f;

    using Behavior::Behavior;
    void Start() override;
    void Update() override;
    const char* GetString() const override { return "MoveToPlayer"; }
};
