#include "Game/Behavior/RootIdleBehavior.h"

#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Npc/Npc.h"

void RootIdleBehavior::Start() {
    if (Npc* npc = PlayAnimBehavior::NpcOf(m_pManager)) npc->PushDetectNever();
    AddChildBehavior(NpcBehaviorManager::kIdle, kWholeBody, nullptr);
}

void RootIdleBehavior::End() {
    if (Npc* npc = PlayAnimBehavior::NpcOf(m_pManager)) npc->PopDetectNever();
}

void RootIdleBehavior::Push() {
    if (Npc* npc = PlayAnimBehavior::NpcOf(m_pManager)) npc->PopDetectNever();
}

void RootIdleBehavior::Pop() {
    if (Npc* npc = PlayAnimBehavior::NpcOf(m_pManager)) {
        npc->GetMovementSystem().Stop();
        npc->PushDetectNever();
    }
}

int RootIdleBehavior::Load(Object*, DataResource*) {
    // The NPC's own record brings its detect requests back; only the unsaved Idle is made again.
    AddChildBehavior(NpcBehaviorManager::kIdle, kWholeBody, nullptr);
    return 1;
}
