// The registry's rows of the hit-reaction, death, idle, root play-animation, behaviour changer and
// part cap templates, key, label and default, against the designers' tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Shared/ObjParams.h"

namespace {
namespace behaviortemplatestest_cpp {

struct ParamRow {
    unsigned int classId;
    int index;
    const char* key;
    const char* label;
    char kind;  // 'f' a float default, 'i' an integer or choice default, '-' none
    float value;
};

constexpr ParamRow kRows[] = {
    {HitReactBehaviorDef::kClassId, 0, "Filter", "Active when a child of all these", '-', 0},
    {HitReactBehaviorDef::kClassId, 1, "SpecialHitReactionTemplate", "Special Hit Reaction Type", '-', 0},
    {HitReactBehaviorDef::kClassId, 2, "Threshold", "Threshold", 'f', 1},
    {HitReactBehaviorDef::kClassId, 3, "MaxThreshold", "Max Threshold (-1=next template)", 'f', -1},
    {HitReactBehaviorDef::kClassId, 4, "Interrupt", "Interrupt", 'i', 1},
    {HitReactBehaviorDef::kClassId, 5, "HitReactAnim", "Hit React animation", '-', 0},
    {HitReactBehaviorDef::kClassId, 6, "Channel", "UB Channel (Light/Medium Hitreact)", 'i', -1},
    {HitReactBehaviorDef::kClassId, 7, "SectorDefChannel", "Sector Definition Channel", 'i', -1},
    {HitReactBehaviorDef::kClassId, 8, "LeftSectorHitReactAnim", "Left Sector HitReact Anim", '-', 0},
    {HitReactBehaviorDef::kClassId, 9, "RightSectorHitReactAnim", "Right Sector HitReact Anim", '-', 0},
    {HitReactBehaviorDef::kClassId, 10, "MinSlowDown", "Minimum Slowdown (%)", 'f', 0},
    {HitReactBehaviorDef::kClassId, 11, "MaxSlowDown", "Maximum SlowDown (%)", 'f', 80},
    {HitReactBehaviorDef::kClassId, 12, "HitReactFallAnim", "Fall", '-', 0},
    {HitReactBehaviorDef::kClassId, 13, "HitReactLandAnim", "Land", '-', 0},
    {HitReactBehaviorDef::kClassId, 14, "HitReactOnGround", "On-Ground", '-', 0},
    {HitReactBehaviorDef::kClassId, 15, "HitReactStandUp", "Stand Up", '-', 0},
    {HitReactBehaviorDef::kClassId, 16, "HitReactOnGroundDeath", "On-Ground Death", '-', 0},
    {HitReactBehaviorDef::kClassId, 17, "HitReactOnGroundHitReact", "On-Ground HitReact", '-', 0},
    {HitReactBehaviorDef::kClassId, 18, "StunTimeMin", "Stun Time Min(sec)", 'f', 0},
    {HitReactBehaviorDef::kClassId, 19, "StunTimeMax", "Stun Time Max(sec)", 'f', 1},
    {DeathBehaviorDef::kClassId, 1, "DeathAnim", "Death animation", '-', 0},
    {DeathBehaviorDef::kClassId, 2, "ImpactRange", "Impact Range (0-360)", 'f', 90},
    {IdleBehaviorDef::kClassId, 1, "IdleAnim", "Idle animation", '-', 0},
    {IdleBehaviorDef::kClassId, 2, "Animations", "Animations To Play Intermittently", '-', 0},
    {IdleBehaviorDef::kClassId, 3, "Sounds", "Speech To Play With Animations", '-', 0},
    {IdleBehaviorDef::kClassId, 4, "MatchSounds", "Match Sounds To Animations?", 'i', 1},
    {IdleBehaviorDef::kClassId, 5, "MinInitialTime", "Min Time Before First Animation (sec)", 'f', 2},
    {IdleBehaviorDef::kClassId, 6, "MaxInitialTime", "Max Time Before First Animation (sec)", 'f', 4},
    {IdleBehaviorDef::kClassId, 7, "MinAnimTime", "Min Time Between Animations (sec)", 'f', 8},
    {IdleBehaviorDef::kClassId, 8, "MaxAnimTime", "Max Time Between Animations (sec)", 'f', 12},
    {RootIdleBehaviorDef::kClassId, 0, "Filter", "Active when a child of all these", '-', 0},
    {RootPlayAnimBehaviorDef::kClassId, 1, "AnimList", "Animations", '-', 0},
    {RootPlayAnimBehaviorDef::kClassId, 2, "PlayMode", "Animation Play Order", 'i', 1},
    {RootPlayAnimBehaviorDef::kClassId, 3, "RepeatCount",
     "Number Of Times To Play An Animation (0 = Infinite)", 'i', 1},
    {RootPlayAnimBehaviorDef::kClassId, 4, "Lifetime", "Behavior Lifetime (0 = Infinite)", 'f', 0},
    {MoveToBehaviorDef::kClassId, 1, "CharacterAvoidanceWeight",
     "Character Avoidance (green) steer weighting", 'f', 1},
    {MoveToBehaviorDef::kClassId, 2, "ObstacleAvoidanceWeight",
     "Obstacle Avoidance (magenta) steer weighting", 'f', 1},
    {MoveToBehaviorDef::kClassId, 3, "SeparationWeight", "Separation (red) steer weighting", 'f', 1},
    {MoveToBehaviorDef::kClassId, 4, "ArrivalWeight", "Arrival (blue) steer weighting", 'f', 1},
    {MoveToBehaviorDef::kClassId, 5, "WanderWeight", "Wander (dark-blue) steer weighting", 'f', 0},
    {MoveToBehaviorDef::kClassId, 6, "MaximalRate", "Size of random vector to move along unit circle", 'f',
     0.1f},
    {MoveToBehaviorDef::kClassId, 7, "DistanceMultiplier", "Distance multiplier to edge of unit circle", 'f',
     3},
    {MovementAnimBehaviorDef::kClassId, 1, "ReadyAnim", "Ready animation", '-', 0},
    {MovementAnimBehaviorDef::kClassId, 2, "WalkAnim", "Walk animation", '-', 0},
    {MovementAnimBehaviorDef::kClassId, 3, "RunAnim", "Run animation", '-', 0},
    {MovementAnimBehaviorDef::kClassId, 4, "MinRunAnimSpeed", "Minimum Run Animation Speed (0.0-1.0)", 'f',
     0.5f},
    {ScurryBehaviorDef::kClassId, 1, "CharacterAvoidanceWeight", "Character Avoidance Steer Weighting", 'f',
     0.2f},
    {ScurryBehaviorDef::kClassId, 2, "ObstacleAvoidanceWeight", "Obstacle Avoidance Steer Weighting", 'f',
     0.2f},
    {ScurryBehaviorDef::kClassId, 3, "SeparationWeight", "Separation Steer Weighting", 'f', 0.2f},
    {ScurryBehaviorDef::kClassId, 4, "WanderWeight", "Wander Steer Weighting", 'f', 1},
    {ScurryBehaviorDef::kClassId, 5, "ConstrainWeight", "Constrain Steer Weighting", 'f', 1},
    {ScurryBehaviorDef::kClassId, 6, "MaximalRate", "Size Of Random Vector To Move Along Unit Circle", 'f',
     0.1f},
    {ScurryBehaviorDef::kClassId, 7, "DistanceMultiplier", "Distance Multiplier To Edge Of Unit Circle", 'f',
     3},
    {ScurryBehaviorDef::kClassId, 8, "ConstrainInnerRadius", "Radius For No Constraint (lu)", 'f', 10},
    {ScurryBehaviorDef::kClassId, 9, "ConstrainOuterRadius", "Radius For Maximal Constraint (lu 0 = none)",
     'f', 0},
    {ScurryBehaviorDef::kClassId, 10, "ScurryAnimation", "Scurry Pause Animations", '-', 0},
    {ScurryBehaviorDef::kClassId, 11, "ScurryMinTime", "Minimum Time Between Animations (sec)", 'f', 3},
    {ScurryBehaviorDef::kClassId, 12, "ScurryMaxTime", "Maximum Time Between Animatinos (sec)", 'f', 10},
    {ScurryBehaviorDef::kClassId, 13, "ScurryMinPlays", "Minimum Repeat Animation Count", 'i', 1},
    {ScurryBehaviorDef::kClassId, 14, "ScurryMaxPlays", "Maximum Repeat Animation Count", 'i', 1},
    {ScurryBehaviorDef::kClassId, 15, "ScurryRandomType", "Random Animation Type", 'i', 0},
    {CeilingFloorTransitionBehaviorDef::kClassId, 1, "CeilingToFloorLaunch", "Ceiling to Floor Launch", '-',
     0},
    {CeilingFloorTransitionBehaviorDef::kClassId, 2, "CeilingToFloorFly", "Ceiling to Floor Fly (looping)",
     '-', 0},
    {CeilingFloorTransitionBehaviorDef::kClassId, 3, "CeilingToFloorLand", "Ceiling to Floor Land", '-', 0},
    {CeilingFloorTransitionBehaviorDef::kClassId, 4, "FloorToCeilingLaunch", "Floor to Ceiling Launch", '-',
     0},
    {CeilingFloorTransitionBehaviorDef::kClassId, 5, "FloorToCeilingFly", "Floor to Ceiling Fly (looping)",
     '-', 0},
    {CeilingFloorTransitionBehaviorDef::kClassId, 6, "FloorToCeilingLand", "Floor to Ceiling Land", '-', 0},
    {CeilingFloorTransitionBehaviorDef::kClassId, 7, "FloorToCeilingSpeed",
     "Floor to Ceiling jump speed (lu/s)", 'f', 5},
    {JumpBehaviorDef::kClassId, 1, "TakeOffAnim", "Take Off Anim (trans ok)", '-', 0},
    {JumpBehaviorDef::kClassId, 2, "InAirAnim", "In-Air Anim (no trans)", '-', 0},
    {JumpBehaviorDef::kClassId, 3, "LandAnim", "Landing Anim (trans ok)", '-', 0},
    {JumpBehaviorDef::kClassId, 4, "FWVelocity", "Forward Velocity (lu/s)", 'f', 12},
    {JumpBehaviorDef::kClassId, 5, "UpVelocity", "Up Velocity (lu/s)", 'f', 18},
    {JumpBehaviorDef::kClassId, 6, "Gravity", "Gravity Multiplier (0.0 = None, 1.0 = Normal)", 'f', 1},
    {FallBehaviorDef::kClassId, 1, "FallAnim", "Fall animation", '-', 0},
    {LookAtBehaviorDef::kClassId, 1, "HeightPercentage", "Target Height Offset Percentage (0-100%)", 'f', 80},
    {BehaviorChangerDef::kClassId, 0, "Enabled", "Initially Enabled?", 'i', 1},
    {BehaviorChangerDef::kClassId, 1, "ActivateInstantly", "Activate Instantly?", 'i', 0},
    {BehaviorChangerDef::kClassId, 2, "LinkedBehaviorsAppendLocation", "Linked Behaviors Append Location",
     'i', 0},
    {BehaviorChangerDef::kClassId, 3, "Behaviors", "Behavior sequence", '-', 0},
    {BehaviorChangerDef::kClassId, 4, "BehaviorsObjectLink", "Behaviors Object Link (piggy-backed)", '-', 0},
    {BehaviorChangerDef::kClassId, 5, "OverriddenRootBehaviors", "Root Behaviors To Override", '-', 0},
    {BehaviorChangerDef::kClassId, 6, "OverriddenBehaviors", "Behaviors To Override", '-', 0},
    {BehaviorChangerDef::kClassId, 7, "OverriddenRootLink", "Root Behaviors To Override (piggy-back)", '-',
     0},
    {BehaviorChangerDef::kClassId, 8, "OverriddenLink", "Behaviors To Override  (piggy-back)", '-', 0},
    {BehaviorChangerDef::kClassId, 9, "ActivateOnMsg", "Activate On... (receive)", 'i', 1},
    {BehaviorChangerDef::kClassId, 10, "DisableMsg", "Message To Disable", 'i', 5},
    {BehaviorChangerDef::kClassId, 11, "EnableMsg", "Message To Enable", 'i', 5},
    {BehaviorChangerDef::kClassId, 12, "DestroyMsg", "Message To Destroy", 'i', 5},
    {BehaviorChangerDef::kClassId, 13, "SuccessMsg", "Behavior-List Complete Msg (send)", 'i', 1},
    {PartCapDef::kClassId, 0, "CapModel", "Cap Model (top is highest LOD)", '-', 0},
    {PartCapDef::kClassId, 1, "CapChannel", "Cap (Attach) Channel", 'i', -1},
    {PartCapDef::kClassId, 2, "DamagePerSec", "Damage Per Second After Severing", 'f', 0},
    {PartCapDef::kClassId, 3, "MinDamToSever", "Min. Attack Damage To Consider Severing", 'f', 0},
    {PartCapDef::kClassId, 4, "MinSeverPercent", "Chance To Sever At Above Min. Damage (%)", 'f', 25},
    {PartCapDef::kClassId, 5, "MaxDamToSever", "Maximum Level Severing Damage", 'f', 20},
    {PartCapDef::kClassId, 6, "MaxSeverPercent", "Chance To Sever At Above Max. Damage (%)", 'f', 100},
    {PartCapDef::kClassId, 7, "MinTotalHealth", "Minimum Total Health Before Severing Is Allowed (%)", 'f',
     100},
    {PartCapDef::kClassId, 8, "BelowMinFactor", "Below Min. Health Chance Factor (%)", 'f', 50},
};

TEST(BehaviorTemplates, EveryRowMatchesTheDesignersTables) {
    for (const ParamRow& row : kRows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.classId << std::dec << " parameter " << row.index);
        const ObjectDefinition* def = FindObjectDefinition(row.classId);
        ASSERT_NE(def, nullptr);
        const ObjParam* p = GetObjParam(def, row.index);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->pszKey, row.key);
        EXPECT_STREQ(p->pszDisplayName, row.label);
        if (row.kind == 'f') {
            float v;
            std::memcpy(&v, &p->uiDefault, sizeof v);
            EXPECT_FLOAT_EQ(v, row.value);
        } else if (row.kind == 'i') {
            EXPECT_EQ(static_cast<int>(p->uiDefault), static_cast<int>(row.value));
        }
    }
    const ObjectDefinition* hit = FindObjectDefinition(HitReactBehaviorDef::kClassId);
    EXPECT_STREQ(GetObjParam(hit, HitReactBehaviorDef::Interrupt)->pszChoices,
                 "Never,Greater,Equal or Greater,Always");
    EXPECT_STREQ(GetObjParam(FindObjectDefinition(RootPlayAnimBehaviorDef::kClassId),
                             RootPlayAnimBehaviorDef::PlayMode)
                     ->pszChoices,
                 "Random,Sequential");
}

}  // namespace behaviortemplatestest_cpp
}  // namespace
