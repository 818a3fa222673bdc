#include "Game/Level/Mechanism.h"

#include <algorithm>
#include <cmath>

#include "Engine/Collide/Collision.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/SaveRecords.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Damage/ColliderObject.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Items/Attachment.h"
#include "Include/FileIO_PSX2.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    int slideAxis = 2;
    int rotAxis = 1;
    int runVisible = 1;
    int damageSlide = 0;
    int damageDirection = Mechanism::kForwardOnly;
    int slideVelDamage = 0;
    float slideVelMax = 3.0f;
    int rotateSlideDamage = 0;
    int damageRotate = 0;
    int rotateVelDamage = 0;
    float rotateVelMax = 90.0f;
    int damageNPCs = 1;
    float hitReactionStrength = 1.0f;
    int specialHitReaction = -1;
} kDefault;

constexpr float kWorldUnitsPerLevelUnit = 2048.0f;
constexpr float kDegrees = 0.017453289f;
constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr unsigned int kGroundEnemyType = 7;

}  // namespace

bool Mechanism::s_bTrace = false;

const MessageMap Mechanism::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgSlideToStart, &Mechanism::SlideToStart),
    MessageMap::Parameter(Def::MsgSlideToEnd, &Mechanism::SlideToEnd),
    MessageMap::Parameter(Def::MsgSlideStop, &Mechanism::StopSlide),
    MessageMap::Parameter(Def::MsgSlideResume, &Mechanism::ResumeSlide),
    MessageMap::Parameter(Def::MsgRotPositive, &Mechanism::RotatePositive),
    MessageMap::Parameter(Def::MsgRotNegative, &Mechanism::RotateNegative),
    MessageMap::Parameter(Def::MsgRotStop, &Mechanism::StopRotate),
    MessageMap::Parameter(Def::MsgRotResume, &Mechanism::ResumeRotate),
    MessageMap::End(),
};

Mechanism::Mechanism(Object* object)
    : QFLObject(object),
      m_Slide(object, MechanismMotion::kSlide),
      m_Rotation(object, MechanismMotion::kRotation) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

// A mechanism destroyed in motion would leave its loop playing for the rest of the level.
Mechanism::~Mechanism() {
    m_Slide.StopSounds();
    m_Rotation.StopSounds();
}

int Mechanism::Initialize(const ObjInitParams* params) {
    const Frame& f = m_pEngineObject->GetFrame();
    const int axis = std::clamp(ParamInt(Def::SlideAxis, kDefault.slideAxis), 0, 2);
    m_vSlideAxis = f.GetAxis(axis) * (f.invLength[axis] * kWorldUnitsPerLevelUnit);
    m_BaseFrame = f;
    m_LastFrame = f;
    if (ParamTemplate(Def::SpecialEffect)) {
        WeaponEffectParams record;
        record.SetParent(m_pEngineObject);
        record.SetWeapon(m_pEngineObject);
        SimpleFrame frame = f;
        g_pObjectManager->SpawnObject(m_pEngineObject, &frame, &record, ParamInt(Def::SpecialEffect, -1));
        record.ReleaseParent();
        record.ReleaseSpawner();
        record.ReleaseWeapon();
    }
    AddObjectToWorld(params);
    Run();
    return 0;
}

void Mechanism::SetRun() {
    m_pEngineObject->SetRunState(ParamInt(Def::RunVisible, kDefault.runVisible) != 0 ? Object::kRunVisible
                                                                                     : Object::kRunAlways);
}

int Mechanism::SlideToStart(Param_Message*) {
    SetRun();
    m_Slide.StartMotion(false);
    return 0;
}

int Mechanism::SlideToEnd(Param_Message*) {
    SetRun();
    m_Slide.StartMotion(true);
    return 0;
}

int Mechanism::StopSlide(Param_Message*) {
    m_Slide.StopMotion();
    return 0;
}

int Mechanism::ResumeSlide(Param_Message*) {
    SetRun();
    m_Slide.ResumeMotion();
    return 0;
}

