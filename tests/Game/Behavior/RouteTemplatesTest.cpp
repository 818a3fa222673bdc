// The registry's rows of the waypoint, the route, listening and investigating templates and the
// noises, key, label and default, against the designers' tables.
#include <gtest/gtest.h>

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Shared/ObjParams.h"
#include "support/DefinitionTable.h"

namespace {
namespace routetemplatestest_cpp {

using testsupport::ParamRow;

constexpr ParamRow kRows[] = {
    {WaypointDef::kClassId, 0, "SuccessMsg", "Message to send", 'i', 1},
    {WaypointDef::kClassId, 1, "NPCMoveSpeed", "NPC Movement Speed", 'i', 1},
    {WaypointDef::kClassId, 2, "CloseEnoughRadius", "Close Enough Radius (lu)", 'f', 0.7f},
    {WaypointDef::kClassId, 3, "StopAtWaypoint", "Stop Before Going To Next Waypoint", 'i', 0},
    {WaypointDef::kClassId, 4, "ExactLocation", "Exact Location?", 'i', 0},
    {WaypointDef::kClassId, 5, "AnimInstance", "Instance Of Play Anim Behavior", '-', 0},
    {WaypointBehaviorDef::kClassId, 0, "Filter", "Active when a child of all these", '-', 0},
    {WaypointBehaviorDef::kClassId, 1, "WaypointObj", "Waypoint Object Inst.", '-', 0},
    {WaypointBehaviorDef::kClassId, 2, "HostilityActive", "When Is Hostility Active?", 'i', 2},
    {WaypointBehaviorDef::kClassId, 3, "InitialMethod", "Start Waypoints From Begining?", 'i', 1},
    {WaypointBehaviorDef::kClassId, 4, "ReturnMethod", "Waypoint To Continue From", 'i', 0},
    {WaypointBehaviorDef::kClassId, 5, "FollowerList", "Followers", '-', 0},
    {WaypointBehaviorDef::kClassId, 6, "ArrivalRadius", "Distance To Start Leading (lu)", 'f', 5},
    {WaypointBehaviorDef::kClassId, 7, "DepartureRadius", "Distance To Wait For Followers (lu)", 'f', 15},
    {WaypointBehaviorDef::kClassId, 8, "FailOnDeath", "Behavior Fail When All Followers Die?", 'i', 0},
    {InvestigateSoundDef::kClassId, 0, "SoundRadius", "Radius Where Sound Can Be Heard (lu)", 'f', 10},
    {InvestigateSoundDef::kClassId, 1, "SoundPriority", "Importance Of Sound", 'f', 0},
    {ListenBehaviorDef::kClassId, 1, "ListeningRadius", "Distance To Hear Sounds (lu)", 'f', 30},
    {ListenBehaviorDef::kClassId, 2, "ChanceToInvestigate", "Probability Of Investigating Sounds (%)", 'i',
     100},
    {ListenBehaviorDef::kClassId, 3, "MinPriority", "Minimum Importance To Investigate", 'f', 0},
    {ListenBehaviorDef::kClassId, 4, "RunThreshold", "Importance To Start Running", 'f', 0},
    {ListenBehaviorDef::kClassId, 5, "HearYouSounds", "I Hear You Sounds", '-', 0},
    {InvestigateBehaviorDef::kClassId, 1, "FacingTimeout", "Time To Look At Sound (sec)", 'f', 2},
    {InvestigateBehaviorDef::kClassId, 2, "MovingTimeout", "Time To Get To Sound (sec)", 'f', 10},
    {InvestigateBehaviorDef::kClassId, 3, "WaitingTimeout", "Time To Wait At Sound (sec)", 'f', 5},
    {InvestigateBehaviorDef::kClassId, 4, "ReturnToStart", "Return To Starting Location?", 'i', 2},
    {InvestigateBehaviorDef::kClassId, 5, "MinDistance", "Min Distance To Approach Sound (lu)", 'f', 3},
    {InvestigateBehaviorDef::kClassId, 6, "MaxDistance", "Max Distance To Approach Sound (lu)", 'f', 10},
};

TEST(RouteTemplates, EveryRowMatchesTheDesignersTables) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
    const struct {
        unsigned int classId;
        int index;
        const char* choices;
    } choices[] = {
        {WaypointDef::kClassId, WaypointDef::NPCMoveSpeed, "Walk,Run"},
        {WaypointBehaviorDef::kClassId, WaypointBehaviorDef::HostilityActive, "Always,When Damaged,Never"},
        {WaypointBehaviorDef::kClassId, WaypointBehaviorDef::ReturnMethod, "Last,Closest,Next Closest"},
        {InvestigateBehaviorDef::kClassId, InvestigateBehaviorDef::ReturnToStart, "No,Walk,Run"},
    };
    for (const auto& c : choices)
        EXPECT_STREQ(GetObjParam(FindObjectDefinition(c.classId), c.index)->pszChoices, c.choices)
            << c.choices;
}

}  // namespace routetemplatestest_cpp
}  // namespace
