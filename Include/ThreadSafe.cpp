// The heap entry points and the program's operator new and delete, in one unit so that the linker
// always takes these operators with the heap.
#include "Include/ThreadSafe.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "ConsoleSdk/Heap.h"
#include "ConsoleSdk/Kernel.h"
#include "Include/ExceptionHandler.h"
#include "Include/MemAlloc_32Mb.h"

namespace {

// A handler runs with interrupts disabled on whatever thread it interrupted: it can neither wait for
// the allocator lock nor leave the heap to the thread that holds it.
void RefuseInHandler(const char* call) {
    if (!sdk::InInterruptContext()) return;
    std::fprintf(stderr, "%s called in an interrupt handler: handlers must not allocate or free\n", call);
    std::fflush(stderr);
    std::abort();
}

// Set while this thread is inside the allocator: anything the kernel allocates for the lock itself
// goes to the host's heap instead of waiting on the lock it is taking.
thread_local bool t_bInAllocator = false;

// Taken only after RefuseInHandler, which names the call.
class AllocatorLock {
public:
    AllocatorLock() : m_bWasInside(t_bInAllocator) {
        t_bInAllocator = true;
        MemAllocSetupOnce();
        g_csMemAlloc.EnterOutsideHandler();
    }
    ~AllocatorLock() {
        g_csMemAlloc.Leave();
        t_bInAllocator = m_bWasInside;
    }
    AllocatorLock(const AllocatorLock&) = delete;
    AllocatorLock& operator=(const AllocatorLock&) = delete;

private:
    bool m_bWasInside;
};

// The out-of-memory report runs after the allocator lock is released (its screen and messages
// would otherwise wait on the lock this thread holds, for ever), and with this thread's own
// allocations sent to the host's heap: the console heap has just said it is full.
[[noreturn]] void ReportOutOfMemory() {
    t_bInAllocator = true;
    OutOfMemory();
}

void* ThreadSafeMemalign(size_t alignment, size_t size) {
    RefuseInHandler("ThreadSafeMemalign");
    void* p;
    {
        AllocatorLock lock;
        p = sdk::ConsoleMemalign(alignment, size);
    }
    if (!p) ReportOutOfMemory();
    return p;
}

bool UseConsoleHeap() { return !t_bInAllocator && sdk::IsConsoleContext(); }

void* NewBlock(size_t size) {
    if (UseConsoleHeap()) return ThreadSafeMalloc(size);
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* NewAlignedBlock(size_t size, std::align_val_t alignment) {
    size_t align = static_cast<size_t>(alignment);
    if (UseConsoleHeap()) return ThreadSafeMemalign(align, size);
    size_t rounded = (size + align - 1) / align * align;
    void* p = std::aligned_alloc(align, rounded ? rounded : align);
    if (!p) throw std::bad_alloc();
    return p;
}

void DeleteBlock(void* p) {
    if (!p) return;
    if (sdk::IsConsoleHeapPointer(p))
        MemFreePtr(p);
    else
        std::free(p);
}

}  // namespace

void* ThreadSafeMalloc(size_t size) {
    RefuseInHandler("ThreadSafeMalloc");
    void* p;
    {
        AllocatorLock lock;
        p = sdk::ConsoleMalloc(size);
    }
    if (!p) ReportOutOfMemory();
    return p;
}

void* ThreadSafeRealloc(void* pointer, size_t size) {
    RefuseInHandler("ThreadSafeRealloc");
    void* p;
    {
        AllocatorLock lock;
        p = sdk::ConsoleRealloc(pointer, size);
    }
    if (!p) ReportOutOfMemory();
    return p;
}

void ThreadSafeFree(void* pointer) {
    if (!pointer) return;
    RefuseInHandler("ThreadSafeFree");
    AllocatorLock lock;
    sdk::ConsoleFree(pointer);
}

void MemFreePtr(void* pointer) { ThreadSafeFree(pointer); }

void FlushDataCache() { FlushCache(0); }

unsigned short SleepTicksFromMilliseconds(unsigned int milliseconds) {
    return static_cast<unsigned short>(milliseconds * 15734u / 1000u);
}

void SleepAlarmCallBack(int, unsigned short, void* threadId) {
    iWakeupThread(static_cast<int>(reinterpret_cast<intptr_t>(threadId)));
}

void Sleep_PS(unsigned int milliseconds) {
    unsigned short ticks = SleepTicksFromMilliseconds(milliseconds);
    if (ticks == 0) return;
    void* self = reinterpret_cast<void*>(static_cast<intptr_t>(GetThreadId()));
    if (SetAlarm(ticks, &SleepAlarmCallBack, self) >= 0) SleepThread();
}

void* ZlibAlloc(void*, unsigned int items, unsigned int size) {
    uint64_t bytes = static_cast<uint64_t>(items) * size;
    if (bytes > UINT32_MAX) return nullptr;  // the product overflows a console size: a memory error
    return ThreadSafeMalloc(static_cast<size_t>(bytes));
}

void ZlibFree(void*, void* address) { ThreadSafeFree(address); }

// ---- The program's operator new and delete ----------------------------------------------------

void* operator new(size_t size) { return NewBlock(size); }
void* operator new[](size_t size) { return NewBlock(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return NewBlock(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return NewBlock(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(size_t size, std::align_val_t alignment) { return NewAlignedBlock(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return NewAlignedBlock(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return NewAlignedBlock(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return NewAlignedBlock(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept { DeleteBlock(p); }
void operator delete[](void* p) noexcept { DeleteBlock(p); }
void operator delete(void* p, size_t) noexcept { DeleteBlock(p); }
void operator delete[](void* p, size_t) noexcept { DeleteBlock(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { DeleteBlock(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { DeleteBlock(p); }
void operator delete(void* p, std::align_val_t) noexcept { DeleteBlock(p); }
void operator delete[](void* p, std::align_val_t) noexcept { DeleteBlock(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { DeleteBlock(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { DeleteBlock(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { DeleteBlock(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { DeleteBlock(p); }
