#include "Game/Behavior/Locomotion/JumpBehavior.h"

#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Math/Frame.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"

namespace {

using Id = NpcBehaviorManager::EBehaviorId;

constexpr struct {
    float forward = 12.0f;
    float up = 18.0f;
    float gravity = 1.0f;
} kDefault;

// The NPC's step height, which the launch lifts it clear of.
constexpr float kStepHeight = 409.6f;

}  // namespace

void JumpBehavior::Hold(bool on) {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc || (m_fHolding != 0) == on) return;
    m_fHolding = on ? 1 : 0;
    if (on) {
        npc->PushRunDetectAlways();
        npc->SetIgnoreNodegraph(true);
        npc->GetCollisionSystem().SetFlag(CollisionSystem::kGroundWalking, false);
    } else {
        npc->PopRunDetectAlways();
        npc->GetCollisionSystem().SetFlag(CollisionSystem::kGroundWalking, true);
        npc->GetCollisionSystem().SetNotCollideable(false);
        npc->SetIgnoreNodegraph(false);
        npc->GetMovementSystem().SetGravityFactor(1.0f);
    }
}

void JumpBehavior::PlayAnim(int param, unsigned int flags) {
    PlayAnimInit play;
    play.m_idAnim = DataUnitID(static_cast<unsigned int>(GetParams().Int(param, 0)));
    play.m_rStartTime = 0.0f;
    play.m_eFlags = flags;
    AddChildBehavior(Id::kPlayAnim, kWholeBody, &play);
}

void JumpBehavior::Start() {
    m_iPhase = kTakingOff;
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    MovementSystem& movement = npc->GetMovementSystem();
    movement.Stop();
    if (ModelWalking* walker = npc->GetGroundConstraintManager().GetWalker()) walker->EndWalk();
    movement.SetFalling(true);
    Hold(true);
    if (GetParams().Int(Def::TakeOffAnim, 0) != 0)
        PlayAnim(Def::TakeOffAnim, eCTA_RootTranslation);
    else
        InternalMessage(-1, kFinished, nullptr);
}

void JumpBehavior::Launch() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    m_iPhase = kInAir;
    const ParamClass params = GetParams();
    MovementSystem& movement = npc->GetMovementSystem();
    movement.SetGravityFactor(params.Float(Def::Gravity, kDefault.gravity));
    Object* self = npc->GetEngineObject();
    Frame& f = self->GetFrameDirty();
    f.Translation().y += kStepHeight + 2.0f;
    const VECTOR3D z = f.GetAxis(2) * f.invLength.z, y = f.GetAxis(1) * f.invLength.y;
    movement.SetVelocity((-z * params.Float(Def::FWVelocity, kDefault.forward) +
                          y * params.Float(Def::UpVelocity, kDefault.up)) *
                         steering::kLevelUnit);
    PlayAnim(Def::InAirAnim, 0);
    // Falling from the launch on: a jump that never leaves the ground's reach still lands.
    AddChildBehavior(Id::kSimpleFall, kWholeBody, nullptr);
}

int JumpBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (message != kFinished) return 0;
    if (child == Id::kSimpleFall) {
        m_iPhase = kLanding;
        ClearChildren();
        PlayAnim(Def::LandAnim, eCTA_RootTranslation);
        return 1;
    }
    switch (m_iPhase) {
        case kTakingOff:
            Launch();
            break;
        case kInAir:
            PlayAnim(Def::InAirAnim, eCTA_RootTranslation);
            break;
        default:
            SendToParent(kFinished, nullptr);
            break;
    }
    return 1;
}

int JumpBehavior::ProcessMessage(Param_Message* message) {
    if ((message->message->GetMsgValue() & 0xffffu) != static_cast<unsigned int>(Npc::kMsgNotice) ||
        message->size < 16)
        return 0;
    if (static_cast<Npc::Notice*>(message->message)->subCode != Npc::kNoticeLeftGround) return 0;
    if (!HaveChild(Id::kSimpleFall)) AddChildBehavior(Id::kSimpleFall, kWholeBody, nullptr);
    return 1;
}

void JumpBehavior::End() {
    Hold(false);
    // Ended before it landed, the NPC would stay in the falling state for good.
    if (Npc* npc = steering::OwnerNpc(m_pManager)) npc->GetMovementSystem().SetFalling(false);
}

int JumpBehavior::Save(DataResource* r) {
    r->Write(m_iPhase);
    return 1;
}

int JumpBehavior::Load(Object*, DataResource* r) {
    unsigned int phase = 0;
    r->Read(&phase);
    m_iPhase = phase <= kLanding ? static_cast<int>(phase) : kLanding;
    // Back in its phase with the holds and the children it had, so that its End undoes only what
    // it took.
    Hold(true);
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (npc) npc->GetMovementSystem().SetFalling(m_iPhase != kLanding);
    if (m_iPhase == kTakingOff) {
        InternalMessage(-1, kFinished, nullptr);
    } else if (m_iPhase == kInAir) {
        PlayAnim(Def::InAirAnim, 0);
        AddChildBehavior(Id::kSimpleFall, kWholeBody, nullptr);
    } else {
        PlayAnim(Def::LandAnim, eCTA_RootTranslation);
    }
    return 1;
}

void JumpBehavior::PrefetchAnims(int tmpl) {
    if (tmpl < 0 || tmpl >= g_pTemplatedb->Size()) return;
    g_pTemplatedb->ResolveTemplate(tmpl, nullptr);
    ObjectTemplate* row = (*g_pTemplatedb)(tmpl);
    if (!row) return;
    for (int param : {Def::TakeOffAnim, Def::InAirAnim, Def::LandAnim})
        g_Animdb.Prefetch(DataUnitID(static_cast<unsigned int>(row->GetParams().Int(param, 0))), 0,
                          ePrefetchLeave, true);
}
