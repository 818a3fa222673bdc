// The hero's usable objects: once a frame the contacts of the last detect pass are tried newest
// first, and the first that takes starts Climb, Switch or Push/Pull, or asks a character to talk;
// and the Switch state, in which the hero steps in front of a switch and throws it.
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/InterfaceObjects.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr int kCmdAction = 1057;
constexpr unsigned int kMsgTalk = 0x2041;
constexpr float kCos130 = -0.64279f;
constexpr float kDegrees = 0.017453292f;

constexpr struct {
    float activationRadius = 1.0f;
    float activationAngle = 45.0f;
    int translateAndAnimate = 1;
    float translateDistance = 300.0f;
} kSwitchDefault;

unsigned int ClassOf(const Object* o) {
    const ObjectTemplate* row = o ? g_Templatedb(o->GetTemplateIndex()) : nullptr;
    return row ? row->GetClassId() : 0;
}

constexpr EPlayerStates kInterfaceStates[] = {ePS_Climb, ePS_Switch, ePS_GrabLedge, ePS_PushPull,
                                              ePS_Talking};

}  // namespace

void Player::ProcessInterfaceObjects() {
    if (m_daInterfaceObjects.Count() == 0) return;
    for (EPlayerStates s : kInterfaceStates)
        if (IsInState(s)) return;
    InputDeviceManager* input = g_pDeviceManager;
    const bool tapped = input && input->GetTapCount(&m_InputUser, kCmdAction, true) != 0;
    const bool held = input && input->GetDigitalInput(&m_InputUser, kCmdAction, eCaptureNewest);
    bool started = false;
    for (int i = m_daInterfaceObjects.Count() - 1; i >= 0 && !started; --i) {
        Object* o = m_daInterfaceObjects[i].object;
        const unsigned int kind = m_daInterfaceObjects[i].kind;
        m_olInterfaceObject.SetObject(o);
        const unsigned int id = ClassOf(o);
        bool talk = false;
        if (id == LadderDef::kClassId) {
            if (kind & 2u) {
                ClimbStatePrefetchAnims(false);
                continue;
            }
            if (ClimbStatePrefetchAnims(true) && ClimbStateStartValidate() == 0)
                started = AddState(ePS_Climb) == 1;
        } else if (id == SwitchDef::kClassId) {
            if (tapped && UseSwitchStateStartValidate() == 0) started = AddState(ePS_Switch) == 1;
        } else if (id == PushableDef::kClassId) {
            if (held && PushPullStateStartValidate() == 0 && AddState(ePS_PushPull) == 1)
                started = true;
            else
                talk = true;
        } else if (id == NPCDef::kClassId || id == MorvaneDef::kClassId || id == DurnleyNPCDef::kClassId) {
            talk = true;
        }
        if (talk && tapped && TalkingStateStartValidate() == 0) {
            if (Object* partner = m_olInterfaceObject.GetObject()) {
                GameMessage request(kMsgTalk, nullptr);
                if (g_pMessage->Message(m_pEngineObject, partner, &request, sizeof request, 7) == 0)
                    started = true;
            }
        }
    }
    if (!started) m_olInterfaceObject.ReleaseObject();
    m_daInterfaceObjects.Empty();
}

// ---- The Switch state ----

int Player::UseSwitchStateStartValidate() {
    Object* s = m_olInterfaceObject.GetObject();
    if (!s || !g_pObjectManager || !g_pObjectManager->GetCameraObject()) return -6;
    const ParamClass& params = s->GetParams();
    const VECTOR3D c = s->GetWorldSpaceBSphere().center;
    VECTOR3D d = m_pEngineObject->GetPosition() - c;
    d.y = 0.0f;
    const float radius = params.Float(SwitchDef::ActivationRadius, kSwitchDefault.activationRadius) * 2048.0f;
    const float len = d.Mag();
    if (len > radius) return -6;
    const Frame& sf = s->GetFrame();
    const VECTOR3D z = sf.GetAxis(2) * sf.invLength.z;
    const float k =
        std::cos(params.Float(SwitchDef::ActivationAngle, kSwitchDefault.activationAngle) * kDegrees);
    if (k < 1.0f && d.Dot(z) > 0.0f) return -6;
    // Standing on the switch's centre gives no direction: nothing to face, no use.
    if (len <= 0.0f) return -6;
    const VECTOR3D dn = d * (1.0f / len);
    if (dn.Dot(z) > k) return -6;
    if (dn.Dot(GetFacing()) > kCos130) return -6;
    return 0;
}

int Player::UseSwitchStateStart() {
    Object* s = m_olInterfaceObject.GetObject();
    if (!s) return -6;
    SwitchActivateMsg query;
    query.SetMsgValue(0x2011);
    g_pMessage->Message(m_pEngineObject, s, &query, sizeof query, 7);
    // A refused use ends at once: left active, the state would wait on an animation it never
    // played.
    if (query.activated == 0) {
        RemoveState(ePS_Switch, false);
        return -6;
    }
    const DataUnitID anim(static_cast<uint32_t>(ParamInt(PlayerDef::UseSwitchAnim, 0)));
    if (s->GetParams().Int(SwitchDef::TranslateAndAnimate, kSwitchDefault.translateAndAnimate) != 0 &&
        anim != 0) {
        ChangeToAnim(anim, 0, 0.0f, 0.0f, 1.0f, false);
        VECTOR3D centre;
        s->GetWorldSpaceBoundingBox().GetCenter(centre);
        const Frame& sf = s->GetFrame();
        const VECTOR3D z = sf.GetAxis(2) * sf.invLength.z;
        const float back =
            -s->GetParams().Float(SwitchDef::TranslateDistance, kSwitchDefault.translateDistance);
        g_pLand->PreMove(m_pEngineObject);
        Frame& f = m_pEngineObject->GetFrameDirty();
        f.position.x = centre.x + z.x * back;
        f.position.z = centre.z + z.z * back;
        const VECTOR3D x = z.Cross(VECTOR3D::vUnitAxisY).Normalized();
        f.SetAxis(0, x);
        f.SetAxis(2, x.Cross(VECTOR3D::vUnitAxisY));
        g_pLand->PostMove(m_pEngineObject);
    } else {
        RemoveState(ePS_Switch, false);
        AddState(ePS_Idle);
    }
    // A use that ended at once has had its End: the hero detects again.
    if (IsInState(ePS_Switch)) SetNotDetect(true);
    return 0;
}

int Player::UseSwitchStateUpdate() {
    Actor* actor = m_pEngineObject->GetActor();
    if (!actor || actor->IsAnimDone(0)) {
        RemoveState(ePS_Switch, false);
        AddState(ePS_Idle);
    }
    return 0;
}

int Player::UseSwitchStateEnd() {
    m_olInterfaceObject.ReleaseObject();
    SetNotDetect(false);
    return 0;
}
