// Movie: the movie unit (data type 8), and MoviePS2, the console's movie, which streams its
// pictures from the disc into a ring of six records, feeds them through DMA channel 4 to the image
// decoder, reads each decoded picture back through channel 3 into rows of RGB32 macroblocks and
// shows it centred on the screen or in a grid of 16 x 16 textures that objects draw. A sound of the
// sound database plays alongside. The records come from g_MovieHeap, five to a chunk.
#pragma once

#include <cstdint>

#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Math/PackedColor.h"

class DataResource;
class Texture;
struct sceIpuRGB32;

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

    // False for an invalid unit. The soundtrack (0 = none) starts with the first picture.
    virtual bool Start(EMovieRate rate, DataUnitID soundtrack) = 0;
    virtual void SetSkippable() { m_dwFlags |= kSkippable; }
    virtual bool IsSkippable() const { return (m_dwFlags & kSkippable) != 0; }
    virtual void SetFade(float time, const PackedColor& colour);
    virtual void Stop() = 0;
    // The movie's macroblock textures for a caller that draws it; false for an invalid unit.
    virtual bool GetTextures(MovieTextures* textures) = 0;
    virtual void ReleaseTextures(MovieTextures* textures) = 0;
    // False for an invalid unit.
    virtual bool SetCallback(Callback callback, void* data);
    // One step of playback; false once the movie has finished.
    virtual bool Update() = 0;

    uint32_t GetMovieFlags() const { return m_dwFlags; }
    float GetFadeTime() const { return m_fFadeTime; }

protected:
    void Notify(EMovieCallbackCode code) {
        if (m_pCallback) m_pCallback(m_pCallbackData, code);
    }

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
    static constexpr uint32_t kGroupBytes = 0x20000;  // a ring record's pictures start within this
    static constexpr uint32_t kMaxSide = 1024;        // the format's widest and highest picture
    static constexpr uint32_t kMacroblockBytes = 1024;
    static constexpr uint32_t kReadPiece = 0xFFC00;  // channel 3 moves a row in pieces of at most this
    // Frees the picture rows of movies gone since the last call. A movie ended from its own update
    // (its end callback releasing it) goes before the frame that drew its last picture is sent, and
    // that frame's chain still refers to the rows: they are kept until the next frame's update.
    static void FreeRetiredPictureRows();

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
    bool Start(EMovieRate rate, DataUnitID soundtrack) override;
    void Stop() override;
    bool GetTextures(MovieTextures* textures) override;
    void ReleaseTextures(MovieTextures* textures) override;
    bool Update() override;

    // Completion handlers of the header and of each stream request.
    bool Load_Header(DataResource& r);
    bool Load_Stream(DataResource& r);

    // Test views.
    const Header* GetHeader() const { return m_pHeader; }
    uint32_t GetPicturesRemaining() const { return m_dwPicturesRemaining; }
    uint32_t GetRowBytes() const { return m_dwRowBytes; }
    uint8_t* const* GetPictureRows() const { return m_ppPictureRows; }
    const RingRecord& GetRing(int i) const { return m_aRing[i]; }
    int GetPictureRing() const { return m_iPictureRing; }
    int32_t GetSoundtrackHandle() const { return m_iSoundtrackHandle; }
    uint32_t GetPicturesShown() const { return m_dwPicturesShown; }

private:
    // True when a request is on its way (false: everything was requested, or the loader refused
    // the request; the record is then ready without data).
    bool AdvanceStreamBuffer();
    // False when the record came without data: the movie ends.
    bool AdvanceDMABuffer();
    void AdvancePictureBuffer();
    // False when the picture does not decode as the header says (a damaged stream).
    bool DecodePicture();
    void DMARender(sceIpuRGB32** rows, unsigned int width, unsigned int height);
    void CreateTextures(MovieTextures* textures);
    void WaitForHeader() const;
    // The rest of the movie is dropped: it ends with the current picture.
    void Abandon(const char* why);
    bool EndOfMovie();
    bool FadeStep();
    void HoldScreen(bool hold);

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
    // Beyond the console's record: whether the image decoder was reset after the end, how many
    // pictures were shown (for tests and the reports), and whether the renderer is told to leave
    // the screen's picture standing (and whether it erased it before).
    bool m_bUnitReset = false;
    uint32_t m_dwPicturesShown = 0;
    bool m_bHoldingScreen = false;
    bool m_bErasedBefore = true;
};

constexpr int kMovieRecordsPerChunk = 5;
DataUnitHeap<MoviePS2, kMovieRecordsPerChunk>& g_MovieHeap();
