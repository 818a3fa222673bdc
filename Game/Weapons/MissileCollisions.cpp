// The collision test of a missile's flight: the segment flown since its start frame against the
// landscape and objects, what a hit does (damage, explosion, bounce, sticking in) and the polygon
// search of polygon-accurate missiles.
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collision.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Core/MaterialTemplates.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Items/Follower.h"
#include "Game/Nav/LineOfSight.h"
#include "Game/Weapons/Missile.h"

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr unsigned int kSystemType = 4, kDebugType = 5, kPlayerType = 3, kFlyingEnemyType = 6,
                       kGroundEnemyType = 7, kGroundObjectType = 8, kSpecialEffectType = 12,
                       kDamageEffectType = 13, kLightSourceType = 14;

// The filter as the frame had it before a missile's test, put back after it.
CollideFilterList s_SavedFilter;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float DensityOf(ObjectTemplate* material) {
    return material ? Clamp01(material->GetParams().Float(MaterialDef::Density, 0.0f)) : 0.0f;
}

// An object a missile may hit: another projectile only when it is a plain targetable missile,
// an invisible static object only when missiles collide with it.
bool Accepted(Object* object) {
    if (!object) return false;
    if (object->GetObjectType() == Missile::kProjectileType)
        return Missile::IsMissileObject(object) && object->GetParams().Int(MissileDef::Targetable, 0) != 0;
    const ObjectTemplate* row = g_Templatedb(object->GetTemplateIndex());
    if (row && row->GetClassId() == InvisibleStaticObjectDef::kClassId)
        return object->GetParams().Int(InvisibleStaticObjectDef::MissileCollide, 1) != 0;
    return true;
}

// The missile's and the launcher's own not-collideable marks while the query leaves them out.
struct OutOfTheWay {
    Object* missile;
    Object* launcher;
    bool missileMark = false, launcherMark = false;
    OutOfTheWay(Object* m, Object* l) : missile(m), launcher(l) {
        missileMark = m->IsNotCollideable();
        m->SetNotCollideable(true);
        if (l) {
            launcherMark = l->IsNotCollideable();
            l->SetNotCollideable(true);
        }
    }
    void GiveBack() {
        if (missile) missile->SetNotCollideable(missileMark);
        if (launcher) launcher->SetNotCollideable(launcherMark);
        missile = launcher = nullptr;
    }
    ~OutOfTheWay() { GiveBack(); }
};

}  // namespace

int Missile::Detect() {
    const int pulse = PulseFrames();
    if (pulse > 0) {
        if (m_iPulseCountdown == pulse) m_iFramesSinceStart = 0;
        if (m_iPulseCountdown > 0) {
            --m_iPulseCountdown;
            ++m_iFramesSinceStart;
            return 0;
        }
        m_iPulseCountdown = pulse;
    }
    DetectGroundCollisions(false);
    if (!m_pEngineObject->IsDestroyed()) DetectObjectCollisions();
    m_fVerticalSpeedAtLastTest = m_vVelocity.y;
    return 0;
}

int Missile::DetectGroundCollisions(bool force) {
    if (ParamInt(Def::DoObjectCollision, 1) != 0 && !force) return 0;
    const VECTOR3D start = GetStartPosition();
    const VECTOR3D delta = GetEndPosition() - start;
    const int layer = m_pEngineObject->GetLayerIndex();
    if (layer == -1) {
        SpawnExplosions(m_olLauncher.GetObject(), nullptr, start, delta, false, true, nullptr);
        m_pEngineObject->Destroy();
        return 1;
    }
    VECTOR3D impact;
    LayerGraphList hits;
    if (!LineOfSight::IntersectRayLandscape(layer, start, delta, &impact, nullptr, LineOfSight::kNormals,
                                            &hits, m_fBoundingRadius))
        return 0;
    Param_Collide record;
    record.m_nOtherType = 0;
    const float length = delta.Mag();
    record.m_fFraction = length > 0.0f ? (start - impact).Mag() / length : 0.0f;
    if (hits.Count() > 0) record.m_vNormal = hits[0].m_vNormal;
    MoveTo(impact);
    HandleCollision(&record, nullptr);
    return 1;
}

