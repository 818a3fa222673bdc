// AnimDataBase: the cache of animations (g_Animdb), a data cache of type 4. No animation unit is
// made until animation is built; the cache is there so that the level's release, the developer
// menu and the statistics reach it.
#pragma once

#include "Engine/Data/DataCache.h"

class AnimDataBase : public DataCache {
public:
    static constexpr unsigned int kDefaultMemoryLimit = 2404352;

    explicit AnimDataBase(unsigned int limit) : DataCache(limit, eDataTypeAnimation) {}
};

extern AnimDataBase g_Animdb;
