// The Idle, first-person, controlled and teleport states, and the states whose rules come with
// later work: until then those start, run and end without doing anything.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Render/Display.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Nav/LineOfSight.h"
#include "Game/Core/PseudoJoystick.h"
#include "Engine/Core/GameState.h"
#include "Engine/World/Object.h"
#include "Game/HUD/HUDTexture.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

// a ± d: a + r × 2d − d with r in [0, 1).
float Deviate(float a, float d) {
    const float r = static_cast<float>(std::rand()) * (1.0f / 2147483648.0f);
    return a + r * 2.0f * d - d;
}

}  // namespace

bool Player::IsRandomIdlingAllowed() const {
    Object* weapon = const_cast<ObjectLink&>(m_olWeapon).GetObject();
    const ObjectTemplate* row = weapon ? g_Templatedb(weapon->GetTemplateIndex()) : nullptr;
    return !row || row->GetClassId() != kRangedWeaponClass;
}

int Player::IdleStateStart() {
    ChangeToAnim(GetReadyAnim(), 0, -1.0f, -1.0f, 1.0f, false);
    if (Actor* actor = m_pEngineObject->GetActor()) actor->EnableRootNodeFrameTranslationAll(false);
    m_rIdleTimer =
        Deviate(ParamFloat(PlayerDef::TimeToFirstIdle, kPlayerDefault.timeToFirstIdle),
                ParamFloat(PlayerDef::FirstIdleTimeDeviation, kPlayerDefault.firstIdleTimeDeviation));
    if (ObjectTemplate* props = GetWeaponProperties()) {
        m_rAutoStowTimer = props->GetParams().Float(PlayerWeaponPropertiesDef::AutoStowTime, 0.0f);
    } else if (!m_olWeapon.GetObjectConst()) {
        m_rAutoStowTimer = 0.0f;
    }
    return 0;
}

int Player::IdleStateUpdate() {
    m_rIdleTimer -= g_GameState.GetTimeStep();
    int count = 0;
    const int* idles = ParamList(PlayerDef::IdleAnims, &count);
    if (m_rIdleTimer < 0.0f && IsRandomIdlingAllowed() && count > 0) {
        ChangeToAnim(static_cast<DataUnitID>(idles[std::rand() % count]), 0, -1.0f, -1.0f, 1.0f, false);
        m_rIdleTimer =
            Deviate(ParamFloat(PlayerDef::TimeToNextIdle, kPlayerDefault.timeToNextIdle),
                    ParamFloat(PlayerDef::NextIdleTimeDeviation, kPlayerDefault.nextIdleTimeDeviation));
    }
    Actor* actor = m_pEngineObject->GetActor();
    if (actor && actor->IsAnimDone(0)) ChangeToAnim(GetReadyAnim(), 0, -1.0f, -1.0f, 1.0f, false);
    if (m_rAutoStowTimer > 0.0f) {
        m_rAutoStowTimer -= g_GameState.GetTimeStep();
        if (m_rAutoStowTimer < 0.0f) {
            AddState(ePS_Stow);
            m_rAutoStowTimer = 0.0f;
        }
    }
    return 0;
}

// Leaving Idle puts a ranged weapon away, unless the hero leaves it to aim or shoot.
int Player::IdleStateEnd() {
    ChangeToAnim(GetReadyAnim(), 0, -1.0f, -1.0f, 1.0f, false);
    if (!IsRandomIdlingAllowed() && !(m_dwFlags & kAimRequest)) StowWeapon();
    return 0;
}

namespace {

// The camera object, when its game object is a camera the hero can steer.
Object* TheGameCamera() {
    Object* o = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    return SubjectCamera::Get(o) ? o : nullptr;
}

void LockFirstPersonSticks(float angle) {
    for (PseudoJoystick* js : {&g_pjsFPAim, &g_pjsFPMove}) {
        js->Lock(angle, VECTOR3D());
        js->SetRawVector(VECTOR2D(0.0f, 0.0f));
    }
}

}  // namespace

// The player faces where the camera looks, on the horizontal.
static void FaceCameraView(Object* player, Object* camera) {
    const Frame& cf = camera->GetFrame();
    const VECTOR3D c = cf.GetAxis(2) * cf.invLength.z;
    const VECTOR3D d(-c.x, 0.0f, -c.z);
    if (d.Mag2() < 1.1754944e-38f) return;
    player->GetFrameDirty().FaceDirection(d, false, 2, 1, true, false, false);
}

int Player::FreelookStateStart() {
    LockFirstPersonSticks(ParamFloat(PlayerDef::UnlockAngle, kPlayerDefault.unlockAngle));
    ChangeToAnim(GetReadyAnim(), 0, -1.0f, -1.0f, 1.0f, false);
    if (Actor* actor = m_pEngineObject->GetActor()) actor->EnableRootNodeFrameTranslationAll(false);
    if (m_rAlpha > 0.0f) m_rAlpha = 0.0f;
    if (Object* camera = TheGameCamera()) {
        FaceCameraView(m_pEngineObject, camera);
        SubjectCamera::Get(camera)->SetCameraMode(eCameraFirstPerson);
    }
    return 0;
}

