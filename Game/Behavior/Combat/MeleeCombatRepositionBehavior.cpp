#include "Game/Behavior/Combat/MeleeCombatRepositionBehavior.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/BehaviorManager.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    float closeEnough = 0.25f;
    float flankingWeight = 20.0f;
    float flankingRadius = 10.0f;
    float flankingAcceleration = 5.0f;
    float rearAcceleration = 7.5f;
} kDefault;

constexpr float kWorldUnitsPerLu = 2048.0f;
constexpr int kRunning = 2;

}  // namespace

int MeleeCombatRepositionBehavior::s_idMeleeCombatRepositionNPCCheat = -1;

Npc* MeleeCombatRepositionBehavior::GetNpc() const { return Npc::Get(m_pManager->GetOwner()); }

bool MeleeCombatRepositionBehavior::TargetDead() {
    const DamageableQFLObject* d = DamageableQFLObject::Get(m_olTarget.GetObject());
    return !d || d->IsDead();
}

void MeleeCombatRepositionBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<MeleeCombatRepositionInit*>(init);
    m_olTarget.SetObject(r->target.GetObject());
    m_rAttackRadius = r->attackRadius;
    // The chosen attack's height range, or none: the start record is the only source of one.
    m_rVerticalLimit = r->verticalRange < 0.0f ? kNoVerticalLimit : r->verticalRange;
    m_iEndSurface = r->endSurface;
    m_fStayUntilArrival = r->stayUntilArrival;
    m_iPosition = -1;
    if (s_idMeleeCombatRepositionNPCCheat == -1 && g_pDebug)
        s_idMeleeCombatRepositionNPCCheat = g_pDebug->RegisterCheatCode("Show Melee Combat Reposition Info");
    if (TargetDead()) {
        SendToParent(kFinished, nullptr);
        return;
    }
    HandleMeleeAttackPosition(true);
}

void MeleeCombatRepositionBehavior::Update() {
    if (TargetDead() || ShouldTryAttack()) {
        SendToParent(kFinished, nullptr);
        return;
    }
    HandleMeleeAttackPosition(false);
}

float MeleeCombatRepositionBehavior::GetTotalAttackRadius() {
    const DamageableQFLObject* d = DamageableQFLObject::Get(m_olTarget.GetObject());
    return m_rAttackRadius + (d ? d->GetMeleeAttackPositionRadius() : 0.0f);
}

bool MeleeCombatRepositionBehavior::ShouldTryAttack() {
    Npc* npc = GetNpc();
    if (m_fStayUntilArrival || !npc) return false;
    const float total = GetTotalAttackRadius();
    return npc->GetXZDistanceToTarget2(&m_olTarget) <= total * total &&
           npc->GetYDistanceToTarget(&m_olTarget) <= m_rVerticalLimit;
}

bool MeleeCombatRepositionBehavior::ShouldGoToMeleeAttackPosition() {
    Npc* npc = GetNpc();
    const float flank = GetParams().Float(Def::FlankingRadius, kDefault.flankingRadius) * kWorldUnitsPerLu;
    if (m_iPosition == -1) return npc && npc->GetXZDistanceToTarget2(&m_olTarget) <= flank * flank;
    const float reach = flank + GetTotalAttackRadius();
    return m_rDistance2 <= reach * reach;
}

void MeleeCombatRepositionBehavior::HandleMeleeAttackPosition(bool starting) {
    const int before = m_iPosition;
    const float closeEnough = GetParams().Float(Def::CloseEnough, kDefault.closeEnough) * kWorldUnitsPerLu;
    VECTOR3D offset;
    DamageableQFLObject* target = DamageableQFLObject::Get(m_olTarget.GetObject());
    if (target && ShouldGoToMeleeAttackPosition())
        offset = target->FindMeleeAttackOffset(m_pManager->GetOwner(), m_rAttackRadius - closeEnough,
                                               &m_iPosition, &m_rDistance2, &m_vPosition);
    else
        m_iPosition = -1;
    if (!starting && m_iPosition == before) return;
    if (!starting) RemoveChild(NpcBehaviorManager::kMoveTo);
    StartMoveToAttackPosition(offset, closeEnough);
    if (g_pDebug && s_idMeleeCombatRepositionNPCCheat >= 0 &&
        g_pDebug->GetDynamicCheatCode(s_idMeleeCombatRepositionNPCCheat) && m_iPosition != -1) {
        Object* owner = m_pManager->GetOwner();
        const VECTOR3D from = owner->GetWorldSpaceBSphere().center;
        g_pDebug->AddSimpleDebugPolyLine(from, m_olTarget.GetObject()->GetPosition() + offset,
                                         PackedColor(0xFFFF00FFu));
    }
}

void MeleeCombatRepositionBehavior::StartMoveToAttackPosition(const VECTOR3D& offset, float closeEnough) {
    Npc* npc = GetNpc();
    const ParamClass p = GetParams();
    MoveToInit init;
    init.m_olTarget.SetObject(m_olTarget.GetObject());
    init.m_eMoveState = kRunning;
    init.m_fCeilingEdges = npc && npc->CanWalkOnCeilings() ? 1 : 0;
    init.m_iEndSurface = m_iEndSurface;
    if (m_iPosition == -1) {
        init.m_vOffset = VECTOR3D();
        init.m_rArrivalRadius = p.Float(Def::FlankingRadius, kDefault.flankingRadius) * kWorldUnitsPerLu;
    } else {
        init.m_vOffset = offset;
        init.m_rArrivalRadius = closeEnough;
        init.m_fSlowDown = 0;
        init.m_Flanking.m_rWeight = p.Float(Def::FlankingWeighting, kDefault.flankingWeight);
        init.m_Flanking.m_rRadius = p.Float(Def::FlankingRadius, kDefault.flankingRadius) * kWorldUnitsPerLu;
        init.m_Flanking.m_rAcceleration =
            p.Float(Def::FlankingAcceleration, kDefault.flankingAcceleration) * kWorldUnitsPerLu;
        init.m_Flanking.m_rRearAcceleration =
            p.Float(Def::RearFlankingAcceleration, kDefault.rearAcceleration) * kWorldUnitsPerLu;
    }
    AddChildBehavior(NpcBehaviorManager::kMoveTo, kWholeBody, &init);
}

int MeleeCombatRepositionBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (child != NpcBehaviorManager::kMoveTo) return 0;
    if (message == kFinished) {
        SendToParent(kFinished, nullptr);
        return 1;
    }
    if (message == kFailed) SendToParent(kFailed, nullptr);
    return 0;
}

// Beyond the record the Part gives, the vertical limit, stay-until-arrival and end surface are
// kept, so that a loaded approach goes on as it began.
int MeleeCombatRepositionBehavior::Save(DataResource* r) {
    r->Write(m_iPosition);
    r->Write(m_rAttackRadius);
    r->Write(m_rDistance2);
    m_olTarget.Save(r);
    m_vPosition.Save(r);
    r->Write(m_rVerticalLimit);
    r->Write(m_fStayUntilArrival);
    r->Write(m_iEndSurface);
    return 0;
}

int MeleeCombatRepositionBehavior::Load(Object*, DataResource* r) {
    r->Read(&m_iPosition);
    r->Read(&m_rAttackRadius);
    r->Read(&m_rDistance2);
    m_olTarget.ReleaseObject();
    m_olTarget.Load(r);
    m_vPosition.Load(r);
    r->Read(&m_rVerticalLimit);
    r->Read(&m_fStayUntilArrival);
    r->Read(&m_iEndSurface);
    return 0;
}
