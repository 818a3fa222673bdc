#include "Game/Behavior/Combat/ProjectileAttackBehavior.h"

#include <algorithm>
#include <cstdlib>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/BehaviorManager.h"
#include "Game/Behavior/Locomotion/AimBehavior.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Weapons/AttachmentManager.h"
#include "Game/Nav/LineOfSight.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

using Ids = NpcBehaviorManager;

constexpr float kWorldUnitsPerLu = 2048.0f;
constexpr float kRadiansPerDegree = 0.017453294f;
constexpr unsigned int kRootMotion = 2;

ObjectTemplate* Row(int index) { return index >= 0 ? g_pTemplatedb->GetTemplate(index) : nullptr; }

const int* AttackList(int behaviorTemplate, int* count) {
    *count = 0;
    ObjectTemplate* row = Row(behaviorTemplate);
    return row ? row->GetParams().List(ProjectileAttackBehaviorDef::Attacks, count) : nullptr;
}

float AttackFloat(int attack, int index, float fallback) {
    ObjectTemplate* row = Row(attack);
    return row ? row->GetParams().Float(index, fallback) : fallback;
}

int AttackInt(int attack, int index, int fallback) {
    ObjectTemplate* row = Row(attack);
    return row ? row->GetParams().Int(index, fallback) : fallback;
}

float RandomBetween(float a, float b) {
    return a + (b - a) * static_cast<float>(DecisionRand()) * (1.0f / 2147483648.0f);
}

// An animation event's record: its channel in the first data word.
struct EventMsg : GameMessage {
    int channel = -1;
};

}  // namespace

ProjectileAttackBehavior::ProjectileAttackBehavior(int id, BodyResources resources, BehaviorManager* manager)
    : Behavior(id, resources, manager) {
    m_AimRotation.SetIdentity();
}

ProjectileAttackBehavior::~ProjectileAttackBehavior() { FreeAim(); }

Npc* ProjectileAttackBehavior::GetNpc() const { return Npc::Get(m_pManager->GetOwner()); }

float ProjectileAttackBehavior::GetMaximumAttackRadius(int behaviorTemplate) {
    int count = 0;
    const int* attacks = AttackList(behaviorTemplate, &count);
    float best = 0.0f;
    for (int i = 0; i < count; ++i)
        if (attacks[i] != -1)
            best = std::max(best,
                            AttackFloat(attacks[i], AttackDef::NPCAttackRangeMax, 0.8f) * kWorldUnitsPerLu);
    return best;
}

float ProjectileAttackBehavior::GetRandomAttackRadius(int behaviorTemplate) {
    int count = 0;
    const int* attacks = AttackList(behaviorTemplate, &count);
    if (count <= 0) return 0.0f;
    const int attack = attacks[DecisionRand() % count];
    return attack == -1 ? 0.0f : AttackFloat(attack, AttackDef::NPCAttackRangeMax, 0.8f) * kWorldUnitsPerLu;
}

void ProjectileAttackBehavior::GetAttackRadiusExtremes(int behaviorTemplate, float& minimum, float& maximum) {
    minimum = 3.4028235e38f;
    maximum = 0.0f;
    int count = 0;
    const int* attacks = AttackList(behaviorTemplate, &count);
    for (int i = 0; i < count; ++i) {
        if (attacks[i] == -1) continue;
        minimum =
            std::min(minimum, AttackFloat(attacks[i], AttackDef::NPCAttackRangeMin, 0.2f) * kWorldUnitsPerLu);
        maximum =
            std::max(maximum, AttackFloat(attacks[i], AttackDef::NPCAttackRangeMax, 0.8f) * kWorldUnitsPerLu);
    }
    minimum = std::min(minimum, maximum);
}

int ProjectileAttackBehavior::FindRandomAttackTemplateInRange() {
    Npc* npc = GetNpc();
    if (!npc) return -1;
    const float h = npc->GetXZDistanceToTarget(&m_olTarget);
    int count = 0;
    const int* attacks = GetParams().List(Def::Attacks, &count);
    DynamicArray<int, 4> found;
    for (int i = 0; i < count; ++i) {
        if (attacks[i] == -1) continue;
        const float lo = AttackFloat(attacks[i], AttackDef::NPCAttackRangeMin, 0.2f) * kWorldUnitsPerLu;
        const float hi = AttackFloat(attacks[i], AttackDef::NPCAttackRangeMax, 0.8f) * kWorldUnitsPerLu;
        if (lo <= h && h <= hi) found.Add(attacks[i]);
    }
    return found.Count() == 0 ? -1 : found[DecisionRand() % found.Count()];
}

