// DamageAction: an action object that hurts its target each time it is activated, all at once or
// by one frame's share of a per-second amount (a trap fed every frame by a detector's stay message).
#pragma once

#include "Game/Level/ActionObject.h"

class DamageAction : public ActionObject {
public:
    using Def = DamageActionObjectDef;
    enum Method { kAllAtOnce = 0, kPerSecond = 1 };

    explicit DamageAction(Object* object) : ActionObject(object) {}
    ~DamageAction() override;
    void PerformAction(Object* target) override;
};
