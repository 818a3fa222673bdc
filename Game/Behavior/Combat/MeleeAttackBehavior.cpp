#include "Game/Behavior/Combat/MeleeAttackBehavior.h"

#include <cmath>
#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/BehaviorManager.h"
#include "Game/Behavior/Locomotion/FaceTowardsBehavior.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Core/Prefetcher.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Weapons/AttachmentManager.h"
#include "Game/Weapons/MeleeWeapon.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

constexpr float kWorldUnitsPerLu = 2048.0f;
constexpr float kNoVerticalLimit = 100000.0f;
constexpr int kAttackPriority = 9;
constexpr unsigned int kRootMotion = 2;

// The attack template's row, null for none.
const ObjectTemplate* AttackRow(int attack) {
    return attack >= 0 ? g_pTemplatedb->GetTemplate(attack) : nullptr;
}

// A guard without a blade on the arming channel strikes its target once when it stands within the
// attack's reach in front of it: the guards carry no swords yet.
constexpr float kBladelessDamage = 15.0f;
constexpr float kReachSlack = 512.0f;
constexpr float kReachHeight = 2048.0f;
constexpr float kReachCosine = 0.5f;

void StrikeWithoutBlade(Object* owner, const ObjectTemplate* attack) {
    DamageableQFLObject* self = DamageableQFLObject::Get(owner);
    Object* target = self ? self->GetTarget() : nullptr;
    DamageableQFLObject* victim = DamageableQFLObject::Get(target);
    if (!victim || victim->IsDead() || !attack) return;
    const ParamClass p = const_cast<ObjectTemplate*>(attack)->GetParams();
    VECTOR3D d = target->GetPosition() - owner->GetPosition();
    const float height = std::fabs(d.y);
    d.y = 0.0f;
    const float reach = p.Float(AttackDef::NPCAttackRangeMax, 0.8f) * 2048.0f +
                        victim->GetMeleeAttackPositionRadius() + kReachSlack;
    const Frame& f = owner->GetFrame();
    const VECTOR3D facing = f.GetAxis(2) * -f.invLength.z;
    if (d.Mag2() > reach * reach || height > kReachHeight || facing.Dot(d.Normalized()) < kReachCosine)
        return;
    DamageInfo info;
    info.m_fDamage = kBladelessDamage * p.Float(AttackDef::DamageMultiplier, 1.0f);
    info.m_fHitReactStrength = p.Float(AttackDef::HitReactionMult, 1.0f);
    info.m_bCanBeBlocked = p.Int(AttackDef::IsBlockable, 1);
    info.m_fBlockPushDist = p.Float(AttackDef::BlockReactDistance, 1.0f) * 2048.0f;
    info.m_fBlockPushTime = p.Float(AttackDef::BlockReactTime, 0.5f);
    info.m_Attacker.SetObject(owner);
    info.m_vHitPoint = target->GetWorldSpaceBSphere().center;
    info.m_vImpactDir = d;
    info.m_eSource = eDamageMelee;
    victim->ProcessDamage(info);
}

float AttackFloat(int attack, int index, float fallback) {
    const ObjectTemplate* row = AttackRow(attack);
    return row ? const_cast<ObjectTemplate*>(row)->GetParams().Float(index, fallback) : fallback;
}

float VerticalLimit(int attack) {
    const float v = AttackFloat(attack, AttackDef::NPCVerticalAttackRange, -1.0f);
    return v < 0.0f ? kNoVerticalLimit : v;
}

bool Qualifies(int attack, float h, float v, bool verticalInclusive) {
    const float lo = AttackFloat(attack, AttackDef::NPCAttackRangeMin, 0.2f) * kWorldUnitsPerLu;
    const float hi = AttackFloat(attack, AttackDef::NPCAttackRangeMax, 0.8f) * kWorldUnitsPerLu;
    const float limit = VerticalLimit(attack) * kWorldUnitsPerLu;
    return lo <= h && h <= hi && (verticalInclusive ? v <= limit : v < limit);
}

const int* AttackList(int behaviorTemplate, int* count) {
    *count = 0;
    ObjectTemplate* row = behaviorTemplate >= 0 ? g_pTemplatedb->GetTemplate(behaviorTemplate) : nullptr;
    return row ? row->GetParams().List(MeleeAttackBehaviorDef::Attacks, count) : nullptr;
}

// An animation event's record: its channel in the first data word.
struct EventMsg : GameMessage {
    int channel = -1;
};

int EventChannel(const Param_Message* m) {
    return m->size >= sizeof(EventMsg) ? static_cast<const EventMsg*>(m->message)->channel : -1;
}

