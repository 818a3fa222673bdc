#include "Game/Character/CollisionSystem.h"

#include "Engine/Collide/Collide.h"
#include "Engine/Collide/CollideFilter.h"
#include "Engine/Collide/Collision.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/NpcShared.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Nav/MoveNode.h"
#include "Shared/DataResource.h"

int CollisionSystem::m_idShowColliderCheat = -1;

namespace {

constexpr unsigned int kSystemType = 4;
constexpr unsigned int kGroundEnemyType = 7;
constexpr unsigned int kProjectileType = 9;
constexpr unsigned int kItemType = 10;
constexpr int kSweepFlags = Collide::kProximity | Collide::kAllLeaves;
// How high the walls along the movement-graph edge stand.
constexpr float kEdgeWallHeight = 4096.0f;

unsigned int ClassOf(const Object* object) {
    const ObjectTemplate* row = object ? (*g_pTemplatedb)(object->GetTemplateIndex()) : nullptr;
    return row ? row->GetClassId() : 0;
}

}  // namespace

CollisionSystem::CollisionSystem(float walkableSlope, float slideSlope, float probeHeight,
                                 const unsigned int* detectList, int detectCount,
                                 const unsigned int* proximityList, int proximityCount)
    : m_iDetectCount(detectCount),
      m_iProximityCount(proximityCount),
      m_pDetectList(detectList),
      m_pProximityList(proximityList),
      m_fProbeHeight(probeHeight) {
    m_pCollider = g_pCollide->AllocateCollider();
    m_pCollider->SetWalkablePolySlope(walkableSlope);
    m_pCollider->SetSlideablePolySlope(slideSlope);
    m_dwFlags = kSweepOwner | kGroundWalking;
    if (m_idShowColliderCheat == -1)
        m_idShowColliderCheat = g_pDebug->RegisterCheatCode("Show NPC Colliders");
}

CollisionSystem::~CollisionSystem() {
    DestroyCollider();
    m_daCollided.Clear();
    m_daTouched.Clear();
    if (m_pCollider) g_pCollide->FreeCollider(m_pCollider);
    m_Owner.ReleaseObject();
}

bool CollisionSystem::InDetectList(unsigned int classId) const {
    for (int i = 0; i < m_iDetectCount; ++i)
        if (m_pDetectList[i] == classId) return true;
    return false;
}

bool CollisionSystem::InProximityList(unsigned int classId) const {
    for (int i = 0; i < m_iProximityCount; ++i)
        if (m_pProximityList[i] == classId) return true;
    return false;
}

void CollisionSystem::Initialize(Object* owner, int colliderTemplate) {
    if (owner) m_Owner.SetObject(owner);
    m_iColliderTemplate = colliderTemplate;
    if (owner) m_vLastPosition = owner->GetPosition();
    if (!m_pCollider->IsColliderObjectSet()) SpawnCollider();
    if (colliderTemplate == -1) g_pDebug->GetOutput()->Error("NPC does not have a Collider!");
}

Object* CollisionSystem::SpawnCollider() {
    Object* owner = m_Owner.GetObject();
    if (m_iColliderTemplate == -1 || !owner) return nullptr;
    SimpleFrame frame = SimpleFrame::Identity;
    frame.position = owner->GetPosition();
    if (m_bCeilingWalking) {
        frame.m[0][0] = -1.0f;
        frame.m[1][1] = -1.0f;
    }
    Object* proxy = g_pObjectManager->SpawnObject(owner, &frame, nullptr, m_iColliderTemplate);
    if (!proxy) return nullptr;
    if (proxy->GetModelID() == 0) g_pDebug->GetOutput()->Error("Collider does not have a model!");
    // The model is asked for (and locked) at the next PreCollide: asked for while the level's
    // objects are still being made, the request never completes in a lockstep run.
    m_bPrefetchPending = proxy->GetModelID() != 0;
    m_pCollider->SetColliderObject(proxy, true);
    m_pCollider->SetFootNode(proxy->GetParams().Int(ColliderDef::FootSphere, 1));
    return proxy;
}

void CollisionSystem::DestroyCollider() {
    if (!m_pCollider) return;
    if (Object* proxy = m_pCollider->GetColliderObject()) proxy->Destroy();
    m_pCollider->SetColliderObject(nullptr, true);
}

Object* CollisionSystem::GetColliderObject() {
    return m_pCollider ? m_pCollider->GetColliderObject() : nullptr;
}

