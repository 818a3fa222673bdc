// The player's detect pass: the collider object that stands in for the hero in collision tests,
// the two sweeps (the collider's against solid objects, the hero's own against what only needs to
// know the hero is near), the ground under the hero, falling off it, and riding what it stands on.
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Damage/ColliderObject.h"
#include "Game/Character/NpcShared.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr unsigned int kDetectorClass = DetectorDef::kClassId;
constexpr unsigned int kParticleFountainClass = ParticleFountainDef::kClassId;
constexpr unsigned int kInvisibleStaticClass = InvisibleStaticObjectDef::kClassId;
constexpr unsigned int kSystemType = 4;
constexpr unsigned int kProjectileType = 9;
constexpr unsigned int kGroundEnemyType = 7;
constexpr unsigned int kItemType = 10;

bool g_fPrintedColliderError = false;

unsigned int ClassOf(const Object* o) {
    const ObjectTemplate* row = o ? g_Templatedb(o->GetTemplateIndex()) : nullptr;
    return row ? row->GetClassId() : 0;
}

bool InList(unsigned int id, const unsigned int* list, int n) {
    for (int i = 0; i < n; ++i)
        if (list[i] == id) return true;
    return false;
}

}  // namespace

const unsigned int Player::m_iPlayerColliderDetectList[kColliderListSize] = {
    StaticObjectDef::kClassId,    InvisibleStaticObjectDef::kClassId,
    AnimatingStaticDef::kClassId, ColliderDef::kClassId,
    MechanismDef::kClassId,       MorphingModelDef::kClassId,
    PressurePlateDef::kClassId,   SwitchDef::kClassId,
    LadderDef::kClassId,          PushableDef::kClassId,
    DontUse_1013DDef::kClassId,   BreakableDef::kClassId,
    DontUse_10176Def::kClassId,   DontUse_10177Def::kClassId};
const unsigned int Player::m_iPlayerProximityDetectList[kProximityListSize] = {
    LadderDef::kClassId,
    SwitchDef::kClassId,
    PushableDef::kClassId,
    DontUse_1013DDef::kClassId,
    DontUse_10176Def::kClassId,
    DontUse_10177Def::kClassId,
    InvisibleStaticObjectDef::kClassId};

void Player::ResetColliderError() { g_fPrintedColliderError = false; }

void Player::PreDetect() {
    m_daInterfaceObjects.Empty();
    Actor* actor = m_pEngineObject->GetActor();
    SetDeferredAnimDone(actor && actor->IsAnimDone(0));
}

Object* Player::SpawnCollider() {
    const int tmpl = ParamInt(PlayerDef::Collider, kPlayerDefault.collider);
    if (tmpl < 0) {
        if (!g_fPrintedColliderError) {
            m_pEngineObject->Error("Player does not have a Collider!");
            g_fPrintedColliderError = true;
        }
        return nullptr;
    }
    SimpleFrame frame = SimpleFrame::Identity;
    frame.position = m_pEngineObject->GetPosition();
    Object* c = g_pObjectManager->SpawnObject(m_pEngineObject, &frame, nullptr, tmpl);
    if (!c) return nullptr;
    if (c->GetModelID() == 0)
        c->Error("Collider does not have a model!");
    else
        g_Modeldb.Prefetch(c->GetModelID(), 1, ePrefetchLock, true);
    m_pCollider->SetColliderObject(c, true);
    m_pCollider->SetFootNode(c->GetParams().Int(ColliderDef::FootSphere, 1));
    m_pCollider->UpdateLastPosition(frame.position);
    m_pModelWalk->SetHostObject(c);
    return c;
}

void Player::SetupCollideFilter(bool fColliderSweep) {
    CollideFilter& filter = g_pCollide->GetFilter();
    if (IsNotDetecting()) {
        filter.TestAll(false);
        if (fColliderSweep) filter.SetTest(kDetectorClass, true);
        return;
    }
    if (fColliderSweep) {
        filter.TestAll(false);
        filter.SetTest(kDetectorClass, true);
        for (unsigned int id : m_iPlayerColliderDetectList) filter.SetTest(id, true);
        return;
    }
    filter.SetTestByType(kProjectileType, false);
    filter.SetTestByType(kGroundEnemyType, false);
    filter.SetTest(kPlayerClass, false);
    filter.SetTest(kParticleFountainClass, true);
    for (unsigned int id : m_iPlayerProximityDetectList) filter.SetProximity(id, true);
    filter.SetProximityByType(kGroundEnemyType, true);
    filter.SetProximityByType(kItemType, true);
    for (unsigned int id : m_iPlayerColliderDetectList) filter.SetTest(id, false);
}

