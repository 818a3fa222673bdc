// The Aim state: the hero locked on to a target while the target command is held. The stick no
// longer runs the hero but picks one of eight directions around the target: held it strafes, a
// new direction dodges, the jump command rolls. A second press within the release window takes
// the next target; the state ends shortly after the release unless an attack ended recently.
#include <limits>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

using Props = PlayerWeaponPropertiesDef;

constexpr float kTiny = std::numeric_limits<float>::min();
constexpr float kLevelUnit = 2048.0f;
constexpr int kCmdJump = 1055;
constexpr int kCmdAim = 1060;
constexpr unsigned int kNpcType = 7;

// Seconds since the running dodge began: one for the whole program, as the slide reads it.
float rDodgeTimer = 0.0f;

// What each direction sector plays and how a dodge or roll there turns the hero.
enum Facing { kUnchanged, kTowardsT, kTowardsS, kAwayFromS, kLeftOfS, kRightOfS };
struct SectorRow {
    int move;
    int dodge;
    int roll;  // a player parameter, -1 where the jump command jumps
    Facing dodgeFacing;
    Facing rollFacing;
};
constexpr SectorRow kSectors[8] = {
    {Props::AimMoveForwardAnim, Props::AimDodgeForwardAnim, -1, kTowardsT, kUnchanged},
    {Props::AimMoveForwardRightAnim, Props::AimDodgeForwardAnim, PlayerDef::AimRollRightAnim, kTowardsT,
     kAwayFromS},
    {Props::AimStrafeRightAnim, Props::AimDodgeRightAnim, PlayerDef::AimRollRightAnim, kUnchanged, kRightOfS},
    {Props::AimMoveBackwardRightAnim, Props::AimDodgeBackAnim, PlayerDef::AimRollRightAnim, kAwayFromS,
     kAwayFromS},
    {Props::AimMoveBackAnim, Props::AimDodgeBackAnim, PlayerDef::AimRollBackAnim, kAwayFromS, kAwayFromS},
    {Props::AimMoveBackwardLeftAnim, Props::AimDodgeBackAnim, PlayerDef::AimRollLeftAnim, kAwayFromS,
     kAwayFromS},
    {Props::AimStrafeLeftAnim, Props::AimDodgeLeftAnim, PlayerDef::AimRollLeftAnim, kUnchanged, kLeftOfS},
    {Props::AimMoveForwardLeftAnim, Props::AimDodgeForwardAnim, PlayerDef::AimRollLeftAnim, kTowardsT,
     kTowardsS},
};

VECTOR3D HorizontalUnit(VECTOR3D v) {
    v.y = 0.0f;
    const float m = v.Mag();
    return m > 0.0f ? v * (1.0f / m) : VECTOR3D();
}

int SectorDistance(int a, int b) {
    const int d = ((a - b) % 8 + 8) % 8;
    return d < 8 - d ? d : 8 - d;
}

}  // namespace

int Player::AimSector(const VECTOR3D& s, const VECTOR3D& t) {
    const float c = s.Dot(t);
    const bool left = s.x * t.z - s.z * t.x > 0.0f;
    if (c > 0.923f) return 0;
    if (c < -0.923f) return 4;
    if (c > 0.82f) return left ? 7 : 1;
    if (c < -0.82f) return left ? 5 : 3;
    return left ? 6 : 2;
}

void Player::ResetAimStatics() { rDodgeTimer = 0.0f; }

int Player::AimStateStartValidate() {
    if (m_olWeapon.GetObject()) return 0;
    return FirstMeleeWeaponTemplate() != -1 ? 0 : -6;
}

int Player::AimStateStart() {
    m_iAimMode = kAimReady;
    SelectNextTarget();
    m_rAimTimer = m_rTargetButtonTimer = -1.0f;
    if (!m_olWeapon.GetObject()) {
        const int sword = FirstMeleeWeaponTemplate();
        if (sword == -1)
            RemoveState(ePS_Aim, false);
        else
            EquipWeapon(sword);
    }
    return 0;
}

int Player::AimStateEnd() { return 0; }

int Player::AimStateFindTarget() {
    InputDeviceManager* input = g_pDeviceManager;
    const bool held = input && input->GetDigitalInput(&m_InputUser, kCmdAim, eCaptureNewest);
    const float dt = g_GameState.GetTimeStep();
    if (m_rAimTimer > -1.0f) m_rAimTimer += dt;
    if (!held && m_rTargetButtonTimer == -1.0f) {
        m_rTargetButtonTimer = 0.0f;
    } else if (m_rTargetButtonTimer > -1.0f) {
        m_rTargetButtonTimer += dt;
        if (held) {
            m_rTargetButtonTimer = -1.0f;
            SelectNextTarget();
            Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
            if (SubjectCamera* c = SubjectCamera::Get(camera)) c->SetTargetObject(m_olTarget.GetObject());
        }
    }
    if (!IsInState(ePS_Attack) && m_rTargetButtonTimer > ParamFloat(PlayerDef::TargetingToggleTime, 0.2f) &&
        (m_rAimTimer > ParamFloat(PlayerDef::AimStateTimeout, 2.0f) || m_rAimTimer < 0.0f)) {
        RemoveState(ePS_Aim, false);
        return 0;
    }
    return 1;
}

