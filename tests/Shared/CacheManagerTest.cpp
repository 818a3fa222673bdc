// The block sub-allocator: first fit, alignment, merging and the failure cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Shared/CacheManager.h"

namespace {
namespace cachemanagertest_cpp {

using Blocks = std::vector<std::pair<uint32_t, uint32_t>>;

Blocks Entries(const CacheEntryList& list) {
    Blocks out;
    for (auto* n = list.Head(); n; n = n->next) out.emplace_back(n->entry.address, n->entry.size);
    return out;
}

// The used and free lists together cover the range exactly, and used counts the used list.
void ExpectCovered(const CacheManager& m) {
    Blocks all = Entries(m.UsedList());
    const Blocks free = Entries(m.FreeList());
    uint32_t used = 0;
    for (auto& b : all) used += b.second;
    EXPECT_EQ(used, m.GetUsed());
    all.insert(all.end(), free.begin(), free.end());
    std::sort(all.begin(), all.end());
    uint32_t at = m.GetBase();
    for (auto& b : all) {
        EXPECT_EQ(b.first, at);
        at += b.second;
    }
    EXPECT_EQ(at, m.GetBase() + m.GetSize());
}

TEST(CacheManagerTest, FirstFitSplitsAndReusesFreedBlocks) {
    CacheManager m(0x1000u, 0x800);
    EXPECT_EQ(m.AllocateBlock(0x100), 0x1000u);
    EXPECT_EQ(m.AllocateBlock(0x200), 0x1100u);
    EXPECT_EQ(m.AllocateBlock(0x100), 0x1300u);
    m.FreeBlock(0x1100u);
    EXPECT_EQ(m.AllocateBlock(0x80), 0x1100u);
    EXPECT_EQ(Entries(m.FreeList()), (Blocks{{0x1180, 0x180}, {0x1400, 0x400}}));
    ExpectCovered(m);
}

TEST(CacheManagerTest, FreeingBetweenTwoFreeNeighboursMergesAllThree) {
    CacheManager m(0u, 0x400);
    const uint32_t a = m.AllocateBlock(0x100), b = m.AllocateBlock(0x100), c = m.AllocateBlock(0x100);
    m.AllocateBlock(0x100);
    m.FreeBlock(a);
    m.FreeBlock(c);
    EXPECT_EQ(m.FreeList().Count(), 2);
    m.FreeBlock(b);
    EXPECT_EQ(Entries(m.FreeList()), (Blocks{{0, 0x300}}));
    ExpectCovered(m);
}

TEST(CacheManagerTest, AlignedBlocksRoundTheSizeAndKeepTheGapFree) {
    CacheManager m(0x1010u, 0x1000);
    EXPECT_EQ(m.AllocateBlockAligned(0x30, 0x100), 0x1100u);
    EXPECT_EQ(Entries(m.UsedList()), (Blocks{{0x1100, 0x100}}));
    EXPECT_EQ(Entries(m.FreeList()).front(), (std::pair<uint32_t, uint32_t>{0x1010, 0xF0}));
    ExpectCovered(m);

    CacheManager big(0u, 0x2000);
    EXPECT_EQ(big.AllocateBlockAligned(0x100, 0x400), 0u);
    EXPECT_EQ(Entries(big.UsedList()), (Blocks{{0, 0x400}}));
    // An alignment that is no power of two rounds by the remainder.
    EXPECT_EQ(big.AllocateBlockAligned(0x10, 0x300), 0x600u);
    EXPECT_EQ(Entries(big.UsedList()).back(), (std::pair<uint32_t, uint32_t>{0x600, 0x300}));
    ExpectCovered(big);
}

TEST(CacheManagerTest, RequestsThatDoNotFitFailAndChangeNothing) {
    CacheManager m(0u, 0x400);
    m.AllocateBlock(0x100);
    const uint32_t b = m.AllocateBlock(0x100);
    m.AllocateBlock(0x100);
    m.FreeBlock(b);
    // 0x200 is free in total but in two pieces; 0x300 exceeds what is left at all.
    const Blocks before = Entries(m.FreeList());
    EXPECT_EQ(m.AllocateBlock(0x200), CacheEntry::kNone);
    EXPECT_EQ(m.AllocateBlock(0x300), CacheEntry::kNone);
    EXPECT_EQ(m.AllocateBlockAligned(0x200, 0x100), CacheEntry::kNone);
    EXPECT_EQ(Entries(m.FreeList()), before);
    // Addresses that start no block are ignored.
    m.FreeBlock(0x80u);
    m.FreeBlock(CacheEntry::kNone);
    EXPECT_EQ(Entries(m.FreeList()), before);
    EXPECT_EQ(m.GetUsed(), 0x200u);
}

TEST(CacheManagerTest, ExactFitRemovesTheFreeEntry) {
    CacheManager m(0u, 0x800);
    for (int i = 0; i < 6; ++i) m.AllocateBlock(0x100);
    m.FreeBlock(0x100u);
    m.FreeBlock(0x300u);
    m.FreeBlock(0x400u);
    EXPECT_EQ(Entries(m.FreeList()), (Blocks{{0x100, 0x100}, {0x300, 0x200}, {0x600, 0x200}}));
    EXPECT_EQ(m.AllocateBlock(0x180), 0x300u);
    EXPECT_EQ(m.AllocateBlock(0x100), 0x100u);
    EXPECT_EQ(Entries(m.FreeList()), (Blocks{{0x480, 0x80}, {0x600, 0x200}}));
    ExpectCovered(m);
}

TEST(CacheManagerTest, FreeAllAndTheJoinRule) {
    CacheManager m(0x2000u, 0x1000);
    for (int i = 0; i < 40; ++i) m.AllocateBlock(0x40);  // more nodes than one pool chunk
    m.FreeAll();
    EXPECT_EQ(Entries(m.FreeList()), (Blocks{{0x2000, 0x1000}}));
    EXPECT_EQ(m.UsedList().Count(), 0);
    EXPECT_EQ(m.GetUsed(), 0u);

    CacheEntry a{0x100, 0x100}, b{0x200, 0x10}, c{0x300, 0x10};
    EXPECT_TRUE(a.Join(b));
    EXPECT_EQ(a.size, 0x110u);
    EXPECT_FALSE(a.Join(c));
    EXPECT_EQ(a.size, 0x110u);
}

TEST(CacheManagerTest, ManyAllocationsAndFreesKeepTheBooksExact) {
    CacheManager m(0x70000000u, 16384);
    std::vector<uint32_t> live;
    unsigned seed = 7;
    for (int step = 0; step < 20000; ++step) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 3 != 0 || live.empty()) {
            const uint32_t size = 16u * (1 + (seed >> 20) % 40);
            const uint32_t a = (seed & 1) ? m.AllocateBlockAligned(size, 64) : m.AllocateBlock(size);
            if (a != CacheEntry::kNone) live.push_back(a);
        } else {
            const size_t i = (seed >> 8) % live.size();
            m.FreeBlock(live[i]);
            live[i] = live.back();
            live.pop_back();
        }
    }
    ExpectCovered(m);
    for (uint32_t a : live) m.FreeBlock(a);
    EXPECT_EQ(Entries(m.FreeList()), (Blocks{{0x70000000u, 16384}}));
}

}  // namespace cachemanagertest_cpp
}  // namespace
