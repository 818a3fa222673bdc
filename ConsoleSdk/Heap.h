// The console's C-library heap: malloc and friends over the heap area of main memory
// (exactly kHeapSize bytes). Not thread-safe by itself: the program guards it with its allocator
// lock. In sanitizer builds free blocks and red zones are poisoned for the address sanitizer.
#pragma once

#include <cstddef>

namespace sdk {

struct HeapInfo {
    size_t arena;        // bytes the heap manages
    size_t allocated;    // bytes in use by blocks handed out (their usable sizes)
    size_t free;         // bytes free
    size_t largestFree;  // the largest block that one allocation could get
    size_t blocks;       // blocks in use
};

void* ConsoleMalloc(size_t size);  // null when there is no room
void ConsoleFree(void* p);         // null is ignored
void* ConsoleRealloc(void* p, size_t size);
void* ConsoleMemalign(size_t alignment, size_t size);
size_t ConsoleUsableSize(const void* p);
HeapInfo ConsoleHeapInfo();
bool IsConsoleHeapPointer(const void* p);

}  // namespace sdk
