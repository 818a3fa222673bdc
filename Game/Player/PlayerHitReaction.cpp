// The Hit Reacting state: the hero turns towards the attacker and plays one animation of the
// chosen reaction; the heaviest reaction ends turned about and without a lock-on target. A Pause
// event while the reaction falls slows the animation and throws the hero backwards.
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/Frame.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Player/Player.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The lightest (first) or heaviest (last) of the hero's reactions.
const ObjectTemplate* ListEnd(const QFLObject& player, bool last) {
    int count = 0;
    const int* list = player.ParamList(PlayerDef::HitReactions, &count);
    return list && count > 0 ? g_Templatedb(list[last ? count - 1 : 0]) : nullptr;
}

}  // namespace

void Player::TurnTowardsHitReactSource() {
    Object* source = m_olHitReactSource.GetObject();
    if (!source) return;
    VECTOR3D d = source->GetPosition() - m_pEngineObject->GetPosition();
    d.y = 0.0f;
    if (d.Mag2() <= 0.0f) return;
    d.Normalize();
    Frame faced;
    faced.SetIdentityMatrix();
    faced.FaceDirection(d, false, 2, 1, true, false, false);
    m_pEngineObject->GetFrameDirty().SlerpToFrame(faced, 0.3f);
}

int Player::HitReactingStateStartValidate() {
    const ObjectTemplate* lightest = ListEnd(*this, false);
    if (!lightest || !m_pPendingHitReaction) return -6;
    for (EPlayerStates s : {ePS_Climb, ePS_Switch, ePS_PushPull, ePS_GrabLedge, ePS_Freelook}) {
        if (!IsInState(s)) continue;
        m_olHitReactSource.ReleaseObject();
        if (m_pPendingHitReaction == lightest) return -6;
    }
    return 0;
}

int Player::HitReactingStateStart() {
    if (!m_pPendingHitReaction) return -2;
    // A later hit refused while this one plays may clear the pending reaction: the end reads
    // this one.
    m_pPlayingHitReaction = m_pPendingHitReaction;
    TurnTowardsHitReactSource();
    FollowRootMotionOverTheGround();
    int count = 0;
    int* anims =
        const_cast<ObjectTemplate*>(m_pPendingHitReaction)->GetParams().List(HitReactionDef::Anim, &count);
    const DataUnitID anim =
        anims && count > 0 && g_pAnimdb
            ? g_pAnimdb->ChooseDataUnit(reinterpret_cast<DataUnitID*>(anims), count, -1, -1)
            : DataUnitID(0);
    ChangeToAnim(anim, 0, -1.0f, -1.0f, 1.0f, false);
    return 0;
}

int Player::HitReactingStateUpdate() {
    TurnTowardsHitReactSource();
    Actor* actor = m_pEngineObject->GetActor();
    if (!actor || actor->IsAnimDone(0)) RemoveState(ePS_HitReacting, false);
    return 0;
}

int Player::HitReactingStateEnd() {
    m_olHitReactSource.ReleaseObject();
    const ObjectTemplate* heaviest = ListEnd(*this, true);
    if (heaviest && m_pPlayingHitReaction == heaviest) {
        if (g_pLand) g_pLand->PreMove(m_pEngineObject);
        m_pEngineObject->GetFrameDirty().Rotate(-kPi, 1);
        if (g_pLand) g_pLand->PostMove(m_pEngineObject);
        ChangeToAnim(GetReadyAnim(), 0, 0.0f, -1.0f, 1.0f, false);
        m_olTarget.ReleaseObject();
    }
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(&m_InputUser, -1);
    m_pPendingHitReaction = nullptr;
    m_pPlayingHitReaction = nullptr;
    return 0;
}

int Player::ReceivePauseMsg(Param_Message*) {
    if (!IsInState(ePS_HitReacting) || !IsInState(ePS_Fall)) return 0;
    if (Actor* actor = m_pEngineObject->GetActor()) {
        ActorSetChannel slow;
        slow.SetSpeed(0.1f);
        actor->SetChannel(0, &slow);
    }
    const VECTOR3D back = m_pEngineObject->GetFrame().GetAxis(2);
    const float speed = ParamFloat(PlayerDef::HitReactionFallXZSpeed, 3000.0f);
    m_vJumpVelocity.x = back.x * speed;
    m_vJumpVelocity.z = back.z * speed;
    m_dwFlags |= kHitReactPaused;
    return 0;
}