float RandomBetween(float a, float b) {
    return a + (b - a) * static_cast<float>(DecisionRand()) * (1.0f / 2147483648.0f);
}

}  // namespace

Npc* MeleeAttackBehavior::GetNpc() const { return Npc::Get(m_pManager->GetOwner()); }

bool MeleeAttackBehavior::IsInRange(int behaviorTemplate, float horizontal, float vertical) {
    int count = 0;
    const int* attacks = AttackList(behaviorTemplate, &count);
    for (int i = 0; i < count; ++i)
        if (attacks[i] != -1 && Qualifies(attacks[i], horizontal, vertical, false)) return true;
    return false;
}

float MeleeAttackBehavior::GetRandomAttackRadius(int behaviorTemplate, float& verticalRange) {
    verticalRange = -1.0f;
    int count = 0;
    const int* attacks = AttackList(behaviorTemplate, &count);
    if (count <= 0) return 0.0f;
    const int attack = attacks[DecisionRand() % count];
    if (attack == -1) return 0.0f;
    verticalRange = AttackFloat(attack, AttackDef::NPCVerticalAttackRange, -1.0f) * kWorldUnitsPerLu;
    return AttackFloat(attack, AttackDef::NPCAttackRangeMax, 0.8f) * kWorldUnitsPerLu;
}

void MeleeAttackBehavior::Prefetch(int behaviorTemplate) {
    int count = 0;
    const int* attacks = AttackList(behaviorTemplate, &count);
    for (int i = 0; i < count; ++i) Prefetcher::PrefetchTemplate(attacks[i], ePrefetchNormal, false);
}

int MeleeAttackBehavior::FindRandomAttackTemplateInRange() {
    Npc* npc = GetNpc();
    if (!npc) return -1;
    float h = npc->GetXZDistanceToTarget(&m_olTarget);
    const float v = npc->GetYDistanceToTarget(&m_olTarget);
    if (const DamageableQFLObject* d = DamageableQFLObject::Get(m_olTarget.GetObject()))
        h -= d->GetMeleeAttackPositionRadius();
    int count = 0;
    const int* attacks = GetParams().List(Def::Attacks, &count);
    DynamicArray<int, 4> found;
    for (int i = 0; i < count; ++i)
        if (attacks[i] != -1 && Qualifies(attacks[i], h, v, true)) found.Add(attacks[i]);
    return found.Count() == 0 ? -1 : found[DecisionRand() % found.Count()];
}

void MeleeAttackBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<MeleeAttackInit*>(init);
    m_olTarget.SetObject(r->target.GetObject());
    m_iAttack = r->attack;
    m_iCounterAttack = r->counterAttack;
    Npc* npc = GetNpc();
    if (!npc || npc->IsMeleeBlocking()) {
        SendToParent(kFailed, nullptr);
        return;
    }
    npc->GetMovementSystem().Stop();
    if (GetParams().Int(Def::UseFacing, 1) != 0) {
        FaceTowardsInit face;
        face.m_olTarget.SetObject(m_olTarget.GetObject());
        m_rFacingTime = kMaxFacingTime;
        AddChildBehavior(NpcBehaviorManager::kFaceTowards, kWholeBody, &face);
    } else {
        StartAttack();
    }
}

void MeleeAttackBehavior::StartAttack() {
    m_rFacingTime = -1.0f;
    if (m_iAttack == -1) m_iAttack = FindRandomAttackTemplateInRange();
    if (m_iAttack == -1) {
        SendToParent(kFailed, nullptr);
        return;
    }
    Npc* npc = GetNpc();
    Object* owner = m_pManager->GetOwner();
    if (Object* target = m_olTarget.GetObject()) {
        AttackStartingMsg m;
        m.SetMsgValue(static_cast<unsigned int>(Npc::kMsgAttackStarting));
        m.attacker.SetObject(owner);
        m.attack = m_iAttack;
        if (g_pMessage) g_pMessage->Message(owner, target, &m, sizeof(m), 7);
    }
    PlayAnimInit play;
    play.m_idAnim = DataUnitID(static_cast<unsigned int>(
        AttackRow(m_iAttack)
            ? const_cast<ObjectTemplate*>(AttackRow(m_iAttack))->GetParams().Int(AttackDef::AttackAnim, 0)
            : 0));
    const float spread = AttackFloat(m_iAttack, AttackDef::AttackAnimPerturbation, 0.0f);
    const float speed =
        AttackFloat(m_iAttack, AttackDef::AttackAnimSpeed, 1.0f) + RandomBetween(-spread, spread);
    // A spread wider than the speed would stop or reverse the clip, which then never ends.
    play.m_rSpeed = speed > kMinAnimSpeed ? speed : kMinAnimSpeed;
    play.m_rStartTime = 0.0f;
    play.m_eFlags = kRootMotion;
    play.m_ePriority = kAttackPriority;
    (void)npc;
    AddChildBehavior(NpcBehaviorManager::kPlayAnim, kWholeBody, &play);
}

