// Alloc/free traffic of 16 to 4,096 bytes with mixed lifetimes: the program heap (with its lock)
// against the host C library's malloc on the same sequence, interleaved. The program heap is
// measured as the game calls it, from a console thread; the figure for a host thread that is no
// console thread (every lock then takes the kernel's slow path) is printed apart, first.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ConsoleSdk/Heap.h"
#include "ConsoleSdk/KernelHost.h"
#include "Include/ThreadSafe.h"
#include "bench/Ratios.h"

namespace {

constexpr int kSlots = 1024;
constexpr int kSteps = 1 << 16;

struct Traffic {
    std::vector<int> slot;
    std::vector<size_t> size;
    Traffic() {
        std::srand(42);
        for (int i = 0; i < kSteps; ++i) {
            // Most blocks die young; a few slots are long-lived.
            int s = std::rand() % 8 == 0 ? std::rand() % kSlots : std::rand() % 64;
            slot.push_back(s);
            size.push_back(16 + static_cast<size_t>(std::rand() % (4096 - 16 + 1)));
        }
    }
};

const Traffic& Sequence() {
    static Traffic t;
    return t;
}

bool g_gotNull = false;  // a side failed to give a block: it did less work

template <void* (*Alloc)(size_t), void (*Free)(void*)>
void Run(benchmark::State& state) {
    const Traffic& t = Sequence();
    std::vector<void*> live(kSlots, nullptr);
    int i = 0;
    for (auto _ : state) {
        void*& p = live[static_cast<size_t>(t.slot[static_cast<size_t>(i)])];
        Free(p);
        p = Alloc(t.size[static_cast<size_t>(i)]);
        if (!p) g_gotNull = true;
        benchmark::DoNotOptimize(p);
        i = (i + 1) & (kSteps - 1);
    }
    for (void* p : live) Free(p);
    state.SetItemsProcessed(state.iterations());
}

void* HostMalloc(size_t n) { return std::malloc(n); }
void HostFree(void* p) { std::free(p); }

// The same traffic on a plain host thread, timed by hand: nanoseconds a step.
double PlainThreadNanos() {
    double ns = 0;
    std::thread t([&] {
        const Traffic& tr = Sequence();
        std::vector<void*> live(kSlots, nullptr);
        constexpr int kRounds = 8;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps * kRounds; ++i) {
            const size_t k = static_cast<size_t>(i & (kSteps - 1));
            void*& p = live[static_cast<size_t>(tr.slot[k])];
            ThreadSafeFree(p);
            p = ThreadSafeMalloc(tr.size[k]);
            benchmark::DoNotOptimize(p);
        }
        ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
             double(kSteps * kRounds);
        for (void* p : live) ThreadSafeFree(p);
    });
    t.join();
    return ns;
}

}  // namespace

BENCHMARK(Run<&ThreadSafeMalloc, &ThreadSafeFree>)->Name("ProgramHeap/ThreadSafeMalloc");
BENCHMARK(Run<&sdk::ConsoleMalloc, &sdk::ConsoleFree>)->Name("ProgramHeap/ConsoleMallocUnlocked");
BENCHMARK(Run<&HostMalloc, &HostFree>)->Name("HostHeap/glibc_malloc");

int main(int argc, char** argv) {
    std::printf("ThreadSafeMalloc from a host thread that is no console thread: %.1f ns a step (apart)\n",
                PlainThreadNanos());
    sdk::AdoptConsoleThread();  // the game's own calls come from console threads
    // Both sides run the same sequence of sizes and frees, and must give a block at every step.
    auto same = [] { return !g_gotNull; };
    return benchratios::RunWithRatios(argc, argv,
                                      {{"ThreadSafeMalloc time / glibc malloc",
                                        "ProgramHeap/ThreadSafeMalloc", "HostHeap/glibc_malloc", same},
                                       {"the program heap without its lock, time / glibc malloc",
                                        "ProgramHeap/ConsoleMallocUnlocked", "HostHeap/glibc_malloc", same}});
}
