// LightingCache: the cache of vertex lighting (g_Lighting), a data cache of type 9. No lighting
// unit is made until lighting is built; the cache is there so that the level's release and the
// statistics reach it.
#pragma once

#include "Engine/Data/DataCache.h"

class LightingCache : public DataCache {
public:
    static constexpr unsigned int kDefaultMemoryLimit = 1048576;
    // The developer menu never sets the limit below this.
    static constexpr unsigned int kMinimumMemoryLimit = 262144;

    LightingCache() : DataCache(kDefaultMemoryLimit, eDataTypeLighting) {}
};

extern LightingCache g_Lighting;