VECTOR3D Player::GetAimedStateTargetPos() {
    Object* t0 = m_olTarget.GetObject();
    const VECTOR3D at = m_pEngineObject->GetPosition();
    VECTOR3D p;
    if (t0 && IsInState(ePS_Aim)) {
        p = t0->GetPosition();
    } else {
        p = at + GetFacing() * 15000.0f;
        const BoundingBox& box = m_pEngineObject->GetWorldSpaceBoundingBox();
        p.y += box.edge[1].y;
    }
    const float r = ParamFloat(PlayerDef::MaxTargetLockDistance, 6.0f) * kLevelUnit;
    bool inRange = (p - at).Mag2() < r * r;
    if (!t0) inRange = false;
    if (t0 && t0->GetObjectType() == kNpcType && !IsNpcHostile(t0, -1.0f)) {
        inRange = false;
        t0 = nullptr;
    }
    if (!inRange && !IsRangedWeaponInHand()) {
        t0 = FindNearestTarget(ParamFloat(PlayerDef::MaxTargetLockDistance, 6.0f));
        if (t0 && (t0->GetPosition() - at).Mag2() < r * r) inRange = true;
    }
    if (inRange && t0) p = t0->GetPosition();
    if (t0)
        m_olTarget.SetObject(t0);
    else
        m_olTarget.ReleaseObject();
    return p;
}

// The face a dodge or roll turns to, by the sector table.
void Player::FaceForAim(int facing, const VECTOR3D& s, const VECTOR3D& t) {
    VECTOR3D d;
    switch (facing) {
        case kTowardsT:
            d = t;
            break;
        case kTowardsS:
            d = s;
            break;
        case kAwayFromS:
            d = -s;
            break;
        case kLeftOfS:
            d = VECTOR3D(-s.z, 0.0f, s.x);
            break;
        case kRightOfS:
            d = VECTOR3D(s.z, 0.0f, -s.x);
            break;
        default:
            return;
    }
    if (d.Mag2() < kTiny) return;
    m_pEngineObject->GetFrameDirty().FaceDirection(d, false, 2, 1, true, false, false);
}

