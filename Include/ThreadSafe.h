// The program's heap entry points. Every allocation and release holds the allocator lock
// g_csMemAlloc; an allocation never returns null (it ends in OutOfMemory instead).
//
// This unit also defines the program's global operator new and delete: console threads allocate
// from the console heap (so every engine pointer fits a 32-bit field), host threads from the host's
// malloc, and delete routes by address.
#pragma once

#include <cstddef>

void* ThreadSafeMalloc(size_t size);
void* ThreadSafeRealloc(void* pointer, size_t size);
void ThreadSafeFree(void* pointer);

// Release through the allocator lock; the program's delete goes through it.
void MemFreePtr(void* pointer);

// Writes the data cache back to memory before DMA reads what the processor wrote.
void FlushDataCache();

// Suspends the calling thread for about `milliseconds` (horizontal-sync ticks, 16-bit count).
void Sleep_PS(unsigned int milliseconds);

// The tick count Sleep_PS waits: ms * 15,734 / 1,000, kept to 16 bits.
unsigned short SleepTicksFromMilliseconds(unsigned int milliseconds);

// Alarm handler of Sleep_PS: wakes the thread whose id is the argument.
void SleepAlarmCallBack(int alarmId, unsigned short ticks, void* threadId);

// Allocation hooks for the compression library's streams (zalloc / zfree).
void* ZlibAlloc(void* opaque, unsigned int items, unsigned int size);
void ZlibFree(void* opaque, void* address);
