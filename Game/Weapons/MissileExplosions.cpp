// The end of a missile's flight: its explosion list spawned at the explosion frame, the impact
// sound, the struck material's generators and sound, and the missile's own damage effect.
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collision.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Character/NpcShared.h"
#include "Game/Core/MaterialTemplates.h"
#include "Game/Damage/DamageEffectParams.h"
#include "Game/Weapons/Missile.h"

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;

unsigned int ClassOf(int templateIndex) {
    const ObjectTemplate* row = templateIndex >= 0 ? g_Templatedb(templateIndex) : nullptr;
    return row ? row->GetClassId() : 0u;
}

Object* Spawn(Object* spawning, const SimpleFrame& frame, Object* parent, Object* spawner, int tmpl,
              bool withRecord = true) {
    if (tmpl == -1 || !g_pObjectManager) return nullptr;
    SimpleFrame at = frame;
    if (!withRecord) return g_pObjectManager->SpawnObject(spawning, &at, nullptr, tmpl);
    ObjInitParams plain;
    if (parent) plain.SetParent(parent);
    if (spawner) plain.SetSpawner(spawner);
    Object* spawned = g_pObjectManager->SpawnObject(spawning, &at, &plain, tmpl);
    plain.ReleaseParent();
    plain.ReleaseSpawner();
    return spawned;
}

}  // namespace

void Missile::PlayOneOf(int listIndex, int informationIndex, ObjectTemplate* from) const {
    if (!g_pSounddb) return;
    int count = 0;
    int* list = from ? from->GetParams().List(listIndex, &count) : ParamList(listIndex, &count);
    if (!list || count <= 0) return;
    const DataUnitID sound = g_pSounddb->ChooseDataUnit(reinterpret_cast<DataUnitID*>(list), count, -1, -1);
    if (sound == 0) return;
    const int information =
        from ? from->GetParams().Int(informationIndex, -1) : ParamInt(informationIndex, -1);
    const VECTOR3D at = m_pEngineObject->GetPosition();
    NpcShared::AddSound(at, -1, information);
    g_pSounddb->Play(sound, at, 0, 0.0f);
}

int Missile::Explode(Param_Collide* collision, const VECTOR3D* point) {
    if (HasExploded()) return 0;
    m_dwFlags |= kExploded;
    const VECTOR3D start = GetStartPosition();
    SpawnExplosions(m_olLauncher.GetObject(), collision, start, GetEndPosition() - start, false, true, point);
    PlayOneOf(Def::ImpactSounds, Def::ImpactSoundInformation, nullptr);
    SpawnDamageEffect(collision, point);
    if (DestroyOnExplode()) m_pEngineObject->Destroy();
    return 0;
}

int Missile::SpawnExplosions(Object* launcher, Param_Collide* collision, const VECTOR3D& start,
                             const VECTOR3D& delta, bool always, bool, const VECTOR3D* point) {
    const int layer = m_pEngineObject->GetLayerIndex();
    if (layer == -1) return -6;
    int count = 0;
    ParamList(Def::ExplosionList, &count);
    if (!always && count <= 0) return -6;
    SimpleFrame F = m_pEngineObject->GetFrame();
    F.position = start + delta;
    DataUnitID texture = 0;
    if (point) {
        F.position = *point;
    } else if (collision && collision->m_pOther) {
        VECTOR3D hit;
        if (g_pCollide->DoesObjectBlockLineQFL(collision->m_pOther, start, delta, &hit, false,
                                               m_fBoundingRadius, nullptr, nullptr) > 0) {
            // The y axis along the flight: a missile flies along its negative z axis.
            const SimpleFrame& own = m_pEngineObject->GetFrame();
            F.position = hit;
            F.SetAxis(1, own.GetAxis(2) * -1.0f);
            F.SetAxis(2, own.GetAxis(1));
        } else {
            F.position = m_pEngineObject->GetPosition();
        }
    } else {
        const VECTOR3D at = m_pEngineObject->GetPosition();
        const int nearest = g_pLand->NearestLayer(layer, at.x, at.y, at.z, 17);
        if (nearest != -1) texture = g_pLand->ElemTexture(nearest, at);
    }
    (void)launcher;  // the launcher is the missile's own link
    if (ShouldMoveMissileToCollisionSpot()) MoveTo(F.position);
    SpawnExplosionObjects(m_pEngineObject, m_olLauncher.GetObject(), F);
    SpawnMaterialEffect(texture, collision, F, F.NAxis(2));
    return 0;
}

