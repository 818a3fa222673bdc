// The console heap: a two-level segregated-fit allocator with boundary tags over exactly the heap
// area of main memory. Every operation is O(1) apart from the copy of a moving realloc.
//
// A chunk is an 8-byte header {previous chunk's size (valid while that chunk is free), own size and
// flags} followed by its payload; payloads are 16-byte aligned and chunk sizes multiples of 16. A
// zero-size chunk at the very end stops every walk.
#include "ConsoleSdk/Heap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ConsoleSdk/MemoryMap.h"

#if defined(TALVO_ASAN)
#include <sanitizer/asan_interface.h>
#define HEAP_POISON(a, n) ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(a), (n))
#define HEAP_UNPOISON(a, n) ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(a), (n))
#else
#define HEAP_POISON(a, n) ((void)(a), (void)(n))
#define HEAP_UNPOISON(a, n) ((void)(a), (void)(n))
#endif

namespace sdk {
namespace {

constexpr uint32_t kHeader = 8;
constexpr uint32_t kAlign = 16;
constexpr uint32_t kMinChunk = 16;
#if defined(TALVO_ASAN)
constexpr uint32_t kRedZone = 16;  // poisoned bytes behind every block
#else
constexpr uint32_t kRedZone = 0;
#endif

constexpr uint32_t kFree = 1;
constexpr uint32_t kPrevFree = 2;
constexpr uint32_t kFlagMask = 15;

constexpr int kSlLog2 = 5;
constexpr int kSlCount = 1 << kSlLog2;
constexpr int kFlShift = kSlLog2 + 4;  // 4 = log2(kAlign)
constexpr uint32_t kSmallSize = 1u << kFlShift;
constexpr int kFlCount = 26 - kFlShift + 1;  // chunks below 64 MiB

using Addr = uint32_t;  // chunk addresses are console addresses

struct State {
    bool ready = false;
    Addr first = 0;
    Addr sentinel = 0;
    uint32_t flBitmap = 0;
    uint32_t slBitmap[kFlCount] = {};
    Addr heads[kFlCount][kSlCount] = {};
    size_t allocated = 0;  // usable bytes of blocks in use
    size_t freeBytes = 0;  // usable bytes of free chunks
    size_t blocks = 0;
};

State g_heap;

// ---- Header and link access (under the sanitizer the whole arena stays poisoned in between) ----

inline uint32_t Load(Addr a) {
    uint32_t v;
    HEAP_UNPOISON(a & ~7u, 8);
    std::memcpy(&v, reinterpret_cast<const void*>(static_cast<uintptr_t>(a)), 4);
    HEAP_POISON(a & ~7u, 8);
    return v;
}
inline void Store(Addr a, uint32_t v) {
    HEAP_UNPOISON(a & ~7u, 8);
    std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(a)), &v, 4);
    HEAP_POISON(a & ~7u, 8);
}

inline uint32_t PrevSize(Addr c) { return Load(c); }
inline void SetPrevSize(Addr c, uint32_t v) { Store(c, v); }
inline uint32_t Word(Addr c) { return Load(c + 4); }
inline void SetWord(Addr c, uint32_t v) { Store(c + 4, v); }
inline uint32_t SizeOf(Addr c) { return Word(c) & ~kFlagMask; }
// Free-list links live beside the heap, indexed by chunk: releasing a block writes only chunk
// headers and never the bytes that were handed out. (A forked child that still reads memory its
// parent has just freed, such as the argument vector of a death test's child, keeps seeing it.)
constexpr size_t kMaxChunks = kHeapSize / kAlign + 1;
struct Links {
    Addr next;
    Addr prev;
};
Links g_links[kMaxChunks];

inline Links& LinksOf(Addr c) { return g_links[(c - g_heap.first) / kAlign]; }
inline Addr NextLink(Addr c) { return LinksOf(c).next; }
inline Addr PrevLink(Addr c) { return LinksOf(c).prev; }
inline void SetNextLink(Addr c, Addr v) { LinksOf(c).next = v; }
inline void SetPrevLink(Addr c, Addr v) { LinksOf(c).prev = v; }
inline void SetLinks(Addr c, Addr next, Addr prev) { LinksOf(c) = Links{next, prev}; }
inline Addr Payload(Addr c) { return c + kHeader; }
inline Addr ChunkOf(const void* p) { return static_cast<Addr>(reinterpret_cast<uintptr_t>(p)) - kHeader; }
inline void* Ptr(Addr a) { return reinterpret_cast<void*>(static_cast<uintptr_t>(a)); }

