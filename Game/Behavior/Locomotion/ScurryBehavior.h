// ScurryBehavior: a root that makes the NPC wander about its starting place with steering and,
// every few seconds, stop and play one of its pause animations a random number of times.
#pragma once

#include "Engine/Anim/ActorSound.h"
#include "Engine/Math/VECTOR3D.h"
#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

class ScurryBehavior : public Behavior {
public:
    using Def = ScurryBehaviorDef;
    using Behavior::Behavior;
    bool HasParams() const override { return true; }
    void Start() override;
    void Start(BehaviorInit*) override { Start(); }
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    void Update() override;
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    const char* GetString() const override { return "Scurry"; }

    void AddSteeringBehaviors();

    float GetPauseTimer() const { return m_rPauseTimer; }
    const VECTOR3D& GetHome() const { return m_vHome; }
    int GetAnimIndex() const { return m_iAnimIndex; }
    int GetPlaysLeft() const { return m_iPlaysLeft; }

private:
    void Draw();

    float m_rPauseTimer = -1.0f;
    VECTOR3D m_vHome;
    int m_iAnimIndex = 0;
    int m_iPlaysLeft = 0;
    RandomIntNoRepeat m_LastIndex;
};
