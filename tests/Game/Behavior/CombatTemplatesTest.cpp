// The registry's rows of the fighting behaviours' templates (target choice, the fight, blocks,
// melee and projectile attacks, repositioning, shooting from a position), key, label and default,
// against the designers' tables.
#include <gtest/gtest.h>

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Shared/ObjParams.h"
#include "support/DefinitionTable.h"

namespace {
namespace combattemplatestest_cpp {

using testsupport::ParamRow;

using KE = KillEnemiesBehaviorDef;
using KO = KillObjectBehaviorDef;
using MB = MeleeBlockBehaviorDef;
using PB = ProjectileBlockBehaviorDef;
using MA = MeleeAttackBehaviorDef;
using MR = MeleeCombatRepositionBehaviorDef;
using PA = ProjectileAttackBehaviorDef;
using RR = RangedCombatRepositionBehaviorDef;
using SP = ShootFromPositionBehaviorDef;
using NR = NPCRetaliationDef;

constexpr ParamRow kRows[] = {
    {KE::kClassId, 1, "TargetPriority", "Preference For Targeting Teams VS Targets (-1.0 - 1.0)", 'f', 0},
    {KE::kClassId, 2, "EnemyTeamList", "Enemy Teams", '-', 0},
    {KE::kClassId, 3, "TargetList", "Individual Targets", '-', 0},
    {KE::kClassId, 4, "FriendlyTeamList", "Friendly Teams", '-', 0},
    {KE::kClassId, 5, "UseDetection", "Detect Objects Instantly In Target List", 'i', 1},
    {KE::kClassId, 6, "DetectRadius", "Targeting Radius (lu)", 'f', 20},
    {KE::kClassId, 7, "BreakOffRadius", "Break Off Radius (lu)", 'f', 25},
    {KE::kClassId, 8, "ViewAngle", "Line Of Sight Viewing Angle (degrees)", 'f', 90},
    {KE::kClassId, 9, "ReEvaluationTime", "Time To ReEvaluate Target Selection (sec -1.0 = never)", 'f', 2},
    {KE::kClassId, 10, "DamageTime", "Time To Evaluate Damage Done (sec)", 'f', 10},
    {KE::kClassId, 11, "DistanceWeight", "Closer Targets Preference (-1.0 - 1.0)", 'f', 1},
    {KE::kClassId, 12, "CurrentTargetWeight", "Current Target Preference (-1.0 - 1.0)", 'f', 1},
    {KE::kClassId, 13, "FacingWeight", "Preference To Targets In Front Of Me (-1.0 - 1.0)", 'f', 1},
    {KE::kClassId, 14, "DangerWeight", "Preference To Attack Dangerous Targets (-1.0 - 1.0)", 'f', 1},
    {KE::kClassId, 15, "ConditionWeight", "Healthy Targets Preference (-1.0 - 1.0)", 'f', 1},
    {KE::kClassId, 16, "AttackersWeight", "Attacking Targets Being Attacked Preference (-1.0 - 1.0)", 'f', 1},
    {KE::kClassId, 17, "DamageWeight", "Preference To Targets Who Hurt Me (-1.0 - 1.0)", 'f', 1},
    {KE::kClassId, 18, "TargetingWeight", "Preference To Targets Targeting Me (-1.0 - 1.0) ", 'f', 1},
    {KE::kClassId, 19, "VictoryChance", "Percentage Chance To Play Victory Animation (0-100)", 'i', 30},
    {KE::kClassId, 20, "VictoryAnim", "Random Animation To Play On Victory", '-', 0},
    {HostilityBehaviorDef::kClassId, 1, "SeeYouSounds", "I See You Sounds", '-', 0},
    {KO::kClassId, 1, "PauseTimeMin", "Pause Time Min (s)", 'f', 0.3f},
    {KO::kClassId, 2, "PauseTimeMax", "Pause Time Max (s)", 'f', 1.0f},
    {KO::kClassId, 3, "ShotsToTriggerProjectileBlock", nullptr, 'f', 3},
    {KO::kClassId, 4, "ShotTimeToTriggerProjectileBlock", nullptr, 'f', 4},
    {KO::kClassId, 5, "MinimumDamageToTriggerProjectileBlock", nullptr, 'f', 0},
    {KO::kClassId, 6, "ProjectileBlockChance", "Projectile Block Chance (%)", 'f', 100},
    {KO::kClassId, 7, "DelayBetweenProjectileBlock", "Minimum Delay Between Projectile Blocks (s)", 'f', 10},
    {KO::kClassId, 8, "BaseBlockPercentage", "Blocking Percentage (%)", 'f', 50},
    {KO::kClassId, 9, "BaseBlockDistance", "Blocking Max Distance (lu)", 'f', 3},
    {KO::kClassId, 10, "BaseBlockAngle", "Block When Attacker is Within Angle (+/- degs)", 'f', 45},
    {KO::kClassId, 11, "SpecialBlockList", nullptr, '-', 0},
    {KO::kClassId, 12, "ProjectileReadyAnim", nullptr, '-', 0},
    {KO::kClassId, 13, "ProjectilePauseTimeMin", nullptr, 'f', 0.3f},
    {KO::kClassId, 14, "ProjectilePauseTimeMax", nullptr, 'f', 1.0f},
    // Melee and projectile blocking, and the retaliations after blocks.
    {MB::kClassId, 1, "BlockDamagePercent", "Percent of Damage to Take (%)", 'f', 20},
    {MB::kClassId, 2, "MaxMeleeBlockTime", "Maximum Block Time (s)", 'f', 1},
    {MB::kClassId, 3, "BlockEffectGenerator", nullptr, '-', 0},
    {MB::kClassId, 4, "MeleeBlockRetaliationList", "List of Retaliations", '-', 0},
    {MB::kClassId, 5, "MaxSuccessiveBlockTime", "Successive Block Max Time (sec)", 'f', 2},
    {MB::kClassId, 6, "MeleeBlockAnim", "Block Animation", '-', 0},
    {NR::kClassId, 0, "NumSuccessiveHits", "Number of Successive Blocks", 'i', 2},
    {NR::kClassId, 1, "RetaliateChance", "Chance to Retaliate (%)", 'f', 50},
    {NR::kClassId, 2, "RetaliateAttack", "Attack", '-', 0},
    {PB::kClassId, 1, "BlockShieldObject", nullptr, '-', 0},
    {PB::kClassId, 2, "BlockShieldObjectChannel", nullptr, 'i', -1},
    {PB::kClassId, 3, "TimeBetweenBeingShotMin", "Min Time Not Being Shot To Stop Blocking (s)", 'f', 1},
    {PB::kClassId, 4, "TimeBetweenBeingShotMax", "Max Time Not Being Shot To Stop Blocking (s)", 'f', 1},
    {PB::kClassId, 5, "MaxBlockTime", "Maximum Block Time (s) (0 = Infinite)", 'f', 0},
    {PB::kClassId, 6, "OrientTowardsShooter", "Orient Toward Shooter?", 'i', 1},
    {PB::kClassId, 7, "AbortWhenShooterIsCloserThan", "Abort When Shooter This Close (lu)", 'f', 0},
    {PB::kClassId, 8, "BlockAnim", "Block Animation", '-', 0},
    // Melee attack and repositioning.
    {MA::kClassId, 1, "Attacks", nullptr, '-', 0},
    {MA::kClassId, 2, "UseFacing", nullptr, 'i', 1},
    {MA::kClassId, 3, "AttackBlockedAnim", nullptr, '-', 0},
    {MA::kClassId, 4, "AttackBlockedTransTime", nullptr, 'f', 0.3f},
    {MR::kClassId, 1, "CloseEnough", nullptr, 'f', 0.25f},
    {MR::kClassId, 2, "FlankingWeighting", nullptr, 'f', 20},
    {MR::kClassId, 3, "FlankingRadius", nullptr, 'f', 10},
    {MR::kClassId, 4, "FlankingAcceleration", nullptr, 'f', 5},
    {MR::kClassId, 5, "RearFlankingAcceleration", nullptr, 'f', 7.5f},
    // The projectile attack.
    {PA::kClassId, 1, "Attacks", nullptr, '-', 0},
    {PA::kClassId, 2, "SimpleAttack", "Use Aiming?", 'i', 1},
    {PA::kClassId, 3, "NPCPitchAestheticMin", nullptr, 'f', -45},
    {PA::kClassId, 4, "NPCPitchAestheticMax", nullptr, 'f', 45},
    {PA::kClassId, 5, "NPCPitchFireMin", nullptr, 'f', -45},
    {PA::kClassId, 6, "NPCPitchFireMax", nullptr, 'f', 45},
    {PA::kClassId, 7, "PitchChannels", nullptr, '-', 0},
    {PA::kClassId, 8, "PitchLevels", nullptr, 'i', 1},
    {PA::kClassId, 9, "AimChannel", nullptr, 'i', -1},
    // Ranged repositioning and shooting from a position.
    {RR::kClassId, 0, "TimeBetweenShootMin", "Minimum time between shooting while moving (s)", 'f', 1},
    {RR::kClassId, 1, "TimeBetweenShootMax", nullptr, 'f', 3},
    {RR::kClassId, 2, "PositionDistMax", "Maximum RangedTargetingPosition Distance (lu)", 'f', 30},
    {RR::kClassId, 3, "WeightTargetDist", nullptr, 'f', 1},
    {RR::kClassId, 4, "WeightSelfDist", nullptr, 'f', 1},
    {RR::kClassId, 5, "AimChannel", nullptr, 'i', -1},
    {SP::kClassId, 0, "TimeoutMin", "Minimum time before giving up position (s)", 'f', 10},
    {SP::kClassId, 1, "TimeoutMax", nullptr, 'f', 20},
    {SP::kClassId, 2, "TargetingThreshMin",
     "Minimum time threshold for giving up position after being target", 'f', 1},
    {SP::kClassId, 3, "TargetingThreshMax", nullptr, 'f', 3},
    {SP::kClassId, 4, "AttackThresh", "Number of attacks to receive to give up position", 'i', 3},
    {SP::kClassId, 5, "AttackThreshTime", "Time limit for giving up position due to attacks (s)", 'f', 5},
    {SP::kClassId, 6, "AttackThreshDamage", "Minimum damage to consider attack for giving up position", 'i',
     5},
    {SP::kClassId, 7, "DamageThresh", nullptr, 'f', 10},
};

TEST(CombatTemplates, EveryRowMatchesTheDesignersTables) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
    EXPECT_STREQ(GetObjParam(FindObjectDefinition(KE::kClassId), KE::UseDetection)->pszChoices, "No,Yes");
}

}  // namespace combattemplatestest_cpp
}  // namespace
