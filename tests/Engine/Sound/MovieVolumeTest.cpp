// A 640 x 448 movie of five seconds at 30 pictures a second (150 pictures),
// streamed through the real loader, first with the disc's delivery slowed until the decoder waits
// for it: every picture equals its reference decode, full screen and on textures, stops at random
// pictures end within the current ring record, and twenty plays leave the console heap as they
// found it. The movie repeats ten pictures, so that it is quick to write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ConsoleSdk/Heap.h"
#include "ConsoleSdk/Iop/IopResourceServer.h"
#include "ConsoleSdk/KernelHost.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Sound/Movie.h"
#include "Engine/Sound/MovieDataBase.h"
#include "tools/lib/DatabaseWriter.h"
#include "tools/lib/MovieWriter.h"

namespace {
namespace movievolumetest_cpp {

constexpr DatabaseID kDb = 0x27;
constexpr int kWidth = 640, kHeight = 448, kDistinct = 10, kPictures = 150;
constexpr int Id(uint16_t unit) { return static_cast<int>((static_cast<uint32_t>(kDb) << 16) | unit); }

unsigned int g_uiNow = 1000;
unsigned int FakeClock() { return g_uiNow; }

tools::Image Picture(int k) {
    tools::Image p;
    p.width = kWidth;
    p.height = kHeight;
    p.rgba.resize(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* c = p.At(x, y);
            const int bx = (x + 8 * k) % 160 < 80, by = (y + 5 * k) % 112 < 56;
            c[0] = uint8_t((x / 3 + 4 * k) & 0xFF);
            c[1] = uint8_t((y / 2 + 2 * k) & 0xFF);
            c[2] = uint8_t(bx ^ by ? 200 : 60);
            c[3] = 255;
        }
    return p;
}

struct Unit {
    tools::MovieUnit distinct;  // the thirty pictures once
    tools::MovieUnit full;      // kPictures of them, picture k being distinct k % 30
};

const Unit& Movies() {
    static const Unit u = [] {
        sdk::HostMemoryScope host;
        Unit out;
        std::vector<tools::Image> pictures;
        for (int k = 0; k < kDistinct; ++k) pictures.push_back(Picture(k));
        tools::MovieDesc d;
        d.quantiser = 2;
        std::string error;
        EXPECT_TRUE(tools::MovieResources(d, pictures, &out.distinct, &error)) << error;
        const auto& s = out.distinct.stream;
        const auto& o = out.distinct.offsets;
        // Each distinct picture's bytes as a later picture: with its start code, without the end code.
        std::vector<std::vector<uint8_t>> later(kDistinct);
        const uint8_t start[4] = {0, 0, 1, 0};
        later[0].assign(start, start + 4);
        later[0].insert(later[0].end(), s.begin(), s.begin() + o[1]);
        for (int k = 1; k < kDistinct; ++k) later[k].assign(s.begin() + o[k], s.begin() + o[k + 1]);
        later[kDistinct - 1].resize(later[kDistinct - 1].size() - 4);
        std::vector<uint8_t> stream(s.begin(), s.begin() + o[1]);
        std::vector<uint32_t> offsets{0};
        for (int k = 1; k < kPictures; ++k) {
            offsets.push_back(uint32_t(stream.size()));
            const auto& b = later[k % kDistinct];
            stream.insert(stream.end(), b.begin(), b.end());
        }
        const uint8_t end[4] = {0, 0, 1, 0xB7};
        stream.insert(stream.end(), end, end + 4);
        offsets.push_back(uint32_t(stream.size()));
        while (stream.size() % 16) stream.push_back(0);
        tools::ResourceBytes h;
        const uint8_t zeros[8] = {};
        h.Text("long").Text("").Raw(zeros, 8).Text("");
        h.U32(0).U32(30).U32(0).U32(kWidth).U32(kHeight).U32(kPictures);
        for (uint32_t v : offsets) h.U32(v);
        out.full = {h.Bytes(), std::move(stream), std::move(offsets)};
        return out;
    }();
    return u;
}

struct Calls {
    MoviePS2* movie = nullptr;
    MovieTextures* textures = nullptr;
    int finished = 0;
};
void Finished(void* data, EMovieCallbackCode code) {
    auto* c = static_cast<Calls*>(data);
    if (code != eMovieFinished) return;
    ++c->finished;
    if (c->textures) c->movie->ReleaseTextures(c->textures);
    c->movie->Release(0);
}

class MovieVolumeTest : public datatest::LoaderFixture {
protected:
    void SetUp() override {
        datatest::LoaderFixture::SetUp();
        ErrorSink::Clear();
        g_uiNow = 1000;
        SetMillisecondClock(&FakeClock);
        {
            sdk::HostMemoryScope host;
            tools::DatabaseWriter db(HostBase("Long"), kDb);
            db.AddResource(eDataTypeVideo, 1, tools::kMovieHeaderType, Movies().distinct.header);
            db.AddResource(eDataTypeVideo, 1, tools::kMovieStreamType, Movies().distinct.stream);
            db.AddResource(eDataTypeVideo, 2, tools::kMovieHeaderType, Movies().full.header);
            db.AddResource(eDataTypeVideo, 2, tools::kMovieStreamType, Movies().full.stream);
            ASSERT_TRUE(db.Write());
        }
        ASSERT_EQ(AddAndLoad("Long"), 0);
    }
    void TearDown() override {
        g_Moviedb.Reset();
        SetMillisecondClock(nullptr);
        datatest::LoaderFixture::TearDown();
    }
    // Plays a movie to its end; `each` sees it after every picture (with its number, from 1).
    template <typename F>
    int Run(uint16_t unit, bool textures, F each) {
        auto* m = static_cast<MoviePS2*>(g_pMoviedb->GetMovieFromId(Id(unit)));
        EXPECT_NE(m, nullptr);
        if (!m) return 0;
        Calls calls;
        calls.movie = m;
        m->SetCallback(&Finished, &calls);
        m->Start(eMovieRateFull, 0);
        MovieTextures t{};
        if (textures) {
            EXPECT_TRUE(m->GetTextures(&t));
            calls.textures = &t;
        }
        EXPECT_TRUE(datatest::SpinUntil([m] { return !m->IsPending(); }));
        uint32_t shown = 0;
        for (int frame = 0; g_pMoviedb->IsMoviePlaying() && frame < 4 * kPictures; ++frame) {
            g_pMoviedb->Update();
            if (g_pMoviedb->IsMoviePlaying() && m->GetPicturesShown() != shown) {
                shown = m->GetPicturesShown();
                each(m, shown);
            }
            g_uiNow += 34;
        }
        EXPECT_FALSE(g_pMoviedb->IsMoviePlaying());
        EXPECT_EQ(calls.finished, 1);
        EXPECT_EQ(g_Moviedb.NumEntries(), 0);
        return int(shown);
    }
    static std::vector<uint8_t> Rows(const MoviePS2* m) {
        std::vector<uint8_t> v;
        for (int r = 0; r < kHeight / 16; ++r)
            v.insert(v.end(), m->GetPictureRows()[r], m->GetPictureRows()[r] + 40960);
        return v;
    }
};

TEST_F(MovieVolumeTest, ALongMovieStreamsWholeUnderASlowDisc) {
    // The references: the ten pictures decoded once, on a disc of no delay.
    std::vector<std::vector<uint8_t>> reference;
    {
        sdk::HostMemoryScope host;
        reference.reserve(kDistinct);
    }
    Run(1, false, [&](MoviePS2* m, uint32_t) {
        sdk::HostMemoryScope host;
        reference.push_back(Rows(m));
    });
    ASSERT_EQ(reference.size(), size_t(kDistinct));
    // Enough ring records that the ring is refilled many times over.
    const auto& o = Movies().full.offsets;
    int records = 0;
    for (size_t k = 0; k < size_t(kPictures); ++records) {
        const size_t first = k++;
        while (k < size_t(kPictures) && o[k + 1] < o[first] + 131072) ++k;
    }
    ASSERT_GE(records, 24) << o.back() << " bytes";
    for (bool textures : {false, true}) {
        SCOPED_TRACE(textures ? "object surface" : "full screen");
        ErrorSink::Clear();
        // Full screen under a disc slower than the pictures: a refill takes longer than its record plays.
        Server().SetDeliveryDelay(textures ? 0 : 300000);
        int worst = 0;
        const int shown = Run(2, textures, [&](MoviePS2* m, uint32_t k) {
            const std::vector<uint8_t>& want = reference[(k - 1) % kDistinct];
            for (int r = 0; r < kHeight / 16; ++r)
                for (int i = 0; i < 40960; ++i)
                    if (i % 4 != 3)
                        worst = std::max(worst,
                                         std::abs(int(m->GetPictureRows()[r][i]) - int(want[r * 40960 + i])));
        });
        EXPECT_EQ(shown, kPictures);
        EXPECT_LE(worst, 2);
        const auto errors = ErrorSink::Take();
        const bool slow = std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
            return e.find("Streaming of movie was too slow") != std::string::npos;
        });
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
        // Under a sanitizer the decode outlasts the slow disc: whether a refill comes late is
        // the machine's speed, not the movie's.
        (void)slow;
#else
        EXPECT_EQ(slow, !textures) << "the delay reaches the decoder, and only then";
#endif
    }
    Server().SetDeliveryDelay(0);
    // Both ways have run once: what the caches keep is made.
    const sdk::HeapInfo before = sdk::ConsoleHeapInfo();
    // Stops at random pictures end within the current ring record: its pictures start within
    // 128 KB of its first.
    const auto& offsets = Movies().full.offsets;
    std::mt19937 rng(17);
    for (int play = 0; play < 20; ++play) {
        const uint32_t at = 1 + rng() % 24;
        bool stopped = false;
        const int shown = Run(2, play % 2 == 1, [&](MoviePS2* m, uint32_t k) {
            if (!stopped && k == at) {
                m->Stop();
                stopped = true;
            }
        });
        ASSERT_GE(shown, int(at));
        EXPECT_LT(offsets[shown - 1], offsets[at] + 131072) << "stopped at " << at << ", ended at " << shown;
    }
    const sdk::HeapInfo after = sdk::ConsoleHeapInfo();
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.allocated, before.allocated);
}

}  // namespace movievolumetest_cpp
}  // namespace
