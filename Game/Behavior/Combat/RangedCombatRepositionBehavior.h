// The ranged fighter's two nodes. RangedCombatRepositionBehavior walks to the best free ranged
// targeting position and stops to shoot at random intervals on the way; without a position it
// closes on the target and shoots from attack range with pauses. ShootFromPositionBehavior holds
// a reached position and shoots from it until a timeout, failures, hits or being aimed at make
// the NPC give it up.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/Behavior/Combat/CombatRecords.h"
#include "Game/GeneratedFiles/Definitions.h"

class Npc;

class RangedCombatRepositionBehavior : public Behavior {
public:
    using Def = RangedCombatRepositionBehaviorDef;
    static constexpr float kPositionArrival = 2048.0f;

    RangedCombatRepositionBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    void Update() override;
    const char* GetString() const override { return "RangedCombatReposition"; }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override;

    void FindBestPosition();
    void StartMoving();

    Object* GetPosition() { return m_olPosition.GetObject(); }
    float GetShotTimer() const { return m_rShotTimer; }
    float GetMinRadius() const { return m_rMinRadius; }
    float GetMaxRadius() const { return m_rMaxRadius; }
    // The arrival radius of the last MoveTo this behaviour started.
    float GetLastArrivalRadius() const { return m_rLastArrival; }

private:
    Npc* GetNpc() const;
    float DrawShotTimer();
    void Attack(bool replaceAll);

    ObjectLink m_olPosition;
    ObjectLink m_olTarget;
    float m_rShotTimer = -1.0f;
    float m_rMinRadius = 0.0f;
    float m_rMaxRadius = 0.0f;
    unsigned int m_uiEndSurface = 0;
    float m_rPauseMin = 0.0f;
    float m_rPauseMax = 0.0f;
    DataUnitID m_idReadyAnim = 0;
    float m_rLastArrival = 0.0f;
};

class ShootFromPositionBehavior : public Behavior {
public:
    using Def = ShootFromPositionBehaviorDef;

    ShootFromPositionBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int ProcessMessage(Param_Message* message) override;
    void Update() override;
    const char* GetString() const override { return "ShootFromPosition"; }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override;

    float GetTimeout() const { return m_rTimeout; }
    float GetPauseTimer() const { return m_rPause; }
    int GetFailures() const { return m_iFailures; }
    float GetTargetingTimer() const { return m_rTargeting; }

private:
    Npc* GetNpc() const;
    void GiveUp();
    void Attack();

    float m_rTimeout = 0.0f;
    float m_rPause = -1.0f;
    float m_rPauseMin = 0.0f;
    float m_rPauseMax = 0.0f;
    float m_rTargeting = 0.0f;
    float m_rTargetingThreshold = 0.0f;
    int m_iFailures = 0;
    ObjectLink m_olTarget;
    DataUnitID m_idReadyAnim = 0;
    ObjectLink m_olPosition;
    int m_fGivenUp = 0;
};
