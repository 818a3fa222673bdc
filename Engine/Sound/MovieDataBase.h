// MovieDataBase: the cache of movies (data type 8). It plays nothing.
#pragma once

#include "Engine/Data/DataCache.h"

class MovieDataBase : public DataCache {
public:
    MovieDataBase();
    // Advances the playing movie once a frame.
    void Update();
};

extern MovieDataBase g_Moviedb;
