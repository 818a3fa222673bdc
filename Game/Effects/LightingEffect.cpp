#include "Game/Effects/LightingEffect.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Data/Waveform.h"
#include "Engine/Light/LightSource.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Effects/DynamicLight.h"
#include "Game/Effects/DynamicSpotLight.h"

namespace {

// What the effect does where its template lacks a parameter.
constexpr struct {
    int autoStart = 0;
    int looping = 0;
    unsigned int colour = 0x80FFFFFFu;  // white, as the template database stores it
    int wave = -1;
    float radiusFrom = 0.0f;
    float radiusTo = 1.0f;
    float endRadiusFrom = 0.0f;
    float endRadiusTo = 1.0f;
} kDefault;

constexpr float kWorldUnitsPerLevelUnit = 2048.0f;

unsigned int ClassOf(const Object* o) {
    const ObjectTemplate* row = o ? g_Templatedb(o->GetTemplateIndex()) : nullptr;
    return row ? row->GetClassId() : 0;
}

bool IsDynamicLight(const Object* o) {
    const unsigned int c = ClassOf(o);
    return c == DynamicLight::kClassId || c == DynamicSpotLight::kClassId;
}

}  // namespace

const MessageMap LightingEffect::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgOn, &LightingEffect::StartMessage),
    MessageMap::Parameter(Def::MsgOff, &LightingEffect::StopMessage),
    MessageMap::Parameter(Def::MsgDestroy, &LightingEffect::DestroyMessage),
    MessageMap::Parameter(Def::MsgReset, &LightingEffect::ResetMessage),
    MessageMap::End(),
};

