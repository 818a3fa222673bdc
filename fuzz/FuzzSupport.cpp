// The few platform services the fuzzed units call, without the console stand-in behind them.
#include <cstdio>
#include <cstdlib>

#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/KernelHost.h"
#include "Include/FileIO_PSX2.h"
#include "Include/ThreadSafe.h"

void* ZlibAlloc(void*, unsigned int items, unsigned int size) { return std::calloc(items, size); }
void ZlibFree(void*, void* address) { std::free(address); }
void OutputDebugString(const char*) {}
namespace sdk {
void KernelYield() {}
// One thread and no console: nothing to count.
HostMemoryScope::HostMemoryScope() {}
HostMemoryScope::~HostMemoryScope() {}
void NoteHostMutexLocked() {}
void NoteHostMutexUnlocked() {}
int HostMutexesHeld() { return 0; }
}  // namespace sdk
