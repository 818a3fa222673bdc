#include "Include/ThreadSafe.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleSdk/Heap.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/MemoryMap.h"
#include "Include/MemAlloc_32Mb.h"
#include "Include/TL_CriticalSection_PS2.h"

namespace {

TEST(HeapSetup, LeavesTheRetailHeapBeforeAnyTestRuns) {
    EXPECT_TRUE(MemAllocIsSetUp());
    EXPECT_EQ(g_iRemainingMemory, 28042020);
    EXPECT_EQ(g_iBytesAllocated, 0);  // this machine has exactly 32 MiB
    EXPECT_GE(g_csMemAlloc.GetSemaphore(), 0);
}

// A pretend machine: hands out blocks while it has room.
size_t g_machineRoom = 0;
int g_machineAllocs = 0;
void* MachineAllocate(size_t size) {
    ++g_machineAllocs;
    if (size > g_machineRoom) return nullptr;
    g_machineRoom -= size;
    static char token;
    return &token;
}
void MachineRelease(void*) {}

TEST(HeapSetup, TakesTheSurplusOfALargerMachine) {
    struct Case {
        size_t memory;
        int32_t expected;
    };
    const size_t image = sdk::kProgramImageEnd;
    const Case cases[] = {
        {32u << 20, 0},          // retail: the reservation is all there is
        {64u << 20, 32 << 20},   // one more block
        {128u << 20, 96 << 20},  // development hardware: all three
    };
    for (const Case& c : cases) {
        g_machineRoom = c.memory - 16 * 1024 - image - kMemMainStackAndSlack;
        g_machineAllocs = 0;
        MemAllocReserve({&MachineAllocate, &MachineRelease}, static_cast<int32_t>(image));
        EXPECT_EQ(g_iRemainingMemory, 28042020);
        EXPECT_EQ(g_iBytesAllocated, c.expected) << c.memory;
        EXPECT_EQ(g_machineAllocs, 4);
    }
    // The retail machine again, as every other test has it.
    g_machineRoom = (32u << 20) - 16 * 1024 - image - kMemMainStackAndSlack;
    MemAllocReserve({&MachineAllocate, &MachineRelease}, static_cast<int32_t>(image));
    EXPECT_EQ(g_iBytesAllocated, 0);
}

TEST(ThreadSafeHeap, ConsoleThreadsAllocateFromTheConsoleHeap) {
    ASSERT_TRUE(sdk::IsConsoleContext());
    auto* n = new int(5);
    auto* a = new double[10];
    struct alignas(64) Wide {
        char c[64];
    };
    auto* w = new Wide;
    for (void* p : {static_cast<void*>(n), static_cast<void*>(a), static_cast<void*>(w)}) {
        EXPECT_TRUE(sdk::IsConsoleHeapPointer(p));
        EXPECT_LT(reinterpret_cast<uintptr_t>(p), uintptr_t{1} << 32);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 64, 0u);
    size_t before = sdk::ConsoleHeapInfo().blocks;
    delete n;
    delete[] a;
    delete w;
    EXPECT_EQ(sdk::ConsoleHeapInfo().blocks, before - 3);

    void* p = ThreadSafeMalloc(100);
    std::memset(p, 7, 100);
    p = ThreadSafeRealloc(p, 10000);
    EXPECT_EQ(static_cast<unsigned char*>(p)[99], 7);
    ThreadSafeFree(p);
    ThreadSafeFree(nullptr);
}

// The allocator lock as the game takes it: alone, no kernel call at all; met by a chip thread
// freeing a console block, the chip waits on the semaphore until the holder leaves.
TEST(ThreadSafeHeap, AllocatorLockWaitsOnlyWhenThreadsMeet) {
    uint64_t before = sdk::SemaphoreCallCount();
    for (int i = 0; i < 100; ++i) {
        void* p = ThreadSafeMalloc(32 + i);
        p = ThreadSafeRealloc(p, 400);
        ThreadSafeFree(p);
        delete new int(i);
    }
    EXPECT_EQ(sdk::SemaphoreCallCount(), before);
    EXPECT_EQ(g_csMemAlloc.GetEntryCount(), 0);

    void* block = ThreadSafeMalloc(64);
    std::atomic<bool> go{false}, freed{false};
    std::thread chip([&] {  // made before the lock is held: making a thread allocates
        sdk::MarkHostThread();
        while (!go) std::this_thread::yield();
        ThreadSafeFree(block);
        freed = true;
    });
    g_csMemAlloc.Enter();
    go = true;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_csMemAlloc.GetEntryCount() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    EXPECT_EQ(g_csMemAlloc.GetEntryCount(), 2);
    EXPECT_FALSE(freed);
    g_csMemAlloc.Leave();
    chip.join();
    EXPECT_TRUE(freed);
    EXPECT_EQ(g_csMemAlloc.GetEntryCount(), 0);
    EXPECT_GT(sdk::SemaphoreCallCount(), before);
}

TEST(ThreadSafeHeap, HostThreadsUseTheHostHeapAndDeleteRoutesByAddress) {
    void* fromHost = nullptr;
    std::thread host([&] {
        sdk::MarkHostThread();
        fromHost = new std::string(200, 'h');
    });
    host.join();
    EXPECT_FALSE(sdk::IsConsoleHeapPointer(fromHost));
    delete static_cast<std::string*>(fromHost);  // freed by the host heap although we are console

    std::string* fromConsole = new std::string(200, 'c');
    EXPECT_TRUE(sdk::IsConsoleHeapPointer(fromConsole));
    std::thread other([&] {
        sdk::MarkHostThread();
        delete fromConsole;  // back to the console heap from a host thread
    });
    other.join();
}

TEST(ThreadSafeHeap, CompressionStreamsAllocateThroughTheHeap) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "console heap " + std::to_string(i % 17);
    size_t before = sdk::ConsoleHeapInfo().blocks;

