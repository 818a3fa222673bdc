#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Data/DataTestSupport.h"
#include "Engine/Data/Database.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Engine/World/WorldTestSupport.h"
#include "tools/lib/TemplateWriter.h"

namespace {
namespace templatedatabasetest_cpp {

using namespace worldtest;

tools::TemplateRecord Door(uint16_t unit, std::vector<uint32_t> values = {1, 0, 0xFFFFFF, 0, 17, 0}) {
    tools::TemplateRecord t;
    t.unit = unit;
    t.name = "Door " + std::to_string(unit);
    t.classId = kDoor;
    t.numParams = 6;
    t.values = std::move(values);
    return t;
}

tools::TemplateRecord Empty(uint16_t unit) {
    tools::TemplateRecord t;
    t.unit = unit;
    t.name = "Empty " + std::to_string(unit);
    t.classId = kEmpty;
    return t;
}

class TemplateDbTest : public datatest::LoaderFixture {
protected:
    void TearDown() override {
        for (DatabaseID id : loaded) g_Templatedb.RemoveDatabase(id);
        for (Database* db : databases) delete db;
        LoaderFixture::TearDown();
    }

    // Writes a database of these templates; `directory` false leaves out the template directory.
    void Write(const std::string& name, DatabaseID id, const std::vector<tools::TemplateRecord>& templates,
               bool directory = true, uint32_t version = 0x10A) {
        tools::DatabaseWriter db(HostBase(name), id);
        if (directory) {
            tools::AddTemplates(db, templates);
        } else {
            for (const auto& t : templates)
                db.AddResource(eDataTypeTemplate, t.unit, tools::kTemplateResourceType,
                               tools::TemplateResource(t));
        }
        if (version != 0x10A) db.SetFileVersion(eDataTypeTemplate, version);
        ASSERT_TRUE(db.Write());
    }
    int Load(const std::string& name, DatabaseID id) {
        Database* db = new Database(id, DiscBase(name).c_str());
        databases.push_back(db);
        int result = g_Templatedb.LoadDatabase(db);
        if (result == 0) loaded.push_back(id);
        return result;
    }

