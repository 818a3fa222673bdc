#include "Game/Behavior/Combat/KillObjectBehavior.h"

#include <cmath>
#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/BehaviorManager.h"
#include "Game/Behavior/Combat/MeleeAttackBehavior.h"
#include "Game/Behavior/Combat/ProjectileAttackBehavior.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Character/RangedTargetingPosition.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

using Ids = NpcBehaviorManager;

constexpr struct {
    float pauseMin = 0.3f;
    float pauseMax = 1.0f;
    float shots = 3.0f;
    float shotTime = 4.0f;
    float minDamage = 0.0f;
    float blockChance = 100.0f;
    float blockDelay = 10.0f;
    float blockPercent = 50.0f;
    float blockDistance = 3.0f;
    float blockAngle = 45.0f;
    float projectilePause = 0.3f;
    float projectilePauseMax = 1.0f;
} kDefault;

constexpr float kWorldUnitsPerLu = 2048.0f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kMinPause = 0.01f;

float R01() { return static_cast<float>(DecisionRand()) * (1.0f / static_cast<float>(RAND_MAX)); }

struct ConversationQuery : GameMessage {
    int reply = 0;
};

bool InConversation(Object* target) {
    ConversationQuery q;
    q.SetMsgValue(static_cast<unsigned int>(Npc::kMsgInConversation));
    if (g_pMessage) g_pMessage->Message(target, target, &q, sizeof(q), 7);
    return q.reply != 0;
}

VECTOR3D Facing(const Object* object) {
    const Frame& f = object->GetFrame();
    return f.GetAxis(2) * -f.invLength.z;
}

int s_iTargetingPositionCheat = -1;

}  // namespace

Npc* KillObjectBehavior::GetNpc() const { return Npc::Get(m_pManager->GetOwner()); }

int KillObjectBehavior::Template(int id) const { return m_pManager->GetTemplateFromBehavior(id, this); }

void KillObjectBehavior::TakeHolds() {
    Npc* npc = GetNpc();
    if (!npc || m_fHolds) return;
    npc->PushRunAlways();
    npc->PushDetectAlways();
    m_fHolds = 1;
}

// Only holds this fight took are given back, so pushing and ending in turn cannot drop another
// behaviour's hold.
void KillObjectBehavior::ReleaseHolds() {
    Npc* npc = GetNpc();
    if (!npc || !m_fHolds) return;
    npc->PopRunAlways();
    npc->PopDetectAlways();
    m_fHolds = 0;
}

void KillObjectBehavior::Start(BehaviorInit* init) {
    m_olTarget.SetObject(static_cast<KillObjectInit*>(init)->target.GetObject());
    TakeHolds();
    DamageableQFLObject* target = DamageableQFLObject::Get(m_olTarget.GetObject());
    if (!target) {
        SendToParent(kFailed, nullptr);
        return;
    }
    if (target->IsDead()) {
        SendToParent(kFinished, nullptr);
        return;
    }
    RemoveNonEssentialChildren();
    target->AddAttacker();
    m_fCountsAttacker = 1;
    if (DamageableQFLObject* self = DamageableQFLObject::Get(m_pManager->GetOwner()))
        self->SetTarget(m_olTarget.GetObject());
    m_rSpare = 0.0f;
    m_rLastProjectileBlock = 0.0f;
    m_rBlockCarryTime = -1.0f;
    m_iBlockCarryCount = 0;
    m_rPauseLeft = kNoPause;
    ChooseAppropriateAttackBehavior();
}

void KillObjectBehavior::RemoveNonEssentialChildren() {
    ClearChildren();
    m_rPauseLeft = kNoPause;
    LookAtInit look;
    look.object.SetObject(m_olTarget.GetObject());
    AddChildBehavior(Ids::kLookAt, kWholeBody, &look);
}

void KillObjectBehavior::EndIdle() {
    m_rPauseLeft = kNoPause;
    RemoveChild(Ids::kIdle);
}

