// A level on a test disc, a memory card in port 0 and a game library whose objects carry a value
// of their own, for the saved-game tests: levels are written by the level tool, saves by the
// engine itself.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleSdk/MemCard/MemCard.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/FileManager.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Data/StringDatabase.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Save/LoadSaveFileManager.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/WorldTestSupport.h"
#include "Shared/DataResource.h"
#include "support/LevelTestSupport.h"

namespace savetest {

using nlohmann::json;

// A game object with a value of its own in its save record and a restore method of its class.
class ValueObject : public QFLObject {
public:
    explicit ValueObject(Object* object) : QFLObject(object) {}
    int Save(DataResource* r) override { return r->Write(value); }
    int Load(DataResource* r) override { return r->Read(&value); }
    int RestoreMethod() const override { return method; }
    int value = 0;
    int method = kRestoreFull;
};

class ValueObjects : public BaseQFLInterface {
public:
    QFLObject* GetObjectByID(Object* object, unsigned int classId) const override {
        auto* made = new ValueObject(object);
        made->method = classId == worldtest::kDoor ? doorMethod : QFLObject::kRestoreFull;
        return made;
    }
    void FreeObject(QFLObject* game) const override { delete game; }
    int GetObjectSize(unsigned int) const override { return sizeof(ValueObject); }
    mutable int doorMethod = QFLObject::kRestoreFull;
};

inline ValueObjects s_Objects;

inline ValueObject* Game(Object* o) { return static_cast<ValueObject*>(o->GetQFLObjectUnchecked()); }

constexpr DatabaseID kDb = 2;
constexpr uint32_t Id(uint16_t unit) { return (uint32_t(kDb) << 16) | unit; }

inline unsigned int s_uClock = 1000;
inline unsigned int TestClock() { return s_uClock; }

class SaveFixture : public ::testing::Test {
protected:
    // Each suite boots the I/O processor and a loader of its own and shuts both down at its end:
    // suites run between ours shut the processor down, which leaves a kept loader talking to
    // servers that are gone.
    static void SetUpTestSuite() {
        s_Disc = std::filesystem::path(TALVO_BINARY_DIR) / "test-disc" / ("Save-" + std::to_string(getpid()));
        std::filesystem::create_directories(s_Disc);
        s_pSavedLoader = prsrcloader;
        s_pLoader = leveltest::BootLevelIop(s_Disc);
        ASSERT_NE(s_pLoader, nullptr);
    }
    static void TearDownTestSuite() {
        prsrcloader = s_pSavedLoader;
        delete s_pLoader;
        s_pLoader = nullptr;
        sdk::iop::Shutdown();
        std::filesystem::remove_all(s_Disc);
    }
    void SetUp() override {
        for (const auto& entry : std::filesystem::directory_iterator(s_Disc))
            std::filesystem::remove_all(entry);
        sdk::iop::SetDiscFolder(s_Disc.string());
        prsrcloader = s_pLoader;
        g_QFLHandler.Release();
        g_QFLHandler.RegisterCompiledInLibrary(leveltest::Library(&s_Objects));
        TemplateDataBase::SetDefinitionLookup(&worldtest::Lookup);
        s_Objects.doorMethod = QFLObject::kRestoreFull;
        pQFL = &library;
        g_pFileManager->SetInstallDirectory("cdrom0:/");
        g_pFileManager->SetCurrentDirectory("cdrom0:/");
        std::filesystem::create_directories(s_Disc / "Levels");
        card = std::filesystem::temp_directory_path() /
               ("talvo-save-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(card);
        sdk::SetMemCardRoot(card.string());
        s_uClock = 1000;
        SetMillisecondClock(&TestClock);
        LoadSaveQFLInfo info{};
        info.iIconId = 12288;
        info.iMaxSaves = -1;
        std::strcpy(info.szDirPrefix, "BAKVNT-61937");
        std::strcpy(info.szTitle, "Test");
        g_LoadSaveFileManager.Reset();
        g_LoadSaveFileManager.SetQFLInfo(info);
        g_dwLoadSaveDataVersion = kSaveDataVersion;
        ErrorSink::Clear();
    }
    void TearDown() override {
        leveltest::FreeLevel(kDb);
        g_EngineLoadSave.ClearLevelNames();
        g_EngineLoadSave.ClearRestorableDestroyedList();
        g_LoadSaveFileManager.Reset();
        g_GameState.SetDifficultyLevel(0);
        pQFL = nullptr;
        g_QFLHandler.Release();
        SetMillisecondClock(nullptr);
        ErrorSink::Clear();
        g_Stringdb.FlushAll(true, 0);
        std::filesystem::remove_all(card);
    }

    void WriteTemplates() {
        auto make = [](uint16_t unit, unsigned int classId) {
            tools::TemplateRecord t;
            t.unit = unit;
            t.name = "T" + std::to_string(unit);
            t.classId = classId;
            t.numParams = classId == worldtest::kDoor ? 6 : 0;
            t.values.assign(t.numParams, 0);
            return t;
        };
        ASSERT_TRUE(leveltest::WriteTemplateDatabase(
            (s_Disc / "DB").string(), kDb, {make(1, worldtest::kDoor), make(2, worldtest::kEmpty)}));
    }
    void WriteLevel(json instances, const std::string& file = "T.lvl") {
        json j = {{"name", "Test Level"}, {"width", 4}, {"height", 4}, {"databases", {"../DB.db"}}};
        j["instances"] = std::move(instances);
        tools::LevelDescription level;
        std::string error;
        ASSERT_TRUE(tools::ParseLevelDescription(j, &level, &error)) << error;
        ASSERT_TRUE(leveltest::WriteLevel(level, s_Disc / "Levels" / file, &error)) << error;
    }
    int Load(const char* file = "cdrom0:/Levels/T.lvl") { return g_EngineInterface.LoadLevel(file, 0); }
    static Object* ById(int id) { return g_pLevelObj->GetObjectByInstanceId(id); }

    // A save of the running world into a stream held in memory.
    static std::unique_ptr<DataResource> SaveToMemory(Texture* thumbnail = nullptr, unsigned int number = 7) {
        auto stream = std::make_unique<DataResource>(eDataResourceWrite);
        EXPECT_EQ(g_EngineLoadSave.SaveGame(stream.get(), thumbnail, number), 0);
        stream->SetMode(eDataResourceRead);
        KeepAsSeed(stream.get());
        return stream;
    }
    // With TALVO_SAVE_SEEDS naming a folder, each save made in memory goes there in the form a
    // level transition keeps a save (the stream's buffers), as a seed of the save reader's fuzz
    // target (fuzz/make-corpus.sh).
    static void KeepAsSeed(DataResource* stream) {
        const char* folder = std::getenv("TALVO_SAVE_SEEDS");
        if (!folder) return;
        DataResource held(eDataResourceWrite, 1, 1u << 20, false);
        if (stream->SaveBuffersToDataResource(&held) != 0) return;
        std::filesystem::create_directories(folder);
        static int n = 0;
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        const unsigned char* bytes = held.Lock();
        leveltest::WriteFile(std::filesystem::path(folder) / (test + "-" + std::to_string(n++) + ".sav"),
                             std::vector<uint8_t>(bytes, bytes + held.BytesWritten()));
        held.Unlock();
    }
    // The uncompressed bytes of one resource of a stream in read mode.
    static std::vector<unsigned char> ResourceBytes(DataResource* stream, unsigned short type) {
        std::vector<unsigned char> out;
        if (stream->LoadResource(type) != 0) return out;
        for (;;) {
            unsigned char b = 0;
            unsigned int n = 1;
            if (stream->ReadData(&b, &n) != 0 || n != 1) break;
            out.push_back(b);
        }
        stream->CloseResource();
        return out;
    }

    leveltest::LevelLibrary library;
    worldtest::UseTestDefinitions defs;
    std::filesystem::path card;
    static inline std::filesystem::path s_Disc;
    static inline RsrcLoader_PS2* s_pLoader = nullptr;
    static inline RsrcLoader* s_pSavedLoader = nullptr;
};

// Whether an error holding the text was reported (the reports so far are taken).
inline bool Logged(const std::string& text) {
    for (const std::string& e : ErrorSink::Take())
        if (e.find(text) != std::string::npos) return true;
    return false;
}

inline int Word(const std::vector<unsigned char>& b, size_t at) {
    return int(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | unsigned(b[at + 3]) << 24);
}

}  // namespace savetest
