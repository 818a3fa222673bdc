#include "Game/Behavior/BeckonBehavior.h"

#include "Game/Behavior/Combat/CombatRecords.h"
#include "Game/Behavior/NpcBehaviorManager.h"

void BeckonBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<BeckonInit*>(init);
    LookAtInit look;
    if (r) look.object = r->m_olTarget;
    look.flags = 1;
    AddChildBehavior(NpcBehaviorManager::kLookAt, kWholeBody, &look);
    AddChildBehavior(NpcBehaviorManager::kIdle, kWholeBody, nullptr);
}

int BeckonBehavior::InternalMessage(int child, int message, const BehaviorRetVal* result) {
    if (child == NpcBehaviorManager::kIdle && (message == kFinished || message == kEngaged))
        SendToParent(message, result);
    return 1;
}
