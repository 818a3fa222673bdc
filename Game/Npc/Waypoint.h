// Waypoint: one point of a route that NPCs walk. It is never drawn; its links name the waypoints
// that may follow it, and its parameters say how an NPC arrives there and what it sends.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class Waypoint : public QFLObject {
public:
    using Def = WaypointDef;
    static constexpr unsigned int kClassId = Def::kClassId;

    explicit Waypoint(Object* object) : QFLObject(object) {}
    int Initialize(const ObjInitParams* params) override;
    int RestoreMethod() const override { return kRestoreAsLevel; }

    // Whether the object is a placed waypoint.
    static bool Is(const Object* object);
};
