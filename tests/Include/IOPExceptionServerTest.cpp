#include <gtest/gtest.h>

#include "ConsoleSdk/Iop/Iop.h"
#include "Include/IOPExceptionServer.h"
#include "support/IopTestSupport.h"

namespace {

TEST(IOPExceptionServer, ServesCall0x1401OnceStarted) {
    testsupport::TempDisc disc;
    testsupport::BootIop(disc.Root(), false);
    EXPECT_FALSE(sdk::iop::EeServerRegistered(0x1401));
    InitializeIOPExceptionHandler();  // its thread runs at once: priority 1 is above ours
    EXPECT_TRUE(sdk::iop::EeServerRegistered(0x1401));
    sdk::iop::Shutdown();
}

}  // namespace
