#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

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
    ASSERT_EQ(g_Templatedb.Size(), 28);  // with the mover course, the hero collider, the sounds and footsteps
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
    EXPECT_EQ(g_Templatedb.GetIndexFromId((2u << 16) | 5), 4);
    g_Templatedb.RemoveDatabase(2);
    EXPECT_EQ(g_Templatedb.Size(), 0);
}

}  // namespace
