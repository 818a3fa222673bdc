// HitReactBehavior: an NPC's full-body reaction to a hit, run as a root over the interrupted tree.
// Either one impact animation, or a knock-down: impact, perhaps a fall, landing, lying stunned and
// standing up. While it runs it answers whether a new reaction may replace it and whether the NPC
// lies on the ground.
#pragma once

#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Npc/HitReactionParams.h"
#include "Shared/DataTypes.h"

class Npc;

class HitReactBehavior : public Behavior {
public:
    using Def = HitReactBehaviorDef;
    enum EMode : int {
        kImpact = 0,
        kLanding = 1,
        kOnGround = 2,
        kGetUp = 3,
        kStartFalling = 8,
        kLoopFalling = 9,
        kOnGroundHitReact = 11,
    };
    // The fall notice adds to the downward speed (world units per second).
    static constexpr float kFallKick = 8100.0f;

    HitReactBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    void Start() override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int ProcessMessage(Param_Message* message) override;
    void Update() override;
    const char* GetString() const override { return "HitReact"; }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override;

    const char* GetMode() const;
    int GetModeValue() const { return m_iMode; }
    float GetStunTime() const { return m_rStunTime; }
    static bool ShouldIntercept(float threshold, EHitReactInterruptModes mode, float strength) {
        return HitReactionParams::ShouldIntercept(threshold, mode, strength);
    }

private:
    // The PlayAnim child with the phase's animation; flags 2 with `extra`.
    void Play(DataUnitID anim, unsigned int extra);
    // The animation of a knock-down phase, by its parameter.
    DataUnitID Anim(int param) const;
    bool IsKnockDown() const { return Anim(Def::HitReactLandAnim) != 0; }
    // Answers sub-code 1 (a new reaction) or 5 (a strength): 1 when this reaction takes the hit.
    int Absorbs(float strength, bool mayChangePhase);
    void SetGroundConstraint(bool on);

    int m_iMode = kGetUp;
    float m_rStunTime = 0.0f;
};
