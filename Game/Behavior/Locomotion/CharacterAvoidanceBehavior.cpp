#include "Game/Behavior/Locomotion/CharacterAvoidanceBehavior.h"

#include <algorithm>
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Npc/Npc.h"

namespace {

constexpr float kNever = 1e11f;
constexpr float kLookAhead = 10.0f;

VECTOR3D FlatCentre(Object* o) { return steering::Flat(o->GetWorldSpaceBSphere().center); }

}  // namespace

void CharacterAvoidanceBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<AvoidanceSteerInit*>(init);
    m_rWeight = r->m_rWeight;
    m_olIgnore = r->m_olIgnore;
}

VECTOR3D CharacterAvoidanceBehavior::GetCharacterVelocity(Object* other) const {
    const Actor* actor = other ? other->GetActor() : nullptr;
    const float step = g_GameState.GetPrevTimeStep();
    // A level's first frame, a load or a pause leave no previous step to divide by.
    if (!actor || step <= 0.0f) return VECTOR3D();
    return actor->GetAbsVel() / step;
}

VECTOR3D CharacterAvoidanceBehavior::OwnVelocity() const {
    Npc* npc = steering::OwnerNpc(m_pManager);
    return npc ? steering::Flat(npc->GetMovementSystem().GetVelocity()) : VECTOR3D();
}

float CharacterAvoidanceBehavior::FindNearestApproachTime(Object* other) {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return kNever;
    const VECTOR3D dv = GetCharacterVelocity(other) - OwnVelocity();
    const float dv2 = dv.Mag2();
    if (dv2 < steering::kFltMin) return kNever;
    return (FlatCentre(npc->GetEngineObject()) - FlatCentre(other)).Dot(dv) / dv2;
}

VECTOR3D CharacterAvoidanceBehavior::FindRelativePosAtNearestApproach(Object* other, float t) {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return VECTOR3D();
    VECTOR3D own = FlatCentre(npc->GetEngineObject()), theirs = FlatCentre(other);
    const VECTOR3D ov = OwnVelocity(), tv = GetCharacterVelocity(other);
    if (ov.Mag2() >= steering::kFltMin) own += ov * t;
    if (tv.Mag2() >= steering::kFltMin) theirs += tv * t;
    return theirs - own;
}

void CharacterAvoidanceBehavior::Update() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    Object* self = npc->GetEngineObject();
    MovementSystem& movement = npc->GetMovementSystem();
    const float ownRadius = Npc::GetColliderRadius(self);
    const BoundingSphere& sphere = self->GetWorldSpaceBSphere();
    const float ownY = sphere.center.y, reachY = 4.0f * sphere.radius;
    const VECTOR3D ownPos = steering::Flat(sphere.center);
    const VECTOR3D axis = movement.GetMovementAxisVector();
    const VECTOR3D side(-axis.z, axis.y, axis.x);
    const Object* ignore = m_olIgnore.GetObject();

    float best = kLookAhead, threatDmin = 0.0f, threatRadius = 0.0f;
    Object* threat = nullptr;
    auto consider = [&](Object* c) {
        if (!c || c == self || c == ignore || !steering::IsLivingCharacter(c)) return;
        const float t = FindNearestApproachTime(c);
        if (!(t >= 0.0f && t <= best)) return;
        const float radius = Npc::GetColliderRadius(c);
        const float reach = 2.0f * (ownRadius + radius);
        const float dmin = FindDistanceAtNearestApproach(c, t);
        const VECTOR3D centre = c->GetWorldSpaceBSphere().center;
        if (std::fabs(centre.y - ownY) > reachY) return;
        if ((steering::Flat(centre) - ownPos).Dot(axis) > 0.0f && dmin < reach) {
            threat = c;
            best = t;
            threatDmin = dmin;
            threatRadius = radius;
        }
    };
    consider(g_pObjectManager ? g_pObjectManager->GetPlayerObject() : nullptr);
    NPCArray& list = g_QFLGlobals.m_NPCList;
    for (int i = 0; i < list.Count(); ++i) consider(list.Get(i));
    if (!threat) return;

    const float sum = ownRadius + threatRadius;
    const VECTOR3D threatPos = FlatCentre(threat);
    if ((threatPos - ownPos).Mag2() < 1.3225f * sum * sum) return;
    // Each predicted where its velocity takes it by the time of closest approach.
    const VECTOR3D ownVel = OwnVelocity(), threatVel = GetCharacterVelocity(threat);
    const bool ownMoves = ownVel.Mag2() >= steering::kFltMin;
    const bool threatMoves = threatVel.Mag2() >= steering::kFltMin;
    const VECTOR3D ownFuture = ownMoves ? ownPos + ownVel * best : ownPos;
    const VECTOR3D threatFuture = threatMoves ? threatPos + threatVel * best : threatPos;
    const float sideOf = (ownPos - threatFuture).Dot(side);
    bool full = false;
    VECTOR3D push;
    if (!threatMoves) {
        push = sideOf != 0.0f ? side * sideOf : side;
    } else {
        const VECTOR3D u = threatVel.Normalized();
        const float other = (threatPos - ownFuture).Dot(VECTOR3D(u.z, u.y, -u.x));
        if (sideOf < other) {
            push = -side;
            full = sideOf > 0.0f;
        } else {
            push = side;
            full = sideOf < 0.0f;
        }
    }
    const float strength = full ? 1.0f : std::sqrt(std::clamp(1.0f - threatDmin / (2.0f * sum), 0.0f, 1.0f));
    if (push.Mag2() < steering::kFltMin) return;
    push = push.Normalized() * strength;
    if (push.Mag2() < steering::kFltMin) return;
    const VECTOR3D acceleration = push * 81920.0f;
    movement.AddNewAcceleration(acceleration, m_rWeight);
    steering::ShowAcceleration(self, acceleration, steering::Colour(0, 255, 0));
    if (steering::IsCheatOn(steering::s_idSteerCheat))
        g_pDebug->AddSimpleDebugPolyLine(sphere.center, threat->GetWorldSpaceBSphere().center,
                                         steering::Colour(255, 255, 0));
}
