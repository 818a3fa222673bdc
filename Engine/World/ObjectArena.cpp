#include "Engine/World/ObjectArena.h"

#include <atomic>
#include <new>

namespace objectarena {
namespace {

// A block holds about 400 game-side objects of the usual sizes; larger ones go to the heap, so
// that a block is never mostly the tail it could not fill.
constexpr size_t kBlockSize = 64 * 1024;
constexpr size_t kLargestPiece = kBlockSize / 16;
// Before each piece: the block it came from (null for a heap piece), keeping the heap's 16-byte
// alignment of what follows.
constexpr size_t kPrefix = 16;
constexpr size_t kFirstPiece = 64;

// The block's count is the pieces still alive plus a hold of kHeld - (pieces carved) while the
// arena still carves from it: the carving thread counts its pieces itself and settles them in one
// step when it moves on, and a delete on any thread meanwhile only lowers the count.
constexpr int kHeld = 1 << 30;

struct Block {
    std::atomic<int> count{kHeld};
};
static_assert(sizeof(Block) <= kFirstPiece);

std::atomic<int> s_blocks{0};

struct Carving {
    int depth = 0;
    Block* block = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    int carved = 0;
};
thread_local Carving t_carving;

void Lower(Block* block, int by) {
    if (block->count.fetch_sub(by, std::memory_order_acq_rel) != by) return;
    block->~Block();
    ::operator delete(static_cast<void*>(block));
    s_blocks.fetch_sub(1, std::memory_order_relaxed);
}

void LetGo(Carving& c) {
    if (!c.block) return;
    Block* block = c.block;
    const int carved = c.carved;
    c.block = nullptr;
    c.next = c.end = nullptr;
    c.carved = 0;
    Lower(block, kHeld - carved);
}

}  // namespace

Scope::Scope() { ++t_carving.depth; }

Scope::~Scope() {
    if (--t_carving.depth == 0) LetGo(t_carving);
}

void* Allocate(size_t size) {
    const size_t need = (size + kPrefix + 15) & ~size_t(15);
    Carving& c = t_carving;
    char* piece;
    Block* owner = nullptr;
    if (c.depth > 0 && need <= kLargestPiece) {
        if (static_cast<size_t>(c.end - c.next) < need || c.carved == kHeld - 1) {
            LetGo(c);
            char* raw = static_cast<char*>(::operator new(kBlockSize));
            c.block = new (raw) Block;
            s_blocks.fetch_add(1, std::memory_order_relaxed);
            c.next = raw + kFirstPiece;
            c.end = raw + kBlockSize;
        }
        piece = c.next;
        c.next += need;
        ++c.carved;
        owner = c.block;
    } else {
        piece = static_cast<char*>(::operator new(size + kPrefix));
    }
    *reinterpret_cast<Block**>(piece) = owner;
    return piece + kPrefix;
}

void Release(void* pointer) {
    if (!pointer) return;
    char* piece = static_cast<char*>(pointer) - kPrefix;
    if (Block* owner = *reinterpret_cast<Block**>(piece))
        Lower(owner, 1);
    else
        ::operator delete(static_cast<void*>(piece));
}

int BlocksHeld() { return s_blocks.load(std::memory_order_relaxed); }

}  // namespace objectarena
