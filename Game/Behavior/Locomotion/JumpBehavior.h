// JumpBehavior: a root that makes the NPC jump: take-off animation, a launch with a forward and
// upward speed, the in-air animation and the fall, and the landing animation; it reports 1 when
// the landing is over.
#pragma once

#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

class JumpBehavior : public Behavior {
public:
    using Def = JumpBehaviorDef;
    enum EPhase : int { kTakingOff = 0, kInAir = 1, kLanding = 2 };

    using Behavior::Behavior;
    bool HasParams() const override { return true; }
    void Start() override;
    void Start(BehaviorInit*) override { Start(); }
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int ProcessMessage(Param_Message* message) override;
    void End() override;
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    const char* GetString() const override { return "Jump"; }

    static void PrefetchAnims(int tmpl);
    int GetPhase() const { return m_iPhase; }

private:
    void Hold(bool on);
    void PlayAnim(int param, unsigned int flags);
    void Launch();

    int m_iPhase = kTakingOff;
    int m_fHolding = 0;
};
