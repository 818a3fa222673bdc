// Console start-up: the I/O processor's modules and the resource server's language block, the
// language and notations, the reboot and module failures, the settings, the initialisation alert,
// and a whole run of the console program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ConsoleSdk/Deci2/Deci2.h"
#include "ConsoleSdk/Host/FrameFiles.h"
#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Scf/Scf.h"
#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Debug/Debug.h"
#include "support/IopTestSupport.h"

namespace {
namespace consolestarttest_cpp {

using namespace enginetest;

struct IopStart : ::testing::Test {
    void SetUp() override {
        testsupport::BootIop(disc.Root(), false);
        sdk::iop::Reset();
    }
    void TearDown() override {
        sdk::iop::FailModule("PADMAN.IRX", 0);
        sdk::iop::FailModule("LIBSD.IRX", 0);
        sdk::iop::FailReboot(false);
        sdk::scf::SetLanguage(1);
        sdk::iop::Shutdown();
    }
    static std::vector<std::string> ModuleNames() {
        std::vector<std::string> names;
        for (const auto& m : sdk::iop::LoadedModules()) names.push_back(m.name);
        return names;
    }
    testsupport::TempDisc disc;
};

// Console language code -> language index, name in the resource server's block.
struct LanguageCase {
    int console;
    ELanguageID index;
    const char* name;
    const char* notice = "";  // a language the disc has no texts of is named
};

TEST_F(IopStart, ModulesLoadInOrderWithTheLanguageBlockOfEveryConsoleLanguage) {
    const LanguageCase cases[] = {
        {0, eLanguageEnglish, "English", "talvo: the game has no Japanese texts; it runs in English\n"},
        {1, eLanguageEnglish, "English"},
        {2, eLanguageFrench, "French"},
        {3, eLanguageSpanish, "Spanish"},
        {4, eLanguageGerman, "German"},
        {5, eLanguageItalian, "Italian"},
        {6, eLanguageEnglish, "English", "talvo: the game has no Dutch texts; it runs in English\n"},
        {7, eLanguageEnglish, "English", "talvo: the game has no Portuguese texts; it runs in English\n"},
        {99, eLanguageEnglish, "English"},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.console);
        sdk::iop::Reset();
        sdk::scf::SetLanguage(c.console);
        testing::internal::CaptureStderr();
        EXPECT_EQ(PS2Init_Language(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string(c.notice) + "Current Language: " + c.name + "\n");
        EXPECT_EQ(g_GameState.GetLanguage(), c.index);
        ASSERT_EQ(PS2Init_LoadIOPModules(), 0);

        const std::vector<std::string> expected = {"SIO2MAN.IRX", "PADMAN.IRX", "LIBSD.IRX",  "SDRDRV.IRX",
                                                   "MCMAN.IRX",   "MCSERV.IRX", "RSRCIOP.IRX"};
        EXPECT_EQ(ModuleNames(), expected);
        const auto modules = sdk::iop::LoadedModules();
        for (size_t i = 0; i + 1 < modules.size(); ++i)
            EXPECT_TRUE(modules[i].args.empty()) << modules[i].name;
        EXPECT_EQ(modules[0].path, "cdrom0:\\IOP\\MODULES\\SIO2MAN.IRX;1");
        // "RDT", a zero, a backslash and the language's name with its zero.
        std::vector<char> block = {'R', 'D', 'T', 0, '\\'};
        block.insert(block.end(), c.name, c.name + std::strlen(c.name) + 1);
        EXPECT_EQ(modules.back().args, block);
    }
}

TEST_F(IopStart, TheThirdModuleFailingStopsTheRest) {
    sdk::iop::FailModule("LIBSD.IRX", -200);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PS2Init_LoadIOPModules(), -10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Can't load module cdrom0:\\IOP\\MODULES\\LIBSD.IRX;1\n");
    EXPECT_EQ(ModuleNames(), (std::vector<std::string>{"SIO2MAN.IRX", "PADMAN.IRX"}));

    sdk::iop::Reset();
    sdk::iop::FailModule("LIBSD.IRX", 0);
    sdk::iop::FailModule("PADMAN.IRX", -65540);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PS2Init_LoadIOPModules(), -10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Wrong library version in IOP module cdrom0:\\IOP\\MODULES\\PADMAN.IRX;1\n");
}

TEST_F(IopStart, ModuleArgumentLengthDefaultsToTheBlocksString) {
    ASSERT_EQ(LoadIOPModule("X.IRX", "abc", 0), 0);
    ASSERT_EQ(LoadIOPModule("Y.IRX", nullptr, 0), 0);
    auto modules = sdk::iop::LoadedModules();
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0].args, (std::vector<char>{'a', 'b', 'c', 0}));
    EXPECT_TRUE(modules[1].args.empty());
}

