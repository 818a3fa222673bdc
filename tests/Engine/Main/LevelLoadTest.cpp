// Level loading over the I/O processor stand-in: the container's version, header and databases,
// the instance table and the objects it makes, object creation and child chains, and what a bad
// level file does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ConsoleSdk/Heap.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/FileManager.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Main/LevelLoad.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/LevelInstances.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectArena.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"
#include "Engine/World/WorldTestSupport.h"
#include "Include/RsrcFile.h"
#include "Include/Timer.h"
#include "Shared/DataResource.h"
#include "support/LevelTestSupport.h"
#include "tools/lib/LevelWriter.h"
#include "tools/lib/RsrcContainer.h"
#include "tools/lib/TemplateWriter.h"

namespace {
namespace levelloadtest_cpp {

using namespace worldtest;
using nlohmann::json;

using leveltest::LevelLibrary;

// A game object whose initialisation fails for the class chosen.
class GameObject : public QFLObject {
public:
    GameObject(Object* object, int result) : QFLObject(object), m_iResult(result) {}
    int Initialize(const ObjInitParams* params) override {
        if (params) parent = params->parent.GetObjectConst(), spawner = params->spawner.GetObjectConst();
        return m_iResult;
    }
    Object* parent = nullptr;
    Object* spawner = nullptr;

private:
    int m_iResult;
};

// The game library of the test: it makes a GameObject for every class.
class GameObjects : public BaseQFLInterface {
public:
    QFLObject* GetObjectByID(Object* object, unsigned int classId) const override {
        ++made;
        return new GameObject(object, classId == failClass ? -7 : 0);
    }
    void FreeObject(QFLObject* game) const override { delete game; }
    int GetObjectSize(unsigned int) const override { return sizeof(GameObject); }
    mutable unsigned int failClass = 0;
    mutable int made = 0;
};

GameObjects s_Objects;

GameObject* Game(Object* o) { return static_cast<GameObject*>(o->GetQFLObjectUnchecked()); }

constexpr DatabaseID kDb = 2;
constexpr uint32_t Id(uint16_t unit) { return (uint32_t(kDb) << 16) | unit; }

tools::TemplateRecord Template(uint16_t unit, unsigned int classId, uint32_t objectFlags = 0,
                               uint32_t child = 0) {
    tools::TemplateRecord t;
    t.unit = unit;
    t.name = "T" + std::to_string(unit);
    t.classId = classId;
    t.objectFlags = objectFlags;
    t.child = child;
    t.numParams = classId == kDoor ? 6 : classId == kSplit ? 7 : 0;
    t.values.assign(t.numParams, 0);
    if (classId == kDoor) t.values[0] = 40 + unit;
    return t;
}

// One I/O processor and resource loader serve the whole suite (each loader's server threads keep
// their stacks for the rest of the run); each test has the disc folder to itself, and each process
// its own folder, since CTest runs the suite's tests side by side.
class LevelLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Disc =
            std::filesystem::path(TALVO_BINARY_DIR) / "test-disc" / ("LevelLoad-" + std::to_string(getpid()));
        std::filesystem::remove_all(s_Disc);
        std::filesystem::create_directories(s_Disc);
        s_pLoader = leveltest::BootLevelIop(s_Disc);
        ASSERT_NE(s_pLoader, nullptr);
    }
    void SetUp() override {
        for (const auto& entry : std::filesystem::directory_iterator(s_Disc))
            std::filesystem::remove_all(entry);
        sdk::iop::SetDiscFolder(s_Disc.string());
        prsrcloader = s_pLoader;
        m_Disc = s_Disc;
        g_QFLHandler.Release();
        g_QFLHandler.RegisterCompiledInLibrary(leveltest::Library(&s_Objects));
        // Registering a library puts the definitions back to the libraries': the test's come
        // after it.
        TemplateDataBase::SetDefinitionLookup(&Lookup);
        s_Objects.failClass = 0;
        pQFL = &library;
        g_pFileManager->SetCurrentDirectory("cdrom0:/");
        std::filesystem::create_directories(m_Disc / "Levels");
        ErrorSink::Clear();
    }
    void TearDown() override {
        FreeLevel();
        g_EngineLoadSave.ClearLevelNames();
        g_GameState.SetDifficultyLevel(0);
        pQFL = nullptr;
        g_QFLHandler.Release();
        ErrorSink::Clear();
        g_Stringdb.FlushAll(true, 0);
    }
    std::string HostBase(const std::string& name) { return (m_Disc / name).string(); }

    void FreeLevel() { leveltest::FreeLevel(kDb); }

    // The usual templates: 1 Door (no run, NOSPAWN), 2 Empty, 3 Split (runs and detects always)
    // with the template flags cast shadow and dynamic, 4 Empty with "don't occlude".
    void WriteTemplates(std::vector<tools::TemplateRecord> extra = {}) {
        std::vector<tools::TemplateRecord> t = {Template(1, kDoor), Template(2, kEmpty),
                                                Template(3, kSplit, 0x9), Template(4, kEmpty, 0x40)};
        for (auto& e : extra) t.push_back(std::move(e));
        ASSERT_TRUE(leveltest::WriteTemplateDatabase(HostBase("DB"), kDb, t));
    }

    static json Level(json instances) {
        json j = {{"name", "Test Level"}, {"width", 4}, {"height", 4}, {"databases", {"../DB.db"}}};
        j["instances"] = std::move(instances);
        return j;
    }
    void WriteLevel(const json& j, const std::string& file = "T.lvl") {
        tools::LevelDescription level;
        std::string error;
        ASSERT_TRUE(tools::ParseLevelDescription(j, &level, &error)) << error;
        ASSERT_TRUE(leveltest::WriteLevel(level, m_Disc / "Levels" / file, &error)) << error;
    }
    void WriteBytes(const std::vector<uint8_t>& bytes, const std::string& file = "T.lvl") {
        leveltest::WriteFile(m_Disc / "Levels" / file, bytes);
    }
    // A level container from raw resources (type -> bytes).
    void WriteRaw(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& resources) {
        std::vector<tools::RsrcInput> in;
        for (const auto& r : resources) {
            tools::RsrcInput i;
            i.type = r.first;
            i.data = r.second;
            in.push_back(std::move(i));
        }
        WriteBytes(tools::BuildContainer(in));
    }
    int Load(unsigned int flags = 0, const char* file = "cdrom0:/Levels/T.lvl") {
        return g_EngineInterface.LoadLevel(file, flags);
    }
    static Object* ById(int id) { return g_pLevelObj->GetObjectByInstanceId(id); }

