#include "Engine/Sound/Movie.h"

#include <cstdlib>

const uint32_t Movie::s_mpFrameRate[4] = {30, 25, 20, 10};
const uint32_t Movie::s_mpRateTimes[4] = {1, 40, 50, 100};

DataUnitHeap<MoviePS2, kMovieRecordsPerChunk>& g_MovieHeap() {
    static DataUnitHeap<MoviePS2, kMovieRecordsPerChunk> heap;
    return heap;
}

void Movie::SetFade(float time, const PackedColor& colour) {
    m_fFadeTime = time;
    m_fFadeRemaining = time;
    m_FadeColor = colour;
}

bool Movie::SetCallback(Callback callback, void* data) {
    if (IsInvalid()) return false;
    m_pCallback = callback;
    m_pCallbackData = data;
    return true;
}

MoviePS2::MoviePS2(DataUnitID id, bool initialise) : Movie(id, initialise) {}

MoviePS2::~MoviePS2() {
    for (RingRecord& r : m_aRing) delete[] r.data;
    if (m_ppPictureRows) {
        const uint32_t rows = m_pHeader ? m_pHeader->height / 16 : 0;
        for (uint32_t i = 0; i < rows; ++i) delete[] m_ppPictureRows[i];
        delete[] m_ppPictureRows;
    }
    std::free(m_pHeader);
}

unsigned int MoviePS2::GetMemoryUsage() const {
    unsigned int bytes = sizeof(MoviePS2);
    if (m_pHeader) bytes += static_cast<unsigned int>(sizeof(Header) + 4 * m_pHeader->pictureCount);
    for (const RingRecord& r : m_aRing) bytes += r.size;
    return bytes;
}

// Reading and playing a movie's pictures comes with the movie player; until then a movie unit
// is refused when it is asked to load, and its cache reports it invalid.
int MoviePS2::Load() { return -1; }
