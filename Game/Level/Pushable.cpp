#include "Game/Level/Pushable.h"

#include <cmath>
#include <cstring>

#include "Engine/Collide/Collider.h"
#include "Engine/Collide/Collision.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/Frame.h"
#include "Engine/Math/SaveRecords.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    int moveAxis = Pushable::kAxisBoth;
    float activationDistance = 2400.0f;
    float extentX = 1500.0f;
    float extentZ = 1500.0f;
} kDefault;

constexpr float kWalkableSlope = 0.76604f;
constexpr float kSlideSlope = 0.4f;
constexpr float kProbeHeight = 512.0f;
constexpr float kDegrees = 0.017453292f;

unsigned int ClassOf(const Object* o) {
    const ObjectTemplate* row = o ? g_Templatedb(o->GetTemplateIndex()) : nullptr;
    return row ? row->GetClassId() : 0;
}

// The block's own axis i as a unit world direction.
VECTOR3D Axis(const Frame& f, int i) { return f.GetAxis(i) * f.invLength[i]; }

}  // namespace

const unsigned int Pushable::m_iColliderDetectList[m_iColliderListSize] = {
    StaticObjectDef::kClassId,  InvisibleStaticObjectDef::kClassId,
    MechanismDef::kClassId,     MorphingModelDef::kClassId,
    PressurePlateDef::kClassId, SwitchDef::kClassId,
    LadderDef::kClassId,        NPCDef::kClassId,
    PushableDef::kClassId,
};

const MessageMap Pushable::s_msgmap[] = {
    MessageMap::Fixed(0x2031, &Pushable::HandleMessageAttach),
    MessageMap::Fixed(0x2032, &Pushable::HandleMessageDetach),
    MessageMap::Parameter(Def::MsgDisable, &Pushable::HandleMessageDisable),
    MessageMap::End(),
};

Pushable::Pushable(Object* object)
    : QFLObject(object),
      m_Collision(kWalkableSlope, kSlideSlope, kProbeHeight, m_iColliderDetectList, m_iColliderListSize,
                  nullptr, 0),
      m_Ground(object, kWalkableSlope, kSlideSlope, kProbeHeight) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

Pushable::~Pushable() = default;

bool Pushable::Is(const Object* object) { return ClassOf(object) == kClassId; }

float Pushable::GetActivationDistance() const {
    return ParamFloat(Def::ActivationDistance, kDefault.activationDistance);
}

int Pushable::Initialize(const ObjInitParams* params) {
    ObjectTemplate* collider = ParamTemplate(Def::Collider);
    if (!collider) return -9;
    m_Collision.Initialize(m_pEngineObject, ParamInt(Def::Collider, -1));
    m_iAttached = 0;
    m_bEnabled = 1;
    m_Collision.SetFlag(CollisionSystem::kSweepOwner, false);
    m_iMoveAxis = ParamInt(Def::MoveAxis, kDefault.moveAxis);
    SuspendCollision(true);
    AddObjectToWorld(params);
    return 0;
}

// The direction is taken into the block's frame: for a block turned by a multiple of 90 degrees
// this is the same as turning it by the block's orientation, and for any other turn it is the
// axis the direction lies along.
int Pushable::WhichAxisWouldIPush(const VECTOR3D& v) const {
    const VECTOR3D w = m_pEngineObject->GetFrame().TransformVectorToFrame(v);
    return std::fabs(w.x) <= std::fabs(w.z) ? 1 : 0;
}

bool Pushable::CanIPushFromHere(const SimpleFrame& character, float angleDegrees) const {
    if (!m_bEnabled) return false;
    VECTOR3D d = character.position - m_pEngineObject->GetPosition();
    d.y = 0.0f;
    const float extent = WhichAxisWouldIPush(d) == 1 ? ParamFloat(Def::ExtentZ, kDefault.extentZ)
                                                     : ParamFloat(Def::ExtentX, kDefault.extentX);
    const float reach = GetActivationDistance() + extent;
    if (d.Mag2() > reach * reach) return false;
    const float len = d.Mag();
    if (len <= 0.0f) return false;
    const VECTOR3D dn = d * (1.0f / len);
    const VECTOR3D b = m_pEngineObject->GetFrame().RotateVector(VECTOR3D(0.0f, 0.0f, -1.0f)).Normalized();
    const float a = angleDegrees * kDegrees;
    const float t = std::fabs(dn.Dot(b));
    if (std::sin(a) < t && t < std::cos(a)) return false;
    if (character.RotateVector(VECTOR3D(0.0f, 0.0f, -1.0f)).Dot(dn) > 0.0f) return false;
    if (m_iMoveAxis == kAxisBoth) return true;
    return WhichAxisWouldIPush(d) == m_iMoveAxis;
}

void Pushable::WhereShouldIGo(Frame& character, float distance) const {
    const Frame& f = m_pEngineObject->GetFrame();
    const VECTOR3D r = f.TransformVectorToFrame(character.position - f.position);
    VECTOR3D e;
    float extent;
    if (std::fabs(r.z) < std::fabs(r.x)) {
        e = Axis(f, 0) * (r.x > 0.0f ? 1.0f : -1.0f);
        extent = ParamFloat(Def::ExtentX, kDefault.extentX);
    } else {
        e = Axis(f, 2) * (r.z > 0.0f ? 1.0f : -1.0f);
        extent = ParamFloat(Def::ExtentZ, kDefault.extentZ);
    }
    const float m = e.Mag();
    if (m <= 0.0f) return;
    character.position.x = f.position.x + e.x * (distance + extent) / m;
    character.position.z = f.position.z + e.z * (distance + extent) / m;
    VECTOR3D toward = f.position - character.position;
    toward.y = 0.0f;
    if (toward.Mag2() > 0.0f) character.FaceDirection(toward, false, 2, 1, true, false, false);
    character.Orthogonalize(true);
}