void CollisionSystem::Save(DataResource* r) {
    unsigned int id = 0;
    if (m_iColliderTemplate >= 0 && m_iColliderTemplate < g_pTemplatedb->Size())
        id = static_cast<unsigned int>(g_pTemplatedb->GetIDFromTemplate(m_iColliderTemplate));
    r->Write(id);
}

void CollisionSystem::Load(Object* owner, DataResource* r) {
    int id = 0;
    r->Read(&id);
    Initialize(owner, id == 0 ? -1 : g_pTemplatedb->GetIndexFromId(static_cast<DataUnitID>(id)));
}

void CollisionSystem::PreCollide() {
    if (m_bPrefetchPending) {
        m_bPrefetchPending = false;
        if (Object* proxy = GetColliderObject())
            g_Modeldb.Prefetch(proxy->GetModelID(), 1, ePrefetchLock, true);
    }
    m_pCollider->SetDrawSpheres(g_pDebug->GetDynamicCheatCode(m_idShowColliderCheat) != 0);
    m_dwFlags &= ~kMoveTakenBack;
}

void CollisionSystem::Detect(ModelWalking* walker) {
    if (m_dwFlags & (kNotCollideable | kSuspended)) return;
    DetectObjects(walker);
    DetectLand();
}

void CollisionSystem::SetupCollideFilter(bool proxyPass) {
    CollideFilter& filter = g_pCollide->GetFilter();
    if (proxyPass) {
        filter.TestAll(false);
        filter.SetTest(DetectorDef::kClassId, true);
    } else {
        filter.SetTestByType(kProjectileType, false);
        filter.SetTestByType(kGroundEnemyType, false);
        filter.SetTest(PlayerDef::kClassId, false);
    }
    for (int i = 0; i < m_iDetectCount; ++i) {
        filter.SetTest(m_pDetectList[i], proxyPass);
        if (m_dwFlags & kWideSweep) filter.SetProximity(m_pDetectList[i], proxyPass);
    }
    for (int i = 0; i < m_iProximityCount; ++i) filter.SetProximity(m_pProximityList[i], proxyPass);
}

void CollisionSystem::DetectObjects(ModelWalking* walker) {
    m_daCollided.Clear();
    m_daTouched.Clear();
    Object* owner = m_Owner.GetObject();
    if (!owner) return;
    const int range = (m_dwFlags & kWideSweep) ? 9 : 6;
    CollideList results;
    Object* proxy = m_pCollider->GetColliderObject();
    if (proxy) {
        m_pCollider->PreCollisionDetection(owner->GetPosition(), owner->GetLayerIndex(), walker);
        m_pCollider->SetFootNodeHeight(0.0f);
        m_pCollider->SetHorizontalResponse((m_dwFlags & kGroundWalking) != 0);
        SetupCollideFilter(true);
        g_pCollide->CollideSweep(proxy, results, kSweepFlags, range, -1);
        m_pCollider->PostCollisionDetection();
    }
    const int proxyCount = results.Count();
    if (m_dwFlags & kSweepOwner) {
        SetupCollideFilter(false);
        g_pCollide->CollideSweep(owner, results, kSweepFlags, range, -1);
    }
    for (int i = 0; i < results.Count(); ++i) {
        CollideListData& r = results[i];
        Object* other = r.m_pOther;
        if (!other) continue;
        m_daTouched.Grow(1);
        m_daTouched.Last().SetObject(other);
        Param_Collide param;
        param.m_pCollideListData = &r;
        const bool fromProxy = i < proxyCount;
        Object* sender = fromProxy && other->GetObjectType() != kSystemType ? proxy : owner;
        if (!(r.m_nKind & CollideListData::kTouched)) continue;
        m_daCollided.Grow(1);
        m_daCollided.Last().SetObject(other);
        if (fromProxy && InProximityList(ClassOf(other))) continue;
        g_pCollide->SendCollision(&param, sender, other);
    }
}

void CollisionSystem::ReceiveCollision(Param_Collide* collision) {
    if (m_dwFlags & kNotCollideable) return;
    Object* other = collision ? collision->m_pOther : nullptr;
    if (!other) return;
    const unsigned int otherClass = ClassOf(other);
    if (otherClass == InvisibleStaticObjectDef::kClassId) {
        Object* owner = m_Owner.GetObject();
        const unsigned int ownerClass = ClassOf(owner);
        const ParamClass& p = other->GetParams();
        using Def = InvisibleStaticObjectDef;
        if (NpcShared::Is(owner) && p.Int(Def::NpcCollide, 1) == 0) return;
        if (owner && owner->GetObjectType() == kItemType && p.Int(Def::ItemCollide, 1) == 0) return;
        if (ownerClass == PushableDef::kClassId && p.Int(Def::PushableCollide, 1) == 0) return;
        if (ownerClass == PlayerDef::kClassId && p.Int(Def::PlayerCollide, 1) == 0) return;
        if ((ownerClass == MissileDef::kClassId || ownerClass == BouncingObjectDef::kClassId ||
             ownerClass == LightningDef::kClassId) &&
            p.Int(Def::MissileCollide, 1) == 0)
            return;
    }
    const CollideListData* data = collision->m_pCollideListData;
    if (!data || !(data->m_nKind & CollideListData::kTouched)) return;
    for (int i = 0; i < m_iDetectCount; ++i)
        if (m_pDetectList[i] == otherClass) m_pCollider->AddToPolySoup(other, collision->m_pMySpheres);
}

