// The NPC's side of a hit: whether it counts, the block, the severed limb, the health, and the
// reaction or death the damage message starts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Character.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Math/Frame.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Core/DecisionRandom.h"
#include "Game/Npc/Npc.h"
#include "Game/Weapons/Missile.h"

namespace {

constexpr struct {
    float blockDamageMaxAngle = 45.0f;
    int attachmentDeath = 0;
    float minInclineAngle = 0.0f;
    // Hit-reaction template.
    float threshold = 1.0f;
    float maxThreshold = -1.0f;
    int interrupt = eHitReactGreater;
    int channel = -1;
    int sectorDefChannel = -1;
    float minSlowDown = 0.0f;
    float maxSlowDown = 80.0f;
    float stunTimeMin = 0.0f;
    float stunTimeMax = 1.0f;
    // Death template.
    float impactRange = 90.0f;
    // Sever cap.
    int capChannel = -1;
    float damagePerSec = 0.0f;
    float minDamToSever = 0.0f;
    float minSeverPercent = 25.0f;
    float maxDamToSever = 20.0f;
    float maxSeverPercent = 100.0f;
    float minTotalHealth = 100.0f;
    float belowMinFactor = 50.0f;
} kDefault;

constexpr float kBlockedStrength = -2.0f;
constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kPi = 3.14159265f;
constexpr unsigned int kHidePart = 0x100000;
constexpr int kChannelReactionPriority = 8;

using HitDef = HitReactBehaviorDef;
using CapDef = PartCapDef;

// The type data of the creation records the NPC spawns with.
struct SpawnData {
    unsigned int word = 0;
    float value = 0.0f;
    VECTOR3D vector;
};

VECTOR3D Forward(const Frame& f) { return f.GetAxis(2) * -f.invLength.z; }

// A random entry of an animation list, 0 when the list is empty.
DataUnitID PickAnim(const ParamClass& params, int index) {
    int n = 0;
    const int* list = params.List(index, &n);
    if (!list || n <= 0) return 0;
    return DataUnitID(static_cast<unsigned int>(list[DecisionRand() % n]));
}

// The hide request of a severed part.
void HideChannel(Actor* actor, int channel) {
    if (!actor || channel < 0) return;
    ActorSetChannel request;
    request.ChangeFlag(kHidePart, true);
    actor->SetChannel(channel, &request);
}

}  // namespace

float Npc::SeverChance(const ParamClass& cap, float damage, float healthPercent) {
    const float minPercent = cap.Float(CapDef::MinSeverPercent, kDefault.minSeverPercent);
    const float maxPercent = cap.Float(CapDef::MaxSeverPercent, kDefault.maxSeverPercent);
    const float maxDamage = cap.Float(CapDef::MaxDamToSever, kDefault.maxDamToSever);
    const float minHealth = cap.Float(CapDef::MinTotalHealth, kDefault.minTotalHealth);
    const float belowMin = cap.Float(CapDef::BelowMinFactor, kDefault.belowMinFactor);
    const float f = maxDamage > 0.0f ? std::min(damage / maxDamage, 1.0f) : 1.0f;
    const float factor =
        minHealth > 0.0f ? belowMin + (100.0f - belowMin) * (minHealth - healthPercent) / minHealth : 100.0f;
    return (minPercent + f * (maxPercent - minPercent)) * factor * 0.01f;
}

