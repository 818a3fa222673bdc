// ProjectileAttackBehavior: one ranged attack on a target. It picks an attack whose range holds
// the distance, checks that the target can be seen, plays the ready animation while an Aim child
// pitches the NPC onto the target, looks again, and plays the attack, whose events draw and
// launch projectiles, as many times as the attack repeats. Its static helpers give the ranges of
// a template's attacks, with which the fighting behaviour chooses between melee and range.
#pragma once

#include "Engine/Math/RotMat.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/Behavior/Combat/CombatRecords.h"
#include "Game/GeneratedFiles/Definitions.h"

class Npc;
struct AimInit;

class ProjectileAttackBehavior : public Behavior {
public:
    using Def = ProjectileAttackBehaviorDef;
    static constexpr int kMsgFire = 102;
    static constexpr int kMsgAttach = 111;
    enum EState : int { kAiming = 0, kFiring = 1 };

    ProjectileAttackBehavior(int id, BodyResources resources, BehaviorManager* manager);
    ~ProjectileAttackBehavior() override;

    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int ProcessMessage(Param_Message* message) override;
    void Update() override;
    const char* GetString() const override { return "ProjectileAttack"; }
    void Pop() override { SendToParent(kFinished, nullptr); }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override;

    static float GetMaximumAttackRadius(int behaviorTemplate);
    static float GetRandomAttackRadius(int behaviorTemplate);
    static void GetAttackRadiusExtremes(int behaviorTemplate, float& minimum, float& maximum);

    int FindRandomAttackTemplateInRange();
    bool CanSeeTarget();

    int GetAttack() const { return m_iAttack; }
    int GetShots() const { return m_iShots; }
    int GetState() const { return m_iState; }
    const VECTOR3D& GetAimedPoint() const { return m_vAimed; }
    int GetDrawnChannel() const { return m_iDrawnChannel; }

private:
    Npc* GetNpc() const;
    void InitState();
    void Ready();
    void Fire();
    void RemoveAmmo();
    void FreeAim();

    int m_iAttack = -1;
    ObjectLink m_olTarget;
    RotMat m_AimRotation;
    AimInit* m_pAim = nullptr;
    int m_iShots = 0;
    float m_rShotDelay = 0.0f;
    int m_iState = kAiming;
    VECTOR3D m_vAimed;
    int m_iDrawnChannel = -1;
    int m_iAmmoChannel = -1;
};
