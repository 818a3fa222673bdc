// LedgeAnalyzer: finds an edge of an object's top face that the airborne hero can grab. The edge
// rules and the Grab Ledge state come with the ledge work; until then no edge qualifies, and the
// analyzer remembers only the object it was last asked about.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"

class Object;

class LedgeAnalyzer {
public:
    // Whether `ledge` offers `player`, moving by `motion` this frame, an edge to grab.
    bool CheckForGrabLedge(Object* ledge, Object* player, const VECTOR3D& motion);
    // The object the last check examined, or null.
    Object* GetActiveLedgeObject() { return m_olActive.GetObject(); }

private:
    ObjectLink m_olActive;
};
