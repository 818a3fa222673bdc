// MovieDataBase: the cache of movies (data type 8). It holds at most one current movie, updates it
// once a frame (the engine's movie step) and frees it when it has finished.
#pragma once

#include "Engine/Data/DataCache.h"

class Movie;

class MovieDataBase : public DataCache {
public:
    explicit MovieDataBase(unsigned int limit = 0);
    ~MovieDataBase() override;

    // The movie unit of `id`, referenced, loading started, and now the current movie; null while a
    // movie is current or when the unit number (the low 16 bits) is 0. The first call initialises
    // the image decoder.
    virtual Movie* GetMovieFromId(int id);
    virtual bool IsMoviePlaying();
    // Stops the current movie when it may be skipped.
    virtual void SkipMovie();

    // Advances the current movie; drops it (flushing the cache) once it has finished.
    void Update();

    Movie* GetCurrentMovie() const { return m_pCurrentMovie; }
    // Back to no movie and an uninitialised decoder, the cache emptied (between tests).
    void Reset();

private:
    Movie* m_pCurrentMovie = nullptr;
    int m_iIpuInitialised = 0;
};

extern MovieDataBase g_Moviedb;
extern MovieDataBase* g_pMoviedb;
