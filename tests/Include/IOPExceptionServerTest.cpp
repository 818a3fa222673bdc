#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "ConsoleSdk/Iop/Iop.h"
#include "Include/IOPExceptionServer.h"
#include "support/IopTestSupport.h"

namespace {
namespace iopexceptionservertest_cpp {

// Says on standard error whether the server was registered before and after the start.
void StartTheHandler() {
    testsupport::TempDisc disc;
    testsupport::BootIop(disc.Root(), false);
    const bool before = sdk::iop::EeServerRegistered(0x1401);
    InitializeIOPExceptionHandler();  // its thread runs at once: priority 1 is above ours
    const bool after = sdk::iop::EeServerRegistered(0x1401);
    sdk::iop::Shutdown();
    std::fprintf(stderr, "registered before %d after %d\n", before, after);
    std::fflush(stderr);
}

// The handler's thread serves for the rest of the program; it starts in a process of its own.
TEST(IOPExceptionServerDeathTest, ServesCall0x1401OnceStarted) {
    EXPECT_EXIT((StartTheHandler(), std::_Exit(0)), ::testing::ExitedWithCode(0),
                "registered before 0 after 1");
}

}  // namespace iopexceptionservertest_cpp
}  // namespace
