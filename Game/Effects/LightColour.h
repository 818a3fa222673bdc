// What every light object takes from its template: the designer colour scaled to 0..1 (negative
// for a dark light, which darkens what it reaches) and its sizes in world units.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectLink.h"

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

// A dynamic light object switched on or off: its source joins or leaves the landscape's layers and
// the object detects only while lit. A switch to the state it is in changes nothing.
template <class Source>
void SwitchLight(Source* light, Object* object, int& on, bool lit) {
    if ((on != 0) == lit) return;
    if (light) {
        if (lit)
            light->AddToLayers();
        else
            light->RemoveFromLayers();
    }
    object->SetDetectState(lit ? Object::kDetectVisible : Object::kDetectNever);
    on = lit ? 1 : 0;
}

// Runs the lighting effect a light spawned for itself; after a load, which keeps no effect, it is
// spawned again first.
void UpdateOwnLightingEffect(ObjectLink& effect);
template <class Spawn>
void RunOwnLightingEffect(ObjectLink& effect, bool& respawn, Spawn spawn) {
    if (respawn) {
        respawn = false;
        if (!effect.GetObject()) spawn();
    }
    UpdateOwnLightingEffect(effect);
}