    UseTestDefinitions defs;
    std::vector<Database*> databases;
    std::vector<DatabaseID> loaded;
};

TEST_F(TemplateDbTest, LoadsRowsAndResolvesThemOnFirstUse) {
    tools::TemplateRecord a = Door(5);
    a.model = 0x00070003;
    a.objectFlags = 0x21;
    a.child = (9u << 16) | 6;
    a.hasBounding = true;
    for (int i = 0; i < 16; ++i) a.bounding[static_cast<size_t>(i)] = i == 3 ? 1.0f : 0.5f * i;
    a.values = {3, (9u << 16) | 6, 0xFF8040, ((2u << 16) | 6), 17, 0, (9u << 16) | 5, 0x12345};
    Write("castle", 9, {a, Empty(6)});
    const int rowsBefore = g_Templatedb.Size();
    ASSERT_EQ(Load("castle", 9), 0);
    ASSERT_EQ(g_Templatedb.Size(), rowsBefore + 2);
    EXPECT_EQ(sdk::iop::TheFileServer().OpenFileCount(), 0);

    const int first = rowsBefore;
    ObjectTemplate* raw = g_Templatedb(first);
    EXPECT_EQ(raw->GetTemplateId(), DataUnitID((9u << 16) | 5));
    EXPECT_EQ(raw->GetModelId(), DataUnitID(0x00070003));
    EXPECT_EQ(raw->GetObjectFlags(), 0x21u);
    EXPECT_EQ(raw->GetObjectType(), 8);
    EXPECT_EQ(raw->GetFlags(), 0x406u);
    ASSERT_NE(raw->GetBounding(), nullptr);
    EXPECT_EQ(raw->GetBounding()->sphere.radius, 2048.0f);
    EXPECT_EQ(raw->GetBounding()->box.edge[2].z, 0.5f * 15 * 2048.0f);
    EXPECT_EQ(*raw->GetParams().GetPointer(1, -1), static_cast<int>((9u << 16) | 6));  // raw before use
    EXPECT_EQ(g_Templatedb.GetIndexFromId(0), -1);
    EXPECT_EQ(g_Templatedb.GetIndexFromId((9u << 16) | 6), first + 1);
    EXPECT_EQ(g_Templatedb.GetIndexFromId((4u << 16) | 6), -1);
    EXPECT_EQ(g_Templatedb.GetTemplate(-1), nullptr);
    EXPECT_EQ(g_Templatedb.GetTemplate(g_Templatedb.Size()), nullptr);

    ObjectTemplate* row = g_Templatedb.GetTemplate(first);
    EXPECT_TRUE(row->IsResolved());
    EXPECT_EQ(row->GetChildTemplate(), first + 1);
    EXPECT_EQ(*row->GetParams().GetPointer(1, -1), first + 1);
    EXPECT_EQ(static_cast<unsigned>(*row->GetParams().GetPointer(2, -1)), 0x8020407Fu);
    EXPECT_EQ(*row->GetParams().GetPointer(3, 0), first);
    EXPECT_EQ(*row->GetParams().GetPointer(3, 1), -1);  // a template id of no loaded database
    EXPECT_STREQ(g_Templatedb.ObjectName(first), "Door");
    EXPECT_EQ(g_Templatedb.GetFirstTemplateFromUpdateFunc(kEmpty), first + 1);
    EXPECT_EQ(g_Templatedb.GetNextTemplateFromUpdateFunc(kEmpty, first + 1), -1);
    // A second use converts nothing again.
    g_Templatedb.GetTemplate(first);
    EXPECT_EQ(row->GetChildTemplate(), first + 1);
    EXPECT_EQ(*row->GetParams().GetPointer(1, -1), first + 1);

    // The saved form of an instance names the template by id.
    InstanceParameters instance(1, 1);
    instance.GetIndexPointer()[0] = 1;
    instance.GetDataPointer()[0] = first + 1;
    int out = 0;
    EXPECT_EQ(instance.ConvertInstanceParams(true, Lookup(kDoor), &out), 0);
    EXPECT_EQ(out, static_cast<int>((9u << 16) | 6));
    EXPECT_EQ(instance.ConvertInstanceParams(false, Lookup(kDoor), &out), 0);
}

TEST_F(TemplateDbTest, FailedLoadsLeaveNothingBehind) {
    tools::TemplateRecord wrongCount = Door(2);
    wrongCount.numParams = 5;
    wrongCount.values.resize(5);
    tools::TemplateRecord unknown = Door(2);
    unknown.classId = 0x10099;
    tools::TemplateRecord bounded = Empty(1);
    bounded.hasBounding = true;
    tools::TemplateRecord longName = Empty(3);
    longName.classId = 0x10098;
    longName.name = std::string(300, 'x');
    Write("nofile", 2, {}, false);  // nothing at all: no .odu is written
    Write("old", 3, {Door(1)}, true, 0x100);
    Write("count", 4, {bounded, wrongCount});
    Write("class", 5, {bounded, unknown});
    Write("more", 6, {bounded, Door(2), Door(3)}, false);  // no directory: one template too many
    Write("name", 7, {longName});

    const int rows = g_Templatedb.Size(), dbs = g_Templatedb.NumDatabases();
    const int params = NumPooledTemplateParams(), boundings = NumPooledTemplateBoundings();
    const struct {
        const char* name;
        DatabaseID id;
        int result;
        const char* error;
    } cases[] = {
        {"nofile", 2, -4, nullptr},
        {"old", 3, -10, "Unsupported object database version!"},
        {"count", 4, -5, "\"Door 2\" parameters do not match the QFL! File: cdrom0:\\count.odu"},
        {"class", 5, -5, "\"Door 2\" invalid update function!"},
        {"more", 6, -8, "Template file cdrom0:\\more holds more templates than it counts!"},
    };
    for (const auto& c : cases) {
        ErrorSink::Clear();
        EXPECT_EQ(Load(c.name, c.id), c.result) << c.name;
        auto errors = ErrorSink::Take();
        if (c.error) {
            ASSERT_EQ(errors.size(), 1u) << c.name;
            EXPECT_EQ(errors[0], c.error);
        }
        EXPECT_EQ(g_Templatedb.Size(), rows) << c.name;
        EXPECT_EQ(g_Templatedb.NumDatabases(), dbs) << c.name;
        EXPECT_EQ(NumPooledTemplateParams(), params) << c.name;
        EXPECT_EQ(NumPooledTemplateBoundings(), boundings) << c.name;
        EXPECT_EQ(sdk::iop::TheFileServer().OpenFileCount(), 0) << c.name;
    }
    ErrorSink::Clear();
    EXPECT_EQ(Load("name", 7), -5);
    EXPECT_EQ(ErrorSink::Take().at(0), "\"" + std::string(255, 'x') + "\" invalid update function!");
}

TEST_F(TemplateDbTest, RemovingADatabaseAdjustsTheRowsThatNameLaterOnes) {
    // a: 2 rows; b: 3 rows; c: 1 row naming b's and a's templates, its child in b.
    Write("a", 1, {Door(1), Door(2)});
    Write("b", 2, {Door(1), Door(2), Door(3)});
    tools::TemplateRecord c =
        Door(1, {0, (2u << 16) | 2, 0, ((2u << 16) | 6), 0, 0, (1u << 16) | 2, (3u << 16) | 2});
    c.child = (2u << 16) | 3;
    tools::TemplateRecord d = Door(2, {0, (3u << 16) | 1, 0, 0, 0, 0});
    Write("c", 3, {c, d});
    const int base = g_Templatedb.Size();
    ASSERT_EQ(Load("a", 1), 0);
    ASSERT_EQ(Load("b", 2), 0);
    ASSERT_EQ(Load("c", 3), 0);
    ObjectTemplate* rowC = g_Templatedb.GetTemplate(base + 5);
    g_Templatedb.GetTemplate(base + 6);
    ASSERT_EQ(*rowC->GetParams().GetPointer(1, -1), base + 3);
    ASSERT_EQ(rowC->GetChildTemplate(), base + 4);

    g_Templatedb.RemoveDatabase(2);
    loaded.erase(std::find(loaded.begin(), loaded.end(), 2));
    EXPECT_EQ(g_Templatedb.Size(), base + 4);
    EXPECT_EQ(g_Templatedb.NumDatabases(), 2);
    int first = -1, count = -1;
    ASSERT_TRUE(g_Templatedb.GetBlock(3, &first, &count));
    EXPECT_EQ(first, base + 2);
    rowC = g_Templatedb(base + 2);
    EXPECT_EQ(*rowC->GetParams().GetPointer(1, -1), -1);       // a removed template
    EXPECT_EQ(*rowC->GetParams().GetPointer(3, 0), base + 1);  // below the removed rows: kept
    EXPECT_EQ(*rowC->GetParams().GetPointer(3, 1), base + 3);  // above them: moved down
    EXPECT_EQ(rowC->GetChildTemplate(), -1);                   // the child chain follows too
    EXPECT_EQ(*g_Templatedb(base + 3)->GetParams().GetPointer(1, -1), base + 2);
    EXPECT_EQ(g_Templatedb.GetIndexFromId((3u << 16) | 2), base + 3);
}

}  // namespace templatedatabasetest_cpp
}  // namespace