[[noreturn]] void Corrupt(const char* what, const void* p) {
    std::fprintf(stderr, "console heap: %s (%p)\n", what, p);
    std::abort();
}

inline int Fls(uint32_t v) { return 31 - __builtin_clz(v); }

void Mapping(uint32_t size, int& fl, int& sl) {
    if (size < kSmallSize) {
        fl = 0;
        sl = static_cast<int>(size / kAlign);
    } else {
        int f = Fls(size);
        sl = static_cast<int>((size >> (f - kSlLog2)) ^ kSlCount);
        fl = f - (kFlShift - 1);
    }
}

void InsertFree(Addr c, uint32_t size) {
    int fl, sl;
    Mapping(size, fl, sl);
    Addr head = g_heap.heads[fl][sl];
    SetLinks(c, head, 0);
    if (head) SetPrevLink(head, c);
    g_heap.heads[fl][sl] = c;
    g_heap.flBitmap |= 1u << fl;
    g_heap.slBitmap[fl] |= 1u << sl;
    g_heap.freeBytes += size - kHeader;
}

void RemoveFree(Addr c, uint32_t size) {
    int fl, sl;
    Mapping(size, fl, sl);
    Addr next = NextLink(c), prev = PrevLink(c);
    if (next) SetPrevLink(next, prev);
    if (prev) {
        SetNextLink(prev, next);
    } else {
        g_heap.heads[fl][sl] = next;
        if (!next) {
            g_heap.slBitmap[fl] &= ~(1u << sl);
            if (!g_heap.slBitmap[fl]) g_heap.flBitmap &= ~(1u << fl);
        }
    }
    g_heap.freeBytes -= size - kHeader;
}

// A free chunk of at least `size` bytes, or 0. The search starts at the class above the size's
// own, so that any chunk found fits; only when nothing bigger is free is the size's own class
// walked for a chunk that still fits.
Addr FindFree(uint32_t size) {
    uint32_t rounded = size >= kSmallSize ? size + (1u << (Fls(size) - kSlLog2)) - 1 : size;
    int fl, sl;
    Mapping(rounded, fl, sl);
    if (fl < kFlCount) {
        uint32_t slMap = g_heap.slBitmap[fl] & (~0u << sl);
        if (!slMap) {
            uint32_t flMap = fl + 1 < 32 ? g_heap.flBitmap & (~0u << (fl + 1)) : 0;
            if (flMap) {
                fl = __builtin_ctz(flMap);
                slMap = g_heap.slBitmap[fl];
            }
        }
        if (slMap) return g_heap.heads[fl][__builtin_ctz(slMap)];
    }
    Mapping(size, fl, sl);
    if (fl >= kFlCount) return 0;
    for (Addr c = g_heap.heads[fl][sl]; c; c = NextLink(c))
        if (SizeOf(c) >= size) return c;
    return 0;
}

// Marks the chunk after `c` as following a free (or used) chunk of `size` bytes.
void TellNext(Addr c, uint32_t size, bool free) {
    Addr next = c + size;
    uint32_t w = Word(next);
    SetWord(next, free ? (w | kPrevFree) : (w & ~kPrevFree));
    if (free) SetPrevSize(next, size);
}

// Makes [c, c+size) a free chunk, merging it with free neighbours, and files it.
void MakeFree(Addr c, uint32_t size, uint32_t prevFreeFlag) {
    if (prevFreeFlag) {
        uint32_t prevSize = PrevSize(c);
        Addr prev = c - prevSize;
        RemoveFree(prev, prevSize);
        c = prev;
        size += prevSize;
        prevFreeFlag = Word(prev) & kPrevFree;
    }
    Addr next = c + size;
    uint32_t nw = Word(next);
    if (nw & kFree) {
        uint32_t ns = nw & ~kFlagMask;
        RemoveFree(next, ns);
        size += ns;
    }
    SetWord(c, size | kFree | prevFreeFlag);
    TellNext(c, size, true);
    InsertFree(c, size);
}

