#include "Game/Behavior/IdleBehavior.h"

#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Npc/Npc.h"
#include "Game/Core/DecisionRandom.h"

namespace {

constexpr struct {
    int matchSounds = 1;
    float minInitialTime = 2.0f;
    float maxInitialTime = 4.0f;
    float minAnimTime = 8.0f;
    float maxAnimTime = 12.0f;
} kDefault;

constexpr int kIdlePriority = 5;
constexpr int kRestFrames = 2;

}  // namespace

float IdleBehavior::RandomTime(float min, float max) {
    return min + (max - min) * (static_cast<float>(DecisionRand()) * (1.0f / 2147483648.0f));
}

void IdleBehavior::PlayIdle() {
    Npc* npc = PlayAnimBehavior::NpcOf(m_pManager);
    if (!npc) return;
    const auto anim = DataUnitID(static_cast<unsigned int>(GetParams().Int(Def::IdleAnim, 0)));
    npc->GetAnimationManager().ChangeToAnim(anim, 0, -1.0f, -1.0f, 1.0f, 0, kIdlePriority);
}

void IdleBehavior::Start() {
    PlayIdle();
    if (Npc* npc = PlayAnimBehavior::NpcOf(m_pManager)) npc->GetMovementSystem().Stop();
    const ParamClass params = GetParams();
    m_rNextAnimTime = RandomTime(params.Float(Def::MinInitialTime, kDefault.minInitialTime),
                                 params.Float(Def::MaxInitialTime, kDefault.maxInitialTime));
    m_fSpeechPending = 0;
    m_iRestCountdown = kRestFrames;
}

void IdleBehavior::IntermittentDone() {
    const ParamClass params = GetParams();
    m_rNextAnimTime = RandomTime(params.Float(Def::MinAnimTime, kDefault.minAnimTime),
                                 params.Float(Def::MaxAnimTime, kDefault.maxAnimTime));
    PlayIdle();
}

void IdleBehavior::Update() {
    Npc* npc = PlayAnimBehavior::NpcOf(m_pManager);
    if (!npc) return;
    if (m_rNextAnimTime < 0.0f) {
        if (m_fSpeechPending && npc->GetSpeech().HasCurrentSoundFinished()) {
            m_fSpeechPending = 0;
            RemoveChild(NpcBehaviorManager::kPlayAnim);
            IntermittentDone();
            SendToParent(kFinished, nullptr);
        }
        return;
    }
    if (m_iRestCountdown > 0 && --m_iRestCountdown == 0)
        npc->GetCollisionSystem().SetFlag(CollisionSystem::kSuspended, true);
    m_rNextAnimTime -= g_GameState.GetTimeStep();
    if (m_rNextAnimTime <= 0.0f) StartAnimation();
}

void IdleBehavior::StartAnimation() {
    // Negative from here on, so that a time that ran out exactly at 0 does not start a second one.
    m_rNextAnimTime = -1.0f;
    const ParamClass params = GetParams();
    int n = 0, s = 0;
    const int* anims = params.List(Def::Animations, &n);
    const int* sounds = params.List(Def::Sounds, &s);
    if (!anims || n <= 0) return;
    SendToParent(kEngaged, nullptr);
    const int a = DecisionRand() % n;
    int sound = 0;
    if (sounds && s > 0) {
        m_fSpeechPending = 1;
        sound = params.Int(Def::MatchSounds, kDefault.matchSounds) != 0 && n == s ? a : DecisionRand() % s;
    }
    PlayAnimInit init;
    init.m_idAnim = DataUnitID(static_cast<unsigned int>(anims[a]));
    init.m_fHold = m_fSpeechPending;
    // The root idle keeps the NPC out of the detect pass that would post the done notice: the
    // clip's end is seen on the actor instead.
    init.m_fWatchChannel = 1;
    AddChildBehavior(NpcBehaviorManager::kPlayAnim, kWholeBody, &init);
    if (m_fSpeechPending && m_rNextAnimTime < 0.0f) {
        if (Npc* npc = PlayAnimBehavior::NpcOf(m_pManager))
            npc->PlayVocalSound(DataUnitID(static_cast<unsigned int>(sounds[sound])));
    }
}

int IdleBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    // A clip that cannot play ends at once; the idle would otherwise wait for it for good.
    if (child != NpcBehaviorManager::kPlayAnim || (message != kFinished && message != kFailed)) return 0;
    m_fSpeechPending = 0;
    SendToParent(kFinished, nullptr);
    IntermittentDone();
    return 1;
}

void IdleBehavior::End() {
    if (Npc* npc = PlayAnimBehavior::NpcOf(m_pManager))
        npc->GetCollisionSystem().SetFlag(CollisionSystem::kSuspended, false);
}

int IdleBehavior::Load(Object*, DataResource*) {
    ClearChildren();
    Start();
    return 1;
}
