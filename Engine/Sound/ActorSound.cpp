#include "Engine/Anim/ActorSound.h"

#include <cstdlib>

#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Core/RandomStream.h"

ActorSound::NodeHeap& ActorSound::sm_SoundHeap() {
    static NodeHeap heap;
    return heap;
}

ActorSound::~ActorSound() {
    while (m_pPlaying) Unlink(m_pPlaying);
}

void ActorSound::Unlink(PlayingSound* node) {
    if (m_pPlaying == node) m_pPlaying = static_cast<PlayingSound*>(node->next);
    node->Unlink();
    sm_SoundHeap().Free(node);
}

int ActorSound::NumPlaying() const {
    int n = 0;
    for (const DoubleLinkNode* p = m_pPlaying; p; p = p->next) ++n;
    return n;
}

void ActorSound::PlaySound(DataUnitID sound, DataUnitID animation, Object* object) {
    if (animation != m_Animation) {
        // Sounds of the animation being left fade out, so they do not overlap the next one's.
        while (m_pPlaying) {
            g_pSounddb->PSound_Stop(m_pPlaying->handle, 1.0f);
            Unlink(m_pPlaying);
        }
        m_Animation = animation;
    }
    CleanUp();
    if (sound == 0) return;
    const int handle = g_pSounddb->Play(sound, object, 0, 0.0f);
    if (handle == 0) return;
    PlayingSound* node = sm_SoundHeap().Allocate();
    node->InitLinks();
    node->handle = handle;
    if (m_pPlaying) {
        node->next = m_pPlaying;
        m_pPlaying->prev = node;
    }
    m_pPlaying = node;
}

void ActorSound::CleanUp() {
    for (PlayingSound* p = m_pPlaying; p;) {
        auto* next = static_cast<PlayingSound*>(p->next);
        if (!g_pSounddb->PSound_IsPlaying(p->handle)) Unlink(p);
        p = next;
    }
}

DataUnitID ActorSound::PickRandomSound(DataUnitID* list, int count) {
    if (list != m_pSoundList) {
        m_pSoundList = list;
        m_LastPick.last = -1;
    }
    m_iSoundCount = count;
    if (!list || count == 0) return 0;
    const int previous = m_LastPick.last;
    int pick = PresentationRand() % count;
    if (pick == previous && count > 1) {
        pick = PresentationRand() % (count - 1);
        if (pick >= previous) ++pick;
    }
    m_LastPick.last = pick;
    return g_pSounddb->ChooseDataUnit(list, count, pick, previous);
}