int Missile::DetectObjectCollisions() {
    if (ParamInt(Def::DoObjectCollision, 1) == 0) return 0;
    const VECTOR3D start = GetStartPosition();
    const VECTOR3D end = GetEndPosition();
    const VECTOR3D delta = end - start;
    if (delta.Mag2() < kSmallestNormal) return 0;
    const Frame& f = m_pEngineObject->GetFrame();
    float smallest = f.invLength.x;
    if (f.invLength.y < smallest) smallest = f.invLength.y;
    if (f.invLength.z < smallest) smallest = f.invLength.z;
    const float r = smallest > 0.0f ? m_fBoundingRadius / smallest : m_fBoundingRadius;
    Object* launcher = m_olLauncher.GetObject();
    CollideFilter& filter = g_pCollide->GetFilter();
    filter.SaveCurrent(s_SavedFilter);
    OutOfTheWay marks(m_pEngineObject, launcher);

    const int ownLayer = m_pEngineObject->GetLayerIndex();
    bool found = ownLayer == -1;
    if (!found) {
        // Anything near the segment: the sweep from its middle over the cells it spans.
        m_pEngineObject->SetPosition(start + delta * 0.5f);
        for (unsigned int type : {kSystemType, kDebugType, kSpecialEffectType, kDamageEffectType,
                                  kLightSourceType, kProjectileType})
            filter.SetProximityByType(type, false);
        for (unsigned int type : {kPlayerType, kFlyingEnemyType, kGroundEnemyType, kGroundObjectType})
            filter.SetProximityByType(type, true);
        CollideList near;
        g_pCollide->CollideSweep(m_pEngineObject, near, Collide::kNoDetectorModel,
                                 static_cast<int>((delta.Mag() + r) * 2.0f / 2048.0f) + 2, ownLayer);
        m_pEngineObject->SetPosition(end);
        found = near.Count() > 0;
    }
    if (!found) {
        marks.GiveBack();
        filter.RestoreCurrent(s_SavedFilter);
        return DetectGroundCollisions(true);
    }
    filter.RevertToDefaults();
    filter.SetTestByType(kLightSourceType, false);
    filter.SetTest(ColliderDef::kClassId, false);
    const int layer = ownLayer != -1 ? ownLayer : g_pLand->LayerBelow(-1, start, 5);
    Object* queryObject = nullptr;
    VECTOR3D queryImpact = end;
    int hitLayer = -1;
    const unsigned int flags = DoesBounce() ? 0xB0u : 0x20u;
    LOSListObj list(layer, start, delta, queryObject, &queryImpact, &hitLayer, flags, r);
    marks.GiveBack();

    bool hit = false;
    Object* hitObject = nullptr;
    VECTOR3D impact = end;
    if (ownLayer == -1) {
        hit = true;
        hitObject = queryObject;
        impact = queryImpact;
    } else if (list.Count() > 0) {
        const LayerGraph* first = nullptr;
        list.GetEntry(first, 0);
        if (first->m_iKind != LayerGraph::kObject) {
            hit = true;
            impact = first->m_vEntry;
        } else if (Accepted(first->GetObject())) {
            hit = true;
            hitObject = first->GetObject();
            impact = first->m_vEntry;
        } else if (list.Count() > 1) {
            for (int i = 0; i < list.Count() && !hit; ++i) {
                const LayerGraph* e = nullptr;
                list.GetEntry(e, i);
                if (e->m_iKind == LayerGraph::kLayer) {
                    hit = true;
                    impact = e->m_vEntry;
                } else if (e->m_iKind == LayerGraph::kObject && Accepted(e->GetObject())) {
                    hit = true;
                    hitObject = e->GetObject();
                    impact = e->m_vEntry;
                }
            }
        }
    }
    if (hit) {
        Param_Collide record;
        record.m_nOtherType = static_cast<int>(kProjectileType);
        record.m_fFraction = (start - impact).Mag() / delta.Mag();
        record.m_vPoint = delta;
        if (DoesBounce() && list.Count() > 0) {
            const LayerGraph* first = nullptr;
            list.GetEntry(first, 0);
            record.m_vNormal = first->m_vNormal;
        }
        record.m_pOther = hitObject;
        if (!DoesPolyAccurate() || !hitObject) MoveTo(impact);
        if (!hitObject || !DoesPolyAccurate()) {
            HandleCollision(&record, nullptr);
        } else if (HandleCollision(&record, nullptr) == 0 && list.Count() >= 2) {
            for (int i = 0; i < list.Count(); ++i) {
                const LayerGraph* e = nullptr;
                list.GetEntry(e, i);
                record.m_pOther = e->m_iKind == LayerGraph::kObject ? e->GetObject() : nullptr;
                if (HandleCollision(&record, nullptr) != 0) break;
            }
        }
    }
    filter.RestoreCurrent(s_SavedFilter);
    return m_pEngineObject->IsDestroyed() ? 1 : 0;
}

