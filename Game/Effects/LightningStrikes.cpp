// What a bolt strikes along its line, the arc it throws from the first enemy struck to the next,
// and the branches it splits off toward objects beside it during its first perturbation.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Engine/Collide/Collide.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Character/NpcShared.h"
#include "Game/Effects/Lightning.h"
#include "Game/Nav/LineOfSight.h"
#include "Game/Npc/Npc.h"
#include "Game/Scenery/StaticScenery.h"
#include "Engine/Core/RandomStream.h"

namespace {

constexpr float kLevelUnit = 2048.0f;
constexpr float kDegrees = 0.017453292f;
constexpr unsigned int kGroundEnemyType = 7, kLightSourceType = 14;

constexpr struct {
    float maxLength = 7.0f;
    float maxBranchLength = 25.0f;
    float minBranchAngle = 20.0f;
    float maxBranchAngle = 70.0f;
    float branchSeparation = 20.0f;
    float branchDistFromEndPoints = 20.0f;
    float maxArcLength = 75.0f;
} kDefault;

VECTOR3D CentreOf(Object* object) { return object->GetWorldAnimatedSphere().center; }

// A frame at `at` whose -z axis points at `toward`.
SimpleFrame Facing(const VECTOR3D& at, const VECTOR3D& toward) {
    Frame f;
    f.position = at;
    f.FacePosition(toward, 2, 1, true, false, false);
    return f;
}

}  // namespace

bool Lightning::AlreadyHit(const Object* object) const {
    for (const ObjectLink& link : m_daAlreadyHit)
        if (link.GetObjectConst() == object) return true;
    return false;
}

int Lightning::DetectObjectCollisions() {
    const VECTOR3D S = GetStartPosition();
    const VECTOR3D E = GetEndPosition();
    const VECTOR3D R = E - S;
    // Only this query runs with light sources and colliders left out: the defaults come back
    // after it, as after every other query of the bolt.
    CollideFilter& filter = g_pCollide->GetFilter();
    filter.RevertToDefaults();
    filter.SetTestByType(kLightSourceType, false);
    filter.SetTest(ColliderDef::kClassId, false);
    OwnerOutOfTheWay(true);
    Object* first = nullptr;
    VECTOR3D impact;
    LOSListObj list(m_pEngineObject->GetLayerIndex(), S, R, first, &impact, nullptr, 0x20, m_fBoundingRadius);
    OwnerOutOfTheWay(false);
    filter.RevertToDefaults();

    const LayerGraph* struckEntry = nullptr;
    Object* struck = nullptr;
    const LayerGraph* entry = nullptr;
    for (int i = 0; list.GetEntry(entry, i); ++i) {
        if (entry->m_iKind != LayerGraph::kObject) {
            struckEntry = entry;
            break;
        }
        Object* o = entry->GetObject();
        if (!o) continue;
        if (AlreadyHit(o) || o->GetObjectType() == kProjectileType) {
            const bool targetableMissile =
                Missile::IsMissileObject(o) && o->GetParams().Int(MissileDef::Targetable, 0) != 0;
            if (!targetableMissile) continue;
        }
        if (InvisibleStatic* wall = InvisibleStatic::Get(o); wall && !wall->DoesCollideWith(m_pEngineObject))
            continue;
        m_daAlreadyHit.Add(ObjectLink(o));
        struckEntry = entry;
        struck = o;
        break;
    }
    if (!struckEntry) return 0;

    const VECTOR3D point = struckEntry->m_vEntry;
    Param_Collide record;
    record.m_nOtherType = 0;
    const float length = R.Mag();
    record.m_fFraction = length > 0.0f ? (S - point).Mag() / length : 0.0f;
    record.m_vPoint = R;
    record.m_pOther = struck;
    HandleCollision(&record, &point);

    if (struck && Npc::Is(struck) && (m_dwBoltFlags & kStruckNpc) == 0) {
        m_dwBoltFlags |= kStruckNpc;
        m_olTarget.ReleaseObject();
        m_olTarget.SetObject(struck);
        SpawnArcs(CentreOf(struck));
    }
    return 1;
}

