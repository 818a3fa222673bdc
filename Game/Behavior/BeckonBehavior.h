// BeckonBehavior: the NPC looks at someone and idles; the idle's intermittent animations are its
// beckoning gestures, and their start (5) and end (1) are passed up so the parent knows when a
// gesture is under way.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

struct BeckonInit : BehaviorInit {
    ObjectLink m_olTarget;  // the one beckoned to
};

class BeckonBehavior : public Behavior {
public:
    using Def = BeckonBehaviorDef;

    using Behavior::Behavior;
    void Start(BehaviorInit* init) override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    const char* GetString() const override { return "Beckon"; }
    int Save(DataResource*) override { return 0; }
    int Load(Object*, DataResource*) override { return 0; }
};
