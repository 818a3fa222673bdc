// The developer listings and the timing records against a registered game library.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Data/Database.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/DebugFakes.h"
#include "Engine/DebugMenu/DebugListings.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/DebugMenu/TimingStats.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/TemplateDataBase.h"
#include "tools/lib/TemplateWriter.h"

namespace {
namespace debuglistingstest_cpp {

using enginetest::EngineTest;

class ListingTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        out()->Enable(true);
        out()->Clear();
    }
    void TearDown() override {
        out()->Clear();
        out()->Enable(false);
        g_fInitEnableConsoleMode = 0;
        g_DebugSettings.GetProfiler()->m_bListObjects = 0;
        g_DebugSettings.GetProfiler()->m_bListLinks = 0;
        EngineTest::TearDown();
    }
    static Output* out() { return g_Debug.GetOutput(); }
    static std::string Last() {
        const int n = out()->NumUsedLines(0);
        return n ? out()->GetLineText(n - 1, 0) : "<none>";
    }
};

TEST_F(ListingTest, WithNoObjectsOnlyTheTotalsArePrinted) {
    ListAllObjects();
    EXPECT_EQ(Last(), "TOTAL OBJECTS: 0");
    out()->Clear();
    out()->SetLines(5, 0);
    ListAllLinks();
    EXPECT_EQ(out()->NumUsedLines(0), 2);
    EXPECT_STREQ(out()->GetLineText(0, 0), "TOTAL LINKS: 0/0 (0 refs)");
    EXPECT_STREQ(out()->GetLineText(1, 0), "ENT/OBJ (REFS) - CLASS NAME");
}

TEST_F(ListingTest, InTextConsoleModeEachListingClearsItsOwnSwitch) {
    g_fInitEnableConsoleMode = 1;
    g_DebugSettings.GetProfiler()->m_bListObjects = 1;
    g_DebugSettings.GetProfiler()->m_bListLinks = 1;
    ListAllObjects();
    EXPECT_EQ(g_DebugSettings.GetProfiler()->m_bListObjects, 0);
    EXPECT_EQ(g_DebugSettings.GetProfiler()->m_bListLinks, 1);
    ListAllLinks();
    EXPECT_EQ(g_DebugSettings.GetProfiler()->m_bListLinks, 0);
}

TEST_F(ListingTest, TimingRecordsAreSizedFromTheLibrarysDefinitions) {
    TimingStats ts;
    ts.Initialize();
    EXPECT_EQ(ts.GetNumClasses(), g_QFLHandler.GetTotalNumberOfObjectDefinitions() + 1);
    EXPECT_EQ(ts.ClassArray(6).Count(), ts.GetNumClasses());
    int past = 1000;
    EXPECT_EQ(ts.ClampIndex(past), ts.GetNumClasses() - 1);
}

// A level with objects in it: templates loaded from a database the tool wrote, objects of four
// classes of the registered library, and links to some of them.
class PopulatedListingTest : public datatest::LoaderFixture {
protected:
    static constexpr DatabaseID kDb = 11;
    static constexpr int kClasses = 4;

