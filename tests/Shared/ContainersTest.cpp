#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ConsoleSdk/Heap.h"
#include "Shared/ChunkHeap.h"
#include "Shared/Dynarray.h"
#include "Shared/LinkedList.h"

namespace {
namespace containerstest_cpp {

// Capacity after each of `adds` additions.
template <int N>
std::vector<int> Capacities(int adds) {
    DynamicArray<int, N> a;
    std::vector<int> caps;
    for (int i = 0; i < adds; ++i) {
        a.Add(i);
        caps.push_back(a.Capacity());
        EXPECT_GT(a.Capacity(), a.Count());
    }
    return caps;
}

TEST(DynamicArray, GrowthSteps) {
    EXPECT_EQ(Capacities<4>(9), (std::vector<int>{4, 4, 4, 8, 8, 8, 8, 12, 12}));
    EXPECT_EQ(Capacities<1>(3), (std::vector<int>{2, 3, 4}));
    std::vector<int> doubling = Capacities<0>(80);
    EXPECT_EQ(doubling[0], 20);
    EXPECT_EQ(doubling[18], 20);
    EXPECT_EQ(doubling[19], 40);  // the 20th addition
    EXPECT_EQ(doubling[38], 40);
    EXPECT_EQ(doubling[39], 80);  // the 40th
    EXPECT_EQ(doubling[79], 160);

    DynamicArray<int, 0> empty;
    EXPECT_EQ(empty.Capacity(), 20);
    EXPECT_EQ(empty.Data(), nullptr);
    DynamicArray<int, 4> none;
    EXPECT_EQ(none.Capacity(), 0);
}

TEST(DynamicArray, GrowingBySeveralAndExactSizing) {
    DynamicArrayND<float, 4> a;
    a.Add(1.5f);
    EXPECT_EQ(a.Grow(6), 1);
    EXPECT_EQ(a.Count(), 7);
    EXPECT_EQ(a.Capacity(), 8);
    for (int i = 1; i < 7; ++i) EXPECT_EQ(a[i], 0.0f);
    a.SetSize(8);
    EXPECT_EQ(a.Count(), 8);
    EXPECT_EQ(a.Capacity(), 8);
    a.Clear();
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(a.Capacity(), 0);
    EXPECT_EQ(a.Count(), 0);
}

TEST(DynamicArray, CopyCapacityComesFromTheStep) {
    DynamicArray<float, 0> two;
    two.Add(1.0f);
    two.Add(2.0f);
    DynamicArray<float, 0> c2(two);
    EXPECT_EQ(c2.Capacity(), 20);
    EXPECT_EQ(c2.Count(), 2);
    EXPECT_EQ(c2[1], 2.0f);
    EXPECT_NE(c2.Data(), two.Data());

    DynamicArray<int, 1> one;
    one.Add(7);
    EXPECT_EQ((DynamicArray<int, 1>(one).Capacity()), 2);

    DynamicArray<int, 0> twenty;
    for (int i = 0; i < 20; ++i) twenty.Add(i);
    EXPECT_EQ((DynamicArray<int, 0>(twenty).Capacity()), 40);  // 20 does not exceed the count
    DynamicArrayND<int, 4> four;
    for (int i = 0; i < 4; ++i) four.Add(i);
    EXPECT_EQ((DynamicArrayND<int, 4>(four).Capacity()), 8);
    DynamicArray<int, 4> empty;
    DynamicArray<int, 4> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.Capacity(), 4);
    emptyCopy.Add(1);
    EXPECT_EQ(emptyCopy.Capacity(), 4);
}

TEST(DynamicArray, ElementsAreConstructedMovedAndDestroyed) {
    DynamicArray<std::string, 2> a;
    for (int i = 0; i < 10; ++i) a.Add(std::string(40, static_cast<char>('a' + i)));
    a.Add(a[0]);  // an element of the array itself, while the block moves
    EXPECT_EQ(a[10], std::string(40, 'a'));
    a.Remove(1);
    EXPECT_EQ(a.Count(), 10);
    EXPECT_EQ(a[1][0], 'c');
    EXPECT_EQ(a[8][0], 'j');
    a.RemoveSwapLast(0);
    EXPECT_EQ(a[0], std::string(40, 'a'));  // the last one moved in
    EXPECT_EQ(a.Count(), 9);
    EXPECT_TRUE(sdk::IsConsoleHeapPointer(a.Data()));
    size_t blocks = sdk::ConsoleHeapInfo().blocks;
    a.Clear();
    EXPECT_LT(sdk::ConsoleHeapInfo().blocks, blocks);
}

int ByValue(const int& a, const int& b) { return a - b; }
int Descending(const int& a, const int& b) { return b - a; }

TEST(DynamicArrayND, SortsThroughTheStoredComparison) {
    DynamicArrayND<int, 8> a;
    for (int v : {5, 3, 9, 1, 7}) a.Add(v);
    a.Sort(&ByValue);
    EXPECT_EQ((std::vector<int>(a.begin(), a.end())), (std::vector<int>{1, 3, 5, 7, 9}));
    EXPECT_EQ((DynamicArrayND<int, 8>::pfCompare), &ByValue);
    a.Sort(&Descending);
    EXPECT_EQ((std::vector<int>(a.begin(), a.end())), (std::vector<int>{9, 7, 5, 3, 1}));
    a.Remove(0);
    EXPECT_EQ((std::vector<int>(a.begin(), a.end())), (std::vector<int>{7, 5, 3, 1}));
    DynamicArrayND<int, 8> empty;
    empty.Sort(&ByValue);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(FlagArray, PacksFlagsIntoWords) {
    FlagArray<2> both(3);
    EXPECT_TRUE(both.IsSet(0));
    EXPECT_TRUE(both.IsSet(1));
    FlagArray<2> lower;
    EXPECT_TRUE(lower.IsEmpty());
    lower.Set(0);
    EXPECT_EQ((both & lower), lower);
    EXPECT_EQ(both.AndNot(lower).Word(0), 2u);
    EXPECT_TRUE(lower.AndNot(both).IsEmpty());

    FlagArray<40> wide;
    static_assert(sizeof(wide) == 8);
    wide.Set(33);
    EXPECT_EQ(wide.Word(0), 0u);
    EXPECT_EQ(wide.Word(1), 2u);
    FlagArray<40> copy = wide;
    EXPECT_EQ(copy, wide);
    copy.Clear(33);
    EXPECT_NE(copy, wide);
}

struct Record {
    int value;
    char pad[12];
};

TEST(ChunkHeap, FreshChunkHandsOutItsHighestRecordFirst) {
    ChunkHeap<Record, 16> pool;
    Record* first = pool.Allocate();
    EXPECT_EQ(pool.ChunkCount(), 1);
    EXPECT_EQ(pool.FreeCount(), 15);
    std::vector<Record*> rest;
    for (int i = 0; i < 15; ++i) rest.push_back(pool.Allocate());
    for (Record* r : rest) EXPECT_LT(r, first);
    EXPECT_EQ(rest.back(), first - 15);  // the lowest address comes last
    EXPECT_EQ(rest[0], first - 1);
    pool.Free(rest[3]);
    pool.Free(rest[7]);
    EXPECT_EQ(pool.Allocate(), rest[7]);  // last returned, first out
    EXPECT_EQ(pool.Allocate(), rest[3]);
    pool.Allocate();
    EXPECT_EQ(pool.ChunkCount(), 2);
    EXPECT_EQ(pool.RecordCount(), 32);
}

TEST(ChunkHeap, ClearVariantZeroesChunks) {
    // Dirty the heap so a fresh block would not be zero by chance.
    void* dirty = ThreadSafeMalloc(sizeof(Record) * 16);
    std::memset(dirty, 0xAB, sizeof(Record) * 16);
    ThreadSafeFree(dirty);
    ChunkHeapClear<Record, 16> pool;
    for (int i = 0; i < 16; ++i) {
        Record* r = pool.Allocate();
        EXPECT_EQ(r->value, 0);
        EXPECT_EQ(r->pad[11], 0);
    }
}

struct Counted {
    static int alive;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

TEST(ChunkHeap, RecordsAreBuiltPerChunkAndDestroyedWithThePool) {
    {
        ChunkHeapClear<Counted, 8> pool;
        pool.Allocate();
        EXPECT_EQ(Counted::alive, 8);
        for (int i = 0; i < 8; ++i) pool.Allocate();
        EXPECT_EQ(Counted::alive, 16);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(LinkNodes, DoubleLinkUnlinking) {
    DoubleLinkNode a, b, c;
    b.InsertAfter(&a);
    c.InsertAfter(&b);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(c.prev, &b);
    a.Unlink();  // the first node: the next one loses its prev
    EXPECT_EQ(b.prev, nullptr);
    EXPECT_EQ(b.next, &c);
    EXPECT_EQ(a.next, nullptr);
    c.InsertAfter(&b);
    b.Unlink();  // no list: unlinking a middle node of a fresh chain
    b.InsertAfter(&a);
    c.InsertAfter(&b);
    b.Unlink();
    EXPECT_EQ(a.next, &c);
    EXPECT_EQ(c.prev, &a);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(b.prev, nullptr);
}

TEST(LinkNodes, CircularListOrderAndUnlinking) {
    CircularLinkNode head, a, b;
    EXPECT_TRUE(head.IsEmpty());
    a.InsertAfter(&head);
    b.InsertAfter(&head);
    EXPECT_EQ(head.next, &b);  // newest first
    EXPECT_EQ(head.prev, &a);  // oldest last
    EXPECT_EQ(b.next, &a);
    EXPECT_EQ(a.next, &head);
    b.Unlink();
    EXPECT_EQ(head.next, &a);
    EXPECT_FALSE(b.IsLinked());
    a.Unlink();  // alone in its list
    EXPECT_TRUE(head.IsEmpty());
    EXPECT_EQ(head.prev, &head);
    EXPECT_EQ(a.next, &a);
    EXPECT_EQ(a.prev, &a);
}

}  // namespace containerstest_cpp
}  // namespace
