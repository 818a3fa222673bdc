// The check every run of the game (and of a tool) goes through: a sanitizer's report in the run's
// output fails the test that started it, whatever the exit status. Planted reports, printed by a
// stand-in for the game, in the shapes the sanitizers print them.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "support/RunTalvo.h"

namespace {
namespace sanitizerreportchecktest_cpp {

// A shell command that prints `text` and exits with `status`, as a game run would.
std::string Planted(const std::string& text, int status) {
    std::string quoted;
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "printf '%s' '" + quoted + "'; exit " + std::to_string(status);
}

const char kBefore[] = "Engine initialized\nEngine mode 5 (level)\n";

TEST(SanitizerReportCheck, AReportInARunsOutputFailsTheTestThatRanIt) {
    const struct {
        const char* what;
        std::string report;
        int status;
    } cases[] = {
        // What the game printed under the options of the sanitized test stage: a stack trace that
        // could not be symbolized, no summary, and status 0.
        {"undefined behaviour, no summary, status 0",
         "/src/Engine/Sound/Sound.cpp:207:35: runtime error: member call on address 0x00000e8907d0 which "
         "does not point to an object of type 'SoundBuffer'\n0x00000e8907d0: note: object is of type "
         "'DataUnit'\n==21115==WARNING: external symbolizer didn't start up correctly!\n",
         0},
        {"undefined behaviour with its summary",
         "a.cpp:3:5: runtime error: signed integer overflow\nSUMMARY: UndefinedBehaviorSanitizer: "
         "undefined-behavior a.cpp:3:5 in \n",
         1},
        {"an address error",
         "=================================================================\n==7==ERROR: "
         "AddressSanitizer: heap-use-after-free on address 0x602000000010\n",
         1},
        {"a leak", "==7==ERROR: LeakSanitizer: detected memory leaks\n", 1},
        {"a data race", "==================\nWARNING: ThreadSanitizer: data race (pid=7)\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string command = Planted(kBefore + c.report + "Engine closed\n", c.status);
        testsupport::RunResult run{-1, {}};
        EXPECT_NONFATAL_FAILURE(run = testsupport::RunShell(command), "a sanitizer reported in the run of");
        EXPECT_EQ(run.status, c.status) << "the run itself is still given back";
        EXPECT_NE(testsupport::SanitizerReport(run.out), "");
    }
    // The report's first line is named in the failure.
    EXPECT_EQ(
        testsupport::SanitizerReport(std::string(kBefore) + "x.cpp:1:2: runtime error: load of null\nmore\n"),
        "x.cpp:1:2: runtime error: load of null");
}

TEST(SanitizerReportCheck, AnOrdinaryRunPasses) {
    const testsupport::RunResult run =
        testsupport::RunShell(Planted(std::string(kBefore) + "Error: Unrecognized database format: x.db!\n"
                                                             "Engine closed\n",
                                      0));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(testsupport::SanitizerReport(run.out), "");
}

}  // namespace sanitizerreportchecktest_cpp
}  // namespace
