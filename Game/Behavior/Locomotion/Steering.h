// Steering: what the steering and movement behaviours share: the NPC a behaviour drives, the
// smallest normal float their sums test against, the level unit, and the developer display of
// a queued acceleration.
#pragma once

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR3D.h"

class BehaviorManager;
class Npc;
class Object;

namespace steering {

constexpr float kFltMin = 1.17549435e-38f;
constexpr float kLevelUnit = 2048.0f;

// The NPC a behaviour of this manager drives, or null.
Npc* OwnerNpc(const BehaviorManager* manager);
// A colour from 0-255 components.
PackedColor Colour(unsigned int r, unsigned int g, unsigned int b, unsigned int a = 255);
// "Show Steer Accelerations" and "Show Flanking Steer Acceleration": -1 until registered.
extern int s_idSteerCheat;
extern int s_idFlankingSteerCheat;
void RegisterSteerCheats();
bool IsCheatOn(int id);
// The line from the NPC's centre to the centre plus 4 x the acceleration, when the switch is on.
void ShowAcceleration(Object* owner, const VECTOR3D& acceleration, PackedColor colour);
// The horizontal part of a vector.
inline VECTOR3D Flat(const VECTOR3D& v) { return VECTOR3D(v.x, 0.0f, v.z); }
// A uniform draw in [0, 1) from the C library's generator, whatever its RAND_MAX.
float RandomFraction();

}  // namespace steering
