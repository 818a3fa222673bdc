// The heap set-up: the allocator lock and the figures of the usable heap. It runs before any other
// allocation, whatever the order of static construction (on first use, and from an early static
// constructor).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Include/TL_CriticalSection_PS2.h"

// The allocator lock: its semaphore sits behind an atomic count of the threads inside or waiting,
// so an allocation that meets no other thread makes no kernel call. The count is atomic rather
// than kept with interrupts off because the chips' stand-in threads free console blocks too.
// Taking it with a host mutex held or from an interrupt handler is fatal, contended or not.
class TLAllocatorLock : public TLCriticalSection {
public:
    constexpr explicit TLAllocatorLock(Deferred deferred) : TLCriticalSection(deferred) {}

    // Creates the semaphore (taken: only a thread that meets another waits on it).
    void Initialize();
    // Inline: every allocation and free takes it, and the uncontended pair is two locked adds.
    void Enter() {
        if (sdk::InInterruptContext()) RefuseInHandler();
        EnterOutsideHandler();
    }
    // Enter for a caller that has refused interrupt handlers itself.
    void EnterOutsideHandler() {
        sdk::UncontendedWaitPoint();  // an allocation stays a switch point, with its checks
        if (m_iEntryCount.fetch_add(1, std::memory_order_acq_rel) > 0 && m_iSemaphore >= 0)
            WaitSema(m_iSemaphore);
    }
    void Leave() {
        if (m_iEntryCount.fetch_sub(1, std::memory_order_acq_rel) > 1 && m_iSemaphore >= 0)
            SignalSema(m_iSemaphore);
    }

    int32_t GetEntryCount() const { return m_iEntryCount.load(std::memory_order_relaxed); }

private:
    [[noreturn]] static void RefuseInHandler();

    std::atomic<int32_t> m_iEntryCount{0};
};

extern TLAllocatorLock g_csMemAlloc;
extern int32_t g_iRemainingMemory;  // usable heap size
extern int32_t g_iBytesAllocated;   // memory taken beyond it at start-up (32 MiB steps)
extern int32_t g_dwTimeMemorySubsystem;

// Retail memory figures the usable heap is computed from.
constexpr int32_t kMemRetailTop = 32 * 1024 * 1024 - 16 * 1024;  // 33,538,048
constexpr int32_t kMemMainStackAndSlack = 266240;
constexpr int32_t kMemSurplusBlock = 32 * 1024 * 1024;

// Runs the set-up once; every allocation calls it.
void MemAllocSetup();
extern bool g_bMemAllocSetUp;
inline void MemAllocSetupOnce() {
    if (!g_bMemAllocSetUp) MemAllocSetup();
}
bool MemAllocIsSetUp();

// The allocator the set-up takes its reservation and its 32 MiB tries from. `release` is given a
// null block when the reservation could not be had.
struct MemSetupAllocator {
    void* (*allocate)(size_t size);
    void (*release)(void* block);
};

// Steps 2 to 4 of the set-up: computes the usable heap from where the program image ends, reserves
// it, takes every 32 MiB block beyond it that `allocator` has, and frees the reservation.
// MemAllocSetup runs it with the console heap; tests run it with a machine of their own.
void MemAllocReserve(const MemSetupAllocator& allocator, int32_t programImageEnd);

// The heap's figures for statistics, taken under the allocator lock: bytes in use by blocks, bytes
// free and the largest block one allocation could have now.
struct MemHeapFigures {
    uint64_t allocated;
    uint64_t free;
    uint64_t largestFree;
};
MemHeapFigures MemAllocReadHeap();
