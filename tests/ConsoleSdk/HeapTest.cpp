#include "ConsoleSdk/Heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ConsoleSdk/MemoryMap.h"

namespace {
namespace heaptest_cpp {

using sdk::ConsoleFree;
using sdk::ConsoleHeapInfo;
using sdk::ConsoleMalloc;

uintptr_t HeapBase() { return sdk::kMainMemoryBase + sdk::kHeapOffset; }

TEST(ConsoleHeap, ManagesExactlyTheHeapAreaAndRunsOut) {
    sdk::HeapInfo fresh = ConsoleHeapInfo();
    EXPECT_EQ(fresh.arena, 28042020u);
    EXPECT_EQ(fresh.allocated, 0u);
    // Alignment and the end marker cost a few bytes; everything else is one free block.
    EXPECT_GT(fresh.free, 28042020u - 64);
    EXPECT_LE(fresh.largestFree, fresh.free);
    EXPECT_GT(fresh.largestFree, 28042020u - 64);

    EXPECT_EQ(ConsoleMalloc(fresh.largestFree + 1), nullptr);
    void* all = ConsoleMalloc(fresh.largestFree);
    ASSERT_NE(all, nullptr);
    uintptr_t a = reinterpret_cast<uintptr_t>(all);
    EXPECT_GE(a, HeapBase());
    EXPECT_LE(a + fresh.largestFree, HeapBase() + sdk::kHeapSize);
    EXPECT_EQ(ConsoleMalloc(1), nullptr);
    EXPECT_EQ(ConsoleHeapInfo().free, 0u);

    ConsoleFree(all);
    EXPECT_EQ(ConsoleHeapInfo().largestFree, fresh.largestFree);
    EXPECT_EQ(ConsoleMalloc(sdk::kHeapSize), nullptr);
}

TEST(ConsoleHeap, BlocksAreAlignedDistinctAndInsideTheHeap) {
    std::vector<void*> blocks;
    for (size_t size : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 100u, 511u, 512u, 4096u, 100000u}) {
        void* p = ConsoleMalloc(size);
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
        EXPECT_TRUE(sdk::IsConsoleHeapPointer(p));
        EXPECT_GE(sdk::ConsoleUsableSize(p), size);
        std::memset(p, 0x5A, size);
        blocks.push_back(p);
    }
    for (size_t i = 1; i < blocks.size(); ++i) EXPECT_NE(blocks[i], blocks[i - 1]);
    EXPECT_EQ(ConsoleHeapInfo().blocks, blocks.size());
    for (void* p : blocks) ConsoleFree(p);
    EXPECT_EQ(ConsoleHeapInfo().blocks, 0u);
    EXPECT_FALSE(sdk::IsConsoleHeapPointer(&blocks));
}

TEST(ConsoleHeap, FreedNeighboursMergeInAnyOrder) {
    const size_t whole = ConsoleHeapInfo().largestFree;
    for (int order = 0; order < 6; ++order) {
        void* p[3] = {ConsoleMalloc(1000), ConsoleMalloc(2000), ConsoleMalloc(3000)};
        static const int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        for (int i : kOrders[order]) ConsoleFree(p[i]);
        EXPECT_EQ(ConsoleHeapInfo().largestFree, whole) << "order " << order;
        EXPECT_EQ(ConsoleHeapInfo().allocated, 0u);
    }
}

TEST(ConsoleHeap, ReallocKeepsContentsWhetherItGrowsInPlaceOrMoves) {
    auto* p = static_cast<unsigned char*>(ConsoleMalloc(40));
    for (int i = 0; i < 40; ++i) p[i] = static_cast<unsigned char>(i);
    // Nothing behind it yet: grows in place.
    auto* q = static_cast<unsigned char*>(sdk::ConsoleRealloc(p, 4000));
    EXPECT_EQ(q, p);
    void* wall = ConsoleMalloc(16);  // now it has to move
    auto* r = static_cast<unsigned char*>(sdk::ConsoleRealloc(q, 100000));
    EXPECT_NE(r, q);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(r[i], i);
    auto* s = static_cast<unsigned char*>(sdk::ConsoleRealloc(r, 8));  // shrinks in place
    EXPECT_EQ(s, r);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(s[i], i);
    EXPECT_LT(sdk::ConsoleUsableSize(s), 100u);
    ConsoleFree(s);
    ConsoleFree(wall);
    EXPECT_EQ(ConsoleHeapInfo().allocated, 0u);
    void* fresh = sdk::ConsoleRealloc(nullptr, 64);
    EXPECT_NE(fresh, nullptr);
    ConsoleFree(fresh);
}

TEST(ConsoleHeap, MemalignHonoursLargeAlignments) {
    const size_t whole = ConsoleHeapInfo().largestFree;
    void* offset = ConsoleMalloc(24);  // so the first free block is not aligned by chance
    for (size_t align : {16u, 32u, 64u, 128u, 4096u, 65536u}) {
        void* p = sdk::ConsoleMemalign(align, 100);
        ASSERT_NE(p, nullptr) << align;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align;
        std::memset(p, 1, 100);
        ConsoleFree(p);
    }
    EXPECT_EQ(sdk::ConsoleMemalign(48, 10), nullptr);  // not a power of two
    ConsoleFree(offset);
    EXPECT_EQ(ConsoleHeapInfo().largestFree, whole);
}

// Random traffic against a record of what each block must hold.
TEST(ConsoleHeap, RandomTrafficKeepsEveryBlockIntact) {
    struct Block {
        unsigned char* p;
        size_t size;
        unsigned char fill;
    };
    std::vector<Block> live;
    std::srand(1234);
    const size_t whole = ConsoleHeapInfo().largestFree;
    auto check = [](const Block& b) {
        for (size_t i = 0; i < b.size; ++i)
            if (b.p[i] != b.fill) return false;
        return true;
    };
    for (int step = 0; step < 20000; ++step) {
        int op = std::rand() % 10;
        if (op < 5 || live.empty()) {
            size_t size = static_cast<size_t>(std::rand() % (std::rand() % 8 == 0 ? 70000 : 300));
            auto* p = static_cast<unsigned char*>(ConsoleMalloc(size));
            ASSERT_NE(p, nullptr);
            auto fill = static_cast<unsigned char>(step);
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        } else if (op < 8) {
            size_t i = static_cast<size_t>(std::rand()) % live.size();
            ASSERT_TRUE(check(live[i])) << "step " << step;
            ConsoleFree(live[i].p);
            live[i] = live.back();
            live.pop_back();
        } else {
            size_t i = static_cast<size_t>(std::rand()) % live.size();
            Block& b = live[i];
            ASSERT_TRUE(check(b));
            size_t size = static_cast<size_t>(std::rand() % 5000);
            auto* p = static_cast<unsigned char*>(sdk::ConsoleRealloc(b.p, size));
            ASSERT_NE(p, nullptr);
            for (size_t k = 0; k < std::min(size, b.size); ++k) ASSERT_EQ(p[k], b.fill);
            std::memset(p, b.fill, size);
            b.p = p;
            b.size = size;
        }
    }
    for (const Block& b : live) {
        ASSERT_TRUE(check(b));
        ConsoleFree(b.p);
    }
    EXPECT_EQ(ConsoleHeapInfo().allocated, 0u);
    EXPECT_EQ(ConsoleHeapInfo().largestFree, whole);
}

TEST(ConsoleHeapDeathTest, ForeignAndDoubleFreesStopTheProgram) {
    int local = 0;
    EXPECT_DEATH(ConsoleFree(&local), "did not hand out");
    EXPECT_DEATH(
        {
            void* p = ConsoleMalloc(32);
            ConsoleFree(p);
            ConsoleFree(p);
        },
        "freed twice");
}

#if defined(TALVO_ASAN)
TEST(ConsoleHeapDeathTest, SanitizerSeesOverrunsAndUseAfterFree) {
    EXPECT_DEATH(
        {
            auto* p = static_cast<volatile char*>(ConsoleMalloc(20));
            p[20] = 1;
        },
        "AddressSanitizer");
    EXPECT_DEATH(
        {
            auto* p = static_cast<volatile char*>(ConsoleMalloc(64));
            ConsoleFree(const_cast<char*>(p));
            p[0] = 1;
        },
        "AddressSanitizer");
}
#endif

}  // namespace heaptest_cpp
}  // namespace