void Player::DetectObjects() {
    Object* collider = m_pCollider->GetColliderObject();
    if (!collider || collider->IsDestroyed()) collider = SpawnCollider();
    const int range =
        static_cast<int>(ParamFloat(PlayerDef::InteractionDist, kPlayerDefault.interactionDist) + 1.0f);
    CollideList results;
    int n = 0;
    if (collider) {
        m_pCollider->PreCollisionDetection(m_pEngineObject->GetPosition(), m_pEngineObject->GetLayerIndex(),
                                           m_pModelWalk);
        // On the ground the height is the ground constraint's; the collider answers sideways only.
        m_pCollider->SetHorizontalResponse(Constrained());
        SetupCollideFilter(true);
        g_pCollide->CollideSweep(collider, results, Collide::kProximity | Collide::kAllLeaves, range, -1);
        m_pCollider->PostCollisionDetection();
        n = results.Count();
    }
    SetupCollideFilter(false);
    SetWeaponsNotCollideable(true);
    g_pCollide->CollideSweep(m_pEngineObject, results, Collide::kProximity | Collide::kAllLeaves, range, -1);
    for (int i = 0; i < results.Count(); ++i) {
        CollideListData& r = results[i];
        Object* other = r.m_pOther;
        if (!other || other->IsDestroyed()) continue;
        Object* detector = (i < n && other->GetObjectType() != kSystemType) ? collider : m_pEngineObject;
        const unsigned int id = ClassOf(other);
        const bool proximity =
            InList(id, m_iPlayerProximityDetectList, kProximityListSize) || NpcShared::Is(other);
        const bool solid = InList(id, m_iPlayerColliderDetectList, kColliderListSize);
        const bool touched = (r.m_nKind & CollideListData::kTouched) != 0;
        Param_Collide params;
        params.m_pCollideListData = &r;
        if (id == kInvisibleStaticClass && (!touched || detector == m_pEngineObject)) {
            other->Prefetch(0);
        } else if (proximity) {
            if (solid && touched && detector == m_pEngineObject) continue;
            if (other->GetObjectType() != kItemType)
                g_pCollide->SendSingleCollisionToDetector(&params, detector, other);
            else
                g_pCollide->SendCollision(&params, detector, other);
        } else {
            g_pCollide->SendCollision(&params, detector, other);
        }
    }
    SetWeaponsNotCollideable(false);
}

// Past the world's edge there is no ground to stand on or fall to, and an object that leaves
// every layer is never linked to one again: the edge holds the hero, and a hero that lost its
// layer (placed or carried off it) finds the one under it again, lighting and all.
void Player::HoldInsideTheWorld() {
    const float r = GetColliderRadius();
    const float w = g_pLand->WorldWidth(), d = g_pLand->WorldHeight();
    if (w <= 2.0f * r || d <= 2.0f * r) return;
    const VECTOR3D p = m_pEngineObject->GetPosition();
    const float x = std::fmin(std::fmax(p.x, r), w - r), z = std::fmin(std::fmax(p.z, r), d - r);
    if (x != p.x || z != p.z) {
        g_pLand->PreMove(m_pEngineObject);
        Frame& frame = m_pEngineObject->GetFrameDirty();
        frame.position.x = x;
        frame.position.z = z;
        g_pLand->PostMove(m_pEngineObject);
    }
    if (m_pEngineObject->GetLayerIndex() == -1) {
        g_pLand->AssociateObjectToLayers(m_pEngineObject, -1);
    }
}

