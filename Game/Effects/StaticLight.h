// StaticLight: a point light the designer places. Made while the level is created, it hands its
// light to the light manager (which keeps and saves it) and asks to be discarded.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class StaticLight : public QFLObject {
public:
    using Def = StaticLightDef;

    explicit StaticLight(Object* object) : QFLObject(object) {}
    ~StaticLight() override = default;
    // Always -9: the light lives on in the light manager alone.
    int Initialize(const ObjInitParams* params) override;
};
