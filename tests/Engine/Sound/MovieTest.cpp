// Movies written by the movie tool's encoder into a database of the test's own, loaded through the
// real loader, decoded by the image decoder stand-in and played by the movie database under a
// clock of the test's: pictures, timing, the callbacks, stopping, the textures, and damaged movies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ConsoleSdk/Iop/IopResourceServer.h"
#include "ConsoleSdk/KernelHost.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Sound/Movie.h"
#include "Engine/Sound/MovieDataBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/Texture.h"
#include "tools/lib/DatabaseWriter.h"
#include "tools/lib/MovieWriter.h"

namespace {
namespace movietest_cpp {

constexpr DatabaseID kDb = 0x26;
constexpr int Id(uint16_t unit) { return static_cast<int>((static_cast<uint32_t>(kDb) << 16) | unit); }

unsigned int g_uiNow = 1000;
unsigned int FakeClock() { return g_uiNow; }

// A picture of one colour with a lighter square whose place tells the picture's number.
tools::Image Picture(int width, int height, int index) {
    tools::Image p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* c = p.At(x, y);
            const bool mark =
                x / 16 == index % (width / 16) && y / 16 == (index / (width / 16)) % (height / 16);
            c[0] = uint8_t(mark ? 230 : 40 + (index * 37) % 160);
            c[1] = uint8_t(mark ? 230 : 90);
            c[2] = uint8_t(mark ? 230 : 200 - (index * 23) % 150);
            c[3] = 255;
        }
    return p;
}

// Noise that makes pictures of a chosen size in bytes.
tools::Image Noise(int width, int height, uint32_t seed, int amplitude) {
    tools::Image p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * height * 4);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(128 - amplitude, 127 + amplitude);
    for (size_t i = 0; i < p.rgba.size(); ++i) p.rgba[i] = uint8_t(i % 4 == 3 ? 255 : d(rng));
    return p;
}

struct Calls {
    int oneSecond = 0, finished = 0;
    std::vector<uint32_t> oneSecondAt;  // pictures shown when code 0 came
    MoviePS2* movie = nullptr;
    MovieTextures* textures = nullptr;
    uint32_t shownAtEnd = 0;
};
void Record(void* data, EMovieCallbackCode code) {
    auto* c = static_cast<Calls*>(data);
    if (code == eMovieOneSecondLeft) {
        ++c->oneSecond;
        c->oneSecondAt.push_back(c->movie ? c->movie->GetPicturesShown() : 0);
    }
    if (code == eMovieFinished) {
        // As a player does: the textures and the reference go back before the movie is freed.
        ++c->finished;
        c->shownAtEnd = c->movie->GetPicturesShown();
        if (c->textures) c->movie->ReleaseTextures(c->textures);
        c->movie->Release(0);
    }
}

class MovieTest : public datatest::LoaderFixture {
protected:
    void SetUp() override {
        datatest::LoaderFixture::SetUp();
        ErrorSink::Clear();
        g_uiNow = 1000;
        SetMillisecondClock(&FakeClock);
        g_GameState.SetTimeStep(1.0f / 30.0f);
    }
    void TearDown() override {
        g_Moviedb.Reset();
        SetMillisecondClock(nullptr);
        datatest::LoaderFixture::TearDown();
    }

    // Writes the movies (unit -> resources) and loads the database.
    void Write(const std::map<uint16_t, tools::MovieUnit>& movies) {
        {
            sdk::HostMemoryScope host;
            tools::DatabaseWriter db(HostBase("Movies"), kDb);
            for (const auto& [unit, m] : movies) {
                if (!m.header.empty())
                    db.AddResource(eDataTypeVideo, unit, tools::kMovieHeaderType, m.header);
                if (!m.stream.empty())
                    db.AddResource(eDataTypeVideo, unit, tools::kMovieStreamType, m.stream);
            }
            ASSERT_TRUE(db.Write());
        }
        ASSERT_EQ(AddAndLoad("Movies"), 0);
    }
    static tools::MovieUnit Encode(const std::vector<tools::Image>& pictures, uint32_t rate = 30,
                                   int quantiser = 2) {
        sdk::HostMemoryScope host;
        tools::MovieDesc d;
        d.name = "test";
        d.frameRate = rate;
        d.quantiser = quantiser;
        tools::MovieUnit m;
        std::string error;
        EXPECT_TRUE(tools::MovieResources(d, pictures, &m, &error)) << error;
        return m;
    }
    static std::vector<tools::Image> Pictures(int n, int width = 32, int height = 32) {
        sdk::HostMemoryScope host;
        std::vector<tools::Image> v;
        for (int i = 0; i < n; ++i) v.push_back(Picture(width, height, i));
        return v;
    }

