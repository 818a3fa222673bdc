#include "Engine/Data/RsrcCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"
#include "Shared/TextScramble.h"
#include "support/IopTestSupport.h"

namespace {
namespace rsrccachetest_cpp {

using Bytes = std::vector<uint8_t>;

struct Res {
    uint16_t type, id, section;
    Bytes data;
};

void Put(Bytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A container as the content tool writes it (resources in input order, directory sorted by id).
Bytes Container(std::vector<Res> resources) {
    Bytes out = {'V', 'R', 'S', 'C', 1, 1, 0, 0, 0, 0, 0, 0};
    struct E {
        uint16_t type, id, section;
        uint32_t offset, size;
    };
    std::vector<E> dir;
    for (const Res& r : resources) {
        while (out.size() % 8) out.push_back(0);
        dir.push_back({r.type, r.id, r.section, static_cast<uint32_t>(out.size()),
                       static_cast<uint32_t>(r.data.size())});
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    std::stable_sort(dir.begin(), dir.end(), [](const E& a, const E& b) { return a.id < b.id; });
    while (out.size() % 8) out.push_back(0);
    const uint32_t at = static_cast<uint32_t>(out.size());
    for (const E& e : dir) {
        Put(out, e.type, 2);
        Put(out, e.id, 2);
        Put(out, e.section, 2);
        Put(out, e.offset, 4);
        Put(out, e.size, 4);
    }
    for (int i = 0; i < 4; ++i) out[6 + i] = static_cast<uint8_t>(at >> (8 * i));
    out[10] = static_cast<uint8_t>(dir.size());
    return out;
}

Bytes Text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    ScrambleTextBytes(b.data(), b.size());
    return b;
}

Bytes Dialog() {
    Bytes d;
    for (uint32_t w : {11u, 33u, 44u, 55u, 66u}) Put(d, w, 4);
    Put(d, 7, 2);
    Put(d, 8, 2);
    Put(d, 2, 2);  // two controls
    for (uint32_t c = 0; c < 2; ++c) {
        Put(d, 800 + c, 4);  // field 8
        Put(d, 100 + c, 4);  // field 1
        Put(d, 200 + c, 4);  // field 2
        Put(d, 90 + c, 2);   // field 9
        Put(d, 300 + c, 4);
        Put(d, 400 + c, 4);
        Put(d, 500 + c, 4);
        Put(d, 600 + c, 4);
        Put(d, 70 + c, 2);  // field 7
    }
    return d;
}

class RsrcCacheTest : public testing::Test {
protected:
    void SetUp() override {
        std::vector<Res> res = {
            {1, 1, 0, Bytes(400, 1)},
            {1, 2, 0, Bytes(500, 2)},
            {1, 3, 0, Bytes(300, 3)},
            {1, 4, 0, Bytes(100, 4)},
            {1, 5, 0, Bytes(2000, 5)},
            {1024, 8192, 0, Text("The quick brown fox jumps")},  // 25 characters
            {1024, 8192, 1, Text("Der schnelle Fuchs")},
            {1536, 50, 0, Dialog()},
            {1536, 51, 0,
             Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 7, 0, 0xFF, 0}},
        };
        disc.Write("FRONT.QRC", Container(res));
        testsupport::BootIop(disc.Root());
        ASSERT_EQ(cache.SetFile("cdrom0:\\FRONT.QRC;1"), 0);
    }
    void TearDown() override {
        cache.Disable();
        sdk::iop::Shutdown();
    }
    int Index(uint16_t id, uint16_t type = 1) { return cache.GetResourceIndex(id, type, 0); }

    testsupport::TempDisc disc;
    RsrcCache cache;
};

TEST_F(RsrcCacheTest, EvictsTheOldestUnpinnedUnlockedResourceOnly) {
    ASSERT_TRUE(cache.Active());
    EXPECT_EQ(cache.SetFile("other"), -1);
    ASSERT_EQ(cache.SetMemoryLimit(1000), 0);
    RsrcInfo* info = nullptr;
    // 500 bytes used first (older stamp), then 400.
    ASSERT_EQ(cache.Lock(Index(2), &info, 1), 0);
    ASSERT_EQ(cache.Lock(Index(1), &info, 1), 0);
    cache.Unlock(Index(1));
    cache.Unlock(Index(2));
    EXPECT_EQ(cache.GetCacheMemoryUse(), 900u);
    ASSERT_EQ(cache.Lock(Index(3), &info, 1), 0);
    EXPECT_EQ(cache.GetCacheMemoryUse(), 700u);
    EXPECT_FALSE(cache.GetInfo(Index(2))->dwFlags & RsrcInfo::kCached);
    EXPECT_TRUE(cache.GetInfo(Index(1))->dwFlags & RsrcInfo::kCached);
    EXPECT_EQ(info->pbData[299], 3);

    // Larger than the limit: refused, nothing evicted.
    EXPECT_EQ(cache.Lock(Index(5), &info, 1), kRsrcCacheNoRoom);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(cache.GetCacheMemoryUse(), 700u);
    // The container stays usable after the refusal.
    EXPECT_EQ(cache.Lock(Index(4), &info, 1), 0);
    EXPECT_EQ(cache.GetCacheMemoryUse(), 800u);
}

TEST_F(RsrcCacheTest, PinnedResourcesStayUntilFlushedAndLimitsBelowLockedAreRefused) {
    RsrcInfo* info = nullptr;
    ASSERT_EQ(cache.Lock(Index(1), &info, 0), 0);  // pinned
    cache.Unlock(Index(1));
    ASSERT_EQ(cache.Lock(Index(2), &info, 1), 0);  // locked
    EXPECT_EQ(cache.SetMemoryLimit(800), kRsrcCacheLimitRefused);
    EXPECT_EQ(cache.GetMemoryLimit(), 0u);
    ASSERT_EQ(cache.SetMemoryLimit(950), 0);
    cache.Unlock(Index(2));
    ASSERT_EQ(cache.Lock(Index(3), &info, 1), 0);  // evicts 2, never the pinned 1
    EXPECT_TRUE(cache.GetInfo(Index(1))->dwFlags & RsrcInfo::kCached);
    EXPECT_FALSE(cache.GetInfo(Index(2))->dwFlags & RsrcInfo::kCached);
    EXPECT_EQ(cache.Flush(Index(1)), 0);
    EXPECT_EQ(cache.Flush(Index(1)), kRsrcCacheNotCached);
    cache.FlushAll();
    EXPECT_EQ(cache.GetCacheMemoryUse(), 0u);
}

TEST_F(RsrcCacheTest, SmallResourcesAreCountedAtTheirSize) {
    RsrcInfo* info = nullptr;
    const unsigned int before = cache.GetMemoryUsage();
    ASSERT_EQ(cache.Lock(Index(4), &info, 1), 0);
    EXPECT_EQ(cache.GetCacheMemoryUse(), 100u);
    EXPECT_EQ(cache.GetMemoryUsage(), before + 100u);
    unsigned char out[1000];
    EXPECT_EQ(cache.Get(Index(2), out, sizeof(out), false), 0);  // read past the cache
    EXPECT_EQ(out[499], 2);
    EXPECT_EQ(cache.GetCacheMemoryUse(), 100u);
    EXPECT_EQ(cache.Get(Index(2), out, 10, true), 0);
    EXPECT_EQ(cache.GetCacheMemoryUse(), 600u);
    EXPECT_FALSE(cache.IsLocked(Index(2)));
}

TEST_F(RsrcCacheTest, TextsAreUnscrambledAndCut) {
    char buf[64];
    ASSERT_EQ(cache.GetText(8192, buf, sizeof(buf), 0), 0);
    EXPECT_STREQ(buf, "The quick brown fox jumps");
    ASSERT_EQ(cache.GetText(8192, buf, sizeof(buf), 1), 0);
    EXPECT_STREQ(buf, "Der schnelle Fuchs");
    char ten[10];
    ASSERT_EQ(cache.GetText(8192, ten, sizeof(ten), 0), 0);  // cached copy now
    EXPECT_STREQ(ten, "The quick");
    EXPECT_EQ(cache.GetText(1, buf, sizeof(buf), 0), -4);
}

TEST_F(RsrcCacheTest, DialogsAreCopiedFieldByFieldAndLeaveNothingCounted) {
    const unsigned int before = cache.GetCacheMemoryUse();
    DialogTemplate d{};
    ASSERT_EQ(cache.LockDialog(50, &d), 0);
    EXPECT_EQ(d.dwWord1, 11u);
    EXPECT_EQ(d.dwWord2, 0u);
    EXPECT_EQ(d.dwWord3, 33u);
    EXPECT_EQ(d.dwWord6, 66u);
    EXPECT_EQ(d.wHalf7, 7);
    EXPECT_EQ(d.wHalf8, 8);
    ASSERT_EQ(d.wControlCount, 2);
    EXPECT_EQ(cache.GetCacheMemoryUse(), before + sizeof(DialogTemplate) + 2 * sizeof(GUIControlTemplate));
    GUIControlTemplate c{};
    ASSERT_EQ(cache.GetControl(50, 1, &c), 0);
    EXPECT_EQ(c.dwField1, 101u);
    EXPECT_EQ(c.dwField2, 201u);
    EXPECT_EQ(c.dwField3, 301u);
    EXPECT_EQ(c.dwField6, 601u);
    EXPECT_EQ(c.wField7, 71);
    EXPECT_EQ(c.dwField8, 801u);
    EXPECT_EQ(c.wField9, 91);
    EXPECT_EQ(cache.GetControl(50, 2, &c), -4);
    EXPECT_EQ(cache.UnlockDialog(50), 0);
    EXPECT_EQ(cache.GetCacheMemoryUse(), before);
    EXPECT_EQ(cache.GetControl(50, 0, &c), -7);
    // A dialog whose control count runs past its resource is refused.
    EXPECT_EQ(cache.LockDialog(51, &d), -9);
    EXPECT_EQ(cache.LockDialog(99, &d), -4);
}

TEST(RsrcCacheNoFile, AnswersWithoutAContainer) {
    RsrcCache cache;
    EXPECT_FALSE(cache.Active());
    EXPECT_EQ(cache.GetResourceIndex(1, 1, 0), -1);
    char b[4];
    EXPECT_EQ(cache.GetText(1, b, 4, 0), -4);
    EXPECT_TRUE(cache.Disable());
}

}  // namespace rsrccachetest_cpp
}  // namespace
