#include "Game/Behavior/Combat/MeleeBlockBehavior.h"

#include <cstdlib>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/BehaviorManager.h"
#include "Game/Behavior/Locomotion/FaceTowardsBehavior.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Items/ProjectileShield.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

using Ids = NpcBehaviorManager;

constexpr struct {
    float blockPercent = 20.0f;
    float maxBlockTime = 1.0f;
    float maxSuccessive = 2.0f;
    int retaliateHits = 2;
    float retaliateChance = 50.0f;
    float shotMin = 1.0f;
    float shotMax = 1.0f;
    float maxProjectileBlock = 0.0f;
    int orient = 1;
    float abortDistance = 0.0f;
} kDefault;

constexpr int kBlockPriority = 9;
constexpr float kWorldUnitsPerLu = 2048.0f;

float R01() { return static_cast<float>(DecisionRand()) * (1.0f / static_cast<float>(RAND_MAX)); }

void PlayHeld(Behavior& b, DataUnitID anim) {
    PlayAnimInit play;
    play.m_idAnim = anim;
    play.m_ePriority = kBlockPriority;
    play.m_fHold = 1;
    b.AddChildBehavior(Ids::kPlayAnim, kWholeBody, &play);
}

// Turns the NPC's facing (its -Z axis) along the horizontal direction; no direction, no turn.
void Face(Object* owner, VECTOR3D direction) {
    direction.y = 0.0f;
    if (direction.Normalize() == 0.0f) return;
    Frame f = owner->GetFrame();
    f.FaceDirection(direction, true, 2, 1, true, false, true);
    owner->SetFrame(f);
}

}  // namespace

void MeleeBlockBehavior::PlayBlock() {
    PlayHeld(*this, DataUnitID(static_cast<unsigned int>(GetParams().Int(Def::MeleeBlockAnim, 0))));
}

void MeleeBlockBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<MeleeBlockInit*>(init);
    Npc* npc = Npc::Get(m_pManager->GetOwner());
    if (!npc) return;
    npc->GetMovementSystem().Stop();
    npc->SetMeleeBlocking(true);
    m_rBlockTimeLeft = GetParams().Float(Def::MaxMeleeBlockTime, kDefault.maxBlockTime);
    m_rKnockBackTime = -1.0f;
    m_rLastBlockTime = r->lastBlockTime;
    m_iSuccessive = r->successiveBlocks;
    m_olAttacker.SetObject(r->attacker.GetObject());
    Object* owner = m_pManager->GetOwner();
    if (Object* attacker = m_olAttacker.GetObject())
        Face(owner, attacker->GetPosition() - owner->GetPosition());
    PlayBlock();
}

void MeleeBlockBehavior::Update() {
    Npc* npc = Npc::Get(m_pManager->GetOwner());
    if (!npc) return;
    const float dt = g_GameState.GetTimeStep();
    m_rBlockTimeLeft -= dt;
    const DataUnitID anim = DataUnitID(static_cast<unsigned int>(GetParams().Int(Def::MeleeBlockAnim, 0)));
    Actor* actor = npc->GetActor();
    if (actor && actor->GetAnimID(0) != anim) PlayBlock();
    Object* owner = m_pManager->GetOwner();
    if (m_rKnockBackTime >= 0.0f) {
        const float t = g_GameState.GetGameTimer() - m_rLastBlockTime;
        const float T = m_rKnockBackTime;
        const float speed = (m_rKnockBackDistance * 3.0f / (T * T * T)) * (t - T) * (t - T);
        VECTOR3D direction;
        if (Object* attacker = m_olAttacker.GetObject())
            direction = (owner->GetPosition() - attacker->GetPosition()).Normalized();
        else
            direction = owner->GetFrame().GetAxis(2);
        owner->SetPosition(owner->GetPosition() + direction * (speed * dt));
        if (t > T) m_rKnockBackTime = -1.0f;
    } else if (m_rBlockTimeLeft < 0.0f) {
        MeleeBlockRetVal r;
        r.value = m_iSuccessive;
        r.lastBlockTime = m_rLastBlockTime;
        SendToParent(kFailed, &r);
    }
}

