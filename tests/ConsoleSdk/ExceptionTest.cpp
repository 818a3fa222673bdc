#include "ConsoleSdk/Exception/Exception.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
namespace exceptiontest_cpp {

void ReportCause(unsigned, unsigned cause, unsigned, unsigned, unsigned, unsigned long long* registers) {
    std::fprintf(stderr, "cause code %u registers %s\n", (cause >> 2) & 31, registers ? "given" : "none");
    std::fflush(stderr);
    _exit(7);
}

TEST(ExceptionConsoleDeathTest, HostSignalsReachTheHandlerWithTheirCause) {
    struct Case {
        int signal;
        unsigned code;
    };
    const Case cases[] = {{SIGSEGV, 2}, {SIGBUS, 7}, {SIGILL, 10}, {SIGFPE, 12}, {SIGTRAP, 9}};
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                sceExcepSetDebugEEHandler(&ReportCause);
                std::raise(c.signal);
            },
            testing::ExitedWithCode(7), "cause code " + std::to_string(c.code) + " registers given")
            << c.signal;
    }
}

TEST(ExceptionConsoleDeathTest, BreakpointWithoutAHandlerIsUnhandled) {
    EXPECT_EXIT(sdk::RaiseBreakpoint(), testing::ExitedWithCode(sdk::kExitUnhandledException), "breakpoint");
    EXPECT_EXIT(
        {
            sceExcepSetDebugEEHandler(&ReportCause);
            sdk::RaiseBreakpoint();
        },
        testing::ExitedWithCode(7), "cause code 9");
}

TEST(ExceptionConsole, LaysTextIntoRowsAtTheCursor) {
    sceExcepConsOpen(0x6D00, 0x7980, 10, 5);
    sceExcepConsSetBackground(1, 2, 3);
    sceExcepConsPrintf("ab\ncd%d", 7);
    sceExcepConsLocate(1, 0);
    sceExcepConsPrintf("XY");
    sceExcepConsLocate(0, 3);
    sceExcepConsPrintf("0123456789abc");  // clipped at 10 columns
    const sdk::ExceptionConsole& c = sdk::ExcepConsState();
    EXPECT_TRUE(c.open);
    EXPECT_EQ(c.originX, 0x6D00u);
    EXPECT_EQ(c.blue, 3);
    ASSERT_EQ(c.lines.size(), 4u);
    EXPECT_EQ(c.lines[0], "aXY");
    EXPECT_EQ(c.lines[1], "cd7");
    EXPECT_EQ(c.lines[2], "");
    EXPECT_EQ(c.lines[3], "0123456789");
}

}  // namespace exceptiontest_cpp
}  // namespace
