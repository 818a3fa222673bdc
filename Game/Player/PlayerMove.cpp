// The player's movement states (Move, Strafe, Pitch), turning towards a direction, the choice of
// the sneak, walk or run animation from the stick, the animation requests, and the height the
// camera tracks.
#include <cmath>
#include <cstring>
#include <limits>

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Nav/LineOfSight.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kTiny = std::numeric_limits<float>::min();

enum : int { kCmdStrafeLeft = 1043, kCmdStrafeRight = 1044 };

// A run that moves the hero less than this in a frame makes no headway; after this many such
// frames against something above the step height the hero stands.
constexpr float kNoHeadway = 16.0f;
constexpr int kFramesToStand = 4;
constexpr float kPushSpeed = 1024.0f;  // world units a second
constexpr unsigned int kPlayerClassId = 0x1000E;

// The camera's 0x2002 query: value, a zero word, the about-link, then the height and look-at offset.
struct TrackHeightMsg : GameMessage {
    float height;
    float lookAtOffset;
};

}  // namespace

VECTOR3D Player::GetFacing() const {
    const Frame& f = m_pEngineObject->GetFrame();
    return -(f.GetAxis(2) * f.invLength.z);
}

VECTOR3D Player::GetCameraReferenceAxis() {
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    return camera ? camera->GetFrame().GetAxis(0) : VECTOR3D::vUnitAxisX;
}

void Player::FollowRootMotionOverTheGround() {
    Actor* actor = m_pEngineObject->GetActor();
    if (!actor) return;
    actor->EnableRootNodeFrameTranslationX(true);
    actor->EnableRootNodeFrameTranslationZ(true);
    actor->EnableRootNodeFrameTranslationY(false);
}

bool Player::RotateToDir(VECTOR3D dir) {
    return RotateToDir(dir, ParamFloat(PlayerDef::RotationSpeed, kPlayerDefault.rotationSpeed));
}

bool Player::RotateToDir(VECTOR3D dir, float degreesPerSecond) {
    if (dir.Mag2() < kTiny) return true;
    Frame& frame = m_pEngineObject->GetFrameDirty();
    VECTOR3D f = -frame.GetAxis(2);
    float c = f.z * dir.x - f.x * dir.z;
    if (std::fabs(c) < 1e-5f && f.Dot(dir) > 0.0f) return true;
    const float s = c < 0.0f ? -1.0f : 1.0f;
    frame.Rotate(s * degreesPerSecond * g_GameState.GetTimeStep() * kDegToRad, 1);
    f = -frame.GetAxis(2);
    c = f.z * dir.x - f.x * dir.z;
    if (std::fabs(c) < 1e-5f || c * s < 0.0f) {
        frame.SetAxis(2, -dir);
        frame.SetAxis(0, VECTOR3D(-dir.z, 0.0f, dir.x));
        return true;
    }
    return false;
}

void Player::GetMoveAnimationWeight(float speed, float& sneak, float& walk, float& run) const {
    sneak = walk = run = 0.0f;
    if (speed < ParamFloat(PlayerDef::StartSneakWalk, kPlayerDefault.startSneakWalk) &&
        speed < ParamFloat(PlayerDef::EndSneakWalk, kPlayerDefault.endSneakWalk))
        sneak = 1.0f;
    else if (speed < ParamFloat(PlayerDef::StartWalkRun, kPlayerDefault.startWalkRun) &&
             speed < ParamFloat(PlayerDef::EndWalkRun, kPlayerDefault.endWalkRun))
        walk = 1.0f;
    else
        run = 1.0f;
}

// Held against a wall the run would play in place: the hero has made no headway for a few frames
// and something stands right in front of it above the step height. A step riser, lower than
// that, is climbed by the run as before, so it never counts; the hero that stands runs again as
// soon as nothing is in front of it (turned away, or the wall gone).
bool Player::IsHeldByAWall() {
    const VECTOR3D at = m_pEngineObject->GetPosition();
    const VECTOR3D moved = at - m_vLastMovePosition;
    m_vLastMovePosition = at;
    const bool headway = moved.x * moved.x + moved.z * moved.z > kNoHeadway * kNoHeadway;
    m_iFramesWithoutHeadway = headway ? 0 : m_iFramesWithoutHeadway + 1;
    if (m_iFramesWithoutHeadway < kFramesToStand) return false;
    const float step = ParamFloat(PlayerDef::StepHeight, kPlayerDefault.stepHeight);
    const VECTOR3D start = at + VECTOR3D(0.0f, step + 64.0f, 0.0f);
    const VECTOR3D reach = GetFacing() * m_rPushDistance;
    CollideFilter& filter = g_pCollide->GetFilter();
    filter.RevertToDefaults();
    filter.SetTest(kPlayerClassId, false);
    // The hero out of the test takes its collider proxy with it.
    const bool was = m_pEngineObject->IsNotCollideable();
    m_pEngineObject->SetNotCollideable(true);
    Object* hit = nullptr;
    const bool blocked =
        LineOfSight::IntersectRayLandscapeObj(m_pEngineObject->GetLayerIndex(), start, reach, hit, nullptr,
                                              nullptr, 0, nullptr, 0.0f, VECTOR3D(), 0.0f);
    m_pEngineObject->SetNotCollideable(was);
    filter.RevertToDefaults();
    return blocked;
}

