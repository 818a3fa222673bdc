// Level loading: LoadLevel of a level of 2,000 instances, with its template database and every
// object made, against reading the same level file's bytes with plain reads, both through the
// console's disc files and on the host. Each load is checked to have made every object, and each
// plain read to have read both files whole; a side that did not prints no ratio.
//
//   level_benchmark [INSTANCES] [benchmark flags]    (default 2,000 instances)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/FileManager.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcLoader_PS2.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/QFLObject.h"
#include "Engine/World/TemplateDataBase.h"
#include "Include/FileIO_PSX2.h"
#include "Shared/ObjParams.h"
#include "tools/lib/DatabaseWriter.h"
#include "tools/lib/LevelWriter.h"
#include "tools/lib/TemplateWriter.h"
#include "support/LevelTestSupport.h"
#include "bench/BenchLevel.h"
#include "bench/Ratios.h"

namespace {

int g_iInstances = 2000;

leveltest::LevelLibrary s_Library;

class Objects : public BaseQFLInterface {
public:
    QFLObject* GetObjectByID(Object* object, unsigned int) const override { return new QFLObject(object); }
    void FreeObject(QFLObject* game) const override { delete game; }
};
Objects s_Objects;

std::filesystem::path Disc() {
    return std::filesystem::temp_directory_path() / ("talvo-level-bench-" + std::to_string(g_iInstances));
}

void SetUp() {
    static bool done = false;
    if (done) return;
    done = true;
    benchlevel::Write(Disc(), g_iInstances);
    prsrcloader = leveltest::BootLevelIop(Disc());
    g_QFLHandler.RegisterCompiledInLibrary(leveltest::Library(&s_Objects));
    // Registering a library puts the definitions back to the library's: the benchmark's follow.
    TemplateDataBase::SetDefinitionLookup(&benchlevel::FindDefinition);
    pQFL = &s_Library;
    g_pFileManager->SetCurrentDirectory("cdrom0:/");
    // A load's progress lines would be timed with it, and the plain reads print nothing.
    g_Debug.GetOutput()->KillOutput(true);
}

bool g_loadsWhole = true, g_consoleReadsWhole = true, g_hostReadsWhole = true;

// The bytes of the level file and the template data file a load reads.
size_t LevelBytes() {
    return size_t(std::filesystem::file_size(Disc() / "Levels/Bench.lvl") +
                  std::filesystem::file_size(Disc() / "DB.odu"));
}

void BM_LoadLevel(benchmark::State& state) {
    SetUp();
    for (auto _ : state) {
        if (g_EngineInterface.LoadLevel("cdrom0:/Levels/Bench.lvl", 0) != 0)
            state.SkipWithError("load failed");
        state.PauseTiming();
        if (g_ObjectManager.NumObjects() < g_iInstances) g_loadsWhole = false;
        leveltest::FreeLevel(2);
        state.ResumeTiming();
    }
    state.counters["instances/s"] =
        benchmark::Counter(double(g_iInstances) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadLevel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes (the level file and the template data file a load reads) through the console's
// disc files, in 64 KB reads.
void BM_PlainConsoleReads(benchmark::State& state) {
    SetUp();
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        size_t total = 0;
        for (const char* name : {"cdrom0:/Levels/Bench.lvl", "cdrom0:/DB.odu"}) {
            File file;
            if (!file.Open(name, FILETYPE_READ)) state.SkipWithError("open failed");
            int got;
            while ((got = file.Read(buffer.data(), static_cast<int>(buffer.size()))) > 0)
                total += size_t(got);
            file.Close();
        }
        if (total != LevelBytes()) g_consoleReadsWhole = false;
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PlainConsoleReads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainHostReads(benchmark::State& state) {
    SetUp();
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        size_t total = 0;
        for (const char* name : {"Levels/Bench.lvl", "DB.odu"}) {
            std::FILE* f = std::fopen((Disc() / name).string().c_str(), "rb");
            size_t got;
            while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += got;
            std::fclose(f);
        }
        if (total != LevelBytes()) g_hostReadsWhole = false;
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PlainHostReads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] >= '1' && argv[1][0] <= '9') {
        g_iInstances = std::atoi(argv[1]);
        for (int i = 1; i < argc; ++i) argv[i] = argv[i + 1];
        --argc;
    }
    std::printf("%d instances\n", g_iInstances);
    sdk::AdoptConsoleThread();  // the benchmark bodies call the kernel as the console's main thread
    return benchratios::RunWithRatios(
        argc, argv,
        {{"LoadLevel time / plain host reads of its files", "BM_LoadLevel", "BM_PlainHostReads",
          [] { return g_loadsWhole && g_hostReadsWhole; }},
         {"LoadLevel time / plain reads through the console's disc files", "BM_LoadLevel",
          "BM_PlainConsoleReads", [] { return g_loadsWhole && g_consoleReadsWhole; }}});
}
