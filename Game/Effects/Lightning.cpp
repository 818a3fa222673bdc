#include "Game/Effects/Lightning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Engine/Collide/Collide.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/Object.h"
#include "Game/Core/RandomDraw.h"
#include "Game/Nav/LineOfSight.h"

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr float kLevelUnit = 2048.0f;
constexpr unsigned int kGroundEnemyType = 7, kGroundObjectType = 8, kItemType = 10;

// The template's parameter, or the registry's default where a template lacks it.
constexpr struct {
    float maxLength = 7.0f;
    float maxPerturbation = 0.2f;
    float perturbationInterval = 0.0f;
    int maxBranches = 0;
    float maxBranchLength = 25.0f;
    int maxArcs = 2;
} kDefault;

VECTOR3D CentreOf(Object* object) { return object->GetWorldAnimatedSphere().center; }

// The z step from one slice to the next: the last of n slices lies at the bolt's length, so that
// the bolt reaches what cut it short or what it points at (a step of length / n would end it one
// step short, and its strike test would never meet that object).
float SpacingFor(float length, int slices) {
    if (slices <= 0) return 0.0f;
    return -length / static_cast<float>(slices > 1 ? slices - 1 : 1);
}

}  // namespace

Lightning::VertexGroup::~VertexGroup() {
    if (Object* branch = m_Branch.GetObject())
        if (!branch->IsDestroyed()) branch->Destroy();
    m_daVerts.Clear();
    m_Branch.ReleaseObject();
}

