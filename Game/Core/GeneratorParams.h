// GeneratorParams: the launch record an object generator is spawned with by ranged weapons and
// spells (parameter type 1). The generator hands the flags, speed factor, target and point on to
// the missiles it releases.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/ObjectLink.h"

struct GeneratorParams : ObjInitParams {
    static constexpr unsigned short kParamType = 1;
    int32_t bTracer = 0;  // the released missiles may carry their tracer
    int32_t bDestroyChildren = 0;
    float fVelocityFactor = 1.0f;
    VECTOR3D vBaseVelocity;
    VECTOR3D vExtraVelocity;
    ObjectLink target;
    VECTOR3D vTargetPoint;

    GeneratorParams() { SetParamType(kParamType); }
    void ReleaseLinks() {
        ReleaseParent();
        ReleaseSpawner();
        target.ReleaseObject();
    }
};
