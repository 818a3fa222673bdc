#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "Include/RsrcFileWrite.h"
#include "RsrcTestFile.h"

template class RsrcFileBase<MemFile>;
using MemRsrc = RsrcFileBase<MemFile>;

namespace {
namespace rsrcfiletest_cpp {

using Bytes = std::vector<unsigned char>;

Bytes& FileBytes(const char* name) { return MemFileStore::Files()[name]; }

uint32_t U32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

void WriteResource(MemRsrc& c, unsigned short type, unsigned short id, const std::string& data) {
    ASSERT_EQ(c.CreateResource(type, id), 0);
    ASSERT_EQ(c.WriteData(data.data(), static_cast<unsigned int>(data.size())), 0);
    ASSERT_EQ(c.CloseResource(), 0);
}

TEST(RsrcFile, WrittenFileIsByteExact) {
    {
        MemRsrc c("exact.rsc");
        ASSERT_EQ(c.Create(), 0);
        WriteResource(c, 5, 3, "hello");  // offset 16 (12 + 4 zero bytes), size 5
        ASSERT_EQ(c.BeginSection(7), 0);
        WriteResource(c, 1, 3, "abcdefghi");  // offset 24, size 9
        WriteResource(c, 9, 2, "");           // offset 40, size 0
        ASSERT_EQ(c.Close(), 0);
    }
    const Bytes& b = FileBytes("exact.rsc");
    ASSERT_EQ(b.size(), 40u + 3 * 14);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VRSC");
    EXPECT_EQ(U16(b, 4), 0x0101);
    EXPECT_EQ(U32(b, 6), 40u);  // directory offset: next multiple of 8 after the last resource
    EXPECT_EQ(U16(b, 10), 3);
    EXPECT_EQ(Bytes(b.begin() + 12, b.begin() + 16), Bytes(4, 0));
    EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 21), "hello");
    EXPECT_EQ(Bytes(b.begin() + 21, b.begin() + 24), Bytes(3, 0));
    EXPECT_EQ(Bytes(b.begin() + 33, b.begin() + 40), Bytes(7, 0));
    // Sorted by id; equal ids keep their creation order: (9,2), (5,3), (1,3).
    const unsigned expect[3][5] = {{9, 2, 7, 40, 0}, {5, 3, 0, 16, 5}, {1, 3, 7, 24, 9}};
    for (int i = 0; i < 3; ++i) {
        const size_t e = 40 + 14 * i;
        EXPECT_EQ(U16(b, e), expect[i][0]) << i;
        EXPECT_EQ(U16(b, e + 2), expect[i][1]) << i;
        EXPECT_EQ(U16(b, e + 4), expect[i][2]) << i;
        EXPECT_EQ(U32(b, e + 6), expect[i][3]) << i;
        EXPECT_EQ(U32(b, e + 10), expect[i][4]) << i;
    }
}