void MeleeBlockBehavior::BlockReact(DamageInfo* damage) {
    Object* owner = m_pManager->GetOwner();
    const ParamClass p = GetParams();
    Object* attacker = damage->GetAttacker();
    damage->m_fDamage *= p.Float(Def::BlockDamagePercent, kDefault.blockPercent) * 0.01f;
    // Without a live attacker there is nothing to face: the NPC keeps its facing.
    if (attacker) Face(owner, attacker->GetPosition() - owner->GetPosition());
    const int effect = p.Int(Def::BlockEffectGenerator, -1);
    if (effect == -1) return;
    ObjInitParams create;
    create.SetParent(owner);
    create.SetSpawner(owner);
    SimpleFrame at;
    at.position = damage->m_vHitPoint;
    g_ObjectManager.SpawnObject(owner, &at, &create, effect);
    m_olAttacker.SetObject(attacker);
    if (attacker) {
        GameMessage blocked(static_cast<unsigned int>(kMsgBlocked), nullptr);
        if (g_pMessage) g_pMessage->Message(owner, attacker, &blocked, sizeof(blocked), 7);
    }
    const float now = g_GameState.GetGameTimer();
    if (now - m_rLastBlockTime > p.Float(Def::MaxSuccessiveBlockTime, kDefault.maxSuccessive))
        m_iSuccessive = 0;
    ++m_iSuccessive;
    int count = 0;
    const int* list = p.List(Def::MeleeBlockRetaliationList, &count);
    for (int i = 0; i < count; ++i) {
        ObjectTemplate* row = list[i] >= 0 ? g_pTemplatedb->GetTemplate(list[i]) : nullptr;
        if (!row) continue;
        const ParamClass e = row->GetParams();
        if (e.Int(NPCRetaliationDef::NumSuccessiveHits, kDefault.retaliateHits) != m_iSuccessive) continue;
        if (!(R01() < e.Float(NPCRetaliationDef::RetaliateChance, kDefault.retaliateChance) * 0.01f))
            continue;
        MeleeBlockRetVal r;
        r.value = e.Int(NPCRetaliationDef::RetaliateAttack, -1);
        SendToParent(kFinished, &r);
        return;
    }
    m_rLastBlockTime = now;
    m_rKnockBackDistance = damage->m_fBlockPushDist;
    // A push over no time would divide by zero: the NPC is then not knocked back.
    m_rKnockBackTime = damage->m_fBlockPushTime > 0.0f ? damage->m_fBlockPushTime : -1.0f;
    m_rBlockTimeLeft = p.Float(Def::MaxMeleeBlockTime, kDefault.maxBlockTime);
}

int MeleeBlockBehavior::ProcessMessage(Param_Message* message) {
    if (!message || !message->message) return 0;
    const int value = static_cast<int>(message->message->GetMsgValue() & 0xffffu);
    if (value == Npc::kMsgBlock) {
        if (message->size >= sizeof(Npc::BlockMsg))
            if (DamageInfo* info = static_cast<Npc::BlockMsg*>(message->message)->info) BlockReact(info);
        return 1;
    }
    if (value == Npc::kMsgNotice) {
        if (message->size >= sizeof(Npc::Notice) &&
            static_cast<Npc::Notice*>(message->message)->subCode == Npc::kNoticeMayHitReact) {
            SendToParent(kFailed, nullptr);
            return 0;
        }
        return 1;
    }
    return value == Npc::kMsgAttackStarting ? 1 : 0;
}

void MeleeBlockBehavior::End() {
    if (Npc* npc = Npc::Get(m_pManager->GetOwner())) npc->SetMeleeBlocking(false);
}

int MeleeBlockBehavior::Save(DataResource* r) {
    m_olAttacker.Save(r);
    return 1;
}

int MeleeBlockBehavior::Load(Object*, DataResource* r) {
    MeleeBlockInit init;
    init.attacker.Load(r);
    Start(&init);
    return 1;
}

void ProjectileBlockBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<ProjectileBlockInit*>(init);
    Object* owner = m_pManager->GetOwner();
    Npc* npc = Npc::Get(owner);
    if (!npc) return;
    npc->GetMovementSystem().Stop();
    const ParamClass p = GetParams();
    m_rHealthAtStart = npc->GetHealth();
    m_rStartTime = g_GameState.GetGameTimer();
    const float lo = p.Float(Def::TimeBetweenBeingShotMin, kDefault.shotMin);
    const float hi = p.Float(Def::TimeBetweenBeingShotMax, kDefault.shotMax);
    m_rHoldTime = lo + R01() * (hi - lo);
    const float abort = p.Float(Def::AbortWhenShooterIsCloserThan, kDefault.abortDistance) * kWorldUnitsPerLu;
    m_rAbortDistance2 = abort * abort;
    PlayHeld(*this, DataUnitID(static_cast<unsigned int>(p.Int(Def::BlockAnim, 0))));
    const int shield = p.Int(Def::BlockShieldObject, -1);
    if (shield != -1) {
        ObjInitParams create;
        create.SetParamType(4);
        create.SetParent(owner);
        SimpleFrame at;
        at.position = owner->GetPosition();
        m_olShield.SetObject(g_ObjectManager.SpawnObject(owner, &at, &create, shield));
        const int channel = p.Int(Def::BlockShieldObjectChannel, -1);
        Actor* actor = npc->GetActor();
        if (actor && m_olShield.GetObject() && channel != -1)
            actor->AttachObject(channel, m_olShield.GetObject(), false, false);
    }
    m_olShooter.SetObject(r->shooter.GetObject());
    if (p.Int(Def::OrientTowardsShooter, kDefault.orient) != 0 && m_olShooter.GetObject()) {
        FaceTowardsInit face;
        face.m_olTarget.SetObject(m_olShooter.GetObject());
        face.m_fKeepFacing = 1;
        AddChildBehavior(Ids::kFaceTowards, kWholeBody, &face);
    }
}

void ProjectileBlockBehavior::Update() {
    Npc* npc = Npc::Get(m_pManager->GetOwner());
    if (!npc) return;
    const ParamClass p = GetParams();
    const float now = g_GameState.GetGameTimer();
    bool expired = false;
    Object* shieldObject = m_olShield.GetObject();
    if (const auto* shield =
            shieldObject ? dynamic_cast<const ProjectileShield*>(shieldObject->GetQFLObjectUnchecked())
                         : nullptr)
        expired = m_rHoldTime < now - shield->GetWhenLastDamaged();
    else
        // Without a shield nothing says when the NPC was last shot: the hold runs from the start.
        expired = m_rHoldTime < now - m_rStartTime;
    if (npc->GetHealth() == m_rHealthAtStart && !expired) {
        const float maxTime = p.Float(Def::MaxBlockTime, kDefault.maxProjectileBlock);
        if (maxTime == 0.0f || now - m_rStartTime <= maxTime) return;
    }
    SendToParent(kFailed, nullptr);
}

void ProjectileBlockBehavior::DestroyShield() {
    Object* shield = m_olShield.GetObject();
    if (!shield) return;
    const int channel = GetParams().Int(Def::BlockShieldObjectChannel, -1);
    Npc* npc = Npc::Get(m_pManager->GetOwner());
    if (npc && npc->GetActor() && channel != -1) npc->GetActor()->DetachObject(channel);
    shield->Destroy();
    m_olShield.ReleaseObject();
}

int ProjectileBlockBehavior::Save(DataResource* r) {
    r->Write(m_rHealthAtStart);
    r->Write(m_rStartTime);
    r->Write(m_rHoldTime);
    r->Write(m_rAbortDistance2);
    m_olShooter.Save(r);
    m_olShield.Save(r);
    return 0;
}

int ProjectileBlockBehavior::Load(Object*, DataResource* r) {
    r->Read(&m_rHealthAtStart);
    r->Read(&m_rStartTime);
    r->Read(&m_rHoldTime);
    r->Read(&m_rAbortDistance2);
    m_olShooter.ReleaseObject();
    m_olShooter.Load(r);
    m_olShield.ReleaseObject();
    m_olShield.Load(r);
    return 0;
}