    // Fetches and starts a movie and waits for its header.
    MoviePS2* Begin(uint16_t unit, EMovieRate rate, Calls* calls) {
        auto* m = static_cast<MoviePS2*>(g_pMoviedb->GetMovieFromId(Id(unit)));
        if (!m) return nullptr;
        calls->movie = m;
        m->SetCallback(&Record, calls);
        m->Start(rate, 0);
        EXPECT_TRUE(datatest::SpinUntil([m] { return !m->IsPending(); }));
        return m;
    }
    // Frames of `step` ms until the movie is over; `each` sees the movie after every update.
    template <typename F>
    int Play(F each, unsigned int step = 33, int limit = 100000) {
        int frames = 0;
        while (g_pMoviedb->IsMoviePlaying() && frames < limit) {
            Movie* current = g_pMoviedb->GetCurrentMovie();
            g_pMoviedb->Update();
            if (g_pMoviedb->IsMoviePlaying()) each(static_cast<MoviePS2*>(current));
            g_uiNow += step;
            ++frames;
        }
        return frames;
    }
    int Play() {
        return Play([](MoviePS2*) {});
    }

    // The largest channel difference between the movie's rows and the picture.
    static int Difference(const MoviePS2* m, const tools::Image& p) {
        int worst = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const uint8_t* got =
                    m->GetPictureRows()[y / 16] + (x / 16) * 1024 + ((y % 16) * 16 + x % 16) * 4;
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(int(got[k]) - int(p.At(x, y)[k])));
            }
        return worst;
    }
};

TEST_F(MovieTest, EveryPictureReachesTheRowsInItsTurn) {
    const auto pictures = Pictures(40);
    Write({{1, Encode(pictures)}});
    Calls calls;
    MoviePS2* m = Begin(1, eMovieRateFull, &calls);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(g_pMoviedb->IsMoviePlaying());
    EXPECT_EQ(g_pMoviedb->GetMovieFromId(Id(1)), nullptr);  // one movie at a time
    uint32_t shown = 0;
    int worst = 0;
    Play([&](MoviePS2* mv) {
        if (mv->GetPicturesShown() == shown) return;
        shown = mv->GetPicturesShown();
        worst = std::max(worst, Difference(mv, pictures[shown - 1]));
    });
    EXPECT_EQ(shown, 40u);
    EXPECT_LE(worst, 6);
    EXPECT_EQ(calls.finished, 1);
    EXPECT_EQ(calls.oneSecond, 1);  // 30 pictures left: one update finds it, as the next decodes
    EXPECT_FALSE(g_pMoviedb->IsMoviePlaying());
    EXPECT_EQ(g_Moviedb.NumEntries(), 0);  // flushed
    EXPECT_TRUE(ErrorSink::Take().empty());
    // The next movie may play.
    Movie* again = g_pMoviedb->GetMovieFromId(Id(1));
    ASSERT_NE(again, nullptr);
    again->Release(0);
}

