// The heap set-up: the allocator lock and the figures of the usable heap. It runs before any other
// allocation, whatever the order of static construction (on first use, and from an early static
// constructor).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Include/TL_CriticalSection_PS2.h"

extern TLCriticalSection g_csMemAlloc;
extern int32_t g_iRemainingMemory;      // usable heap size
extern int32_t g_iBytesAllocated;       // memory taken beyond it at start-up (32 MiB steps)
extern int32_t g_dwTimeMemorySubsystem;

// Retail memory figures the usable heap is computed from.
constexpr int32_t kMemRetailTop = 32 * 1024 * 1024 - 16 * 1024;  // 33,538,048
constexpr int32_t kMemMainStackAndSlack = 266240;
constexpr int32_t kMemSurplusBlock = 32 * 1024 * 1024;

// Runs the set-up once; every allocation calls it.
void MemAllocSetup();
bool MemAllocIsSetUp();

// The allocator the set-up uses for its reservation and its 32 MiB tries (tests replace it to
// play a console with more memory). Must be set before the first allocation.
struct MemSetupAllocator {
    void* (*allocate)(size_t size);
    void (*release)(void* block);
};
void SetMemSetupAllocator(const MemSetupAllocator& allocator);

// Where the program image ends; the usable heap starts there.
void SetMemSetupProgramImageEnd(int32_t end);
