// The game library's globals of a level: the links to the level's NPCs and the class counters,
// and the helpers that classify class ids for the tools (lights, portals, movement nodes).
#pragma once

#include "Engine/World/ObjectLink.h"

class DataResource;
class Object;

// Links to the level's NPC objects (object type 7). Grows to 36, then doubles.
class NPCArray {
public:
    static constexpr unsigned int kNpcType = 7;

    NPCArray() = default;
    ~NPCArray() { Destroy(); }
    NPCArray(const NPCArray&) = delete;
    NPCArray& operator=(const NPCArray&) = delete;

    // The new link's position, or -1 for an object of another type.
    int Add(Object* object);
    // Releases the first link to the object; the later links keep their order. False when none.
    bool Remove(Object* object);
    void Destroy();
    int Count() const { return m_iCount; }
    int Capacity() const { return m_iCapacity; }
    Object* Get(int i) { return m_pLinks[i].GetObject(); }

private:
    ObjectLink* m_pLinks = nullptr;
    int m_iCapacity = 0;
    int m_iCount = 0;
};

// Live burn effects holding a particle system, and attract effects whose team change holds.
struct ClassCounter {
    int iBurnFX = 0;
    int iAttract = 0;
    void Reset() { iBurnFX = iAttract = 0; }
};

class QFLGlobals {
public:
    // A level starts (not one restored from a save): the counters and the counts of NPCs after the
    // player start again.
    void Initialize();
    // The in-game globals are cleaned up.
    void Destroy();
    // The library's part of the world-state save: the class counters, the counts of NPCs after the
    // player and the stealth meter's state. These reach the NPCs and the HUD above Core, so they
    // live with the game flow (Game/Flow/QFLGlobalsSave.cpp). Load is false for a short record.
    void Save(DataResource* res) const;
    bool Load(DataResource* res);

    NPCArray m_NPCList;
    ClassCounter m_ClassCounter;
};

extern QFLGlobals g_QFLGlobals;

// A light's kind and the parameter indices of its colour, dark-light flag, radius, length and
// start and end radius.
struct _lightparaminfo {
    int iKind;
    int iColor;
    int iDarkLight;
    int iRadius;
    int iLength;
    int iStartRadius;
    int iEndRadius;
};

void GetPointLightParamInfo(_lightparaminfo* info);
void GetSpotLightParamInfo(_lightparaminfo* info);
// True for the four light classes; fills `info` (kinds 2 to 5) when given.
bool IsObjectLight(unsigned int classId, _lightparaminfo* info);
bool IsObjectPortal(unsigned int classId);
bool IsObjectMoveNode(unsigned int classId);

// The sky's fog depth for the view, held to the level's MaxFogDepth unless unlimited.
void ChangeFogDepth(float depth, float ratio, bool unlimited);

// The sine table: sin(i x pi/360) for i 0 to 899, then the index steps per radian, 180.5, the
// rounding term 0.5 and the quarter period 180 (an int in its float slot).
extern float g_Trig[904];
float TrigSin(float angle);
float TrigCos(float angle);
