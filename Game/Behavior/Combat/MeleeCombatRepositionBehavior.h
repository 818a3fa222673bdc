// MeleeCombatRepositionBehavior: brings the NPC into melee range. It claims one of the target's
// melee attack positions, runs there with flanking steering, runs again when the claimed slot
// changes, and reports success once the NPC may strike.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/Behavior/Combat/CombatRecords.h"
#include "Game/GeneratedFiles/Definitions.h"

class Npc;

class MeleeCombatRepositionBehavior : public Behavior {
public:
    using Def = MeleeCombatRepositionBehaviorDef;
    static constexpr float kNoVerticalLimit = 100000.0f * 2048.0f;

    MeleeCombatRepositionBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    void Update() override;
    const char* GetString() const override { return "MeleeCombatReposition"; }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;

    bool ShouldTryAttack();
    float GetTotalAttackRadius();
    bool ShouldGoToMeleeAttackPosition();
    void HandleMeleeAttackPosition(bool starting);
    void StartMoveToAttackPosition(const VECTOR3D& offset, float closeEnough);

    int GetAttackPositionIndex() const { return m_iPosition; }
    float GetVerticalLimit() const { return m_rVerticalLimit; }

    static int s_idMeleeCombatRepositionNPCCheat;

private:
    Npc* GetNpc() const;
    bool TargetDead();

    ObjectLink m_olTarget;
    float m_rAttackRadius = 0.0f;
    float m_rVerticalLimit = kNoVerticalLimit;
    int m_iPosition = -1;
    VECTOR3D m_vPosition;
    float m_rDistance2 = 0.0f;
    int m_fStayUntilArrival = 0;
    int m_iEndSurface = 0;
};
