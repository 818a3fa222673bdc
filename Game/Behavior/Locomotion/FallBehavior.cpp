#include "Game/Behavior/Locomotion/FallBehavior.h"

#include "Game/Behavior/NpcBehaviorManager.h"

void FallBehavior::Start() { AddChildBehavior(NpcBehaviorManager::kSimpleFall, kWholeBody, nullptr); }

int FallBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (child != NpcBehaviorManager::kSimpleFall || message != kFinished) return 0;
    SendToParent(kFinished, nullptr);
    return 1;
}
