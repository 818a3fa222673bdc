// The main processor's lighting of an object's vertices from its active light list: the formulas
// the vector unit's light routines also use, so a mesh comes out the same either way. Entry 0 of
// the list is the global directional light.
#pragma once

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Model/ModelTypes.h"
#include "Engine/Render/VUMeshTypes.h"

namespace ObjectLighting {

// The colour of one vertex (position and normal in the list's space); a zero normal gives 0.
PackedColor LightVertex(const ActiveLightList& list, const VECTOR3D& position, const Normal& normal,
                        float alpha);

// One colour for a whole object from its model-space centre: directional lights add half their
// colour, point lights half their colour weighted by distance, spot lights nothing.
PackedColor LightSingleColour(const ActiveLightList& list, const VECTOR3D& centre, float alpha);

// The stored alpha of a computed colour: 256 x alpha halved, 127 read as opaque.
unsigned char AlphaByte(float alpha);

}  // namespace ObjectLighting
