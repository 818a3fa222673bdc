// Which objects may have changed their world bounds lately: each move, template or model change
// appends the object. Indexes over objects' boxes read the entries since they last looked, so a
// still object costs them nothing and a moved one is placed again. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class Object;

class ObjectBoundsLog {
public:
    static void Note(const Object* object) {
        if (s_uCount == kCapacity) {
            // A reader that last looked before this point must look at all its objects again.
            s_uCount = 0;
            ++s_uEpoch;
        }
        s_Entries[s_uCount++] = object;
    }
    static uint32_t Epoch() { return s_uEpoch; }
    static size_t Count() { return s_uCount; }
    static const Object* At(size_t i) { return s_Entries[i]; }

private:
    // Fixed storage: noting a move never allocates.
    static constexpr size_t kCapacity = 4096;
    static inline const Object* s_Entries[kCapacity] = {};
    static inline size_t s_uCount = 0;
    static inline uint32_t s_uEpoch = 1;
};
