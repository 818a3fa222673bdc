// Helpers the player, the non-player characters and the weapons share: footsteps by the material
// underfoot, the choice of a hit reaction by strength, the point to aim at, and a character's team.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Shared/DataTypes.h"
#include "Game/GeneratedFiles/Definitions.h"

class Object;
class ModelWalking;

enum EFootStepCategory : int {
    eFootStepPlayer1 = 0,
    eFootStepPlayer2 = 1,
    eFootStepLightNPC = 2,
    eFootStepHeavyNPC = 3,
};

enum EFootSoundStrength : int {
    eFootSoundLight = 0,
    eFootSoundHeavy = 1,
    eFootSoundScuff = 2,
    eFootSoundLand = 3,
    eFootSoundNoDetect = 4,
};

// The caller's memory of the sound list it drew from last, so that a sound is not picked twice in
// a row.
struct RandomizedDUList {
    DataUnitID* list = nullptr;
    int count = 0;
    int last = -1;
};

// The material definitions share their first parameters: those of "Standard Material" stand for all.
using MaterialDef = StandardMaterialDef;
static_assert(BlendedMaterialDef::DamagePerSec == MaterialDef::DamagePerSec &&
                  WaterMaterialDef::DamagePerSec == MaterialDef::DamagePerSec &&
                  LandscapeTextureSetDef::DamagePerSec == MaterialDef::DamagePerSec &&
                  BlendedMaterialDef::Footsteps == MaterialDef::Footsteps &&
                  WaterMaterialDef::Footsteps == MaterialDef::Footsteps &&
                  LandscapeTextureSetDef::Footsteps == MaterialDef::Footsteps,
              "a material's footsteps and damage are read by one index");
constexpr unsigned int kFootstepsClass = FootstepsDef::kClassId;
constexpr unsigned int kPlayerClass = PlayerDef::kClassId;

void PlayFootStepSound(Object* walker, ModelWalking* walk, EFootStepCategory category,
                       EFootSoundStrength strength, float volume, RandomizedDUList* list);
int SelectHitReactionTemplate(Object* character, int listParam, float strength, int thresholdParam,
                              int specialListParam, int specialType, bool nextStronger);
VECTOR3D GetAimedTargetPos(Object* origin, Object* target, Object* facing, float distance);
int GetTeam(const Object* object);
