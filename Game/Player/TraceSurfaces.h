// The landscape's surfaces at a traced point, for "+traceplayer": scripted runs check from them
// that the hero never sinks into the ground and the camera never passes through it or a roof.
#pragma once

#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Math/VECTOR3D.h"

struct TraceSurfaces {
    float ground;  // the highest floor under the point (or, sunk below every floor, the highest)
    float roof;    // the lowest ceiling over the point's column; 1e9 without one
};

inline TraceSurfaces TraceSurfacesAt(const VECTOR3D& p) {
    TraceSurfaces s{-1e9f, 1e9f};
    if (!g_pLand || p.x < 0.0f || p.z < 0.0f || p.x > g_pLand->WorldWidth() || p.z > g_pLand->WorldHeight())
        return s;
    const int ex = static_cast<int>(p.x / kLandElemSize), ez = static_cast<int>(p.z / kLandElemSize);
    float under = -1e9f, highest = -1e9f;
    for (int i = 0; i < g_pLand->NumLayers(); ++i) {
        const Layer* layer = g_pLand->GetLayer(i);
        if (!layer || !layer->IsElemInLayerRect(ex, ez) || layer->Type() == eLayerWater) continue;
        const float h = g_pLand->ActualHeight(i, p, 0, 0);
        if (layer->Type() == eLayerCeiling) {
            if (h < s.roof) s.roof = h;
        } else {
            if (h > highest) highest = h;
            if (h <= p.y + 100.0f && h > under) under = h;
        }
    }
    s.ground = under > -1e9f ? under : highest;
    return s;
}
