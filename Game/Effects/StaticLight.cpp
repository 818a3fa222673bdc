#include "Game/Effects/StaticLight.h"

#include "Engine/Light/LightManager.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Effects/LightColour.h"

int StaticLight::Initialize(const ObjInitParams*) {
    auto* light = static_cast<PointLightSource*>(g_pLights->CreatePointLight(m_pEngineObject->GetFrame()));
    InitializeLightSource(light, m_pEngineObject);
    g_pObjectManager->RemoveObjectFromWorld(m_pEngineObject);
    return -9;
}
