// The controller options of the program, run as a user would.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ConsoleSdk/Host/HostMain.h"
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

TEST(InputOptions, AHeadlessRunRecordsWhatItPlays) {
    testsupport::TempDisc disc;
    disc.Write("IOP/IOP.IMG", "image");
    std::filesystem::path in = disc.Root() + "/in.txt", out = disc.Root() + "/out.txt";
    std::ofstream(in) << "talvo-input 1\n0 0 dualshock2 start\n";
    RunResult run = RunTalvo("--headless --disc '" + disc.Root() + "' --play-input '" + in.string() +
                             "' --record-input '" + out.string() + "'");
    EXPECT_EQ(run.status, 0) << run.out;
    std::ifstream recorded(out);
    std::string first;
    std::getline(recorded, first);
    EXPECT_EQ(first, "talvo-input 1");
}

}  // namespace
