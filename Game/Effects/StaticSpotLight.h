// StaticSpotLight: a cone of light the designer places. Made while the level is created, it hands
// its light to the light manager (which keeps and saves it) and asks to be discarded.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class StaticSpotLight : public QFLObject {
public:
    using Def = StaticSpotLightDef;

    explicit StaticSpotLight(Object* object) : QFLObject(object) {}
    ~StaticSpotLight() override = default;
    // Always -9: the light lives on in the light manager alone.
    int Initialize(const ObjInitParams* params) override;
};