TEST_F(MovieTest, RatesAndTheirTimers) {
    struct Case {
        const char* name;
        EMovieRate rate;
        uint32_t headerRate;
        unsigned int step;
        int pictures;
        int wantOneSecond;
    };
    // Rate 3 shows a picture every 100 ms: at 30 updates a second every third decodes, and three
    // updates find exactly 10 left. Rate 0 with a header rate of 24 advances by 41 ms.
    const Case cases[] = {
        {"ten a second", eMovieRate10, 30, 33, 30, 3},
        {"header's 24", eMovieRateFull, 24, 41, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Moviedb.Reset();
        dbman.RemoveAll();
        Write({{2, Encode(Pictures(c.pictures), c.headerRate)}});
        Calls calls;
        MoviePS2* m = Begin(2, c.rate, &calls);
        ASSERT_NE(m, nullptr);
        std::vector<uint32_t> decodedAt;
        uint32_t shown = 0;
        Play(
            [&](MoviePS2* mv) {
                if (mv->GetPicturesShown() != shown) {
                    shown = mv->GetPicturesShown();
                    decodedAt.push_back(g_uiNow);
                }
            },
            c.step);
        ASSERT_EQ(shown, uint32_t(c.pictures));
        for (size_t i = 1; i < decodedAt.size(); ++i) {
            const uint32_t gap = decodedAt[i] - decodedAt[i - 1];
            if (c.rate == eMovieRate10)
                EXPECT_TRUE(gap == 99 || gap == 132) << gap;  // every third update, the timer on 100s
            else
                EXPECT_EQ(gap, 41u);
        }
        // The timer keeps to 100 ms a picture: the last comes at the first update after 2,900 ms.
        if (c.rate == eMovieRate10) {
            EXPECT_EQ(decodedAt.back() - decodedAt.front(), 2904u);
        }
        EXPECT_EQ(calls.oneSecond, c.wantOneSecond);
        EXPECT_EQ(calls.finished, 1);
    }
}

TEST_F(MovieTest, GeometryOfAFullSizeMovie) {
    // 640 x 448: 40 columns, 28 rows, rows of 40,960 bytes and 1,120 textures, column-major.
    Write({{3, Encode({Picture(640, 448, 0), Picture(640, 448, 1)}, 30, 8)}});
    Calls calls;
    MoviePS2* m = Begin(3, eMovieRateFull, &calls);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetRowBytes(), 40960u);
    MovieTextures t{};
    ASSERT_TRUE(m->GetTextures(&t));
    calls.textures = &t;
    EXPECT_EQ(t.m_dwColumns, 40u);
    EXPECT_EQ(t.m_dwRows, 28u);
    int textures = 0;
    for (uint32_t i = 0; i < 40 * 28; ++i) textures += t.m_ppTextures[i] != nullptr;
    EXPECT_EQ(textures, 1120);
    unsigned char* surface = nullptr;
    t.m_ppTextures[5 * 28 + 3]->SoftwareLock(&surface, 0);
    EXPECT_EQ(surface, m->GetPictureRows()[3] + 5 * 1024);
    t.m_ppTextures[5 * 28 + 3]->SoftwareUnlock();
    Play();
    EXPECT_EQ(calls.shownAtEnd, 2u);
    EXPECT_EQ(t.m_ppTextures, nullptr);
}

TEST_F(MovieTest, StopEndsWithTheCurrentRingRecord) {
    // Noisy pictures of about 30 KB: a few to a ring record.
    std::vector<tools::Image> pictures;
    {
        sdk::HostMemoryScope host;
        for (int i = 0; i < 40; ++i) pictures.push_back(Noise(192, 128, uint32_t(i), 90));
    }
    const tools::MovieUnit unit = Encode(pictures, 30, 2);
    // The records as the movie groups them: whole pictures starting within 128 KB of the first.
    std::vector<int> recordEnd;
    for (size_t k = 0; k < pictures.size();) {
        size_t n = k + 1;
        while (n < pictures.size() && unit.offsets[n + 1] < unit.offsets[k] + 131072) ++n;
        recordEnd.push_back(int(n));
        k = n;
    }
    ASSERT_GT(recordEnd.size(), 6u);  // the ring is refilled
    Write({{4, unit}});
    struct Case {
        const char* name;
        uint32_t stopAfter;  // pictures shown before Stop (0: before the first)
    };
    const Case cases[] = {{"before the first picture", 0}, {"within a record", 6}, {"late", 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        MoviePS2* m = Begin(4, eMovieRateFull, &calls);
        ASSERT_NE(m, nullptr);
        if (c.stopAfter == 0) m->Stop();
        bool stopped = c.stopAfter == 0;
        uint32_t shown = 0;
        Play([&](MoviePS2* mv) {
            shown = mv->GetPicturesShown();
            if (!stopped && shown == c.stopAfter) {
                mv->Stop();
                stopped = true;
            }
        });
        // The movie ends with the record of the next picture (after the first, for an early Stop).
        const int next = int(std::max<uint32_t>(c.stopAfter, 1));
        EXPECT_EQ(int(shown), *std::upper_bound(recordEnd.begin(), recordEnd.end(), next));
        EXPECT_EQ(calls.finished, 1);
        EXPECT_EQ(g_Moviedb.NumEntries(), 0);
    }
}

// A header as the format lays it out, with fields of the test's choosing.
std::vector<uint8_t> Header(uint32_t rate, uint32_t width, uint32_t height, uint32_t count,
                            const std::vector<uint32_t>& offsets) {
    tools::ResourceBytes h;
    const uint8_t zeros[8] = {};
    h.Text("bad").Text("").Raw(zeros, 8).Text("");
    h.U32(0).U32(rate).U32(0).U32(width).U32(height).U32(count);
    for (uint32_t o : offsets) h.U32(o);
    return h.Bytes();
}

TEST_F(MovieTest, DamagedMoviesAreRefusedAndEndAtOnce) {
    const tools::MovieUnit good = Encode(Pictures(8));
    tools::MovieUnit noStream = good;
    noStream.stream.clear();
    tools::MovieUnit damaged = good;
    // Zeros in the middle of the third picture read as a start code: it ends short.
    std::fill(damaged.stream.begin() + good.offsets[2] + 20, damaged.stream.begin() + good.offsets[2] + 36,
              0);
    struct Case {
        const char* name;
        uint16_t unit;
        tools::MovieUnit movie;
        bool valid;          // the header is taken
        uint32_t wantShown;  // pictures shown before the end
    };
    std::vector<Case> cases = {
        {"offsets that do not rise", 10, {Header(30, 32, 32, 3, {0, 50, 40, 90}), good.stream, {}}, false, 0},
        {"width 0", 11, {Header(30, 0, 32, 1, {0, 90}), good.stream, {}}, false, 0},
        {"width not in macroblocks", 12, {Header(30, 40, 32, 1, {0, 90}), good.stream, {}}, false, 0},
        {"more offsets than the resource holds",
         13,
         {Header(30, 32, 32, 1000, {0, 90, 180}), good.stream, {}},
         false,
         0},
        {"rate 0", 14, {Header(0, 32, 32, 1, {0, 90}), good.stream, {}}, false, 0},
        {"side beyond 1024", 15, {Header(30, 2048, 32, 1, {0, 90}), good.stream, {}}, false, 0},
        {"no picture stream", 16, noStream, true, 0},
        {"a damaged picture", 17, damaged, true, 2},
    };
    std::map<uint16_t, tools::MovieUnit> all;
    for (const Case& c : cases) all[c.unit] = c.movie;
    Write(all);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorSink::Clear();
        auto* m = static_cast<MoviePS2*>(g_pMoviedb->GetMovieFromId(Id(c.unit)));
        ASSERT_NE(m, nullptr);
        Calls calls;
        calls.movie = m;
        // A header refused before this call leaves the unit invalid, which takes no callback.
        const bool told = m->SetCallback(&Record, &calls);
        EXPECT_TRUE(datatest::SpinUntil([m] { return !m->IsPending(); }));
        EXPECT_TRUE(told || m->IsInvalid());
        EXPECT_EQ(m->IsValid(), c.valid);
        EXPECT_EQ(m->Start(eMovieRateFull, 0), c.valid);
        if (!told) m->Release(0);
        const int frames = Play();
        EXPECT_LE(frames, 10);  // over at once: nothing waits for records that never come
        EXPECT_FALSE(g_pMoviedb->IsMoviePlaying());
        EXPECT_EQ(calls.finished, told ? 1 : 0);
        EXPECT_EQ(calls.shownAtEnd, c.wantShown);
        EXPECT_FALSE(ErrorSink::Take().empty());  // the reason is told
    }
}

