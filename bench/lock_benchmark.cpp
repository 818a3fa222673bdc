// Uncontended locks: the fast lock stays out of the kernel's semaphores.
#include <benchmark/benchmark.h>

#include "ConsoleSdk/KernelHost.h"
#include "Include/TL_CriticalSection_PS2.h"
#include "bench/Interleaved.h"

namespace {

void FastLockUncontended(benchmark::State& state) {
    TLFastCriticalSection cs;
    uint64_t before = sdk::SemaphoreCallCount();
    for (auto _ : state) {
        cs.Enter();
        benchmark::ClobberMemory();
        cs.Leave();
    }
    state.counters["semaphore_calls"] = static_cast<double>(sdk::SemaphoreCallCount() - before);
}

void PlainLockUncontended(benchmark::State& state) {
    TLCriticalSection cs;
    for (auto _ : state) {
        cs.Enter();
        benchmark::ClobberMemory();
        cs.Leave();
    }
}

}  // namespace

BENCHMARK(FastLockUncontended);
BENCHMARK(PlainLockUncontended);

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();  // the benchmark bodies call the kernel as the console's main thread
    return RunInterleaved(argc, argv);
}
