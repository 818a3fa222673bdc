#include "Engine/Sound/MovieDataBase.h"

#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Sound/Movie.h"

MovieDataBase g_Moviedb;

// The heap is built first, so that it outlives the cache.
MovieDataBase::MovieDataBase() : DataCache((g_MovieHeap(), 0), eDataTypeVideo) {
    RegisterDataUnitClass(eDataTypeVideo,
                          MakeDataUnitClass<MoviePS2, kMovieRecordsPerChunk, &g_MovieHeap, true>());
}

// No movie plays yet.
void MovieDataBase::Update() { ServiceTrace::Record("MovieDataBase::Update"); }
