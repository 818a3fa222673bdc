#include "Game/Behavior/PlayAnimBehavior.h"

#include "Engine/Anim/Actor.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/BehaviorManager.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"

Npc* PlayAnimBehavior::NpcOf(const BehaviorManager* manager) {
    return manager ? Npc::Get(manager->GetOwner()) : nullptr;
}

void PlayAnimBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<PlayAnimInit*>(init);
    if (Npc* npc = NpcOf(m_pManager))
        npc->GetAnimationManager().ChangeToAnim(r->m_idAnim, r->m_iChannel, r->m_rTransTime, r->m_rStartTime,
                                                r->m_rSpeed, r->m_eFlags, r->m_ePriority);
    m_idAnim = r->m_idAnim;
    m_iChannel = r->m_iChannel;
    m_fHold = r->m_fHold;
    m_fWatchChannel = r->m_fWatchChannel;
}

void PlayAnimBehavior::Finish() {
    MarkForDeletion();
    SendToParent(kFinished, nullptr);
}

void PlayAnimBehavior::Update() {
    if (m_fHold || (m_iChannel == 0 && !m_fWatchChannel)) return;
    Npc* npc = NpcOf(m_pManager);
    Actor* actor = npc ? npc->GetActor() : nullptr;
    if (actor && actor->IsAnimDone(m_iChannel)) Finish();
}

int PlayAnimBehavior::ProcessMessage(Param_Message* message) {
    if ((message->message->GetMsgValue() & 0xffffu) != static_cast<unsigned int>(Npc::kMsgNotice) ||
        message->size < 16)
        return 0;
    if (static_cast<Npc::Notice*>(message->message)->subCode != Npc::kNoticeAnimDone) return 0;
    Finish();
    return 1;
}

int PlayAnimBehavior::Save(DataResource* r) {
    r->Write(m_iChannel);
    r->Write(static_cast<int>(static_cast<unsigned int>(m_idAnim)));
    r->Write(m_fWatchChannel);
    r->Write(m_fHold);
    return 0;
}

int PlayAnimBehavior::Load(Object*, DataResource* r) {
    int anim = 0;
    r->Read(&m_iChannel);
    r->Read(&anim);
    r->Read(&m_fWatchChannel);
    r->Read(&m_fHold);
    m_idAnim = DataUnitID(static_cast<unsigned int>(anim));
    return 0;
}
