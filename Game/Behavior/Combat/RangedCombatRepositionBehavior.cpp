#include "Game/Behavior/Combat/RangedCombatRepositionBehavior.h"

#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/BehaviorManager.h"
#include "Game/Behavior/Combat/ProjectileAttackBehavior.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Character/RangedTargetingPosition.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

using Ids = NpcBehaviorManager;

constexpr struct {
    float shootMin = 1.0f;
    float shootMax = 3.0f;
    float positionDistMax = 30.0f;
    float weight = 1.0f;
    float timeoutMin = 10.0f;
    float timeoutMax = 20.0f;
    float targetingMin = 1.0f;
    float targetingMax = 3.0f;
    int attackThresh = 3;
    float attackThreshTime = 5.0f;
    int attackThreshDamage = 5;
    float damageThresh = 10.0f;
} kDefault;

constexpr float kWorldUnitsPerLu = 2048.0f;
constexpr int kRunning = 2;
constexpr unsigned int kRootMotion = 2;

float Uniform(float a, float b) {
    return a + (b - a) * static_cast<float>(DecisionRand()) * (1.0f / 2147483648.0f);
}

void PlayReady(Behavior& b, DataUnitID anim) {
    PlayAnimInit play;
    play.m_idAnim = anim;
    play.m_rStartTime = 0.0f;
    play.m_eFlags = kRootMotion;
    b.ChangeChildBehavior(Ids::kPlayAnim, kWholeBody, &play);
}

TargetingPositionManager& Positions() {
    static TargetingPositionManager s_Manager;
    return s_Manager;
}

}  // namespace

Npc* RangedCombatRepositionBehavior::GetNpc() const { return Npc::Get(m_pManager->GetOwner()); }

float RangedCombatRepositionBehavior::DrawShotTimer() {
    const ParamClass p = GetParams();
    return Uniform(p.Float(Def::TimeBetweenShootMin, kDefault.shootMin),
                   p.Float(Def::TimeBetweenShootMax, kDefault.shootMax));
}

void RangedCombatRepositionBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<RangedCombatRepositionInit*>(init);
    m_olTarget.SetObject(r->target.GetObject());
    m_rPauseMin = r->pauseMin;
    m_rPauseMax = r->pauseMax;
    m_idReadyAnim = r->readyAnim;
    m_uiEndSurface = r->endSurface;
    if (!m_olTarget.GetObject()) {
        SendToParent(kFinished, nullptr);
        return;
    }
    ProjectileAttackBehavior::GetAttackRadiusExtremes(
        m_pManager->GetTemplateFromBehavior(Ids::kProjectileAttack, this), m_rMinRadius, m_rMaxRadius);
    m_rShotTimer = DrawShotTimer();
    FindBestPosition();
    StartMoving();
}

void RangedCombatRepositionBehavior::FindBestPosition() {
    Object* target = m_olTarget.GetObject();
    if (!target) return;
    const ParamClass p = GetParams();
    Object* position = Positions().GetBestPosition(
        m_pManager->GetOwner(), target, p.Int(Def::AimChannel, -1),
        p.Float(Def::WeightSelfDist, kDefault.weight), p.Float(Def::WeightTargetDist, kDefault.weight),
        p.Float(Def::PositionDistMax, kDefault.positionDistMax) * kWorldUnitsPerLu, m_rMinRadius,
        m_rMaxRadius);
    m_olPosition.SetObject(position);
    if (position) TargetingPositionManager::SetOccupied(position, true);
}

void RangedCombatRepositionBehavior::StartMoving() {
    Npc* npc = GetNpc();
    MoveToInit init;
    init.m_eMoveState = kRunning;
    init.m_vOffset = VECTOR3D();
    init.m_fCeilingEdges = npc && npc->CanWalkOnCeilings() ? 1 : 0;
    init.m_iEndSurface = static_cast<int>(m_uiEndSurface);
    if (Object* position = m_olPosition.GetObject()) {
        init.m_olTarget.SetObject(position);
        init.m_rArrivalRadius = kPositionArrival;
    } else {
        init.m_olTarget.SetObject(m_olTarget.GetObject());
        const float half = (m_rMinRadius + m_rMaxRadius) * 0.5f;
        init.m_rArrivalRadius = half > kPositionArrival ? half : kPositionArrival;
    }
    m_rLastArrival = init.m_rArrivalRadius;
    ChangeChildBehavior(Ids::kMoveTo, kWholeBody, &init);
    m_rShotTimer = DrawShotTimer();
}

