#include "Include/MemAlloc_32Mb.h"

#include <cstdio>
#include <cstdlib>

#include "ConsoleSdk/Heap.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/MemoryMap.h"

// Constant-initialised: it exists before any constructor runs, and gets its semaphore in the
// set-up. Destroyed after every dynamically initialised object, so late deletes still find it.
constinit TLAllocatorLock g_csMemAlloc{TLCriticalSection::Deferred{}};
int32_t g_iRemainingMemory = 0;
int32_t g_iBytesAllocated = 0;
int32_t g_dwTimeMemorySubsystem = 0;

bool g_bMemAllocSetUp = false;

namespace {

[[noreturn]] void RefuseAllocatorLock(const char* why) {
    std::fprintf(stderr, "console kernel: %s\n", why);
    std::fflush(stderr);
    std::abort();
}

const MemSetupAllocator kConsoleHeap = {&sdk::ConsoleMalloc, &sdk::ConsoleFree};

// Runs the set-up from the earliest static constructor as well, so that the heap figures are in
// place even for units that never allocate.
struct MemAllocEarly {
    MemAllocEarly() { MemAllocSetup(); }
};
__attribute__((init_priority(101))) MemAllocEarly g_MemAllocEarly;

}  // namespace

void MemAllocReserve(const MemSetupAllocator& allocator, int32_t programImageEnd) {
    g_iRemainingMemory = kMemRetailTop - programImageEnd - kMemMainStackAndSlack;
    g_iBytesAllocated = 0;
    void* reservation = allocator.allocate(static_cast<size_t>(g_iRemainingMemory));
    // Memory beyond a retail console's is taken out for good, so every machine leaves the same.
    for (int i = 0; i < 3; ++i)
        if (allocator.allocate(kMemSurplusBlock)) g_iBytesAllocated += kMemSurplusBlock;
    allocator.release(reservation);
}

void MemAllocSetup() {
    if (g_bMemAllocSetUp) return;
    g_bMemAllocSetUp = true;
    g_csMemAlloc.Initialize();
    MemAllocReserve(kConsoleHeap, static_cast<int32_t>(sdk::kProgramImageEnd));
}

bool MemAllocIsSetUp() { return g_bMemAllocSetUp; }

MemHeapFigures MemAllocReadHeap() {
    g_csMemAlloc.Enter();
    const sdk::HeapInfo info = sdk::ConsoleHeapInfo();
    g_csMemAlloc.Leave();
    return {info.allocated, info.free, info.largestFree};
}

void TLAllocatorLock::Initialize() { TLCriticalSection::Initialize(0); }

void TLAllocatorLock::RefuseInHandler() {
    RefuseAllocatorLock("the allocator lock taken in an interrupt handler");
}
