// Level transitions: one transition between two levels of 2,000 instances each (the level left
// saved into its transition save, let go in transition mode, the other entered from its own
// transition save) against two plain loads of the same levels from their files. Each side is
// checked to have made every object of the level it entered; a side that did not prints no ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/KernelHost.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/FileManager.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Data/RsrcLoader_PS2.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Save/LoadSaveFileManager.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/QFLObject.h"
#include "Engine/World/TemplateDataBase.h"
#include "bench/BenchLevel.h"
#include "bench/Ratios.h"
#include "support/LevelTestSupport.h"

namespace {

constexpr int kInstances = 2000;

leveltest::LevelLibrary s_Library;

class Objects : public BaseQFLInterface {
public:
    QFLObject* GetObjectByID(Object* object, unsigned int) const override { return new QFLObject(object); }
    void FreeObject(QFLObject* game) const override { delete game; }
};
Objects s_Objects;

std::filesystem::path Disc() { return std::filesystem::temp_directory_path() / "talvo-transition-bench"; }

void SetUp() {
    static bool done = false;
    if (done) return;
    done = true;
    benchlevel::Write(Disc(), kInstances);
    std::filesystem::copy_file(Disc() / "Levels/Bench.lvl", Disc() / "Levels/Other.lvl",
                               std::filesystem::copy_options::overwrite_existing);
    prsrcloader = leveltest::BootLevelIop(Disc());
    g_QFLHandler.RegisterCompiledInLibrary(leveltest::Library(&s_Objects));
    TemplateDataBase::SetDefinitionLookup(&benchlevel::FindDefinition);
    pQFL = &s_Library;
    g_pFileManager->SetInstallDirectory("cdrom0:/");
    g_pFileManager->SetCurrentDirectory("cdrom0:/");
    // The loads' and saves' progress lines would be timed with them.
    g_Debug.GetOutput()->KillOutput(true);
}

bool g_transitionsWhole = true, g_loadsWhole = true;

void BM_Transition(benchmark::State& state) {
    SetUp();
    g_LoadSaveFileManager.FreeTransitionSaves();
    if (g_EngineInterface.LoadLevel("cdrom0:/Levels/Bench.lvl", 0) != 0) state.SkipWithError("load failed");
    const char* levels[2] = {"Levels/Other.lvl", "Levels/Bench.lvl"};
    // Both levels left once, so that every timed transition enters a level from its save.
    for (int warm = 0; warm < 2; ++warm) {
        g_GameState.SetTransitioning(true);
        g_LoadSaveFileManager.MakeTransitionSave();
        g_EngineInterface.FreeLevelData(1);
        char path[64];
        std::snprintf(path, sizeof path, "%s", levels[warm]);
        bool fresh = false;
        if (g_LoadSaveFileManager.TransitionToLevel(path, fresh) != 0) state.SkipWithError("enter failed");
        g_GameState.SetTransitioning(false);
    }
    int next = 0;
    for (auto _ : state) {
        g_GameState.SetTransitioning(true);
        if (g_LoadSaveFileManager.MakeTransitionSave() != 0) state.SkipWithError("save failed");
        g_EngineInterface.FreeLevelData(1);
        char path[64];
        std::snprintf(path, sizeof path, "%s", levels[next]);
        next ^= 1;
        bool fresh = false;
        if (g_LoadSaveFileManager.TransitionToLevel(path, fresh) != 0) state.SkipWithError("enter failed");
        g_GameState.SetTransitioning(false);
        state.PauseTiming();
        if (fresh || g_ObjectManager.NumObjects() < kInstances) g_transitionsWhole = false;
        state.ResumeTiming();
    }
    leveltest::FreeLevel(2);
    g_LoadSaveFileManager.FreeTransitionSaves();
}
BENCHMARK(BM_Transition)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwoLevelLoads(benchmark::State& state) {
    SetUp();
    for (auto _ : state) {
        for (const char* level : {"cdrom0:/Levels/Bench.lvl", "cdrom0:/Levels/Other.lvl"}) {
            if (g_EngineInterface.LoadLevel(level, 0) != 0) state.SkipWithError("load failed");
            state.PauseTiming();
            if (g_ObjectManager.NumObjects() < kInstances) g_loadsWhole = false;
            leveltest::FreeLevel(2);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TwoLevelLoads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();  // the benchmark bodies call the kernel as the console's main thread
    return benchratios::RunWithRatios(
        argc, argv,
        {{"a transition (save, leave, enter from its save) / two plain level loads", "BM_Transition",
          "BM_TwoLevelLoads", [] { return g_transitionsWhole && g_loadsWhole; }}});
}
