// GrevikHitReactBehavior: a wight's answer to a heavy hit. It sinks into the ground with its dive
// animation, waits below, comes up at one of the objects it is linked to (where it went down when it
// has none) with its emerge animation, and hands the creature back to its old tree.
#pragma once

#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

class Npc;

class GrevikHitReactBehavior : public Behavior {
public:
    using Def = GrevikHitReactBehaviorDef;
    enum EMode : int { kEmerging = 0, kDiving = 1 };

    using Behavior::Behavior;
    void Start() override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    void Update() override;
    const char* GetString() const override { return "GrevikHitReact"; }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override;

    int GetMode() const { return m_iMode; }
    float GetTimer() const { return m_rTimer; }
    float GetStartY() const { return m_rStartY; }

private:
    Npc* Owner() const;
    void Play(int animParam);
    void Spawn(int effectParam, float raise);
    void Emerge();

    int m_iMode = kDiving;
    float m_rTimer = -1.0f;
    float m_rStartY = 0.0f;
};