int Mechanism::RotatePositive(Param_Message*) {
    SetRun();
    m_Rotation.StartMotion(true);
    return 0;
}

int Mechanism::RotateNegative(Param_Message*) {
    SetRun();
    m_Rotation.StartMotion(false);
    return 0;
}

int Mechanism::StopRotate(Param_Message*) {
    m_Rotation.StopMotion();
    return 0;
}

int Mechanism::ResumeRotate(Param_Message*) {
    SetRun();
    m_Rotation.ResumeMotion();
    return 0;
}

int Mechanism::Run() {
    g_pLand->PreMove(m_pEngineObject);
    Frame& frame = m_pEngineObject->GetFrameDirty();
    if (!(frame == m_LastFrame)) {
        // Something else moved the mechanism (a carrier): its base and axis move with it. The
        // move is taken in the world, current o last^-1, so that it holds whatever the mechanism's
        // own slide and turn since its base.
        SimpleFrame delta;
        delta.SetInverse(m_LastFrame);
        delta.LeftMultiply(frame);
        m_BaseFrame.LeftMultiply(delta);
        m_vSlideAxis = delta.RotateVector(m_vSlideAxis);
    }
    frame = m_BaseFrame;
    m_Slide.Update();
    frame.position = m_BaseFrame.position + m_vSlideAxis * m_Slide.GetPosition(-1.0f, false);
    m_Rotation.Update();
    frame.Rotate(m_Rotation.GetPosition(-1.0f, false) * kDegrees,
                 std::clamp(ParamInt(Def::RotAxis, kDefault.rotAxis), 0, 2));
    g_pLand->PostMove(m_pEngineObject);
    m_pEngineObject->RecalculateLighting();
    if (m_Slide.IsResting() && m_Rotation.IsResting()) m_pEngineObject->SetRunState(Object::kRunNever);
    m_LastFrame = m_pEngineObject->GetFrame();
    if (s_bTrace) Trace();
    return 0;
}

void Mechanism::Trace() const {
    const uint32_t id =
        static_cast<uint32_t>(g_Templatedb.GetIDFromTemplate(m_pEngineObject->GetTemplateIndex()));
    const VECTOR3D& at = m_pEngineObject->GetPosition();
    char line[256];
    std::snprintf(
        line, sizeof line, "mechanism %u:%u %.1f %.1f %.1f slide %.4f phase %d turn %.2f phase %d\n",
        id >> 16, id & 0xFFFFu, static_cast<double>(at.x), static_cast<double>(at.y),
        static_cast<double>(at.z), static_cast<double>(m_Slide.GetPosition(-1.0f, false)), m_Slide.GetPhase(),
        static_cast<double>(m_Rotation.GetPosition(-1.0f, false)), m_Rotation.GetPhase());
    OutputDebugString(line);
}

bool Mechanism::SlideHeadsToEnd() const {
    const float v = m_Slide.GetPhaseStartSpeed();
    const float a = m_Slide.GetPhaseAcceleration();
    return v > 0.0f || (v == 0.0f && a > 0.0f);
}

bool Mechanism::SlideHeadsToStart() const {
    const float v = m_Slide.GetPhaseStartSpeed();
    const float a = m_Slide.GetPhaseAcceleration();
    return v < 0.0f || (v == 0.0f && a < 0.0f);
}