ObjectTemplate* Missile::MaterialOf(Param_Collide* collision) const {
    const VECTOR3D at = m_pEngineObject->GetPosition();
    if (!collision->m_pOther) {
        const int layer = g_pLand->NearestLayer(m_pEngineObject->GetLayerIndex(), at.x, at.y, at.z, 1);
        return layer != -1 ? GetClassTemplateFromTexture(g_pLand->ElemTexture(layer, at)) : nullptr;
    }
    Model* model = collision->m_pOther->GetModel(0);
    if (!model) return nullptr;
    ObjectTemplate* material = nullptr;
    if (model->IsValid() && model->GetNumPolygons() > 0 && model->GetPolygons()) {
        const int m = model->GetPolygons()[0].m_wMaterial;
        const MaterialTable& materials = model->GetMaterials();
        if (m < materials.Size()) material = GetClassTemplateFromTexture(materials.GetTextureId(m));
    }
    model->Release(0);
    return material;
}

void Missile::DamageObject(Object* object, const VECTOR3D& hitPoint, const VECTOR3D& impactDir, int sphere) {
    DamageableQFLObject* victim = DamageableQFLObject::Get(object);
    if (!victim || (victim->GetFlags() & DamageableQFLObject::kDamageableFlag) == 0) return;
    DamageInfo info;
    info.m_bCanBeBlocked = 0;
    info.m_fDamage = ParamFloat(Def::Damage, 10.0f);
    info.m_fHitReactStrength = ParamFloat(Def::HitReactionStrength, 1.0f);
    info.m_iHitSphere = sphere >= 0 ? sphere : -1;
    if (Object* launcher = m_olLauncher.GetObject()) info.m_Attacker.SetObject(launcher);
    info.m_Damager.SetObject(m_pEngineObject);
    info.m_vHitPoint = hitPoint;
    info.m_vImpactDir = impactDir;
    info.m_eSource = static_cast<EDamageSource>(ParamInt(Def::DamageType, 1));
    info.m_iSpecialHitReact = ParamInt(Def::SpecialHitReactionTemplate, -1);
    victim->ProcessDamage(info);
}

int Missile::HandleCollision(Param_Collide* collision, const VECTOR3D* point) {
    const VECTOR3D start = GetStartPosition();
    const VECTOR3D delta = GetEndPosition() - start;
    if (DoesPolyAccurate()) {
        if (HandlePolyAccurateCollision(collision) != 0) {
            if (m_hLoopingSound != 0 && g_pSounddb) g_pSounddb->PSound_Stop(m_hLoopingSound, 0.0f);
            m_hLoopingSound = 0;
            m_pEngineObject->SetDetectState(0);
            m_pEngineObject->SetNotCollideable(true);
            DestroySpecialEffects();
            return 1;
        }
        if (!collision->m_pOther || !collision->m_pOther->GetActor()) return 0;
    } else if (DoesBounce()) {
        collision->m_pMaterial = MaterialOf(collision);
    }
    if (Object* other = collision->m_pOther) {
        const int sphere = g_pCollide->DoesObjectBlockLineQFL(other, start, delta, nullptr, false,
                                                              m_fBoundingRadius, nullptr, nullptr);
        DamageObject(other, VECTOR3D(), delta, sphere);
    }
    Explode(collision, point);
    if (HasExploded()) DestroySpecialEffects();
    return 1;
}