int Player::FreelookStateUpdate() {
    if (m_rAlpha > 0.0f) m_rAlpha = 0.0f;
    if (m_pGlobalHUD) m_pGlobalHUD->Show();
    if (Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr)
        FaceCameraView(m_pEngineObject, camera);
    return 0;
}

int Player::FreelookStateEnd() {
    LockFirstPersonSticks(ParamFloat(PlayerDef::UnlockAngle, kPlayerDefault.unlockAngle));
    if (m_pGlobalHUD) m_pGlobalHUD->Hide();
    RemoveState(ePS_Strafe, false);
    RemoveState(ePS_RangesAttack, false);
    if (m_rAlpha > 1.0f) m_rAlpha = 1.0f;
    Object* camera = TheGameCamera();
    if (!camera) {
        g_pDebug->GetOutput()->Error("No camera found when exiting freelook!");
        return -9;
    }
    const VECTOR3D a = camera->GetFrame().GetAxis(0);
    Frame& f = m_pEngineObject->GetFrameDirty();
    f.SetAxis(0, a);
    f.SetAxis(2, VECTOR3D(-a.z, 0.0f, a.x));
    SubjectCamera::Get(camera)->RestorePrevCamMode();
    return 0;
}

int Player::HandleMessageLockActor(Param_Message*) {
    AddState(ePS_Controlled);
    return 0;
}

int Player::HandleMessageReleaseActor(Param_Message*) {
    RemoveState(ePS_Controlled, false);
    if (m_pCollider) m_pCollider->SetColliderObjectPosition(m_pEngineObject->GetPosition());
    if (m_pModelWalk) m_pModelWalk->EndWalk();
    return 0;
}

int Player::ControlledStateStart() {
    ChangeToAnim(GetReadyAnim(), 0, 0.0f, -1.0f, 1.0f, false);
    m_pEngineObject->SetNotCollideable(true);
    return 0;
}

int Player::ControlledStateUpdate() { return 0; }

int Player::ControlledStateEnd() {
    m_pEngineObject->SetNotCollideable(false);
    return 0;
}

int Player::TeleportingStateStart() {
    ChangeToAnim(GetReadyAnim(), 0, 0.0f, -1.0f, 1.0f, false);
    return 0;
}

int Player::TeleportingStateUpdate() { return 0; }
int Player::TeleportingStateEnd() { return 0; }

void Player::Teleport(const SimpleFrame& frame) {
    g_pObjectManager->RemoveObjectFromWorld(m_pEngineObject);
    static_cast<SimpleFrame&>(m_pEngineObject->GetFrameDirty()) = frame;
    m_dwFlags &= ~kConstrained;
    g_pObjectManager->AddObjectToWorld(m_pEngineObject, -1, 0);
    if (Actor* actor = m_pEngineObject->GetActor()) actor->SetLastFrame(frame);
    if (m_pCollider) {
        m_pCollider->SetColliderObjectPosition(frame.position);
        // The next sweep measures its motion from here, not across the jump.
        m_pCollider->UpdateLastPosition(frame.position);
    }
    m_dwFlags &= ~kTeleportPending;
}

// Without a reticle the aim goes through the screen's centre.
VECTOR3D Player::GetReticuleAim() const {
    double x = 0.0, y = 0.0;
    if (g_pDisplay) {
        const double W = g_pDisplay->GetWidth(), H = g_pDisplay->GetHeight();
        const double f = g_pDisplay->GetFieldOfViewDegrees() * 3.14159265358979 / 360.0;
        const double g = f * g_pDisplay->GetAspectRatio();
        double cx = W / 2.0, cy = H / 2.0;
        if (m_pGlobalHUD) {
            // A reticle whose texture is still loading counts as at (0, 0).
            const VECTOR2D c = m_pGlobalHUD->GetCenter();
            cx = c.x;
            cy = c.y;
        }
        x = 2.0 * (cx - W / 2.0) * std::tan(f) / W;
        y = -2.2 * (cy - H / 2.0) * std::tan(g) / H;
    }
    VECTOR3D v(static_cast<float>(x), static_cast<float>(y), -1.0f);
    v = v * (100000.0f / v.Mag());
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    if (!camera) return -VECTOR3D::vUnitAxisZ;
    const SimpleFrame& cf = camera->GetFrame();
    const VECTOR3D w = cf.RotateVector(v);
    const VECTOR3D start = cf.position + w * (1500.0f / w.Mag());
    CollideFilter& filter = g_pCollide->GetFilter();
    filter.RevertToDefaults();
    filter.SetTest(kPlayerClass, false);
    SimpleFrame impact;
    Object* hit = nullptr;
    if (LineOfSight::ShootRay(m_pEngineObject->GetLayerIndex(), start, w, impact, hit, true, nullptr, nullptr,
                              nullptr, 0))
        return impact.position;
    g_pDebug->GetOutput()->Error("No LOS Collision!");
    return cf.position + w;
}