int Player::MoveStateUpdate() {
    const float a = g_pjsMove.GetAmplitude();
    if (a != 0.0f) {
        const VECTOR3D d = g_pjsMove.GetRelativeDirection(GetCameraReferenceAxis());
        RotateToDir(d);
        const float v = a * GetFacing().Dot(d);
        if (v > 0.0f && IsHeldByAWall()) {
            // It stands and leans on the wall: a slow push the wall holds keeps the touch.
            ChangeToAnim(GetReadyAnim(), 0, -1.0f, -1.0f, 1.0f, false);
            g_pLand->PreMove(m_pEngineObject);
            m_pEngineObject->GetFrameDirty().position +=
                GetFacing() * (kPushSpeed * g_GameState.GetTimeStep());
            g_pLand->PostMove(m_pEngineObject);
            return 0;
        }
        if (v > 0.0f) {
            float sneak, walk, run;
            GetMoveAnimationWeight(v, sneak, walk, run);
            const DataUnitID walkAnim =
                static_cast<DataUnitID>(ParamInt(PlayerDef::WalkAnim, kPlayerDefault.walkAnim));
            DataUnitID second;
            float w1, w2;
            if (run > 0.0f) {
                second = GetRunAnim();
                w1 = walk;
                w2 = run;
            } else {
                second = static_cast<DataUnitID>(ParamInt(PlayerDef::SneakAnim, kPlayerDefault.sneakAnim));
                w1 = walk;
                w2 = sneak;
            }
            if (w2 == 0.0f)
                ChangeToAnim(walkAnim, 0, -1.0f, -1.0f, 1.0f, false);
            else if (w1 == 0.0f)
                ChangeToAnim(second, 0, -1.0f, -1.0f, 1.0f, false);
            else
                ChangeToAnimBlended(walkAnim, w1, second, w2, 0, -1.0f, -1.0f, 1.0f, false);
            FollowRootMotionOverTheGround();
            return 0;
        }
    }
    RemoveState(ePS_Move, false);
    return 0;
}

int Player::StrafeStateUpdate() {
    const float v = g_pDeviceManager ? g_pDeviceManager->GetAnalogAxis(&m_InputUser, kCmdStrafeLeft,
                                                                       kCmdStrafeRight, eCaptureMax)
                                     : 0.0f;
    if (g_pjsFPMove.IsLocked() && g_pjsFPMove.GetRawVector() == VECTOR2D(0, 0)) return 0;
    if (v == 0.0f) {
        RemoveState(ePS_Strafe, false);
        return 0;
    }
    g_pLand->PreMove(m_pEngineObject);
    Frame& frame = m_pEngineObject->GetFrameDirty();
    frame.position +=
        GetCameraReferenceAxis() *
        (v * g_GameState.GetTimeStep() * ParamFloat(PlayerDef::StrafeSpeed, kPlayerDefault.strafeSpeed));
    g_pLand->PostMove(m_pEngineObject);
    return 0;
}

int Player::PitchStateStart() {
    m_matPitch.SetIdentity();
    m_PitchInterp.angle = 0.0f;
    m_PitchInterp.rate = ParamFloat(PlayerDef::UBPitchLimit, kPlayerDefault.ubPitchLimit) * kDegToRad /
                         std::fmax(ParamFloat(PlayerDef::PitchTime, kPlayerDefault.pitchTime), 0.001f);
    return 0;
}

int Player::PitchStateUpdate() {
    UpdatePitchForChannel(&m_PitchInterp, &m_matPitch, PlayerDef::UBPitchChannel, PlayerDef::UBPitchLimit,
                          PlayerDef::UBPitchAxis, PlayerDef::UBPitchNegate);
    return 0;
}

int Player::PitchStateEnd() {
    const int channel = ParamInt(PlayerDef::UBPitchChannel, kPlayerDefault.ubPitchChannel);
    Actor* actor = m_pEngineObject->GetActor();
    if (channel != -1 && actor) {
        if (NodeController* c = actor->GetNodeController(channel)) c->m_pObjectRelativeRotation = nullptr;
    }
    return 0;
}

