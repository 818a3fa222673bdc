// The airborne states: Jump, Fall and Landing. In the air the hero leaves the ground constraint and
// flies on its own velocity under gravity, steered by the stick; the ground detection and the
// collision response end the flight through HandleLanding, which also takes the fall damage.
#include <cmath>
#include <limits>

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/Object.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr float kTiny = std::numeric_limits<float>::min();

void Fly(Object* o, const VECTOR3D& v, float dt) {
    g_pLand->PreMove(o);
    o->GetFrameDirty().position += v * dt;
    g_pLand->PostMove(o);
}

// The actor's last movement as a velocity over the previous frame's step.
VECTOR3D MeasuredVelocity(const Actor* actor) {
    float prev = g_GameState.GetPrevTimeStep();
    if (prev == 0.0f) prev = 0.1f;
    return actor ? actor->GetAbsVel() * (1.0f / prev) : VECTOR3D();
}

}  // namespace

int Player::JumpStateStartValidate() {
    return ParamInt(PlayerDef::JumpAnim, kPlayerDefault.jumpAnim) == 0 ? -6 : 0;
}

int Player::JumpStateStart() {
    SetConstraint(false);
    m_pModelWalk->EndWalk();
    ChangeToAnim(static_cast<DataUnitID>(ParamInt(PlayerDef::JumpAnim, kPlayerDefault.jumpAnim)), 0, -1.0f,
                 -1.0f, 1.0f, false);
    if (Actor* actor = m_pEngineObject->GetActor()) actor->EnableRootNodeFrameTranslationAll(false);
    m_vJumpVelocity = g_pjsMove.GetRelativeDirection(GetCameraReferenceAxis());
    if (m_vJumpVelocity.Mag2() >= kTiny) RotateToDir(m_vJumpVelocity);
    m_vJumpVelocity *=
        g_pjsMove.GetAmplitude() * ParamFloat(PlayerDef::JumpHorVel, kPlayerDefault.jumpHorVel);
    m_vJumpVelocity.y = ParamFloat(PlayerDef::JumpVerVel, kPlayerDefault.jumpVerVel);
    Fly(m_pEngineObject, m_vJumpVelocity, g_GameState.GetTimeStep());
    return 0;
}

int Player::JumpStateUpdate() {
    const float dt = g_GameState.GetTimeStep();
    SetConstraint(false);
    DoJumpJoystickMotion();
    m_vJumpVelocity.y -= g_GameState.GetGravity() * dt;
    Fly(m_pEngineObject, m_vJumpVelocity, dt);
    Actor* actor = m_pEngineObject->GetActor();
    if (actor && actor->IsAnimDone(0)) {
        RemoveState(ePS_Jump, false);
        AddState(ePS_Fall);
    }
    CheckLedge();
    return 0;
}

int Player::JumpStateEnd() {
    m_vJumpVelocity = VECTOR3D();
    return 0;
}

void Player::CheckLedge() {
    Object* ledge = m_olLedgeObject.GetObject();
    if (!ledge) {
        m_olLedgeObject.ReleaseObject();
        return;
    }
    if (m_LedgeAnalyzer.CheckForGrabLedge(ledge, m_pEngineObject, m_pCollider->GetVelocity()))
        AddState(ePS_GrabLedge);
}

void Player::DoJumpJoystickMotion() {
    const float dt = g_GameState.GetTimeStep();
    const float a = g_pjsMove.GetAmplitude();
    const VECTOR3D d = g_pjsMove.GetRelativeDirection(GetCameraReferenceAxis());
    const float vy = m_vJumpVelocity.y;
    const float maxSpeed = ParamFloat(PlayerDef::JumpHorVel, kPlayerDefault.jumpHorVel);
    const float h2 = m_vJumpVelocity.x * m_vJumpVelocity.x + m_vJumpVelocity.z * m_vJumpVelocity.z;
    const float h = std::sqrt(h2);
    const float target = a * maxSpeed;
    float speed = target;
    if (target > h)
        speed = std::fmin(h + ParamFloat(PlayerDef::JumphorAccel, kPlayerDefault.jumphorAccel) * dt, target);
    if (a == 0.0f) {
        if (h2 >= kTiny) {
            m_vJumpVelocity.x = m_vJumpVelocity.x / h * speed;
            m_vJumpVelocity.z = m_vJumpVelocity.z / h * speed;
        }
    } else {
        m_vJumpVelocity.x = d.x * speed;
        m_vJumpVelocity.z = d.z * speed;
    }
    if (a > 0.0f) {
        RotateToDir(d);
        const float now = m_vJumpVelocity.x * m_vJumpVelocity.x + m_vJumpVelocity.z * m_vJumpVelocity.z;
        if (now > maxSpeed * maxSpeed) {
            m_vJumpVelocity.x = d.x * maxSpeed;
            m_vJumpVelocity.z = d.z * maxSpeed;
        }
    }
    m_vJumpVelocity.y = vy;
}

