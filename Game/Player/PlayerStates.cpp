// The Idle state, and the states whose rules come with later work. Until then those hold no rules
// of their own: they start, run and end without doing anything, and the requests that would start
// Block and Aim are refused by their validations, so that a hero whose state has no rules yet
// never waits in it.
#include <cstdlib>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/World/Object.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerParams.h"

namespace {

// a ± d: a + r × 2d − d with r in [0, 1).
float Deviate(float a, float d) {
    const float r = static_cast<float>(std::rand()) * (1.0f / 2147483648.0f);
    return a + r * 2.0f * d - d;
}

}  // namespace

int Player::IdleStateStart() {
    ChangeToAnim(GetReadyAnim(), 0, -1.0f, -1.0f, 1.0f, false);
    if (Actor* actor = m_pEngineObject->GetActor()) actor->EnableRootNodeFrameTranslationAll(false);
    m_rIdleTimer = Deviate(Float(ePP_TimeToFirstIdle, 5.0f), Float(ePP_FirstIdleTimeDeviation, 1.0f));
    m_rAutoStowTimer = 0.0f;  // no weapon is equipped until the items come
    return 0;
}

int Player::IdleStateUpdate() {
    m_rIdleTimer -= g_GameState.GetTimeStep();
    const int* list = m_pEngineObject->GetParams().GetPointer(ePP_IdleAnims, -1);
    const int count = list ? static_cast<int>(static_cast<unsigned>(*list) >> 16) : 0;
    if (m_rIdleTimer < 0.0f && count > 0) {
        const int* element = m_pEngineObject->GetParams().GetPointer(ePP_IdleAnims, std::rand() % count);
        if (element) ChangeToAnim(static_cast<DataUnitID>(*element), 0, -1.0f, -1.0f, 1.0f, false);
        m_rIdleTimer = Deviate(Float(ePP_TimeToNextIdle, 30.0f), Float(ePP_NextIdleTimeDeviation, 10.0f));
    }
    Actor* actor = m_pEngineObject->GetActor();
    if (actor && actor->IsAnimDone(0)) ChangeToAnim(GetReadyAnim(), 0, -1.0f, -1.0f, 1.0f, false);
    return 0;
}

int Player::BlockStateStartValidate() { return -1; }
int Player::AimStateStartValidate() { return -1; }

int Player::DeathStateStart() { return 0; }
int Player::DeathStateUpdate() { return 0; }
int Player::DeathStateEnd() { return 0; }
int Player::FreelookStateStart() { return 0; }
int Player::FreelookStateUpdate() { return 0; }
int Player::FreelookStateEnd() { return 0; }
int Player::ControlledStateStart() { return 0; }
int Player::ControlledStateUpdate() { return 0; }
int Player::ControlledStateEnd() { return 0; }
int Player::ClimbStateStart() { return 0; }
int Player::ClimbStateUpdate() { return 0; }
int Player::ClimbStateEnd() { return 0; }
int Player::UseSwitchStateStart() { return 0; }
int Player::UseSwitchStateUpdate() { return 0; }
int Player::UseSwitchStateEnd() { return 0; }
int Player::GrabLedgeStateStart() { return 0; }
int Player::GrabLedgeStateUpdate() { return 0; }
int Player::GrabLedgeStateEnd() { return 0; }
int Player::AttackStateStart() { return 0; }
int Player::AttackStateUpdate() { return 0; }
int Player::AttackStateEnd() { return 0; }
int Player::StowStateStart() { return 0; }
int Player::StowStateUpdate() { return 0; }
int Player::StowStateEnd() { return 0; }
int Player::PushPullStateStart() { return 0; }
int Player::PushPullStateUpdate() { return 0; }
int Player::PushPullStateEnd() { return 0; }
int Player::AimStateStart() { return 0; }
int Player::AimStateUpdate() { return 0; }
int Player::AimStateEnd() { return 0; }
int Player::RangeAttackStateStart() { return 0; }
int Player::RangeAttackStateUpdate() { return 0; }
int Player::RangeAttackStateEnd() { return 0; }
int Player::HitReactingStateStart() { return 0; }
int Player::HitReactingStateUpdate() { return 0; }
int Player::HitReactingStateEnd() { return 0; }
int Player::BlockStateStart() { return 0; }
int Player::BlockStateUpdate() { return 0; }
int Player::BlockStateEnd() { return 0; }
int Player::TalkingStateStart() { return 0; }
int Player::TalkingStateUpdate() { return 0; }
int Player::TalkingStateEnd() { return 0; }
int Player::CastingStateStart() { return 0; }
int Player::CastingStateUpdate() { return 0; }
int Player::CastingStateEnd() { return 0; }
int Player::TeleportingStateStart() { return 0; }
int Player::TeleportingStateUpdate() { return 0; }
int Player::TeleportingStateEnd() { return 0; }
