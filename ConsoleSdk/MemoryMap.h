// The console's memory made real in the host process.
//
// Main memory (32 MB) is one shared-memory block mapped at kMainMemoryBase and again at the
// uncached mirrors (address | 0x20000000 and | 0x30000000); the 16 KB scratchpad lies at 0x70000000.
// Engine code may therefore put pointers into 32-bit fields and mark uncached access with address bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sdk {

constexpr size_t kMainMemorySize = 32u * 1024 * 1024;
constexpr uintptr_t kUncachedBit = 0x20000000;
constexpr uintptr_t kUncachedAccelBits = 0x30000000;
// The non-PIE program image lies below it: a sanitizer build of the engine's tests takes more than
// 192 MB (the undefined-behaviour checks keep static data for every check). This is the highest
// base below the mirror bits (28, 29), so the mirrors stay distinct.
constexpr uintptr_t kMainMemoryBase = 0x0E000000;
static_assert((kMainMemoryBase & kUncachedAccelBits) == 0 &&
              (kMainMemoryBase & (32u * 1024 * 1024 - 1)) == 0);
constexpr uintptr_t kScratchpadBase = 0x70000000;
constexpr size_t kScratchpadSize = 16 * 1024;

// Layout of main memory, as offsets from its base. The first megabyte is the kernel's; the
// program image area holds console thread stacks and static buffers; the heap follows it; the
// main thread's stack lies above the heap.
constexpr size_t kKernelAreaSize = 1024 * 1024;
constexpr size_t kProgramImageEnd = 5229788;   // where the retail program image would end
constexpr size_t kMainStackAndSlack = 266240;  // 256 KB main stack and 4 KB
constexpr size_t kTopReserve = 16 * 1024;
constexpr size_t kHeapOffset = kProgramImageEnd;
constexpr size_t kHeapSize = kMainMemorySize - kTopReserve - kProgramImageEnd - kMainStackAndSlack;
static_assert(kHeapSize == 28042020);

// Maps the memory once (idempotent, safe during static construction).
void MapConsoleMemory();

inline uint8_t* MainMemory() { return reinterpret_cast<uint8_t*>(kMainMemoryBase); }
inline uint8_t* Scratchpad() { return reinterpret_cast<uint8_t*>(kScratchpadBase); }

// True when p lies in main memory (any mirror) or in the scratchpad.
bool IsConsoleAddress(const void* p);

// Converts a console address word (cached, uncached, physical 0..32 MB, or scratchpad) to a host
// pointer; null for anything else.
void* ConsoleAddressToPointer(uint32_t address);

// The host pointer of `count` bytes at a console address, when all of them lie in one mapping (main
// memory, one of its mirrors, or the scratchpad); null otherwise and for no bytes.
void* ConsoleRangeToPointer(uint32_t address, uint32_t count);

// Converts a pointer to a 32-bit console word; asserts that it fits.
uint32_t PointerToConsoleAddress(const void* p);

}  // namespace sdk