TEST(RsrcFile, EmptyContainerIsHeaderAndFourZerosAndCannotBeOpened) {
    {
        MemRsrc c("empty.rsc");
        ASSERT_EQ(c.Create(), 0);
        EXPECT_EQ(c.Close(), 0);
    }
    const Bytes& b = FileBytes("empty.rsc");
    EXPECT_EQ(b, (Bytes{'V', 'R', 'S', 'C', 1, 1, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    MemRsrc r("empty.rsc");
    EXPECT_EQ(r.Open(), -8);
    EXPECT_EQ(r.GetState(), 0);
}

TEST(RsrcFile, StringFieldsArePaddedToFourFromResourceStart) {
    struct Case {
        unsigned before;  // bytes already in the resource
        const char* text;
        Bytes stored;
    };
    const Case cases[] = {
        {0, "abc", {6, 0, 'a', 'b', 'c', 0, 0, 0}},
        {0, "", {2, 0, 0, 0}},
        {0, "ab", {2, 0, 'a', 'b'}},  // even length: no terminator
        {1, "", {1, 0, 0}},           // 1 + 2 + 0 -> pad 1
        {2, "abcd", {4, 0, 'a', 'b', 'c', 'd'}},
        {1, "abcd", {5, 0, 'a', 'b', 'c', 'd', 0}},
    };
    for (const Case& k : cases) {
        {
            MemRsrc c("str.rsc");
            ASSERT_EQ(c.Create(), 0);
            ASSERT_EQ(c.CreateResource(1, 1), 0);
            ASSERT_EQ(c.Write(0xEE, k.before), 0);
            ASSERT_EQ(c.WriteString(k.text), 0);
            ASSERT_EQ(c.ResourceBytesWritten(), static_cast<int>(k.before + k.stored.size()));
            ASSERT_EQ(c.Close(), 0);
        }
        const Bytes& b = FileBytes("str.rsc");
        EXPECT_EQ(Bytes(b.begin() + 16 + k.before, b.begin() + 16 + k.before + k.stored.size()), k.stored)
            << k.text << " after " << k.before;
    }
}

TEST(RsrcFile, ReadingHonoursSizesAndStrings) {
    {
        MemRsrc c("read.rsc");
        ASSERT_EQ(c.Create(), 0);
        WriteResource(c, 2, 1, "abcdef");
        ASSERT_EQ(c.CreateResource(3, 1), 0);
        ASSERT_EQ(c.WriteString("abcdefg"), 0);  // S = 8
        ASSERT_EQ(c.WriteString("xy"), 0);
        ASSERT_EQ(c.CloseResource(), 0);
        ASSERT_EQ(c.Close(), 0);
    }
    MemRsrc c("read.rsc");
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.OpenResource(2, 1, 0xFFFF), 0);
    char buf[16] = {};
    unsigned int n = 10;
    EXPECT_EQ(c.ReadData(buf, &n), -9);
    EXPECT_EQ(n, 6u);
    n = 10;
    EXPECT_EQ(c.ReadData(buf, &n), -9);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(c.CloseResource(), 0);

    ASSERT_EQ(c.OpenResource(3, 1, 0), 0);
    char small[4];
    EXPECT_EQ(c.ReadString(small, 4), 0);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(c.ReadString(buf, sizeof(buf)), 0);  // the position is after the first field
    EXPECT_STREQ(buf, "xy");
    EXPECT_EQ(c.ReadString(buf, sizeof(buf)), -9);
    ASSERT_EQ(c.CloseResource(), 0);

    ASSERT_EQ(c.OpenResource(2, 1, 0), 0);
    EXPECT_EQ(c.SkipData(7), -9);  // nothing skipped
    EXPECT_EQ(c.ResourceSizeRemaining(), 6);
    EXPECT_EQ(c.SkipData(6), 0);
    EXPECT_EQ(c.ResourceSizeRemaining(), 0);
    EXPECT_EQ(c.Close(), 0);
}

TEST(RsrcFile, LookUpSortedAndUnsortedFindTheSameEntries) {
    {
        MemRsrc c("look.rsc");
        ASSERT_EQ(c.Create(), 0);
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(c.BeginSection(static_cast<unsigned short>(i % 3)), 0);
            WriteResource(c, static_cast<unsigned short>(i % 4), static_cast<unsigned short>((i * 7) % 13),
                          std::string(static_cast<size_t>(i), 'x'));
        }
        ASSERT_EQ(c.Close(), 0);
    }
    MemRsrc a("look.rsc"), b("look.rsc");
    ASSERT_EQ(a.Open(), 0);
    ASSERT_EQ(b.Open(), 0);
    ASSERT_EQ(b.SortDirectory(), 0);
    EXPECT_EQ(b.SortDirectory(), -10);
    for (unsigned short id = 0; id < 14; ++id)
        for (unsigned short type = 0; type < 5; ++type)
            for (unsigned short section : {0, 1, 2, 0xFFFF}) {
                const int ia = a.GetIndex(type, id, section), ib = b.GetIndex(type, id, section);
                ASSERT_EQ(ia < 0, ib < 0) << type << "/" << id << "/" << section;
                if (ia >= 0) {
                    EXPECT_EQ(a.ResourceSize(ia), b.ResourceSize(ib));
                }
            }
    // Any section returns the first entry of that type and id in directory order.
    const int any = a.GetIndex(0, 0, 0xFFFF);
    ASSERT_GE(any, 0);
    for (int i = 0; i < any; ++i) {
        EXPECT_FALSE(a.ResourceType(i) == 0 && a.ResourceId(i) == 0);
    }
}

TEST(RsrcFile, RefusesOperationsInTheWrongState) {
    MemRsrc c("state.rsc");
    EXPECT_EQ(c.SortDirectory(), -5);
    EXPECT_EQ(c.SetCompression(6), -5);
    EXPECT_EQ(c.OpenResource(1, 1, 0), -5);
    EXPECT_EQ(c.Close(), -6);
    EXPECT_EQ(c.Open(), -3);  // no such file
    ASSERT_EQ(c.Create(), 0);
    EXPECT_EQ(c.Create(), -1);
    char b[4];
    unsigned int n = 4;
    EXPECT_EQ(c.ReadData(b, &n), -5);
    EXPECT_EQ(c.WriteData(b, 4), -7);
    EXPECT_EQ(c.CloseResource(), -7);
    ASSERT_EQ(c.CreateResource(1, 1), 0);
    EXPECT_EQ(c.CreateResource(1, 2), -1);
    EXPECT_EQ(c.BeginSection(1), -1);
    EXPECT_EQ(c.SetCompression(6), -1);
    EXPECT_EQ(c.Close(), 0);
    ASSERT_EQ(c.Open(), 0);
    EXPECT_EQ(c.OpenResourceByIndex(1), -4);
    EXPECT_EQ(c.OpenResource(1, 9, 0), -4);
    EXPECT_EQ(c.CreateResource(1, 1), -5);
    EXPECT_EQ(c.ResourceType(-1), -1);  // no resource open
}

TEST(RsrcFile, CompressedResourcesRoundTripAsZlibStreams) {
    std::string big;
    for (int i = 0; i < 50000; ++i) big += static_cast<char>("abcdefgh"[(i * 31 + i / 97) % 8]);
    {
        MemRsrc c("z.rsc");
        ASSERT_EQ(c.Create(), 0);
        ASSERT_EQ(c.SetCompression(6), 0);
        WriteResource(c, 1, 1, big);
        WriteResource(c, 1, 2, "");  // no bytes: no stream, size 0
        ASSERT_EQ(c.CreateResource(1, 3), 0);
        for (char ch : big.substr(0, 9000)) ASSERT_EQ(c.WriteData(&ch, 1), 0);
        ASSERT_EQ(c.CloseResource(), 0);
        ASSERT_EQ(c.Close(), 0);
    }
    MemRsrc c("z.rsc");
    ASSERT_EQ(c.Open(), 0);
    const int index = c.GetIndex(1, 1, 0);
    ASSERT_GE(index, 0);
    EXPECT_EQ(c.ResourceSize(c.GetIndex(1, 2, 0)), 0);
    // The stored bytes are a plain zlib stream.
    const Bytes& file = FileBytes("z.rsc");
    uLongf outLen = static_cast<uLongf>(big.size() + 16);
    std::string out(outLen, '\0');
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                         file.data() + U32(file, U32(file, 6) + 14 * index + 6), c.ResourceSize(index)),
              Z_OK);
    EXPECT_EQ(out.substr(0, outLen), big);

    ASSERT_EQ(c.SetCompression(1), 0);
    ASSERT_EQ(c.OpenResource(1, 1, 0), 0);
    std::string back(big.size(), '\0');
    unsigned int n = 1000;
    ASSERT_EQ(c.ReadData(back.data(), &n), 0);
    ASSERT_EQ(c.SkipData(5000), 0);
    n = static_cast<unsigned int>(big.size() - 6000);
    ASSERT_EQ(c.ReadData(back.data() + 6000, &n), 0);
    EXPECT_EQ(back.substr(0, 1000), big.substr(0, 1000));
    EXPECT_EQ(back.substr(6000), big.substr(6000));
    n = 1;
    EXPECT_EQ(c.ReadData(back.data(), &n), -9);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(c.CloseResource(), 0);
    ASSERT_EQ(c.OpenResource(1, 3, 0), 0);
    std::string third(9000, '\0');
    n = 9000;
    ASSERT_EQ(c.ReadData(third.data(), &n), 0);
    EXPECT_EQ(third, big.substr(0, 9000));
    EXPECT_EQ(c.SetCompression(0), -1);  // busy while a resource is open
    ASSERT_EQ(c.CloseResource(), 0);
    EXPECT_EQ(c.SetCompression(0), -1);  // deletes the compressor, reports -1
    ASSERT_EQ(c.SetCompression(0), 0);
    EXPECT_EQ(c.Close(), 0);
}

