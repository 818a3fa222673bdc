#include "Game/Nav/AnimationManager.h"

#include <cmath>
#include <cstdio>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Math/Frame.h"
#include "Engine/World/Object.h"
#include "Engine/Debug/ObjectDebugOutput.h"

int AnimationManager::s_idShowAnimSpeedCheat = -1;

namespace {

constexpr int kValid = 3;
constexpr uint32_t kLockGiven = 0x8;
constexpr uint32_t kUnlockGiven = 0x10;
constexpr uint32_t kRootTranslationBits = 0x7000;
constexpr uint32_t kStripRootZBit = 0x40000;

bool Loaded(DataUnitID animation) { return g_Animdb.Prefetch(animation, 0, ePrefetchLeave, true) == kValid; }

// Fraction of an animation played; an animation of no length counts as played through.
float Fraction(float time, float length) { return length > 0.0f ? time / length : 1.0f; }

}  // namespace

void AnimationManager::SetOwner(Object* owner, Host* host) {
    m_Owner.SetObject(owner);
    m_pHost = host;
    m_fWalkToRunFactor = 1.0f;
    m_fRunDefaultSpeed = m_fWalkDefaultSpeed = 0.0f;
    m_Ready = m_Walk = m_Run = 0;
    m_dwFlags = 0;
    m_iWholeBodyPriority = m_iUpperBodyPriority = 0;
    m_iUpperBodyChannel = -1;
}

void AnimationManager::Initialize(DataUnitID ready, DataUnitID walk, DataUnitID run) {
    m_Ready = ready;
    m_Walk = walk;
    m_Run = run;
    m_fWalkToRunFactor = 1.0f;
    m_fRunDefaultSpeed = m_fWalkDefaultSpeed = 0.0f;
    Setup();
}

bool AnimationManager::Setup() {
    if (m_dwFlags & kSetUp) return true;
    if (m_Run == 0 || m_Walk == 0 || !Loaded(m_Run) || !Loaded(m_Walk)) return false;
    const float walkLength = g_Animdb.AnimLength(m_Walk);
    // A walk of no length gives no ratio: the two count as alike.
    m_fWalkToRunFactor = walkLength > 0.0f ? g_Animdb.AnimLength(m_Run) / walkLength : 1.0f;
    m_fWalkDefaultSpeed = GetAnimationDefaultSpeed(m_Walk);
    m_fRunDefaultSpeed = GetAnimationDefaultSpeed(m_Run);
    m_dwFlags |= kSetUp;
    return true;
}

float AnimationManager::GetAnimationDefaultSpeed(DataUnitID animation) {
    Object* owner = m_Owner.GetObject();
    if (!owner || !Loaded(animation)) return 0.0f;
    const float invY = owner->GetFrame().invLength.y;
    return std::fabs(g_Animdb.AnimRootNodeVelocity(animation).z) / invY;
}

DataUnitID AnimationManager::GetAnimFromMoveState(EMovementState state) const {
    if (state == eMS_Walking) return m_Walk;
    if (state == eMS_Running) return m_Run;
    return m_Ready;
}

int AnimationManager::SetChannel(int channel, uint32_t given, DataUnitID animation, float speed, float time,
                                 float transition, uint32_t flagBits, uint32_t flagValues) {
    Object* owner = m_Owner.GetObject();
    Actor* actor = owner ? owner->GetActor() : nullptr;
    if (!actor) return 0;
    ActorSetChannel request;
    request.flags = given | flagBits;
    request.animation = animation;
    request.speed = speed;
    request.time = time;
    request.transitionTime = transition;
    request.blendFraction = 0.0f;
    request.flagValues = flagValues;
    return actor->SetChannel(channel, &request);
}

void AnimationManager::LockChannel(int channel) { SetChannel(channel, kLockGiven, 0, 0.0f, 0.0f, 0.0f); }
void AnimationManager::UnlockChannel(int channel) { SetChannel(channel, kUnlockGiven, 0, 0.0f, 0.0f, 0.0f); }
void AnimationManager::SetAnimSpeed(float speed, int channel) {
    SetChannel(channel, ActorSetChannel::kSpeed, 0, speed, 0.0f, 0.0f);
}
void AnimationManager::SetAnimTime(float time, int channel) {
    SetChannel(channel, ActorSetChannel::kTime, 0, 0.0f, time, 0.0f);
}
void AnimationManager::SetTransitionTime(float time, int channel) {
    SetChannel(channel, ActorSetChannel::kTransitionTime, 0, 0.0f, 0.0f, time);
}