// A movie the movie tool made from a video file (the same pictures as a standard intra-only
// elementary stream, as any encoder of that format writes one): its size and rate are the video's
// and every picture plays in its turn, close to the picture the video was made from.
TEST_F(MovieTest, AMovieMadeFromAVideoFilePlaysThePictures) {
    const auto pictures = Pictures(12, 48, 32);
    {
        sdk::HostMemoryScope host;
        const std::vector<uint8_t> video = tools::ElementaryStream(pictures, 2, 3);  // 25 a second
        std::FILE* f = std::fopen(HostBase("clip.m2v").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(video.data(), 1, video.size(), f), video.size());
        std::fclose(f);
        f = std::fopen(HostBase("movies.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("video 1 clip.m2v quantiser=2\n", f);
        std::fclose(f);
        const std::string command = std::string("'") + TALVO_BINARY_DIR + "/tools/movietool' '" +
                                    HostBase("Movies") + "' " + std::to_string(kDb) + " '" +
                                    HostBase("movies.txt") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    ASSERT_EQ(AddAndLoad("Movies"), 0);
    Calls calls;
    MoviePS2* m = Begin(1, eMovieRateFull, &calls);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->GetHeader(), nullptr);
    EXPECT_EQ(m->GetHeader()->width, 48u);
    EXPECT_EQ(m->GetHeader()->height, 32u);
    EXPECT_EQ(m->GetHeader()->frameRate, 25u);
    uint32_t shown = 0;
    int worst = 0;
    Play([&](MoviePS2* mv) {
        if (mv->GetPicturesShown() == shown) return;
        shown = mv->GetPicturesShown();
        worst = std::max(worst, Difference(mv, pictures[shown - 1]));
    });
    EXPECT_EQ(shown, 12u);
    // Two lossy codings, and the chroma of the square's edges resampled twice; a picture out of its
    // turn would differ far more (its ground by 37 levels, its square by over a hundred).
    EXPECT_LE(worst, 24);
    EXPECT_EQ(calls.finished, 1);
}

TEST_F(MovieTest, AShortMovieOfFewerThanSixRecordsPlays) {
    // One record in all: the unit waits for the header and one stream request only.
    Write({{5, Encode(Pictures(3))}});
    Calls calls;
    MoviePS2* m = Begin(5, eMovieRateFull, &calls);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->IsValid());
    EXPECT_EQ(m->GetRing(0).pictures, 3u);
    EXPECT_EQ(m->GetRing(1).size, 0u);
    Play();
    EXPECT_EQ(calls.shownAtEnd, 3u);
}

TEST_F(MovieTest, SlowDeliveryIsReportedAndEveryPictureStillShows) {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    // Under a sanitizer the decode itself outlasts the slow disc, and no refill comes late.
    GTEST_SKIP() << "the disc's delay is measured against the decode's speed";
#endif
    std::vector<tools::Image> pictures;
    {
        sdk::HostMemoryScope host;
        for (int i = 0; i < 30; ++i) pictures.push_back(Noise(192, 128, uint32_t(i), 90));
    }
    Write({{6, Encode(pictures, 30, 2)}});
    Calls calls;
    MoviePS2* m = Begin(6, eMovieRateFull, &calls);
    ASSERT_NE(m, nullptr);
    ErrorSink::Clear();
    Server().SetDeliveryDelay(150000);  // each refill takes longer than its record plays
    uint32_t shown = 0;
    Play([&](MoviePS2* mv) { shown = mv->GetPicturesShown(); });
    EXPECT_EQ(calls.shownAtEnd, 30u);
    const auto errors = ErrorSink::Take();
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
        return e.find("Streaming of movie was too slow") != std::string::npos;
    }));
}