int Player::AimStateUpdate() {
    ShowMeters();
    ObjectTemplate* props = GetWeaponProperties();
    if (!props) return 0;
    ParamClass& wp = props->GetParams();
    auto anim = [&](int index) { return static_cast<DataUnitID>(wp.Int(index, 0)); };
    Actor* actor = m_pEngineObject->GetActor();
    const int m0 = m_iAimMode;
    const bool done = !actor || actor->IsAnimDone(0);
    InputDeviceManager* input = g_pDeviceManager;
    const bool jump = input && input->GetDigitalInput(&m_InputUser, kCmdJump, eCaptureNewest) &&
                      JumpStateStartValidate() == 0;
    const DataUnitID cur = actor ? actor->GetAnimID(0) : DataUnitID(0);
    const float speed = ParamFloat(PlayerDef::AimStateRotationSpeed, kPlayerDefault.aimStateRotationSpeed);

    if ((m_dwFlags & kProneAttack) || (m0 == kAimRolling && !done) || !m_olWeapon.GetObject() ||
        IsInState(ePS_Block))
        return 0;
    if (AimStateFindTarget() == 0) return 0;
    const VECTOR3D p = GetAimedStateTargetPos();
    if (IsInState(ePS_Attack) && m_pCurrentAttack &&
        const_cast<ObjectTemplate*>(m_pCurrentAttack)->GetParams().Int(AttackDef::AutoTarget, 1) == 0) {
        RemoveState(ePS_Aim, false);
        return 0;
    }
    const VECTOR3D at = m_pEngineObject->GetPosition();
    const VECTOR3D t = HorizontalUnit(p - at);
    if (IsInState(ePS_Attack) || IsInState(ePS_HitReacting) || IsInState(ePS_RangesAttack) ||
        IsInState(ePS_Casting)) {
        RotateToDir(t, speed);
        m_iAimMode = kAimReady;
        return 0;
    }
    const float r = ParamFloat(PlayerDef::MaxTargetLockDistance, 6.0f) * kLevelUnit;
    const bool inRange = (p - at).Mag2() < r * r;
    VECTOR3D s = g_pjsMove.GetRelativeDirection(GetCameraReferenceAxis());
    s.y = 0.0f;
    const DataUnitID ready = anim(Props::AimReadyAnim);
    bool slide = false;
    if (s.Mag2() < kTiny) {
        if (jump) {
            RemoveState(ePS_Aim, false);
            AddState(ePS_Jump);
            return 0;
        }
        if (cur != ready && ready != 0 && (m0 != kAimDodging || done)) {
            m_iAimMode = kAimReady;
            ChangeToAnim(ready, 0, -1.0f, -1.0f, 1.0f, false);
        }
        if (m0 == kAimDodging && !done) {
            s = VECTOR3D();
            slide = true;
        } else {
            if (inRange || IsRangedWeaponInHand()) RotateToDir(t, speed);
            return 0;
        }
    }
    if (!slide) s = HorizontalUnit(s);
    const int sector = AimSector(s, t);
    const SectorRow& row = kSectors[sector];
    const DataUnitID move = anim(row.move), dodgeAnim = anim(row.dodge);
    const DataUnitID roll = row.roll < 0 ? DataUnitID(0) : static_cast<DataUnitID>(ParamInt(row.roll, 0));
    if (!slide && sector == 0 && jump) {
        RemoveState(ePS_Aim, false);
        AddState(ePS_Jump);
        return 0;
    }
    const bool dodge = m0 == kAimReady || SectorDistance(sector, m_iAimSector) >=
                                              ParamInt(PlayerDef::AimDodgeDirectionChange, 2);
    if (actor) actor->EnableRootNodeFrameTranslationAll(true);
    if (jump) {
        FaceForAim(row.rollFacing, s, t);
        if (roll != 0) {
            m_iAimSector = sector;
            m_iAimMode = kAimRolling;
            ChangeToAnim(roll, 0, -1.0f, -1.0f, 1.0f, false);
        }
    }
    if (!inRange) {
        RotateToDir(s, speed);
        const DataUnitID forward = anim(Props::AimMoveForwardAnim);
        if (cur != forward) ChangeToAnim(forward, 0, -1.0f, -1.0f, 1.0f, false);
        if (actor && GetFacing().Dot(s) < 0.707f) actor->IgnoreRootTranslationForOneFrame();
        return 0;
    }
    if ((m0 == kAimDodging && !done) || s.Mag2() < kTiny) {
        if (m_iAimSector == 2 || m_iAimSector == 6) {
            const float dt = g_GameState.GetTimeStep();
            const float d = wp.Float(Props::AimSlideDistance, 3.0f) * kLevelUnit;
            const float length = actor && g_pAnimdb ? g_pAnimdb->AnimLength(actor->GetAnimID(0)) : 0.0f;
            const float fraction = length > 0.0f ? 1.0f - rDodgeTimer / length : 0.0f;
            VECTOR3D dir = m_vDodgeDir;
            const float m = dir.Mag();
            if (m > 0.0f) dir = dir * (1.0f / m);
            g_pLand->PreMove(m_pEngineObject);
            m_pEngineObject->GetFrameDirty().position += dir * (2.0f * d * fraction * dt);
            rDodgeTimer += dt;
            g_pLand->PostMove(m_pEngineObject);
            if (actor) actor->IgnoreRootTranslationForOneFrame();
            RotateToDir(t, speed);
        }
        return 0;
    }
    if (cur == move && m0 != kAimDodging) {
        RotateToDir(t, speed);
        return 0;
    }
    if (cur != move && m0 != kAimDodging && !dodge) {
        RotateToDir(t, speed);
        if (move != 0 && done) {
            m_iAimSector = sector;
            m_iAimMode = kAimMoving;
            ChangeToAnim(move, 0, -1.0f, -1.0f, 1.0f, false);
        }
        return 0;
    }
    if (cur != move && m0 != kAimDodging && dodge) {
        FaceForAim(row.dodgeFacing, s, t);
        if (dodgeAnim != 0) {
            m_iAimSector = sector;
            m_vDodgeDir = s;
            m_iAimMode = kAimDodging;
            rDodgeTimer = 0.0f;
            ChangeToAnim(dodgeAnim, 0, -1.0f, -1.0f, 1.0f, false);
            return 0;
        }
        if (move != 0) {
            m_iAimSector = sector;
            m_iAimMode = kAimMoving;
            ChangeToAnim(move, 0, -1.0f, -1.0f, 1.0f, false);
        }
        return 0;
    }
    if (m0 == kAimDodging) {
        RotateToDir(t, speed);
        if (move != 0) {
            m_iAimSector = sector;
            m_iAimMode = kAimMoving;
            ChangeToAnim(move, 0, -1.0f, -1.0f, 1.0f, false);
        } else {
            m_iAimMode = kAimReady;
            ChangeToAnim(static_cast<DataUnitID>(ParamInt(PlayerDef::RunAnim, kPlayerDefault.runAnim)), 0,
                         -1.0f, -1.0f, 1.0f, false);
        }
    }
    return 0;
}
