// The loading meter through a real load of a 2,000-instance level over the I/O processor: the
// user-interface database names the meter, the game's progress hook fills it stage by stage as the
// engine loads, and the end of the wait for the level's data takes it away.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Core/FileManager.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Debug/ErrorSink.h"
#include "Game/Flow/GameQFLInterface.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/Interface.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Game/HUD/HUDVarMeter.h"
#include "Include/Timer.h"
#include "support/LevelTestSupport.h"

namespace {
namespace loadingmeterleveltest_cpp {

using nlohmann::json;

// A game object for every class, each taking a millisecond to set up, as a slow disc's load
// would: the load reports its progress at most once per 101 ms.
class Plain : public QFLObject {
public:
    explicit Plain(Object* object) : QFLObject(object) {}
    int Initialize(const ObjInitParams*) override {
        const uint32_t start = GetMilliseconds_PS();
        while (GetMilliseconds_PS() - start < 1) {
        }
        return 0;
    }
};
class PlainObjects : public BaseQFLInterface {
public:
    QFLObject* GetObjectByID(Object* object, unsigned int) const override { return new Plain(object); }
    void FreeObject(QFLObject* game) const override { delete game; }
    int GetObjectSize(unsigned int) const override { return sizeof(Plain); }
};
PlainObjects s_Objects;

// The load's questions answered by the test, its progress by the game's own hook; each report
// the meter takes is recorded.
class MeteredLibrary : public leveltest::LevelLibrary {
public:
    int LevelLoadProgress(EProgressStage stage, float fraction) override {
        const int shown = qfl.LevelLoadProgress(stage, fraction);
        if (HUDVarMeter* meter = Interface::s_pLevelLoadingMeter) {
            values.push_back(meter->GetBarSize());
            stages.push_back(stage);
        }
        if (stage == eProgressComplete) ++completed;
        return shown;
    }
    std::vector<float> values;
    std::vector<EProgressStage> stages;
    int completed = 0;
};

constexpr DatabaseID kUiDb = 0x50, kLevelDb = 0x51;

tools::TemplateRecord Template(uint16_t unit, unsigned int classId, int numParams) {
    tools::TemplateRecord t;
    t.unit = unit;
    t.name = "T" + std::to_string(unit);
    t.classId = classId;
    t.numParams = static_cast<uint32_t>(numParams);
    t.values.assign(t.numParams, 0);
    return t;
}

class LoadingMeterLevelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Disc = std::filesystem::path(TALVO_BINARY_DIR) / "test-disc" /
                 ("LoadingMeterLevel-" + std::to_string(getpid()));
        std::filesystem::remove_all(s_Disc);
        std::filesystem::create_directories(s_Disc / "Levels");
        s_pLoader = leveltest::BootLevelIop(s_Disc);
        ASSERT_NE(s_pLoader, nullptr);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_Disc); }
    void SetUp() override {
        sdk::iop::SetDiscFolder(s_Disc.string());
        prsrcloader = s_pLoader;
        g_QFLHandler.Release();
        g_QFLHandler.RegisterCompiledInLibrary(leveltest::Library(&s_Objects));
        // The registration put the library's (empty) definitions in place: the game's come after.
        TemplateDataBase::SetDefinitionLookup(&FindObjectDefinition);
        pQFL = &library;
        g_pFileManager->SetCurrentDirectory("cdrom0:/");
        g_pGUIManager = new GUIManager();
        Interface::ResetUITemplateIndex();
    }
    void TearDown() override {
        delete g_pGUIManager;
        g_pGUIManager = nullptr;
        Interface::ResetUITemplateIndex();
        g_Templatedb.RemoveDatabase(kUiDb);
        leveltest::FreeLevel(kLevelDb);
        pQFL = nullptr;
        g_QFLHandler.Release();
        TemplateDataBase::SetDefinitionLookup(nullptr);
        g_GameState.SetPendingPauseMode(false, false);
        g_GameState.Pause(false, false);
        ErrorSink::Clear();
    }

    MeteredLibrary library;
    static inline std::filesystem::path s_Disc;
    static inline RsrcLoader_PS2* s_pLoader = nullptr;
};

