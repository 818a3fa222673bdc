// The frame's update of the objects: the animation times and events of the actors, the run and
// detect passes, the animation, the children's frames, the post-frame runs and the destroy queue,
// with the collision caches, the playing sequences and the frame's rendered resources around them.
// The object manager (Engine/World/ObjectManager.h) keeps the lists in World; the update reaches
// the areas above it, so it is defined here, with the frame.
#include "Engine/World/ObjectManager.h"

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/EngineCounters.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Sequence/SequenceDataBase.h"
#include "Engine/World/ChildrenList.h"
#include "Engine/World/Object.h"

int ObjectManager::UpdateObjects() {
    ServiceTrace::Record("ObjectManager::UpdateObjects");
    RenderedResource::FreeUnusedResources();
    g_GameState.SetUpdatingObjects(true);
    g_EngineStats.m_iObjectUpdate[3] = 0;  // pairs tested for collision this frame
    g_pCollide->ClearCollideHash();
    g_Sequencedb.Update();

    for (int i = m_Animate.Count() - 1; i >= 0; --i) {
        Object* object = m_Animate[i];
        if (!object || !object->GetActor()) {
            m_Animate.Remove(i);
            // The entries behind it moved up one place: their actors follow.
            for (int k = i; k < m_Animate.Count(); ++k)
                if (m_Animate[k] && m_Animate[k]->GetActor())
                    m_Animate[k]->GetActor()->SetAnimateListIndex(k + 1);
            continue;
        }
        object->UpdateAnimationTimes();
    }
    for (int i = m_Animate.Count() - 1; i >= 0; i = (i < m_Animate.Count() ? i : m_Animate.Count()) - 1)
        if (Actor* actor = m_Animate[i]->GetActor()) actor->ProcessEvents();
    Actor::FreeUnusedSkins();

    unsigned int stamp = static_cast<unsigned int>(g_GameState.IncrementUniqueNumber());
    WalkRunList(m_RunAlways, true, true, stamp);
    g_EngineStats.m_iObjectUpdate[2] = m_RunVisible.Count();
    WalkRunList(m_RunVisible, false, true, stamp);

    for (int i = m_Animate.Count() - 1; i >= 0; i = (i < m_Animate.Count() ? i : m_Animate.Count()) - 1)
        m_Animate[i]->Animate();
    for (int i = m_Animate.Count() - 1; i >= 0; i = (i < m_Animate.Count() ? i : m_Animate.Count()) - 1)
        m_Animate[i]->AnimateAttachedObjects();

    stamp = static_cast<unsigned int>(g_GameState.IncrementUniqueNumber());
    WalkRunList(m_DetectAlways, true, false, stamp);
    WalkRunList(m_DetectVisible, false, false, stamp);

    g_pCollide->ClearCollideSweepCache();

    for (ChildrenListNode* node = m_pFirstChildList; node;) {
        ChildrenListNode* next = node->m_pNext;
        if (!node->UpdateChildrenFrames()) ReleaseChildList(node);
        node = next;
    }

    RunCamera();

    if (m_PostFrameRun.Count() > 0) {
        for (int i = m_PostFrameRun.Count() - 1; i >= 0;
             i = (i < m_PostFrameRun.Count() ? i : m_PostFrameRun.Count()) - 1)
            if (!m_PostFrameRun[i]->IsDestroyed()) m_PostFrameRun[i]->PostRun();
        m_PostFrameRun.Clear();
    }

    for (int i = m_TransformedNodes.Count() - 1; i >= 1; --i) {
        Object* object = m_TransformedNodes[i];
        if (!object) continue;
        unsigned int* block = object->GetTransformedNodes();
        // Words 0 to the stamp, never past the block's end.
        int last = object->GetTransformedNodeStamp();
        if (last >= object->GetTransformedNodeWords()) last = object->GetTransformedNodeWords() - 1;
        for (int w = 0; block && w <= last; ++w) block[w] = 0;
        object->SetTransformedSlot(0);
    }
    while (m_TransformedNodes.Count() > 1) m_TransformedNodes.RemoveLast();

    DestroyQueuedObjects();
    g_GameState.SetUpdatingObjects(false);
    return 0;
}

void ObjectManager::AnimateAllActors() {
    int index = 0;
    while (Object* object = GetNextObjectInLevel(index))
        if (Actor* actor = object->GetActor()) actor->AnimateCharacter(false);
}