bool ProjectileAttackBehavior::CanSeeTarget() {
    Npc* npc = GetNpc();
    Object* target = m_olTarget.GetObject();
    if (!npc || !target || npc->IsObjectInvisible(target)) return false;
    Object* owner = m_pManager->GetOwner();
    // Both bodies let the ray through for the test; each keeps the mark it had.
    const bool targetMark = target->IsNotCollideable(), ownerMark = owner->IsNotCollideable();
    target->SetNotCollideable(true);
    owner->SetNotCollideable(true);
    VECTOR3D eye = npc->GetViewPosition();
    const int n = AimBehavior::NodeOfChannel(npc->GetActor(), GetParams().Int(Def::AimChannel, -1));
    SimpleFrame node;
    if (n != -1 && npc->GetActor()->GetWorldFrameFromNode(n, node)) eye = node.position;
    const VECTOR3D point = GetAimedTargetPos(nullptr, target, nullptr, -1.0f);
    const Frame& f = owner->GetFrame();
    const VECTOR3D facing = (f.GetAxis(2) * -f.invLength.z).Normalized();
    const bool visible = LineOfSight::IsPointVisible(owner->GetLayerIndex(), eye, point, facing, -1.1f,
                                                     LineOfSight::kRevertFilter, 0.0f);
    target->SetNotCollideable(targetMark);
    owner->SetNotCollideable(ownerMark);
    return visible;
}

void ProjectileAttackBehavior::Start(BehaviorInit* init) {
    m_olTarget.SetObject(static_cast<ProjectileAttackInit*>(init)->target.GetObject());
    m_iShots = 0;
    m_vAimed = VECTOR3D();
    FreeAim();
    m_rShotDelay = 0.0f;
    m_iDrawnChannel = -1;
    m_iState = kAiming;
    m_iAttack = FindRandomAttackTemplateInRange();
    if (m_iAttack == -1 || !CanSeeTarget()) {
        SendToParent(kFailed, nullptr);
        return;
    }
    if (Npc* npc = GetNpc()) npc->GetMovementSystem().Stop();
    InitState();
}

void ProjectileAttackBehavior::FreeAim() {
    delete m_pAim;
    m_pAim = nullptr;
}

void ProjectileAttackBehavior::InitState() {
    if (Npc* npc = GetNpc()) npc->GetMovementSystem().Stop();
    const ParamClass p = GetParams();
    FreeAim();
    m_pAim = new AimInit;
    int count = 0;
    const int* channels = p.List(Def::PitchChannels, &count);
    for (int i = 0; i < count; ++i) m_pAim->m_daChannels.Add(channels[i]);
    m_pAim->m_iNumBones = p.Int(Def::PitchLevels, 1);
    m_pAim->m_rMinPitch = p.Float(Def::NPCPitchAestheticMin, -45.0f) * kRadiansPerDegree;
    m_pAim->m_rMaxPitch = p.Float(Def::NPCPitchAestheticMax, 45.0f) * kRadiansPerDegree;
    m_pAim->m_rMinTargetPitch = p.Float(Def::NPCPitchFireMin, -45.0f) * kRadiansPerDegree;
    m_pAim->m_rMaxTargetPitch = p.Float(Def::NPCPitchFireMax, 45.0f) * kRadiansPerDegree;
    m_pAim->m_iAimNode = p.Int(Def::AimChannel, -1);
    m_pAim->m_pAimMatrix = &m_AimRotation;
    m_pAim->m_olTarget.SetObject(m_olTarget.GetObject());
    m_iAmmoChannel = AttackInt(m_iAttack, AttackDef::AmmoAttachChannel, -1);
    if (m_iState == kFiring) {
        Fire();
        return;
    }
    Ready();
    AddChildBehavior(Ids::kAim, kWholeBody, m_pAim);
}

void ProjectileAttackBehavior::Ready() {
    PlayAnimInit play;
    play.m_idAnim = DataUnitID(static_cast<unsigned int>(AttackInt(m_iAttack, AttackDef::ReadyAnim, 0)));
    play.m_rStartTime = 0.0f;
    play.m_eFlags = kRootMotion;
    AddChildBehavior(Ids::kPlayAnim, kWholeBody, &play);
}