int Mechanism::ReceiveCollision(Param_Collide* collide) {
    Object* other = collide ? collide->m_pOther : nullptr;
    // The hero and the figures meet the level through their collision proxies: what strikes a
    // proxy strikes its owner, or a mechanism could never hurt anyone who walks.
    if (auto* proxy = other ? dynamic_cast<ColliderObject*>(other->GetQFLObjectUnchecked()) : nullptr)
        other = proxy->GetOwner();
    DamageableQFLObject* victim = other ? DamageableQFLObject::Get(other) : nullptr;
    if (!victim) return 0;
    if (ParamInt(Def::DamageNPCs, kDefault.damageNPCs) == 0 && other->GetObjectType() == kGroundEnemyType)
        return 0;

    const int direction = ParamInt(Def::DamageDirection, kDefault.damageDirection);
    float slide = static_cast<float>(ParamInt(Def::DamageSlide, kDefault.damageSlide));
    if ((direction == kForwardOnly && !SlideHeadsToEnd()) ||
        (direction == kBackwardOnly && !SlideHeadsToStart()))
        slide = 0.0f;
    const VECTOR3D c = m_pEngineObject->GetWorldSpaceBSphere().center;
    const VECTOR3D o = other->GetFrame().TransformPoint(other->GetBoundingSphere().center);
    const float slideMax = ParamFloat(Def::SlideVelMax, kDefault.slideVelMax);
    if (slide != 0.0f && ParamInt(Def::SlideVelDamage, kDefault.slideVelDamage) != 0 && slideMax != 0.0f) {
        VECTOR3D n = o - c;
        if (n.Mag2() >= kSmallestNormal) n = n.Normalized();
        VECTOR3D m = m_vSlideAxis;
        if (SlideHeadsToStart()) m = m * -1.0f;
        if (m.Mag2() >= kSmallestNormal) m = m.Normalized();
        // Only the moving face hurts by speed; what lies behind it takes the whole damage.
        if (m.Dot(n) > 0.0f) slide *= std::min(std::fabs(m_Slide.GetSpeed(-1.0f)), slideMax) / slideMax;
    }
    float rotation = static_cast<float>(ParamInt(Def::DamageRotate, kDefault.damageRotate));
    const float rotationSpeed = m_Rotation.GetSpeed(-1.0f);
    const float rotateMax = ParamFloat(Def::RotateVelMax, kDefault.rotateVelMax);
    if (rotation != 0.0f && ParamInt(Def::RotateVelDamage, kDefault.rotateVelDamage) != 0 &&
        rotateMax != 0.0f)
        rotation *= std::min(std::fabs(rotationSpeed), rotateMax) / rotateMax;
    if (ParamInt(Def::RotateSlideDamage, kDefault.rotateSlideDamage) != 0 && rotationSpeed != 0.0f &&
        slideMax != 0.0f) {
        float w = (o - c).Mag() / kWorldUnitsPerLevelUnit * rotationSpeed * kDegrees;
        w = std::min(w, slideMax);
        slide += static_cast<float>(ParamInt(Def::DamageSlide, kDefault.damageSlide)) * w / slideMax;
    }
    if (slide + rotation <= 0.0f) return 0;
    DamageInfo info;
    info.m_fDamage = slide + rotation;
    info.m_fHitReactStrength = ParamFloat(Def::HitReactionStrength, kDefault.hitReactionStrength);
    info.m_Attacker.SetObject(m_pEngineObject);
    info.m_Damager.SetObject(m_pEngineObject);
    info.m_eSource = eDamageMechanism;
    info.m_iSpecialHitReact = ParamInt(Def::SpecialHitReactionTemplate, kDefault.specialHitReaction);
    victim->ProcessDamage(info);
    return 0;
}

int Mechanism::Save(DataResource* r) {
    m_Slide.Save(r);
    m_Rotation.Save(r);
    saverecord::Write(r, m_vSlideAxis);
    saverecord::Write(r, m_LastFrame);
    saverecord::Write(r, m_BaseFrame);
    return 0;
}

int Mechanism::Load(DataResource* r) {
    m_Slide.Load(r);
    m_Rotation.Load(r);
    VECTOR3D axis;
    Frame last, base;
    if (!saverecord::Read(r, axis) || !saverecord::Read(r, last) || !saverecord::Read(r, base)) return -1;
    if (!saverecord::Finite(axis) || !saverecord::Finite(last) || !saverecord::Finite(base)) return -1;
    m_vSlideAxis = axis;
    m_LastFrame = last;
    m_BaseFrame = base;
    return 0;
}