void AnimationManager::SetAnimTimeToEnd() {
    Object* owner = m_Owner.GetObject();
    Actor* actor = owner ? owner->GetActor() : nullptr;
    if (actor) SetAnimTime(g_Animdb.AnimLength(actor->GetAnimID(0)), 0);
}

int AnimationManager::ChangeToAnim(DataUnitID animation, int channel, float transition, float start,
                                   float speed, uint32_t flags, int priority) {
    if (animation == 0) return 1;
    if (channel != 0) {
        if (priority < m_iWholeBodyPriority || priority < m_iUpperBodyPriority) return 0;
        if (m_iUpperBodyChannel != -1) ResetUBAnim();
        m_iUpperBodyPriority = priority;
        m_iUpperBodyChannel = channel;
    } else {
        m_iWholeBodyPriority = priority;
        if (m_iUpperBodyChannel != -1 && priority >= m_iUpperBodyPriority) ResetUBAnim();
    }
    uint32_t given = 0;
    if (speed != kNoSpeed) given |= ActorSetChannel::kSpeed;
    if (start >= 0.0f) given |= ActorSetChannel::kTime;
    if (transition >= 0.0f) given |= ActorSetChannel::kTransitionTime;
    uint32_t bits = kRootTranslationBits, values = (flags & eCTA_RootTranslation) ? kRootTranslationBits : 0;
    if (channel == 0) {
        bits |= kStripRootZBit;
        if (flags & eCTA_StripRootZ) values |= kStripRootZBit;
    }
    const int result = SetChannel(channel, given, animation, speed, start, transition, bits, values);
    if (channel != 0) LockChannel(m_iUpperBodyChannel);
    if ((m_dwFlags & kOrient) && m_pHost) m_pHost->OrientToLandscape(1.0f, false);
    if (flags & eCTA_Keep) {
        m_dwFlags |= kKeep;
        return result;
    }
    m_dwFlags &= ~kKeep;
    m_dwFlags = (m_dwFlags & kOrient) ? (m_dwFlags | kOrientedBefore) : (m_dwFlags & ~kOrientedBefore);
    m_dwFlags = (flags & eCTA_OrientToLandscape) ? (m_dwFlags | kOrient) : (m_dwFlags & ~kOrient);
    return result;
}

void AnimationManager::ResetUBAnim() {
    Object* owner = m_Owner.GetObject();
    Actor* actor = owner ? owner->GetActor() : nullptr;
    if (actor && m_iUpperBodyChannel != -1) {
        const float speed = actor->GetAnimSpeed(0);
        uint32_t given = ActorSetChannel::kTime | ActorSetChannel::kTransitionTime;
        if (speed != kNoSpeed) given |= ActorSetChannel::kSpeed;
        SetChannel(m_iUpperBodyChannel, given, actor->GetAnimID(0), speed, actor->GetAnimTime(0), 0.3f);
        UnlockChannel(m_iUpperBodyChannel);
    }
    m_iUpperBodyPriority = 0;
    m_iUpperBodyChannel = -1;
    if (m_pHost) m_pHost->ClearHitReaction();
}

void AnimationManager::Update() {
    Object* owner = m_Owner.GetObject();
    Actor* actor = owner ? owner->GetActor() : nullptr;
    if (!actor) return;
    if (m_iUpperBodyChannel != -1) {
        const NodeController* c = actor->GetNodeController(m_iUpperBodyChannel);
        if (actor->GetAnimID(m_iUpperBodyChannel) == actor->GetAnimID(0)) {
            ResetUBAnim();
        } else if (c && (c->m_dwFlags & (NodeController::kEnded | NodeController::kWaiting)) ==
                            NodeController::kEnded) {
            ResetUBAnim();
        }
    }
    if ((m_dwFlags & (kOrient | kOrientedBefore)) && !(m_dwFlags & kKeep) && m_pHost)
        m_pHost->OrientToLandscape(Fraction(actor->GetAnimTime(0), g_Animdb.AnimLength(actor->GetAnimID(0))),
                                   !(m_dwFlags & kOrient));
    if (s_idShowAnimSpeedCheat == -1)
        s_idShowAnimSpeedCheat = g_pDebug->RegisterCheatCode("Show NPC Anim Speed");
    if (g_pDebug->GetDynamicCheatCode(s_idShowAnimSpeedCheat)) {
        char text[16];
        std::snprintf(text, sizeof text, "%d%%", static_cast<int>(actor->GetAnimSpeed(0) * 100.0f + 0.5f));
        if (ObjectDebugOutput* out = g_pDebug->GetObjectDebugOutput())
            out->DrawString(text, owner->GetPosition(), PackedColor(0xFFFFFFFFu));
    }
}
