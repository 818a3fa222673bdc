// The Climb state: the hero mounts a ladder by a dismount animation played backwards, climbs it one
// step at a time by the climbing cycle's root motion, and leaves it at the top or the bottom by a
// dismount animation; it does no collision while on the ladder.
#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Animation.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Character/InterfaceObjects.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Player/Player.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr float kLadderReach = 641.0f;
constexpr float kCos130 = -0.64279f;
constexpr float kPi = 3.14159265f;
constexpr int kPrefetchValid = 3;

// The animation when it is loaded, with a reference the caller gives back; else null.
Animation* Ready(DataUnitID id) {
    if (id == 0) return nullptr;
    Animation* a = g_Animdb.GetAnimFromId(id);
    if (a && a->IsValid()) return a;
    if (a) a->Release();
    return nullptr;
}

bool Prefetched(DataUnitID id) {
    return id != 0 && g_Animdb.Prefetch(id, 6, ePrefetchLeave, true) == kPrefetchValid;
}

}  // namespace

int Player::ClimbStatePrefetchAnims(bool fAll) {
    auto param = [this](int index) { return DataUnitID(static_cast<uint32_t>(ParamInt(index, 0))); };
    if (fAll) {
        bool ready = true;
        for (int index : {PlayerDef::LadderClimbCycle, PlayerDef::LadderDismountBottom,
                          PlayerDef::LadderDismountTopL, PlayerDef::LadderDismountTopR})
            ready = Prefetched(param(index)) && ready;
        return ready ? 1 : 0;
    }
    const bool cycle = Prefetched(param(PlayerDef::LadderClimbCycle));
    const bool mount = Prefetched(ClimbStateGetMountAnim());
    return cycle && mount ? 1 : 0;
}

int Player::ClimbStateStartValidate() {
    if (!IsInState(ePS_Move) && !IsInState(ePS_Strafe)) return -6;
    for (int index = PlayerDef::LadderClimbCycle; index <= PlayerDef::LadderIdleAnim; ++index)
        if (ParamInt(index, 0) == 0) {
            g_pDebug->GetOutput()->Error("missing ladder animation!");
            return -6;
        }
    Object* ladder = m_olInterfaceObject.GetObject();
    if (!ladder || !g_pObjectManager || !g_pObjectManager->GetCameraObject()) return -6;
    VECTOR3D d = m_pEngineObject->GetPosition() - ladder->GetWorldSpaceBSphere().center;
    d.y = 0.0f;
    const Frame& lf = ladder->GetFrame();
    const VECTOR3D z = lf.GetAxis(2) * lf.invLength.z;
    if (d.Dot(z) > 0.0f) return -6;
    const float len = d.Mag();
    if (len <= 0.0f) return -6;
    const VECTOR3D m = g_pjsMove.GetRelativeDirection(GetCameraReferenceAxis());
    if ((d * (1.0f / len)).Dot(m) > kCos130) return -6;
    return 0;
}

DataUnitID Player::ClimbStateGetMountAnim() {
    Object* ladder = m_olInterfaceObject.GetObject();
    if (!ladder) return 0;
    const VECTOR3D d = m_pEngineObject->GetPosition() - ladder->GetPosition();
    const Frame& lf = ladder->GetFrame();
    const bool side = (lf.GetAxis(0) * lf.invLength.x).Dot(d) > 0.0f;
    const float h = m_pEngineObject->GetPosition().y - ladder->GetWorldSpaceBoundingBox().corner.y;
    const float b = m_pEngineObject->GetBoundingBox().edge[1].y;
    int index = PlayerDef::LadderDismountBottom;
    if (h > b) index = side ? PlayerDef::LadderDismountTopL : PlayerDef::LadderDismountTopR;
    return DataUnitID(static_cast<uint32_t>(ParamInt(index, 0)));
}

int Player::ClimbStateStart() {
    m_dwFlags &= ~(kLadderDismount | kConstrained);
    SetNotDetect(true);
    if (m_pModelWalk) m_pModelWalk->EndWalk();
    Object* ladder = m_olInterfaceObject.GetObject();
    if (!ladder) return -6;
    Actor* actor = m_pEngineObject->GetActor();
    if (actor) {
        actor->EnableRootNodeFrameTranslationAll(true);
        actor->IgnoreRootTranslationTransition();
    }
    const DataUnitID mountId = ClimbStateGetMountAnim();
    Animation* mount = Ready(mountId);
    if (!mount) return -6;
    if (SubjectCamera* camera = SubjectCamera::Get(g_pObjectManager->GetCameraObject()))
        camera->EnableAutoFreeMoveBehindTarget(true);
    StowWeapon();
    ChangeToAnim(mountId, 0, 0.0f, mount->GetLength() - 0.001f, -1.0f, false);
    const VECTOR3D T = mount->GetMaxTranslation();
    mount->Release();

    VECTOR3D centre;
    ladder->GetWorldSpaceBoundingBox().GetCenter(centre);
    const Frame& lf = ladder->GetFrame();
    g_pLand->PreMove(m_pEngineObject);
    Frame& f = m_pEngineObject->GetFrameDirty();
    const VECTOR3D off = lf.RotateVector(VECTOR3D(-T.x, T.y, -(T.z + kLadderReach)));
    f.position.x = centre.x + off.x;
    f.position.z = centre.z + off.z;
    for (int i = 0; i < 3; ++i) f.SetAxis(i, lf.GetAxis(i) * lf.invLength[i]);
    f.invLength = VECTOR3D(1.0f, 1.0f, 1.0f);
    f.Rotate(kPi, 1);
    g_pLand->PostMove(m_pEngineObject);

    Animation* top = Ready(DataUnitID(static_cast<uint32_t>(ParamInt(PlayerDef::LadderDismountTopL, 0))));
    Animation* bottom =
        Ready(DataUnitID(static_cast<uint32_t>(ParamInt(PlayerDef::LadderDismountBottom, 0))));
    const bool ready = top && bottom;
    if (ready) {
        m_rLadderTop =
            ladder->GetParams().Float(LadderDef::DismountHeight, 400000.0f) - top->GetMaxTranslation().y;
        m_rLadderBottom = ladder->GetWorldSpaceBoundingBox().corner.y - bottom->GetMaxTranslation().y;
    }
    if (top) top->Release();
    if (bottom) bottom->Release();
    if (!ready) return -6;
    if (ClimbableLadder* l = ClimbableLadder::Get(ladder)) l->SendMountMessage();
    return 0;
}

