// The object arena: pieces carved while a scope is open, heap pieces otherwise, and blocks given
// back only once every piece of theirs is gone and the arena has moved past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "ConsoleSdk/Heap.h"
#include "ConsoleSdk/KernelHost.h"
#include "Engine/World/ObjectArena.h"
#include "Engine/World/QFLObject.h"

namespace {
namespace objectarenatest_cpp {

struct Piece {
    unsigned char* at;
    size_t size;
    unsigned char mark;
};

void Fill(const Piece& p) { std::memset(p.at, p.mark, p.size); }
bool Intact(const Piece& p) {
    return std::all_of(p.at, p.at + p.size, [&](unsigned char c) { return c == p.mark; });
}

// Thousands of pieces of mixed sizes, as a level's game objects are: each aligned as the heap
// aligns, none overlapping another (each keeps its own pattern while all are alive), from far
// fewer blocks than pieces; half are deleted mid-level in random order, and the blocks go back to
// the heap with the last of their pieces, leaving the heap as it was.
TEST(ObjectArenaTest, AScopesPiecesShareBlocksThatGoBackWithTheirLastPiece) {
    std::vector<Piece> pieces;
    pieces.reserve(5000);
    const size_t heapBefore = sdk::ConsoleHeapInfo().allocated;
    const int blocksBefore = objectarena::BlocksHeld();
    std::mt19937 random(7);
    for (int load = 0; load < 3; ++load) {
        pieces.clear();
        {
            objectarena::Scope scope;
            for (int i = 0; i < 5000; ++i) {
                const size_t size = 24 + random() % 600;
                auto* at = static_cast<unsigned char*>(objectarena::Allocate(size));
                ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % 16, 0u);
                pieces.push_back({at, size, static_cast<unsigned char>(i * 31 + 1)});
                Fill(pieces.back());
            }
            const int blocks = objectarena::BlocksHeld() - blocksBefore;
            EXPECT_GT(blocks, 10);
            EXPECT_LT(blocks, 100);
            for (const Piece& p : pieces) ASSERT_TRUE(Intact(p));
            std::shuffle(pieces.begin(), pieces.end(), random);
            for (size_t i = 0; i < pieces.size() / 2; ++i) objectarena::Release(pieces[i].at);
            pieces.erase(pieces.begin(), pieces.begin() + static_cast<long>(pieces.size() / 2));
            for (const Piece& p : pieces) ASSERT_TRUE(Intact(p));
        }
        // The scope's end gives back nothing that still holds a piece.
        EXPECT_GT(objectarena::BlocksHeld(), blocksBefore);
        for (const Piece& p : pieces) ASSERT_TRUE(Intact(p));
        for (const Piece& p : pieces) objectarena::Release(p.at);
        EXPECT_EQ(objectarena::BlocksHeld(), blocksBefore) << load;
        EXPECT_EQ(sdk::ConsoleHeapInfo().allocated, heapBefore) << load;
    }
}

// Outside a scope, and for a piece too big to share a block, the heap serves; an inner scope's end
// does not let the outer one's block go; a block whose pieces all went before its scope ended goes
// with the scope.
TEST(ObjectArenaTest, HeapPiecesNestedScopesAndABlockEmptiedBeforeItsScopeEnds) {
    const int before = objectarena::BlocksHeld();
    void* loose = objectarena::Allocate(100);
    EXPECT_EQ(objectarena::BlocksHeld(), before);
    {
        objectarena::Scope outer;
        void* big = objectarena::Allocate(64 * 1024);
        EXPECT_EQ(objectarena::BlocksHeld(), before);
        void* first = objectarena::Allocate(100);
        EXPECT_EQ(objectarena::BlocksHeld(), before + 1);
        {
            objectarena::Scope inner;
            void* second = objectarena::Allocate(100);
            EXPECT_EQ(objectarena::BlocksHeld(), before + 1);  // the same block
            objectarena::Release(second);
        }
        objectarena::Release(first);
        EXPECT_EQ(objectarena::BlocksHeld(), before + 1);  // still the one carved from
        void* third = objectarena::Allocate(100);
        EXPECT_EQ(objectarena::BlocksHeld(), before + 1);
        objectarena::Release(third);
        objectarena::Release(big);
    }
    EXPECT_EQ(objectarena::BlocksHeld(), before);
    objectarena::Release(loose);
    objectarena::Release(nullptr);
}

class Counted : public QFLObject {
public:
    explicit Counted(int* alive) : QFLObject(nullptr), m_pAlive(alive) { ++*m_pAlive; }
    ~Counted() override { --*m_pAlive; }
    double payload[9] = {};

private:
    int* m_pAlive;
};

struct Handed {
    std::vector<QFLObject*> objects;
};

// Game objects made in a scope are deleted through their virtual destructor on another console
// thread, which gives their blocks back; placement construction still builds in place.
TEST(ObjectArenaTest, GameObjectsDeletedOnAnotherThreadGiveTheirBlocksBack) {
    const int before = objectarena::BlocksHeld();
    int alive = 0;
    Handed handed;
    {
        objectarena::Scope scope;
        for (int i = 0; i < 3000; ++i) handed.objects.push_back(new Counted(&alive));
    }
    EXPECT_EQ(alive, 3000);
    EXPECT_GT(objectarena::BlocksHeld(), before);
    sdk::RunOnConsoleThread(
        [](void* argument) {
            for (QFLObject* o : static_cast<Handed*>(argument)->objects) delete o;
            return 0;
        },
        &handed);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(objectarena::BlocksHeld(), before);

    alignas(Counted) unsigned char storage[sizeof(Counted)];
    auto* inPlace = new (storage) Counted(&alive);
    EXPECT_EQ(static_cast<void*>(inPlace), static_cast<void*>(storage));
    inPlace->~Counted();
    EXPECT_EQ(alive, 0);
}

}  // namespace objectarenatest_cpp
}  // namespace
