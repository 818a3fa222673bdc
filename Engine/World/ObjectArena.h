// ObjectArena: the game-side objects made while a level's objects are made come from large shared
// blocks, carved one after another, instead of one locked heap allocation each. Each carved piece
// names its block; a block goes back to the heap once every piece carved from it was deleted and
// the arena has moved past it, so an object deleted mid-level, a level unloaded, or a reload all
// give the memory back as the heap's own blocks would. Pieces are never reused within a block.
#pragma once

#include <cstddef>

namespace objectarena {

// While one lives on a thread, that thread's game-side objects are carved from the arena.
// Scopes nest; the outermost one's end lets the arena's current block go once it is empty.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// `size` bytes for a game-side object: carved when a scope is open on this thread, else from the
// heap (the program's operator new). Never null.
void* Allocate(size_t size);
// Gives back what Allocate returned (null is ignored).
void Release(void* pointer);

// Blocks taken from the heap and not yet given back, in all threads.
int BlocksHeld();

}  // namespace objectarena
