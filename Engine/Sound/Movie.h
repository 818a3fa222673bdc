// Movie: the movie unit (data type 8), and MoviePS2, the console's movie, which streams its
// pictures to the image processing unit. The records come from g_MovieHeap, five to a chunk.
#pragma once

#include <cstdint>

#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Math/PackedColor.h"

class Texture;

enum EMovieRate : uint32_t { eMovieRateFull = 0, eMovieRate25 = 1, eMovieRate20 = 2, eMovieRate10 = 3 };
enum EMovieCallbackCode : uint32_t { eMovieOneSecondLeft = 0, eMovieFinished = 1 };

struct MovieTextures {
    uint32_t m_dwColumns;
    uint32_t m_dwRows;
    Texture** m_ppTextures;  // column-major: column c, row r at c * rows + r
};

class Movie : public DataUnit {
public:
    using Callback = void (*)(void*, EMovieCallbackCode);

    static constexpr uint32_t kSkippable = 0x1;
    static constexpr uint32_t kStarted = 0x2;
    static constexpr uint32_t kStopBeforeFirst = 0x4;
    static constexpr uint32_t kOneSecondDue = 0x8;
    static constexpr uint32_t kFadingOut = 0x10;

    static const uint32_t s_mpFrameRate[4];
    static const uint32_t s_mpRateTimes[4];

    Movie(DataUnitID id, bool initialise) : DataUnit(id, initialise) {}

    EDataType GetType() const override { return eDataTypeVideo; }

    void SetSkippable() { m_dwFlags |= kSkippable; }
    bool IsSkippable() const { return (m_dwFlags & kSkippable) != 0; }
    void SetFade(float time, const PackedColor& colour);
    // False for an invalid unit.
    bool SetCallback(Callback callback, void* data);

    uint32_t GetMovieFlags() const { return m_dwFlags; }
    float GetFadeTime() const { return m_fFadeTime; }

protected:
    uint32_t m_dwSkip = 0;
    uint32_t m_dwNextPicture = 0;
    int32_t m_iSoundtrackHandle = 0;
    uint32_t m_dwFlags = 0;
    uint32_t m_dwNextPictureTime = 0;
    EMovieRate m_eRate = eMovieRateFull;
    DataUnitID m_SoundtrackID = 0;
    Callback m_pCallback = nullptr;
    void* m_pCallbackData = nullptr;
    PackedColor m_FadeColor;
    float m_fFadeRemaining = 0.0f;
    float m_fFadeTime = 0.0f;
};

class MoviePS2 : public Movie {
public:
    static constexpr unsigned int kHeaderResourceType = 0x342;
    static constexpr unsigned int kStreamResourceType = 0x343;
    static constexpr int kRingSize = 6;

    // The header as kept: the stored frame rate and b fields swap places.
    struct Header {
        uint32_t a;
        uint32_t b;
        uint32_t frameRate;
        uint32_t width;
        uint32_t height;
        uint32_t pictureCount;
        uint32_t offsets[1];  // pictureCount + 1 of them
    };
    struct RingRecord {
        uint8_t* data;
        uint32_t size;
        uint32_t pictures;
        uint32_t ready;
    };

    MoviePS2(DataUnitID id, bool initialise);
    ~MoviePS2() override;

    unsigned int GetMemoryUsage() const override;
    int Load() override;

protected:  // the playing state, which the movie player drives
    int32_t m_iHeaderLoaded = 0;
    int32_t m_iPictureRing = -1;
    int32_t m_iDMARing = -1;
    int32_t m_iStreamRing = -1;
    uint32_t m_dwPicturesRemaining = 0;
    Header* m_pHeader = nullptr;
    RingRecord m_aRing[kRingSize] = {};
    uint8_t** m_ppPictureRows = nullptr;
    uint32_t m_dwRowBytes = 0;
    MovieTextures* m_pTextures = nullptr;
};

constexpr int kMovieRecordsPerChunk = 5;
DataUnitHeap<MoviePS2, kMovieRecordsPerChunk>& g_MovieHeap();