void RangedCombatRepositionBehavior::Attack(bool replaceAll) {
    ProjectileAttackInit init;
    init.target.SetObject(m_olTarget.GetObject());
    if (replaceAll)
        ChangeChildBehavior(Ids::kProjectileAttack, kWholeBody, &init);
    else
        ChangeChildBehavior(Ids::kMoveTo, Ids::kProjectileAttack, kWholeBody, &init);
}

void RangedCombatRepositionBehavior::Update() {
    if (m_rShotTimer < 0.0f) return;
    m_rShotTimer -= g_GameState.GetTimeStep();
    if (m_rShotTimer >= 0.0f) return;
    if (!m_olPosition.GetObject()) FindBestPosition();
    Attack(true);
}

int RangedCombatRepositionBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    Object* target = m_olTarget.GetObject();
    if (!target) {
        SendToParent(kFinished, nullptr);
        return 1;
    }
    Object* position = m_olPosition.GetObject();
    if (child == Ids::kMoveTo && message == kFinished) {
        if (position) {
            TargetingPositionRetVal r;
            r.position.SetObject(position);
            SendToParent(kFinished, &r);
        } else {
            Attack(false);
        }
        return 1;
    }
    if (child == Ids::kMoveTo && message == kFailed) {
        if (position) {
            TargetingPositionManager::MarkAsBad(position);
            FindBestPosition();
            StartMoving();
            return 1;
        }
        const VECTOR3D from = m_pManager->GetOwner()->GetWorldSpaceBSphere().center;
        const float d2 = (from - target->GetWorldSpaceBSphere().center).Mag2();
        if (d2 > m_rMinRadius * m_rMinRadius && d2 < m_rMaxRadius * m_rMaxRadius)
            Attack(true);
        else
            SendToParent(kFailed, nullptr);
        return 1;
    }
    if (child == Ids::kProjectileAttack && (message == kFinished || message == kFailed)) {
        if (position) {
            StartMoving();
            return 1;
        }
        const VECTOR3D d = m_pManager->GetOwner()->GetPosition() - target->GetPosition();
        if (d.Mag() < m_rMaxRadius) {
            m_rShotTimer = Uniform(m_rPauseMin, m_rPauseMax);
            if (Npc* npc = GetNpc()) npc->GetMovementSystem().Stop();
            PlayReady(*this, m_idReadyAnim);
        } else {
            FindBestPosition();
            StartMoving();
        }
        return 1;
    }
    return 0;
}

void RangedCombatRepositionBehavior::End() {
    if (Object* position = m_olPosition.GetObject()) TargetingPositionManager::SetOccupied(position, false);
}

int RangedCombatRepositionBehavior::Save(DataResource* r) {
    m_olPosition.Save(r);
    m_olTarget.Save(r);
    r->Write(m_rShotTimer);
    r->Write(m_rMinRadius);
    r->Write(m_rMaxRadius);
    r->Write(m_uiEndSurface);
    r->Write(m_rPauseMin);
    r->Write(m_rPauseMax);
    r->Write(static_cast<unsigned int>(m_idReadyAnim));
    return 0;
}

int RangedCombatRepositionBehavior::Load(Object*, DataResource* r) {
    m_olPosition.ReleaseObject();
    m_olPosition.Load(r);
    m_olTarget.ReleaseObject();
    m_olTarget.Load(r);
    r->Read(&m_rShotTimer);
    r->Read(&m_rMinRadius);
    r->Read(&m_rMaxRadius);
    r->Read(&m_uiEndSurface);
    r->Read(&m_rPauseMin);
    r->Read(&m_rPauseMax);
    unsigned int anim = 0;
    r->Read(&anim);
    m_idReadyAnim = DataUnitID(anim);
    return 0;
}

Npc* ShootFromPositionBehavior::GetNpc() const { return Npc::Get(m_pManager->GetOwner()); }

void ShootFromPositionBehavior::Attack() {
    ProjectileAttackInit init;
    init.target.SetObject(m_olTarget.GetObject());
    ChangeChildBehavior(Ids::kProjectileAttack, kWholeBody, &init);
}

void ShootFromPositionBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<ShootFromPositionInit*>(init);
    m_olPosition.SetObject(r->position.GetObject());
    m_olTarget.SetObject(r->target.GetObject());
    m_rPauseMin = r->pauseMin;
    m_rPauseMax = r->pauseMax;
    m_idReadyAnim = r->readyAnim;
    if (Object* position = m_olPosition.GetObject()) TargetingPositionManager::SetOccupied(position, true);
    const ParamClass p = GetParams();
    m_rTimeout =
        Uniform(p.Float(Def::TimeoutMin, kDefault.timeoutMin), p.Float(Def::TimeoutMax, kDefault.timeoutMax));
    m_rPause = -1.0f;
    m_iFailures = 0;
    m_rTargetingThreshold = Uniform(p.Float(Def::TargetingThreshMin, kDefault.targetingMin),
                                    p.Float(Def::TargetingThreshMax, kDefault.targetingMax));
    m_rTargeting = m_rTargetingThreshold;
    m_fGivenUp = 0;
    Attack();
}

