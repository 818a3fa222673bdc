// SkyFlare: what a sky asks of the lens flare it spawns: the flare's offset from the camera it
// rides on, and an update during the background pass, right before the sky is drawn.
#pragma once

#include "Engine/Math/VECTOR3D.h"

class SkyFlare {
public:
    virtual ~SkyFlare() = default;
    virtual void SetOffset(const VECTOR3D& offset) = 0;
    virtual void Update() = 0;
};
