// The creation record of a damage effect spawned by a hit: the object struck and where, so that
// a fire starts at the impact and spreads from there over the struck object.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/ObjectLink.h"

struct DamageEffectParams : ObjInitParams {
    static constexpr unsigned short kParamType = 10;
    ObjectLink target;
    float fUnused = -1.0f;
    VECTOR3D vHitPoint;    // in the target's own space
    float fRadius = 0.0f;  // of what struck it

    DamageEffectParams() { SetParamType(kParamType); }
    void ReleaseLinks() {
        ReleaseParent();
        ReleaseSpawner();
        target.ReleaseObject();
    }
};