int Missile::HandlePolyAccurateCollision(Param_Collide* collision) {
    const VECTOR3D S = GetStartPosition();
    const VECTOR3D E = m_pEngineObject->GetPosition() + m_vVelocity * g_GameState.GetTimeStep();
    VECTOR3D D = E - S;
    if (D.Mag2() >= kSmallestNormal) D = D + D.Normalized() * m_fBoundingRadius;
    Object* object = collision->m_pOther;
    int part = -1;
    if (object) {
        part = g_pCollide->DoesObjectBlockLineQFL(object, S, D, nullptr, false, m_fBoundingRadius, nullptr,
                                                  nullptr);
        if (part >= 0 && D.Mag2() >= kSmallestNormal)
            D = D + D.Normalized() * object->GetBoundingSphere(part).radius;
    }
    VECTOR3D impact, normal;
    m_iHitPolygon = FindIntersectionPoly(collision, S, D, true, &impact, &normal);
    collision->m_vNormal = normal;
    if (m_iHitPolygon == -1) return 0;
    MoveTo(impact);
    if (!object) {
        SpawnDamageEffect(collision, nullptr);
        if (!DoesStickIn() && !DoesBounce()) {
            Explode(collision, nullptr);
            return 1;
        }
        const VECTOR3D at = m_pEngineObject->GetPosition();
        const int layer = g_pLand->NearestLayer(m_pEngineObject->GetLayerIndex(), at.x, at.y, at.z, 1);
        if (layer == -1) {
            Explode(collision, nullptr);
            return 1;
        }
        ObjectTemplate* material = GetClassTemplateFromTexture(g_pLand->ElemTexture(layer, at));
        collision->m_pMaterial = material;
        const float density = DensityOf(material);
        if (ParamFloat(Def::Penetration, 0.5f) < density) {
            Explode(collision, nullptr);
            return 1;
        }
        PositionInPoly(D, density);
        CreateStickInFollower(nullptr, -1);
        return 1;
    }
    Model* model = object->GetModel(0);
    if (!model || !model->IsValid() || model->GetNumPolygons() <= 0 || !model->GetPolygons()) {
        if (model) model->Release(0);
        m_pEngineObject->Destroy();
        return 1;
    }
    ObjectTemplate* material = nullptr;
    if (m_iHitPolygon >= 0 && m_iHitPolygon < model->GetNumPolygons()) {
        const int m = model->GetPolygons()[m_iHitPolygon].m_wMaterial;
        const MaterialTable& materials = model->GetMaterials();
        if (m < materials.Size()) material = GetClassTemplateFromTexture(materials.GetTextureId(m));
    }
    collision->m_pMaterial = material;
    const float density = DoesStickIn() ? DensityOf(material) : 0.0f;
    if (DoesStickIn() && ParamFloat(Def::Penetration, 0.5f) < density) {
        Explode(collision, nullptr);
        model->Release(0);
        return 1;
    }
    if (DamageableQFLObject::Get(object) &&
        (DamageableQFLObject::Get(object)->GetFlags() & DamageableQFLObject::kDamageableFlag) != 0) {
        DamageObject(object, impact, D, part);
    } else {
        collision->m_pOther = nullptr;
        g_pCollide->SendSingleCollisionToCollidee(collision, m_pEngineObject, object);
        collision->m_pOther = object;
    }
    if (DoesStickIn()) {
        PositionInPoly(D, density);
        CreateStickInFollower(object, m_iAttachNode);
        SpawnDamageEffect(collision, nullptr);
    } else {
        Explode(collision, nullptr);
    }
    model->Release(0);
    return 1;
}