    void SetUp() override {
        LoaderFixture::SetUp();
        enginetest::g_Tables.Build(kClasses);
        static const char* const names[kClasses] = {"Barrel", "Crate", "Torch", "Door"};
        for (int i = 0; i < kClasses; ++i)
            enginetest::g_Tables.definitions[static_cast<size_t>(i)].pszName = names[i];
        g_QFLHandler.Release();
        g_QFLHandler.RegisterCompiledInLibrary(enginetest::g_FakeRegistration);
        std::vector<tools::TemplateRecord> templates;
        for (int i = 0; i < kClasses; ++i) {
            tools::TemplateRecord t;
            t.unit = static_cast<uint16_t>(i + 1);
            t.name = names[i];
            t.classId = 0x10001u + static_cast<uint32_t>(i);
            templates.push_back(t);
        }
        tools::DatabaseWriter writer(HostBase("level"), kDb);
        tools::AddTemplates(writer, templates);
        ASSERT_TRUE(writer.Write());
        database = new Database(kDb, DiscBase("level").c_str());
        firstRow = g_Templatedb.Size();
        ASSERT_EQ(g_Templatedb.LoadDatabase(database), 0);
        g_pDisplay = &display;
        out()->Enable(true);
        out()->Clear();
    }
    void TearDown() override {
        links.clear();
        g_ObjectManager.FreeAllObjects();
        out()->Clear();
        out()->Enable(false);
        g_pDisplay = nullptr;
        g_Templatedb.RemoveDatabase(kDb);
        delete database;
        g_QFLHandler.Release();
        LoaderFixture::TearDown();
    }
    // `count` objects of class index `klass` (0-based), made as the level's objects are.
    std::vector<Object*> Spawn(int klass, int count) {
        std::vector<Object*> made;
        for (int i = 0; i < count; ++i) {
            Object* o = g_ObjectManager.NewObject();
            o->SetTemplateIndex(firstRow + klass);
            o->SetCreated(true);
            made.push_back(o);
        }
        return made;
    }
    static Output* out() { return g_Debug.GetOutput(); }
    static std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (int i = 0; i < out()->NumUsedLines(0); ++i) lines.push_back(out()->GetLineText(i, 0));
        return lines;
    }

    FakeDisplay display{40};  // three console lines
    Database* database = nullptr;
    int firstRow = 0;
    std::vector<std::unique_ptr<ObjectLink>> links;
};

TEST_F(PopulatedListingTest, ClassesByFallingCountAndATiedGroupPrintsWhole) {
    ASSERT_EQ(out()->GetMaxLines(), 3);
    Spawn(0, 5);
    Spawn(1, 2);
    Spawn(2, 5);
    Spawn(3, 5);
    ListAllObjects();
    // Three classes tie at 5: all three print, so the total scrolls off the three lines.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"  5 - Barrel", "  5 - Torch", "  5 - Door"}));

    // With room for every class the listing is still cut at one line per class present: the
    // tied group uses up the lines and the smaller class is left out.
    display.SetHeight(448);
    ListAllObjects();
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"TOTAL OBJECTS: 17", "  5 - Barrel", "  5 - Torch", "  5 - Door"}));
}

TEST_F(PopulatedListingTest, LinkListingLeadsWithTheClassOfMostEntries) {
    display.SetHeight(448);
    const std::vector<Object*> barrels = Spawn(0, 2);
    const std::vector<Object*> torches = Spawn(2, 3);
    for (Object* o : torches) links.push_back(std::make_unique<ObjectLink>(o));
    links.push_back(std::make_unique<ObjectLink>(torches[0]));  // a second reference, no new entry
    links.push_back(std::make_unique<ObjectLink>(barrels[0]));
    // A freed barrel keeps its entry and its reference but no longer points at an object.
    links.push_back(std::make_unique<ObjectLink>(barrels[1]));
    g_ObjectManager.FreeObject(barrels[1]);
    for (int k : {1, 3}) links.push_back(std::make_unique<ObjectLink>(Spawn(k, 1)[0]));

    ListAllLinks();
    // Four classes have entries: four lines, the totals, the heading and the two largest classes.
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "TOTAL LINKS: " + std::to_string(g_ObjectManager.GetLinkTable().NumLinks()) + "/6 (8 refs)");
    EXPECT_EQ(lines[1], "ENT/OBJ (REFS) - CLASS NAME");
    EXPECT_EQ(lines[2], "  3/3   (   4) - Torch [0x010003]");
    EXPECT_EQ(lines[3], "  2/1   (   2) - Barrel [0x010001]");
}

TEST_F(PopulatedListingTest, ManyObjectsOverManyFrames) {
    display.SetHeight(448);
    for (int k = 0; k < kClasses; ++k) Spawn(k, 1000 + 250 * k);
    for (int frame = 0; frame < 30; ++frame) {
        ListAllObjects();
        ASSERT_EQ(out()->GetLineText(0, 0), std::string("TOTAL OBJECTS: 5500"));
    }
    EXPECT_EQ(Lines(), (std::vector<std::string>{"TOTAL OBJECTS: 5500", "1750 - Door", "1500 - Torch",
                                                 "1250 - Crate"}));
}

}  // namespace debuglistingstest_cpp
}  // namespace
