// MovementAnimBehavior: keeps the NPC's ready, walk and run animations in step with what its
// movement system does: the walk-run thresholds from the run animation's speed, the clip of the
// movement state, the stride phase carried across a walk-run switch, and the play speed matched to
// the ground speed.
#pragma once

#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

class MovementAnimBehavior : public Behavior {
public:
    using Def = MovementAnimBehaviorDef;
    using Behavior::Behavior;
    bool HasParams() const override { return true; }
    void Start() override { Reset(); }
    void Start(BehaviorInit*) override { Reset(); }
    void Update() override;
    void Reset() override;
    const char* GetString() const override { return "MovementAnim"; }

    int GetLastState() const { return m_iLastState; }

private:
    int m_iLastState = -1;
};
