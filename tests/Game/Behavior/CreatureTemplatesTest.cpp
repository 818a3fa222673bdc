// The registry's rows of the creature classes' own blocks and of the dormant, dive and scene attack
// templates, key, label and default, against the designers' tables.
#include <gtest/gtest.h>

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Shared/ObjParams.h"
#include "support/DefinitionTable.h"

namespace {
namespace creaturetemplatestest_cpp {

using testsupport::ParamRow;

constexpr ParamRow kRows[] = {
    {SkarthDef::kClassId, 83, "FireMessage", "Message To Send When Hit With Fire Spells", 'i', 0},
    {SkarthDef::kClassId, 84, "StunInMessage", "Message To Send When Hit With Stun Spells", 'i', 0},
    {SkarthDef::kClassId, 85, "StunOutMessage", "Message To Send When Stun Timer Elapses", 'i', 0},
    {SkarthDef::kClassId, 86, "DamagedMessage", "Message To Send When Hit But Not Stunned", 'i', 0},
    {SkarthDef::kClassId, 87, "StunTimer", "Total Time For The Stun", 'f', 5},
    {MorvaneDef::kClassId, 83, "Skull", "The Skull Attach In The Hood When The Ring Is On", '-', 0},
    {MorvaneDef::kClassId, 84, "SkullChannel", "Channel To Attach The Skull To", 'i', -1},
    {MorvaneDef::kClassId, 85, "AlternateKillEnemies", "KillEnemies When Velkrin In Use", '-', 0},
    {BrackwoldDef::kClassId, 83, "LeftArmChannel", "Left Arm Channel", 'i', -1},
    {BrackwoldDef::kClassId, 84, "LeftArmHealth", "Heath Of Left Arm", 'f', 30},
    {BrackwoldDef::kClassId, 85, "LeftMeleeAttack", "Left Side Only Melee Attack Behavior", '-', 0},
    {BrackwoldDef::kClassId, 86, "RightArmChannel", "Right Arm Channel", 'i', -1},
    {BrackwoldDef::kClassId, 87, "RightArmHealth", "Heath Of Right Arm", 'f', 30},
    {BrackwoldDef::kClassId, 88, "RightMeleeAttack", "Right Side Only Melee Attack Behavior", '-', 0},
    {BrackwoldDef::kClassId, 89, "BodyMsg", "Body Hit Message", 'i', 0},
    {BrackwoldDef::kClassId, 90, "AlternateBodyMsg", "Alternate Body Hit Message", 'i', 0},
    {BrackwoldDef::kClassId, 91, "SwitchCount", "Hits To Switch Message", 'i', 3},
    {GrevikWightDef::kClassId, 83, "DamageThreshold", "Min Damage To Dive (hp)", 'f', 10},
    {GrevikWightDef::kClassId, 84, "GrevikHitReact", "Grevik Wight Hit Reaction", '-', 0},
    {GorvathDef::kClassId, 83, "NeckChans", "Additional Neck Channels", '-', 0},
    {GorvathDef::kClassId, 84, "GorvathTamble", "Gorvath Tamble Behavior", '-', 0},
    {GrevikHitReactBehaviorDef::kClassId, 1, "DiveAnim", "Diving Animation", '-', 0},
    {GrevikHitReactBehaviorDef::kClassId, 2, "DiveEffect", "Diving Effect", '-', 0},
    {GrevikHitReactBehaviorDef::kClassId, 3, "EmergeTime", "Time To Emerge (sec)", 'f', 0},
    {GrevikHitReactBehaviorDef::kClassId, 4, "EmergeAnim", "Emerging Animation", '-', 0},
    {GrevikHitReactBehaviorDef::kClassId, 5, "EmergeEffect", "Emerging Effect", '-', 0},
    {GorvathTambleBehaviorDef::kClassId, 1, "InitialDelay", "Time Before First Volley (sec)", 'f', 3},
    {GorvathTambleBehaviorDef::kClassId, 2, "NumAttacks", "Number Of Attacks In A Volley", 'i', 3},
    {GorvathTambleBehaviorDef::kClassId, 3, "AttackNode", "Channel To Attack From", 'i', -1},
    {GorvathTambleBehaviorDef::kClassId, 4, "AttackDelay", "Time Between Shots (sec", 'f', 0.5f},
    {GorvathTambleBehaviorDef::kClassId, 5, "VolleyDelay", "Time Between Volleys (sec)", 'f', 2},
    {GorvathTambleBehaviorDef::kClassId, 6, "FlyAnim", "Flying Animation", '-', 0},
    {GorvathTambleBehaviorDef::kClassId, 7, "HitAnim", "Hit React Animation", '-', 0},
    {DormantBehaviorDef::kClassId, 1, "OnMessage", "Turn ON NPC when receiving", 'i', 1},
    {DormantBehaviorDef::kClassId, 2, "NPCState", "NPC state", 'i', 0},
    {DormantBehaviorDef::kClassId, 3, "ConstrainToGround", "Constrain to Ground?", 'i', 1},
    {DormantBehaviorDef::kClassId, 4, "StaticAnim", "Animation to get unanimated pose from", '-', 0},
    {DormantBehaviorDef::kClassId, 5, "ExitDormantAnim", "Exit Dormant Anim", '-', 0},
};

TEST(CreatureTemplates, EveryRowMatchesTheDesignersTables) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
    EXPECT_STREQ(GetObjParam(FindObjectDefinition(DormantBehaviorDef::kClassId), DormantBehaviorDef::NPCState)
                     ->pszChoices,
                 "Render & Animate,Render,Hide");
}

}  // namespace creaturetemplatestest_cpp
}  // namespace
