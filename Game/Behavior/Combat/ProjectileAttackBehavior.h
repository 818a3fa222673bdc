// ProjectileAttackBehavior: one ranged attack on a target. Its static helpers give the ranges of
// a template's attacks, which the fighting behaviour uses to decide between melee and range.
#pragma once

#include "Game/GeneratedFiles/Definitions.h"

class ProjectileAttackBehavior {
public:
    using Def = ProjectileAttackBehaviorDef;

    static float GetMaximumAttackRadius(int behaviorTemplate);
    static float GetRandomAttackRadius(int behaviorTemplate);
    static void GetAttackRadiusExtremes(int behaviorTemplate, float& minimum, float& maximum);
};
