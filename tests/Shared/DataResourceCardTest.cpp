#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConsoleSdk/MemCard/MemCard.h"
#include "Include/MemCardFileIO_PSX2.h"
#include "Shared/DataResource.h"
#include "support/CardTestSupport.h"

namespace {
namespace dataresourcecardtest_cpp {

using MemCardFileTest = testsupport::CardTest;

TEST_F(MemCardFileTest, CompressedSaveStreamOverTheCard) {
    std::vector<int> values(6000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>(i * 2654435761u);
    {
        RsrcMemoryCardFile c("D/game.qsg");
        ASSERT_EQ(c.Create(), 0);
        DataResource s(eDataResourceRead);
        s.SetMode(eDataResourceWrite);
        s.SetRsrcFile(&c);
        ASSERT_EQ(s.CreateResource(0, 0), 0);
        ASSERT_EQ(s.Write("header"), 0);
        ASSERT_EQ(s.CloseResource(), 0);
        ASSERT_EQ(s.CreateResource(0x401, 0), 0);
        for (int v : values) ASSERT_EQ(s.Write(v), 0);
        ASSERT_EQ(s.CloseResource(), 0);
        ASSERT_EQ(s.Close(), 0);
    }
    RsrcMemoryCardFile c("D/game.qsg");
    ASSERT_EQ(c.Open(), 0);
    DataResource s(eDataResourceRead);
    s.SetMode(eDataResourceRead);
    s.SetRsrcFile(&c);
    EXPECT_EQ(s.LoadResource(77), -4);
    ASSERT_EQ(s.LoadResource(0), 0);
    char header[16];
    ASSERT_EQ(s.Read(header, sizeof(header)), 0);
    EXPECT_STREQ(header, "header");
    ASSERT_EQ(s.LoadResource(0x401), 0);
    for (int v : values) {
        int x = 0;
        ASSERT_EQ(s.Read(&x), 0);
        ASSERT_EQ(x, v);
    }
    EXPECT_EQ(s.Close(), 0);
}

// One stream kept for every load of a save (as the file manager keeps its own) reads the file whole
// each time into the same blocks: it neither grows nor loses its place in its chain.
TEST_F(MemCardFileTest, AStreamKeptForManyLoadsReadsEachIntoTheSameBlocks) {
    std::vector<unsigned int> values(20000);
    unsigned int x = 2463534242u;
    for (unsigned int& v : values) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = x;
    }
    {
        RsrcMemoryCardFile c("D/game.qsg");
        ASSERT_EQ(c.Create(), 0);
        DataResource s(eDataResourceWrite);
        s.SetRsrcFile(&c);
        s.SetMode(eDataResourceWrite);
        ASSERT_EQ(s.CreateResource(0, 0), 0);
        ASSERT_EQ(s.Write("header"), 0);
        ASSERT_EQ(s.CloseResource(), 0);
        ASSERT_EQ(s.CreateResource(0x401, 0), 0);
        for (unsigned int v : values) ASSERT_EQ(s.Write(v), 0);
        ASSERT_EQ(s.CloseResource(), 0);
        ASSERT_EQ(s.Close(), 0);
    }
    DataResource s(eDataResourceWrite);
    unsigned int blocks = 0;
    for (int load = 0; load < 40; ++load) {
        RsrcMemoryCardFile c("D/game.qsg");
        ASSERT_EQ(c.Open(), 0);
        s.SetRsrcFile(&c);
        s.SetMode(eDataResourceRead);
        ASSERT_EQ(s.LoadResource(0), 0) << load;
        char header[16];
        ASSERT_EQ(s.Read(header, sizeof(header)), 0);
        ASSERT_STREQ(header, "header");
        ASSERT_EQ(s.LoadResource(0x401), 0) << load;
        for (unsigned int v : values) {
            unsigned int got = 0;
            ASSERT_EQ(s.Read(&got), 0) << load;
            ASSERT_EQ(got, v) << load;
        }
        ASSERT_EQ(s.Close(), 0);
        s.SetRsrcFile(nullptr);
        if (load == 0) blocks = s.GetBlockCount();
        ASSERT_EQ(s.GetBlockCount(), blocks) << "load " << load;
    }
    EXPECT_GT(blocks, 2u);
}

// A saved list's count is checked against what the stream can still deliver before its entries
// are read. Over a compressed save the entries run on into the next block wherever the list falls,
// so the check must not be against what is left of the block in the buffer: a hero whose inventory
// began a few bytes before a block's end failed to load.
TEST_F(MemCardFileTest, ACountNearABlocksEndIsCheckedAgainstTheWholeResource) {
    constexpr unsigned int kEntries = 50, kEntryBytes = 8;
    for (unsigned int left : {4u, 8u, 12u, 100u, 400u, 404u, 2000u}) {
        SCOPED_TRACE("the count " + std::to_string(left) + " bytes before the block's end");
        const unsigned int filler = (DataResource::kTempBufferSize - left) / 4;
        {
            RsrcMemoryCardFile c("D/list.qsg");
            ASSERT_EQ(c.Create(), 0);
            DataResource s(eDataResourceWrite);
            s.SetRsrcFile(&c);
            s.SetMode(eDataResourceWrite);
            ASSERT_EQ(s.CreateResource(0x401, 0), 0);
            for (unsigned int i = 0; i < filler; ++i) ASSERT_EQ(s.Write(static_cast<int>(i)), 0);
            ASSERT_EQ(s.Write(static_cast<int>(kEntries)), 0);
            for (unsigned int i = 0; i < kEntries * 2; ++i) ASSERT_EQ(s.Write(static_cast<int>(i * 7)), 0);
            ASSERT_EQ(s.CloseResource(), 0);
            ASSERT_EQ(s.Close(), 0);
        }
        RsrcMemoryCardFile c("D/list.qsg");
        ASSERT_EQ(c.Open(), 0);
        DataResource s(eDataResourceRead);
        s.SetRsrcFile(&c);
        s.SetMode(eDataResourceRead);
        ASSERT_EQ(s.LoadResource(0x401), 0);
        int v = 0;
        for (unsigned int i = 0; i < filler; ++i) ASSERT_EQ(s.Read(&v), 0);
        int count = 0;
        ASSERT_EQ(s.Read(&count), 0);
        ASSERT_EQ(count, static_cast<int>(kEntries));
        EXPECT_GE(s.BytesRemaining() / kEntryBytes, kEntries);
        EXPECT_TRUE(s.CanHold(count, kEntryBytes));
        for (unsigned int i = 0; i < kEntries * 2; ++i) {
            ASSERT_EQ(s.Read(&v), 0) << "entry word " << i;
            ASSERT_EQ(v, static_cast<int>(i * 7));
        }
        EXPECT_NE(s.Read(&v), 0) << "read past the resource's end";
        EXPECT_EQ(s.Close(), 0);
    }
}

}  // namespace dataresourcecardtest_cpp
}  // namespace
