// Runs the built program as a user would.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/IopTestSupport.h"

namespace {

struct RunResult {
    int status;
    std::string out;
};

RunResult RunTalvo(const std::string& arguments) {
    std::string command = std::string(TALVO_BINARY_DIR) + "/talvo " + arguments + " 2>&1";
    RunResult r{-1, {}};
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) r.out.append(buffer, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(TalvoExecutable, HelpAndVersion) {
    RunResult help = RunTalvo("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--disc DIR"), std::string::npos);
    EXPECT_NE(help.out.find("--memcard-dir DIR"), std::string::npos);
    RunResult version = RunTalvo("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("talvo ", 0), 0u) << version.out;
}

TEST(TalvoExecutable, PlainHeadlessRunEndsInOrder) {
    testsupport::TempDisc disc;
    disc.Write("IOP/IOP.IMG", "image");
    RunResult run = RunTalvo("--headless --disc '" + disc.Root() + "'");
    EXPECT_EQ(run.status, 0) << run.out;
}

TEST(TalvoExecutable, BadCommandLinesFail) {
    EXPECT_EQ(RunTalvo("--no-such-option").status, 2);
    EXPECT_EQ(RunTalvo("--headless --disc /nonexistent/talvo-disc").status, 1);
}

}  // namespace
