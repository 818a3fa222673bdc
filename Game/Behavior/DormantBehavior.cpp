#include "Game/Behavior/DormantBehavior.h"

#include "Engine/Anim/Actor.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Npc/Npc.h"

namespace {

using Id = NpcBehaviorManager;

constexpr struct {
    int onMessage = 1;
    int npcState = DormantBehavior::kRenderAndAnimate;
    int constrainToGround = 1;
} kDefault;

}  // namespace

Npc* DormantBehavior::Owner() const { return m_pManager ? steering::OwnerNpc(m_pManager) : nullptr; }

void DormantBehavior::ReleaseRunRequest(Npc* npc) {
    if (m_fPosePending)
        npc->PopRunAlways();
    else
        npc->PopRunNever();
}

void DormantBehavior::TakeRunRequest(Npc* npc) {
    if (m_fPosePending)
        npc->PushRunAlways();
    else
        npc->PushRunNever();
}

void DormantBehavior::Start() {
    Npc* npc = Owner();
    if (!npc) return;
    npc->PushRunNever();
    npc->PushDetectNever();
    npc->SetIsMovingAndAnimating(false);
    m_fPosePending = m_fRestart = m_fWaking = 0;
    const ParamClass params = GetParams();
    Object* self = npc->GetEngineObject();
    switch (params.Int(Def::NPCState, kDefault.npcState)) {
        case kRenderAndAnimate:
            AddChildBehavior(Id::kIdle, kWholeBody, nullptr);
            break;
        case kRender: {
            const DataUnitID pose(static_cast<unsigned int>(params.Int(Def::StaticAnim, 0)));
            npc->GetAnimationManager().ChangeToAnim(pose, 0, -1.0f, -1.0f, 1.0f, 0, 5);
            m_fPosePending = 1;
            npc->PopRunNever();
            npc->PushRunAlways();
            if (Actor* actor = npc->GetActor()) actor->DisableAnimation(true);
            break;
        }
        case kHide:
            self->Show(false);
            npc->GetCollisionSystem().SetNotCollideable(true);
            break;
        default:
            break;
    }
    if (params.Int(Def::ConstrainToGround, kDefault.constrainToGround) == 0) {
        npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, false);
        npc->GetCollisionSystem().SetNotCollideable(true);
        npc->SetOverrideMovement(true);
    }
}

void DormantBehavior::Update() {
    if (m_fRestart) Start();
    Npc* npc = Owner();
    if (!npc || !m_fPosePending) return;
    Actor* actor = npc->GetActor();
    if (actor && actor->IsAnyAnimationPending()) return;
    m_fPosePending = 0;
    if (actor) actor->DisableAnimation(true);
    npc->PopRunAlways();
    npc->PushRunNever();
}

int DormantBehavior::ProcessMessage(Param_Message* message) {
    if (!message || !message->message) return 0;
    const ParamClass params = GetParams();
    const int on = params.Int(Def::OnMessage, kDefault.onMessage);
    if (static_cast<int>(message->message->GetMsgValue() & 0xffffu) != on) return 0;
    // Already waking: the exit animation plays once, and the run request stays released once.
    if (m_fWaking) return 1;
    const DataUnitID exit(static_cast<unsigned int>(params.Int(Def::ExitDormantAnim, 0)));
    Npc* npc = Owner();
    if (static_cast<unsigned int>(exit) == 0 || !npc) {
        SendToParent(kFinished, nullptr);
        return 1;
    }
    m_fWaking = 1;
    ReleaseRunRequest(npc);
    if (Actor* actor = npc->GetActor()) actor->EnableAnimation();
    npc->GetEngineObject()->Show(true);
    npc->SetIsMovingAndAnimating(true);
    PlayAnimInit init;
    init.m_idAnim = exit;
    init.m_rStartTime = 0.0f;
    init.m_fWatchChannel = 1;
    AddChildBehavior(Id::kPlayAnim, kWholeBody, &init);
    return 1;
}

int DormantBehavior::InternalMessage(int child, int, const BehaviorRetVal*) {
    if (child != Id::kPlayAnim) return 0;
    if (Npc* npc = Owner()) TakeRunRequest(npc);
    m_fWaking = 0;
    SendToParent(kFinished, nullptr);
    return 1;
}

void DormantBehavior::End() {
    Npc* npc = Owner();
    if (!npc) return;
    if (!m_fRestart) {
        // Woken with an exit animation still playing: its run request is released already.
        if (!m_fWaking) ReleaseRunRequest(npc);
        npc->PopDetectNever();
    }
    m_fWaking = 0;
    if (Actor* actor = npc->GetActor()) actor->EnableAnimation();
    npc->GetEngineObject()->Show(true);
    npc->GetCollisionSystem().SetNotCollideable(false);
    npc->SetIsMovingAndAnimating(true);
    if (GetParams().Int(Def::ConstrainToGround, kDefault.constrainToGround) == 0) {
        npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, true);
        npc->SetOverrideMovement(false);
    }
}

void DormantBehavior::Push() {
    Npc* npc = Owner();
    if (!npc || m_fRestart) return;
    if (!m_fWaking) ReleaseRunRequest(npc);
    npc->PopDetectNever();
    m_fWaking = 0;
}

void DormantBehavior::Pop() {
    ClearChildren();
    Start();
}

int DormantBehavior::Save(DataResource*) { return 1; }

int DormantBehavior::Load(Object* owner, DataResource*) {
    Npc* npc = Npc::Get(owner);
    if (!npc && m_pManager) npc = Owner();
    if (npc) {
        Object* self = npc->GetEngineObject();
        if (self->RunState() == Object::kRunNever) npc->PopRunNever();
        if (self->RunState() == Object::kRunAlways) npc->PopRunAlways();
        if (self->DetectState() == Object::kDetectNever) npc->PopDetectNever();
    }
    m_fRestart = 1;
    return 1;
}
