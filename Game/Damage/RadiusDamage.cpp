#include "Game/Damage/RadiusDamage.h"

#include <cmath>

#include "Engine/Collide/Collide.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageableQFLObject.h"

namespace {

constexpr struct {
    float maxDamage = 20.0f;
    float minDamage = 5.0f;
    float maxHitReactStrength = 5.0f;
    float minHitReactStrength = 1.0f;
    int specialHitReaction = -1;
    float damageRadius = 0.25f;  // level units
    int damageOwner = 1;
    int damageEffect = -1;
} kDefault;

constexpr float kWorldUnitsPerLu = 2048.0f;
// Object types the blast looks for: ground enemy, player, ground object, item.
constexpr unsigned int kVictimTypes[] = {7u, 3u, 8u, 10u};
constexpr unsigned int kSweepFlags = Collide::kIgnorePairTable | Collide::kNoDetectorModel;

int LayerOf(ObjectLink& link) {
    Object* o = link.GetObject();
    return o ? o->GetLayerIndex() : -1;
}

}  // namespace

RadiusDamage::RadiusDamage(Object* object) : QFLObject(object) {}

RadiusDamage::~RadiusDamage() = default;

int RadiusDamage::SweepCells(float radiusLu) {
    // The sweep reaches half its element count (in elements) around the centre: twice the radius,
    // rounded up, covers the whole blast.
    if (radiusLu <= 0.0f) return 0;
    return static_cast<int>(std::ceil(radiusLu * 2.0f));
}

float RadiusDamage::Falloff(float distance, float radiusLu) {
    const float radius = radiusLu * kWorldUnitsPerLu;
    // A blast of no size still hits what stands right at its centre, in full.
    if (radius <= 0.0f) return distance <= 0.0f ? 1.0f : -1.0f;
    if (distance >= radius) return -1.0f;
    return 1.0f - distance / radius;
}

void RadiusDamage::SweepForVictims(Object* blast, float radiusLu, int layer, CollideList& list) {
    CollideFilter& filter = g_pCollide->GetFilter();
    filter.RevertToDefaults();
    for (unsigned int type : kVictimTypes) filter.SetProximityByType(type, true);
    g_pCollide->CollideSweep(blast, list, kSweepFlags, SweepCells(radiusLu), layer);
}

int RadiusDamage::Initialize(const ObjInitParams* params) {
    if (!params) {
        m_pEngineObject->Destroy();
        return -2;
    }
    auto* record = const_cast<ObjInitParams*>(params);
    int layer = LayerOf(record->spawner);
    if (layer == -1) layer = LayerOf(record->parent);

    const float radiusLu = ParamFloat(Def::DamageRadius, kDefault.damageRadius);
    CollideList list;
    SweepForVictims(m_pEngineObject, radiusLu, layer, list);
    if (list.Count() == 0) {
        m_pEngineObject->Destroy();
        return 0;
    }

    Object* parent = record->parent.GetObject();
    Object* attacker = parent ? parent : record->spawner.GetObject();
    const bool damageOwner = ParamInt(Def::DamageOwner, kDefault.damageOwner) != 0;
    const float maxDamage = ParamFloat(Def::MaxDamage, kDefault.maxDamage);
    const float minDamage = ParamFloat(Def::MinDamage, kDefault.minDamage);
    const float maxReact = ParamFloat(Def::MaxHitReactStrength, kDefault.maxHitReactStrength);
    const float minReact = ParamFloat(Def::MinHitReactStrength, kDefault.minHitReactStrength);
    const int effect = ParamInt(Def::DamageEffect, kDefault.damageEffect);
    const VECTOR3D centre = m_pEngineObject->GetPosition();

    for (int i = 0; i < list.Count(); ++i) {
        Object* victim = list[i].m_pOther;
        DamageableQFLObject* target = victim ? DamageableQFLObject::Get(victim) : nullptr;
        if (!target) continue;
        if (victim == parent && parent && !damageOwner) continue;
        const float f = Falloff((victim->GetPosition() - centre).Mag(), radiusLu);
        if (f < 0.0f) continue;
        DamageInfo info;
        const float damage = minDamage + (maxDamage - minDamage) * f;
        info.m_fDamage = damage > 0.0f ? damage : 0.0f;
        info.m_fHitReactStrength = minReact + (maxReact - minReact) * f;
        info.m_iHitSphere = -1;
        info.m_Attacker.SetObject(attacker);
        info.m_Damager.SetObject(m_pEngineObject);
        info.m_eSource = eDamageExplosive;
        info.m_iSpecialHitReact = ParamInt(Def::SpecialHitReactionTemplate, kDefault.specialHitReaction);
        target->ProcessDamage(info);
        if (effect >= 0) {
            ObjInitParams spawn;
            spawn.SetParamType(0);
            spawn.SetParent(attacker);
            spawn.SetSpawner(m_pEngineObject);
            SimpleFrame at = m_pEngineObject->GetFrame();
            g_pObjectManager->SpawnObject(m_pEngineObject, &at, &spawn, effect);
        }
    }
    m_pEngineObject->Destroy();
    return 0;
}
