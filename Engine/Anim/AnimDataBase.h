// AnimDataBase: the cache of animation units, with the queries game code plans movement with
// (length, total root translation, root velocity) without playing an animation.
#pragma once

#include "Engine/Anim/Animation.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Math/VECTOR3D.h"

constexpr int kAnimationsPerChunk = 64;
DataUnitHeap<Animation, kAnimationsPerChunk>& g_AnimHeap();

class AnimDataBase : public DataCache {
public:
    static constexpr unsigned int kDefaultMemoryLimit = 0x24B000;

    explicit AnimDataBase(unsigned int memoryLimit);
    ~AnimDataBase() override;

    // The unit with a reference for the caller, without waiting for its load; null when none.
    virtual Animation* GetAnimFromId(DataUnitID id);
    virtual float AnimLength(DataUnitID id);
    virtual VECTOR3D MaxTranslate(DataUnitID id);
    virtual VECTOR3D AnimRootNodeVelocity(DataUnitID id);

    int GetMemoryUsage() const { return DataCache::GetMemoryUsage(); }

private:
    // The unit once loaded (waiting, with the stall report), or null when it is not valid.
    Animation* GetLoaded(DataUnitID id, const char* what);
};

extern AnimDataBase g_Animdb;
extern AnimDataBase* g_pAnimdb;
