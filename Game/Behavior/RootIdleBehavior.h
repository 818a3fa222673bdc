// RootIdleBehavior: the root that makes an NPC stand idle: one Idle child, and the NPC left out of
// the detect pass while this is the running root.
#pragma once

#include "Game/Behavior/Behavior.h"

class RootIdleBehavior : public Behavior {
public:
    RootIdleBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    void Start() override;
    void Start(BehaviorInit*) override { Start(); }
    void End() override;
    void Push() override;
    void Pop() override;
    int Save(DataResource*) override { return 1; }
    int Load(Object*, DataResource*) override;
    const char* GetString() const override { return "RootIdle"; }
};