void KillObjectBehavior::PrefetchCombatAnimations() {
    MeleeAttackBehavior::Prefetch(Template(Ids::kMeleeAttack));
}

void KillObjectBehavior::Update() {
    if (s_iTargetingPositionCheat == -1 && g_pDebug)
        s_iTargetingPositionCheat = g_pDebug->RegisterCheatCode("Show NPC Ranged Targeting Positions");
    if (g_pDebug && s_iTargetingPositionCheat >= 0 &&
        g_pDebug->GetDynamicCheatCode(s_iTargetingPositionCheat))
        TargetingPositionManager::DebugShowAll();
    Npc* npc = GetNpc();
    if (!npc) return;
    Object* targetObject = m_olTarget.GetObject();
    DamageableQFLObject* target = DamageableQFLObject::Get(targetObject);
    if (!target || target->IsDead()) {
        SendToParent(kFinished, nullptr);
        return;
    }
    // A target that hides or talks is not beaten: the chooser drops it and waits for its next
    // search instead of celebrating.
    if (npc->IsObjectInvisible(targetObject) || InConversation(targetObject)) {
        SendToParent(kFailed, nullptr);
        return;
    }
    if (HaveChild(Ids::kProjectileBlock) || PerformNPCSpecificActions() != 0) return;
    PrefetchCombatAnimations();
    ObjectLink shooter;
    if (ShouldBlockProjectiles(shooter)) {
        RemoveNonEssentialChildren();
        ProjectileBlockInit block;
        block.shooter.SetObject(shooter.GetObject());
        AddChildBehavior(Ids::kProjectileBlock, kWholeBody, &block);
    }
    if (m_rPauseLeft >= 0.0f) {
        m_rPauseLeft -= g_GameState.GetTimeStep();
        if (m_rPauseLeft < 0.0f) {
            EndIdle();
            ChooseAppropriateAttackBehavior();
        } else if (Template(Ids::kMeleeAttack) != -1) {
            target->MarkMyMeleeAttackPositionAsOccupied(m_pManager->GetOwner());
        }
    }
}

void KillObjectBehavior::ChooseAppropriateAttackBehavior() {
    if (IsProjectileAttacker())
        ChooseAppropriateProjectileAttackBehavior();
    else
        ChooseAppropriateMeleeAttackBehavior();
}

void KillObjectBehavior::ChooseAppropriateMeleeAttackBehavior() {
    Npc* npc = GetNpc();
    if (!npc || npc->IsMeleeBlocking()) return;
    if (TargetIsInMeleeAttackRange()) {
        MeleeAttackInit init;
        init.target.SetObject(m_olTarget.GetObject());
        AddChildBehavior(Ids::kMeleeAttack, kWholeBody, &init);
        return;
    }
    if (Template(Ids::kMeleeCombatReposition) == -1 || Template(Ids::kMeleeAttack) == -1) {
        SendToParent(kFailed, nullptr);
        return;
    }
    bool ceiling = false;
    const float chance = GetCeilingAttackChance();
    if (chance > 0.0f) {
        ceiling = static_cast<float>(DecisionRand() % 101) <= chance;
        ceiling = ceiling && npc->GetCeilingMeleeAttackTemplate() != -1;
    }
    MeleeCombatRepositionInit init;
    init.target.SetObject(m_olTarget.GetObject());
    init.attackRadius = GetRandomMeleeAttackRadius(ceiling, init.verticalRange);
    init.endSurface = ceiling ? 2 : 0;
    init.stayUntilArrival = 0;
    AddChildBehavior(Ids::kMeleeCombatReposition, kWholeBody, &init);
}

float KillObjectBehavior::GetRandomMeleeAttackRadius(bool ceiling, float& vertical) {
    Npc* npc = GetNpc();
    const int tmpl = ceiling && npc ? npc->GetCeilingMeleeAttackTemplate() : Template(Ids::kMeleeAttack);
    if (tmpl == -1) return 0.0f;
    return MeleeAttackBehavior::GetRandomAttackRadius(tmpl, vertical);
}

