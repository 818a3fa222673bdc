// CeilingFloorTransitionBehavior: takes a ceiling-walking NPC from the floor up to the ceiling or
// down to the floor: launch animation, the flight (a jump up without gravity, or a fall) with its
// looping animation, the landing animation and the switch of the walking surface.
#pragma once

#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

struct CeilingFloorTransitionInit : BehaviorInit {
    int m_fToCeiling = 0;  // 1 from the floor to the ceiling, 0 back down
};

class CeilingFloorTransitionBehavior : public Behavior {
public:
    using Def = CeilingFloorTransitionBehaviorDef;
    using Behavior::Behavior;
    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    void Update() override;
    void End() override;
    const char* GetString() const override { return "CeilingFloorTransition"; }

    bool IsLaunched() const { return m_fLaunched != 0; }
    bool IsLanded() const { return m_fLanded != 0; }

private:
    void PlayAnim(int param, unsigned int flags);

    int m_fLaunched = 0;
    int m_fLanded = 0;
    int m_fToCeiling = 0;
    int m_fPushed = 0;
    float m_rFlightTime = 0.0f;
};
