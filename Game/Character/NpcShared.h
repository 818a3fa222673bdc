// NpcShared: what the folders below the NPCs' own (characters, weapons, the player) ask of
// non-player characters: the class test, the noise list that listening characters read, and the
// switching on and off by the hero's distance. Npc derives from it, so Npc::AddSound and Npc::Is
// name the same functions above.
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

    virtual ~NpcShared() = default;
    virtual bool IsOn() const = 0;
    virtual void TurnOn() = 0;
    // -1 when the character has no turned-off behaviour and stays on.
    virtual int TurnOff(bool keepBehaviors) = 0;
    virtual void DoPrefetching() = 0;
    // Readies the character for the hero's prone attack (not collideable, stunned) or releases it.
    virtual void PrepareForProneAttack(bool on) = 0;
    // The character of any NPC class on the object, or null.
    static NpcShared* Get(const Object* object);
    // Walks the level's NPC list: the living ones switch on within their turn-on distance of the
    // hero and off beyond their turn-off distance; those within 3 level units prefetch.
    static void TurnNpcsOnAndOff(const VECTOR3D& hero);

    static bool Is(const Object* object);
    // Whether the NPC is a live, running, switched-on, non-dormant NPC of another team than the
    // viewer's, within `range` level units (negative: any distance). Defined with the NPC.
    static bool IsNpcHostile(const Object* viewer, const Object* npc, float range);
    static void AddSound(const VECTOR3D& position, int team, int soundTemplate);
    // A noise of the last frame: true and its fields for an index the last flush reached.
    static bool GetSound(int index, VECTOR3D& position, int& team, int& soundTemplate);
    // Ages the noises by one frame; called once a frame.
    static void FlushList();

    static DynamicArray<NpcNoise, 8> s_daNoiseList;
};
