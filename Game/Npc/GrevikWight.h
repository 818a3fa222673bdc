// GrevikWight: a creature that answers a heavy hit by sinking into the ground and coming up again
// at one of the objects it is linked to; lighter hits take the usual hit reaction.
#pragma once

#include "Game/Npc/DurnleyNpc.h"

class GrevikWight : public DurnleyNpc {
public:
    using Def = GrevikWightDef;

    explicit GrevikWight(Object* object) : DurnleyNpc(object) {}
    ~GrevikWight() override = default;
    int StartHitReaction(DamageMsg* message) override;
};
