#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <tuple>

#include "Engine/Core/EngineQFL.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Data/Database.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/QFLRegistration.h"
#include "Shared/ObjParams.h"

namespace {

class DemoTemplates : public datatest::LoaderFixture {};

// The demo disc's templates fit the generated definitions.
TEST_F(DemoTemplates, LoadAgainstTheGeneratedDefinitions) {
    RegisterGameLibrary();
    g_QFLHandler.RegisterCompiledInLibrary(*GetCompiledInQFL());
    const std::filesystem::path built = std::filesystem::path(TALVO_BINARY_DIR) / "disc";
    for (const char* file : {"Demo.db", "Demo.odu"}) std::filesystem::copy_file(built / file, m_Disc / file);
    Database db(2, DiscBase("Demo").c_str());
    ASSERT_EQ(g_Templatedb.LoadDatabase(&db), 0);
    ASSERT_EQ(g_Templatedb.Size(), 29);  // with the course, the collider, sounds, footsteps and sword
    EXPECT_STREQ(g_Templatedb.ObjectName(0), "Level Properties");
    EXPECT_STREQ(g_Templatedb.ObjectName(2), "Player");
    EXPECT_STREQ(g_Templatedb.ObjectName(16), "Sound Effect");
    EXPECT_STREQ(g_Templatedb.ObjectName(17), "Ambient Sound");
    EXPECT_STREQ(g_Templatedb.ObjectName(18), "Combat Music");
    const ObjectTemplate* hero = g_Templatedb.GetTemplate(2);
    ASSERT_NE(hero->GetBounding(), nullptr);
    EXPECT_EQ(hero->GetBounding()->sphere.radius, 2048.0f);
    float health;
    std::memcpy(&health, const_cast<ObjectTemplate*>(hero)->GetParams().GetPointer(0, -1), 4);
    EXPECT_EQ(health, 100.0f);
    // The hero's fixed attachment: the sword's row on the right hand's node.
    ParamClass& params = const_cast<ObjectTemplate*>(hero)->GetParams();
    ASSERT_EQ(params.GetBlock()->ListSize(62), 1);
    ASSERT_EQ(params.GetBlock()->ListSize(63), 1);
    const int sword = g_Templatedb.GetIndexFromId((2u << 16) | 37);
    ASSERT_GE(sword, 0);
    EXPECT_STREQ(g_Templatedb.ObjectName(sword), "Melee Weapon");
    EXPECT_EQ(*params.GetPointer(62, 0), sword);
    EXPECT_EQ(*params.GetPointer(63, 0), 12);
    EXPECT_EQ(g_Templatedb.GetIndexFromId((2u << 16) | 5), 4);
    // The ground's texture sets keep their tiling and weight beside their footsteps: the splat
    // builder reads them.
    for (auto [unit, tiling, weight] : {std::tuple{13u, 4u, 1.0f}, {14u, 2u, 2.0f}, {15u, 4u, 3.0f}}) {
        ObjectTemplate* set = const_cast<ObjectTemplate*>(
            g_Templatedb.GetTemplate(g_Templatedb.GetIndexFromId((2u << 16) | unit)));
        ASSERT_NE(set, nullptr) << unit;
        uint32_t t;
        float w;
        std::memcpy(&t, set->GetParams().GetPointer(23, -1), 4);
        std::memcpy(&w, set->GetParams().GetPointer(25, -1), 4);
        EXPECT_EQ(t, tiling) << unit;
        EXPECT_EQ(w, weight) << unit;
    }
    g_Templatedb.RemoveDatabase(2);
    EXPECT_EQ(g_Templatedb.Size(), 0);
}

}  // namespace