    GameObjects& objects = s_Objects;
    LevelLibrary library;
    UseTestDefinitions defs;
    std::filesystem::path m_Disc;
    static inline std::filesystem::path s_Disc;
    static inline RsrcLoader_PS2* s_pLoader = nullptr;
};

std::vector<uint8_t> Word(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
std::vector<uint8_t> Str(const std::string& s) {
    std::vector<uint8_t> b(2 + s.size());
    b[0] = uint8_t(s.size());
    b[1] = uint8_t(s.size() >> 8);
    for (size_t i = 0; i < s.size(); ++i) b[2 + i] = static_cast<uint8_t>(s[i]);
    return b;
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---- The container and its header -------------------------------------------------------------------

TEST_F(LevelLoad, EveryFailureHasItsCodeAndMessages) {
    WriteTemplates();
    const auto header = [](uint32_t width, uint32_t count, std::vector<uint8_t> paths) {
        return Cat({Str("L"), Word(width), Word(4), Word(count), paths});
    };
    const std::string dbPath = "../DB.db";
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> resources;  // empty: no file
        int processResult;
        int code;
        std::vector<std::string> messages;
    } const cases[] = {
        {"no file", {}, 0, -4, {"Unable to open level file \"cdrom0:/Levels/T.lvl\""}},
        {"version 286",
         {{1026, Word(286)}, {0, header(4, 1, Str(dbPath))}},
         0,
         -10,
         {"Unsupported level file version!", "Unable to read from the I/O device!",
          "-10 occurred while loading the level!"}},
        {"version 288",
         {{1026, Word(288)}, {0, header(4, 1, Str(dbPath))}},
         0,
         -10,
         {"Unsupported level file version!", "Unable to read from the I/O device!",
          "-10 occurred while loading the level!"}},
        {"no version",
         {{0, header(4, 1, Str(dbPath))}},
         0,
         -4,
         {"Failed to open level file version resource!", "-4 occurred while loading the level!"}},
        {"no header", {{1026, Word(287)}}, 0, -4, {"-4 occurred while loading the level!"}},
        {"no width",
         {{1026, Word(287)}, {0, Str("L")}},
         0,
         -10,
         {"Error reading width of level!", "Unable to read from the I/O device!",
          "-10 occurred while loading the level!"}},
        {"no height",
         {{1026, Word(287)}, {0, Cat({Str("L"), Word(4)})}},
         0,
         -10,
         {"Error reading height of level!", "Unable to read from the I/O device!",
          "-10 occurred while loading the level!"}},
        {"no databases",
         {{1026, Word(287)}, {0, header(4, 0, {})}},
         0,
         -6,
         {"No databases in this level!", "-6 occurred while loading the level!"}},
        {"database count past the header",
         {{1026, Word(287)}, {0, header(4, 1000, Str(dbPath))}},
         0,
         -9,
         {"Error reading the database paths of the level!", "-9 occurred while loading the level!"}},
        {"database off the disc",
         {{1026, Word(287)}, {0, header(4, 1, Str("../../../Other/DB.db"))}},
         0,
         -6,
         {"Database path \"../../../Other/DB.db\" leaves the disc!", "-6 occurred while loading the level!"}},
        {"database climbing inside its path",
         {{1026, Word(287)}, {0, header(4, 1, Str("x/../../../DB.db"))}},
         0,
         -6,
         {"Database path \"x/../../../DB.db\" leaves the disc!", "-6 occurred while loading the level!"}},
        {"missing database",
         {{1026, Word(287)}, {0, header(4, 1, Str("../None.db"))}},
         0,
         -4,
         {"Cannot open database cdrom0:/None.db!", "Error trying to load the databases!",
          "-4 occurred while loading the level!"}},
        {"level too wide",
         {{1026, Word(287)}, {0, header(1025, 1, Str(dbPath))}},
         0,
         -6,
         {"Error setting the size of the level!", "-6 occurred while loading the level!"}},
        {"templates refused",
         {{1026, Word(287)}, {0, header(4, 1, Str(dbPath))}},
         3,
         -6,
         {"Error processing template databases!", "-6 occurred while loading the level!"}},
        {"instance count past the resource",
         {{1026, Word(287)}, {0, header(4, 1, Str(dbPath))}, {32, {200, 0, 1, 0, 0, 0}}},
         0,
         -9,
         {"Error reading the object instances of the level!", "-9 occurred while loading the level!"}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(m_Disc / "Levels" / "T.lvl");
        if (!c.resources.empty()) WriteRaw(c.resources);
        library.processResult = c.processResult;
        g_pFileManager->SetCurrentDirectory("cdrom0:/Somewhere");
        ErrorSink::Clear();
        EXPECT_EQ(Load(), c.code) << c.what;
        const std::vector<std::string> errors = ErrorSink::Take();
        std::vector<std::string> expected = c.messages;
        // Past the open, every failure names the file last.
        if (!c.resources.empty()) expected.push_back("Cannot load the level \"cdrom0:/Levels/T.lvl\"");
        EXPECT_EQ(errors, expected) << c.what;
        char dir[256];
        g_pFileManager->GetCurrentDirectory(dir, sizeof dir);
        EXPECT_STREQ(dir, "cdrom0:/Somewhere") << c.what;
        if (std::string(c.what).rfind("version", 0) == 0) {
            EXPECT_EQ(dbman.NumDatabases(), 0) << c.what;
        }
        EXPECT_EQ(g_ObjectManager.NumObjects(), 0) << c.what;
        FreeLevel();
    }
}

TEST_F(LevelLoad, SuccessSendsItsStepsInOrderAndKeepsTheLevelNames) {
    WriteTemplates();
    WriteLevel(Level({{{"id", 1}, {"template", {2, 2}}}}));
    g_EngineLoadSave.SetCurrentLevelFileName("cdrom0:/Levels/Before.lvl");
    Output* out = g_Debug.GetOutput();
    const bool killed = out->IsOutputKilled();
    out->KillOutput(false);
    testing::internal::CaptureStderr();
    ASSERT_EQ(Load(), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    out->KillOutput(killed);
    size_t at = 0;
    for (const char* step :
         {"OpenLevelResourceFile", "opened level file", "got level header", "Loading databases...",
          "Loading scene graph...", "Loading layers...", "Loading and creating object instances",
          "!!!! Finished loading level and databases !!!!"}) {
        size_t found = log.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << "\n" << log;
        at = found;
    }
    EXPECT_EQ(g_dwLevelVersion, 287u);
    EXPECT_STREQ(g_EngineLoadSave.GetLevelName(), "Test Level");
    EXPECT_STREQ(g_EngineLoadSave.GetCurrentLevelFileName(), "cdrom0:/Levels/T.lvl");
    EXPECT_STREQ(g_EngineLoadSave.GetPreviousLevelFileName(), "cdrom0:/Levels/Before.lvl");
    EXPECT_TRUE(g_ObjectManager.SpawningHasBegun());
    EXPECT_NE(ById(1), nullptr);
    EXPECT_TRUE(ErrorSink::Take().empty());

    // A restore loads the level without its instances.
    FreeLevel();
    ASSERT_EQ(Load(1), 0);
    EXPECT_EQ(g_pLevelObj->Size(), 0);
    EXPECT_EQ(g_ObjectManager.NumObjects(), 0);

    char name[128];
    char path[] = "cdrom0:/Levels/T.lvl";
    EXPECT_TRUE(g_EngineInterface.GetLevelNameFromFile(path, name, sizeof name));
    EXPECT_STREQ(name, "Test Level");
    char missing[] = "cdrom0:/Levels/None.lvl";
    EXPECT_FALSE(g_EngineInterface.GetLevelNameFromFile(missing, name, sizeof name));
}

// A layer without a precomputed lighting unit is lit by the load from its own lights; one that
// names a unit keeps that unit's colours.
TEST_F(LevelLoad, LayersWithoutALightingUnitAreLitByTheLoad) {
    WriteTemplates();
    json level = Level(json::array());
    const json lighting = {
        {"azimuth", 0}, {"elevation", 90}, {"colour", {0, 0, 0}}, {"ambient", {255, 0, 255}}};
    level["landscape"] = {{"compress", false},
                          {"layers",
                           {{{"id", 1},
                             {"kind", "floor"},
                             {"origin", {0, 0}},
                             {"size", {2, 2}},
                             {"flatHeight", 10},
                             {"texture", 1},
                             {"lighting", lighting}},
                            {{"id", 2},
                             {"kind", "floor"},
                             {"origin", {2, 2}},
                             {"size", {2, 2}},
                             {"flatHeight", 10},
                             {"texture", 1},
                             {"lighting", lighting},
                             {"lightingId", 0x00090001}}}}};
    WriteLevel(level);
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(g_pLand->NumLayers(), 2);
    const Layer* lit = g_pLand->GetLayer(0);
    ASSERT_NE(lit->GetVertexColours(), nullptr);
    EXPECT_FALSE(lit->ShouldRecalcLighting());
    for (int v = 0; v < 9; ++v) EXPECT_EQ(lit->GetVertexColours()[v].GetPacked(), 0x807F007Fu) << v;
    EXPECT_EQ(g_pLand->GetLayer(1)->GetVertexColours(), nullptr) << "its colours come from its unit";
    g_pLand->Reset();
}

// ---- Instances --------------------------------------------------------------------------------------

TEST_F(LevelLoad, AnglesTurnTheFrameBitForBitAsRotateDoes) {
    // The loader works out the turns of stored angles ahead, and keeps the first turn of a reset
    // frame whole; its frames must be Rotate's own, for angles in and beyond the usual range, and
    // for every whole degree a first turn about each axis may take (y carries its -90 offset).
    std::vector<std::array<unsigned short, 3>> angles = {{0, 0, 0},    {45, 10, 300},      {359, 359, 359},
                                                         {1, 91, 180}, {400, 1000, 65535}, {0, 90, 12}};
    for (unsigned short d = 0; d < 450; ++d) angles.push_back({0, d, 0});
    for (unsigned short d = 1; d < 360; ++d) {
        angles.push_back({d, 90, 0});
        angles.push_back({0, 90, d});
        angles.push_back({d, 90, static_cast<unsigned short>(359 - d)});
    }
    json instances = json::array();
    for (size_t i = 0; i < angles.size(); ++i)
        instances.push_back({{"id", i + 1},
                             {"template", {2, 2}},
                             {"position", {i, 2, 3}},
                             {"angles", {angles[i][0], angles[i][1], angles[i][2]}}});
    WriteTemplates();
    WriteLevel(Level(instances));
    ASSERT_EQ(Load(), 0);
    constexpr float kDegrees = 3.14159265358979f / 180.0f;
    for (size_t i = 0; i < angles.size(); ++i) {
        SimpleFrame expected;
        expected.Rotate(static_cast<float>(static_cast<int>(angles[i][1]) - 90) * kDegrees, 1);
        expected.Rotate(static_cast<float>(angles[i][0]) * kDegrees, 0);
        expected.Rotate(static_cast<float>(angles[i][2]) * kDegrees, 2);
        const Object* object = ById(static_cast<int>(i + 1));
        ASSERT_NE(object, nullptr) << i;
        EXPECT_EQ(std::memcmp(object->GetFrame().m, expected.m, sizeof expected.m), 0)
            << angles[i][0] << " " << angles[i][1] << " " << angles[i][2];
        EXPECT_EQ(object->GetFrame().position, VECTOR3D(static_cast<float>(i), 2.0f, 3.0f)) << i;
    }
}

TEST_F(LevelLoad, InstanceFlagsPlacementLinksAndOverrides) {
    WriteTemplates();
    WriteLevel(Level(json::parse(R"([
        {"id": 9, "template": [2, 2], "position": [100, 200, 300], "links": [5, 99, 3]},
        {"id": 8, "template": [2, 2], "visible": false},
        {"id": 7, "template": [2, 2], "never_created": true, "links": [9], "position": [1, 1, 1]},
        {"id": 6, "template": [2, 2], "not_at_difficulty": [1], "cull_distance": 512.5},
        {"id": 5, "template": [2, 3], "scale": [2, 3, 4], "angles": [0, 180, 0]},
        {"id": 4, "template": [2, 3], "shadows": {"receive": true}, "dont_occlude_camera": false},
        {"id": 3, "template": [2, 4], "angles": [0, 90, 0]},
        {"id": 2, "template": [2, 1], "overrides": [{"index": 0, "int": 1234}]},
        {"id": 1, "template": [2, 77]}
    ])")));
    ASSERT_EQ(Load(), 0);
    // Never created, missing template: no object and no entry; the table is in id order.
    ASSERT_EQ(g_pLevelObj->Size(), 7);
    for (int i = 0; i + 1 < g_pLevelObj->Size(); ++i)
        EXPECT_LT(g_pLevelObj->GetIdByIndex(i), g_pLevelObj->GetIdByIndex(i + 1));
    EXPECT_EQ(ById(7), nullptr);
    EXPECT_EQ(ById(1), nullptr);
    EXPECT_EQ(ById(0), nullptr);
    EXPECT_EQ(ById(-5), nullptr);
    EXPECT_EQ(g_ObjectManager.NumObjects(), 7);

    Object* a = ById(9);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_TRUE(a->IsVisibleOnLoad());
    EXPECT_EQ(a->GetPosition().x, 100.0f);
    EXPECT_EQ(a->GetPosition().z, 300.0f);
    EXPECT_EQ(a->GetCullDistance(), 1e19f);
    EXPECT_TRUE(a->DoesAutoDistanceCull());
    // Links forward and back resolve, the missing id is skipped; the file's links are no change.
    ASSERT_EQ(a->GetLinkManager().GetCount(), 2);
    EXPECT_EQ(a->GetLinkManager().GetObject(0), ById(5));
    EXPECT_EQ(a->GetLinkManager().GetObject(1), ById(3));
    EXPECT_EQ(a->GetLinkManager().GetChanged(), 0);
    EXPECT_FALSE(ById(8)->IsVisible());
    EXPECT_EQ(ById(6)->GetCullDistance(), 512.5f);
    EXPECT_EQ(ById(6)->GetFlags() & Object::kCullModeMask, 0x30000000u);

    Object* scaled = ById(5);
    EXPECT_TRUE(scaled->IsScaled());
    // b = 180: a quarter turn about axis 1; x then scaled by 2, y by 3, z by 4.
    const SimpleFrame& f = scaled->GetFrame();
    EXPECT_NEAR(f.m[0][0], 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(f.m[2][0]), 2.0f, 1e-5f);
    EXPECT_NEAR(f.m[1][1], 3.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(f.m[0][2]), 4.0f, 1e-5f);
    // Template flags 0x9: casts a shadow and is dynamic; the run and detect states are ALWAYS.
    EXPECT_TRUE(scaled->ShouldCastShadow());
    EXPECT_TRUE(scaled->IsDynamic());
    EXPECT_FALSE(scaled->ShouldReceiveShadow());
    EXPECT_EQ(scaled->RunState(), Object::kRunAlways);
    EXPECT_EQ(scaled->DetectState(), Object::kDetectAlways);
    // The instance's own shadow flags replace the template's.
    Object* overridden = ById(4);
    EXPECT_FALSE(overridden->ShouldCastShadow());
    EXPECT_FALSE(overridden->IsDynamic());
    EXPECT_TRUE(overridden->ShouldReceiveShadow());
    EXPECT_FALSE(overridden->DontOccludeCamera());
    Object* plain = ById(3);
    EXPECT_TRUE(plain->DontOccludeCamera());              // the template's bit 6
    EXPECT_NEAR(plain->GetFrame().m[0][0], 1.0f, 1e-6f);  // 90 - 90: no turn
    EXPECT_NEAR(plain->GetFrame().m[2][2], 1.0f, 1e-6f);
    EXPECT_EQ(plain->RunState(), 0u);  // "Empty" has the no-run and no-detect bits

    Object* door = ById(2);
    ASSERT_NE(door->GetParams().GetBlock(), nullptr);
    EXPECT_EQ(door->GetParams().GetBlock()->Type(), 1);
    EXPECT_EQ(*door->GetParams().GetPointer(0, -1), 1234);
    EXPECT_EQ(door->RunState(), 0u);  // the Door class neither runs nor detects

    // A freed object reads as no object; a swap changes the first entry that names it.
    g_pLevelObj->SwapObjects(ById(8), ById(9));
    EXPECT_EQ(ById(8), ById(9));
    EXPECT_EQ(g_pLevelObj->GetIdByObject(ById(9)), 8);
    Object* gone = ById(6);
    g_ObjectManager.FreeObject(gone);
    EXPECT_EQ(ById(6), nullptr);
    EXPECT_EQ(g_pLevelObj->GetIdByObject(nullptr), -1);
}

TEST_F(LevelLoad, DifficultyBitsChooseTheInstances) {
    WriteTemplates();
    WriteLevel(Level(json::parse(R"([
        {"id": 1, "template": [2, 2], "not_at_difficulty": [1]},
        {"id": 2, "template": [2, 2], "not_at_difficulty": [0, 2]},
        {"id": 3, "template": [2, 2], "position": [5, 6, 7]}
    ])")));
    for (int level : {0, 1, 2}) {
        g_GameState.SetDifficultyLevel(level);
        ASSERT_EQ(Load(), 0);
        EXPECT_EQ(ById(1) != nullptr, level != 1) << level;
        EXPECT_EQ(ById(2) != nullptr, level == 1) << level;
        ASSERT_NE(ById(3), nullptr);
        EXPECT_EQ(ById(3)->GetPosition().y, 6.0f);  // the records before were consumed whole
        FreeLevel();
    }
}

// The table's sorted mark went with the table from one level to the next, so a second level's
// links searched its unsorted entries by halves and missed.
TEST_F(LevelLoad, ASecondLevelInFileOrderResolvesItsLinks) {
    WriteTemplates();
    WriteLevel(Level(json::parse(R"([{"id": 1, "template": [2, 2]}, {"id": 2, "template": [2, 2]}])")),
               "A.lvl");
    json b = json::array();
    for (int id = 20; id >= 1; --id)
        b.push_back({{"id", id}, {"template", {2, 2}}, {"links", {id > 1 ? 1 : 20}}});
    b[0]["links"] = {3, 17, 19};
    WriteLevel(Level(b), "B.lvl");
    ASSERT_EQ(Load(0, "cdrom0:/Levels/A.lvl"), 0);
    EXPECT_TRUE(g_pLevelObj->IsSorted());
    FreeLevel();
    EXPECT_FALSE(g_pLevelObj->IsSorted());
    ASSERT_EQ(Load(0, "cdrom0:/Levels/B.lvl"), 0);
    Object* first = ById(20);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetLinkManager().GetCount(), 3);
    EXPECT_EQ(first->GetLinkManager().GetObject(0), ById(3));
    EXPECT_EQ(first->GetLinkManager().GetObject(1), ById(17));
    EXPECT_EQ(first->GetLinkManager().GetObject(2), ById(19));
    EXPECT_EQ(ById(5)->GetLinkManager().GetObject(0), ById(1));
}

TEST_F(LevelLoad, ARecordThatDoesNotFitFailsTheLoadAndLeavesNoObject) {
    WriteTemplates();
    const auto level = [](std::vector<uint8_t> record) {
        return std::vector<std::pair<uint16_t, std::vector<uint8_t>>>{
            {1026, Word(287)},
            {0, Cat({Str("L"), Word(4), Word(4), Word(1), Str("../DB.db")})},
            {32, Cat({{2, 0},
                      Word(1),
                      Word(Id(2)),
                      Word(2),
                      Word(Id(1)),
                      // a good first record
                      Word(0),
                      Word(0),
                      Word(0),
                      Word(0),
                      Word(1),
                      {0, 0},
                      {0, 0, 90, 0, 0, 0},
                      Word(0),
                      Word(0),
                      Word(0),
                      Word(0),
                      record})}};
    };
    const auto start = Cat({Word(0), Word(0), Word(0), Word(0), Word(1)});
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
    } const cases[] = {
        {"cut after the flags", start},
        {"link count past the resource", Cat({start, {0xFF, 0xFF}, Word(1)})},
        {"override counts past the resource",
         Cat({start, {0, 0}, {0, 0, 90, 0, 0, 0}, Word(0x7FFFFFFF), Word(0x7FFFFFFF), Word(0), Word(0)})},
        {"override of a parameter the class lacks", Cat({start,
                                                         {0, 0},
                                                         {0, 0, 90, 0, 0, 0},
                                                         Word(1),
                                                         Word(1),
                                                         Word(5),
                                                         {60, 0},
                                                         Word(0),
                                                         Str("x"),
                                                         Word(0),
                                                         Word(0)})},
    };
    for (const Case& c : cases) {
        WriteRaw(level(c.record));
        ErrorSink::Clear();
        EXPECT_EQ(Load(), -9) << c.what;
        EXPECT_EQ(ErrorSink::Take().at(0), "Error reading the object instances of the level!") << c.what;
        EXPECT_EQ(g_ObjectManager.NumObjects(), 0) << c.what;
        EXPECT_EQ(g_pLevelObj->Size(), 0) << c.what;
        FreeLevel();
    }
}

TEST_F(LevelLoad, ProgressReachesTheLibraryAtMostOncePer101Ms) {
    WriteTemplates();
    json many = json::array();
    for (int id = 1; id <= 2000; ++id) many.push_back({{"id", id}, {"template", {2, 2}}});
    WriteLevel(Level(many));
    const unsigned int start = GetMilliseconds_PS();
    ASSERT_EQ(Load(), 0);
    const unsigned int elapsed = GetMilliseconds_PS() - start;
    EXPECT_LE(library.objectProgress, static_cast<int>(elapsed / 101) + 1);
}

// A level of 2,000 instances (16 pool chunks) runs 100 frames and is freed as the game frees a
// level; a second level and the first again leave the heap at the same level-free figure, and the
// data-unit heaps keep only the chunks of units someone still holds. The game objects share a few
// arena blocks; a third of them destroyed mid-level and the rest with the level give every block
// back.
TEST_F(LevelLoad, TwoThousandInstancesRunFreeAndLeaveTheHeapAsTheyFoundIt) {
    WriteTemplates();
    json big = json::array();
    for (int id = 1; id <= 2000; ++id)
        big.push_back({{"id", id},
                       {"template", {2, id % 3 == 0 ? 3 : 2}},
                       {"position", {id * 10.0, 0, -id * 10.0}},
                       {"links", {id % 2000 + 1}}});
    WriteLevel(Level(big), "Big.lvl");
    json small = json::array();
    for (int id = 1; id <= 300; ++id) small.push_back({{"id", id}, {"template", {2, 3}}});
    WriteLevel(Level(small), "Small.lvl");
    // A unit the front end holds across levels.
    DataUnit* held = Create_DataUnit(eDataTypeString, 0x00030001);
    ASSERT_NE(held, nullptr);

    size_t figure = 0;
    objects.made = 0;
    const int blocksBefore = objectarena::BlocksHeld();
    const char* const order[] = {"cdrom0:/Levels/Big.lvl", "cdrom0:/Levels/Small.lvl",
                                 "cdrom0:/Levels/Big.lvl"};
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_EQ(Load(0, order[pass]), 0) << pass;
        if (pass != 1) {
            EXPECT_EQ(g_ObjectManager.ChunkSize(), 16);
            EXPECT_EQ(g_pLevelObj->Size(), 2000);
            EXPECT_EQ(ById(2000)->GetLinkManager().GetObject(0), ById(1));
            EXPECT_EQ(objects.made, 2000 * (pass / 2 + 1) + 300 * (pass / 2));
            EXPECT_GT(objectarena::BlocksHeld(), blocksBefore);
            EXPECT_LT(objectarena::BlocksHeld(), blocksBefore + 20);
            for (int frame = 0; frame < 100; ++frame) g_ObjectManager.UpdateObjects();
            EXPECT_EQ(g_ObjectManager.NumObjects(), 2000);
            if (pass == 2) {
                for (int id = 1; id <= 2000; id += 3) ById(id)->Destroy();
                for (int frame = 0; frame < 10; ++frame) g_ObjectManager.UpdateObjects();
                EXPECT_EQ(g_ObjectManager.NumObjects(), 2000 - 667);
                EXPECT_GT(objectarena::BlocksHeld(), blocksBefore);
            }
        }
        ASSERT_EQ(g_EngineInterface.FreeLevelData(0), 0);
        g_GameState.Pause(false, false);
        EXPECT_EQ(g_ObjectManager.NumObjects(), 0);
        EXPECT_EQ(g_pLevelObj->Size(), 0);
        EXPECT_FALSE(g_pLevelObj->IsSorted());
        EXPECT_EQ(g_StringHeap().ChunkCount(), 1);  // the held unit keeps its chunk
        EXPECT_EQ(objectarena::BlocksHeld(), blocksBefore) << pass;
        const size_t now = sdk::ConsoleHeapInfo().allocated;
        if (pass == 0)
            figure = now;
        else
            EXPECT_EQ(now, figure) << pass;
    }
    Free_DataUnit(held);
    Cleanup_DataUnit_Heaps();
    EXPECT_EQ(g_StringHeap().ChunkCount(), 0);
}

// ---- Restoring and saving -----------------------------------------------------------------------------

// A restore reads the level's records into the objects of the instances the save lacks, keeps the
// wanted ones and frees the rest; a second restore reads its own keep flags, not the first one's.
TEST_F(LevelLoad, UnsavedInstancesAreReadIntoTheirObjectsAndMadeWhenKept) {
    WriteTemplates();
    WriteLevel(Level(json::parse(R"([
        {"id": 1, "template": [2, 2], "position": [10, 20, 30], "links": [3]},
        {"id": 2, "template": [2, 2], "never_created": true},
        {"id": 3, "template": [2, 3], "position": [7, 8, 9]},
        {"id": 4, "template": [2, 2], "position": [1, 1, 1]}
    ])")));
    ASSERT_EQ(Load(3), 0);  // a restore loads the level without its table
    auto restore = [](std::initializer_list<int> ids) {
        DynamicArrayND<ObjectInst, 128> unsaved;
        for (int id : ids) {
            ObjectInst entry;
            entry.iInstanceId = id;
            entry.pObject = g_ObjectManager.NewObject();
            unsaved.Add(entry);
        }
        RsrcFile file("cdrom0:/Levels/T.lvl");
        EXPECT_EQ(file.Open(), 0);
        ReadUnsavedObjectInstances(&file, &unsaved);
        file.Close();
        return unsaved;
    };

    DynamicArrayND<ObjectInst, 128> unsaved = restore({3, 2, 9, 1});
    ASSERT_EQ(dafKeepObject.Count(), 4);
    EXPECT_EQ(dafKeepObject[0], 1);
    EXPECT_EQ(dafKeepObject[1], 0) << "never created";
    EXPECT_EQ(dafKeepObject[2], 0) << "not in the level file";
    EXPECT_EQ(dafKeepObject[3], 1);
    EXPECT_EQ(unsaved[3].pObject->GetPosition().y, 20.0f);
    EXPECT_EQ(unsaved[0].pObject->GetPosition().z, 9.0f) << "instance 4's record was skipped whole";
    EXPECT_EQ(unsaved[0].pObject->GetTemplateIndex(), g_Templatedb.GetIndexFromId(Id(3)));
    // Links resolve through the level's table, which a restore has not filled yet.
    EXPECT_EQ(unsaved[3].pObject->GetLinkManager().GetCount(), 0);

    const int before = g_ObjectManager.NumObjects();
    MakeUnsavedObjects(&unsaved);
    ASSERT_NE(unsaved[0].pObject, nullptr);
    ASSERT_NE(unsaved[3].pObject, nullptr);
    EXPECT_EQ(unsaved[1].pObject, nullptr);
    EXPECT_EQ(unsaved[2].pObject, nullptr);
    EXPECT_EQ(g_ObjectManager.NumObjects(), before - 2) << "the two unwanted records were freed";
    EXPECT_EQ(unsaved[0].pObject->GetTemplateIndex(), g_Templatedb.GetIndexFromId(Id(3)));
    EXPECT_EQ(unsaved[0].pObject->RunState(), Object::kRunAlways) << "made from its template";
    EXPECT_EQ(unsaved[3].pObject->GetPosition().x, 10.0f);

    // A restore of one never-created instance: its flag is its own, not the first restore's 1.
    DynamicArrayND<ObjectInst, 128> again = restore({2});
    ASSERT_EQ(dafKeepObject.Count(), 1);
    EXPECT_EQ(dafKeepObject[0], 0);
    MakeUnsavedObjects(&again);
    EXPECT_EQ(again[0].pObject, nullptr);
}

// The saved table names objects by save index; loading it links each entry to the restored object
// or, for one saved with -1, to the object the level re-made for that instance.
TEST_F(LevelLoad, TheInstanceTableSavesAndLoadsBySaveIndex) {
    WriteTemplates();
    WriteLevel(Level(json::parse(R"([
        {"id": 1, "template": [2, 2]}, {"id": 2, "template": [2, 2]},
        {"id": 3, "template": [2, 2]}, {"id": 4, "template": [2, 2]}
    ])")));
    ASSERT_EQ(Load(), 0);
    Object* one = ById(1);
    Object* three = ById(3);
    Object* const table[] = {three, one};  // the save holds 3 and 1; 4 is rebuilt from the level
    g_EngineLoadSave.SetObjectPointerTable(table, 2);
    g_ObjectManager.FreeObject(ById(2));  // destroyed in play and not restorable: dropped
    g_EngineLoadSave.ClearRestorableDestroyedList();

    DataResource out(eDataResourceWrite, 1, 256, false);
    EXPECT_EQ(g_pLevelObj->Save(&out), 1);
    const unsigned char* p = out.Lock();
    std::vector<unsigned char> bytes(p, p + out.BytesWritten());
    out.Unlock();
    auto word = [&](size_t i) {
        return int(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | bytes[4 * i + 3] << 24);
    };
    ASSERT_EQ(bytes.size(), 4u + 3 * 8);
    EXPECT_EQ(word(0), 3);
    EXPECT_EQ(word(1), 1);
    EXPECT_EQ(word(2), 1);
    EXPECT_EQ(word(3), 3);
    EXPECT_EQ(word(4), 0);
    EXPECT_EQ(word(5), 4);
    EXPECT_EQ(word(6), -1);

    Object* rebuilt = ById(4);
    g_pLevelObj->Reset();
    DynamicArrayND<ObjectInst, 128> unsaved;
    ObjectInst four;
    four.iInstanceId = 4;
    four.pObject = rebuilt;
    unsaved.Add(four);
    DataResource in(eDataResourceRead, 1, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    EXPECT_EQ(g_pLevelObj->Load(&in, unsaved), 1);
    EXPECT_TRUE(g_pLevelObj->AreObjectsLoaded());
    ASSERT_EQ(g_pLevelObj->Size(), 3);
    EXPECT_EQ(ById(1), one);
    EXPECT_EQ(ById(3), three);
    EXPECT_EQ(ById(4), rebuilt);
    EXPECT_EQ(ById(2), nullptr);

    // A count the stream cannot hold is refused before anything is appended.
    g_pLevelObj->Reset();
    unsigned char huge[] = {0xFF, 0xFF, 0, 0, 1, 0, 0, 0};
    DataResource bad(eDataResourceRead, 1, huge, sizeof huge, false);
    EXPECT_EQ(g_pLevelObj->Load(&bad, unsaved), 0);
    EXPECT_EQ(g_pLevelObj->Size(), 0);
    g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
}

// Switching moves an object to another template of its class and its parameters with it; other
// classes and instanced objects are refused with the system's texts. Copying takes the instance
// values and leaves a template block alone.
TEST_F(LevelLoad, TemplateSwitchingAndParameterCopying) {
    WriteTemplates({Template(5, kDoor), Template(6, kDoor)});
    WriteLevel(Level(json::parse(R"([
        {"id": 1, "template": [2, 5]},
        {"id": 2, "template": [2, 1], "overrides": [{"index": 0, "int": 77}]}
    ])")));
    ASSERT_EQ(Load(), 0);
    ErrorSink::Clear();
    Object* plain = ById(1);
    Object* instanced = ById(2);
    const int five = g_Templatedb.GetIndexFromId(Id(5)), six = g_Templatedb.GetIndexFromId(Id(6));
    EXPECT_EQ(*plain->GetParams().GetPointer(0, -1), 45);
    EXPECT_EQ(plain->SwitchTemplates(six), 1);
    EXPECT_EQ(plain->GetTemplateIndex(), six);
    EXPECT_EQ(*plain->GetParams().GetPointer(0, -1), 46) << "the new row's values";
    EXPECT_TRUE(ErrorSink::Take().empty());

    EXPECT_EQ(plain->SwitchTemplates(g_Templatedb.GetIndexFromId(Id(2))), 0);
    EXPECT_EQ(plain->SwitchTemplates(-1), 0);
    EXPECT_EQ(instanced->SwitchTemplates(five), 0);
    EXPECT_EQ(instanced->GetTemplateIndex(), g_Templatedb.GetIndexFromId(Id(1)));
    const auto errors = ErrorSink::Take();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("Cannot switch templates to different object"), std::string::npos);
    EXPECT_NE(errors[1].find("Cannot switch templates to different object"), std::string::npos);
    EXPECT_NE(errors[2].find("Cannot switch from instanced object"), std::string::npos);
    EXPECT_EQ(plain->GetTemplateIndex(), six) << "a refusal changes nothing";

    plain->CopyParams(instanced->GetParams());
    ASSERT_NE(plain->GetParams().GetBlock(), nullptr);
    EXPECT_EQ(plain->GetParams().GetBlock()->Type(), 1);
    EXPECT_NE(plain->GetParams().GetBlock(), instanced->GetParams().GetBlock()) << "a copy of its own";
    EXPECT_EQ(*plain->GetParams().GetPointer(0, -1), 77);
}

// ---- Creation and child chains ----------------------------------------------------------------------

TEST_F(LevelLoad, CreationRulesOfTheObjectManager) {
    WriteTemplates({Template(5, kEmpty)});
    WriteLevel(Level(json::array()));
    ASSERT_EQ(Load(), 0);
    ObjectManager& om = g_ObjectManager;
    const int count = g_Templatedb.Size();
    const int records = om.NumObjects();
    // Invalid indices take no record.
    EXPECT_EQ(om.MakeObject(-1, nullptr, nullptr, true, nullptr, true, false), nullptr);
    EXPECT_EQ(om.MakeObject(count, nullptr, nullptr, true, nullptr, true, false), nullptr);
    EXPECT_EQ(om.NumObjects(), records);

    // NOSPAWN (the Door) once spawning has begun: refused, with a message only when placed.
    const int door = g_Templatedb.GetIndexFromId(Id(1));
    SimpleFrame at;
    at.position = VECTOR3D(5000.0f, 0.0f, -4100.0f);
    ErrorSink::Clear();
    EXPECT_EQ(om.MakeObject(door, nullptr, nullptr, true, nullptr, true, false), nullptr);
    EXPECT_TRUE(ErrorSink::Take().empty());
    EXPECT_EQ(om.SpawnObject(nullptr, &at, nullptr, door), nullptr);
    EXPECT_EQ(ErrorSink::Take(),
              std::vector<std::string>{"Attempting to spawn Door at 2 -2, but it's a NOSPAWN!"});
    Object* forced = om.MakeObject(door, nullptr, &at, true, nullptr, true, true);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->GetPosition().x, 5000.0f);
    EXPECT_TRUE(forced->IsCreated());
    EXPECT_TRUE(forced->IsVisible());

    // A given spawner stays; without one the caller's becomes it.
    const int empty = g_Templatedb.GetIndexFromId(Id(2));
    Object* other = om.SpawnObject(nullptr, nullptr, nullptr, empty);
    ObjInitParams params;
    params.SetSpawner(other);
    Object* spawned = om.SpawnObject(forced, nullptr, &params, empty);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(Game(spawned)->spawner, other);
    ObjInitParams bare;
    EXPECT_EQ(Game(om.SpawnObject(forced, nullptr, &bare, empty))->spawner, forced);

    // A level object fills the record it is given.
    Object* record = om.NewObject();
    EXPECT_EQ(om.CreateLevelObject(nullptr, nullptr, empty, record), record);

    // A failed initialisation gives the record back once: marked freed, so a second free does
    // not stack it twice, and the next new record is that one.
    objects.failClass = kEmpty;
    const int freeBefore = om.FreeSize();
    Object* failed = om.NewObject();
    EXPECT_EQ(om.MakeObject(empty, failed, nullptr, true, nullptr, true, false), nullptr);
    EXPECT_EQ(om.FreeSize(), freeBefore);
    om.FreeObject(failed);
    EXPECT_EQ(om.FreeSize(), freeBefore);
    EXPECT_EQ(om.NewObject(), failed);
    objects.failClass = 0;
}

TEST_F(LevelLoad, ChildChainsAndTheirLimits) {
    // 10 -> 11 -> 12: a chain of two children; 20 is its own descendant through 21.
    std::vector<tools::TemplateRecord> extra = {
        Template(10, kEmpty, 0, Id(11)), Template(11, kEmpty, 0, Id(12)), Template(12, kSplit, 0x1),
        Template(20, kEmpty, 0, Id(21)), Template(21, kEmpty, 0, Id(20))};
    // 100 heads a chain of 1000 templates (101 .. 1100); 99 one of 1001.
    extra.push_back(Template(99, kEmpty, 0, Id(100)));
    extra.push_back(Template(100, kEmpty, 0, Id(101)));
    for (uint16_t u = 101; u <= 1100; ++u) extra.push_back(Template(u, kEmpty, 0, u < 1100 ? Id(u + 1) : 0));
    WriteTemplates(extra);
    WriteLevel(Level(json::parse(R"([{"id": 1, "template": [2, 10], "position": [7, 8, 9]}])")));
    ASSERT_EQ(Load(), 0);
    ObjectManager& om = g_ObjectManager;
    Object* parent = ById(1);
    ASSERT_NE(parent, nullptr);
    ChildrenListNode* list = om.FindChildList(parent);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetChildren().GetCount(), 2);
    Object* first = list->GetChildren().GetObject(0);
    Object* second = list->GetChildren().GetObject(1);
    // Each child names the one before as its parent; all are spawned by the parent, at its frame,
    // without shadows, and make no chains of their own.
    EXPECT_EQ(Game(first)->parent, parent);
    EXPECT_EQ(Game(second)->parent, first);
    EXPECT_EQ(Game(second)->spawner, parent);
    EXPECT_EQ(second->GetPosition().y, 8.0f);
    EXPECT_FALSE(second->ShouldCastShadow());
    EXPECT_EQ(om.FindChildList(first), nullptr);
    EXPECT_EQ(om.FindChildsParent(second), parent);
    EXPECT_EQ(om.NumObjects(), 3);

    const struct {
        uint16_t head;
        const char* message;
        int children;
    } chains[] = {
        {20, "is a descendant of itself!", 0}, {99, "has 1000+ descendants!", 0}, {100, nullptr, 1000}};
    for (const auto& c : chains) {
        ErrorSink::Clear();
        const int before = om.NumObjects();
        Object* head = om.SpawnObject(nullptr, nullptr, nullptr, g_Templatedb.GetIndexFromId(Id(c.head)));
        ASSERT_NE(head, nullptr);
        const std::vector<std::string> errors = ErrorSink::Take();
        if (c.message)
            EXPECT_EQ(errors, std::vector<std::string>{c.message}) << c.head;
        else
            EXPECT_TRUE(errors.empty()) << c.head;
        EXPECT_EQ(om.NumObjects() - before, 1 + c.children) << c.head;
    }
}

}  // namespace levelloadtest_cpp
}  // namespace
