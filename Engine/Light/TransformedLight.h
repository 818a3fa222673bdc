// Active light lists: the lights registered in one landscape layer turned into the short list one
// receiver (an object or a landscape chunk) is drawn with: the global directional light and
// ambient, then the nearest registered lights that touch it, at most eight entries in all, in the
// receiver's own space so that per-vertex work needs no transforms.
#pragma once

#include "Engine/Light/LightSource.h"
#include "Engine/Render/VUMeshTypes.h"
#include "Shared/Dynarray.h"

class AlignedBoundingBox;
class BoundingSphere;
class Frame;

// The lights a receiver may draw from: its layer's light list.
using VisibleLights = DynamicArrayND<LightSource*, 16>;

// One candidate light: squared distance from the receiver's centre, the light, its visible index.
struct BrightLights {
    float fDistance2;
    LightSource* pLight;
    int iIndex;
};

namespace TransformedLight {

// Appends to list (emptied by the caller). dynamicOnly: no global light, only dynamic lights
// (receivers whose static lighting is precomputed); pointsAsDirectional: every point light
// becomes a directional light at the receiver's centre; frame: model-to-world, or null for world
// space; rechoose: choose anew, else reuse the eight indices in cache (255 none).
void BuildActiveLights(ActiveLightList& list, const GlobalLighting& global, const VisibleLights& visible,
                       bool dynamicOnly, bool pointsAsDirectional, const BoundingSphere& sphere,
                       const AlignedBoundingBox& box, const Frame* frame, bool rechoose,
                       unsigned char* cache);

// The candidates, nearest first (equal distances in visible-list order); the cached order when
// not re-choosing.
void FindBrightestLights(DynamicArrayND<BrightLights, 16>& out, const VisibleLights& visible,
                         const BoundingSphere& sphere, const AlignedBoundingBox& box, bool dynamicOnly,
                         bool rechoose, unsigned char* cache);

// The shared candidate array, kept between calls so that no receiver allocates once it has grown.
DynamicArrayND<BrightLights, 16>& BrightestLights();

}  // namespace TransformedLight