TEST_F(IopStart, RefusedRebootReturnsMinusFour) {
    sdk::iop::FailReboot(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(PS2Init_RebootIOP("cdrom0:\\IOP\\IOP.IMG"), -4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Unable to reboot IOP with new image file: cdrom0:\\IOP\\IOP.IMG\n");
    sdk::iop::FailReboot(false);
    EXPECT_EQ(PS2Init_RebootIOP("cdrom0:\\IOP\\IOP.IMG"), 0);
}

TEST(ConsoleStart, TimeAndDateNotations) {
    const struct {
        int time, date;
        ETimeNotation wantTime;
        EDateNotation wantDate;
    } cases[] = {
        {1, 0, eTimeNotation12Hour, eDateNotationYearMonthDay},
        {0, 2, eTimeNotation24Hour, eDateNotationDayMonthYear},
        {0, 1, eTimeNotation24Hour, eDateNotationMonthDayYear},
        {7, 9, eTimeNotation24Hour, eDateNotationMonthDayYear},
    };
    for (const auto& c : cases) {
        sdk::scf::SetTimeNotation(c.time);
        sdk::scf::SetDateNotation(c.date);
        testing::internal::CaptureStderr();
        PS2Init_Language();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_GameState.GetTimeNotation(), c.wantTime) << c.time;
        EXPECT_EQ(g_GameState.GetDateNotation(), c.wantDate) << c.date;
    }
}

TEST(ConsoleStart, SettingsDefaultsAndTheSetUp) {
    EngineSettings s;
    EXPECT_EQ(s.dwVersion, 0u);
    EXPECT_EQ(s.dev.dwFlags, 0u);
    EXPECT_EQ(s.dev.dwSecond, 1071u);
    EXPECT_EQ(s.graphics.dwFlags, 14u);
    EXPECT_EQ(s.graphics.iShadowSetting, 2);
    g_Settings = s;
    EXPECT_TRUE(WinEngineSetup(false));
    EXPECT_EQ(g_Settings.dwVersion, 0x0101u);
    EXPECT_EQ(g_Settings.dev.dwFlags, 16u);
    EXPECT_EQ(g_Settings.dev.dwSecond, 0x3FFFu);
    EXPECT_EQ(g_Settings.graphics.dwFlags, 103u);
    EXPECT_EQ(g_Settings.graphics.dwTextureQuality, 3u);
    EXPECT_EQ(g_Settings.graphics.mode.iWidth, 800);
    EXPECT_EQ(g_Settings.graphics.mode.iHeight, 600);
    EXPECT_EQ(g_Settings.graphics.mode.iBitDepth, 16);
    EXPECT_EQ(g_Settings.graphics.iShadowSetting, 2);
}

TEST(ConsoleStart, AlertNamesTheCodeToTheHostAndTheDebugOutput) {
    sdk::deci2::HostScript host;
    host.reply = sdk::deci2::AnswerReply(1);
    sdk::deci2::InstallHost(host);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AlertBox(48, 0x204), 1);
    const std::string text = "Something bad happended during initialization\nError Code: 48";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "\n");
    std::vector<uint8_t> request = sdk::deci2::LastRequest();
    sdk::deci2::RemoveHost();
    ASSERT_GE(request.size(), 12u + 6 + text.size() + 1 + 4);
    const char* title = reinterpret_cast<const char*>(request.data() + 12);
    EXPECT_STREQ(title, "Error");
    EXPECT_STREQ(title + 6, text.c_str());
    EXPECT_EQ(testsupport::Word(request, 12 + 6 + text.size() + 1), 0x204u);
}

// The whole console program on a small disc with the engine's stand-ins: start-up steps,
// a bounded number of frames, the quit and the shutdown.
struct ConsoleRun : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        g_QFLHandler.Release();  // main registers the compiled-in library itself
        g_registrationCalls.clear();
        SetCompiledInQFL(&g_FakeRegistration);
        testsupport::BootIop(disc.Root(), false);
        // A run before killed the console's output outside text-console mode.
        if (Output* out = g_Debug.GetOutput()) out->KillOutput(false);
    }
    void TearDown() override {
        SetCompiledInQFL(nullptr);
        SetFrameLimit(0);
        EngineTest::TearDown();
        sdk::iop::Shutdown();
    }
    int Run(std::vector<std::string> words) {
        std::vector<char*> argv;
        words.insert(words.begin(), "talvo");
        for (std::string& w : words) argv.push_back(w.data());
        PrepareStandIns();
        testing::internal::CaptureStderr();
        int result = ConsoleMain(static_cast<int>(argv.size()), argv.data());
        debugOutput = testing::internal::GetCapturedStderr();
        return result;
    }
    testsupport::TempDisc disc;
    std::string debugOutput;
};

