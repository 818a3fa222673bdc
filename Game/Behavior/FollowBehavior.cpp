#include "Game/Behavior/FollowBehavior.h"

#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/World/Object.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/BeckonBehavior.h"
#include "Game/Behavior/Combat/HostilityBehavior.h"
#include "Game/Behavior/Locomotion/FindPathBehavior.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"

namespace {

using Id = NpcBehaviorManager;

// The pause before the next search: [0.5, 1.0) seconds.
float NextSearch() { return 0.5f + 0.5f * steering::RandomFraction(); }

VECTOR3D Centre(Object* o) { return o->GetWorldSpaceBSphere().center; }

int Sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

}  // namespace

int FollowBehavior::WaitingChild() const {
    switch (GetParams().Int(Def::WaitingBehavior, 0)) {
        case 0:
            return Id::kIdle;
        case 1:
            return Id::kHostility;
        default:
            return -1;
    }
}

void FollowBehavior::AddWaitingBehavior() {
    if (m_dwFlags & kWaiting) return;
    const int child = WaitingChild();
    if (child == Id::kIdle) {
        AddChildBehavior(Id::kIdle, kWholeBody, nullptr);
    } else if (child == Id::kHostility) {
        HostilityInit init;
        init.detectionOrigin = m_olTarget;
        AddChildBehavior(Id::kHostility, kWholeBody, &init);
    }
    m_dwFlags |= kWaiting;
}

void FollowBehavior::RemoveWaitingBehavior() {
    if (!(m_dwFlags & kWaiting)) return;
    const int child = WaitingChild();
    if (child != -1) RemoveChild(child);
    m_dwFlags &= ~kWaiting;
}

bool FollowBehavior::CheckPathLength(float limit) {
    Object* target = m_olTarget.GetObject();
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!target || !npc) return false;
    return MoveNodeObject::CheckPathLength(Centre(npc->GetEngineObject()), target, m_daPath, limit);
}

void FollowBehavior::ReadTarget() {
    m_olTarget.ReleaseObject();
    if (g_pLevelObj)
        m_olTarget.SetObject(g_pLevelObj->GetObjectByInstanceId(GetParams().Int(Def::FollowTarget, 0)));
}

float FollowBehavior::BreakOffDist2() const {
    const float d = GetParams().Float(Def::BreakOffRadius, 50.0f) * steering::kLevelUnit;
    return d > 0.0f ? d * d : d;
}

void FollowBehavior::Start() {
    m_rPathTimer = 0.0f;
    m_dwFlags &= ~(kWaiting | kBeckoning | kApproachDue | kBeckonEnds);
    ReadTarget();
    m_rApproachDist = GetParams().Float(Def::DepartureRadius, 10.0f) * steering::kLevelUnit;
    m_rBreakOffDist2 = BreakOffDist2();
    m_rSideStepTime = -1.0f;
    AddWaitingBehavior();
    if (Npc* npc = steering::OwnerNpc(m_pManager)) {
        npc->PushRunAlways();
        npc->PushDetectAlways();
    }
}

VECTOR3D FollowBehavior::TargetMotion(Object* target) const {
    if (Npc* other = Npc::Get(target)) return other->GetMovementSystem().GetVelocity();
    const Actor* actor = target->GetActor();
    if (!actor) return VECTOR3D();
    // The player's body moves by its collider; the actor's step is that movement.
    const ObjectTemplate* row = (*g_pTemplatedb)(target->GetTemplateIndex());
    if (row && row->GetClassId() == PlayerDef::kClassId) return actor->GetAbsVel();
    return actor->GetRootTranslation();
}

void FollowBehavior::StartBeckon() {
    BeckonInit init;
    init.m_olTarget = m_olTarget;
    AddChildBehavior(Id::kBeckon, kWholeBody, &init);
    m_dwFlags |= kBeckoning | kBeckonEnds;
}

