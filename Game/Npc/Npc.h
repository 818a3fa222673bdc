// Npc: the game object of every non-player character. Until the characters are built this holds
// only what other areas already ask of them: the class test and the noise list that listening
// characters read.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Shared/Dynarray.h"

class Object;

// A noise a character may hear: where, whose team made it, its "InvestigateSound" template and
// how long it lasts.
struct NpcNoise {
    VECTOR3D position;
    int team = -1;
    int soundTemplate = -1;
    float time = 0.0f;
};

class Npc {
public:
    static constexpr unsigned int kClassId = 0x10027;

    static bool Is(const Object* object);
    static void AddSound(const VECTOR3D& position, int team, int soundTemplate);

    static DynamicArray<NpcNoise, 8> s_daNoiseList;
};