Bytes Header(uint16_t version, uint32_t dirOffset, uint16_t count) {
    return Bytes{'V',
                 'R',
                 'S',
                 'C',
                 static_cast<unsigned char>(version),
                 static_cast<unsigned char>(version >> 8),
                 static_cast<unsigned char>(dirOffset),
                 static_cast<unsigned char>(dirOffset >> 8),
                 static_cast<unsigned char>(dirOffset >> 16),
                 static_cast<unsigned char>(dirOffset >> 24),
                 static_cast<unsigned char>(count),
                 static_cast<unsigned char>(count >> 8)};
}

void AppendEntry(Bytes& b, uint16_t type, uint16_t id, uint32_t offset, uint32_t size) {
    const unsigned char e[14] = {static_cast<unsigned char>(type),
                                 static_cast<unsigned char>(type >> 8),
                                 static_cast<unsigned char>(id),
                                 static_cast<unsigned char>(id >> 8),
                                 0,
                                 0,
                                 static_cast<unsigned char>(offset),
                                 static_cast<unsigned char>(offset >> 8),
                                 static_cast<unsigned char>(offset >> 16),
                                 static_cast<unsigned char>(offset >> 24),
                                 static_cast<unsigned char>(size),
                                 static_cast<unsigned char>(size >> 8),
                                 static_cast<unsigned char>(size >> 16),
                                 static_cast<unsigned char>(size >> 24)};
    b.insert(b.end(), e, e + 14);
}

