// MovieDataBase: the cache of movies (data type 8). This least form plays nothing; the movie work
// builds playback on it.
#pragma once

#include "Engine/Data/DataCache.h"

class MovieDataBase : public DataCache {
public:
    MovieDataBase() : DataCache(0, eDataTypeVideo) {}
    // Advances the playing movie once a frame.
    void Update() {}
};

extern MovieDataBase g_Moviedb;
