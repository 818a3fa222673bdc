// BehaviorSequence: what a behaviour changer offers the NPCs that follow it, entry by entry: the
// template of each root behaviour in turn and the parameters it runs with.
#pragma once

#include "Engine/World/Parameters.h"

class BehaviorSequence {
public:
    virtual ~BehaviorSequence() = default;
    // Entry `index`: 0 (or less) with its template and parameters; above 0 once the sequence is over.
    virtual int GetBehaviorFromIndex(int index, int& tmpl, ParamClass& params) = 0;
};