// Cuts the used chunk `c` down to `size`, freeing the rest when it can hold a chunk.
void Trim(Addr c, uint32_t size) {
    uint32_t w = Word(c);
    uint32_t have = w & ~kFlagMask;
    if (have - size < kMinChunk) return;
    SetWord(c, size | (w & kPrevFree));
    Addr rest = c + size;
    SetWord(rest, 0);  // a used chunk for the moment, following a used one
    MakeFree(rest, have - size, 0);
}

void Init() {
    if (g_heap.ready) return;
    MapConsoleMemory();
    Addr base = static_cast<Addr>(kMainMemoryBase + kHeapOffset);
    Addr end = static_cast<Addr>(base + kHeapSize);
    // Payloads on 16 bytes: the first header sits 8 bytes below a 16-byte boundary.
    Addr first = ((base + kHeader + kAlign - 1) & ~(kAlign - 1)) - kHeader;
    Addr sentinel = ((end - kHeader) & ~(kAlign - 1)) + kHeader;
    if (sentinel + kHeader > end) sentinel -= kAlign;
    HEAP_POISON(base, kHeapSize);
    g_heap.first = first;
    g_heap.sentinel = sentinel;
    SetPrevSize(sentinel, 0);
    SetWord(sentinel, 0);
    SetPrevSize(first, 0);
    SetWord(first, 0);
    g_heap.ready = true;
    MakeFree(first, sentinel - first, 0);
}

uint32_t ChunkFor(size_t size) {
    if (size == 0) size = 1;
    if (size > kHeapSize) return 0;
    uint32_t need = (static_cast<uint32_t>(size) + kHeader + kRedZone + kAlign - 1) & ~(kAlign - 1);
    return need < kMinChunk ? kMinChunk : need;
}

// Puts `to` in the place of the free chunk `from` in its list (both of one size class).
void ReplaceFree(Addr from, Addr to, int fl, int sl) {
    const Links links = LinksOf(from);
    LinksOf(to) = links;
    if (links.next) SetPrevLink(links.next, to);
    if (links.prev)
        SetNextLink(links.prev, to);
    else
        g_heap.heads[fl][sl] = to;
}

// Takes `need` bytes from the free chunk `c` and hands out its payload.
void* Claim(Addr c, uint32_t need, size_t request) {
    const uint32_t w = Word(c);
    const uint32_t size = w & ~kFlagMask;
    const uint32_t prevFree = w & kPrevFree;
    if (size - need >= kMinChunk) {
        // The rest stays free, in front of a chunk that already follows a free one; when it keeps
        // the size class it takes the chunk's place in its list.
        const Addr rest = c + need;
        const uint32_t restSize = size - need;
        int fl, sl, restFl, restSl;
        Mapping(size, fl, sl);
        Mapping(restSize, restFl, restSl);
        if (fl == restFl && sl == restSl) {
            ReplaceFree(c, rest, fl, sl);
            g_heap.freeBytes -= need;
        } else {
            RemoveFree(c, size);
            InsertFree(rest, restSize);
        }
        SetWord(c, need | prevFree);
        SetWord(rest, restSize | kFree);
        SetPrevSize(rest + restSize, restSize);
    } else {
        RemoveFree(c, size);
        SetWord(c, size | prevFree);
        TellNext(c, size, false);
    }
    uint32_t usable = SizeOf(c) - kHeader;
    g_heap.allocated += usable;
    ++g_heap.blocks;
    HEAP_UNPOISON(Payload(c), request);
    return Ptr(Payload(c));
}

Addr CheckedChunk(const void* p, const char* op) {
    if (!IsConsoleHeapPointer(p) || (reinterpret_cast<uintptr_t>(p) & (kAlign - 1))) Corrupt(op, p);
    Addr c = ChunkOf(p);
    if (Word(c) & kFree) Corrupt("block freed twice", p);
    return c;
}

}  // namespace

void* ConsoleMalloc(size_t size) {
    Init();
    uint32_t need = ChunkFor(size);
    if (!need) return nullptr;
    Addr c = FindFree(need);
    if (!c) return nullptr;
    return Claim(c, need, size);
}

