// The creation record of a lightning bolt (parameter type 8): whether it looks for branches, the
// arcs it may still throw, what it points at and how long it is. The generator, the bolt's
// branches and its arcs start bolts with it.
#pragma once

#include <cstdint>

#include "Engine/World/ObjInitParams.h"
#include "Engine/World/ObjectLink.h"

struct LightningInitParams : ObjInitParams {
    static constexpr unsigned short kParamType = 8;
    int32_t bSeekBranches = 0;  // non-zero: the first perturbation looks for branches
    int32_t iArcs = -1;         // 0 or more replaces the template's arc budget
    ObjectLink target;          // what the bolt points at, or none
    float fLength = -1.0f;      // world units; more than 0 replaces the template's length

    LightningInitParams() { SetParamType(kParamType); }
    void ReleaseLinks() {
        ReleaseParent();
        ReleaseSpawner();
        target.ReleaseObject();
    }
};
