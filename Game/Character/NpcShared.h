// NpcShared: what the folders below the NPCs' own (characters, weapons, the player) ask of
// non-player characters: the class test and the noise list that listening characters read. Npc
// derives from it, so Npc::AddSound and Npc::Is name the same functions above.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Shared/Dynarray.h"
#include "Game/GeneratedFiles/Definitions.h"

class Object;

// A noise a character may hear: where, whose team made it, its "InvestigateSound" template and
// how long it lasts.
struct NpcNoise {
    VECTOR3D position;
    int team = -1;
    int soundTemplate = -1;
    float time = 0.0f;
};

class NpcShared {
public:
    static constexpr unsigned int kClassId = NPCDef::kClassId;

    static bool Is(const Object* object);
    static void AddSound(const VECTOR3D& position, int team, int soundTemplate);
    // A noise of the last frame: true and its fields for an index the last flush reached.
    static bool GetSound(int index, VECTOR3D& position, int& team, int& soundTemplate);
    // Ages the noises by one frame; called once a frame.
    static void FlushList();

    static DynamicArray<NpcNoise, 8> s_daNoiseList;
};
