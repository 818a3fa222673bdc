// The command line: how a text is cut into commands and arguments, the token before any command,
// the engine's three switches and the developer-menu entries switched on by label.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/Core/EngineQFL.h"
#include "Engine/Main/PSX2Main.h"
#include "Engine/Core/StringCommand.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Include/ThreadSafe.h"

namespace {
namespace commandlinetest_cpp {

std::vector<std::string> g_seen;

// Records each command as "word(arg|arg)".
bool Record(const StringCommand* command) {
    std::string s = std::string(command->GetCommand()) + "(";
    for (int i = 0; i < command->NumArguments(); ++i)
        s += (i ? "|" : "") + std::string(command->GetArgument(i));
    g_seen.push_back(s + ")");
    return false;
}

struct CommandLine : ::testing::Test {
    void SetUp() override {
        g_seen.clear();
        std::strcpy(g_tszQFLFile, "./ZANT.qfl");
        g_fInitEnableConsoleMode = g_fInitForceOptions = 0;
        g_fDisableExceptionHandling = 0;
    }
};

TEST_F(CommandLine, CutsTextIntoCommandsAndArguments) {
    const struct {
        const char* text;
        std::vector<std::string> commands;
        const char* library;
    } cases[] = {
        {"", {}, "./ZANT.qfl"},
        {" ", {}, "./ZANT.qfl"},
        {" -level a.lvl", {"level(a.lvl)"}, "./ZANT.qfl"},
        {" ZANT.qfl -level \"My Level.lvl\"", {"level(My Level.lvl)"}, "ZANT.qfl"},
        {" +a 1 2/b -c", {"a(1|2)", "b()", "c()"}, "./ZANT.qfl"},
        {" --level x", {"level(x)"}, "./ZANT.qfl"},  // two switch characters: an empty token
        {"-dedicated", {"dedicated()"}, "./ZANT.qfl"},
        {"dedicated", {}, "edicated"},  // the first character only introduces
        {" -level \"\" b", {"level(b)"}, "./ZANT.qfl"},
        {" -x \"open", {"x(open)"}, "./ZANT.qfl"},  // an unterminated quote ends with the text
        {" -abcdefghijklmnopqrstuvwxyz0123456789 v", {"abcdefghijklmnopqrstuvwxyz01234(v)"}, "./ZANT.qfl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        g_seen.clear();
        std::strcpy(g_tszQFLFile, "./ZANT.qfl");
        g_EngineInterface.ParseCommandLine(c.text, &Record);
        EXPECT_EQ(g_seen, c.commands);
        EXPECT_STREQ(g_tszQFLFile, c.library);
    }
}

// The host's arguments become a command line that parses back into the same words.
TEST_F(CommandLine, HostArgumentsParseBackIntoTheirWords) {
    const struct {
        std::vector<std::string> argv;
        std::vector<std::string> commands;
    } cases[] = {
        {{"+alert", "\"Hello from the HUD\""}, {"alert(Hello from the HUD)"}},
        {{"+alert", "Hello from the HUD"}, {"alert(Hello from the HUD)"}},
        {{"+level", "\"Levels/Demo.lvl\"", "+trigger", "60"}, {"level(Levels/Demo.lvl)", "trigger(60)"}},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv{const_cast<char*>("talvo")};
        for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
        char* text = BuildCommandLine(static_cast<int>(argv.size()), argv.data());
        SCOPED_TRACE(text);
        g_seen.clear();
        g_EngineInterface.ParseCommandLine(text, &Record);
        ThreadSafeFree(text);
        EXPECT_EQ(g_seen, c.commands);
    }
}

// A name before any command longer than the name buffer is cut to it.
TEST_F(CommandLine, ALongLibraryNameIsCutToTheBuffer) {
    std::string text = " " + std::string(600, 'q');
    g_EngineInterface.ParseCommandLine(text.c_str(), &Record);
    EXPECT_EQ(std::strlen(g_tszQFLFile), 255u);
    EXPECT_EQ(std::string(g_tszQFLFile), std::string(255, 'q'));
}

TEST_F(CommandLine, EngineSwitchesAndTheirCase) {
    const struct {
        const char* text;
        int console, options, noExcept;
    } cases[] = {
        {" -DeDiCaTeD", 1, 0, 0}, {" -SETUP", 0, 1, 0},   {" -no_except", 0, 0, 1},
        {" -NO_EXCEPT", 0, 0, 0}, {" -level x", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        g_fInitEnableConsoleMode = g_fInitForceOptions = 0;
        g_fDisableExceptionHandling = 0;
        g_EngineInterface.ParseCommandLine(c.text, &EngineProcessStringCommand);
        EXPECT_EQ(g_fInitEnableConsoleMode, c.console);
        EXPECT_EQ(g_fInitForceOptions, c.options);
        EXPECT_EQ(g_fDisableExceptionHandling, c.noExcept);
    }
    StringCommand level;
    level.SetCommand("level", 5);
    EXPECT_FALSE(EngineProcessStringCommand(&level));

    // Developer-menu entries by label, any number of them.
    g_EngineInterface.ParseCommandLine(" +DevFlag \"Display Messages\" \"Display Num Lights\"",
                                       &EngineProcessStringCommand);
    EXPECT_EQ(g_DebugSettings.GetState(DEBUGFLAG_DISPLAY_MESSAGES), 1);
    EXPECT_EQ(g_DebugSettings.GetState(DEBUGFLAG_DISPLAY_NUM_LIGHTS), 1);
    g_DebugSettings.SetState(DEBUGFLAG_DISPLAY_MESSAGES, 0);
    g_DebugSettings.SetState(DEBUGFLAG_DISPLAY_NUM_LIGHTS, 0);
}

TEST_F(CommandLine, ManyCommandsInOneLine) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += " -c" + std::to_string(i) + " \"arg " + std::to_string(i) + "\"";
    g_EngineInterface.ParseCommandLine(text.c_str(), &Record);
    ASSERT_EQ(g_seen.size(), 5000u);
    EXPECT_EQ(g_seen[4999], "c4999(arg 4999)");
}

}  // namespace commandlinetest_cpp
}  // namespace
