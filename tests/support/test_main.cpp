#include <gtest/gtest.h>

#include "ConsoleSdk/KernelHost.h"
#include "support/MachineReset.h"
#include "support/TestFolders.h"

int main(int argc, char** argv) {
    // Before anything reads the user's folders, a death test's child included.
    testsupport::UseTestFolders();
    testing::InitGoogleTest(&argc, argv);
    // Death tests re-run the binary: a forked copy of the console's threads would be half a machine.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Test bodies call the kernel directly: the runner's thread is the console's main thread.
    sdk::AdoptConsoleThread();
    testsupport::InstallMachineReset();
    return RUN_ALL_TESTS();
}