int Player::ClimbStateUpdate() {
    Object* ladder = m_olInterfaceObject.GetObject();
    // A ladder gone while climbed leaves nothing to hold: the hero falls.
    if (!ladder) {
        RemoveState(ePS_Climb, true);
        AddState(ePS_Fall);
        return 0;
    }
    Actor* actor = m_pEngineObject->GetActor();
    if (!actor) return 0;
    auto param = [this](int index) { return DataUnitID(static_cast<uint32_t>(ParamInt(index, 0))); };
    const DataUnitID a = actor->GetAnimID(0);
    const DataUnitID bottom = param(PlayerDef::LadderDismountBottom);
    const DataUnitID topL = param(PlayerDef::LadderDismountTopL), topR = param(PlayerDef::LadderDismountTopR);
    const DataUnitID cycle = param(PlayerDef::LadderClimbCycle), idle = param(PlayerDef::LadderIdleAnim);
    if ((m_dwFlags & kLadderDismount) || a == bottom || a == topL || a == topR) {
        if (!IsDeferredAnimDone()) return 0;
        if (m_dwFlags & kLadderDismount) {
            RemoveState(ePS_Climb, false);
            AddState(ePS_Idle);
            return 0;
        }
        if (a == bottom)
            m_rLadderBottom = m_pEngineObject->GetPosition().y;
        else
            m_rLadderTop = m_pEngineObject->GetPosition().y;
    }
    InputDeviceManager* input = g_pDeviceManager;
    const int axis = input ? input->GetDigitalAxis(&m_InputUser, 1016, 1015, eCaptureNewest) : 0;
    if (a == cycle) {
        if (CheckLadderDismount()) return 0;
        if (!IsDeferredAnimDone()) return 0;
    }
    ChangeToAnim(idle, 0, -1.0f, -1.0f, 1.0f, false);
    if (axis > 0) {
        ChangeToAnim(cycle, 0, 0.0f, 0.0f, 1.0f, false);
    } else if (axis < 0) {
        Animation* step = Ready(cycle);
        if (!step) return -6;
        const float length = step->GetLength();
        step->Release();
        ChangeToAnim(cycle, 0, 0.0f, length - 0.001f - 0.0001f, -1.0f, false);
    }
    return 0;
}

int Player::CheckLadderDismount() {
    Object* ladder = m_olInterfaceObject.GetObject();
    Actor* actor = m_pEngineObject->GetActor();
    if (!ladder || !actor) return 0;
    const bool up = actor->GetAnimSpeed(0) > 0.0f;
    const float y = m_pEngineObject->GetPosition().y;
    int index;
    float height;
    if (up && y > m_rLadderTop) {
        index = ladder->GetParams().Int(LadderDef::DismountDirection, 0) == 0 ? PlayerDef::LadderDismountTopL
                                                                              : PlayerDef::LadderDismountTopR;
        height = m_rLadderTop;
    } else if (!up && y < m_rLadderBottom) {
        index = PlayerDef::LadderDismountBottom;
        height = m_rLadderBottom;
    } else {
        return 0;
    }
    g_pLand->PreMove(m_pEngineObject);
    m_pEngineObject->GetFrameDirty().position.y = height;
    g_pLand->PostMove(m_pEngineObject);
    m_dwFlags |= kLadderDismount;
    ChangeToAnim(DataUnitID(static_cast<uint32_t>(ParamInt(index, 0))), 0, 0.0f, -1.0f, 1.0f, false);
    return 1;
}

int Player::ClimbStateEnd() {
    SetNotDetect(false);
    if (SubjectCamera* camera =
            SubjectCamera::Get(g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr))
        camera->EnableAutoFreeMoveBehindTarget(false);
    if (m_pCollider) m_pCollider->UpdateLastPosition(m_pEngineObject->GetPosition());
    if (Actor* actor = m_pEngineObject->GetActor()) {
        actor->EnableRootNodeFrameTranslationAll(true);
        actor->ResetAbsVel();
    }
    if (ClimbableLadder* l = ClimbableLadder::Get(m_olInterfaceObject.GetObject())) l->SendDismountMessage();
    m_olInterfaceObject.ReleaseObject();
    return 0;
}