bool KillObjectBehavior::TargetIsInMeleeAttackRange() {
    const int tmpl = Template(Ids::kMeleeAttack);
    Npc* npc = GetNpc();
    if (tmpl == -1 || !npc) return false;
    float h = npc->GetXZDistanceToTarget(&m_olTarget);
    const float v = npc->GetYDistanceToTarget(&m_olTarget);
    if (const DamageableQFLObject* d = DamageableQFLObject::Get(m_olTarget.GetObject()))
        h -= d->GetMeleeAttackPositionRadius();
    return MeleeAttackBehavior::IsInRange(tmpl, h, v);
}

bool KillObjectBehavior::IsMeleeAttacker() const {
    return Template(Ids::kMeleeCombatReposition) != -1 && Template(Ids::kMeleeAttack) != -1;
}

bool KillObjectBehavior::IsProjectileAttacker() {
    const bool ranged = Template(Ids::kRangedCombatReposition) != -1 &&
                        Template(Ids::kProjectileAttack) != -1 && Template(Ids::kShootFromPosition) != -1;
    if (!ranged || !IsMeleeAttacker()) return ranged;
    float minimum = 0.0f, maximum = 0.0f;
    ProjectileAttackBehavior::GetAttackRadiusExtremes(Template(Ids::kProjectileAttack), minimum, maximum);
    Npc* npc = GetNpc();
    return npc && minimum <= npc->GetXZDistanceToTarget(&m_olTarget);
}

float KillObjectBehavior::GetMaximumProjectileAttackRadiusForCurrentTarget() {
    const int tmpl = Template(Ids::kProjectileAttack);
    return tmpl == -1 ? 0.0f : ProjectileAttackBehavior::GetMaximumAttackRadius(tmpl);
}

float KillObjectBehavior::GetRandomProjectileAttackRadius() {
    const int tmpl = Template(Ids::kProjectileAttack);
    return tmpl == -1 ? 0.0f : ProjectileAttackBehavior::GetRandomAttackRadius(tmpl);
}

bool KillObjectBehavior::TargetIsInProjectileAttackRange() {
    Npc* npc = GetNpc();
    return Template(Ids::kProjectileAttack) != -1 && npc &&
           npc->GetXZDistanceToTarget(&m_olTarget) < GetMaximumProjectileAttackRadiusForCurrentTarget();
}

void KillObjectBehavior::StartRangedReposition(int replacedChild) {
    const ParamClass p = GetParams();
    RangedCombatRepositionInit init;
    init.target.SetObject(m_olTarget.GetObject());
    init.pauseMin = p.Float(Def::ProjectilePauseTimeMin, kDefault.projectilePause);
    init.pauseMax = p.Float(Def::ProjectilePauseTimeMax, kDefault.projectilePauseMax);
    init.readyAnim = DataUnitID(static_cast<unsigned int>(p.Int(Def::ProjectileReadyAnim, 0)));
    init.endSurface = 0;
    if (replacedChild != -1)
        ChangeChildBehavior(replacedChild, Ids::kRangedCombatReposition, kWholeBody, &init);
    else
        AddChildBehavior(Ids::kRangedCombatReposition, kWholeBody, &init);
}

void KillObjectBehavior::ChooseAppropriateProjectileAttackBehavior() {
    if (!IsProjectileAttacker()) {
        SendToParent(kFailed, nullptr);
        return;
    }
    StartRangedReposition(-1);
}

