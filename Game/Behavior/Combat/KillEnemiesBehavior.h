// KillEnemiesBehavior: chooses the NPC's target among the hero and every NPC of the level by a
// weighted score, keeps a KillObject child fighting it, searches again periodically and gives the
// target up beyond the break-off radius. It may play a victory animation when a target dies.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/Behavior/Combat/CombatRecords.h"
#include "Game/GeneratedFiles/Definitions.h"

struct KillEnemiesInit : BehaviorInit {
    ObjectLink detectionOrigin;  // none: the owner
};

class KillEnemiesBehavior : public Behavior {
public:
    using Def = KillEnemiesBehaviorDef;
    static constexpr float kNoScore = -10000.0f;
    static constexpr float kVictoryWait = 1000.0f;

    KillEnemiesBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    void Start(BehaviorInit* init) override;
    void Start() override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    void Update() override;
    const char* GetString() const override { return "KillEnemies"; }
    void Reset() override;
    void Pop() override { m_rCountdown = 0.0f; }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override;

    // The search: the best-scoring eligible candidate becomes the target (none when none is).
    void FindTarget();
    // The candidate's score as the search computes it; `current` for the current target's visit,
    // `playerBonus` the hero being the owner's last attacker.
    float Score(Object* candidate, bool current, float distance, float cosine, float totalDamage,
                int playerBonus);
    bool IsEnemyTeam(int team) const;
    bool IsFriendTeam(int team) const;
    bool IsTarget(const Object* object) const;
    // Whether the owner perceives the candidate; `distance` and `cosine` come out when it gets that
    // far.
    bool IsTargetDetectable(Object* candidate, float& distance, float& cosine);

    Object* GetTarget() { return m_olTarget.GetObject(); }
    float GetCountdown() const { return m_rCountdown; }
    float GetTargetingRadius() const { return m_rTargetingRadius; }
    float GetViewCosine() const { return m_rViewCosine; }
    bool TakenWithoutDetection() const { return m_fListedWithoutDetection != 0; }

private:
    void LoadParams();
    void StartSearch(Object* origin);
    void FightTarget(bool replace);

    ObjectLink m_olTarget;
    ObjectLink m_olOrigin;
    float m_rCountdown = 0.0f;
    float m_rReEvaluationTime = 2.0f;
    float m_rTargetingRadius = 0.0f;
    float m_rBreakOffRadius2 = 0.0f;
    float m_rViewCosine = 0.0f;
    float m_rTargetPriority = 0.0f;
    float m_rCurrentWeight = 1.0f;
    float m_rFacingWeight = 1.0f;
    float m_rDangerWeight = 1.0f;
    float m_rConditionWeight = 1.0f;
    float m_rDamageWeight = 1.0f;
    float m_rDistanceWeight = 1.0f;
    float m_rAttackersWeight = 1.0f;
    float m_rTargetingWeight = 1.0f;
    int m_fDetectionRequired = 0;
    float m_rDamageTime = 10.0f;
    int m_fListedWithoutDetection = 0;
};
