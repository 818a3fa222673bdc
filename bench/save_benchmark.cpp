// Saved games: saving a 2,000-object level to the memory card and loading it back, against writing
// and reading the same files with plain calls through the card stand-in; and the compressed save
// stream of that world against zlib's compress2 at the same level over the same bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/MemCard/MemCard.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/FileManager.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Data/RsrcLoader_PS2.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Save/LoadSaveFileManager.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/QFLObject.h"
#include "Engine/World/TemplateDataBase.h"
#include "Include/MemCardFileIO_PSX2.h"
#include "Shared/DataResource.h"
#include "Shared/ObjParams.h"
#include "tools/lib/DatabaseWriter.h"
#include "tools/lib/LevelWriter.h"
#include "tools/lib/TemplateWriter.h"
#include "support/LevelTestSupport.h"
#include "bench/BenchLevel.h"
#include "bench/Interleaved.h"

namespace {

constexpr int kInstances = 2000;

// A game object with a record of its own, kept whole in a save.
class Saved : public QFLObject {
public:
    explicit Saved(Object* object) : QFLObject(object) {}
    int Save(DataResource* r) override { return r->Write(value); }
    int Load(DataResource* r) override { return r->Read(&value); }
    int RestoreMethod() const override { return kRestoreFull; }
    int value = 0;
};

class Objects : public BaseQFLInterface {
public:
    QFLObject* GetObjectByID(Object* object, unsigned int) const override { return new Saved(object); }
    void FreeObject(QFLObject* game) const override { delete game; }
    int GetObjectSize(unsigned int) const override { return sizeof(Saved); }
};
Objects s_Objects;
leveltest::LevelLibrary s_Library;

std::filesystem::path Root() { return std::filesystem::temp_directory_path() / "talvo-save-bench"; }
std::filesystem::path Disc() { return Root() / "disc"; }
std::filesystem::path Card() { return Root() / "card"; }

int Wait(int issued) {
    if (issued < 0) return issued;
    int result = 0;
    SyncMc(&result);
    return result;
}

// The files of the save directory on the card: card path and size.
struct CardFile {
    std::string path;
    std::vector<unsigned char> bytes;
};
std::vector<CardFile> s_SaveFiles;
std::string s_SavePath;

void SetUp() {
    static bool done = false;
    if (done) return;
    done = true;
    std::filesystem::remove_all(Root());
    benchlevel::Write(Disc(), kInstances);
    prsrcloader = leveltest::BootLevelIop(Disc());
    g_QFLHandler.RegisterCompiledInLibrary(leveltest::Library(&s_Objects));
    // Registering a library puts the definitions back to the library's: the benchmark's follow.
    TemplateDataBase::SetDefinitionLookup(&benchlevel::FindDefinition);
    pQFL = &s_Library;
    g_pFileManager->SetInstallDirectory("cdrom0:/");
    g_pFileManager->SetCurrentDirectory("cdrom0:/");
    sdk::SetMemCardRoot(Card().string());
    LoadSaveQFLInfo info{};
    info.iIconId = 12288;
    info.iMaxSaves = -1;
    std::strcpy(info.szDirPrefix, "BAKVNT-61937");
    std::strcpy(info.szTitle, "Bench");
    g_LoadSaveFileManager.SetQFLInfo(info);
    if (g_EngineInterface.LoadLevel("cdrom0:/Levels/Bench.lvl", 0) != 0)
        std::fprintf(stderr, "load failed\n");
    int i = 1;
    for (int id = 1; id <= kInstances; ++id)
        if (Object* o = g_pLevelObj->GetObjectByInstanceId(id))
            static_cast<Saved*>(o->GetQFLObjectUnchecked())->value = i++;

    // One save on the card: the files the plain calls write and read.
    g_LoadSaveFileManager.ReadSavedGameDirectory();
    if (g_LoadSaveFileManager.SaveGame(LoadSaveFileManager::kNewSave, nullptr) != 0)
        std::fprintf(stderr, "save failed\n");
    g_LoadSaveFileManager.ReadSavedGameDirectory();
    s_SavePath = g_LoadSaveFileManager.GetSavePath(0);
    const std::string dir = s_SavePath.substr(0, s_SavePath.find('/'));
    for (const auto& e : std::filesystem::directory_iterator(Card() / "card0" / dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        s_SaveFiles.push_back(
            {"P/" + e.path().filename().string(), {std::istreambuf_iterator<char>(in), {}}});
    }
    Wait(sceMcMkdir(0, 0, "P"));
}

size_t SaveBytes() {
    size_t n = 0;
    for (const CardFile& f : s_SaveFiles) n += f.bytes.size();
    return n;
}

// A new save of the running world, its directory deleted again outside the timing.
void BM_SaveToCard(benchmark::State& state) {
    SetUp();
    for (auto _ : state) {
        if (g_LoadSaveFileManager.SaveGame(LoadSaveFileManager::kNewSave, nullptr) != 0)
            state.SkipWithError("save failed");
        state.PauseTiming();
        g_LoadSaveFileManager.ReadSavedGameDirectory();
        if (g_LoadSaveFileManager.GetNumberOfSaves() > 1) g_LoadSaveFileManager.DeleteGame(0);
        g_LoadSaveFileManager.ReadSavedGameDirectory();
        state.ResumeTiming();
    }
    state.counters["objects/s"] =
        benchmark::Counter(double(kInstances) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveToCard)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save's directory written with plain calls: the same files, the same bytes.
void BM_PlainCardWrites(benchmark::State& state) {
    SetUp();
    for (auto _ : state) {
        for (const CardFile& f : s_SaveFiles) {
            const int fd = Wait(sceMcOpen(0, 0, f.path.c_str(), kMcOpenCreate | kMcOpenWrite));
            if (fd < 0) state.SkipWithError("open failed");
            for (size_t at = 0; at < f.bytes.size(); at += 8192) {
                const int n = static_cast<int>(std::min<size_t>(8192, f.bytes.size() - at));
                Wait(sceMcWrite(fd, f.bytes.data() + at, n));
            }
            Wait(sceMcClose(fd));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(SaveBytes()) * state.iterations());
}
BENCHMARK(BM_PlainCardWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save loaded from the card: the level freed and made again from the save.
void BM_LoadFromCard(benchmark::State& state) {
    SetUp();
    for (auto _ : state) {
        if (g_LoadSaveFileManager.LoadGame(0) != 0) state.SkipWithError("load failed");
    }
    // The world came back whole: every instance, with its own value.
    for (int id = 1; id <= kInstances; ++id) {
        Object* o = g_pLevelObj->GetObjectByInstanceId(id);
        if (!o || static_cast<Saved*>(o->GetQFLObjectUnchecked())->value == 0) {
            state.SkipWithError("the load lost an object");
            break;
        }
    }
    state.counters["objects/s"] =
        benchmark::Counter(double(kInstances) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadFromCard)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save file read with plain calls.
void BM_PlainCardReads(benchmark::State& state) {
    SetUp();
    std::vector<unsigned char> buffer(8192);
    for (auto _ : state) {
        size_t total = 0;
        const int fd = Wait(sceMcOpen(0, 0, s_SavePath.c_str(), kMcOpenRead));
        if (fd < 0) state.SkipWithError("open failed");
        int got;
        while ((got = Wait(sceMcRead(fd, buffer.data(), static_cast<int>(buffer.size())))) > 0)
            total += size_t(got);
        Wait(sceMcClose(fd));
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PlainCardReads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The uncompressed bytes of each resource of a save held in memory, and their compressed size.
struct StreamBytes {
    std::vector<std::vector<unsigned char>> resources;
    size_t compressed = 0;
    size_t Plain() const {
        size_t n = 0;
        for (const auto& r : resources) n += r.size();
        return n;
    }
};

StreamBytes Contents(DataResource* stream) {
    StreamBytes out;
    for (unsigned short type : {kSaveHeaderResource, kSaveWorldResource}) {
        unsigned int size = 0, offset = 0, block = 0;
        if (stream->GetChainEntry(type, &size, &offset, &block)) out.compressed += size;
        std::vector<unsigned char> bytes;
        if (stream->LoadResource(type) == 0) {
            for (;;) {
                unsigned char b = 0;
                unsigned int n = 1;
                if (stream->ReadData(&b, &n) != 0 || n != 1) break;
                bytes.push_back(b);
            }
            stream->CloseResource();
        }
        out.resources.push_back(std::move(bytes));
    }
    return out;
}

// The world written into a compressed stream in memory (no card): MB/s of the bytes it holds
// uncompressed, and its size against them.
void BM_CompressedSaveStream(benchmark::State& state) {
    SetUp();
    StreamBytes bytes;
    for (auto _ : state) {
        DataResource stream(eDataResourceWrite);
        if (g_EngineLoadSave.SaveGame(&stream, nullptr, 1) != 0) state.SkipWithError("save failed");
        state.PauseTiming();
        if (bytes.resources.empty()) {
            stream.SetMode(eDataResourceRead);
            bytes = Contents(&stream);
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes.Plain()) * state.iterations());
    state.counters["size_ratio"] = double(bytes.compressed) / double(bytes.Plain());
}
BENCHMARK(BM_CompressedSaveStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same uncompressed bytes through compress2 at the stream's level, one call per resource.
void BM_Compress2(benchmark::State& state) {
    SetUp();
    DataResource stream(eDataResourceWrite);
    g_EngineLoadSave.SaveGame(&stream, nullptr, 1);
    stream.SetMode(eDataResourceRead);
    const StreamBytes bytes = Contents(&stream);
    std::vector<unsigned char> out(compressBound(static_cast<uLong>(bytes.Plain())) + 64);
    size_t compressed = 0;
    for (auto _ : state) {
        compressed = 0;
        for (const auto& r : bytes.resources) {
            uLongf n = static_cast<uLongf>(out.size());
            if (compress2(out.data(), &n, r.data(), static_cast<uLong>(r.size()), Z_DEFAULT_COMPRESSION) !=
                Z_OK)
                state.SkipWithError("compress2 failed");
            compressed += n;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes.Plain()) * state.iterations());
    state.counters["size_ratio"] = double(compressed) / double(bytes.Plain());
}
BENCHMARK(BM_Compress2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();  // the benchmark bodies call the kernel as the console's main thread
    return RunInterleaved(argc, argv);
}