void ConsoleFree(void* p) {
    if (!p) return;
    Init();
    Addr c = CheckedChunk(p, "free of a pointer the heap did not hand out");
    uint32_t w = Word(c);
    uint32_t size = w & ~kFlagMask;
    g_heap.allocated -= size - kHeader;
    --g_heap.blocks;
    HEAP_POISON(Payload(c), size - kHeader);
    MakeFree(c, size, w & kPrevFree);
}

void* ConsoleRealloc(void* p, size_t size) {
    if (!p) return ConsoleMalloc(size);
    Init();
    Addr c = CheckedChunk(p, "realloc of a pointer the heap did not hand out");
    uint32_t need = ChunkFor(size);
    if (!need) return nullptr;
    uint32_t have = SizeOf(c);
    if (need > have) {
        Addr next = c + have;
        uint32_t nw = Word(next);
        if ((nw & kFree) && have + (nw & ~kFlagMask) >= need) {
            uint32_t ns = nw & ~kFlagMask;
            RemoveFree(next, ns);
            SetWord(c, (have + ns) | (Word(c) & kPrevFree));
            TellNext(c, have + ns, false);
            g_heap.allocated += ns;
            have += ns;
        } else {
            void* q = ConsoleMalloc(size);
            if (!q) return nullptr;
            HEAP_UNPOISON(Payload(c), have - kHeader);
            std::memcpy(q, p, have - kHeader - kRedZone);
            ConsoleFree(p);
            return q;
        }
    }
    uint32_t before = have - kHeader;
    Trim(c, need);
    g_heap.allocated -= before - (SizeOf(c) - kHeader);
    HEAP_POISON(Payload(c), SizeOf(c) - kHeader);
    HEAP_UNPOISON(Payload(c), size);
    return p;
}

void* ConsoleMemalign(size_t alignment, size_t size) {
    if (alignment == 0 || (alignment & (alignment - 1))) return nullptr;
    if (alignment <= kAlign) return ConsoleMalloc(size);
    if (alignment > kHeapSize) return nullptr;
    Init();
    uint32_t need = ChunkFor(size);
    if (!need) return nullptr;
    uint32_t align = static_cast<uint32_t>(alignment);
    Addr c = FindFree(need + align + kMinChunk);
    if (!c) return nullptr;
    uint32_t size0 = SizeOf(c);
    Addr payload = (Payload(c) + align - 1) & ~(align - 1);
    if (payload - kHeader != c && payload - kHeader - c < kMinChunk) payload += align;
    Addr aligned = payload - kHeader;
    if (aligned != c) {
        // Give the gap in front back as a free chunk of its own.
        uint32_t gap = aligned - c;
        RemoveFree(c, size0);
        uint32_t prevFree = Word(c) & kPrevFree;
        SetWord(c, gap | kFree | prevFree);
        SetWord(aligned, (size0 - gap) | kFree | kPrevFree);
        SetPrevSize(aligned, gap);
        InsertFree(c, gap);
        InsertFree(aligned, size0 - gap);
    }
    return Claim(aligned, need, size);
}

size_t ConsoleUsableSize(const void* p) {
    if (!p || !IsConsoleHeapPointer(p)) return 0;
    return SizeOf(ChunkOf(p)) - kHeader - kRedZone;
}

HeapInfo ConsoleHeapInfo() {
    Init();
    HeapInfo info{};
    info.arena = kHeapSize;
    info.allocated = g_heap.allocated;
    info.free = g_heap.freeBytes;
    info.blocks = g_heap.blocks;
    // The largest free chunk lies in the highest occupied class.
    if (g_heap.flBitmap) {
        int fl = Fls(g_heap.flBitmap);
        int sl = Fls(g_heap.slBitmap[fl]);
        uint32_t best = 0;
        for (Addr c = g_heap.heads[fl][sl]; c; c = NextLink(c)) {
            uint32_t s = SizeOf(c);
            if (s > best) best = s;
        }
        info.largestFree = best >= kHeader + kRedZone ? best - kHeader - kRedZone : 0;
    }
    return info;
}

bool IsConsoleHeapPointer(const void* p) {
    // Before the heap exists its addresses may still belong to the host (the memory map is not in
    // place yet), and nothing can have come from it.
    if (!g_heap.ready) return false;
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uintptr_t base = kMainMemoryBase + kHeapOffset;
    return a >= base && a < base + kHeapSize;
}

}  // namespace sdk