void ProjectileAttackBehavior::Fire() {
    m_iState = kFiring;
    PlayAnimInit play;
    play.m_idAnim = DataUnitID(static_cast<unsigned int>(AttackInt(m_iAttack, AttackDef::AttackAnim, 0)));
    const float spread = AttackFloat(m_iAttack, AttackDef::AttackAnimPerturbation, 0.0f);
    const float speed =
        AttackFloat(m_iAttack, AttackDef::AttackAnimSpeed, 1.0f) + RandomBetween(-spread, spread);
    play.m_rSpeed = speed > 0.05f ? speed : 0.05f;
    play.m_rTransTime = 0.0f;
    play.m_rStartTime = 0.0f;
    play.m_eFlags = kRootMotion;
    ChangeChildBehavior(Ids::kPlayAnim, kWholeBody, &play);
}

void ProjectileAttackBehavior::Update() {
    if (m_rShotDelay <= 0.0f) return;
    m_rShotDelay -= g_GameState.GetTimeStep();
    if (m_rShotDelay <= 0.0f) Fire();
}

int ProjectileAttackBehavior::InternalMessage(int child, int message, const BehaviorRetVal* result) {
    if (child == Ids::kPlayAnim && message == kFinished) {
        if (m_iState == kAiming) return 0;
        ++m_iShots;
        if (m_iShots < AttackInt(m_iAttack, AttackDef::NPCRepeat, 1))
            Fire();
        else
            SendToParent(kFinished, nullptr);
        return 1;
    }
    if (child == Ids::kAim && message == kFinished) {
        if (result) m_vAimed = static_cast<const AimRetVal*>(result)->m_vTarget;
        if (!CanSeeTarget())
            SendToParent(kFailed, nullptr);
        else
            Fire();
        return 1;
    }
    if ((child == Ids::kPlayAnim || child == Ids::kAim) && message == kFailed) {
        SendToParent(kFailed, nullptr);
        return 1;
    }
    return 0;
}

int ProjectileAttackBehavior::ProcessMessage(Param_Message* message) {
    if (!message || !message->message) return 0;
    const int value = static_cast<int>(message->message->GetMsgValue() & 0xffffu);
    if (value != kMsgFire && value != kMsgAttach) return 0;
    Object* owner = m_pManager->GetOwner();
    if (m_iAttack == -1) {
        owner->Error("No attack set up for the projectile attack behavior!\n");
        return 0;
    }
    const int channel =
        message->size >= sizeof(EventMsg) ? static_cast<const EventMsg*>(message->message)->channel : -1;
    if (value == kMsgFire) {
        if (GetParams().Int(Def::SimpleAttack, 1) == 0)
            if (Object* target = m_olTarget.GetObject()) m_vAimed = target->GetWorldSpaceBSphere().center;
        if (Npc* npc = GetNpc())
            npc->GetAttachmentManager().Fire(channel, nullptr, &m_vAimed,
                                             AttackFloat(m_iAttack, AttackDef::NPCAccuracy, 1.0f));
        m_iDrawnChannel = -1;
        return 1;
    }
    if (m_iAmmoChannel == -1) {
        owner->Error("Invalid ammo attach channel specified for weapon fire");
        return 0;
    }
    if (Npc* npc = GetNpc()) npc->GetAttachmentManager().DrawAmmo(channel, m_iAmmoChannel);
    m_iDrawnChannel = channel;
    return 1;
}

void ProjectileAttackBehavior::RemoveAmmo() {
    if (m_iDrawnChannel == -1) return;
    if (Npc* npc = GetNpc()) npc->GetAttachmentManager().KillDrawnAmmo(m_iDrawnChannel, m_iAmmoChannel);
    m_iDrawnChannel = -1;
}

void ProjectileAttackBehavior::End() {
    RemoveAmmo();
    if (!m_pAim) return;
    Npc* npc = GetNpc();
    if (Actor* actor = npc ? npc->GetActor() : nullptr)
        for (int i = 0; i < m_pAim->m_daChannels.Count(); ++i)
            if (m_pAim->m_daChannels[i] != -1)
                actor->SetObjectRelativeRotationMatrixSource(m_pAim->m_daChannels[i], nullptr);
    FreeAim();
}

int ProjectileAttackBehavior::Save(DataResource* r) {
    r->Write(m_iAttack);
    m_olTarget.Save(r);
    r->Write(m_iShots);
    m_vAimed.Save(r);
    r->Write(m_rShotDelay);
    r->Write(m_iState);
    r->Write(m_iDrawnChannel);
    return 1;
}

int ProjectileAttackBehavior::Load(Object*, DataResource* r) {
    r->Read(&m_iAttack);
    m_olTarget.ReleaseObject();
    m_olTarget.Load(r);
    r->Read(&m_iShots);
    m_vAimed.Load(r);
    r->Read(&m_rShotDelay);
    r->Read(&m_iState);
    r->Read(&m_iDrawnChannel);
    InitState();
    return 1;
}
