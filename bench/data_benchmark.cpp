// Data layer benchmarks: cached look-ups against a plain hash map, and streaming many small string
// units from one data file through the I/O processor against reading the same bytes directly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Iop/IopResourceServer.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcLoader_PS2.h"
#include "Engine/Data/StringDatabase.h"
#include "tools/lib/DatabaseWriter.h"
#include "bench/Interleaved.h"

namespace {

class BenchUnit : public DataUnit {
public:
    explicit BenchUnit(DataUnitID id) : DataUnit(id, true) {}
    EDataType GetType() const override { return eDataTypeWaveform; }
    int Load() override {
        SetPending(1);
        ResourceLoadCompleted();
        return 0;
    }
};

DataUnitHeap<BenchUnit, 64>& BenchHeap() {
    static DataUnitHeap<BenchUnit, 64> heap;
    return heap;
}

constexpr int kCachedUnits = 1000;

DataCache& BenchCache() {
    static DataCache* cache = [] {
        RegisterDataUnitClass(eDataTypeWaveform, MakeDataUnitClass<BenchUnit, 64, &BenchHeap>());
        auto* c = new DataCache(0, eDataTypeWaveform);
        for (int i = 0; i < kCachedUnits; ++i) {
            DataUnitRetrievalInfo info{0x50001u + i, eDataTypeWaveform, 1, 0};
            c->GetByID(info)->Release();
        }
        return c;
    }();
    return *cache;
}

void BM_DataCacheGetByID(benchmark::State& state) {
    DataCache& cache = BenchCache();
    int i = 0;
    for (auto _ : state) {
        DataUnitRetrievalInfo info{0x50001u + (i++ % kCachedUnits), eDataTypeWaveform, 1, 0};
        DataUnit* unit = cache.GetByID(info);
        benchmark::DoNotOptimize(unit);
        unit->Release();
    }
}
BENCHMARK(BM_DataCacheGetByID);

void BM_UnorderedMapFind(benchmark::State& state) {
    std::unordered_map<uint32_t, int> map;
    for (int i = 0; i < kCachedUnits; ++i) map[0x50001u + i] = i;
    int i = 0;
    for (auto _ : state) {
        auto it = map.find(0x50001u + (i++ % kCachedUnits));
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_UnorderedMapFind);

constexpr int kStreamedUnits = 10000;
constexpr DatabaseID kBenchDb = 12;

std::filesystem::path Disc() { return std::filesystem::temp_directory_path() / "talvo-data-bench"; }

void SetUpLoader() {
    static bool done = false;
    if (done) return;
    done = true;
    std::filesystem::create_directories(Disc());
    tools::DatabaseWriter db((Disc() / "bench").string(), kBenchDb);
    for (int n = 1; n <= kStreamedUnits; ++n) {
        std::string s = std::to_string(n);
        db.AddString(static_cast<uint16_t>(n), "S" + s,
                     {s + " en", s + " de", s + " fr", s + " it", s + " es"});
    }
    db.Write();
    sdk::iop::SetDiscFolder(Disc().string());
    sdk::iop::Boot();
    sceSifInitRpc(0);
    sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", 0, nullptr);
    auto* loader = new RsrcLoader_PS2;
    loader->Initialize();
    prsrcloader = loader;
    dbman.AddDatabaseFile("cdrom0:\\bench");
    dbman.LoadDatabases();
}

void BM_StreamStringUnits(benchmark::State& state) {
    SetUpLoader();
    for (auto _ : state) {
        g_Stringdb.FlushAll(true, 0);
        for (int n = 1; n <= kStreamedUnits; ++n) {
            DataUnitRetrievalInfo info{(uint32_t(kBenchDb) << 16) | uint32_t(n), eDataTypeString, 1, 0};
            if (DataUnit* unit = g_Stringdb.GetByID(info)) unit->Release();
        }
        while (g_Stringdb.NumPending() > 0) sdk::KernelYield();
    }
    state.counters["units/s"] =
        benchmark::Counter(double(kStreamedUnits) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamStringUnits)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainReadOfTheDataFile(benchmark::State& state) {
    SetUpLoader();
    std::string path = (Disc() / "bench.xdu").string();
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        size_t total = 0, got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += got;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    state.counters["units/s"] =
        benchmark::Counter(double(kStreamedUnits) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainReadOfTheDataFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();  // the benchmark bodies call the kernel as the console's main thread
    return RunInterleaved(argc, argv);
}