void FollowBehavior::Update() {
    Object* target = m_olTarget.GetObject();
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!target || !npc) return;
    const DamageableQFLObject* life = DamageableQFLObject::Get(target);
    if (!life || life->IsDead()) SendToParent(kFinished, nullptr);

    if (m_dwFlags & kSideStep) {
        m_rSideStepTime -= g_GameState.GetTimeStep();
        if (m_rSideStepTime >= 0.0f) return;
        m_dwFlags &= ~(kWaiting | kBeckoning | kSideStep);
        ClearChildren();
        AddWaitingBehavior();
        m_rPathTimer = NextSearch();
        return;
    }

    Object* self = npc->GetEngineObject();
    const VECTOR3D own = Centre(self), theirs = Centre(target);
    const float d2 = (own - theirs).Mag2();
    if (m_rBreakOffDist2 > 0.0f && d2 > m_rBreakOffDist2) {
        m_dwFlags &= ~(kWaiting | kBeckoning | kApproachDue | kBeckonEnds);
        ClearChildren();
        m_olTarget.ReleaseObject();
        SendToParent(kFailed, nullptr);
        AddWaitingBehavior();
        return;
    }

    if ((m_dwFlags & kWaiting) && d2 < kSideStepDist2) {
        const VECTOR3D v = TargetMotion(target);
        if (v.Mag2() >= steering::kFltMin) {
            const float e = target->GetBoundingBox().edge[0].x;
            const VECTOR3D s = VECTOR3D::vUnitAxisY.Cross(v).Normalized();
            const VECTOR3D r = own - theirs;
            const float a = v.Cross(r - s * e).y, b = v.Cross(r + s * e).y;
            if (Sign(a) != Sign(b)) {
                RemoveWaitingBehavior();
                m_dwFlags |= kSideStep;
                m_rSideStepTime = 2.5f + 0.5f * steering::RandomFraction();
                VECTOR3D step = s * (e + 1024.0f);
                if (std::fabs(b) < std::fabs(a)) step = -step;
                MoveToInit init;
                init.m_vPosition = own + step;
                init.m_rArrivalRadius = 1024.0f;
                init.m_eMoveState = eMS_Walking;
                init.m_fCeilingEdges = npc->CanWalkOnCeilings() ? 1 : 0;
                AddChildBehavior(Id::kMoveTo, kWholeBody, &init);
            }
        }
    }

    if ((m_dwFlags & kApproachDue) && !HaveChild(Id::kMoveTo)) {
        if ((m_dwFlags & kBeckoning) && (m_dwFlags & kBeckonEnds)) {
            m_dwFlags &= ~(kBeckoning | kBeckonEnds);
            RemoveChild(Id::kBeckon);
        }
        if (m_dwFlags & kBeckoning) return;
        m_dwFlags &= ~kApproachDue;
        MoveToInit init;
        init.m_olTarget = m_olTarget;
        init.m_rArrivalRadius = GetParams().Float(Def::ArrivalRadius, 5.0f) * steering::kLevelUnit;
        init.m_eMoveState = eMS_Running;
        init.m_fCeilingEdges = npc->CanWalkOnCeilings() ? 1 : 0;
        init.m_fArrivalByPathLength = 1;
        AddChildBehavior(Id::kMoveTo, kWholeBody, &init);
    }

    if (m_rPathTimer >= 0.0f) {
        m_rPathTimer -= g_GameState.GetTimeStep();
        if (m_rPathTimer <= 0.0f) {
            FindPathInit init;
            init.m_olTarget = m_olTarget;
            init.m_fCeilingEdges = npc->CanWalkOnCeilings() ? 1 : 0;
            AddChildBehavior(Id::kFindPath, kWholeBody, &init);
            m_rPathTimer = -1.0f;
        }
    }
}

int FollowBehavior::InternalMessage(int child, int message, const BehaviorRetVal* result) {
    switch (child) {
        case Id::kFindPath:
            if (message == kFinished) {
                if ((m_dwFlags & kBeckoning) && (m_dwFlags & kBeckonEnds)) {
                    m_dwFlags &= ~(kBeckoning | kBeckonEnds);
                    RemoveChild(Id::kBeckon);
                }
                const auto* found = static_cast<const PathRetVal*>(result);
                if (found)
                    m_daPath = found->m_Path;
                else
                    m_daPath.SetSize(0);
                if (!CheckPathLength(m_rApproachDist)) {
                    if (!HaveChild(Id::kMoveTo)) AddWaitingBehavior();
                    m_rPathTimer = NextSearch();
                } else {
                    m_dwFlags |= kApproachDue;
                    RemoveWaitingBehavior();
                }
            } else if (message == kFailed) {
                if (!(m_dwFlags & kBeckoning)) StartBeckon();
                m_rPathTimer = NextSearch();
            }
            RemoveChild(Id::kFindPath);
            return 0;
        case Id::kBeckon:
            if (message == kFinished) m_dwFlags |= kBeckonEnds;
            if (message == kEngaged) m_dwFlags &= ~kBeckonEnds;
            return 0;
        case Id::kMoveTo:
            if (message == kFinished) {
                m_dwFlags &= ~(kWaiting | kBeckoning | kSideStep);
                ClearChildren();
                AddWaitingBehavior();
                m_rPathTimer = NextSearch();
            } else if (message == kFailed) {
                BeckonInit init;
                init.m_olTarget = m_olTarget;
                ChangeChildBehavior(Id::kBeckon, kWholeBody, &init);
                m_dwFlags &= ~kSideStep;
                m_dwFlags |= kBeckoning | kBeckonEnds;
                m_rPathTimer = NextSearch();
            }
            return 1;
        case Id::kHostility:
            if (message == kEngaged)
                m_rApproachDist = GetParams().Float(Def::CombatRadius, 20.0f) * steering::kLevelUnit;
            if (message == kDisengaged)
                m_rApproachDist = GetParams().Float(Def::DepartureRadius, 10.0f) * steering::kLevelUnit;
            return 1;
        default:
            return 0;
    }
}

void FollowBehavior::Push() {
    if (Npc* npc = steering::OwnerNpc(m_pManager)) {
        npc->PopRunAlways();
        npc->PopDetectAlways();
    }
}

void FollowBehavior::Pop() {
    if (Npc* npc = steering::OwnerNpc(m_pManager)) {
        npc->PushRunAlways();
        npc->PushDetectAlways();
    }
}

void FollowBehavior::End() { Push(); }

int FollowBehavior::Save(DataResource* r) {
    r->Write(m_dwFlags);
    r->Write(m_rPathTimer);
    r->Write(m_rApproachDist);
    return 0;
}

int FollowBehavior::Load(Object*, DataResource* r) {
    r->Read(&m_dwFlags);
    r->Read(&m_rPathTimer);
    r->Read(&m_rApproachDist);
    ReadTarget();
    m_rBreakOffDist2 = BreakOffDist2();
    m_rSideStepTime = -1.0f;
    return 0;
}
