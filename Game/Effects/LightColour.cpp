#include "Game/Effects/LightColour.h"

#include "Engine/Light/LightSource.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/World/Object.h"
#include "Game/Effects/LightingEffect.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

// What a light does where its template lacks a parameter.
constexpr struct {
    unsigned int colour = 0x80FFFFFFu;  // white, as the template database stores it
    int dark = 0;
    float radius = 1.0f;
    float startRadius = 0.0f;
    float endRadius = 6.0f;
    float length = 10.0f;
} kDefault;

constexpr float kWorldUnitsPerLevelUnit = 2048.0f;

}  // namespace

VECTOR3D LightColour(const ParamClass& params, int colourIndex, int darkIndex) {
    const PackedColor c(
        static_cast<unsigned int>(params.Int(colourIndex, static_cast<int>(kDefault.colour))));
    const float scale = (params.Int(darkIndex, kDefault.dark) != 0 ? -1.0f : 1.0f) * (1.0f / 255.0f);
    return VECTOR3D(static_cast<float>(c.Red()) * scale, static_cast<float>(c.Green()) * scale,
                    static_cast<float>(c.Blue()) * scale);
}

void InitializeLightSource(PointLightSource* light, const Object* object) {
    if (!light || !object) return;
    const ParamClass& p = object->GetParams();
    const VECTOR3D c = LightColour(p, StaticLightDef::Color, StaticLightDef::DarkLight);
    light->SetColor(c.x, c.y, c.z);
    light->SetRadius(p.Float(StaticLightDef::Radius, kDefault.radius) * kWorldUnitsPerLevelUnit);
    light->MarkChanged();
}

SpotLightSizes SpotSizesOf(const ParamClass& p) {
    using Def = StaticSpotLightDef;
    return {p.Float(Def::Length, kDefault.length) * kWorldUnitsPerLevelUnit,
            p.Float(Def::StartRadius, kDefault.startRadius) * kWorldUnitsPerLevelUnit,
            p.Float(Def::EndRadius, kDefault.endRadius) * kWorldUnitsPerLevelUnit};
}

void UpdateOwnLightingEffect(ObjectLink& effect) {
    if (Object* object = effect.GetObject())
        if (auto* running = dynamic_cast<LightingEffect*>(object->GetQFLObject())) running->Update();
}