float Npc::ProcessDamage(DamageInfo& d) {
    DecisionRandomScope random(&m_Random);
    if (d.m_fDamage <= 0.0f) return 0.0f;
    Object* playerObject = g_pObjectManager ? g_pObjectManager->GetPlayerObject() : nullptr;
    const DamageableQFLObject* player = DamageableQFLObject::Get(playerObject);
    if (!player) return 0.0f;

    // Allies of the player's team do not hurt each other. A hero without a team has no allies:
    // without that test every teamless NPC would refuse the hero's blows.
    Object* attackerObject = d.GetAttacker();
    const DamageableQFLObject* attacker = DamageableQFLObject::Get(attackerObject);
    const int attackerTeam = attacker ? attacker->GetTeamTemplate() : -1;
    const int playerTeam = player->GetTeamTemplate();
    if (playerTeam != -1 && attackerTeam == playerTeam && GetTeamTemplate() == playerTeam) return -1.0f;

    if (!IsShutdown() && !IsDead() && CanBlockAttack(&d)) BlockAttack(&d);

    Actor* actor = GetActor();
    const int node = d.m_iHitSphere;
    if (actor && node >= 0 && node < actor->GetNumBoundingSpheres() && actor->IsNodeChoppable(node)) {
        const int part = actor->GetChannelFromBoundingNode(node);
        if (actor->IsPartVisible(part)) {
            int count = 0;
            const int* caps = ParamList(Def::SeverCaps, &count);
            for (int i = 0; caps && i < count; ++i) {
                ObjectTemplate* cap = g_pTemplatedb->GetTemplate(caps[i]);
                if (!cap || cap->GetParams().Int(CapDef::CapChannel, kDefault.capChannel) != part) continue;
                const ParamClass& p = cap->GetParams();
                const float h = GetHealthMax() > 0.0f ? GetHealth() / GetHealthMax() * 100.0f : 0.0f;
                if (p.Float(CapDef::MinDamToSever, kDefault.minDamToSever) <= d.m_fDamage &&
                    h <= p.Float(CapDef::MinTotalHealth, kDefault.minTotalHealth)) {
                    const double roll = DecisionRand() / (RAND_MAX + 1.0) * 100.0;
                    if (roll < SeverChance(p, d.m_fDamage, h))
                        DestroyLimb(node, caps[i], part,
                                    p.Float(CapDef::DamagePerSec, kDefault.damagePerSec));
                }
                break;
            }
        }
    }

    if (IsDead()) return 0.0f;
    const float taken = TakeDamage(d.m_fDamage);
    if (IsDead() || (taken > 0.0f && attackerObject != m_pEngineObject)) SendDamageMsg(m_pEngineObject, d);
    return taken;
}

float Npc::TakeDamage(float amount) { return IsShutdown() ? 0.0f : DamageableQFLObject::TakeDamage(amount); }

bool Npc::CanBlockAttack(const DamageInfo* d) const {
    Object* attacker = const_cast<DamageInfo*>(d)->GetAttacker();
    if (!attacker || !d->m_bCanBeBlocked || !IsMeleeBlocking()) return false;
    const VECTOR3D forward = Forward(m_pEngineObject->GetFrame());
    VECTOR3D u = attacker->GetPosition() - m_pEngineObject->GetPosition();
    u.y = 0.0f;
    u.Normalize();
    const float angle = ParamFloat(Def::BlockDamageMaxAngle, kDefault.blockDamageMaxAngle);
    return forward.Dot(u) > std::cos(angle * kPi / 180.0f);
}

void Npc::BlockAttack(DamageInfo* d) {
    BlockMsg notice;
    notice.SetMsgValue(kMsgBlock);
    notice.info = d;
    if (g_pMessage) g_pMessage->Message(m_pEngineObject, m_pEngineObject, &notice, sizeof notice, 1);
    d->m_fHitReactStrength = kBlockedStrength;
}

