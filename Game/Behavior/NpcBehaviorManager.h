// NpcBehaviorManager: the behaviour manager of every NPC. It makes behaviours by id, maps
// behaviour templates to ids, and finds the template a behaviour uses at its place in the tree:
// an override of the NPC's behaviour changer or template whose filter matches the ancestors, else
// the NPC template's own.
#pragma once

#include "Game/Behavior/BehaviorManager.h"

class Object;

class NpcBehaviorManager : public BehaviorManager {
public:
    // Ids of the behaviours (the "Filter" choices of every behaviour template are ids 0 to 54).
    enum EBehaviorId : int {
        kIdle = 0,
        kMoveTo = 1,
        kMovementAnim = 2,
        kArriveSteer = 3,
        kTest = 4,
        kMeleeAttack = 5,
        kMeleeCombatReposition = 6,
        kKillObject = 7,
        kKillEnemies = 8,
        kHostility = 9,
        kFaceTowards = 10,
        kLookAt = 11,
        kPlayAnim = 12,
        kHitReact = 13,
        kDeath = 14,
        kFall = 15,
        kSimpleFall = 16,
        kAttackBlocked = 17,
        kRootIdle = 18,
        kCharacterAvoidance = 19,
        kObstacleAvoidance = 20,
        kTamble = 21,
        kInitiateConversation = 22,
        kConversation = 23,
        kSimpleMoveTo = 24,
        kJump = 25,
        kScurry = 26,
        kWanderSteer = 27,
        kConstrainSteer = 28,
        kFlankingSteer = 29,
        kDormant = 30,
        kWaypoint = 31,
        kSimpleConversation = 32,
        kProjectileBlock = 33,
        kFollow = 34,
        kBeckon = 35,
        kJumpAttack = 36,
        kJumpAttackLaunch = 37,
        kJumpAttackStick = 38,
        kMoveToPlayer = 39,
        kSeparationSteer = 40,
        kCeilingFloorTransition = 41,
        kFollowPath = 42,
        kFindPath = 43,
        kTumbraneKillObject = 44,
        kMeleeBlock = 45,
        kListen = 46,
        kInvestigate = 47,
        kProjectileAttack = 48,
        kAim = 49,
        kGrevikHitReact = 50,
        kRootPlayAnim = 51,
        kSkelderKillObject = 52,
        kSkelderJumpAttackGrapple = 53,
        kSkelderThrown = 54,
        kGorvathTamble = 55,
        kRangedCombatReposition = 56,
        kShootFromPosition = 57,
        kNumBehaviorIds = 58,
    };
    // Most candidates a chain of placed behaviours offers.
    static constexpr int kMaxChain = 200;

    int ChangeRootBehaviorFromTemplate(int tmpl, BehaviorInit* init, ParamClass* params) override;
    Behavior* CreateBehavior(int id, BodyResources resources) override;
    int GetBehaviorFromTemplate(int tmpl) const override;
    int GetTemplateFromBehavior(int id, const Behavior* parent) override;
    int ConvertBehaviorID(int id) override;

    int GetNumOverrides(Object* holder, int param, bool chain) const;
    Object* GetNthOverridePiggyBack(Object* holder, int param, int n) const;
    int GetOverriddenTemplateFromBehavior(Object* holder, int param, int id, const Behavior* parent,
                                          bool piggyBack);
    bool OverrideFilterMatch(const Behavior* parent, const ParamClass& params, int* depth) const;
    int GetBehaviorFilterLength(const ParamClass& params) const;
    bool BehaviorTemplateMatch(int id, int tmpl) const { return GetBehaviorFromTemplate(tmpl) == id; }

    // The behaviour's short name by id, or null past the table.
    static const char* BehaviorName(int id);
    // The definition of the id's templates, 0 for none.
    static unsigned int BehaviorDefinition(int id);
    // Whether the factory makes a behaviour for the id.
    static bool MakesBehavior(int id);

private:
    // The first object of a chain named by the holder's parameter.
    static Object* ChainStart(Object* holder, int param);
};
