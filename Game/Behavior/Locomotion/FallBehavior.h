// FallBehavior: the root an NPC runs when it left the ground: a SimpleFall child, and a report
// when it lands, so that the manager brings the NPC's previous tree back.
#pragma once

#include "Game/Behavior/Behavior.h"

class FallBehavior : public Behavior {
public:
    using Behavior::Behavior;
    void Start() override;
    void Start(BehaviorInit*) override { Start(); }
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int Save(DataResource*) override { return 1; }
    int Load(Object*, DataResource*) override {
        Start();
        return 1;
    }
    const char* GetString() const override { return "Fall"; }
};
