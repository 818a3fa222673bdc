// ClothObject: cloth simulated on a character. Only the level's release reaches it yet: it frees
// the cloth memory heaps, which hold nothing until cloth is simulated.
#pragma once

class ClothObject {
public:
    virtual ~ClothObject() = default;
    static void CleanupMemoryHeaps();
};
