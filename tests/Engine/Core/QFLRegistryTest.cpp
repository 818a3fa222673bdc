// The game-library registry: registration of the compiled-in library, look-ups by id, index and
// value, the index conversions at their edges, opening by name, and the game objects' counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Core/FileManager.h"
#include "Engine/World/TemplateDataBase.h"

namespace {
namespace qflregistrytest_cpp {

using namespace enginetest;

// A second library of id 2 with `count` definitions, for the conversions across libraries.
class SecondLibrary : public TalvoFunctionLibrary {
public:
    explicit SecondLibrary(int count) {
        for (int i = 0; i < count; ++i)
            rows.push_back({0x20001u + static_cast<uint32_t>(i), 7, 0, 0, "second", 0, 0, nullptr});
        header = {count, rows.data()};
        SetID(2);
        SetName("./OTHER.qfl");
        SetLoaded(true);
        SetTables(&header, nullptr, nullptr, nullptr);
    }
    std::vector<ObjectDefinition> rows;
    ObjectDefinitionInterface header{};
};

struct Registry : EngineTest {};

TEST_F(Registry, TheCompiledInLibraryIsRegisteredLoadedUnderItsName) {
    EXPECT_EQ(g_registrationCalls, (std::vector<std::string>{"TalvoDllGetID", "GetObjectDefInterface",
                                                             "GetObjTypeInterface", "GetLandTypeInterface",
                                                             "GetMessageInterface", "GetBaseQFLInterface"}));
    ASSERT_EQ(g_QFLHandler.NumQFLs(), 1);
    TalvoFunctionLibrary* library = g_QFLHandler.GetQFLByIndex(0);
    EXPECT_STREQ(library->Name(), "./ZANT.qfl");
    EXPECT_STREQ(g_tszQFLFile, "./ZANT.qfl");
    EXPECT_TRUE(library->IsLoaded());
    EXPECT_TRUE(library->IsPrimaryQFL());
    EXPECT_EQ(g_QFLHandler.GetPrimaryQFL(), library);
    EXPECT_EQ(g_QFLHandler.GetQFLByIndex(1), nullptr);
    EXPECT_EQ(g_QFLHandler.GetQFLByIndex(-1), nullptr);
}

TEST_F(Registry, LookUpsByIdIndexAndValue) {
    g_Tables.Build(387);
    g_QFLHandler.Release();
    g_QFLHandler.RegisterCompiledInLibrary(g_FakeRegistration);
    EXPECT_STREQ(g_QFLHandler.GetObjectDefinition(0)->pszName, "<invalid>");
    EXPECT_EQ(g_QFLHandler.GetObjectDefinition(0x1000E)->dwObjectID, 0x1000Eu);
    EXPECT_EQ(g_QFLHandler.GetObjectDefinition(0x10184), nullptr);  // beyond the table
    EXPECT_EQ(g_QFLHandler.GetObjectDefinition(0x3000E), nullptr);  // no library 3
    EXPECT_EQ(g_QFLHandler.GetDefaultObjectDefinition()->dwObjectID, 0x10001u);
    EXPECT_STREQ(g_QFLHandler.QFLName(0x10005), "./ZANT.qfl");
    EXPECT_EQ(g_QFLHandler.QFLName(0x20005), nullptr);
    EXPECT_EQ(g_QFLHandler.GetQFLIndexFromID(0x10005), 0);
    EXPECT_EQ(g_QFLHandler.GetQFLIndexFromID(0x20005), -1);
    EXPECT_EQ(QFLHandler::GetQFLID(0x1000E), 1u);
    EXPECT_EQ(QFLHandler::GetObjectIndexFromID(0x1000E), 14u);

    EXPECT_EQ(g_QFLHandler.GetMessageDefinition(-1), nullptr);
    EXPECT_STREQ(g_QFLHandler.GetMessageDefinition(0)->pszName, "<none>");
    EXPECT_STREQ(g_QFLHandler.GetMessageDefinition(3)->pszName, "Fire");
    EXPECT_EQ(g_QFLHandler.GetMessageDefinition(4), nullptr);
    EXPECT_STREQ(g_QFLHandler.GetMessageDefinitionByValue(12)->pszName, "Destroy");
    EXPECT_EQ(g_QFLHandler.GetMessageDefinitionByValue(13), nullptr);

    TalvoFunctionLibrary* library = g_QFLHandler.GetPrimaryQFL();
    EXPECT_STREQ(library->GetObjectTypeByID(3)->pszName, "Player");
    EXPECT_EQ(library->GetObjectTypeByID(19), nullptr);
    EXPECT_EQ(library->NumLandTypes(), 2);
    EXPECT_EQ(library->GetLandTypeColor(1), 0x808080u);
    EXPECT_STREQ(library->GetLandTypeName(0), "Grass");

    EXPECT_TRUE(g_QFLHandler.IsTypeUsed(3));
    EXPECT_FALSE(g_QFLHandler.IsTypeUsed(4));

    // The template database finds its class definitions through the registry.
    EXPECT_EQ(g_Templatedb.GetDefinition(0x1000E), g_QFLHandler.GetObjectDefinition(0x1000E));
    EXPECT_EQ(g_Templatedb.GetDefinition(0x3000E), nullptr);
}

TEST_F(Registry, IndexConversionsAtTheirEdges) {
    g_Tables.Build(387);
    g_QFLHandler.Release();
    g_QFLHandler.RegisterCompiledInLibrary(g_FakeRegistration);
    const struct {
        int index;
        unsigned int id;
    } toId[] = {{0, 0}, {-5, 0}, {1, 0x10001}, {387, 0x10183}, {388, 0}};
    for (const auto& c : toId)
        EXPECT_EQ(g_QFLHandler.ConvertAbsoluteIndexToObjectID(c.index), c.id) << c.index;
    EXPECT_EQ(g_QFLHandler.ConvertObjectIDToAbsoluteIndex(0x10001), 1u);
    EXPECT_EQ(g_QFLHandler.ConvertObjectIDToAbsoluteIndex(0x10183), 387u);

    // A second library continues the absolute numbering after the first.
    g_QFLHandler.AddLibrary(new SecondLibrary(5));
    EXPECT_EQ(g_QFLHandler.GetTotalNumberOfObjectDefinitions(), 392);
    EXPECT_EQ(g_QFLHandler.ConvertAbsoluteIndexToObjectID(388), 0x20001u);
    EXPECT_EQ(g_QFLHandler.ConvertAbsoluteIndexToObjectID(392), 0x20005u);
    EXPECT_EQ(g_QFLHandler.ConvertAbsoluteIndexToObjectID(393), 0u);
    EXPECT_EQ(g_QFLHandler.ConvertObjectIDToAbsoluteIndex(0x20002), 389u);
    // An id no library owns counts after every library.
    EXPECT_EQ(g_QFLHandler.ConvertObjectIDToAbsoluteIndex(0x30002), 394u);

    g_QFLHandler.Release();
    EXPECT_EQ(g_QFLHandler.ConvertAbsoluteIndexToObjectID(1), 0u);
    EXPECT_EQ(g_QFLHandler.GetDefaultObjectDefinition(), nullptr);
    EXPECT_FALSE(g_QFLHandler.IsQFLLoaded());
}

TEST_F(Registry, OpeningByNameIgnoresCaseButNotThePath) {
    EXPECT_EQ(g_QFLHandler.Load("./ZANT.QFL"), 0);
    EXPECT_EQ(g_QFLHandler.Load("ZANT.qfl"), -3);
    EXPECT_EQ(g_QFLHandler.Load("./zant.qfl.bak"), -3);
    EXPECT_EQ(g_QFLHandler.NumQFLs(), 1);  // a refused binding leaves the registry as it was

    g_FileManager.SetCurrentDirectory("/elsewhere");
    EXPECT_EQ(OpenGameQFL("./Zant.Qfl"), 0);
    EXPECT_EQ(pQFL, &g_FakeQFL);
    char directory[256];
    g_FileManager.GetCurrentDirectory(directory, sizeof directory);
    EXPECT_STREQ(directory, ".");
    pQFL = nullptr;
    EXPECT_EQ(OpenGameQFL("ZANT.qfl"), -3);
    EXPECT_EQ(pQFL, nullptr);
    EXPECT_EQ(OpenGameQFL(""), -4);
}

class CountingBase : public BaseQFLInterface {
public:
    QFLObject* GetObjectByID(Object*, unsigned int classId) const override {
        return classId == 0x10002 ? const_cast<QFLObject*>(&object) : nullptr;
    }
    void FreeObject(QFLObject*) const override { ++const_cast<CountingBase*>(this)->freed; }
    int GetObjectSize(unsigned int classId) const override { return classId == 0x10002 ? 96 : 0; }
    QFLObject object{nullptr};
    int freed = 0;
};

TEST_F(Registry, GameObjectsAreCountedAndNeverBelowZero) {
    CountingBase base;
    auto* library = static_cast<EngineQFL*>(g_QFLHandler.GetPrimaryQFL());
    library->SetBaseInterface(&base);
    EXPECT_EQ(g_QFLHandler.GetObjectByID(nullptr, 0x10002), &base.object);
    EXPECT_EQ(g_QFLHandler.GetObjectByID(nullptr, 0x10003), nullptr);  // the library made none
    EXPECT_EQ(g_QFLHandler.GetObjectByID(nullptr, 0x20002), nullptr);  // no such library
    EXPECT_EQ(library->NumLiveObjects(), 1);
    g_QFLHandler.FreeObject(0x10002, &base.object);
    g_QFLHandler.FreeObject(0x10002, &base.object);
    EXPECT_EQ(library->NumLiveObjects(), 0);
    EXPECT_EQ(base.freed, 2);
    g_QFLHandler.FreeObject(0x20002, &base.object);  // no library: nothing
    EXPECT_EQ(base.freed, 2);
    EXPECT_EQ(g_QFLHandler.GetObjectSize(0x10002), 96);
    EXPECT_EQ(g_QFLHandler.GetObjectSize(0x20002), 0);
    library->SetBaseInterface(&g_FakeBase);
}

TEST(TalvoFunctionLibrary, BindingFromAFileIsAlwaysRefused) {
    TalvoFunctionLibrary library;
    EXPECT_EQ(library.Load("./ZANT.qfl"), -3);
    EXPECT_FALSE(library.Free());
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.NumObjectDefinitions(), 0);  // the look-up binds first
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_EQ(library.GetMessageDefinitionByIndex(0), nullptr);
}

}  // namespace qflregistrytest_cpp
}  // namespace
