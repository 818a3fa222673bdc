// MeleeAttackBehavior: one melee attack on a target. It may turn the NPC to the target first, picks
// an attack of its list whose range suits the distances, warns the target, plays the attack, arms
// and disarms the NPC's weapon on the animation's events, answers being blocked, and refuses hit
// reactions during an attack that may not be interrupted. Its static helpers tell the fighting
// behaviour whether any attack is in range and how close to come.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

class Npc;

struct MeleeAttackInit : BehaviorInit {
    ObjectLink target;
    int attack = -1;        // an "Attack" template; -1: one in range
    int counterAttack = 0;  // non-zero while answering a block
};

class MeleeAttackBehavior : public Behavior {
public:
    using Def = MeleeAttackBehaviorDef;
    // The message a melee attack sends its target as it starts: the attacker and the attack.
    struct AttackStartingMsg : GameMessage {
        ObjectLink attacker;
        unsigned short pad = 0;
        int attack = -1;
    };
    static constexpr int kMsgBlocked = 0x2004;
    static constexpr int kMsgArm = 100;
    static constexpr int kMsgDisarm = 101;
    // Longest turn towards the target before the attack gives up.
    static constexpr float kMaxFacingTime = 2.0f;
    // Slowest playback an attack's random spread may leave.
    static constexpr float kMinAnimSpeed = 0.05f;

    MeleeAttackBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int ProcessMessage(Param_Message* message) override;
    void Update() override;
    const char* GetString() const override { return "MeleeAttack"; }
    void Pop() override { SendToParent(kFinished, nullptr); }
    void Push() override { DisarmAll(); }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override { DisarmAll(); }

    static bool IsInRange(int behaviorTemplate, float horizontal, float vertical);
    static float GetRandomAttackRadius(int behaviorTemplate, float& verticalRange);
    static void Prefetch(int behaviorTemplate);
    int FindRandomAttackTemplateInRange();
    void StartAttack();

    int GetAttack() const { return m_iAttack; }
    int GetCounterAttack() const { return m_iCounterAttack; }
    Object* GetTarget() { return m_olTarget.GetObject(); }
    int GetArmedChannel() const { return m_iArmedChannel; }

private:
    Npc* GetNpc() const;
    void DisarmAll();

    int m_iAttack = -1;
    int m_iCounterAttack = 0;
    ObjectLink m_olTarget;
    float m_rFacingTime = -1.0f;
    int m_iArmedChannel = -1;
};
