#include "Game/Effects/DynamicSpotLight.h"

#include "Engine/Light/LightManager.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Effects/LightColour.h"
#include "Game/Effects/LightingEffect.h"
#include "Shared/DataResource.h"

namespace {

// What the light does where its template lacks a parameter.
constexpr struct {
    int startState = DynamicSpotLight::kOn;
    int lightingEffect = -1;
    unsigned int colour = 0x80FFFFFFu;  // white, as the template database stores it
} kDefault;

}  // namespace

const MessageMap DynamicSpotLight::s_msgmap[] = {
    MessageMap::Parameter(Def::OnMessage, &DynamicSpotLight::HandleMessageOn),
    MessageMap::Parameter(Def::OffMessage, &DynamicSpotLight::HandleMessageOff),
    MessageMap::End(),
};

DynamicSpotLight::DynamicSpotLight(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

DynamicSpotLight::~DynamicSpotLight() {
    if (m_pLight && g_pLights) g_pLights->DeleteLight(m_pLight);
    m_pLight = nullptr;
    if (Object* effect = m_olEffect.GetObject()) effect->Destroy();
    m_olEffect.ReleaseObject();
}

void DynamicSpotLight::SpawnEffect() {
    const int effect = ParamInt(Def::LightingEffect, kDefault.lightingEffect);
    if (effect == -1) return;
    const SimpleFrame frame = m_pEngineObject->GetFrame();
    Object* made = g_pObjectManager->SpawnObject(m_pEngineObject, &frame, nullptr, effect);
    if (!made) return;
    m_olEffect.SetObject(made);
    made->SetObjectWillNeverBeSaved(true);
}

int DynamicSpotLight::Initialize(const ObjInitParams* params) {
    Object* o = m_pEngineObject;
    o->Show(false);
    LinkManager& links = o->GetLinks();
    if (links.GetCount() == 0 && params) {
        if (Object* parent = params->parent.GetObjectConst()) {
            links.AddLink(parent);
            links.SetChanged(1);
        }
    }
    if (links.GetCount() > 0) {
        if (Object* first = links.GetObject(0))
            o->SetPosition(first->GetPosition());
        else
            links.RemoveAllLinks();
    }

    const SpotLightSizes s = SpotSizesOf(o->GetParams());
    m_pLight = static_cast<DynamicSpotLightSource*>(
        g_pLights->CreateDynamicSpotLight(o->GetFrame(), s.length, s.startRadius, s.endRadius));
    const VECTOR3D c = LightColour(o->GetParams(), Def::Color, Def::DarkLight);
    m_pLight->SetColor(c.x, c.y, c.z);
    SpawnEffect();
    if (ParamInt(Def::StartState, kDefault.startState) == kOn) {
        m_pLight->AddToLayers();
        o->SetDetectState(Object::kDetectVisible);
        m_bOn = 1;
    } else {
        m_bOn = 0;
    }
    AddObjectToWorld(params);
    return 0;
}

int DynamicSpotLight::Detect() {
    Object* o = m_pEngineObject;
    LinkManager& links = o->GetLinks();
    if (links.GetCount() > 0) {
        Object* first = links.GetObject(0);
        if (!first) {
            links.RemoveAllLinks();
            o->Destroy();
            return 0;
        }
        PreMove();
        o->GetFrameDirty() = first->GetFrame();
        PostMove();
    }
    if (!m_bOn || !m_pLight) return 0;
    m_pLight->SetPosition(o->GetFrame());

    RunOwnLightingEffect(m_olEffect, m_bRespawnEffect, [this] { SpawnEffect(); });
    return 0;
}

int DynamicSpotLight::HandleMessageOn(Param_Message*) {
    SwitchLight(m_pLight, m_pEngineObject, m_bOn, true);
    return 0;
}

int DynamicSpotLight::HandleMessageOff(Param_Message*) {
    SwitchLight(m_pLight, m_pEngineObject, m_bOn, false);
    return 0;
}

bool DynamicSpotLight::ToggleOnOff() {
    if (m_bOn)
        HandleMessageOff(nullptr);
    else
        HandleMessageOn(nullptr);
    return m_bOn != 0;
}

void DynamicSpotLight::Interpolate(int templateIndex, float t) {
    if (!m_pLight || templateIndex < 0 || templateIndex >= g_Templatedb.Size()) return;
    ObjectTemplate* other = g_Templatedb(templateIndex);
    if (!other) return;
    const PackedColor own(static_cast<unsigned int>(ParamInt(Def::Color, static_cast<int>(kDefault.colour))));
    const PackedColor to(
        static_cast<unsigned int>(other->GetParams().Int(Def::Color, static_cast<int>(kDefault.colour))));
    auto blend = [t](unsigned int a, unsigned int b) {
        const float from = static_cast<float>(a) / 255.0f;
        return from + (static_cast<float>(b) / 255.0f - from) * t;
    };
    m_pLight->SetColor(blend(own.Red(), to.Red()), blend(own.Green(), to.Green()),
                       blend(own.Blue(), to.Blue()));
}

int DynamicSpotLight::Save(DataResource* r) {
    r->Write(m_pLight && g_pLights ? g_pLights->GetIdFromLight(m_pLight) : -1);
    return 0;
}

int DynamicSpotLight::Load(DataResource* r) {
    int id = -1;
    if (r->Read(&id) != 0) return -9;
    LightSource* light = g_pLights->GetLightFromId(id);
    if (!light || light->GetType() != eLightDynamicSpot) {
        m_pLight = nullptr;
        m_pEngineObject->Destroy();
        return 0;
    }
    m_pLight = static_cast<DynamicSpotLightSource*>(light);
    // The light manager relinks every light it restores; one switched off stays dark.
    m_bOn = m_pEngineObject->DetectState() == Object::kDetectVisible ? 1 : 0;
    if (!m_bOn) m_pLight->RemoveFromLayers();
    m_bRespawnEffect = true;
    return 0;
}