void Npc::DestroyLimb(int node, int cap, int part, float damagePerSecond) {
    Actor* actor = GetActor();
    ObjectTemplate* capRow = g_pTemplatedb->GetTemplate(cap);
    if (!actor || !capRow) return;
    SimpleFrame frame;
    if (!actor->GetWorldFrameFromBoundingNode(node, frame)) frame = m_pEngineObject->GetFrame();
    SpawnData data{static_cast<unsigned int>(node), 0.0f, VECTOR3D()};
    ObjInitParams init;
    init.SetParamType(6);
    init.SetParent(m_pEngineObject);
    init.pTypeData = &data;
    Object* capObject =
        g_pObjectManager ? g_pObjectManager->SpawnObject(nullptr, &frame, &init, cap) : nullptr;
    const ParamClass& capParams = capRow->GetParams();
    if (capObject) {
        // The cap's model list runs from the most detailed level down, as the figure's levels do.
        int models = 0;
        const int* list = capParams.List(CapDef::CapModel, &models);
        const int lod = actor->GetCurLod();
        if (list && lod >= 0 && lod < models && list[lod] != 0)
            capObject->ChangeModel(static_cast<DataUnitID>(list[lod]));
    }
    const int capChannel = capParams.Int(CapDef::CapChannel, kDefault.capChannel);
    const int attachmentDeath = ParamInt(Def::AttachmentDeath, kDefault.attachmentDeath);
    if (attachmentDeath == 1 || attachmentDeath == 2) {
        // What the lost part held: the objects on its channel and those on the nodes below it.
        DynamicArray<int, 2> channels;
        channels.Add(part);
        DynamicArray<AttachedObject, 2> below;
        Character* character = actor->GetCharacter(0);
        if (character && character->IsValid() &&
            actor->GetAttachedObjectsBelowNode(character->GetNodeFromChannel(part), &below))
            for (int i = 0; i < below.Count(); ++i)
                channels.Add(character->GetChannelFromNode(below[i].node));
        if (character) character->Release(0);
        for (int i = 0; i < channels.Count(); ++i) {
            if (attachmentDeath == 1)
                m_AttachmentManager.DropObject(channels[i]);
            else
                m_AttachmentManager.DestroyObject(channels[i]);
        }
    }
    if (capObject) actor->AttachObject(capChannel, capObject, false, false);
    HideChannel(actor, part);
    m_rSelfDamage += damagePerSecond;
}

int Npc::SendNoticeQuery(int subCode, int value, unsigned int size, unsigned int flags) {
    Notice notice;
    notice.SetMsgValue(kMsgNotice);
    notice.subCode = subCode;
    notice.value = value;
    if (g_pMessage) g_pMessage->Message(m_pEngineObject, m_pEngineObject, &notice, size, flags);
    return notice.answer;
}

int Npc::HandleTakeDamageMessage(DamageMsg* message) {
    m_DamageTracker.AppendDamage(message);
    return StartHitReaction(message);
}

