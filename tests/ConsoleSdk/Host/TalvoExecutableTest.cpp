// Runs the built program as a user would.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/IopTestSupport.h"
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

}  // namespace