void Player::UpdatePitchForChannel(Interpolator* interp, RotMat* mat, int channelParam, int limitParam,
                                   int axisParam, int negateParam) {
    float t = 0.0f;
    if (Object* target = m_olTarget.GetObject()) {
        VECTOR3D point;
        const DamageableQFLObject* aimed = DamageableQFLObject::Get(target);
        point = aimed ? aimed->GetTargetPosition() : target->GetWorldSpaceBSphere().center;
        VECTOR3D d = point - m_pEngineObject->GetWorldSpaceBSphere().center;
        d.Normalize();
        const float limit = ParamFloat(limitParam, 20.0f) * kDegToRad;
        t = std::asin(std::fmax(-1.0f, std::fmin(1.0f, d.y)));
        t = std::fmax(-limit, std::fmin(limit, t));
    }
    const float step = interp->rate * g_GameState.GetTimeStep();
    if (interp->angle < t)
        interp->angle = std::fmin(t, interp->angle + step);
    else if (interp->angle > t)
        interp->angle = std::fmax(t, interp->angle - step);
    const int axisIndex = ParamInt(axisParam, 0);
    VECTOR3D axis = axisIndex == 1   ? VECTOR3D::vUnitAxisY
                    : axisIndex == 2 ? VECTOR3D::vUnitAxisZ
                                     : VECTOR3D::vUnitAxisX;
    if (ParamInt(negateParam, 1) != 0) axis = -axis;
    mat->CreateRotationMatrix(interp->angle, axis);
    const int channel = ParamInt(channelParam, -1);
    Actor* actor = m_pEngineObject->GetActor();
    if (channel != -1 && actor) {
        if (NodeController* c = actor->CreateOrGetNodeController(channel)) c->m_pObjectRelativeRotation = mat;
    }
}

void Player::ChangeToAnim(DataUnitID anim, int channel, float transitionTime, float startTime, float speed,
                          bool flag) {
    ChangeToAnimBlended(anim, 1.0f, 0, 0.0f, channel, transitionTime, startTime, speed, flag);
}

void Player::ChangeToAnimBlended(DataUnitID anim, float weight, DataUnitID blendAnim, float blendWeight,
                                 int channel, float transitionTime, float startTime, float speed, bool flag) {
    if (anim == 0) m_pEngineObject->Error("Invalid player animation");
    Actor* actor = m_pEngineObject->GetActor();
    if (!actor) return;
    ActorSetChannel request;
    if (actor->GetAnimID(channel) != anim) request.animation = anim;
    if (actor->GetAnimSpeed(channel) != speed) request.SetSpeed(speed);
    if (transitionTime >= 0.0f) {
        request.transitionTime = transitionTime;
        request.flags |= ActorSetChannel::kTransitionTime;
    }
    if (startTime >= 0.0f) {
        request.time = startTime;
        request.flags |= ActorSetChannel::kTime;
    }
    if (flag) request.flags |= ActorSetChannel::kLock;
    if (blendAnim != 0 && blendAnim != anim) {
        request.blendAnimation = blendAnim;
        request.flags |= ActorSetChannel::kBlend;
        const float fraction = blendWeight / (weight + blendWeight);
        if (fraction >= 0.0f && fraction <= 1.0f) {
            request.blendFraction = fraction;
            request.flags |= ActorSetChannel::kBlendFraction;
        }
        request.EnableBlendSync(true);
    }
    actor->SetChannel(channel, &request);
    SetDeferredAnimDone(actor->IsAnimDone(0));
}

DataUnitID Player::GetReadyAnim() const {
    DataUnitID anim = static_cast<DataUnitID>(ParamInt(PlayerDef::ReadyAnim, kPlayerDefault.readyAnim));
    if (ObjectTemplate* props = GetWeaponProperties()) {
        const int v = props->GetParams().Int(PlayerWeaponPropertiesDef::ReadyAnim, 0);
        if (v != 0) anim = static_cast<DataUnitID>(v);
    }
    return anim;
}

DataUnitID Player::GetRunAnim() const {
    DataUnitID anim = static_cast<DataUnitID>(ParamInt(PlayerDef::RunAnim, kPlayerDefault.runAnim));
    if (ObjectTemplate* props = GetWeaponProperties()) {
        const int v = props->GetParams().Int(PlayerWeaponPropertiesDef::RunAnim, 0);
        if (v != 0) anim = static_cast<DataUnitID>(v);
    }
    return anim;
}

void Player::UpdateLandVariables() {
    if (IsInState(ePS_Death)) return;
    const VECTOR3D c = m_pEngineObject->GetWorldSpaceBSphere().center;
    m_rLandHeight =
        g_pLand->ActualHeightAndNormal(m_pEngineObject->GetLayerIndex(), c.x, c.y, c.z, &m_vLandNormal, 2, 0);
}

int Player::GetTrackHeight(Param_Message* message) {
    if (IsInState(ePS_Climb)) {
        m_rTrackHeight = m_pEngineObject->GetWorldSpaceBSphere().center.y;
    } else if (Constrained()) {
        m_rTrackHeight =
            m_pModelWalk && m_pModelWalk->GetObject() ? m_pModelWalk->GetHeight() : m_rLandHeight;
    }
    if (message->size >= sizeof(TrackHeightMsg)) {
        auto* m = static_cast<TrackHeightMsg*>(message->message);
        m->height = m_rTrackHeight;
        m->lookAtOffset = ParamFloat(PlayerDef::LookAtOffset, kPlayerDefault.lookAtOffset);
    }
    return 0;
}