int Npc::StartHitReaction(DamageMsg* m) {
    GameMessage one(1, nullptr);
    if (g_pMessage) g_pMessage->Message(m_pEngineObject, m_pEngineObject, &one, sizeof one, 1);
    DamageInfo& d = m->m_Info;
    const float strength = d.m_fHitReactStrength;
    const int t =
        SelectHitReactionTemplate(m_pEngineObject, GetHitReactListParam(), strength, HitDef::Threshold,
                                  Def::SpecialHitReactBehaviors, d.m_iSpecialHitReact, false);
    ObjectTemplate* row = g_pTemplatedb->GetTemplate(t);
    if (t == -1 || !row) return StartDeath(nullptr, m);
    const ParamClass& p = row->GetParams();
    const float threshold = p.Float(HitDef::Threshold, kDefault.threshold);
    float max = p.Float(HitDef::MaxThreshold, kDefault.maxThreshold);
    if (max < 0.0f) {
        // The heaviest reaction has no stronger one to measure against: it plays at full strength.
        const int stronger = SelectHitReactionTemplate(m_pEngineObject, GetHitReactListParam(), strength,
                                                       HitDef::Threshold, -1, -1, true);
        ObjectTemplate* next = stronger != t ? g_pTemplatedb->GetTemplate(stronger) : nullptr;
        max = next ? next->GetParams().Float(HitDef::Threshold, kDefault.threshold) : threshold;
    }
    if (StartDeath(row, m) != 0) return 1;
    if (SendNoticeQuery(kNoticeMayHitReact, t, sizeof(Notice), 1) != 0) return 0;
    float frac = threshold == max ? 1.0f : (strength - threshold) / (max - threshold);
    frac = std::clamp(frac, 0.0f, 1.0f);

    const int channel = p.Int(HitDef::Channel, kDefault.channel);
    if (channel == -1) {
        const float stunMin = p.Float(HitDef::StunTimeMin, kDefault.stunTimeMin);
        HitReactInit init;
        init.stunTime = stunMin + frac * (p.Float(HitDef::StunTimeMax, kDefault.stunTimeMax) - stunMin);
        Object* source = d.m_eSource == eDamageExplosive ? d.GetDamager() : d.GetAttacker();
        if (source) {
            VECTOR3D dir = source->GetPosition() - m_pEngineObject->GetPosition();
            dir.y = 0.0f;
            if (dir.Normalize() > 0.0f) {
                m_MovementSystem.SetDesiredFacing(dir);
                m_MovementSystem.InstantFaceDesiredFacingDirection();
            }
        }
        // One tree is kept aside: a reaction over a reaction replaces the running one.
        if (!m_pBehaviorManager->HasRootBeenPushed()) m_pBehaviorManager->PushRootBehavior();
        m_pBehaviorManager->ChangeRootBehaviorFromTemplate(t, &init, nullptr);
        return 1;
    }

    if (m_HitReactParams.ShouldIntercept(threshold)) return 0;
    const float minSlow = p.Float(HitDef::MinSlowDown, kDefault.minSlowDown);
    const float slow = 1.0f - (frac * (p.Float(HitDef::MaxSlowDown, kDefault.maxSlowDown) - minSlow) * 0.01f +
                               minSlow * 0.01f);
    DataUnitID anim = 0;
    const int sector = p.Int(HitDef::SectorDefChannel, kDefault.sectorDefChannel);
    Actor* actor = GetActor();
    if (sector == -1) {
        anim = PickAnim(p, HitDef::HitReactAnim);
    } else if (actor && actor->IsAnimated()) {
        Object* attacker = d.GetAttacker();
        const VECTOR3D from = attacker ? attacker->GetPosition() : m_pEngineObject->GetPosition();
        const VECTOR3D local =
            m_pEngineObject->GetFrame().TransformVectorToFrame(from - m_pEngineObject->GetPosition());
        SimpleFrame node;
        const float y0 = actor->GetSimpleFrameFromNode(sector, node) ? node.position.y : 0.0f;
        if (local.y > y0)
            anim = PickAnim(p, HitDef::HitReactAnim);
        else
            anim = DataUnitID(static_cast<unsigned int>(
                p.Int(local.x < 0.0f ? HitDef::LeftSectorHitReactAnim : HitDef::RightSectorHitReactAnim, 0)));
    }
    if (anim != 0 && g_pAnimdb) {
        const float length = g_pAnimdb->AnimLength(anim);
        if (length > 0.0f) m_MovementSystem.SetSlow(length, slow);
    }
    if (m_AnimationManager.ChangeToAnim(anim, channel, -1.0f, -1.0f, 1.0f, 0, kChannelReactionPriority) ==
        AnimationManager::kStarted)
        m_HitReactParams = HitReactionParams{1, threshold, p.Int(HitDef::Interrupt, kDefault.interrupt)};
    return 1;
}

