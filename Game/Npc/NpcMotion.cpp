#include "Game/Npc/NpcMotion.h"

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Math/Frame.h"
#include "Engine/World/Object.h"
#include "Game/Character/CollisionSystem.h"
#include "Game/Nav/MovementSystem.h"

int NpcMotion::ChangeToAnim(Object* owner, DataUnitID anim, int channel, float transition, float start,
                            float speed, unsigned int flags, int priority) {
    if (anim == 0) return 0;
    if (channel >= 0 && channel < kChannels) {
        Request& r = m_Requests[channel];
        r = Request{anim, transition, start, speed, flags, priority, r.count + 1, false};
    }
    Actor* actor = owner ? owner->GetActor() : nullptr;
    if (!actor) return kAnimStarted;
    ActorSetChannel request;
    request.animation = anim;
    request.SetSpeed(speed);
    if (transition >= 0.0f) {
        request.transitionTime = transition;
        request.flags |= ActorSetChannel::kTransitionTime;
    }
    if (start >= 0.0f) {
        request.time = start;
        request.flags |= ActorSetChannel::kTime;
    }
    actor->SetChannel(channel, &request);
    return kAnimStarted;
}

const NpcMotion::Request& NpcMotion::LastRequest(int channel) const {
    static const Request none;
    return channel >= 0 && channel < kChannels ? m_Requests[channel] : none;
}

void NpcMotion::HoldLastFrame(Object* owner, int channel) {
    if (channel < 0 || channel >= kChannels) return;
    Request& r = m_Requests[channel];
    r.speed = 0.0f;
    r.held = true;
    Actor* actor = owner ? owner->GetActor() : nullptr;
    if (!actor || r.anim == 0) return;
    ActorSetChannel request;
    request.animation = r.anim;
    request.SetSpeed(0.0f);
    request.time = g_pAnimdb->AnimLength(r.anim);
    request.flags |= ActorSetChannel::kTime;
    actor->SetChannel(channel, &request);
}

void NpcMotion::Stop() {
    velocity = VECTOR3D();
    ++m_iStops;
    if (movement) movement->Stop();
}

void NpcMotion::InstantFaceDesiredFacingDirection(Object* owner) {
    if (!owner) return;
    VECTOR3D d = desiredFacing;
    d.y = 0.0f;
    if (d.Normalize() <= 0.0f) return;
    owner->GetFrameDirty().FaceDirection(d, true, 2, 1, true, false, true);
}

void NpcMotion::SetCollisionFlag(unsigned int bit, bool on) {
    collisionFlags = on ? (collisionFlags | bit) : (collisionFlags & ~bit);
    if (collision) collision->SetFlag(bit, on);
}

void NpcMotion::SetNotCollideable(bool on) {
    notCollideable = on;
    if (collision) collision->SetNotCollideable(on);
}