TEST_F(ConsoleRun, BoundedRunQuitsAsAPlayerDoesAndShutsDownInOrder) {
    SetFrameLimit(4);
    EXPECT_EQ(Run({}), 1);
    const char* steps[] = {
        "IOP initialization successful!", "Initialized Memory Card",   "Engine initialized",
        "Game library: ./ZANT.qfl",       "Engine mode 1 (front end)", "Engine closed"};
    size_t at = 0;
    for (const char* step : steps) {
        size_t found = debugOutput.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " in\n" << debugOutput;
        at = found;
    }
    EXPECT_EQ(g_registrationCalls, (std::vector<std::string>{"TalvoDllGetID", "GetObjectDefInterface",
                                                             "GetObjTypeInterface", "GetLandTypeInterface",
                                                             "GetMessageInterface", "GetBaseQFLInterface"}));
    EXPECT_EQ(Count("qfl.StartGame"), 1);
    EXPECT_EQ(Count("qfl.UpdateGameEventQueue"), 4);
    int end = Find("qfl.EndGame");
    ASSERT_GT(end, Find("qfl.UpdateGameEventQueue"));
    EXPECT_EQ(iEngineMode, 0);
    EXPECT_EQ(g_pDisplay, nullptr);
    EXPECT_EQ(g_QFLHandler.NumQFLs(), 0);
}

// A quit in the middle of a frame lets the frame finish; then the program closes.
TEST_F(ConsoleRun, ExitDuringAFrameFinishesThatFrame) {
    g_FakeQFL.exitAtEventQueue = 2;
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(Count("qfl.UpdateGameEventQueue"), 2);
    int exitFrame = Find("qfl.UpdateGameEventQueue", Find("qfl.UpdateGameEventQueue") + 1);
    // The rest of the second frame still ran: its GUI events and its presentation.
    int gui = Find("qfl.HandleGUIEvents", exitFrame);
    ASSERT_GT(gui, exitFrame);
    EXPECT_GT(Find("display.UpdateFrame", gui), gui);
    EXPECT_GT(Find("qfl.EndGame"), gui);
}

// Closing the host's window asks the game to quit: the frame under way finishes, then the
// program closes in order.
TEST_F(ConsoleRun, ClosedWindowQuitsAfterTheFrame) {
    sdk::host::RequestQuit();
    const int result = Run({});
    sdk::host::ClearQuitRequest();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Count("qfl.UpdateGameEventQueue"), 1);
    EXPECT_GT(Find("qfl.EndGame"), Find("display.UpdateFrame"));
    EXPECT_NE(debugOutput.find("Engine closed"), std::string::npos) << debugOutput;
}

TEST_F(ConsoleRun, CommandLineWordsReachTheEngineSwitches) {
    SetFrameLimit(1);
    EXPECT_EQ(Run({"-Dedicated"}), 1);
    EXPECT_EQ(g_fInitEnableConsoleMode, 1);
    EXPECT_NE(debugOutput.find("Command: Dedicated"), std::string::npos) << debugOutput;
    // In text-console mode input is not initialised and music is switched off.
    EXPECT_EQ(Count("InputDeviceManager::Initialize"), 0);
    EXPECT_EQ(Count("Music::DisableAllMusic"), 1);
}

TEST_F(ConsoleRun, StartUpFailuresReturnTheirCodesWithoutClosing) {
    sdk::iop::FailModule("MCMAN.IRX", -1);
    EXPECT_EQ(Run({}), -10);
    EXPECT_NE(debugOutput.find("Failed to load IOP modules!\n"), std::string::npos);
    sdk::iop::FailModule("MCMAN.IRX", 0);

    sdk::iop::FailReboot(true);
    EXPECT_EQ(Run({}), -4);
    EXPECT_NE(debugOutput.find("Failed to initialize IOP!\n"), std::string::npos);
    sdk::iop::FailReboot(false);

    services.inputResult = false;
    EXPECT_EQ(Run({}), -6);
    EXPECT_EQ(Count("qfl.EndGame"), 0);
    EXPECT_EQ(debugOutput.find("Engine closed"), std::string::npos);
}

}  // namespace consolestarttest_cpp
}  // namespace