TEST_F(LoadingMeterLevelTest, TheMeterFillsThroughALoadOf2000InstancesAndGoesAtItsEnd) {
    // The interface's database: the UI template naming the meter. The level's: a static object's
    // template (its game object the test's own) and 2,000 instances of it.
    tools::TemplateRecord ui =
        Template(1, UserInterfacePropertiesDef::kClassId, UserInterfacePropertiesDef::kNumParams);
    ui.values[UserInterfacePropertiesDef::LevelLoadingMeter] = kUiDb << 16 | 2;
    ASSERT_TRUE(leveltest::WriteTemplateDatabase(
        s_Disc / "UI", kUiDb,
        {ui, Template(2, HUDVariableMeterDef::kClassId, HUDVariableMeterDef::kNumParams)}));
    ASSERT_TRUE(leveltest::WriteTemplateDatabase(
        s_Disc / "DB", kLevelDb, {Template(1, StaticObjectDef::kClassId, StaticObjectDef::kNumParams)}));
    json instances = json::array();
    for (int id = 1; id <= 2000; ++id)
        instances.push_back(
            {{"id", id}, {"template", {kLevelDb, 1}}, {"position", {id * 10.0, 0, -id * 10.0}}});
    json j = {{"name", "Big"}, {"width", 4}, {"height", 4}, {"databases", {"../UI.db", "../DB.db"}}};
    j["instances"] = std::move(instances);
    tools::LevelDescription level;
    std::string error;
    ASSERT_TRUE(tools::ParseLevelDescription(j, &level, &error)) << error;
    ASSERT_TRUE(leveltest::WriteLevel(level, s_Disc / "Levels" / "Big.lvl", &error)) << error;
    // The front end has the interface loaded before any level.
    g_pDBManager->AddDatabaseFile("cdrom0:/UI");
    ASSERT_EQ(g_pDBManager->LoadDatabases(), 0);
    Interface::EnsureLoadingMeterExists();
    ASSERT_NE(Interface::s_pLevelLoadingMeter, nullptr);

    ASSERT_EQ(g_EngineInterface.LoadLevel("cdrom0:/Levels/Big.lvl", 0), 0);
    EXPECT_EQ(g_pLevelObj->Size(), 2000);
    // Reports through the objects' stage; the meter never falls back and stays in the stage's
    // part of its range while the objects are made.
    int objects = 0;
    for (size_t i = 0; i < library.values.size(); ++i) {
        if (library.stages[i] == eProgressObjects) {
            ++objects;
            EXPECT_GE(library.values[i], 40.0f) << i;
            EXPECT_LE(library.values[i], 70.0f) << i;
        }
        if (i > 0) {
            EXPECT_GE(library.values[i], library.values[i - 1]) << i;
        }
    }
    EXPECT_GE(objects, 10) << "a slow load reports the objects as they are made";
    ASSERT_FALSE(library.values.empty());
    EXPECT_GE(library.values.back(), 60.0f);
    EXPECT_NE(Interface::s_pLevelLoadingMeter, nullptr) << "up until the level's data is in";
    // The engine's wait for the level's data ends with the completion, which takes the meter away.
    g_GameState.SetPendingPauseMode(false, false);
    g_GameState.DecrementPendingPauseCount();
    g_GameState.PauseUntilNonePending();
    for (int frame = 0; frame < 600 && Interface::s_pLevelLoadingMeter; ++frame)
        g_GameState.UpdatePausedState();
    EXPECT_EQ(library.completed, 1);
    EXPECT_EQ(Interface::s_pLevelLoadingMeter, nullptr);
    EXPECT_EQ(g_pGUIManager->GetNumPendingScreens() + g_pGUIManager->GetNumChildren(), 0);
}

}  // namespace loadingmeterleveltest_cpp
}  // namespace