int Missile::FindIntersectionPoly(Param_Collide* collision, const VECTOR3D& start, const VECTOR3D& delta,
                                  bool spawnEffect, VECTOR3D* impact, VECTOR3D* normal) {
    if (!collision) return -1;
    Frame F;
    F = static_cast<const SimpleFrame&>(m_pEngineObject->GetFrame());
    VECTOR3D N(0.0f, 1.0f, 0.0f);
    DataUnitID texture = 0;
    int polygon = -1;
    int layer = -1;
    if (Object* object = collision->m_pOther) {
        SimpleFrame local;
        polygon = LineOfSight::FindLinePolyIntersection(object, start, delta, local, m_fBoundingRadius,
                                                        nullptr, nullptr);
        if (polygon == -1) return -1;
        F = local;
        F.position = object->GetFrame().TransformPoint(local.position);
        Model* model = object->GetModel(0);
        if (model && model->IsValid()) {
            POLYGON* polygons = nullptr;
            VECTOR3D* vertices = nullptr;
            int numPolygons = 0, numVertices = 0;
            object->GetMeshPointers(&polygons, &numPolygons, &vertices, &numVertices, nullptr, false);
            if (polygons && vertices && polygon < numPolygons) {
                const POLYGON& p = polygons[polygon];
                if (p.m_awVertex[0] < numVertices && p.m_awVertex[1] < numVertices &&
                    p.m_awVertex[2] < numVertices) {
                    const Frame& of = object->GetFrame();
                    const VECTOR3D A = of.TransformPoint(vertices[p.m_awVertex[0]]);
                    const VECTOR3D B = of.TransformPoint(vertices[p.m_awVertex[1]]);
                    const VECTOR3D C = of.TransformPoint(vertices[p.m_awVertex[2]]);
                    VECTOR3D n = (C - A).Cross(B - A);
                    if (n.Normalize() > 0.0f) N = n;
                }
                const MaterialTable& materials = model->GetMaterials();
                if (p.m_wMaterial < materials.Size()) texture = materials.GetTextureId(p.m_wMaterial);
            }
            object->ReleaseMeshPointers();
        }
        if (model) model->Release(0);
        if (Actor* actor = object->GetActor()) m_iAttachNode = actor->GetNodeFromPoly(polygon);
    } else {
        if (m_pEngineObject->GetLayerIndex() == -1) return 0;
        const VECTOR3D at = m_pEngineObject->GetPosition();
        layer = g_pLand->NearestLayer(m_pEngineObject->GetLayerIndex(), at.x, at.y, at.z, 17);
        if (layer != -1) texture = g_pLand->ElemTexture(layer, at);
        polygon = 0;
    }
    if (impact) *impact = F.position;
    if (normal) *normal = N;
    if (spawnEffect) SpawnMaterialEffect(texture, collision, F, N);
    // The impact's decal: the one of the hit material that the missile's decal type names.
    const int decalType = ParamInt(Def::DecalType, 1);
    ObjectTemplate* material = decalType > 0 ? GetClassTemplateFromTexture(texture) : nullptr;
    const int decal =
        material ? material->GetParams().Int(MaterialDef::DecalBullet1 + decalType - 1, -1) : -1;
    if (decal != -1) {
        if (Object* object = collision->m_pOther) {
            if (s_pfnAddObjectDecal) s_pfnAddObjectDecal(object, polygon, F.position, decal);
        } else if (s_pfnAddLayerDecal && layer != -1) {
            s_pfnAddLayerDecal(layer, F.position, decal);
        }
    }
    return polygon;
}

int Missile::PositionInPoly(const VECTOR3D& delta, float density) {
    if (delta.Mag2() < kSmallestNormal) return 0;
    const float k = ((1.0f - density) + ParamFloat(Def::Penetration, 0.5f)) * 0.25f;
    const float radius = m_pEngineObject->GetWorldSpaceBSphere().radius;
    MoveTo(m_pEngineObject->GetPosition() + delta.Normalized() * (radius * k));
    return 0;
}

int Missile::CreateStickInFollower(Object* object, int node) {
    m_vVelocity = VECTOR3D();
    // Stuck in, it no longer falls: its follower carries it.
    m_fGravity = 0.0f;
    const int tmpl = ParamInt(Def::StickInFollower, -1);
    if (tmpl == -1 || !g_pObjectManager) return 0;
    ObjInitParams plain;
    if (object) plain.SetParent(object);
    plain.SetSpawner(m_pEngineObject);
    SimpleFrame at = m_pEngineObject->GetFrame();
    Object* spawned = g_pObjectManager->SpawnObject(m_pEngineObject, &at, &plain, tmpl);
    plain.ReleaseParent();
    plain.ReleaseSpawner();
    Follower* follower = spawned ? dynamic_cast<Follower*>(spawned->GetQFLObject()) : nullptr;
    if (!follower) return 0;
    follower->AddFollowerObj(m_pEngineObject);
    follower->SetAttachNode(node);
    if (follower->GetLifetime() <= 0.0f && g_pDebug && g_pDebug->GetOutput())
        g_pDebug->GetOutput()->Error("Missile making follower with infinite lifetime, FIX THIS!");
    return 0;
}