void Player::DetectLand() {
    if (m_pCollider->IsModelPending()) return;
    HoldInsideTheWorld();
    // The landscape looks for another layer only when a move changes the element or its quadrant:
    // a move that does so in steps it does not see (the walk's) leaves the hero on the layer it
    // left, falling through the one it walks onto. The layer under the hero, then, every frame it
    // walks on the landscape.
    if (!m_pModelWalk->GetObject()) {
        m_pEngineObject->SetForcePostMoveLayerCheck(true);
        g_pLand->PreMove(m_pEngineObject);
        g_pLand->PostMove(m_pEngineObject);
        m_pEngineObject->SetForcePostMoveLayerCheck(false);
    }
    UpdateLandVariables();
    const float h = m_pEngineObject->GetPosition().y - m_rLandHeight;
    const float walkable = m_pModelWalk->GetWalkablePolySlope();
    if (h <= 0.0f) {
        g_pLand->PreMove(m_pEngineObject);
        m_pEngineObject->GetFrameDirty().position.y = m_rLandHeight;
        g_pLand->PostMove(m_pEngineObject);
        if (m_vLandNormal.y >= walkable) HandleLanding();
    }
    const bool steep = m_vLandNormal.y < walkable;
    if (!IsInState(ePS_Fall) && !m_pModelWalk->GetObject() &&
        (steep || h >= ParamFloat(PlayerDef::StepHeight, kPlayerDefault.stepHeight))) {
        AddState(ePS_Fall);
        if (steep) {
            if (m_vJumpVelocity.x * m_vLandNormal.x + m_vJumpVelocity.z * m_vLandNormal.z < 0.0f)
                m_vJumpVelocity = VECTOR3D();
            m_dwFlags |= kSteepFall;
        }
    }
}

void Player::DoConstraint() {
    if (!Constrained() || m_pCollider->IsModelPending()) return;
    const float y = m_pEngineObject->GetPosition().y;
    float target = m_rLandHeight;
    if (m_pModelWalk->GetObject()) {
        MoveWithModelWalkingObject();
        target = m_pModelWalk->Update();
        if (!m_pModelWalk->GetObject() &&
            y - m_rLandHeight > ParamFloat(PlayerDef::StepHeight, kPlayerDefault.stepHeight)) {
            AddState(ePS_Fall);
            return;
        }
    }
    g_pLand->PreMove(m_pEngineObject);
    m_pEngineObject->GetFrameDirty().position.y = target;
    g_pLand->PostMove(m_pEngineObject);
}

void Player::MoveWithModelWalkingObject() {
    m_pModelWalk->CalculateModelVelocities();
    Object* walked = m_pModelWalk->GetObject();
    const VECTOR3D& d = m_pModelWalk->GetDeltaPosition();
    const float angle = m_pModelWalk->GetDeltaAngle();
    if (!walked || (d.x == 0.0f && d.z == 0.0f && angle == 0.0f)) return;
    g_pLand->PreMove(m_pEngineObject);
    Frame& frame = m_pEngineObject->GetFrameDirty();
    frame.position.x += d.x;
    frame.position.z += d.z;
    if (angle != 0.0f) {
        const VECTOR3D centre = walked->GetPosition();
        VECTOR3D offset = frame.position - centre;
        offset.Rotate(angle, VECTOR3D::vUnitAxisY);
        frame.position = centre + offset;
        frame.Rotate(angle, 1);
    }
    g_pLand->PostMove(m_pEngineObject);
}

bool Player::TestColliderForCollision(CollideList* list, bool fPlaceCollider, bool fColliderSweep) {
    SetupCollideFilter(fColliderSweep);
    Object* c = m_pCollider->GetColliderObject();
    if (fColliderSweep && !c) return false;
    if (c && fPlaceCollider) m_pCollider->SetColliderObjectPosition(m_pEngineObject->GetPosition());
    Object* detector = fColliderSweep ? c : m_pEngineObject;
    // The collider object sweeps in the hero's layer; its own comes back afterwards.
    g_pCollide->CollideSweep(detector, *list, Collide::kIgnorePairTable | Collide::kAllLeaves, 6,
                             m_pEngineObject->GetLayerIndex());
    for (int i = list->Count() - 1; i >= 0; --i)
        if (!((*list)[i].m_nKind & CollideListData::kTouched)) list->Remove(i);
    return list->Count() > 0;
}

void Player::SetWeaponsNotCollideable(bool on) {
    if (Object* weapon = m_olWeapon.GetObject()) weapon->SetNotCollideable(on);
}