bool KillObjectBehavior::MaybeBlock(Object* attacker, int attack) {
    const ParamClass p = GetParams();
    float chance = p.Float(Def::BaseBlockPercentage, kDefault.blockPercent) * 0.01f;
    float distance = p.Float(Def::BaseBlockDistance, kDefault.blockDistance) * kWorldUnitsPerLu;
    if (Template(Ids::kMeleeBlock) == -1 || !attacker) return false;
    int count = 0;
    const int* specials = p.List(Def::SpecialBlockList, &count);
    for (int i = 0; i < count; ++i) {
        ObjectTemplate* row = specials[i] >= 0 ? g_pTemplatedb->GetTemplate(specials[i]) : nullptr;
        if (!row) continue;
        const ParamClass s = row->GetParams();
        if (s.Int(SpecialMeleeBlockDef::SpecialAttack, -1) != attack) continue;
        chance = s.Float(SpecialMeleeBlockDef::SpecialBlockPercentage, 50.0f) * 0.01f;
        distance = s.Float(SpecialMeleeBlockDef::SpecialBlockDistance, 3.0f) * kWorldUnitsPerLu;
        break;
    }
    const float limit = std::cos(p.Float(Def::BaseBlockAngle, kDefault.blockAngle) * kRadiansPerDegree);
    Object* owner = m_pManager->GetOwner();
    const VECTOR3D d = attacker->GetPosition() - owner->GetPosition();
    if (!(R01() < chance)) return false;
    if (d.Mag2() >= distance * distance) return false;
    return Facing(owner).Dot(d.Normalized()) > limit;
}

bool KillObjectBehavior::ShouldBlockProjectiles(ObjectLink& shooter) {
    Npc* npc = GetNpc();
    if (!npc || Template(Ids::kProjectileBlock) == -1 || npc->IsTakingSelfDamage()) return false;
    const ParamClass p = GetParams();
    const float now = g_GameState.GetGameTimer();
    if (now - m_rLastProjectileBlock <= p.Float(Def::DelayBetweenProjectileBlock, kDefault.blockDelay))
        return false;
    const int hits = npc->GetDamageTracker().GetNumberOfAttacks(
        p.Float(Def::ShotTimeToTriggerProjectileBlock, kDefault.shotTime), true,
        p.Float(Def::MinimumDamageToTriggerProjectileBlock, kDefault.minDamage), eDamageProjectile, &shooter);
    if (static_cast<float>(hits) <= p.Float(Def::ShotsToTriggerProjectileBlock, kDefault.shots)) return false;
    const float chance = p.Float(Def::ProjectileBlockChance, kDefault.blockChance);
    if (chance > 0.0f && static_cast<float>(DecisionRand() % 101) <= chance) return true;
    m_rLastProjectileBlock = now;
    return false;
}

int KillObjectBehavior::ProcessMessage(Param_Message* message) {
    if (!message || !message->message ||
        (message->message->GetMsgValue() & 0xffffu) != static_cast<unsigned int>(Npc::kMsgAttackStarting) ||
        message->size < sizeof(MeleeAttackBehavior::AttackStartingMsg))
        return 0;
    auto* m = static_cast<MeleeAttackBehavior::AttackStartingMsg*>(message->message);
    Object* attacker = m->attacker.GetObject();
    if (!MaybeBlock(attacker, m->attack)) return 0;
    MeleeBlockInit block;
    block.attacker.SetObject(attacker);
    block.lastBlockTime = m_rBlockCarryTime;
    block.successiveBlocks = m_iBlockCarryCount;
    ChangeChildBehavior(Ids::kMeleeBlock, kWholeBody, &block);
    return 1;
}