void Lightning::SpawnArcs(const VECTOR3D& point) {
    if (m_iArcsLeft <= 0 || !g_pObjectManager) return;
    CollideFilter& filter = g_pCollide->GetFilter();
    filter.SetProximityByType(kGroundEnemyType, true);
    filter.SetProximity(ColliderDef::kClassId, false);
    filter.SetTest(ColliderDef::kClassId, false);
    OwnerOutOfTheWay(true);
    const VECTOR3D start = GetStartPosition();
    const float arcShare = ParamFloat(Def::MaxArcLength, kDefault.maxArcLength) * 0.01f;
    const float maxLength = ParamFloat(Def::MaxLength, kDefault.maxLength);
    const int reach = std::max(1, static_cast<int>(maxLength * arcShare));
    m_pEngineObject->GetFrameDirty().SetPosition(GetEndPosition());
    CollideList results;
    g_pCollide->CollideSweep(m_pEngineObject, results, 16, reach, m_pEngineObject->GetLayerIndex());
    filter.RevertToDefaults();
    m_pEngineObject->GetFrameDirty().SetPosition(start);
    OwnerOutOfTheWay(false);
    if (results.Count() == 0) {
        m_iArcsLeft = 0;
        return;
    }
    Object* owner = m_olLauncher.GetObject();
    Object* target = m_olTarget.GetObject();
    Object* chosen = nullptr;
    float best = 3.4028235e38f;
    for (const CollideListData& r : results) {
        Object* o = r.m_pOther;
        if (!o || AlreadyHit(o) || o == target || !NpcShared::IsNpcHostile(owner, o, -1.0f)) continue;
        const float d = (o->GetPosition() - point).Mag2();
        if (d < best) {
            best = d;
            chosen = o;
        }
    }
    results.Clear();
    if (!chosen) {
        m_iArcsLeft = 0;
        return;
    }
    LightningInitParams record;
    if (owner) record.SetParent(owner);
    if (target) record.SetSpawner(target);
    record.bSeekBranches = 0;
    record.iArcs = std::max(0, m_iArcsLeft - 1);
    record.target.SetObject(chosen);
    record.fLength = maxLength * arcShare * kLevelUnit;
    m_iArcsLeft = 0;
    SimpleFrame at = Facing(point, CentreOf(chosen));
    g_pObjectManager->SpawnObject(m_pEngineObject, &at, &record, m_pEngineObject->GetTemplateIndex());
    record.ReleaseLinks();
}

void Lightning::OffsetBranches() {
    for (int i = 0; i < m_daVertexGroups.Count(); ++i) {
        SpawnBranch(i);
        m_daVertexGroups[i].OffsetBranch();
    }
}

void Lightning::SpawnBranch(int index) {
    if ((m_dwBoltFlags & kSeekBranches) == 0 || index < 0 || index >= m_daVertexGroups.Count() ||
        m_iBranchesLeft <= 0 || !g_pObjectManager)
        return;
    VertexGroup& group = m_daVertexGroups[index];
    if (Object* b = group.m_Branch.GetObject(); b && !b->IsDestroyed()) return;
    if (PresentationRand() % 101 >= 46) return;
    const float D = m_pEngineObject->GetBoundingBox().edge[2].z;
    const float separation = ParamFloat(Def::BranchSeperation, kDefault.branchSeparation) * 0.01f * D;
    const float endDistance =
        ParamFloat(Def::BranchDistFromEndPoints, kDefault.branchDistFromEndPoints) * 0.01f * D;
    const float z = group.m_vCurrentCenter.z;
    if (m_vLastBranchPoint.z - z < separation) return;
    if (m_daVertexGroups[0].m_vCurrentCenter.z - z < endDistance) return;
    if (z - m_daVertexGroups.Last().m_vCurrentCenter.z < endDistance) return;

    const Frame& f = m_pEngineObject->GetFrame();
    const VECTOR3D W = f.TransformPoint(group.m_vCurrentCenter);
    const float branchLength = m_fLength * ParamFloat(Def::MaxBranchLength, kDefault.maxBranchLength) * 0.01f;
    float best = kLevelUnit * std::floor((branchLength + D) / kLevelUnit);
    const float lo = ParamFloat(Def::MinBranchAngle, kDefault.minBranchAngle) * kDegrees;
    const float hi = ParamFloat(Def::MaxBranchAngle, kDefault.maxBranchAngle) * kDegrees;
    const VECTOR3D axis = f.GetAxis(2);
    Object* target = m_olTarget.GetObject();
    Object* chosen = nullptr;
    for (ObjectLink& link : m_daBranchCandidates) {
        Object* o = link.GetObject();
        if (!o || o == target || AlreadyHit(o)) continue;
        const VECTOR3D C = CentreOf(o);
        const float d = (W - C).Mag();
        if (d <= 0.0f) continue;
        const float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, ((W - C) * (1.0f / d)).Dot(axis))));
        if (lo <= a && a <= hi && d < best) {
            best = d;
            chosen = o;
        }
    }
    if (!chosen) return;
    m_daAlreadyHit.Add(ObjectLink(chosen));
    LightningInitParams record;
    if (Object* owner = m_olLauncher.GetObject()) record.SetParent(owner);
    record.SetSpawner(m_pEngineObject);
    record.bSeekBranches = 0;
    record.iArcs = -1;
    record.fLength = branchLength;
    m_vLastBranchPoint = group.m_vCurrentCenter;
    SimpleFrame at = Facing(W, CentreOf(chosen));
    Object* made =
        g_pObjectManager->SpawnObject(m_pEngineObject, &at, &record, m_pEngineObject->GetTemplateIndex());
    record.ReleaseLinks();
    group.m_Branch.ReleaseObject();
    if (made) group.m_Branch.SetObject(made);
    group.m_vCenterAtBranching = group.m_vCurrentCenter;
    --m_iBranchesLeft;
}

void Lightning::VertexGroup::OffsetBranch() {
    Object* branch = m_Branch.GetObject();
    if (!branch || branch->IsDestroyed()) return;
    auto* bolt = dynamic_cast<Lightning*>(branch->GetQFLObject());
    if (bolt) bolt->OffsetBolt(m_vCurrentCenter - m_vCenterAtBranching);
}