int Pushable::HandleMessageAttach(Param_Message*) {
    if (!m_bEnabled || m_iAttached) return 0;
    Object* player = g_pObjectManager->GetPlayerObject();
    m_iAttached = 1;
    const Frame& f = m_pEngineObject->GetFrame();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m_afAttachOrientation[i * 3 + j] = f.m[i][j];
    m_vAttachPosition = m_vLastPosition = f.position;
    m_vPlayerAttachPosition = player ? player->GetPosition() : f.position;
    m_iPushAxis = WhichAxisWouldIPush(m_vPlayerAttachPosition - f.position);
    m_pEngineObject->SetDetectState(Object::kDetectAlways);
    SuspendCollision(false);
    return 0;
}

int Pushable::HandleMessageDetach(Param_Message*) {
    m_iAttached = 0;
    m_pEngineObject->SetDetectState(Object::kDetectVisible);
    const ModelWalking* walker = m_Ground.GetWalker();
    Object* under = walker ? const_cast<ModelWalking*>(walker)->GetObject() : nullptr;
    SuspendCollision(ClassOf(under) != PressurePlateDef::kClassId);
    return 0;
}

// The block keeps its object type: it is still a block, only one that refuses to move.
int Pushable::HandleMessageDisable(Param_Message*) {
    m_bEnabled = 0;
    m_pEngineObject->SetDetectState(Object::kDetectNever);
    return 0;
}

void Pushable::TellPlayerBlocked() {
    Object* player = g_pObjectManager->GetPlayerObject();
    if (!player) return;
    GameMessage blocked(0x2033, nullptr);
    g_pMessage->Message(m_pEngineObject, player, &blocked, sizeof blocked, 7);
}

int Pushable::Detect() {
    Object* player = g_pObjectManager->GetPlayerObject();
    if (m_bEnabled && m_iAttached && player) {
        const VECTOR3D p = player->GetPosition() - m_vPlayerAttachPosition;
        const VECTOR3D a = Axis(m_pEngineObject->GetFrame(), m_iPushAxis == 0 ? 0 : 2);
        const float m2 = a.Mag2();
        if (m2 > 0.0f) {
            const VECTOR3D to = m_vAttachPosition + a * (p.Dot(a) / m2);
            g_pLand->PreMove(m_pEngineObject);
            Frame& f = m_pEngineObject->GetFrameDirty();
            f.position.x = to.x;
            f.position.z = to.z;
            g_pLand->PostMove(m_pEngineObject);
        }
    }
    m_Collision.PreCollide();
    m_Collision.Detect(m_Ground.GetWalker());
    m_Collision.SetFloorNorm(m_Ground.GetFloorNorm());
    m_Collision.ResolveCollisions();
    m_Ground.SetHostObject(m_Collision.GetColliderObject());
    m_Ground.GroundConstraint(m_Collision.GetGroundInfo());
    if (m_Ground.GetFlags() & GroundConstraintManager::kCarriedByModel) SuspendCollision(false);
    m_Collision.SetFlag(CollisionSystem::kOffGround,
                        (m_Ground.GetFlags() & GroundConstraintManager::kBeyondSnapDistance) != 0);
    if (m_Collision.HandleInvalidPosition() && m_iAttached) TellPlayerBlocked();
    const VECTOR3D& response = m_Collision.GetCollideResponse();
    if (response.x * response.x + response.z * response.z > 1.0f) {
        g_pLand->PreMove(m_pEngineObject);
        m_pEngineObject->GetFrameDirty().position = m_vLastPosition;
        g_pLand->PostMove(m_pEngineObject);
        TellPlayerBlocked();
    }
    m_Collision.PostCollide();
    m_vLastPosition = m_pEngineObject->GetPosition();
    return 0;
}

int Pushable::ReceiveCollision(Param_Collide* collision) {
    Object* other = collision ? collision->m_pOther : nullptr;
    if (!other) return 0;
    if (ClassOf(other) == InvisibleStaticObjectDef::kClassId &&
        other->GetParams().Int(InvisibleStaticObjectDef::PushableCollide, 0) == 0)
        return 0;
    m_Collision.ReceiveCollision(collision);
    return 0;
}

int Pushable::Save(DataResource* r) {
    r->Write(m_bEnabled != 0);
    r->Write(static_cast<int>(m_iMoveAxis));
    r->Write(static_cast<int>(m_iPushAxis));
    r->Write(static_cast<int>(m_iAttached));
    saverecord::Write(r, m_vAttachPosition);
    for (float v : m_afAttachOrientation) r->Write(v);
    saverecord::Write(r, m_vLastPosition);
    saverecord::Write(r, m_vPlayerAttachPosition);
    m_Collision.Save(r);
    return 0;
}

int Pushable::Load(DataResource* r) {
    bool enabled = true;
    int v = 0;
    r->Read(&enabled);
    m_bEnabled = enabled ? 1 : 0;
    r->Read(&v);
    m_iMoveAxis = v;
    r->Read(&v);
    m_iPushAxis = v;
    r->Read(&v);
    m_iAttached = v;
    saverecord::Read(r, m_vAttachPosition);
    for (float& f : m_afAttachOrientation) r->Read(&f);
    saverecord::Read(r, m_vLastPosition);
    saverecord::Read(r, m_vPlayerAttachPosition);
    m_Collision.Load(m_pEngineObject, r);
    return 0;
}
