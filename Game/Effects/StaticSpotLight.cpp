#include "Game/Effects/StaticSpotLight.h"

#include "Engine/Light/LightManager.h"
#include "Engine/World/Object.h"
#include "Game/Effects/LightColour.h"

int StaticSpotLight::Initialize(const ObjInitParams*) {
    const SpotLightSizes s = SpotSizesOf(m_pEngineObject->GetParams());
    LightSource* light =
        g_pLights->CreateSpotLight(m_pEngineObject->GetFrame(), s.length, s.startRadius, s.endRadius);
    const VECTOR3D c = LightColour(m_pEngineObject->GetParams(), Def::Color, Def::DarkLight);
    light->SetColor(c.x, c.y, c.z);
    light->AddToLayers();
    return -9;
}
