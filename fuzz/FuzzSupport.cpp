// The few platform services the fuzzed units call, without the console stand-in behind them.
#include <cstdio>
#include <cstdlib>

#include "ConsoleSdk/Kernel.h"
#include "Include/FileIO_PSX2.h"
#include "Include/ThreadSafe.h"

void* ZlibAlloc(void*, unsigned int items, unsigned int size) { return std::calloc(items, size); }
void ZlibFree(void*, void* address) { std::free(address); }
void OutputDebugString(const char*) {}
namespace sdk {
void KernelYield() {}
}  // namespace sdk
