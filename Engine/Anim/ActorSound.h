// ActorSound: plays the sound events of an actor's animations and remembers which of its sounds
// may still play, so that sounds of one animation (a walk's footsteps) fade out when events start
// coming from another. It also picks sounds from an animation's list at random without repeating
// the previous pick. The actor makes it on its first sound event and owns it.
#pragma once

#include <cstdint>

#include "Shared/ChunkHeap.h"
#include "Shared/DataTypes.h"
#include "Shared/LinkedList.h"

class Object;

// RandomIntNoRepeat: the index picked last, -1 for none.
struct RandomIntNoRepeat {
    int32_t last = -1;
};

class ActorSound {
public:
    struct PlayingSound : DoubleLinkNode {
        int32_t handle = 0;
    };
    // Nodes of all actors; they go back to the free list, never to the allocator.
    using NodeHeap = ChunkHeap<PlayingSound, 64>;
    static NodeHeap& sm_SoundHeap();

    ActorSound() = default;
    ~ActorSound();

    void PlaySound(DataUnitID sound, DataUnitID animation, Object* object);
    DataUnitID PickRandomSound(DataUnitID* list, int count);
    void CleanUp();

    int NumPlaying() const;
    int GetLastPick() const { return m_LastPick.last; }

private:
    void Unlink(PlayingSound* node);

    PlayingSound* m_pPlaying = nullptr;
    DataUnitID m_Animation = 0;
    DataUnitID* m_pSoundList = nullptr;
    int32_t m_iSoundCount = 0;
    RandomIntNoRepeat m_LastPick;
};
