// What the landscape knows of lights until the light sources land: a layer's global light and the
// light sources registered in its visible-light list, each a kind, a sphere, a colour and, for a
// spot, its axis, near limit and two fall-off factors.
#pragma once

#include <cstdint>

#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/VECTOR3D.h"

// A layer's directional light (direction toward the light), its colour, the ambient colour
// (channels 0 to 1) and one further word the level file carries.
struct GlobalLighting {
    VECTOR3D m_vDirection;
    VECTOR3D m_vColor;
    VECTOR3D m_vAmbient;
    uint32_t m_dwWord = 0;
};

class LightSource {
public:
    enum Kind { kDirectional = 1, kPoint = 2, kPointStatic = 3, kSpot = 4, kSpotStatic = 5 };

    virtual ~LightSource() = default;
    BoundingSphere GetBoundingSphere() const { return BoundingSphere(m_vPosition, m_fRadius); }

    int m_iKind = kPoint;
    VECTOR3D m_vPosition;
    float m_fRadius = 0.0f;
    VECTOR3D m_vColor;
    VECTOR3D m_vAxis;  // directional: toward the light; spot: the beam's axis
    float m_fNear = 0.0f;
    float m_fSpotK1 = 0.0f;
    float m_fSpotK2 = 0.0f;
};