int KillObjectBehavior::InternalMessage(int child, int message, const BehaviorRetVal* result) {
    const ParamClass p = GetParams();
    switch (child) {
        case Ids::kMeleeAttack: {
            if (message != kFinished && message != kFailed) return 0;
            const float lo = p.Float(Def::PauseTimeMin, kDefault.pauseMin);
            const float hi = p.Float(Def::PauseTimeMax, kDefault.pauseMax);
            m_rPauseLeft = lo + R01() * (hi - lo);
            if (m_rPauseLeft < 0.0f) m_rPauseLeft = kMinPause;
            ChangeChildBehavior(Ids::kMeleeAttack, Ids::kIdle, kWholeBody, nullptr);
            return 1;
        }
        case Ids::kMeleeCombatReposition:
            if (message == kFinished) {
                MeleeAttackInit init;
                init.target.SetObject(m_olTarget.GetObject());
                ChangeChildBehavior(Ids::kMeleeCombatReposition, Ids::kMeleeAttack, kWholeBody, &init);
                return 1;
            }
            if (message == kFailed) SendToParent(kFailed, nullptr);
            return 0;
        case Ids::kProjectileBlock:
            RemoveChild(Ids::kProjectileBlock);
            m_rLastProjectileBlock = g_GameState.GetGameTimer();
            ChooseAppropriateAttackBehavior();
            return 1;
        case Ids::kJumpAttack:
            RemoveChild(Ids::kJumpAttack);
            ChooseAppropriateAttackBehavior();
            ResetDelayTimer();
            return 0;
        case Ids::kMeleeBlock: {
            auto* r = static_cast<const MeleeBlockRetVal*>(result);
            if (message == kFinished) {
                if (r) {
                    MeleeAttackInit init;
                    init.target.SetObject(m_olTarget.GetObject());
                    init.attack = r->value;
                    init.counterAttack = 1;
                    ChangeChildBehavior(Ids::kMeleeBlock, Ids::kMeleeAttack, kWholeBody, &init);
                }
                m_rBlockCarryTime = -1.0f;
                m_iBlockCarryCount = 0;
                return 1;
            }
            if (message == kFailed && r) {
                m_rBlockCarryTime = r->lastBlockTime;
                m_iBlockCarryCount = r->value;
            }
            RemoveChild(Ids::kMeleeBlock);
            ChooseAppropriateAttackBehavior();
            return 1;
        }
        case Ids::kRangedCombatReposition:
            if (message == kFinished) {
                auto* r = static_cast<const TargetingPositionRetVal*>(result);
                ShootFromPositionInit init;
                if (r) init.position.SetObject(const_cast<ObjectLink&>(r->position).GetObject());
                init.target.SetObject(m_olTarget.GetObject());
                init.pauseMin = p.Float(Def::ProjectilePauseTimeMin, kDefault.projectilePause);
                init.pauseMax = p.Float(Def::ProjectilePauseTimeMax, kDefault.projectilePauseMax);
                init.readyAnim = DataUnitID(static_cast<unsigned int>(p.Int(Def::ProjectileReadyAnim, 0)));
                ChangeChildBehavior(Ids::kRangedCombatReposition, Ids::kShootFromPosition, kWholeBody, &init);
                return 1;
            }
            if (message == kFailed) SendToParent(kFailed, nullptr);
            return 0;
        case Ids::kShootFromPosition:
            if (message == kFinished) {
                StartRangedReposition(Ids::kShootFromPosition);
                return 1;
            }
            if (message == kFailed) SendToParent(kFailed, nullptr);
            return 0;
        default:
            return 0;
    }
}

void KillObjectBehavior::Push() { ReleaseHolds(); }

void KillObjectBehavior::Pop() { TakeHolds(); }

void KillObjectBehavior::End() {
    ReleaseHolds();
    if (m_fCountsAttacker) {
        if (DamageableQFLObject* target = DamageableQFLObject::Get(m_olTarget.GetObject()))
            target->RemoveAttacker();
        m_fCountsAttacker = 0;
    }
    if (DamageableQFLObject* self = DamageableQFLObject::Get(m_pManager->GetOwner()))
        self->SetTarget(nullptr);
}

int KillObjectBehavior::Save(DataResource* r) {
    r->Write(m_rPauseLeft);
    r->Write(m_rLastProjectileBlock);
    r->Write(m_rSpare);
    m_olTarget.Save(r);
    return 0;
}

int KillObjectBehavior::Load(Object*, DataResource* r) {
    r->Read(&m_rPauseLeft);
    r->Read(&m_rLastProjectileBlock);
    r->Read(&m_rSpare);
    m_olTarget.ReleaseObject();
    m_olTarget.Load(r);
    m_rBlockCarryTime = -1.0f;
    m_iBlockCarryCount = 0;
    // The NPC's saved request counts and the target's attacker count already hold this fight's.
    m_fHolds = 1;
    m_fCountsAttacker = 1;
    return 0;
}
