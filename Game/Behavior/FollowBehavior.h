// FollowBehavior: an NPC that keeps company with another character. It waits near its target,
// idling or ready to fight, searches a path to it once or twice a second, runs to it along the
// movement graph once that path has grown too long, beckons when it cannot reach it, steps out of
// its way when the target walks at it, and gives up when the target gets too far away.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Nav/MoveNode.h"

class FollowBehavior : public Behavior {
public:
    using Def = FollowBehaviorDef;
    enum EFlag : unsigned int {
        kWaiting = 0x1,      // the waiting child (Idle or Hostility) exists
        kBeckoning = 0x2,    // a Beckon child exists
        kApproachDue = 0x4,  // the last path found was long enough to set off
        kBeckonEnds = 0x8,   // no gesture is playing: the Beckon child may end
        kSideStep = 0x10,    // stepping out of the target's way
    };
    // Where a follower steps aside: within 2 level units of a target walking at it.
    static constexpr float kSideStepDist2 = 16777216.0f;

    using Behavior::Behavior;
    void Start() override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    void Update() override;
    const char* GetString() const override { return "Follow"; }
    void PostAdd() override {}
    void Pop() override;
    void Push() override;
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override;

    void AddWaitingBehavior();
    void RemoveWaitingBehavior();
    bool CheckPathLength(float limit);

    unsigned int GetFlags() const { return m_dwFlags; }
    Object* GetTarget() { return m_olTarget.GetObject(); }
    float GetApproachDist() const { return m_rApproachDist; }
    float GetPathTimer() const { return m_rPathTimer; }

private:
    int WaitingChild() const;
    void ReadTarget();
    float BreakOffDist2() const;
    VECTOR3D TargetMotion(Object* target) const;
    void StartBeckon();

    ObjectLink m_olTarget;
    float m_rApproachDist = 0.0f;
    float m_rBreakOffDist2 = 0.0f;
    unsigned int m_dwFlags = 0;
    float m_rPathTimer = -1.0f;
    PathList m_daPath;
    float m_rSideStepTime = -1.0f;
};
