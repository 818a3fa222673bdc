// KillObjectBehavior: fights one target until it is dead. It runs the attack cycle as its child
// (melee: reposition, attack, pause; ranged: reposition, shoot from a position), keeps the NPC's
// gaze on the target, and breaks the cycle for a melee or projectile block when one is called for.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/Behavior/Combat/CombatRecords.h"
#include "Game/GeneratedFiles/Definitions.h"

class Npc;

class KillObjectBehavior : public Behavior {
public:
    using Def = KillObjectBehaviorDef;
    static constexpr float kNoPause = -3.40282347e38f;
    KillObjectBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int ProcessMessage(Param_Message* message) override;
    void Update() override;
    const char* GetString() const override { return "KillObject"; }
    void Pop() override;
    void Push() override;
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override;

    virtual void PerformNPCSpecificInitialization() {}
    virtual int PerformNPCSpecificActions() { return 0; }
    virtual void ResetDelayTimer() {}
    virtual float GetCeilingAttackChance() { return 0.0f; }

    void ChooseAppropriateAttackBehavior();
    void ChooseAppropriateMeleeAttackBehavior();
    void ChooseAppropriateProjectileAttackBehavior();
    bool IsProjectileAttacker();
    bool IsMeleeAttacker() const;
    bool TargetIsInMeleeAttackRange();
    bool TargetIsInProjectileAttackRange();
    float GetMaximumProjectileAttackRadiusForCurrentTarget();
    float GetRandomProjectileAttackRadius();
    float GetRandomMeleeAttackRadius(bool ceiling, float& vertical);
    bool MaybeBlock(Object* attacker, int attack);
    bool ShouldBlockProjectiles(ObjectLink& shooter);
    void RemoveNonEssentialChildren();
    void PrefetchCombatAnimations();
    void EndIdle();

    Object* GetTarget() { return m_olTarget.GetObject(); }
    float GetPauseLeft() const { return m_rPauseLeft; }
    float GetLastProjectileBlockEnd() const { return m_rLastProjectileBlock; }
    float GetBlockCarryTime() const { return m_rBlockCarryTime; }
    int GetBlockCarryCount() const { return m_iBlockCarryCount; }

private:
    Npc* GetNpc() const;
    void TakeHolds();
    void ReleaseHolds();
    int Template(int id) const;
    void StartRangedReposition(int replacedChild);

    ObjectLink m_olTarget;
    float m_rPauseLeft = kNoPause;
    float m_rLastProjectileBlock = 0.0f;
    float m_rSpare = 0.0f;
    float m_rBlockCarryTime = -1.0f;
    int m_iBlockCarryCount = 0;
    int m_fHolds = 0;           // the always-run and -detect holds are taken
    int m_fCountsAttacker = 0;  // this fight raised the target's attacker count
};
