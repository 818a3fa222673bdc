// ObstacleAvoidanceBehavior: side-steps the scenery that level designers marked "Does NPC
// avoid?" lying ahead of the NPC within its look-ahead, nearest first.
#pragma once

#include "Game/Behavior/Behavior.h"
#include "Game/Behavior/Locomotion/AvoidanceSteerInit.h"
#include "Shared/Dynarray.h"

class ObstacleAvoidanceBehavior : public Behavior {
public:
    using Behavior::Behavior;
    void Start(BehaviorInit* init) override;
    void Update() override;
    void End() override;
    const char* GetString() const override { return "ObstacleAvoidance"; }

    static bool ShouldAvoid(const Object* object);
    // The objects an NPC's collision system detects lie within its sweep (3 level units, 4.5 wide),
    // short of the look-ahead's 10: the level's avoidable objects are the candidates instead,
    // gathered again when the level's objects change.
    static DynamicArray<ObjectLink, 0>& GetCandidates();
    static void ForgetCandidates();
    // An avoidable object the object manager does not hold (a test's, a tool's).
    static void AddCandidate(Object* object);

private:
    float m_rWeight = 0.0f;
};