TEST(RsrcFile, BrokenOrLyingFilesAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
    };
    std::vector<Case> cases;
    cases.push_back({"short header", Bytes{'V', 'R', 'S', 'C', 1, 1, 16}, -2});
    {
        Bytes b = Header(0x0102, 16, 1);
        b.resize(16);
        AppendEntry(b, 1, 1, 12, 4);
        cases.push_back({"version 0x0102", b, -8});
    }
    {
        Bytes b = Header(0x0101, 16, 1);
        b[0] = 'X';
        b.resize(16);
        AppendEntry(b, 1, 1, 12, 4);
        cases.push_back({"magic", b, -8});
    }
    {
        Bytes b = Header(0x0101, 16, 3);
        b.resize(16);
        AppendEntry(b, 1, 1, 12, 4);  // two entries missing
        cases.push_back({"short directory", b, -2});
    }
    {
        Bytes b = Header(0x0101, 16, 1);
        b.resize(16);
        AppendEntry(b, 1, 1, 12, 400);  // runs over the directory
        cases.push_back({"oversized entry", b, -8});
    }
    {
        Bytes b = Header(0x0101, 16, 1);
        b.resize(16);
        AppendEntry(b, 1, 1, 0xFFFFFFF0u, 0x20);  // offset + size wraps
        cases.push_back({"wrapping entry", b, -8});
    }
    {
        Bytes b = Header(0x0101, 4, 1);
        b.resize(16);
        AppendEntry(b, 1, 1, 12, 0);
        cases.push_back({"directory inside header", b, -8});
    }
    {
        Bytes b = Header(0x0100, 16, 1);
        b.resize(16);
        AppendEntry(b, 1, 1, 12, 4);
        cases.push_back({"version 0x0100 accepted", b, 0});
    }
    for (const Case& k : cases) {
        MemFileStore::Files()["bad.rsc"] = k.bytes;
        MemRsrc c("bad.rsc");
        EXPECT_EQ(c.Open(), k.result) << k.what;
        EXPECT_EQ(c.GetState(), k.result == 0 ? 1 : 0) << k.what;
    }
}

TEST(RsrcFile, ShortFileWriteIsReportedAndCloseStillWritesTheRest) {
    MemRsrc c("fail.rsc");
    ASSERT_EQ(c.Create(), 0);
    WriteResource(c, 1, 1, "abcd");
    ASSERT_EQ(c.CreateResource(1, 2), 0);
    MemFileStore::FailWritesAfter() = 2;
    EXPECT_EQ(c.WriteData("abcdef", 6), -2);
    EXPECT_EQ(c.ResourceBytesWritten(), 0);
    MemFileStore::FailWritesAfter() = -1;
    EXPECT_EQ(c.Close(), 0);
    MemRsrc r("fail.rsc");
    ASSERT_EQ(r.Open(), 0);
    EXPECT_EQ(r.NumResources(), 2);
}

TEST(RsrcFile, FileNameIsThePartAfterTheLastBackslash) {
    MemRsrc a("cdrom0:\\DATA\\LEVEL1.LVL"), b("plain.rsc");
    EXPECT_STREQ(a.FileName(), "LEVEL1.LVL");
    EXPECT_STREQ(b.FileName(), "plain.rsc");
}

}  // namespace rsrcfiletest_cpp
}  // namespace
