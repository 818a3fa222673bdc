#include "Shared/DataResource.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
namespace dataresourcetest_cpp {

using Bytes = std::vector<unsigned char>;

Bytes Written(DataResource& s) {
    const unsigned char* p = s.Lock();
    Bytes b(p, p + s.BytesWritten());
    s.Unlock();
    return b;
}

TEST(DataResource, EncodingsAreLittleEndianAndUnaligned) {
    DataResource s(eDataResourceWrite, 7, 64, false);
    s.Write(static_cast<unsigned char*>(nullptr) == nullptr);  // bool true
    s.Write(258);
    s.Write(static_cast<short>(-2));
    s.Write("abc");
    s.Write(static_cast<const char*>(nullptr));
    s.Write("");
    s.Write(1.0f);
    s.Write(DataUnitID(0x00120034));
    s.Write(static_cast<unsigned short>(0xBEEF));
    s.Write(-1.5);
    EXPECT_EQ(Written(s),
              (Bytes{1, 0, 0,    0,    2,    1, 0,    0, 0xFE, 0xFF, 3, 0, 'a', 'b', 'c', 0, 0,    0,   0,
                     0, 0, 0x80, 0x3F, 0x34, 0, 0x12, 0, 0xEF, 0xBE, 0, 0, 0,   0,   0,   0, 0xF8, 0xBF}));
    EXPECT_EQ(s.GetType(), 7);
    EXPECT_TRUE(s.IsValid());

    bool b = false;
    int i = 0;
    short sh = 0;
    char text[8];
    float f = 0;
    DataUnitID id;
    unsigned short us = 0;
    double d = 0;
    EXPECT_EQ(s.Read(&b), 0);
    EXPECT_EQ(s.Read(&i), 0);
    EXPECT_EQ(s.Read(&sh), 0);
    EXPECT_EQ(s.Read(text, sizeof(text)), 0);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(s.Read(text, sizeof(text)), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(s.Read(nullptr, 0), 0);
    EXPECT_EQ(s.Read(&f), 0);
    EXPECT_EQ(s.Read(&id), 0);
    EXPECT_EQ(s.Read(&us), 0);
    EXPECT_EQ(s.Read(&d), 0);
    EXPECT_TRUE(b);
    EXPECT_EQ(i, 258);
    EXPECT_EQ(sh, -2);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(static_cast<uint32_t>(id), 0x00120034u);
    EXPECT_EQ(us, 0xBEEF);
    EXPECT_EQ(d, -1.5);
}

TEST(DataResource, ReadsAtTheEndFailWithoutMoving) {
    unsigned char bytes[] = {0, 2, 0, 0, 0, 'a', 'b', 'c'};
    DataResource s(eDataResourceRead, 1, bytes, sizeof(bytes), false);
    EXPECT_EQ(s.SkipData(1), 0);
    int v = 0;
    EXPECT_EQ(s.Read(&v), 0);  // an int at an odd position
    EXPECT_EQ(v, 2);
    int untouched = 77;
    EXPECT_EQ(s.Read(&untouched), -9);  // 3 bytes left
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(s.BytesRemaining(), 3u);
    EXPECT_EQ(s.SkipData(3), 0);
    EXPECT_EQ(s.SkipData(1), -9);
    EXPECT_EQ(s.BytesRemaining(), 0u);

    unsigned char two[] = {2, 0, 0, 0};
    DataResource t(eDataResourceRead, 1, two, sizeof(two), false);
    bool b = false;
    EXPECT_EQ(t.Read(&b), 0);  // any non-zero word is true
    EXPECT_TRUE(b);
    EXPECT_EQ(t.SkipData(5), -9);
    EXPECT_EQ(t.BytesRemaining(), 0u);
}

TEST(DataResource, StringReadsCutAndSkipTheWholeField) {
    unsigned char bytes[] = {4, 0, 'a', 'b', 'c', 'd', 2, 0, 'x', 'y', 9, 0, 'z'};
    DataResource s(eDataResourceRead, 1, bytes, sizeof(bytes), false);
    char three[3];
    EXPECT_EQ(s.Read(three, 3), 0);
    EXPECT_STREQ(three, "ab");
    EXPECT_EQ(s.BytesRead(), 6u);
    EXPECT_EQ(s.Read(static_cast<char*>(nullptr), 0), 0);  // skipped
    char rest[16];
    EXPECT_EQ(s.Read(rest, sizeof(rest)), -9);  // says 9 characters, holds 1
    EXPECT_STREQ(rest, "z");
    EXPECT_EQ(s.BytesRemaining(), 0u);
}

TEST(DataResource, MarksAndErrorStreams) {
    DataResource s(eDataResourceWrite, 1, 32, true);
    ASSERT_TRUE(s.IsAllocated());
    ASSERT_NE(s.GetAllocationAddress(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.GetAllocationAddress()) % 64, 0u);
    for (int i = 0; i < 5; ++i) s.Write(i);
    EXPECT_EQ(s.ResetBytesRead(), 0u);
    unsigned char ten[10];
    unsigned int n = 10;
    EXPECT_EQ(s.ReadData(ten, &n), 0);
    EXPECT_EQ(s.BytesRead(), 10u);
    EXPECT_EQ(s.BytesWritten(), 20u);
    unsigned int want = 100;
    const unsigned char* p = s.ReadData(&want);
    EXPECT_EQ(want, 22u);
    EXPECT_EQ(p, s.GetAllocationAddress() + 10);
    // A plain stream never grows past its buffer.
    DataResource small(eDataResourceWrite, 1, 3, false);
    EXPECT_EQ(small.Write(1), -9);
    EXPECT_EQ(small.WriteData("ab", 2), 0);
    DataResource::FreeAllocation(s.GetAllocationAddress());

    DataResource e(ERROR_CODE(-4));
    EXPECT_FALSE(e.IsValid());
    EXPECT_EQ(e.GetErrorCode(), -4);
    EXPECT_EQ(e.Size(), 0u);
    int v;
    char c[4];
    EXPECT_EQ(e.Read(&v), -9);
    EXPECT_EQ(e.Read(c, 4), -9);
    EXPECT_EQ(e.SkipData(1), -9);
    EXPECT_EQ(e.Lock(), nullptr);
}

// ---- Compressed streams ----

TEST(CompressedDataResource, ManyIntsRoundTripOnOneUnboundStream) {
    DataResource s(eDataResourceWrite);
    ASSERT_EQ(s.CreateResource(3, 0), 0);
    for (int i = 0; i < 2500; ++i) ASSERT_EQ(s.Write(1), 0);
    ASSERT_EQ(s.CloseResource(), 0);
    s.SetMode(eDataResourceRead);
    ASSERT_EQ(s.LoadResource(3), 0);
    for (int i = 0; i < 2500; ++i) {
        int v = 0;
        ASSERT_EQ(s.Read(&v), 0);
        ASSERT_EQ(v, 1) << i;
    }
    EXPECT_EQ(s.LoadResource(99), -4);
}

// Game-like content that compresses poorly, so resources run over several blocks.
std::vector<int> Noise(int count, unsigned seed) {
    std::vector<int> v(static_cast<size_t>(count));
    for (int& x : v) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<int>(seed >> 3);
    }
    return v;
}

TEST(CompressedDataResource, ResourcesFollowEachOtherAndValuesStraddleTheBuffer) {
    const std::vector<int> first = Noise(5000, 1), second = Noise(3000, 2);
    DataResource s(eDataResourceWrite);
    ASSERT_EQ(s.CreateResource(10, 0), 0);
    for (int v : first) ASSERT_EQ(s.Write(v), 0);
    ASSERT_EQ(s.Write(static_cast<short>(7)), 0);  // everything after is off by two
    ASSERT_EQ(s.CloseResource(), 0);
    ASSERT_EQ(s.CreateResource(11, 0), 0);
    for (int v : second) ASSERT_EQ(s.Write(static_cast<double>(v)), 0);
    ASSERT_EQ(s.Write("tail"), 0);
    ASSERT_EQ(s.CloseResource(), 0);

    unsigned int size1, off1, block1, size2, off2, block2;
    ASSERT_TRUE(s.GetChainEntry(10, &size1, &off1, &block1));
    ASSERT_TRUE(s.GetChainEntry(11, &size2, &off2, &block2));
    EXPECT_EQ(off1, 0u);
    EXPECT_EQ(block1, 0u);
    EXPECT_GT(size1, 8192u);                 // spans blocks
    EXPECT_EQ(block2 * 8192 + off2, size1);  // the second starts right after the first

    // Re-creating a type reuses its entry.
    unsigned int blocks = s.GetBlockCount();
    EXPECT_GE(blocks, 3u);

    s.SetMode(eDataResourceRead);
    ASSERT_EQ(s.LoadResource(11), 0);
    for (int v : second) {
        double d = 0;
        ASSERT_EQ(s.Read(&d), 0);
        ASSERT_EQ(d, static_cast<double>(v));
    }
    char tail[8];
    ASSERT_EQ(s.Read(tail, sizeof(tail)), 0);
    EXPECT_STREQ(tail, "tail");
    ASSERT_EQ(s.LoadResource(10), 0);
    for (int v : first) {
        int x = 0;
        ASSERT_EQ(s.Read(&x), 0);
        ASSERT_EQ(x, v);
    }
    short last = 0;
    ASSERT_EQ(s.Read(&last), 0);
    EXPECT_EQ(last, 7);
}

TEST(CompressedDataResource, RecreatingATypeReusesItsEntry) {
    DataResource s(eDataResourceWrite);
    ASSERT_EQ(s.CreateResource(5, 0), 0);
    ASSERT_EQ(s.Write(1), 0);
    ASSERT_EQ(s.CloseResource(), 0);
    ASSERT_EQ(s.CreateResource(5, 0), 0);
    ASSERT_EQ(s.Write(2), 0);
    ASSERT_EQ(s.CloseResource(), 0);
    DataResource out(eDataResourceWrite, 0, 4096, false);
    ASSERT_EQ(s.SaveBuffersToDataResource(&out), 0);
    int entries = 0;
    ASSERT_EQ(out.Read(&entries), 0);
    EXPECT_EQ(entries, 1);
}

TEST(CompressedDataResource, ChainFormRoundTripsThroughAnotherStream) {
    {
        DataResource empty(eDataResourceWrite);
        DataResource out(eDataResourceWrite, 0, 64, false);
        ASSERT_EQ(empty.SaveBuffersToDataResource(&out), 0);
        EXPECT_EQ(Written(out), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
        DataResource back(eDataResourceRead);
        ASSERT_EQ(back.LoadBuffersFromDataResource(&out), 0);
        EXPECT_EQ(out.BytesRemaining(), 64u - 8u);
    }
    const std::vector<int> values = Noise(4000, 9);
    DataResource s(eDataResourceWrite);
    ASSERT_EQ(s.CreateResource(2, 0), 0);
    for (int v : values) s.Write(v);
    ASSERT_EQ(s.CloseResource(), 0);
    DataResource out(eDataResourceWrite, 0, 65536, false);
    ASSERT_EQ(s.SaveBuffersToDataResource(&out), 0);
    const Bytes chain = Written(out);
    unsigned int size, offset, block;
    ASSERT_TRUE(s.GetChainEntry(2, &size, &offset, &block));
    ASSERT_GE(chain.size(), 24u);
    EXPECT_EQ(Bytes(chain.begin(), chain.begin() + 8), (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(chain[8] | (chain[9] << 8) | (chain[10] << 16), static_cast<int>(size));
    EXPECT_EQ(chain[20], s.GetBlockCount());

    DataResource back(eDataResourceRead);
    ASSERT_EQ(back.LoadBuffersFromDataResource(&out), 0);
    ASSERT_EQ(back.LoadResource(2), 0);
    for (int v : values) {
        int x = 0;
        ASSERT_EQ(back.Read(&x), 0);
        ASSERT_EQ(x, v);
    }
}

TEST(CompressedDataResource, LyingChainCountsAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
    };
    const Case cases[] = {
        {"negative entry count", {0xFF, 0xFF, 0xFF, 0xFF}, -8},
        {"entries missing", {2, 0, 0, 0, 1, 0}, -9},
        {"entry beyond a block", {1, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0x01, 0x20, 0, 0, 0, 0, 0, 0}, -8},
        {"huge block count", {0, 0, 0, 0, 0xFF, 0xFF, 0, 0}, -8},
        {"block larger than a block", {0, 0, 0, 0, 1, 0, 0, 0, 0x01, 0x20, 0, 0}, -8},
        {"block bytes missing", {0, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 1, 2}, -9},
        {"more blocks than bytes", {0, 0, 0, 0, 0x00, 0x05, 0, 0, 0, 0, 0, 0}, -9},
        {"empty block before the last", {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 7}, -8},
    };
    for (const Case& k : cases) {
        Bytes copy = k.bytes;
        DataResource in(eDataResourceRead, 0, copy.data(), static_cast<unsigned int>(copy.size()), false);
        DataResource s(eDataResourceRead);
        EXPECT_EQ(s.LoadBuffersFromDataResource(&in), k.result) << k.what;
    }
}

TEST(CompressedDataResource, CorruptCompressedBytesFailReads) {
    DataResource s(eDataResourceWrite);
    ASSERT_EQ(s.CreateResource(1, 0), 0);
    for (int i = 0; i < 100; ++i) s.Write(i);
    ASSERT_EQ(s.CloseResource(), 0);
    DataResource out(eDataResourceWrite, 0, 65536, false);
    ASSERT_EQ(s.SaveBuffersToDataResource(&out), 0);
    unsigned char* p = out.Lock();
    p[8 + 16 + 4 + 2] ^= 0xFF;  // inside the deflate data, after the zlib header
    p[8 + 16 + 4 + 3] ^= 0x5A;
    DataResource back(eDataResourceRead);
    ASSERT_EQ(back.LoadBuffersFromDataResource(&out), 0);
    ASSERT_EQ(back.LoadResource(1), 0);
    int ok = 0, v = 0;
    for (int i = 0; i < 100; ++i) ok += back.Read(&v) == 0 && v == i;
    EXPECT_LT(ok, 100);
}

// Damage far into a resource, against zlib alone on the same bytes. Corrupt: every refill of the
// temporary buffer before the one that reaches the corrupt point reads back what was written and
// that refill's read fails, however far ahead the stream decompressed. Cut short (later blocks
// lost): what the remaining bytes give reads back and reads on past it are not failures.
TEST(CompressedDataResource, DamageDeepInAResourceShowsWhereItLies) {
    constexpr int kWords = 65536;  // 256 KB of game-like words, several blocks compressed
    Bytes raw;
    DataResource s(eDataResourceWrite);
    ASSERT_EQ(s.CreateResource(4, 0), 0);
    unsigned seed = 3;
    for (int i = 0; i < kWords; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int v = i % 4 == 0   ? i & 1023
                      : i % 4 == 1 ? static_cast<int>((seed >> 20) & 0xFF)
                                   : 0x10000 + (seed & 63);
        ASSERT_EQ(s.Write(v), 0);
        for (int k = 0; k < 4; ++k) raw.push_back(static_cast<unsigned char>(v >> (8 * k)));
    }
    ASSERT_EQ(s.CloseResource(), 0);
    unsigned int size = 0;
    ASSERT_TRUE(s.GetChainEntry(4, &size, nullptr, nullptr));
    ASSERT_GT(size, 3u * 8192u);
    DataResource out(eDataResourceWrite, 0, 1u << 20, false);
    ASSERT_EQ(s.SaveBuffersToDataResource(&out), 0);
    const Bytes chain = Written(out);
    constexpr unsigned int kBlockCount = 4 + 16;  // after the entry count and the one entry

    struct Case {
        const char* what;
        bool corrupt;       // four bytes flipped inside the first block
        unsigned int keep;  // blocks left in the chain
    };
    const unsigned int blocks = le::Get32(chain.data() + kBlockCount);
    for (const Case& k : {Case{"corrupt", true, blocks}, Case{"cut short", false, 1}}) {
        SCOPED_TRACE(k.what);
        Bytes damaged = chain;
        if (k.corrupt)
            for (unsigned int b = 0; b < 4; ++b) damaged[kBlockCount + 8 + 4750 + b] ^= 0xA5;
        le::Put32(damaged.data() + kBlockCount, k.keep);

        // zlib alone: the bytes it gives before it fails or runs out, and how many are right.
        Bytes compressed;
        unsigned int at = kBlockCount + 4;
        for (unsigned int b = 0; b < k.keep; ++b) {
            const unsigned int used = le::Get32(damaged.data() + at);
            compressed.insert(compressed.end(), damaged.begin() + at + 4, damaged.begin() + at + 4 + used);
            at += 4 + used;
        }
        Bytes inflated(raw.size());
        z_stream zs{};
        ASSERT_EQ(inflateInit(&zs), Z_OK);
        zs.next_in = compressed.data();
        zs.avail_in = static_cast<uInt>(compressed.size());
        zs.next_out = inflated.data();
        zs.avail_out = static_cast<uInt>(inflated.size());
        ASSERT_EQ(inflate(&zs, Z_NO_FLUSH), k.corrupt ? Z_DATA_ERROR : Z_OK);
        const unsigned int good = static_cast<unsigned int>(zs.total_out);
        inflateEnd(&zs);
        unsigned int right = 0;
        while (right < good && inflated[right] == raw[right]) ++right;
        ASSERT_GT(good, 2u * 8192u) << "the damage lies within the first refills";
        ASSERT_NE(good % 8192, 0u);

        DataResource in(eDataResourceRead, 0, damaged.data(), static_cast<unsigned int>(damaged.size()),
                        false);
        DataResource back(eDataResourceRead);
        ASSERT_EQ(back.LoadBuffersFromDataResource(&in), 0);
        ASSERT_EQ(back.LoadResource(4), 0);
        // The word whose refill meets the corrupt point; of a chain cut short, the first word past
        // the bytes it still holds (reading on would hand out what the buffer held before).
        const int failing = static_cast<int>(k.corrupt ? good / 8192 * 2048 : good / 4);
        for (int i = 0; i < kWords; ++i) {
            int v = 0;
            const int r = back.Read(&v);
            if (i >= failing) {
                ASSERT_EQ(r, -8) << i;
                if (i > failing + 3000) break;  // and on, past the next refills
                continue;
            }
            ASSERT_EQ(r, 0) << i;
            if (4u * i + 4 <= right) {
                ASSERT_EQ(v, static_cast<int>(le::Get32(raw.data() + 4 * i))) << i;
            }
        }
    }
}

// Freeing the shared temporary buffer while streams are mid-read: a plain stream reads on
// unchanged, and a compressed one never reads the freed bytes (it refills a new buffer).
TEST(CompressedDataResource, FreeingTheTempBufferMidReadLeavesReadsSafe) {
    DataResource plain(eDataResourceWrite, 0, 64, false);
    for (int i = 0; i < 16; ++i) plain.Write(i * 3);
    plain.SetMode(eDataResourceRead);
    DataResource c(eDataResourceWrite);
    ASSERT_EQ(c.CreateResource(1, 0), 0);
    for (int i = 0; i < 4000; ++i) c.Write(i);
    ASSERT_EQ(c.CloseResource(), 0);
    c.SetMode(eDataResourceRead);
    ASSERT_EQ(c.LoadResource(1), 0);
    int v = -1;
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(plain.Read(&v), 0);
        ASSERT_EQ(v, i * 3);
        ASSERT_EQ(c.Read(&v), 0);
        ASSERT_EQ(v, i);
    }
    DataResource::FreeTempBuffer();
    EXPECT_EQ(DataResource::GetTempBuffer(), nullptr);
    ASSERT_EQ(c.Read(&v), 0);  // from a new buffer: the value itself is not kept
    EXPECT_NE(DataResource::GetTempBuffer(), nullptr);
    for (int i = 8; i < 16; ++i) {
        ASSERT_EQ(plain.Read(&v), 0);
        ASSERT_EQ(v, i * 3);
    }
    EXPECT_EQ(plain.Read(&v), -9);
}

}  // namespace dataresourcetest_cpp
}  // namespace