    z_stream d{};
    d.zalloc = reinterpret_cast<alloc_func>(&ZlibAlloc);
    d.zfree = reinterpret_cast<free_func>(&ZlibFree);
    ASSERT_EQ(deflateInit(&d, Z_DEFAULT_COMPRESSION), Z_OK);
    EXPECT_GT(sdk::ConsoleHeapInfo().blocks, before);
    std::vector<unsigned char> packed(text.size() + 64);
    d.next_in = reinterpret_cast<Bytef*>(text.data());
    d.avail_in = static_cast<uInt>(text.size());
    d.next_out = packed.data();
    d.avail_out = static_cast<uInt>(packed.size());
    ASSERT_EQ(deflate(&d, Z_FINISH), Z_STREAM_END);
    packed.resize(d.total_out);
    deflateEnd(&d);

    z_stream i{};
    i.zalloc = d.zalloc;
    i.zfree = d.zfree;
    ASSERT_EQ(inflateInit(&i), Z_OK);
    std::string back(text.size(), '\0');
    i.next_in = packed.data();
    i.avail_in = static_cast<uInt>(packed.size());
    i.next_out = reinterpret_cast<Bytef*>(back.data());
    i.avail_out = static_cast<uInt>(back.size());
    ASSERT_EQ(inflate(&i, Z_FINISH), Z_STREAM_END);
    inflateEnd(&i);
    EXPECT_EQ(back, text);
    EXPECT_EQ(ZlibAlloc(nullptr, 0x80000000u, 0x80000000u), nullptr);  // refused, not truncated
}

TEST(SleepPs, TicksFollowTheHorizontalSyncRate) {
    struct Case {
        unsigned ms;
        unsigned short ticks;
    };
    const Case cases[] = {
        {0, 0},        {1, 15},       {2, 31},
        {1000, 15734}, {4165, 65532}, {4166, 11},  // 65,547 ticks wrap past 16 bits
        {8331, 7},                                 // 131,079 ticks
    };
    for (const Case& c : cases) EXPECT_EQ(SleepTicksFromMilliseconds(c.ms), c.ticks) << c.ms;
}

TEST(SleepPs, ZeroReturnsAtOnceAndOneMillisecondSleeps) {
    auto t0 = std::chrono::steady_clock::now();
    Sleep_PS(0);
    auto t1 = std::chrono::steady_clock::now();
    Sleep_PS(20);
    auto t2 = std::chrono::steady_clock::now();
    EXPECT_LT(t1 - t0, std::chrono::milliseconds(1));
    EXPECT_GE(t2 - t1, std::chrono::milliseconds(18));
    EXPECT_LT(t2 - t1, std::chrono::milliseconds(1000));
    Sleep_PS(1);  // 15 ticks: returns, woken by its alarm
}

}  // namespace

namespace {

void RaiseFromChip(void (*handler)(void*)) {
    std::thread chip([handler] {
        sdk::MarkHostThread();
        sdk::RaiseInterrupt(handler, nullptr);
    });
    chip.join();
}

}  // namespace

// A handler runs on whatever thread it interrupted, which may be inside the heap: every way into
// the heap or a lock from a handler is fatal, with the call named.
TEST(ThreadSafeHeapDeathTest, HeapAndLocksAreRefusedInInterruptHandlers) {
    static void* s_block;
    s_block = ThreadSafeMalloc(64);
    static TLCriticalSection* s_lock;
    static int* volatile s_kept;
    s_lock = new TLCriticalSection;
    struct Case {
        void (*handler)(void*);
        const char* message;
    };
    const Case cases[] = {
        {[](void*) { ThreadSafeMalloc(16); }, "ThreadSafeMalloc called in an interrupt handler"},
        {[](void*) { ThreadSafeFree(s_block); }, "ThreadSafeFree called in an interrupt handler"},
        {[](void*) { s_kept = new int(3); }, "ThreadSafeMalloc called in an interrupt handler"},
        {[](void*) { s_lock->Enter(); }, "TLCriticalSection::Enter called in an interrupt handler"},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                RaiseFromChip(c.handler);
                sdk::KernelYield();  // the handler runs here
            },
            c.message);
    }
    ThreadSafeFree(s_block);
    EXPECT_EQ(s_kept, nullptr);
    delete s_lock;
}

// The allocator lock's uncontended path makes no kernel call, yet keeps the kernel's rule.
TEST(ThreadSafeHeapDeathTest, AllocatingWithAHostMutexHeldIsFatal) {
    EXPECT_DEATH(
        {
            std::mutex m;
            sdk::HostLock lock(m);
            ThreadSafeFree(ThreadSafeMalloc(16));
        },
        "a host mutex is held at a switch point");
}

TEST(ThreadSafeHeap, HostMemoryScopeKeepsTheStandInsRecordsOffTheConsoleHeap) {
    int* inside;
    {
        sdk::HostMemoryScope host;
        inside = new int(1);
    }
    int* outside = new int(2);
    EXPECT_FALSE(sdk::IsConsoleHeapPointer(inside));
    EXPECT_TRUE(sdk::IsConsoleHeapPointer(outside));
    delete inside;
    delete outside;
}
