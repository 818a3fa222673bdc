// Runs the built program as a user would.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/IopTestSupport.h"
#include "support/PngRead.h"
#include "support/RunTalvo.h"

namespace {

using testsupport::RunResult;
using testsupport::RunTalvo;

TEST(TalvoExecutable, HelpAndVersion) {
    RunResult help = RunTalvo("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--disc DIR"), std::string::npos);
    EXPECT_NE(help.out.find("--memcard-dir DIR"), std::string::npos);
    RunResult version = RunTalvo("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("talvo ", 0), 0u) << version.out;
}

// A bounded run of the demo disc goes through the start-up steps in order, the frames and the
// shutdown.
TEST(TalvoExecutable, PlainHeadlessRunEndsInOrder) {
    RunResult run = RunTalvo("--headless --frames 30 --disc '" + std::string(TALVO_BINARY_DIR) + "/disc'");
    EXPECT_EQ(run.status, 0) << run.out;
    const char* steps[] = {"Current Language: English",
                           "IOP initialization successful!",
                           "Initialized Memory Card",
                           "Engine initialized",
                           "Game library: ./ZANT.qfl",
                           "Engine mode 1 (front end)",
                           "Engine closed"};
    size_t at = 0;
    for (const char* step : steps) {
        size_t found = run.out.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " missing or out of order in:\n" << run.out;
        at = found;
    }
}

// A disc without the front-end resource file stops the game's start: a failed status and no
// frame loop.
TEST(TalvoExecutable, StartFailureEndsWithAnError) {
    testsupport::TempDisc disc;
    disc.Write("IOP/IOP.IMG", "image");
    RunResult run = RunTalvo("--headless --frames 5 --disc '" + disc.Root() + "'");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("ended with code -6"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Engine closed"), std::string::npos) << run.out;
}

// The demo level: loaded in the steps of a level load, started in mode 5, shown (mode 7) once the
// warm-up has loaded what it needs, run and shut down.
TEST(TalvoExecutable, DemoLevelLoadsStartsAndBecomesVisible) {
    RunResult run = RunTalvo("--headless --frames 300 --disc '" + std::string(TALVO_BINARY_DIR) +
                             "/disc' -- +dedicated +level '\"Levels/Demo.lvl\"'");
    EXPECT_EQ(run.status, 0) << run.out;
    const char* steps[] = {"OpenLevelResourceFile",
                           "opened level file",
                           "got level header",
                           "Loading databases...",
                           "Loading scene graph...",
                           "Loading layers...",
                           "Loading and creating object instances",
                           "!!!! Finished loading level and databases !!!!",
                           "Engine mode 5",
                           "Engine mode 7",
                           "Engine closed"};
    size_t at = 0;
    for (const char* step : steps) {
        size_t found = run.out.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " missing or out of order in:\n" << run.out;
        at = found;
    }
}

TEST(TalvoExecutable, FramesOptionNeedsAPositiveNumber) {
    EXPECT_EQ(RunTalvo("--frames 0").status, 2);
    EXPECT_EQ(RunTalvo("--frames ten").status, 2);
    EXPECT_EQ(RunTalvo("--frames -3").status, 2);
    RunResult help = RunTalvo("--help");
    EXPECT_NE(help.out.find("--frames N"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

TEST(TalvoExecutable, BadCommandLinesFail) {
    EXPECT_EQ(RunTalvo("--no-such-option").status, 2);
    EXPECT_EQ(RunTalvo("--headless --disc /nonexistent/talvo-disc").status, 1);
}

// The developer menu opened by a scripted R3 press draws its text pages into the frames a
// headless run writes: nothing lit before the press, the menu's text after it.
TEST(TalvoExecutable, ScriptedDeveloperMenuShowsInTheFrameFiles) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("talvo-menu-frames-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream script(dir / "input.txt");
        script << "talvo-input 1\n0 0 dualshock2\n30 0 dualshock2 r3\n33 0 dualshock2\n";
    }
    RunResult run = RunTalvo("--headless --frames 70 --frame-every 10 --frames-dir '" + (dir / "f").string() +
                             "' --play-input '" + (dir / "input.txt").string() + "' --disc '" +
                             std::string(TALVO_BINARY_DIR) + "/disc'");
    ASSERT_EQ(run.status, 0) << run.out;
    auto lit = [&](const char* name) {
        int w = 0, h = 0;
        std::vector<uint32_t> px = testsupport::ReadPng((dir / "f" / name).string(), &w, &h);
        EXPECT_EQ(w, 640) << name;
        int n = 0;
        for (uint32_t p : px) n += (p & 0xFFFFFF) != 0;
        return n;
    };
    EXPECT_EQ(lit("frame-000021.png"), 0);
    EXPECT_GT(lit("frame-000061.png"), 1000);
    fs::remove_all(dir);
}

}  // namespace
