#include "Game/Behavior/Locomotion/ObstacleAvoidanceBehavior.h"

#include <algorithm>
#include <cmath>

#include "Engine/Math/BoundingBox.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Npc/Npc.h"

namespace {

DynamicArray<ObjectLink, 0> s_daCandidates;
int s_iObjectCount = -1;

constexpr float kMaxLookAhead = 20480.0f;

}  // namespace

bool ObstacleAvoidanceBehavior::ShouldAvoid(const Object* object) {
    if (!object || !g_pTemplatedb) return false;
    const ObjectTemplate* row = (*g_pTemplatedb)(object->GetTemplateIndex());
    if (!row) return false;
    switch (row->GetClassId()) {
        case StaticObjectDef::kClassId:
        case MechanismDef::kClassId:
        case InvisibleStaticObjectDef::kClassId:
        case AnimatingStaticDef::kClassId:
        case ChestDef::kClassId:
        case PushableDef::kClassId:
            return object->GetParams().Int(StaticObjectDef::NpcAvoid, 0) != 0;
        case BreakableDef::kClassId:
            return object->GetParams().Int(BreakableDef::NpcAvoid, 0) != 0;
        default:
            return false;
    }
}

void ObstacleAvoidanceBehavior::AddCandidate(Object* object) {
    GetCandidates();
    if (ShouldAvoid(object)) s_daCandidates.Add(ObjectLink(object));
}

void ObstacleAvoidanceBehavior::ForgetCandidates() {
    s_daCandidates.Clear();
    s_iObjectCount = -1;
}

DynamicArray<ObjectLink, 0>& ObstacleAvoidanceBehavior::GetCandidates() {
    if (!g_pObjectManager) return s_daCandidates;
    bool stale = g_pObjectManager->NumObjects() != s_iObjectCount;
    for (int i = 0; i < s_daCandidates.Count() && !stale; ++i) stale = !s_daCandidates[i].GetObject();
    if (!stale) return s_daCandidates;
    s_daCandidates.Clear();
    s_iObjectCount = g_pObjectManager->NumObjects();
    int index = 0;
    while (Object* object = g_pObjectManager->GetNextObjectInLevel(index))
        if (ShouldAvoid(object)) s_daCandidates.Add(ObjectLink(object));
    return s_daCandidates;
}

void ObstacleAvoidanceBehavior::Start(BehaviorInit* init) {
    m_rWeight = static_cast<const AvoidanceSteerInit*>(init)->m_rWeight;
    if (Npc* npc = steering::OwnerNpc(m_pManager)) npc->SetObstacleAvoidance(true);
}

void ObstacleAvoidanceBehavior::End() {
    if (Npc* npc = steering::OwnerNpc(m_pManager)) npc->SetObstacleAvoidance(false);
}

void ObstacleAvoidanceBehavior::Update() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    Object* self = npc->GetEngineObject();
    MovementSystem& movement = npc->GetMovementSystem();
    const float lookAhead = std::min(movement.GetVelocity().Mag() * 10.0f, kMaxLookAhead);
    if (lookAhead <= 0.0f) return;
    const float ownRadius = Npc::GetColliderRadius(self);
    const BoundingSphere& sphere = self->GetWorldSpaceBSphere();
    const VECTOR3D ownPos = steering::Flat(sphere.center);
    const VECTOR3D axis = movement.GetMovementAxisVector();
    const VECTOR3D side(-axis.z, axis.y, axis.x);
    float best = lookAhead, chosenCosine = 0.0f, chosenExtent = 0.0f;
    Object* chosen = nullptr;
    DynamicArray<ObjectLink, 0>& candidates = GetCandidates();
    for (int i = 0; i < candidates.Count(); ++i) {
        Object* o = candidates[i].GetObject();
        if (!o || o == self) continue;
        const VECTOR3D centre = o->GetWorldSpaceBSphere().center;
        const VECTOR3D d = steering::Flat(centre) - ownPos;
        const float d2 = d.Mag2();
        if (d2 > lookAhead * lookAhead) continue;
        if (std::fabs(centre.y - sphere.center.y) > 6.0f * sphere.radius) continue;
        const float dist = std::sqrt(d2);
        // Centred on the NPC's own vertical line it lies ahead, straight on.
        const float cosine = dist > 0.0f ? (d / dist).Dot(axis) : 1.0f;
        if (cosine < 0.0f) continue;
        const float lateral = d.Dot(side);
        const BoundingBox& box = o->GetWorldSpaceBoundingBox();
        float extent = 0.0f;
        for (const VECTOR3D& e : box.edge) extent = std::max(extent, std::fabs(e.Dot(side)));
        if (std::fabs(lateral) > 1.4f * (extent + ownRadius)) continue;
        // The nearest obstacle in the way is the one to side-step first.
        if (dist < best) {
            best = dist;
            chosen = o;
            chosenCosine = cosine;
            chosenExtent = extent;
        }
    }
    if (!chosen) return;
    const float lateral = (steering::Flat(chosen->GetWorldSpaceBSphere().center) - ownPos).Dot(side);
    const float reach = 1.4f * (ownRadius + chosenExtent);
    // An obstacle dead ahead still pushes, to a fixed side, at full strength.
    const VECTOR3D push = lateral != 0.0f ? (side * -lateral).Normalized() : side;
    const float factor = reach > 0.0f ? std::clamp((reach - std::fabs(lateral)) / reach, 0.0f, 1.0f) : 1.0f;
    const VECTOR3D scaled = push * std::sqrt(factor * chosenCosine);
    if (scaled.Mag2() < steering::kFltMin) return;
    const VECTOR3D acceleration = scaled * 122880.0f;
    movement.AddNewAcceleration(acceleration, m_rWeight);
    steering::ShowAcceleration(self, acceleration, steering::Colour(255, 0, 255));
}