int Missile::SpawnExplosionObjects(Object* missile, Object* launcher, const SimpleFrame& frame) {
    int count = 0;
    const int* list = ParamList(Def::ExplosionList, &count);
    if (!missile || !list || count <= 0) return -6;
    for (int i = 0; i < count; ++i) SpawnExplosionObject(list[i], missile, launcher, frame);
    return 0;
}

Object* Missile::SpawnExplosionObject(int tmpl, Object* missile, Object*, const SimpleFrame& frame) {
    if (tmpl == -1) return nullptr;
    Object* launcher = m_olLauncher.GetObject();
    switch (ClassOf(tmpl)) {
        case ObjectGeneratorDef::kClassId: {
            SimpleFrame turned = frame;
            turned.SetAxis(1, frame.GetAxis(2));
            turned.SetAxis(2, frame.GetAxis(1) * -1.0f);
            // The generator's follower is not reachable from here until generators own one: the
            // effect does not ride on the node that was hit.
            return Spawn(missile, turned, launcher, missile, tmpl);
        }
        case MorphingModelDef::kClassId:
        case ParticleFountainDef::kClassId:
            return Spawn(missile, frame, launcher, missile, tmpl);
        default: {
            SimpleFrame upright;
            upright.position = frame.position;
            return Spawn(missile, upright, nullptr, nullptr, tmpl, false);
        }
    }
}

void Missile::SpawnDamageEffect(Param_Collide* collision, const VECTOR3D* point) {
    const int effect = ParamInt(Def::DamageEffect, -1);
    if (effect == -1) return;
    SimpleFrame F = m_pEngineObject->GetFrame();
    Object* launcher = m_olLauncher.GetObject();
    Object* other = collision ? collision->m_pOther : nullptr;
    switch (ClassOf(effect)) {
        case ObjectGeneratorDef::kClassId: {
            // A generator emits along its z axis: the missile's reversed y, made a rotation.
            VECTOR3D z = F.NAxis(1) * -1.0f;
            if (z.Mag2() < kSmallestNormal) z = VECTOR3D(0.0f, -1.0f, 0.0f);
            FrameFromZ(F, z);
            Spawn(m_pEngineObject, F, launcher, m_pEngineObject, effect);
            break;
        }
        case BurnFXDef::kClassId: {
            if (!other || !g_pObjectManager) break;
            // The fire starts where the missile struck, in the struck object's own space.
            const VECTOR3D at = point ? *point : GetEndPosition();
            DamageEffectParams record;
            if (launcher) record.SetParent(launcher);
            record.SetSpawner(m_pEngineObject);
            record.target.SetObject(other);
            record.fUnused = -1.0f;
            record.vHitPoint = other->GetFrame().TransformVectorToFrame(at - other->GetPosition());
            record.fRadius = m_pEngineObject->GetRadius();
            SimpleFrame on = other->GetFrame();
            g_pObjectManager->SpawnObject(m_pEngineObject, &on, &record, effect);
            record.ReleaseLinks();
            break;
        }
        case AttractDef::kClassId:
            if (other) Spawn(m_pEngineObject, F, other, launcher, effect);
            break;
        default:
            Spawn(m_pEngineObject, F, launcher, m_pEngineObject, effect);
            break;
    }
}

int Missile::SpawnMaterialEffect(DataUnitID texture, Param_Collide* collision, const SimpleFrame& frame,
                                 const VECTOR3D& axis) {
    if (texture == 0 || !collision) return -6;
    ObjectTemplate* material = GetClassTemplateFromTexture(texture);
    if (!material) return 0;
    const ParamClass& p = material->GetParams();
    Object* other = collision->m_pOther;
    const float speed = m_vVelocity.Mag();
    struct Generator {
        int tmpl;
        VECTOR3D z;
        bool valid;
    };
    // At rest the velocity gives no direction: only the surface's generator goes off.
    const Generator generators[3] = {
        {p.Int(MaterialDef::MissileFrontGen, -1), speed > 0.0f ? m_vVelocity * (1.0f / speed) : VECTOR3D(),
         speed > 0.0f},
        {p.Int(MaterialDef::MissileBackGen, -1), speed > 0.0f ? m_vVelocity * (-1.0f / speed) : VECTOR3D(),
         speed > 0.0f},
        {p.Int(MaterialDef::MissileNormGen, -1), axis * -1.0f, axis.Mag2() >= kSmallestNormal},
    };
    for (const Generator& g : generators) {
        if (g.tmpl == -1 || !g.valid) continue;
        SimpleFrame G = frame;
        FrameFromZ(G, g.z.Normalized());
        Spawn(other, G, other, m_pEngineObject, g.tmpl);
    }
    PlayOneOf(MaterialDef::MissileSounds, MaterialDef::MissileSoundInformation, material);
    return 0;
}
