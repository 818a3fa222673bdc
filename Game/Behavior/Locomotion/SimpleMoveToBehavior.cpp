#include "Game/Behavior/Locomotion/SimpleMoveToBehavior.h"

#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/ArriveSteerBehavior.h"
#include "Game/Behavior/Locomotion/AvoidanceSteerInit.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/Locomotion/WanderSteerBehavior.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Nav/MoveNode.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"

namespace {

using Id = NpcBehaviorManager::EBehaviorId;
constexpr float kLegArrivalRadius = 10.0f;
constexpr float kSlowingDistance = 1024.0f;

}  // namespace

SimpleMoveToInit& SimpleMoveToInit::operator=(const SimpleMoveToInit& o) {
    if (this == &o) return *this;
    m_eMoveState = o.m_eMoveState;
    m_iEdge = o.m_iEdge;
    m_rArrivalRadius = o.m_rArrivalRadius;
    m_fStopOnArrival = o.m_fStopOnArrival;
    m_rMaximalRate = o.m_rMaximalRate;
    m_rDistanceMultiplier = o.m_rDistanceMultiplier;
    m_rCharacterAvoidanceWeight = o.m_rCharacterAvoidanceWeight;
    m_rObstacleAvoidanceWeight = o.m_rObstacleAvoidanceWeight;
    m_rSeparationWeight = o.m_rSeparationWeight;
    m_rArrivalWeight = o.m_rArrivalWeight;
    m_rWanderWeight = o.m_rWanderWeight;
    m_fSlowDown = o.m_fSlowDown;
    m_vOffset = o.m_vOffset;
    m_vPosition = o.m_vPosition;
    // A link reads its table entry, which a copy does not change.
    m_olSteeringObject.SetObject(const_cast<ObjectLink&>(o.m_olSteeringObject).GetObject());
    m_olTarget.SetObject(const_cast<ObjectLink&>(o.m_olTarget).GetObject());
    m_Flanking = o.m_Flanking;
    return *this;
}

void SimpleMoveToBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<SimpleMoveToInit*>(init);
    m_iEdge = -1;
    VECTOR3D point = r->m_vPosition;
    Object* target = r->m_olTarget.GetObject();
    Object* steeringObject = r->m_olSteeringObject.GetObject();
    if (!steeringObject) steeringObject = target;
    if (!target && r->m_iEdge != -1 && r->m_iEdge < MoveNodeObject::GetNumEdges()) {
        m_iEdge = r->m_iEdge;
        point = MoveNodeObject::IsTransitionEdge(m_iEdge)
                    ? MoveNodeObject::GetEdgeTransitionPoint(m_iEdge)
                    : MoveNodeObject::GetPosition(MoveNodeObject::GetEdge(m_iEdge)->m_iFrom);
    }
    if (r->m_rArrivalWeight > 0.0f) {
        ArriveSteerInit a;
        a.m_rWeight = r->m_rArrivalWeight;
        a.m_olTarget.SetObject(target);
        a.m_vOffset = r->m_vOffset;
        a.m_vPosition = point;
        a.m_rArrivalRadius = m_iEdge != -1 ? kLegArrivalRadius : r->m_rArrivalRadius;
        a.m_fStopOnArrival = r->m_fStopOnArrival;
        a.m_rSlowingDistance = r->m_fSlowDown ? kSlowingDistance : 0.0f;
        a.m_eMoveState = r->m_eMoveState;
        AddChildBehavior(Id::kArriveSteer, kUpperBody, &a);
    }
    AvoidanceSteerInit avoid;
    avoid.m_olIgnore.SetObject(steeringObject);
    if (r->m_rCharacterAvoidanceWeight > 0.0f) {
        avoid.m_rWeight = r->m_rCharacterAvoidanceWeight;
        AddChildBehavior(Id::kCharacterAvoidance, kLowerBody, &avoid);
    }
    if (r->m_rSeparationWeight > 0.0f) {
        avoid.m_rWeight = r->m_rSeparationWeight;
        AddChildBehavior(Id::kSeparationSteer, kLowerBody, &avoid);
    }
    if (r->m_rObstacleAvoidanceWeight > 0.0f) {
        AvoidanceSteerInit obstacle;
        obstacle.m_rWeight = r->m_rObstacleAvoidanceWeight;
        AddChildBehavior(Id::kObstacleAvoidance, kLowerBody, &obstacle);
    }
    if (r->m_rWanderWeight > 0.0f) {
        WanderSteerInit w;
        w.m_rWeight = r->m_rWanderWeight;
        w.m_rMaximalRate = r->m_rMaximalRate;
        w.m_rDistanceMultiplier = r->m_rDistanceMultiplier;
        AddChildBehavior(Id::kWanderSteer, kUpperBody, &w);
    }
    if (r->m_Flanking.m_rWeight > 0.0f) {
        FlankingSteerInit f;
        f.m_olTarget.SetObject(target);
        f.m_vOffset = r->m_vOffset;
        f.m_Settings = r->m_Flanking;
        AddChildBehavior(Id::kFlankingSteer, kUpperBody, &f);
    }
    AddChildBehavior(Id::kMovementAnim, kLowerBody, nullptr);
    steering::RegisterSteerCheats();
}

void SimpleMoveToBehavior::Update() {
    if (m_iEdge == -1 || m_iEdge >= MoveNodeObject::GetNumEdges()) return;
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    Object* self = npc->GetEngineObject();
    const float r = Npc::GetColliderRadius(self);
    const VECTOR3D p = self->GetPosition();
    bool done;
    const MoveNodeEdge* edge = MoveNodeObject::GetEdge(m_iEdge);
    if (edge->IsTransition()) {
        done = edge->m_iTransitionEdge1 != -1 &&
               MoveNodeObject::IsInEdgeRegion(edge->m_iTransitionEdge1, p, r, true) &&
               edge->m_iTransitionEdge2 != -1 &&
               MoveNodeObject::IsInEdgeRegion(edge->m_iTransitionEdge2, p, r, true);
    } else {
        done = MoveNodeObject::IsInEdgeRegion(m_iEdge, p, r, true);
    }
    if (done) SendToParent(kFinished, nullptr);
}

int SimpleMoveToBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (m_iEdge != -1) return 0;
    if (child == Id::kArriveSteer && message == kFinished) {
        SendToParent(kFinished, nullptr);
        return 1;
    }
    if (child == Id::kFlankingSteer) {
        RemoveChild(Id::kFlankingSteer);
        return 1;
    }
    return 0;
}

int SimpleMoveToBehavior::Save(DataResource* r) {
    r->Write(m_iEdge);
    return 0;
}

int SimpleMoveToBehavior::Load(Object*, DataResource* r) {
    r->Read(&m_iEdge);
    return 0;
}