void Lightning::VertexGroup::PerturbVerts(VECTOR3D* vertices, const VECTOR3D* templateVertices,
                                          const VECTOR3D& offset) {
    VECTOR3D lo(3.4028235e38f, 3.4028235e38f, 0.0f), hi(-3.4028235e38f, -3.4028235e38f, 0.0f);
    for (int index : m_daVerts) {
        const VECTOR3D v = templateVertices[index] + offset + m_vOffset;
        vertices[index] = v;
        lo = VECTOR3D(std::min(lo.x, v.x), std::min(lo.y, v.y), 0.0f);
        hi = VECTOR3D(std::max(hi.x, v.x), std::max(hi.y, v.y), 0.0f);
    }
    if (m_daVerts.Count() == 0) return;
    m_vCurrentCenter = VECTOR3D((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, vertices[m_daVerts[0]].z);
}

void Lightning::VertexGroup::OffsetVerts(VECTOR3D* vertices, const VECTOR3D& offset) {
    for (int index : m_daVerts) vertices[index] = vertices[index] + offset;
    m_vOffset = offset;
}

Lightning::Lightning(Object* object) : Missile(object) {}

Lightning::~Lightning() {
    for (ObjectLink& link : m_daExplosionObjects)
        if (Object* o = link.GetObject())
            if (!o->IsDestroyed()) o->Destroy();
    m_daExplosionObjects.Clear();
    m_olTarget.ReleaseObject();
    m_olSpawner.ReleaseObject();
    m_daAlreadyHit.Clear();
    m_daBranchCandidates.Clear();
    if (m_pTemplateModel) m_pTemplateModel->Release(0);
    m_pTemplateModel = nullptr;
    m_daVertexGroups.Clear();
}

int Lightning::Initialize(const ObjInitParams* params) {
    const int result = Missile::Initialize(params);
    m_dwBoltFlags &= ~kSeekBranches;
    m_fLength = ParamFloat(Def::MaxLength, kDefault.maxLength) * kLevelUnit;
    m_iArcsLeft = ParamInt(Def::MaxArcs, kDefault.maxArcs);
    if (params && params->iParamType == LightningInitParams::kParamType) {
        const auto* record = static_cast<const LightningInitParams*>(params);
        m_olTarget.ReleaseObject();
        if (Object* t = const_cast<ObjectLink&>(record->target).GetObject()) m_olTarget.SetObject(t);
        if (record->bSeekBranches != 0) m_dwBoltFlags |= kSeekBranches;
        if (record->fLength > 0.0f) m_fLength = record->fLength;
        if (record->iArcs >= 0) m_iArcsLeft = record->iArcs;
        Object* spawner = const_cast<ObjectLink&>(record->spawner).GetObject();
        m_olSpawner.ReleaseObject();
        if (spawner) m_olSpawner.SetObject(spawner);
        m_daAlreadyHit.Add(ObjectLink(spawner));
    }
    m_fBoundingRadius = 0.0f;
    m_iBranchesLeft = ParamInt(Def::MaxBranches, kDefault.maxBranches);
    m_dwFlags |= kRadiusKnown;
    m_pEngineObject->SetSingleLayerLinksOnly(true);
    if (Object* s = m_olSpawner.GetObject()) m_vSpawnerCenter = CentreOf(s);
    if (Object* t = m_olTarget.GetObject()) m_vTargetCenter = CentreOf(t);
    return result;
}

int Lightning::Run() {
    if (Initialized()) {
        m_fPerturbTimer -= g_GameState.GetTimeStep();
        if (m_fPerturbTimer <= 0.0f) {
            PerturbVerts();
            m_dwBoltFlags &= ~kSeekBranches;
            m_pEngineObject->Show(true);
            m_fPerturbTimer = ParamFloat(Def::PerturbationInterval, kDefault.perturbationInterval);
        }
    } else {
        BuildModel();
        m_pEngineObject->Show(false);
    }
    return Missile::Run();
}

VECTOR3D Lightning::GetStartPosition() const { return m_pEngineObject->GetPosition(); }

VECTOR3D Lightning::GetEndPosition() const {
    const float depth = m_pEngineObject->GetBoundingBox().edge[2].z;
    return m_pEngineObject->GetPosition() - m_pEngineObject->GetFrame().GetAxis(2) * depth;
}

void Lightning::Destroy() { m_pEngineObject->Destroy(); }

Object* Lightning::SpawnExplosionObject(int templateIndex, Object* missile, Object* launcher,
                                        const SimpleFrame& frame) {
    Object* made = Missile::SpawnExplosionObject(templateIndex, missile, launcher, frame);
    m_daExplosionObjects.Add(ObjectLink(made));
    return made;
}

void Lightning::AddVertexToGroups(const VECTOR3D* vertex, int index) {
    if (vertex->Mag2() == 0.0f) return;
    for (VertexGroup& group : m_daVertexGroups)
        if (group.m_daVerts.Count() > 0 && group.m_vCurrentCenter.z == vertex->z) {
            group.m_daVerts.Add(index);
            return;
        }
    // The slice's z is kept in its centre until the first perturbation sets the centre.
    VertexGroup group;
    group.m_vCurrentCenter = VECTOR3D(0.0f, 0.0f, vertex->z);
    group.m_daVerts.Add(index);
    m_daVertexGroups.Add(group);
}

int Lightning::Compare(const VertexGroup& a, const VertexGroup& b) {
    return static_cast<int>(b.m_vCurrentCenter.z - a.m_vCurrentCenter.z);
}

void Lightning::BuildModel() {
    Model* model = m_pEngineObject->GetModel(0);
    if (m_pTemplateModel) m_pTemplateModel->Release(0);
    m_pTemplateModel = model;
    if (!model || !model->IsValid() || Initialized()) return;
    g_pLand->PreMove(m_pEngineObject);
    StaticModel* unique = g_Modeldb.CreateUniqueStaticModel(model);
    if (!unique) {
        g_pLand->PostMove(m_pEngineObject);
        return;
    }
    const int n = model->GetNumVertices();
    unique->AllocateVertices(n);
    unique->SetNumVertices(n);
    const VECTOR3D* source = model->GetVertices();
    for (int i = 0; i < n; ++i) unique->GetVertices()[i] = source[i];
    m_pEngineObject->ChangeModel(unique, true);

    // The slices: the template's vertices of one z, nearest the origin first. A stable sort keeps
    // slices the order compares equal (z less than 1 apart) in the order they were found.
    for (int i = 0; i < n; ++i) AddVertexToGroups(&source[i], i);
    std::stable_sort(m_daVertexGroups.begin(), m_daVertexGroups.end(),
                     [](const VertexGroup& a, const VertexGroup& b) { return Compare(a, b) < 0; });

    // The bolt is as long as nothing cuts it short.
    const VECTOR3D S = GetStartPosition();
    const Frame& f = m_pEngineObject->GetFrame();
    const VECTOR3D R = f.GetAxis(2) * -m_fLength;
    const int layer = m_pEngineObject->GetLayerIndex();
    float length = m_fLength;
    VECTOR3D hit;
    if (LineOfSight::IntersectRayLandscape(layer, S, R, &hit, nullptr, 0, nullptr, 0.0f))
        length = std::min(length, (hit - S).Mag());
    CollideFilter& filter = g_pCollide->GetFilter();
    for (unsigned int type : {kItemType, kGroundEnemyType, kGroundObjectType, kProjectileType})
        filter.SetTestByType(type, true);
    filter.SetTest(ColliderDef::kClassId, false);
    // A bolt starts inside its spawner (an arc at the centre of the enemy it jumps from) or its
    // owner's hand: neither cuts it short.
    Object* spawner = m_olSpawner.GetObject();
    const bool spawnerMark = spawner && spawner->IsNotCollideable();
    if (spawner) spawner->SetNotCollideable(true);
    OwnerOutOfTheWay(true);
    Object* struck = nullptr;
    VECTOR3D objectHit;
    const bool met = LineOfSight::IntersectRayLandscapeObj(layer, S, R, struck, &objectHit, nullptr, 0,
                                                           nullptr, 0.0f, VECTOR3D(), 0.0f);
    OwnerOutOfTheWay(false);
    if (spawner) spawner->SetNotCollideable(spawnerMark);
    // Every later query of the frame would run with the bolt's settings: the defaults come back.
    filter.RevertToDefaults();
    if (met) length = std::min(length, (objectHit - S).Mag());
    m_fLength = length;

    m_fGroupSpacing = SpacingFor(m_fLength, m_daVertexGroups.Count());
    unique->ComputeBoundingBox();
    unique->ComputeBoundingSphere();
    g_pLand->PostMove(m_pEngineObject);
    m_dwBoltFlags |= kBuilt;
    unique->Release(0);
}

void Lightning::PerturbVerts() {
    g_pLand->PreMove(m_pEngineObject);
    POLYGON* polygons = nullptr;
    VECTOR3D* vertices = nullptr;
    int numPolygons = 0, numVertices = 0;
    m_pEngineObject->GetMeshPointers(&polygons, &numPolygons, &vertices, &numVertices, nullptr, false);
    const int middle = static_cast<int>(static_cast<float>(m_daVertexGroups.Count()) * 0.5f);

    if (Object* spawner = m_olSpawner.GetObject(); spawner && m_vSpawnerCenter.Mag2() >= kSmallestNormal) {
        const VECTOR3D now = CentreOf(spawner);
        if ((now - m_vSpawnerCenter).Mag2() >= kSmallestNormal) {
            const VECTOR3D moved = now - m_vSpawnerCenter;
            m_vSpawnerCenter = now;
            Frame& frame = m_pEngineObject->GetFrameDirty();
            frame.SetPosition(frame.position + moved);
        }
    }
    if (Object* target = m_olTarget.GetObject(); target && m_vTargetCenter.Mag2() >= kSmallestNormal) {
        const VECTOR3D now = CentreOf(target);
        if ((now - m_vTargetCenter).Mag2() >= kSmallestNormal) {
            m_vTargetCenter = now;
            m_fLength = (GetStartPosition() - now).Mag();
            m_fGroupSpacing = SpacingFor(m_fLength, m_daVertexGroups.Count());
            m_pEngineObject->GetFrameDirty().FacePosition(now, 2, 1, true, false, false);
            const VECTOR3D end = GetEndPosition();
            for (ObjectLink& link : m_daExplosionObjects)
                if (Object* o = link.GetObject(); o && !o->IsDestroyed()) {
                    g_pLand->PreMove(o);
                    o->GetFrameDirty().SetPosition(end);
                    o->Moved();
                    g_pLand->PostMove(o);
                }
        }
    }

    if (vertices) PerturbVertGroup(vertices, middle, VECTOR3D(), 1.0f, eBothWays);
    m_pEngineObject->ReleaseMeshPointers();
    g_pLand->PostMove(m_pEngineObject);

    Model* model = m_pEngineObject->GetModel(0);
    if (model) {
        model->ComputeBoundingBox();
        model->ComputeBoundingSphere();
    }
    const BoundingBox& box = m_pEngineObject->GetBoundingBox();
    m_fBoundingRadius = 0.05f * std::max(box.edge[0].x, box.edge[1].y);
    m_pEngineObject->Moved();

    if ((m_dwBoltFlags & kSeekBranches) != 0 && m_iBranchesLeft >= 1) {
        CollideFilter& filter = g_pCollide->GetFilter();
        for (unsigned int type : {kItemType, kGroundEnemyType, kGroundObjectType, kProjectileType})
            filter.SetProximityByType(type, true);
        filter.SetProximity(ColliderDef::kClassId, false);
        filter.SetTest(ColliderDef::kClassId, false);
        OwnerOutOfTheWay(true);
        const VECTOR3D start = GetStartPosition();
        const VECTOR3D middlePoint = start + (GetEndPosition() - start) * 0.5f;
        const float reachUnits =
            m_fLength * ParamFloat(Def::MaxBranchLength, kDefault.maxBranchLength) * 0.01f +
            box.edge[2].z * 0.5f;
        const int reach = static_cast<int>(reachUnits / kLevelUnit) + 1;
        m_pEngineObject->GetFrameDirty().SetPosition(middlePoint);
        CollideList results;
        g_pCollide->CollideSweep(m_pEngineObject, results, 16, reach, m_pEngineObject->GetLayerIndex());
        filter.RevertToDefaults();
        m_pEngineObject->GetFrameDirty().SetPosition(start);
        OwnerOutOfTheWay(false);
        for (const CollideListData& r : results)
            if (r.m_pOther) m_daBranchCandidates.Add(ObjectLink(r.m_pOther));
        results.Clear();
    }
    OffsetBranches();
    if (model) model->Release(0);
}

void Lightning::PerturbVertGroup(VECTOR3D* vertices, int index, const VECTOR3D& parentOffset, float weight,
                                 EPerturbDirection direction) {
    const int n = m_daVertexGroups.Count();
    if (index < 0 || index >= n || !m_pTemplateModel) return;
    const float full = ParamFloat(Def::MaxLength, kDefault.maxLength) * kLevelUnit;
    const float k = full > 0.0f ? m_fLength / full : 0.0f;
    const float A = ParamFloat(Def::MaxPerturbation, kDefault.maxPerturbation) * kLevelUnit * k;
    const float r1 = RandomUnit();
    const float r2 = RandomUnit();
    const VECTOR3D O(weight * (r1 * 2.0f * A - A) + weight * parentOffset.x,
                     weight * (r2 * 2.0f * A - A) + weight * parentOffset.y,
                     m_fGroupSpacing * static_cast<float>(index));
    m_daVertexGroups[index].PerturbVerts(vertices, m_pTemplateModel->GetVertices(), O);
    const float step = std::min(2.0f / static_cast<float>(n), weight);
    const float next = weight - step;
    switch (direction) {
        case eTowardEnd:
            PerturbVertGroup(vertices, index + 1, O, next, eTowardEnd);
            break;
        case eTowardStart:
            PerturbVertGroup(vertices, index - 1, O, next, eTowardStart);
            break;
        case eBothWays:
            PerturbVertGroup(vertices, index - 1, O, next, eTowardStart);
            PerturbVertGroup(vertices, index + 1, O, next, eTowardEnd);
            break;
    }
}

void Lightning::OffsetBolt(const VECTOR3D& offset) {
    g_pLand->PreMove(m_pEngineObject);
    POLYGON* polygons = nullptr;
    VECTOR3D* vertices = nullptr;
    int numPolygons = 0, numVertices = 0;
    m_pEngineObject->GetMeshPointers(&polygons, &numPolygons, &vertices, &numVertices, nullptr, false);
    const int n = m_daVertexGroups.Count();
    if (vertices)
        for (int j = 0; j < n; ++j)
            m_daVertexGroups[j].OffsetVerts(vertices,
                                            offset * (static_cast<float>(n - j) / static_cast<float>(n)));
    m_pEngineObject->ReleaseMeshPointers();
    g_pLand->PostMove(m_pEngineObject);
}

void Lightning::OwnerOutOfTheWay(bool out) {
    if (Object* owner = m_olLauncher.GetObject()) owner->SetNotCollideable(out);
}
