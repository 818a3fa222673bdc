// LookAtBehavior: points the NPC's head at an object or a point through its gaze system and, when
// asked, turns the body with a FaceTowards child whenever the head cannot reach the point.
#pragma once

#include "Game/Behavior/Behavior.h"
#include "Game/Behavior/Combat/CombatRecords.h"
#include "Game/GeneratedFiles/Definitions.h"

class LookAtBehavior : public Behavior {
public:
    using Def = LookAtBehaviorDef;
    static constexpr float kDefaultHeightPercentage = 80.0f;

    using Behavior::Behavior;
    bool HasParams() const override { return true; }
    // The record is a LookAtInit: its flag word turns the body.
    void Start(BehaviorInit* init) override;
    void Update() override;
    void End() override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    const char* GetString() const override { return "LookAt"; }

    bool IsTurning() const { return m_fTurning != 0; }

private:
    int m_fTurnBody = 0;
    int m_fTurning = 0;
};
