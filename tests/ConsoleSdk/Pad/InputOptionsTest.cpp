// The controller options of the program, run as a user would.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <sstream>
#include <string>

#include "ConsoleSdk/Host/HostMain.h"
#include "support/IopTestSupport.h"
#include "support/RunTalvo.h"

namespace {
namespace inputoptionstest_cpp {

using testsupport::RunResult;
using testsupport::RunTalvo;

TEST(InputOptions, ParsedAndListed) {
    std::vector<std::string> words = {"talvo", "--play-input", "in.txt", "--record-input=out.txt"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    sdk::HostOptions options;
    std::string error;
    ASSERT_TRUE(sdk::ParseHostOptions(int(argv.size()), argv.data(), options, error)) << error;
    EXPECT_EQ(options.playInput, "in.txt");
    EXPECT_EQ(options.recordInput, "out.txt");
    words = {"talvo", "--play-input"};
    argv = {words[0].data(), words[1].data()};
    EXPECT_FALSE(sdk::ParseHostOptions(int(argv.size()), argv.data(), options, error));

    RunResult help = RunTalvo("--help");
    EXPECT_NE(help.out.find("--play-input FILE"), std::string::npos);
    EXPECT_NE(help.out.find("--record-input FILE"), std::string::npos);
}

TEST(InputOptions, BadFilesStopTheProgramWithTheReason) {
    testsupport::TempDisc disc;
    disc.Write("IOP/IOP.IMG", "image");
    std::filesystem::path bad = disc.Root() + "/bad-input.txt";
    std::ofstream(bad) << "talvo-input 1\n10 0 dualshock2 jump\n";
    RunResult run = RunTalvo("--headless --disc '" + disc.Root() + "' --play-input '" + bad.string() + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("bad-input.txt: line 2: unknown button 'jump'"), std::string::npos) << run.out;
    run = RunTalvo("--headless --disc '" + disc.Root() + "' --play-input /nonexistent/input.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("cannot open '/nonexistent/input.txt'"), std::string::npos) << run.out;
    run = RunTalvo("--headless --disc '" + disc.Root() + "' --record-input /nonexistent/out.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("cannot write '/nonexistent/out.txt'"), std::string::npos) << run.out;
}

// The lines the developer menu sends to the development host, in order.
std::string MenuLines(const std::string& out) {
    std::string lines, line;
    std::istringstream in(out);
    bool open = false;
    while (std::getline(in, line)) {
        if (line == "EngineDebugSettings::Enter") open = true;
        if (open) lines += line + "\n";
        if (line == "EngineDebugSettings::Exit") open = false;
    }
    return lines;
}

// A scripted session drives a headless run through the engine's commands: R3 opens the developer
// menu, down moves to the next entry, cross toggles it, R3 closes the menu. Recorded on the way, the
// session replays to the same commands.
TEST(InputOptions, AScriptedSessionDrivesAHeadlessRunAndItsRecordingReplays) {
    testsupport::TempDisc scratch;
    std::filesystem::path in = scratch.Root() + "/in.txt", out = scratch.Root() + "/out.txt";
    std::ofstream(in) << "talvo-input 1\n"
                         "0 0 dualshock2\n"
                         "40 0 dualshock2 r3\n44 0 dualshock2\n"
                         "50 0 dualshock2 down\n52 0 dualshock2\n"
                         "60 0 dualshock2 cross\n62 0 dualshock2\n"
                         "80 0 dualshock2 r3\n84 0 dualshock2\n";
    const std::string run = "--headless --frames 120 --disc '" + std::string(TALVO_BINARY_DIR) + "/disc' ";
    // Without the front end: its movie and menu load textures at times of the host's pace, and
    // each load's notice would fall inside or outside the menu's lines.
    const std::string words = " -- +nofrontend";
    RunResult first =
        RunTalvo(run + "--play-input '" + in.string() + "' --record-input '" + out.string() + "'" + words);
    ASSERT_EQ(first.status, 0) << first.out;
    std::string menu = MenuLines(first.out);
    EXPECT_EQ(menu.rfind("EngineDebugSettings::Enter\n", 0), 0u) << first.out;
    EXPECT_NE(menu.find("EngineDebugSettings::Exit\n"), std::string::npos) << first.out;
    EXPECT_GE(std::count(menu.begin(), menu.end(), '\n'), 4) << "the entry moved and toggled: " << menu;

    std::ifstream recorded(out);
    std::string header;
    std::getline(recorded, header);
    EXPECT_EQ(header, "talvo-input 1");
    RunResult second = RunTalvo(run + "--play-input '" + out.string() + "'" + words);
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(MenuLines(second.out), menu);

    // Without a script a headless run has no controller: the menu never opens.
    RunResult none = RunTalvo(run);
    EXPECT_EQ(none.status, 0) << none.out;
    EXPECT_EQ(MenuLines(none.out), "");
}

}  // namespace inputoptionstest_cpp
}  // namespace
