// What every light object takes from its template: the designer colour scaled to 0..1 (negative
// for a dark light, which darkens what it reaches) and its sizes in world units.
#pragma once

#include "Engine/Math/VECTOR3D.h"

class Object;
class ParamClass;
class PointLightSource;

// Red, green and blue of the colour and dark-light parameters at the given indices.
VECTOR3D LightColour(const ParamClass& params, int colourIndex, int darkIndex);
// Colour and radius of a point light from the object's template, then re-applied to the landscape.
void InitializeLightSource(PointLightSource* light, const Object* object);

// A spot light's cone in world units, as the light manager takes it (length first).
struct SpotLightSizes {
    float length;
    float startRadius;
    float endRadius;
};
SpotLightSizes SpotSizesOf(const ParamClass& params);
