// GlobalLighting: the record of a layer's light from afar and its ambient colour. The layers hold
// it (Engine/Land/Layer.h); the lights (Engine/Light) light with it.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"

// A layer's directional light (direction toward the light), its colour, the ambient colour
// (channels 0 to 1) and one further word the level file carries.
struct GlobalLighting {
    VECTOR3D m_vDirection;
    VECTOR3D m_vColor;
    VECTOR3D m_vAmbient;
    uint32_t m_dwWord = 0;
};
