#include <fstream>

#include "DataTestSupport.h"
#include "Engine/Core/TalvoEngineInterface.h"

using datatest::LoaderFixture;

namespace {

struct ProgressRecorder : TalvoEngineInterface {
    std::vector<float> fractions;
    void UpdateLoadingProgress(EProgressStage stage, float fraction) override {
        if (stage == eProgressDatabases) fractions.push_back(fraction);
    }
};

class Databases : public LoaderFixture {
protected:
    void WriteDescriptor(const std::string& name, const std::string& text) {
        std::ofstream(m_Disc / (name + ".db"), std::ios::binary) << text;
    }
    void TearDown() override {
        g_pEngineInterface = &g_EngineInterface;
        LoaderFixture::TearDown();
    }
};

}  // namespace

TEST_F(Databases, DescriptorErrors) {
    const std::string longKeyword(300, 'v');
    const std::string longNumber(40, '1');
    const struct {
        const char* what;
        std::string text;  // empty: no descriptor at all
        int result;
    } cases[] = {
        {"missing", "", -4},
        {"1.10 is 1.1", "version 1.10\nid 7\n", 0},
        {"1.05, tabs, carriage returns, no last line break", "version\t1.05\r\nid\r\n7", 0},
        {"capital V", "Version 1.1\nid 7\n", -14},
        {"version 1.2", "version 1.2\nid 7\n", -14},
        {"not a number", "version one\nid 7\n", -14},
        {"overlong keyword", longKeyword + " 1.1\nid 7\n", -14},
        {"overlong version", "version " + longNumber + "\nid 7\n", -14},
        {"other keyword", "version 1.1\nident 7\n", -6},
        {"no identifier", "version 1.1\n", -6},
        {"overlong identifier", "version 1.1\nid " + longNumber + "\n", -6},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string name = "db" + std::to_string(n++);
        if (!c.text.empty()) WriteDescriptor(name, c.text);
        dbman.AddDatabaseFile(DiscBase(name).c_str());
        EXPECT_EQ(dbman.LoadDatabases(), c.result) << c.what;
        Database* db = dbman.FindByFileName(name.c_str(), nullptr);
        ASSERT_NE(db, nullptr) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(db->GetID(), 7) << c.what;
        }
        dbman.RemoveAll();
    }
}

TEST_F(Databases, DataFileOfAnotherVersionIsRefused) {
    tools::DatabaseWriter db(HostBase("old"), 4);
    db.AddString(1, "S1", datatest::Texts("1"));
    db.SetFileVersion(eDataTypeString, 0x100);
    ASSERT_TRUE(db.Write());
    EXPECT_EQ(AddAndLoad("old"), -14);
    EXPECT_EQ(dbman.NumDatabases(), 0) << "taken out of the list";
    EXPECT_EQ(sdk::iop::TheFileServer().OpenFileCount(), 0);
}

TEST_F(Databases, NamesAreMatchedWithoutFolderExtensionOrCase) {
    Database* a = dbman.AddDatabaseFile("cdrom0:\\levels\\Castle.db");
    EXPECT_STREQ(a->GetName(), "cdrom0:\\levels\\Castle");
    EXPECT_STREQ(a->ShortName(), "Castle");
    Database* b = dbman.AddDatabaseFile("other/CASTLE.xdu");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetReferenceCount(), 2);
    EXPECT_EQ(dbman.NumDatabases(), 1);
    EXPECT_EQ(dbman.GetFileHandle(eDataTypeString, 0x00090001), 0) << "no database 9";
}

TEST_F(Databases, LoadReportsProgressAndKeepsLoadedDatabases) {
    ProgressRecorder progress;
    g_pEngineInterface = &progress;
    WriteStrings("first", 3, 2);
    WriteStrings("second", 4, 2);
    dbman.AddDatabaseFile(DiscBase("first").c_str());
    dbman.AddDatabaseFile(DiscBase("second").c_str());
    ASSERT_EQ(dbman.LoadDatabases(), 0);
    EXPECT_EQ(progress.fractions, (std::vector<float>{0.5f, 1.0f}));
    EXPECT_NE(dbman.GetFileHandle(eDataTypeString, 0x00040001), 0);
    EXPECT_EQ(dbman.GetFileHandle(eDataTypeModel, 0x00040001), 0) << "no model file: no error, no handle";
    progress.fractions.clear();
    EXPECT_EQ(dbman.LoadDatabases(), 0);
    EXPECT_TRUE(progress.fractions.empty());

    // The next level names only the second database.
    char text[32];
    EXPECT_TRUE(g_Stringdb.GetStringFromId(0x00030001, text, false, sizeof text));
    EXPECT_TRUE(g_Stringdb.GetStringFromId(0x00040001, text, false, sizeof text));
    dbman.ReleaseAllDatabases();
    dbman.AddDatabaseFile(DiscBase("second").c_str());
    dbman.RemoveUnreferenced();
    ASSERT_EQ(dbman.NumDatabases(), 1);
    EXPECT_EQ(dbman[0]->GetID(), 4);
    EXPECT_FALSE(g_Stringdb.DoesExist(0x00030001));
    EXPECT_TRUE(g_Stringdb.DoesExist(0x00040001));
}

// A database whose descriptor is refused never reads its identifier; taking it out of the list
// (as the interface does with one that would not load) must not free the units of the loaded
// databases, which identifier 0 would name all of.
TEST_F(Databases, RemovingARefusedDatabaseLeavesTheOthersUnits) {
    WriteStrings("good", 4, 2);
    for (const char* text : {"", "version 1.1\nid", "version 2.0\nid 49\n", "version 1.1\nident 49\n"}) {
        SCOPED_TRACE(testing::Message() << '"' << text << '"');
        WriteDescriptor("bad", text);
        dbman.AddDatabaseFile(DiscBase("good").c_str());
        ASSERT_EQ(dbman.LoadDatabases(), 0);
        DataUnitRetrievalInfo info{0x00040001, eDataTypeString, 0, 0};
        DataUnit* held = g_Stringdb.GetByID(info);
        ASSERT_NE(held, nullptr);
        ASSERT_TRUE(held->IsValid());
        dbman.AddDatabaseFile(DiscBase("bad").c_str());
        ASSERT_NE(dbman.LoadDatabases(), 0);
        int index = -1;
        ASSERT_NE(dbman.FindByFileName("bad", &index), nullptr);
        dbman.Remove(index);
        EXPECT_EQ(dbman.NumDatabases(), 1);
        EXPECT_TRUE(g_Stringdb.DoesExist(0x00040001));
        EXPECT_TRUE(held->IsValid()) << "the held unit is still the cache's";
        char read[32];
        EXPECT_TRUE(g_Stringdb.GetStringFromId(0x00040002, read, false, sizeof read));
        held->Release();
        g_Stringdb.FlushAll(true, 0);
        dbman.RemoveAll();
    }
}