void MeleeAttackBehavior::Update() {
    if (m_rFacingTime >= 0.0f) {
        m_rFacingTime -= g_GameState.GetTimeStep();
        // A target circling faster than the NPC turns would keep it facing for ever.
        if (m_rFacingTime < 0.0f) {
            RemoveChild(NpcBehaviorManager::kFaceTowards);
            SendToParent(kFailed, nullptr);
            return;
        }
    }
    Object* target = m_olTarget.GetObject();
    if (DamageableQFLObject* d = DamageableQFLObject::Get(target))
        d->MarkMyMeleeAttackPositionAsOccupied(m_pManager->GetOwner());
}

int MeleeAttackBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (child == NpcBehaviorManager::kFaceTowards && message == kFinished) {
        RemoveChild(NpcBehaviorManager::kFaceTowards);
        StartAttack();
        return 1;
    }
    if (child == NpcBehaviorManager::kPlayAnim && message == kFinished) {
        SendToParent(kFinished, nullptr);
        return 1;
    }
    // A child that cannot turn or play ends the attack instead of leaving it waiting.
    if ((child == NpcBehaviorManager::kFaceTowards || child == NpcBehaviorManager::kPlayAnim) &&
        message == kFailed) {
        SendToParent(kFailed, nullptr);
        return 1;
    }
    return 0;
}

int MeleeAttackBehavior::ProcessMessage(Param_Message* message) {
    if (!message || !message->message) return 0;
    const int value = static_cast<int>(message->message->GetMsgValue() & 0xffffu);
    switch (value) {
        case kMsgBlocked: {
            PlayAnimInit play;
            play.m_idAnim = DataUnitID(static_cast<unsigned int>(GetParams().Int(Def::AttackBlockedAnim, 0)));
            play.m_rTransTime = GetParams().Float(Def::AttackBlockedTransTime, 0.3f);
            play.m_rStartTime = 0.0f;
            play.m_ePriority = kAttackPriority;
            m_rFacingTime = -1.0f;
            ChangeChildBehavior(NpcBehaviorManager::kPlayAnim, m_faResources, &play);
            return 1;
        }
        case kMsgArm:
            if (m_iAttack == -1) {
                if (Object* owner = m_pManager->GetOwner())
                    owner->Error("No attack set up for the melee attack behavior!\n");
                return 0;
            }
            m_iArmedChannel = EventChannel(message);
            if (Npc* npc = GetNpc()) {
                AttachmentManager& held = npc->GetAttachmentManager();
                if (MeleeWeapon::Get(held.GetAttachedObjectByNode(m_iArmedChannel)))
                    held.Arm(m_iArmedChannel, AttackRow(m_iAttack));
                else
                    StrikeWithoutBlade(m_pManager->GetOwner(), AttackRow(m_iAttack));
            }
            return 1;
        case kMsgDisarm:
            if (Npc* npc = GetNpc())
                npc->GetAttachmentManager().Disarm(EventChannel(message), AttackRow(m_iAttack));
            m_iArmedChannel = -1;
            return 1;
        case Npc::kMsgNotice: {
            if (m_iAttack == -1 || message->size < sizeof(Npc::Notice)) return 0;
            auto* notice = static_cast<Npc::Notice*>(message->message);
            const ObjectTemplate* row = AttackRow(m_iAttack);
            const int interruptible =
                row ? const_cast<ObjectTemplate*>(row)->GetParams().Int(AttackDef::Interruptible, 1) : 1;
            if (notice->subCode != Npc::kNoticeMayHitReact || interruptible != 0) return 0;
            notice->answer = 1;
            return 1;
        }
        case Npc::kMsgAttackStarting:
            return m_iCounterAttack > 0 ? 1 : 0;
        default:
            return 0;
    }
}

void MeleeAttackBehavior::DisarmAll() {
    if (Npc* npc = GetNpc()) npc->GetAttachmentManager().DisarmAll();
    m_iArmedChannel = -1;
}

int MeleeAttackBehavior::Save(DataResource* r) {
    r->Write(m_iAttack);
    m_olTarget.Save(r);
    return 0;
}

int MeleeAttackBehavior::Load(Object*, DataResource* r) {
    r->Read(&m_iAttack);
    m_olTarget.ReleaseObject();
    m_olTarget.Load(r);
    m_iCounterAttack = 0;
    return 0;
}