LightingEffect::LightingEffect(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

LightingEffect::~LightingEffect() {
    for (int i = 0; i < m_Lights.Count(); ++i) m_Lights[i].ReleaseObject();
    m_Lights.Clear();
}

void LightingEffect::TakeLinkedLights() {
    for (int i = 0; i < m_Lights.Count(); ++i) m_Lights[i].ReleaseObject();
    m_Lights.Clear();
    LinkWalker walk;
    walk.SetObject(m_pEngineObject);
    while (Object* o = walk.Next())
        if (IsDynamicLight(o)) m_Lights.Add(ObjectLink(o));
}

int LightingEffect::Initialize(const ObjInitParams* params) {
    Object* o = m_pEngineObject;
    o->Show(false);
    Object* spawner = params ? params->spawner.GetObjectConst() : nullptr;
    if (spawner) {
        m_Lights.Add(ObjectLink(spawner));
        m_bRunning = ParamInt(Def::AutoStart, kDefault.autoStart) != 0;
        m_bSpawnedByLight = 1;
    } else {
        const bool start = ParamInt(Def::AutoStart, kDefault.autoStart) != 0;
        o->SetDetectState(start ? Object::kDetectVisible : Object::kDetectNever);
        m_bRunning = start;
        TakeLinkedLights();
    }
    AddObjectToWorld(params);
    return 0;
}

int LightingEffect::Detect() {
    Update();
    return 0;
}

int LightingEffect::Save(DataResource*) { return 0; }

int LightingEffect::Load(DataResource*) {
    // Only a placed effect is saved; its lights are its links, restored with the engine object.
    m_bSpawnedByLight = 0;
    m_bRunning = m_pEngineObject->DetectState() == Object::kDetectVisible;
    TakeLinkedLights();
    return 0;
}

int LightingEffect::RestoreMethod() const {
    // A light's own effect is never saved: the light makes it again.
    if (m_bSpawnedByLight) return kRestoreLeaveOut;
    return m_fElapsed == 0.0f ? kRestoreAsLevel : kRestoreFull;
}

int LightingEffect::StartMessage(Param_Message*) {
    m_bRunning = 1;
    if (!m_bSpawnedByLight) m_pEngineObject->SetDetectState(Object::kDetectVisible);
    return 0;
}

int LightingEffect::StopMessage(Param_Message*) {
    m_bRunning = 0;
    if (!m_bSpawnedByLight) m_pEngineObject->SetDetectState(Object::kDetectNever);
    return 0;
}

int LightingEffect::DestroyMessage(Param_Message*) {
    m_pEngineObject->Destroy();
    return 0;
}

int LightingEffect::ResetMessage(Param_Message*) {
    m_fElapsed = 0.0f;
    return 0;
}

void LightingEffect::Update() {
    m_fElapsed += g_GameState.GetTimeStep();
    const int colour = ParamInt(Def::ColorWave, kDefault.wave);
    if (colour == -1)
        m_pEngineObject->Error("Lighting Effect has invalid color wave!\n");
    else
        UpdateColor(static_cast<DataUnitID>(colour));
    const int radius = ParamInt(Def::RadiusWave, kDefault.wave);
    if (radius == -1)
        m_pEngineObject->Error("Lighting Effect has invalid radius wave!\n");
    else
        UpdateRadius(static_cast<DataUnitID>(radius));
    const int endRadius = ParamInt(Def::EndRadiusWave, kDefault.wave);
    if (endRadius == -1)
        m_pEngineObject->Error("Lighting Effect has invalid end radius wave!\n");
    else
        UpdateEndRadius(static_cast<DataUnitID>(endRadius));
}

bool LightingEffect::Sample(DataUnitID id, float* fraction) const {
    Waveform* wave = g_pWaveformdb ? g_pWaveformdb->GetWaveformFromId(id) : nullptr;
    if (!wave) return false;
    bool applies = wave->IsValid();
    const float length = applies ? wave->GetLengthInSeconds() : 0.0f;
    if (applies && ParamInt(Def::Looping, kDefault.looping) == 0 && length <= m_fElapsed) applies = false;
    if (applies) {
        // A curve of no length has one sample to give.
        const float at = length > 0.0f ? std::fmod(m_fElapsed, length) : 0.0f;
        *fraction = (wave->GetFloatAtTime(at, 0, true) + 1.0f) * 0.5f;
    }
    wave->Release();
    return applies;
}

template <class Apply>
void LightingEffect::ForEachLight(Apply apply) const {
    for (int i = 0; i < m_Lights.Count(); ++i) {
        Object* o = const_cast<ObjectLink&>(m_Lights[i]).GetObject();
        if (!o || !IsDynamicLight(o)) continue;
        QFLObject* game = o->GetQFLObject();  // reports a light whose game half fails the check
        PointLightSource* point = nullptr;
        DynamicSpotLightSource* spot = nullptr;
        bool on = false;
        if (auto* p = dynamic_cast<DynamicLight*>(game)) {
            point = p->GetPointLightSource();
            on = p->IsOn();
        }
        if (auto* s = dynamic_cast<DynamicSpotLight*>(game)) {
            spot = s->GetSpotLightSource();
            on = s->IsOn();
        }
        if (point || spot) apply(point, spot, on);
    }
}

void LightingEffect::UpdateColor(DataUnitID wave) const {
    float f = 0.0f;
    if (!Sample(wave, &f)) return;
    const PackedColor from(
        static_cast<unsigned int>(ParamInt(Def::FromColor, static_cast<int>(kDefault.colour))));
    const PackedColor to(
        static_cast<unsigned int>(ParamInt(Def::ToColor, static_cast<int>(kDefault.colour))));
    auto blend = [f](unsigned int a, unsigned int b) {
        const float start = static_cast<float>(a) / 255.0f;
        return start + (static_cast<float>(b) / 255.0f - start) * f;
    };
    const float r = blend(from.Red(), to.Red()), g = blend(from.Green(), to.Green()),
                b = blend(from.Blue(), to.Blue());
    ForEachLight([&](PointLightSource* point, DynamicSpotLightSource* spot, bool) {
        if (point)
            point->SetColor(r, g, b);
        else if (spot)
            spot->SetColor(r, g, b);
    });
}

void LightingEffect::UpdateRadius(DataUnitID wave) const {
    float f = 0.0f;
    if (!Sample(wave, &f)) return;
    const float from = ParamFloat(Def::RadiusFrom, kDefault.radiusFrom);
    const float to = ParamFloat(Def::RadiusTo, kDefault.radiusTo);
    const float r = (from + (to - from) * f) * kWorldUnitsPerLevelUnit;
    // A light switched off keeps its new size out of the landscape until it is switched on.
    ForEachLight([r](PointLightSource* point, DynamicSpotLightSource* spot, bool on) {
        if (point) {
            point->SetRadius(r);
            if (on) point->MarkChanged();
        } else if (spot) {
            spot->ResetLength(r);
            if (!on) spot->RemoveFromLayers();
        }
    });
}

void LightingEffect::UpdateEndRadius(DataUnitID wave) const {
    float f = 0.0f;
    if (!Sample(wave, &f)) return;
    const float from = ParamFloat(Def::EndRadiusFrom, kDefault.endRadiusFrom);
    const float to = ParamFloat(Def::EndRadiusTo, kDefault.endRadiusTo);
    const float r = (from + (to - from) * f) * kWorldUnitsPerLevelUnit;
    ForEachLight([r](PointLightSource*, DynamicSpotLightSource* spot, bool on) {
        if (!spot) return;
        spot->ResetEndRadius(r);
        if (!on) spot->RemoveFromLayers();
    });
}
