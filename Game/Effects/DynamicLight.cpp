#include "Game/Effects/DynamicLight.h"

#include "Engine/Light/LightManager.h"
#include "Engine/Math/Frame.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Effects/LightColour.h"
#include "Game/Effects/LightingEffect.h"
#include "Shared/DataResource.h"

namespace {

// What the light does where its template lacks a parameter.
constexpr struct {
    int startState = DynamicLight::kOn;
    int lightingEffect = -1;
} kDefault;

}  // namespace

const MessageMap DynamicLight::s_msgmap[] = {
    MessageMap::Parameter(Def::OnMessage, &DynamicLight::HandleMessageOn),
    MessageMap::Parameter(Def::OffMessage, &DynamicLight::HandleMessageOff),
    MessageMap::End(),
};

DynamicLight::DynamicLight(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

DynamicLight::~DynamicLight() {
    if (m_pLight && g_pLights) g_pLights->DeleteLight(m_pLight);
    m_pLight = nullptr;
    if (Object* effect = m_olEffect.GetObject()) effect->Destroy();
    m_olEffect.ReleaseObject();
    m_olFollowed.ReleaseObject();
}

void DynamicLight::CreateLight() {
    m_pLight =
        static_cast<PointLightSource*>(g_pLights->CreateDynamicPointLight(m_pEngineObject->GetFrame()));
    InitializeLightSource(m_pLight, m_pEngineObject);
    // The object saves and rebuilds its light itself.
    m_pLight->SetShouldSave(false);
}

void DynamicLight::SpawnEffect() {
    const int effect = ParamInt(Def::LightingEffect, kDefault.lightingEffect);
    if (effect == -1) return;
    const SimpleFrame frame = m_pEngineObject->GetFrame();
    Object* made = g_pObjectManager->SpawnObject(m_pEngineObject, &frame, nullptr, effect);
    if (!made) return;
    m_olEffect.SetObject(made);
    made->SetObjectWillNeverBeSaved(true);
}

int DynamicLight::Initialize(const ObjInitParams* params) {
    Object* o = m_pEngineObject;
    o->Show(false);
    LinkManager& links = o->GetLinks();
    if (links.GetCount() > 0) {
        // A gone first link is removed (and the list marked changed) by the read itself.
        m_olFollowed.SetObject(links.GetObject(0));
    } else if (params) {
        m_olFollowed.SetObject(params->parent.GetObjectConst());
    }
    if (Object* followed = m_olFollowed.GetObject()) o->SetPosition(followed->GetPosition());

    CreateLight();
    SpawnEffect();
    if (ParamInt(Def::StartState, kDefault.startState) == kOn) {
        o->SetDetectState(Object::kDetectVisible);
        m_bOn = 1;
    } else {
        m_bOn = 0;
        m_pLight->RemoveFromLayers();
    }
    AddObjectToWorld(params);
    return 0;
}

int DynamicLight::Detect() {
    Object* o = m_pEngineObject;
    if (m_olFollowed.GetLinkValue() != 0) {
        Object* followed = m_olFollowed.GetObject();
        if (!followed) {
            o->GetLinks().RemoveAllLinks();
            o->Destroy();
            return 0;
        }
        PreMove();
        o->GetFrameDirty() = followed->GetFrame();
        PostMove();
    }
    if (!m_bOn || !m_pLight) return 0;

    auto* light = static_cast<DynamicPointLightSource*>(m_pLight);
    const VECTOR3D& at = o->GetPosition();
    const VECTOR3D& last = light->GetLastPosition();
    if (at.x != last.x || at.y != last.y || at.z != last.z) {
        Frame frame;
        frame.SetPosition(at);
        light->SetPosition(frame);
        light->MarkChanged();
    }

    RunOwnLightingEffect(m_olEffect, m_bRespawnEffect, [this] { SpawnEffect(); });
    return 0;
}

int DynamicLight::HandleMessageOn(Param_Message*) {
    SwitchLight(m_pLight, m_pEngineObject, m_bOn, true);
    return 0;
}

int DynamicLight::HandleMessageOff(Param_Message*) {
    SwitchLight(m_pLight, m_pEngineObject, m_bOn, false);
    return 0;
}

int DynamicLight::Save(DataResource* r) {
    r->Write(m_pLight ? m_pLight->GetRadius() : 0.0f);
    m_olFollowed.Save(r);
    m_olEffect.Save(r);
    return 0;
}

int DynamicLight::Load(DataResource* r) {
    if (m_pLight && g_pLights) g_pLights->DeleteLight(m_pLight);
    CreateLight();
    float radius = 0.0f;
    if (r->Read(&radius) != 0) return -9;
    // The landscape takes the saved radius at the light's next change.
    m_pLight->SetRadius(radius);
    if (m_olFollowed.Load(r) != 0 || m_olEffect.Load(r) != 0) return -9;
    // The record does not hold the on state: the engine object's restored detect state does.
    m_bOn = m_pEngineObject->DetectState() == Object::kDetectVisible ? 1 : 0;
    if (!m_bOn) m_pLight->RemoveFromLayers();
    m_bRespawnEffect = true;
    return 0;
}

int DynamicLight::RestoreMethod() const {
    return const_cast<ObjectLink&>(m_olFollowed).GetObject() ? kRestoreLeaveOut : kRestoreFull;
}
