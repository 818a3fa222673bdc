// The object manager's list of the visible objects whose actors are animated this frame: each
// actor holds its place in it.
#include "Engine/Anim/Actor.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/WorldErrors.h"

namespace {

// Emptied entry by entry, as the manager's other lists are: the block is kept for the next frame.
template <class L>
void Empty(L& list) {
    while (list.Count() > 0) list.RemoveLast();
}

}  // namespace

void ObjectManager::AddToAnimateList(Object* object) {
    Actor* actor = object->GetActor();
    if (!actor || !object->IsVisible() || actor->GetAnimateListIndex() != 0) return;
    actor->SetAnimateListIndex(m_Animate.Add(object) + 1);
}

void ObjectManager::RemoveFromAnimationList(int index) {
    if (index < 1 || index > m_Animate.Count()) return;
    Object* object = m_Animate[index - 1];
    Actor* actor = object ? object->GetActor() : nullptr;
    if (!actor || actor->GetAnimateListIndex() != index) {
        WorldError("Trying to remove invalid animation index from list");
        return;
    }
    m_Animate.RemoveSwapLast(index - 1);
    if (index - 1 < m_Animate.Count())
        if (Actor* moved = m_Animate[index - 1]->GetActor()) moved->SetAnimateListIndex(index);
}

void ObjectManager::ClearVisibleLists() {
    ServiceTrace::Record("ObjectManager::ClearVisibleLists");
    for (Object* o : m_RunVisible) o->SetRunIndex(0);
    Empty(m_RunVisible);
    for (Object* o : m_DetectVisible) o->SetDetectIndex(0);
    Empty(m_DetectVisible);
    for (Object* o : m_Animate)
        if (o && o->GetActor()) o->GetActor()->SetAnimateListIndex(0);
    Empty(m_Animate);
}

void ObjectManager::FreeAnimationLists() {
    m_Animate.Clear();
    Actor::FreeSkinListMemory();
}
