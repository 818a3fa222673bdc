// The game library's registration and its least game start: the registration functions, the
// object interface, the "level" command and the front-end resource file.
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/StringCommand.h"
#include "Engine/Data/RsrcCache.h"
#include "Engine/Debug/ErrorSink.h"
#include "Game/Flow/GameQFLInterface.h"
#include "Game/Flow/QFLRegistration.h"
#include "support/IopTestSupport.h"

namespace {
namespace gamelibrarytest_cpp {

TEST(GameLibrary, RegistersUnderItsIdWithItsInterfaces) {
    EXPECT_EQ(TalvoDllGetID(), 1u);
    EXPECT_EQ(TalvoDllType(), 0x80000103u);
    EXPECT_EQ(GetObjectDefInterface(), &g_ObjectDefinitionInterface);
    EXPECT_EQ(GetMessageInterface(), &g_MessageDefinitionInterface);
    EXPECT_EQ(GetObjTypeInterface(), &g_ObjTypeInterface);
    EXPECT_EQ(GetLandTypeInterface(), &g_LandTypeInterface);
    EXPECT_EQ(GetBaseQFLInterface(), &g_BaseQFLInterface);
    EXPECT_EQ(g_BaseQFLInterface.GetPrimaryQFLInterface(), &qfl);
    BaseQFLInterface base;
    EXPECT_EQ(base.GetPrimaryQFLInterface(), nullptr);
    EXPECT_TRUE(base.IsFlushable());
    EXPECT_STREQ(qfl.GetName(), "fennick");
    char version[8];
    qfl.Version(version);
    EXPECT_STREQ(version, "442");

    // Named to the engine, it is what the engine's registry binds.
    RegisterGameLibrary();
    ASSERT_NE(GetCompiledInQFL(), nullptr);
    g_QFLHandler.Release();
    g_QFLHandler.RegisterCompiledInLibrary(*GetCompiledInQFL());
    pQFL = nullptr;
    EXPECT_EQ(OpenGameQFL("./ZANT.qfl"), 0);
    EXPECT_EQ(pQFL, &qfl);
    pQFL = nullptr;
    g_QFLHandler.Release();
    SetCompiledInQFL(nullptr);
}

TEST(GameLibrary, TheLevelCommandChoosesTheLevelFile) {
    szLevelFile[0] = 0;
    StringCommand other;
    other.SetCommand("dedicated", 9);
    other.AddArgument("x.lvl", 5);
    EXPECT_FALSE(HandleCommandLineString(&other));
    EXPECT_STREQ(szLevelFile, "");
    StringCommand bare;
    bare.SetCommand("LEVEL", 5);
    EXPECT_FALSE(HandleCommandLineString(&bare));
    EXPECT_STREQ(szLevelFile, "");
    StringCommand level;
    level.SetCommand("Level", 5);
    level.AddArgument("Levels/Demo.lvl", 15);
    EXPECT_FALSE(HandleCommandLineString(&level));
    EXPECT_STREQ(szLevelFile, "Levels/Demo.lvl");
    szLevelFile[0] = 0;
}

TEST(GameLibrary, StartWithoutTheFrontEndFileFails) {
    testsupport::TempDisc disc;
    testsupport::BootIop(disc.Root());
    RsrcCache cache;
    RsrcCache* previous = g_pRsrcCache;
    g_pRsrcCache = &cache;
    ErrorSink::Clear();
    EXPECT_EQ(qfl.StartGame("", QFLInterface::eQEXNormal), -1);
    EXPECT_EQ(ErrorSink::Take(), (std::vector<std::string>{"Cannot load resource file \"Fennick.qrc\""}));
    g_pRsrcCache = previous;
    sdk::iop::Shutdown();
}

}  // namespace gamelibrarytest_cpp
}  // namespace
