// MeleeBlockBehavior: holds a block against a melee attacker for a limited time. Each blocked hit
// is cut to a share of its damage and turns the NPC to the attacker; with a block effect the hit
// also spawns it, tells the attacker, counts towards a retaliation and knocks the NPC back.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/Behavior/Combat/CombatRecords.h"
#include "Game/GeneratedFiles/Definitions.h"

struct DamageInfo;

class MeleeBlockBehavior : public Behavior {
public:
    using Def = MeleeBlockBehaviorDef;
    static constexpr int kMsgBlocked = 0x2004;

    MeleeBlockBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    int ProcessMessage(Param_Message* message) override;
    void Update() override;
    const char* GetString() const override { return "MeleeBlock"; }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override;

    void BlockReact(DamageInfo* damage);

    float GetBlockTimeLeft() const { return m_rBlockTimeLeft; }
    float GetKnockBackTime() const { return m_rKnockBackTime; }
    int GetSuccessiveBlocks() const { return m_iSuccessive; }
    float GetLastBlockTime() const { return m_rLastBlockTime; }

private:
    void PlayBlock();

    ObjectLink m_olAttacker;
    float m_rBlockTimeLeft = 0.0f;
    float m_rKnockBackTime = -1.0f;
    float m_rLastBlockTime = -1.0f;
    float m_rKnockBackDistance = 0.0f;
    int m_iSuccessive = 0;
};

// ProjectileBlockBehavior: stands behind a shield with a block animation, facing the shooter,
// until the NPC has not been shot for a while, is hurt, or a maximum time passes.
class ProjectileBlockBehavior : public Behavior {
public:
    using Def = ProjectileBlockBehaviorDef;

    ProjectileBlockBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    void Update() override;
    const char* GetString() const override { return "ProjectileBlock"; }
    void Push() override { DestroyShield(); }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override { DestroyShield(); }

    float GetHoldTime() const { return m_rHoldTime; }
    Object* GetShield() { return m_olShield.GetObject(); }

private:
    void DestroyShield();

    ObjectLink m_olShooter;
    ObjectLink m_olShield;
    float m_rHealthAtStart = 0.0f;
    float m_rStartTime = 0.0f;
    float m_rHoldTime = 0.0f;
    float m_rAbortDistance2 = 0.0f;
};
