#include "Game/Effects/WeaponGlow.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Light/LightSource.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Effects/DynamicLight.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    float glowDistance = 40.0f;
    float maxAlphaDistance = 10.0f;
    float fadeTime = 1.0f;
} kDefault;

constexpr int kOrc = 1;
constexpr int kGrashkin = 2;

}  // namespace

WeaponGlow::~WeaponGlow() {
    if (Object* glow = m_olGlow.GetObject()) glow->Destroy();
    if (Object* light = m_olLight.GetObject()) light->Destroy();
    if (m_iSound != 0 && g_pSounddb) g_pSounddb->PSound_Stop(m_iSound, 0.5f);
    m_olOwner.ReleaseObject();
    m_olLight.ReleaseObject();
    m_olGlow.ReleaseObject();
}

int WeaponGlow::Initialize(const ObjInitParams* params) {
    if (!params) {
        m_pEngineObject->Error("Cannot spawn without a parent!\n");
        return -13;
    }
    m_fFadeTimer = ParamFloat(Def::FadeTime, kDefault.fadeTime);
    if (Object* owner = const_cast<ObjectLink&>(params->parent).GetObject())
        m_olOwner.SetObject(owner);
    else
        m_olOwner.ReleaseObject();
    m_iSound = 0;
    return 0;
}

float WeaponGlow::NearestEnemy2(const VECTOR3D& from) const {
    float nearest = FLT_MAX;
    NPCArray& npcs = g_QFLGlobals.m_NPCList;
    for (int i = 0; i < npcs.Count(); ++i) {
        Object* npc = npcs.Get(i);
        const DamageableQFLObject* game = npc ? DamageableQFLObject::Get(npc) : nullptr;
        if (!game) continue;
        const int type = npc->GetParams().Int(NPCDef::Type, 0);
        if ((type != kOrc && type != kGrashkin) || game->IsDead()) continue;
        nearest = std::min(nearest, (npc->GetPosition() - from).Mag2());
    }
    return nearest;
}

void WeaponGlow::StartGlow(Object* owner) {
    ObjInitParams record;
    record.SetParent(owner);
    record.SetSpawner(owner);
    SimpleFrame at = owner->GetFrame();
    Object* glow = nullptr;
    if (const int tmpl = ParamInt(Def::GlowEffect, -1); tmpl != -1 && g_pObjectManager)
        glow = g_pObjectManager->SpawnObject(owner, &at, &record, tmpl);
    if (glow)
        m_olGlow.SetObject(glow);
    else
        m_olGlow.ReleaseObject();
    if (const int sound = ParamInt(Def::LoopingSound, 0); sound != 0 && g_pSounddb && g_pObjectManager)
        m_iSound = g_pSounddb->Play(DataUnitID(static_cast<unsigned int>(sound)),
                                    g_pObjectManager->GetCameraObject(), 0, 0.0f);
    Object* light = nullptr;
    if (const int tmpl = ParamInt(Def::DynamicLight, -1); tmpl != -1 && g_pObjectManager)
        light = g_pObjectManager->SpawnObject(owner, &at, &record, tmpl);
    if (light) {
        light->SetDetectState(0x20);
        m_olLight.SetObject(light);
    } else {
        m_olLight.ReleaseObject();
    }
    record.ReleaseParent();
    record.ReleaseSpawner();
}

void WeaponGlow::Apply(float alpha) {
    if (Object* glow = m_olGlow.GetObject()) glow->SetAlphaModulate(alpha);
    if (m_iSound != 0 && g_pSounddb) g_pSounddb->PSound_SetVolume(m_iSound, std::min(alpha + 0.2f, 1.0f));
    Object* light = m_olLight.GetObject();
    auto* game = light ? dynamic_cast<DynamicLight*>(light->GetQFLObject()) : nullptr;
    PointLightSource* source = game ? game->GetPointLightSource() : nullptr;
    if (!source) return;
    const PackedColor base(static_cast<unsigned int>(light->GetParams().Int(DynamicLightDef::Color, 0)));
    const auto channel = [alpha](unsigned int c) {
        return static_cast<unsigned int>(static_cast<float>(c) / 255.0f * alpha * 255.0f);
    };
    PackedColor c;
    c.Set(channel(base.Red()), channel(base.Green()), channel(base.Blue()), 255);
    source->SetColor(static_cast<float>(c.Red()) / 255.0f, static_cast<float>(c.Green()) / 255.0f,
                     static_cast<float>(c.Blue()) / 255.0f);
}

int WeaponGlow::Run() {
    Object* owner = m_olOwner.GetObject();
    if (!owner) {
        m_pEngineObject->Error("No Owner!\n");
        return 0;
    }
    const float d2 = NearestEnemy2(owner->GetPosition());
    const float D = ParamFloat(Def::GlowDistance, kDefault.glowDistance) * 2048.0f;
    const float fade = ParamFloat(Def::FadeTime, kDefault.fadeTime);
    float alpha = 1.0f;
    if (d2 <= D * D) {
        m_fFadeTimer = fade;
        if (!m_olGlow.GetObject()) StartGlow(owner);
        const float inner = ParamFloat(Def::MaxAlphaDistance, kDefault.maxAlphaDistance);
        const float r = D * inner * 0.01f;
        alpha = inner <= 99.1f ? 1.0f - (std::sqrt(d2) - r) / (D - r) : 1.0f;
        alpha = std::clamp(alpha, 0.0f, 1.0f);
    } else {
        Object* glow = m_olGlow.GetObject();
        if (!glow) return 0;
        m_fFadeTimer -= g_GameState.GetTimeStep();
        // A fade time of 0 or less ends the glow at once rather than dividing by it.
        alpha = fade > 0.0f ? std::min(1.0f, m_fFadeTimer / fade * glow->GetAlphaModulate()) : 0.0f;
        if (alpha <= 0.0f) {
            // The stopped voice's handle is let go: kept, a later stop would end another sound.
            if (m_iSound != 0 && g_pSounddb) g_pSounddb->PSound_Stop(m_iSound, 0.5f);
            m_iSound = 0;
            glow->Destroy();
            if (Object* light = m_olLight.GetObject()) light->Destroy();
            return 0;
        }
    }
    Apply(alpha);
    return 0;
}

int WeaponGlow::Save(DataResource* r) {
    m_olOwner.Save(r);
    return 0;
}

int WeaponGlow::Load(DataResource* r) {
    m_olOwner.ReleaseObject();  // a link held before the load is given back
    m_olOwner.Load(r);
    // The glow starts afresh when an enemy is near: no voice of the saving run is held.
    m_iSound = 0;
    return 0;
}
