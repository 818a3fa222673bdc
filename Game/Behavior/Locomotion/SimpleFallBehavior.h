// SimpleFallBehavior: lets the NPC fall: the ground constraint and the taking back of invalid
// moves are off and the movement system falls, until the NPC is near a floor it does not slide
// on; it then reports 1 at every update until its parent removes it.
#pragma once

#include "Game/Behavior/Behavior.h"

class SimpleFallBehavior : public Behavior {
public:
    using Behavior::Behavior;
    void Start() override;
    void Start(BehaviorInit*) override { Start(); }
    void Update() override;
    void End() override;
    const char* GetString() const override { return "SimpleFall"; }
};