int Player::FallStateStart() {
    SetConstraint(false);
    m_pModelWalk->EndWalk();
    Actor* actor = m_pEngineObject->GetActor();
    if (!IsInState(ePS_HitReacting) && !IsInState(ePS_Attack)) {
        ChangeToAnim(static_cast<DataUnitID>(ParamInt(PlayerDef::FallAnim, kPlayerDefault.fallAnim)), 0,
                     -1.0f, -1.0f, 1.0f, false);
        if (actor) actor->EnableRootNodeFrameTranslationAll(false);
    } else {
        g_pDebug->GetOutput()->Debug("Entering fall state from hit react.\n");
    }
    if (actor) actor->StripRootNodeTranslationAll(true);
    m_vJumpVelocity = MeasuredVelocity(actor);
    if (m_vJumpVelocity.y > 0.0f) m_vJumpVelocity.y = 0.0f;
    return 0;
}

int Player::FallStateUpdate() {
    const float dt = g_GameState.GetTimeStep();
    SetConstraint(false);
    if (!IsInState(ePS_HitReacting) && !(m_dwFlags & kSteepFall)) DoJumpJoystickMotion();
    m_vJumpVelocity.y -= g_GameState.GetGravity() * dt;
    const float damping = ParamFloat(PlayerDef::FallDamping, kPlayerDefault.fallDamping) * dt;
    m_vJumpVelocity.x -= m_vJumpVelocity.x * damping;
    m_vJumpVelocity.z -= m_vJumpVelocity.z * damping;
    Fly(m_pEngineObject, m_vJumpVelocity, dt);
    CheckLedge();
    return 0;
}

int Player::FallStateEnd() {
    m_vJumpVelocity = VECTOR3D();
    m_dwFlags &= ~kSteepFall;
    if (Actor* actor = m_pEngineObject->GetActor()) actor->StripRootNodeTranslationAll(false);
    return 0;
}

void Player::HandleLanding() {
    if (IsInState(ePS_Jump) || IsInState(ePS_Fall)) {
        if (IsInState(ePS_Fall)) TakeDamageFromFalling();
        RemoveState(ePS_Fall, false);
        RemoveState(ePS_Jump, false);
        const VECTOR3D v = MeasuredVelocity(m_pEngineObject->GetActor());
        if (!(m_dwFlags & kHitReactPaused) &&
            v.y < -ParamFloat(PlayerDef::MinLandingYSpeed, kPlayerDefault.minLandingYSpeed))
            AddState(ePS_Landing);
        SetConstraint(true);
    }
    if (m_dwFlags & kHitReactPaused) {
        if (Actor* actor = m_pEngineObject->GetActor()) {
            ActorSetChannel request;
            request.flags = ActorSetChannel::kSpeed;
            request.speed = 1.0f;
            actor->SetChannel(0, &request);
        }
        m_dwFlags &= ~kHitReactPaused;
    }
}

float Player::TakeDamageFromFalling() {
    const float vy = m_vJumpVelocity.y;
    const float minSpeed = ParamFloat(PlayerDef::MinFallDamageSpeed, kPlayerDefault.minFallDamageSpeed);
    const float maxSpeed = ParamFloat(PlayerDef::MaxFallDamageSpeed, kPlayerDefault.maxFallDamageSpeed);
    if (!(vy + m_vCollisionCorrection.y < -minSpeed)) return 0.0f;
    const float f = std::fmin((-vy - minSpeed) / (maxSpeed - minSpeed), 1.0f);
    return TakeDamage(f * ParamFloat(PlayerDef::MaxHealth, kPlayerDefault.maxHealth));
}

int Player::LandingStateStart() {
    if (IsDead()) {
        AddState(ePS_Death);
        return 0;
    }
    m_vJumpVelocity = VECTOR3D();
    const int anim = ParamInt(PlayerDef::JumpLanding, kPlayerDefault.jumpLanding);
    if (anim != 0)
        ChangeToAnim(static_cast<DataUnitID>(anim), 0, -1.0f, -1.0f, 1.0f, false);
    else
        RemoveState(ePS_Landing, false);
    return 0;
}

int Player::LandingStateUpdate() {
    Actor* actor = m_pEngineObject->GetActor();
    if (actor && actor->IsAnimDone(0)) RemoveState(ePS_Landing, false);
    return 0;
}

int Player::LandingStateEnd() { return 0; }
