// What the hero does with the contacts its detect pass delivers: usable objects are listed, solid
// ones give their polygons to the collider, and the collider then slides the hero out of what it
// hit and puts it on the floor of another object's model when it stands on one.
#include "Engine/Collide/Collider.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Damage/ColliderObject.h"
#include "Game/Player/Player.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr unsigned int kItemType = 10;
constexpr unsigned int kLadderClass = LadderDef::kClassId;
constexpr unsigned int kPushableClass = PushableDef::kClassId;
constexpr unsigned int kInvisibleStaticClass = InvisibleStaticObjectDef::kClassId;

const unsigned int kInterfaceDefinitions[] = {
    LadderDef::kClassId,     SwitchDef::kClassId,        NPCDef::kClassId,
    PushableDef::kClassId,   DontUse_1013DDef::kClassId, MorvaneDef::kClassId,
    DurnleyNPCDef::kClassId, DontUse_10176Def::kClassId, DontUse_10177Def::kClassId};

unsigned int ClassOf(const Object* o) {
    const ObjectTemplate* row = o ? g_Templatedb(o->GetTemplateIndex()) : nullptr;
    return row ? row->GetClassId() : 0;
}

}  // namespace

void Player::AddInterfaceObjectEntry(Object* object, unsigned int kind) {
    m_daInterfaceObjects.Add(InterfaceObjectEntry{object, kind});
}

int Player::ReceiveCollision(Param_Collide* collision) {
    Object* other = collision ? collision->m_pOther : nullptr;
    if (!other || other->GetObjectType() == kItemType) return 0;
    if (other == m_olInterfaceObject.GetObject()) return 0;
    const unsigned int id = ClassOf(other);
    const unsigned int kind =
        collision->m_pCollideListData ? static_cast<unsigned int>(collision->m_pCollideListData->m_nKind) : 0;
    for (unsigned int d : kInterfaceDefinitions)
        if (d == id) {
            AddInterfaceObjectEntry(other, kind);
            break;
        }
    const bool grabbing = IsInState(ePS_GrabLedge);
    if (grabbing && other == m_olLedgeObject.GetObject()) return 0;
    if (id == ColliderObject::kClassId) {
        auto* proxy = dynamic_cast<ColliderObject*>(other->GetQFLObjectUnchecked());
        if (proxy && ClassOf(proxy->GetOwner()) == kPushableClass) return 0;
    }
    if (id == kInvisibleStaticClass) {
        if (other->GetParams().Int(InvisibleStaticObjectDef::PlayerCollide, 1) == 0) return 0;
    }
    bool solid = false;
    for (unsigned int d : m_iPlayerColliderDetectList) solid = solid || d == id;
    if (!solid || !(kind & CollideListData::kTouched)) return 0;
    if (!m_pCollider->AddToPolySoup(other, collision->m_pMySpheres)) return 0;
    if (Constrained() || grabbing) return 0;
    if (m_LedgeAnalyzer.CheckForGrabLedge(other, m_pEngineObject, m_pCollider->GetVelocity())) {
        m_olLedgeObject = other;
        AddState(ePS_GrabLedge);
    }
    if (m_LedgeAnalyzer.GetActiveLedgeObject() == other) m_olLedgeObject = other;
    return 0;
}

void Player::ResolveCollisions() {
    if (m_pModelWalk->GetObject())
        m_pCollider->SetFloorNorm(m_pModelWalk->GetNormal(), false);
    else
        m_pCollider->SetFloorNorm(m_vLandNormal, true);
    m_pCollider->ResolveCollisions(m_vCollisionCorrection, m_pEngineObject);
    if (m_pCollider->IsOverFloor() && m_vJumpVelocity.y <= 0.0f) WalkOnPoly();
    UpdateLandVariables();
}

void Player::WalkOnPoly() {
    Object* floor = m_pCollider->GetFloorObject();
    if (floor && ClassOf(floor) == kLadderClass) return;
    m_pModelWalk->StartWalk(m_pCollider->GetModelWalkingArguments());
    if (m_pModelWalk->GetObject() && m_pModelWalk->GetNormal().y <= m_pModelWalk->GetWalkablePolySlope())
        return;
    UpdateLandVariables();
    if (m_pModelWalk->GetHeight() < m_rLandHeight && m_vLandNormal.y > 0.0f &&
        m_rLandHeight < m_pEngineObject->GetWorldSpaceBSphere().center.y)
        m_pModelWalk->EndWalk();
    if (IsInState(ePS_Fall)) HandleLanding();
}

float Player::GetColliderRadius() const { return m_pCollider ? m_pCollider->GetLargestSphereRadius() : 0.0f; }
