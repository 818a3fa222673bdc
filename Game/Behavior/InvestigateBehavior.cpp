#include "Game/Behavior/InvestigateBehavior.h"

#include "Engine/Core/GameState.h"
#include "Engine/Math/SaveRecords.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Behavior/Combat/CombatRecords.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"

namespace {

using Id = NpcBehaviorManager;

constexpr struct {
    float facing = 2.0f;
    float moving = 10.0f;
    float waiting = 5.0f;
    int returnToStart = InvestigateBehavior::kReturnRun;
    float minDistance = 3.0f;
    float maxDistance = 10.0f;
} kDefault;

// Within one level unit of the player, a noise is the player's.
constexpr float kPlayerNoise2 = 4194304.0f;

}  // namespace

Npc* InvestigateBehavior::Owner() const { return m_pManager ? steering::OwnerNpc(m_pManager) : nullptr; }

void InvestigateBehavior::Start(BehaviorInit* init) {
    const auto* r = static_cast<const InvestigateInit*>(init);
    if (!r) {
        SendToParent(kFailed, nullptr);
        return;
    }
    const ParamClass params = GetParams();
    m_vHome = r->home;
    m_vNoise = r->noise;
    m_fRun = r->run ? 1 : 0;
    m_fInvestigatingPlayer = 0;
    m_rTimer = params.Float(Def::FacingTimeout, kDefault.facing);
    LookAtInit look;
    look.point = m_vNoise;
    look.flags = 1;  // turn the body
    AddChildBehavior(Id::kLookAt, kWholeBody, &look);
    AddChildBehavior(Id::kIdle, kWholeBody, nullptr);
    m_iState = kLooking;
    const float min = params.Float(Def::MinDistance, kDefault.minDistance) * steering::kLevelUnit;
    const float range = params.Float(Def::MaxDistance, kDefault.maxDistance) * steering::kLevelUnit - min;
    m_rStopDist =
        range > 0.1f ? min + ((m_vHome - m_vNoise).Mag() - r->hearingRadius) / range : kDefaultStopDist;
    Npc* npc = Owner();
    if (npc) npc->GetMovementSystem().Stop();
    Object* player = g_ObjectManager.GetPlayerObject();
    if (npc && player && (m_vNoise - player->GetPosition()).Mag2() < kPlayerNoise2) {
        npc->CountAsInvestigatingPlayer(true);
        m_fInvestigatingPlayer = 1;
    }
}

void InvestigateBehavior::WaitHere() {
    m_iState = kWaiting;
    ChangeChildBehavior(Id::kMoveTo, Id::kIdle, kWholeBody, nullptr);
    m_rTimer = GetParams().Float(Def::WaitingTimeout, kDefault.waiting);
}

void InvestigateBehavior::GoHome() {
    const int back = GetParams().Int(Def::ReturnToStart, kDefault.returnToStart);
    if (back == kReturnNo) {
        SendToParent(kFinished, nullptr);
        return;
    }
    m_iState = kMoving;
    // Untimed: a waiting time that ran out at exactly 0 must not time the way home out.
    m_rTimer = -1.0f;
    MoveToInit init;
    init.m_vPosition = m_vHome;
    init.m_rArrivalRadius = kDefaultStopDist;
    init.m_eMoveState = back == kReturnRun ? eMS_Running : eMS_Walking;
    ChangeChildBehavior(Id::kIdle, Id::kMoveTo, kWholeBody, &init);
}

void InvestigateBehavior::Update() {
    if (m_rTimer < 0.0f) return;
    m_rTimer -= g_GameState.GetTimeStep();
    if (m_rTimer > 0.0f) return;
    switch (m_iState) {
        case kLooking: {
            m_iState = kMoving;
            MoveToInit init;
            init.m_vPosition = m_vNoise;
            init.m_rArrivalRadius = m_rStopDist;
            init.m_eMoveState = m_fRun ? eMS_Running : eMS_Walking;
            ChangeChildBehavior(Id::kMoveTo, kWholeBody, &init);
            m_rTimer = GetParams().Float(Def::MovingTimeout, kDefault.moving);
            break;
        }
        case kMoving:
            WaitHere();
            break;
        case kWaiting:
            GoHome();
            break;
        default:
            break;
    }
}

int InvestigateBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (child != Id::kMoveTo) return 0;
    if (message == kFinished) {
        if (m_rTimer > 0.0f)
            WaitHere();
        else
            SendToParent(kFinished, nullptr);
        return 1;
    }
    // A move that fails: on the way out it counts as running out of time, on the way home as
    // being home, so that the NPC never stands for good with the player counted.
    if (message == kFailed) {
        if (m_rTimer >= 0.0f)
            WaitHere();
        else
            SendToParent(kFinished, nullptr);
        return 1;
    }
    return 0;
}

void InvestigateBehavior::End() {
    if (!m_fInvestigatingPlayer) return;
    m_fInvestigatingPlayer = 0;
    if (Npc* npc = Owner()) npc->CountAsInvestigatingPlayer(false);
}

int InvestigateBehavior::Save(DataResource* r) {
    saverecord::Write(r, m_vHome);
    saverecord::Write(r, m_vNoise);
    r->Write(m_rStopDist);
    r->Write(m_rTimer);
    r->Write(m_iState);
    r->Write(m_fRun);
    r->Write(m_fInvestigatingPlayer);
    return 0;
}

int InvestigateBehavior::Load(Object*, DataResource* r) {
    saverecord::Read(r, m_vHome);
    saverecord::Read(r, m_vNoise);
    r->Read(&m_rStopDist);
    r->Read(&m_rTimer);
    r->Read(&m_iState);
    r->Read(&m_fRun);
    r->Read(&m_fInvestigatingPlayer);
    return 0;
}