// Once given up the behaviour only waits for its parent to replace it.
void ShootFromPositionBehavior::GiveUp() {
    if (m_fGivenUp) return;
    m_fGivenUp = 1;
    if (Object* position = m_olPosition.GetObject()) TargetingPositionManager::MarkAsBad(position);
    SendToParent(kFinished, nullptr);
}

void ShootFromPositionBehavior::Update() {
    if (m_fGivenUp) return;
    Npc* npc = GetNpc();
    if (!npc) return;
    const float dt = g_GameState.GetTimeStep();
    const ParamClass p = GetParams();
    m_rTimeout -= dt;
    if (m_rTimeout < 0.0f) {
        GiveUp();
        return;
    }
    if (m_rPause >= 0.0f) {
        m_rPause -= dt;
        if (m_rPause < 0.0f) {
            Attack();
            return;
        }
    }
    if (m_iFailures >= 2) {
        GiveUp();
        return;
    }
    const int hits = npc->GetDamageTracker().GetNumberOfAttacks(
        p.Float(Def::AttackThreshTime, kDefault.attackThreshTime), false,
        static_cast<float>(p.Int(Def::AttackThreshDamage, kDefault.attackThreshDamage)), eDamageProjectile,
        nullptr);
    if (hits >= p.Int(Def::AttackThresh, kDefault.attackThresh)) {
        GiveUp();
        return;
    }
    // Only an uninterrupted stretch of the hero aiming at it in first person counts.
    const bool aimedAt = npc->IsPlayerEnemy() && npc->IsPlayerInFirstPerson() && npc->AmInCenterOfScreen();
    if (aimedAt) {
        if (m_rTargeting >= 0.0f) {
            m_rTargeting -= dt;
            if (m_rTargeting < 0.0f) GiveUp();
        }
    } else {
        m_rTargeting = m_rTargetingThreshold;
    }
}

int ShootFromPositionBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (child != Ids::kProjectileAttack) return 0;
    if (message == kFinished) m_iFailures = 0;
    if (message == kFailed) ++m_iFailures;
    m_rPause = Uniform(m_rPauseMin, m_rPauseMax);
    PlayReady(*this, m_idReadyAnim);
    return 1;
}

int ShootFromPositionBehavior::ProcessMessage(Param_Message* message) {
    if (!message || !message->message ||
        (message->message->GetMsgValue() & 0xffffu) != static_cast<unsigned int>(Npc::kMsgDamage) ||
        message->size < sizeof(DamageMsg))
        return 0;
    Npc* npc = GetNpc();
    const float damage = static_cast<DamageMsg*>(message->message)->m_Info.m_fDamage;
    if (npc &&
        damage >= GetParams().Float(Def::DamageThresh, kDefault.damageThresh) * npc->GetHealthMax() * 0.01f)
        GiveUp();
    return 0;
}

void ShootFromPositionBehavior::End() {
    if (Object* position = m_olPosition.GetObject()) TargetingPositionManager::SetOccupied(position, false);
}

int ShootFromPositionBehavior::Save(DataResource* r) {
    r->Write(m_rTimeout);
    r->Write(m_rPause);
    r->Write(m_rPauseMin);
    r->Write(m_rPauseMax);
    r->Write(m_rTargeting);
    r->Write(m_rTargetingThreshold);
    r->Write(m_iFailures);
    m_olTarget.Save(r);
    r->Write(static_cast<unsigned int>(m_idReadyAnim));
    m_olPosition.Save(r);
    return 0;
}

int ShootFromPositionBehavior::Load(Object*, DataResource* r) {
    r->Read(&m_rTimeout);
    r->Read(&m_rPause);
    r->Read(&m_rPauseMin);
    r->Read(&m_rPauseMax);
    r->Read(&m_rTargeting);
    r->Read(&m_rTargetingThreshold);
    r->Read(&m_iFailures);
    m_olTarget.ReleaseObject();
    m_olTarget.Load(r);
    unsigned int anim = 0;
    r->Read(&anim);
    m_idReadyAnim = DataUnitID(anim);
    m_olPosition.ReleaseObject();
    m_olPosition.Load(r);
    m_fGivenUp = 0;
    return 0;
}
