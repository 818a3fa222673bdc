// The registry's rows of the fighting behaviours' templates, key, label and default, against the
// designers' tables.
#include <gtest/gtest.h>

#include <cstring>

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Shared/ObjParams.h"

namespace {
namespace combattemplatestest_cpp {

struct ParamRow {
    unsigned int classId;
    int index;
    const char* key;
    const char* label;  // null: the table gives none
    char kind;          // 'f' a float default, 'i' an integer or choice default, '-' none
    float value;
};

using KE = KillEnemiesBehaviorDef;
using KO = KillObjectBehaviorDef;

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
};

TEST(CombatTemplates, EveryRowMatchesTheDesignersTables) {
    for (const ParamRow& row : kRows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.classId << std::dec << " parameter " << row.index);
        const ObjectDefinition* def = FindObjectDefinition(row.classId);
        ASSERT_NE(def, nullptr);
        const ObjParam* p = GetObjParam(def, row.index);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->pszKey, row.key);
        if (row.label) {
            EXPECT_STREQ(p->pszDisplayName, row.label);
        }
        if (row.kind == 'f') {
            float v;
            std::memcpy(&v, &p->uiDefault, sizeof v);
            EXPECT_FLOAT_EQ(v, row.value);
        } else if (row.kind == 'i') {
            EXPECT_EQ(static_cast<int>(p->uiDefault), static_cast<int>(row.value));
        }
    }
    EXPECT_STREQ(GetObjParam(FindObjectDefinition(KE::kClassId), KE::UseDetection)->pszChoices, "No,Yes");
}

}  // namespace combattemplatestest_cpp
}  // namespace