void CollisionSystem::DetectLand() {
    Object* owner = m_Owner.GetObject();
    if (owner) m_pCollider->AddLandscapeToPolySoup(eSlopeRejectWalkable, owner->GetLayerIndex());
}

void CollisionSystem::DetectNodeGraphEdge(int edge) {
    if (m_dwFlags & (kNotCollideable | kSuspended)) return;
    Object* owner = m_Owner.GetObject();
    if (!owner || edge < 0 || edge >= MoveNodeObject::GetNumEdges()) return;
    const float margin = GetColliderRadius();
    if (MoveNodeObject::AreInSameEdgeRegion(edge, m_vLastPosition, owner->GetPosition(), margin)) return;
    VECTOR3D hull[MoveNodeEdge::kMaxHullPoints + 1];
    int count = 0;
    MoveNodeObject::GetEdge(edge)->GetConvexHull(hull, count);
    m_pCollider->Add2DConvexHullToSoup(hull, count, m_vLastPosition.y, kEdgeWallHeight);
}

void CollisionSystem::SetFloorNorm(const VECTOR3D& normal) { m_pCollider->SetFloorNorm(normal, true); }

void CollisionSystem::ResolveCollisions() {
    if (m_dwFlags & (kNotCollideable | kSuspended)) return;
    if (Object* owner = m_Owner.GetObject()) m_pCollider->ResolveCollisions(m_vCollideResponse, owner);
}

ModelWalkingArgs CollisionSystem::GetGroundInfo() {
    if (m_pCollider->IsOverFloor()) return *m_pCollider->GetModelWalkingArguments();
    return ModelWalkingArgs();
}

bool CollisionSystem::IsSliding() const {
    const float y = m_pCollider->GetFloorNorm().y, slide = m_pCollider->GetSlideablePolySlope();
    return m_bCeilingWalking ? y > -slide : y < slide;
}

bool CollisionSystem::HandleInvalidPosition() {
    if ((IsSliding() || (m_dwFlags & kOffGround)) && (m_dwFlags & kGroundWalking)) {
        m_dwFlags |= kMoveTakenBack;
        TakeBackMove();
        return true;
    }
    if (IsLayerNone()) {
        m_dwFlags |= kMoveTakenBack;
        TakeBackMove();
        return true;
    }
    return false;
}

void CollisionSystem::TakeBackMove() {
    Object* owner = m_Owner.GetObject();
    if (!owner) return;
    g_pLand->PreMove(owner);
    owner->GetFrameDirty().SetPosition(m_vLastPosition);
    g_pLand->PostMove(owner);
}

void CollisionSystem::PostCollide() {
    if (Object* owner = m_Owner.GetObject()) m_vLastPosition = owner->GetPosition();
}

void CollisionSystem::SetNotCollideable(bool on) {
    SetFlag(kNotCollideable, on);
    if (Object* proxy = GetColliderObject()) proxy->SetNotCollideable(on);
}

void CollisionSystem::SetCeilingWalking(bool on) {
    m_bCeilingWalking = on;
    m_pCollider->SetCeilingWalking(on);
    if (Object* owner = m_Owner.GetObject()) m_pCollider->UpdateLastPosition(owner->GetPosition());
}

bool CollisionSystem::IsLayerNone() {
    Object* owner = m_Owner.GetObject();
    return owner && owner->GetLayerIndex() == -1;
}

bool CollisionSystem::IsColliderModelPending() const { return !m_pCollider || m_pCollider->IsModelPending(); }

float CollisionSystem::GetColliderRadius() const {
    return m_pCollider ? m_pCollider->GetLargestSphereRadius() : 0.0f;
}

void CollisionSystem::UpdateLastPosition(VECTOR3D position) {
    m_pCollider->UpdateLastPosition(position);
    m_vLastPosition = position;
}
