#include "Engine/Sound/MovieDataBase.h"

#include <cstdio>

#include "ConsoleSdk/Ipu/Ipu.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Sound/Movie.h"

MovieDataBase g_Moviedb;
MovieDataBase* g_pMoviedb = &g_Moviedb;

// The heap is built first, so that it outlives the cache.
MovieDataBase::MovieDataBase(unsigned int limit) : DataCache((g_MovieHeap(), limit), eDataTypeVideo) {
    RegisterDataUnitClass(eDataTypeVideo,
                          MakeDataUnitClass<MoviePS2, kMovieRecordsPerChunk, &g_MovieHeap, true>());
}

MovieDataBase::~MovieDataBase() = default;

Movie* MovieDataBase::GetMovieFromId(int id) {
    if (!m_iIpuInitialised) {
        std::printf("Initializing IPU library...\n");
        sceIpuInit();
        m_iIpuInitialised = 1;
    }
    if (m_pCurrentMovie || (id & 0xFFFF) == 0) return nullptr;
    DataUnitRetrievalInfo info{DataUnitID(static_cast<uint32_t>(id)), eDataTypeVideo, 1, 0};
    m_pCurrentMovie = static_cast<Movie*>(GetByID(info));
    return m_pCurrentMovie;
}

bool MovieDataBase::IsMoviePlaying() { return m_pCurrentMovie != nullptr; }

void MovieDataBase::SkipMovie() {
    if (m_pCurrentMovie && m_pCurrentMovie->IsSkippable()) m_pCurrentMovie->Stop();
}

void MovieDataBase::Update() {
    ServiceTrace::Record("MovieDataBase::Update");
    MoviePS2::FreeRetiredPictureRows();
    if (!m_pCurrentMovie || m_pCurrentMovie->IsPending()) return;
    if (m_pCurrentMovie->Update()) return;
    m_pCurrentMovie = nullptr;
    FlushAll(true, 0);
}

void MovieDataBase::Reset() {
    m_pCurrentMovie = nullptr;
    m_iIpuInitialised = 0;
    FlushAll(true, 0);
    MoviePS2::FreeRetiredPictureRows();
}
