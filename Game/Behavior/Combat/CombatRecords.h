// The start and result records that the fighting behaviours hand each other: the kill-object
// behaviour fills the repositioning, attack and block records, and the blocks and the ranged
// repositioning answer with theirs.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Npc/NpcBehaviorControl.h"

struct KillObjectInit : BehaviorInit {
    ObjectLink target;
};

struct MeleeCombatRepositionInit : BehaviorInit {
    ObjectLink target;
    float attackRadius = 0.0f;    // world units
    float verticalRange = -1.0f;  // world units; negative: no limit
    int endSurface = 0;           // 0 either, 1 floor, 2 ceiling
    int stayUntilArrival = 0;
};

struct MeleeBlockInit : BehaviorInit {
    ObjectLink attacker;
    float lastBlockTime = -1.0f;
    int successiveBlocks = 0;
};

// Report 1: `value` is the retaliation attack; report 2: the successive block count.
struct MeleeBlockRetVal : BehaviorRetVal {
    int value = 0;
    float lastBlockTime = -1.0f;
};

struct ProjectileBlockInit : BehaviorInit {
    ObjectLink shooter;
};

struct RangedCombatRepositionInit : BehaviorInit {
    ObjectLink target;
    float pauseMin = 0.0f;
    float pauseMax = 0.0f;
    DataUnitID readyAnim = 0;
    unsigned int endSurface = 0;
};

struct ShootFromPositionInit : BehaviorInit {
    ObjectLink position;
    ObjectLink target;
    float pauseMin = 0.0f;
    float pauseMax = 0.0f;
    DataUnitID readyAnim = 0;
};

struct TargetingPositionRetVal : BehaviorRetVal {
    ObjectLink position;
};

struct ProjectileAttackInit : BehaviorInit {
    ObjectLink target;
};

// What the NPC keeps its gaze on (the look-at behaviour's record; with an object the point is not
// used).
struct LookAtInit : BehaviorInit {
    ObjectLink object;
    VECTOR3D point;
    int flags = 0;
};