int Npc::StartDeath(ObjectTemplate* t, DamageMsg* m) {
    if (!IsDead()) return 0;
    if (g_pMessage) g_pMessage->SendParameterMessage(m_pEngineObject, Def::DeathMessage, nullptr);
    const int attachmentDeath = ParamInt(Def::AttachmentDeath, kDefault.attachmentDeath);
    if (attachmentDeath == 1) m_AttachmentManager.DropAll();
    if (attachmentDeath == 2) m_AttachmentManager.DestroyAll();
    DamageInfo& d = m->m_Info;
    const int bounce = ParamInt(Def::BouncingDeathObject, -1);
    // Without the exploding object there is nothing to fly from: the NPC dies where it stands.
    if (d.m_eSource == eDamageExplosive && bounce != -1 && d.GetDamager()) {
        Object* blast = d.GetDamager();
        VECTOR3D dir = m_pEngineObject->GetWorldSpaceBSphere().center - blast->GetWorldSpaceBSphere().center;
        dir.Normalize();
        const float incline = ParamFloat(Def::MinInclineAngle, kDefault.minInclineAngle);
        if (dir.y < std::cos((90.0f - incline) * kPi / 180.0f)) {
            dir.y = 0.0f;
            if (dir.Normalize() <= 0.0f) dir = Forward(m_pEngineObject->GetFrame()) * -1.0f;
            dir.Rotate(incline * kPi / 180.0f, dir.Cross(VECTOR3D(0.0f, 1.0f, 0.0f)));
        }
        Frame frame = m_pEngineObject->GetFrame();
        frame.FaceDirection(dir, true, 2, 1, true, false, true);
        MissileParams init;
        init.bTracer = 1;
        init.fVelocityFraction = 1.0f;
        init.SetParent(m_pEngineObject);
        Object* flyer =
            g_pObjectManager ? g_pObjectManager->SpawnObject(nullptr, &frame, &init, bounce) : nullptr;
        Actor* flyerActor = flyer ? flyer->GetActor() : nullptr;
        if (!flyerActor) {
            if (g_pDebug) g_pDebug->GetOutput()->Error("Death-Bounce object does not have an actor!!");
        } else {
            Actor* actor = GetActor();
            int count = 0;
            const int* caps = ParamList(Def::SeverCaps, &count);
            for (int i = 0; caps && i < count; ++i) {
                ObjectTemplate* cap = g_pTemplatedb->GetTemplate(caps[i]);
                const int channel = cap ? cap->GetParams().Int(CapDef::CapChannel, kDefault.capChannel) : -1;
                if (channel >= 0 && actor && !actor->IsPartVisible(channel)) HideChannel(flyerActor, channel);
            }
            ActorSetChannel fly;
            fly.animation = DataUnitID(static_cast<unsigned int>(ParamInt(Def::DeathFlyAnim, 0)));
            flyerActor->SetChannel(0, &fly);
            m_pEngineObject->Show(false);
            m_pEngineObject->Destroy();
        }
        return 1;
    }
    if (t && t->GetParams().Int(HitDef::HitReactOnGround, 0) != 0) return 0;

    Object* attacker = d.GetAttacker();
    VECTOR3D u;
    if (attacker) {
        u = m_pEngineObject->GetPosition() - attacker->GetPosition();
        u.Normalize();
    }
    const Frame& f = m_pEngineObject->GetFrame();
    const float cosine = std::clamp((f.GetAxis(2) * f.invLength.z).Dot(u), -1.0f, 1.0f);
    const float angle = std::acos(cosine) * kDegreesPerRadian;
    int count = 0;
    const int* deaths = ParamList(GetDeathListParam(), &count);
    if (!deaths || count <= 0) {
        m_pEngineObject->Error("No 'DeathBehavior' templates setup!");
        return 1;
    }
    ObjectTemplate* chosen = nullptr;
    for (int i = 0; i < count && !chosen; ++i) {
        ObjectTemplate* row = g_pTemplatedb->GetTemplate(deaths[i]);
        if (row && row->GetParams().Float(DeathBehaviorDef::ImpactRange, kDefault.impactRange) > angle)
            chosen = row;
    }
    if (!chosen) chosen = g_pTemplatedb->GetTemplate(deaths[0]);
    DeathMsg notice;
    notice.SetMsgValue(kMsgDie);
    notice.anim = chosen ? PickAnim(chosen->GetParams(), DeathBehaviorDef::DeathAnim) : DataUnitID(0);
    if (g_pMessage) g_pMessage->Message(m_pEngineObject, m_pEngineObject, &notice, sizeof notice, 1);
    return 1;
}

int Npc::HandleDeathNotice(Param_Message* message) {
    int count = 0;
    const int* deaths = ParamList(GetDeathListParam(), &count);
    if (!deaths || count <= 0) {
        m_pEngineObject->Error("DeathBehaviors list is empty!");
        return 0;
    }
    DeathInit init;
    if (message->size >= sizeof(DeathMsg)) init.anim = static_cast<DeathMsg*>(message->message)->anim;
    // Both trees end and the death becomes the root at once: popping would hand the pushed tree
    // (or the next entry of a behaviour changer) a start only to replace it.
    m_pBehaviorManager->DropPushedRoot();
    m_pBehaviorManager->ClearBehaviors();
    m_pBehaviorManager->ChangeRootBehaviorFromTemplate(deaths[0], &init, nullptr);
    return 0;
}