// The sound database as the movie sees it: what it is asked to play and stop, and a soundtrack
// that is still loading for as long as the test says.
class SoundtrackRecorder : public SoundDataBase {
public:
    int Prefetch(DataUnitID, unsigned int, ePrefetchLockFlags, bool) override { return pending ? 2 : 3; }
    int Play(DataUnitID id, const VECTOR3D&, unsigned int flags, float) override {
        played.push_back(id);
        shownAtPlay = movie ? movie->GetPicturesShown() : 99;
        flagsAtPlay = flags;
        return 77;
    }
    int PSound_Stop(int handle, float) override {
        stopped.push_back(handle);
        return 0;
    }
    bool pending = false;
    MoviePS2* movie = nullptr;
    std::vector<DataUnitID> played;
    std::vector<int> stopped;
    uint32_t shownAtPlay = 0;
    unsigned int flagsAtPlay = 0;
};

TEST_F(MovieTest, TheSoundtrackStartsWithTheFirstPictureAndStopsAtTheEnd) {
    Write({{7, Encode(Pictures(6))}});
    auto sounds = std::make_unique<SoundtrackRecorder>();
    g_pSounddb = sounds.get();
    auto* m = static_cast<MoviePS2*>(g_pMoviedb->GetMovieFromId(Id(7)));
    ASSERT_NE(m, nullptr);
    Calls calls;
    calls.movie = m;
    sounds->movie = m;
    m->SetCallback(&Record, &calls);
    sounds->pending = true;
    m->Start(eMovieRateFull, 0x00180007);  // most likely before the header has come
    EXPECT_TRUE(datatest::SpinUntil([m] { return !m->IsPending(); }));
    if (sounds->played.empty()) {
        // Started while loading: nothing plays, and no picture shows, while the soundtrack loads.
        for (int i = 0; i < 3; ++i) g_pMoviedb->Update();
        EXPECT_EQ(m->GetPicturesShown(), 0u);
        EXPECT_TRUE(sounds->played.empty());
        sounds->pending = false;
        g_pMoviedb->Update();
        EXPECT_EQ(sounds->shownAtPlay, 0u);  // with the first picture, before it is decoded
        EXPECT_EQ(m->GetPicturesShown(), 1u);
    }
    EXPECT_EQ(sounds->played, std::vector<DataUnitID>{0x00180007});
    EXPECT_EQ(sounds->flagsAtPlay, 2u);  // a 2-D sound
    Play();
    EXPECT_EQ(calls.shownAtEnd, 6u);
    EXPECT_EQ(sounds->stopped, std::vector<int>{77});
    g_pSounddb = &g_Sounddb;
    sounds.reset();
    DatabaseManager::RegisterDataCache(eDataTypeSound, &g_Sounddb);
}

}  // namespace movietest_cpp
}  // namespace
