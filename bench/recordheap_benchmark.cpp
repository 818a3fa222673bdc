// The data-unit record heaps in the level-load pattern against Boost.Pool's object_pool: a level's
// 2,000 units made one after another, then freed last first, and the memory given back once the
// level is gone (our heap frees its chunks when every record is free again; the peer's pool is
// made for the level and destroyed with it). 500 levels are a million allocate/free pairs.
#include <benchmark/benchmark.h>

#include <boost/pool/object_pool.hpp>

#include <cstdint>
#include <new>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Data/DataUnitFactory.h"
#include "bench/Ratios.h"

namespace {

constexpr int kUnitsPerLevel = 2000;
constexpr int kLevels = 500;

// A unit record of about a string unit's size; its constructor writes what a unit's does.
struct LevelUnit {
    explicit LevelUnit(uint32_t id) : id(id), references(1) {}
    uint32_t id;
    int32_t references;
    uint32_t body[22] = {};
};

// Per side: units made, the ids they carried, and the iterations that made them.
uint64_t g_made[2] = {0, 0};
uint64_t g_sum[2] = {0, 0};
uint64_t g_iterations[2] = {0, 0};

void Ours(benchmark::State& state) {
    DataUnitHeap<LevelUnit, 64> heap;
    std::vector<LevelUnit*> units(kUnitsPerLevel);
    for (auto _ : state) {
        for (int level = 0; level < kLevels; ++level) {
            for (int i = 0; i < kUnitsPerLevel; ++i) {
                units[size_t(i)] = new (heap.Allocate()) LevelUnit(uint32_t(i));
                g_sum[0] += units[size_t(i)]->id;
            }
            for (int i = kUnitsPerLevel - 1; i >= 0; --i) {
                units[size_t(i)]->~LevelUnit();
                heap.Free(reinterpret_cast<DataUnitRecord<LevelUnit>*>(units[size_t(i)]));
            }
            if (heap.AllFree()) heap.ReleaseChunks();  // Cleanup_DataUnit_Heaps
            g_made[0] += kUnitsPerLevel;
        }
    }
    g_iterations[0] += uint64_t(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t(kLevels) * kUnitsPerLevel);
}

void BoostObjectPool(benchmark::State& state) {
    std::vector<LevelUnit*> units(kUnitsPerLevel);
    for (auto _ : state) {
        for (int level = 0; level < kLevels; ++level) {
            boost::object_pool<LevelUnit> pool(64);
            for (int i = 0; i < kUnitsPerLevel; ++i) {
                units[size_t(i)] = pool.construct(uint32_t(i));
                g_sum[1] += units[size_t(i)]->id;
            }
            for (int i = kUnitsPerLevel - 1; i >= 0; --i) pool.destroy(units[size_t(i)]);
            g_made[1] += kUnitsPerLevel;
        }
    }
    g_iterations[1] += uint64_t(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t(kLevels) * kUnitsPerLevel);
}

}  // namespace

BENCHMARK(Ours)->Name("RecordHeap/DataUnitHeap")->Unit(benchmark::kMillisecond);
BENCHMARK(BoostObjectPool)->Name("RecordHeap/boost_object_pool")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();  // the factory's heaps serve console threads
    // Both made and freed the same units in the same order in every iteration.
    auto same = [] {
        if (g_iterations[0] == 0 || g_iterations[1] == 0) return false;
        return g_made[0] / g_iterations[0] == g_made[1] / g_iterations[1] &&
               g_sum[0] / g_iterations[0] == g_sum[1] / g_iterations[1] && g_made[0] % g_iterations[0] == 0 &&
               g_made[1] % g_iterations[1] == 0;
    };
    return benchratios::RunWithRatios(argc, argv,
                                      {{"record heap time / boost::object_pool", "RecordHeap/DataUnitHeap",
                                        "RecordHeap/boost_object_pool", same}});
}
