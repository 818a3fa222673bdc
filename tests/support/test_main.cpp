#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "ConsoleSdk/Heap.h"
#include "ConsoleSdk/KernelHost.h"
#include "support/MachineReset.h"
#include "support/TestFolders.h"

namespace {

// TALVO_TEST_HEAP=1 prints what each test leaves in the console heap after the machine's reset:
// a whole run shares the heap, and what one test keeps another can run out of.
class HeapAfterEachTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const sdk::HeapInfo h = sdk::ConsoleHeapInfo();
        std::printf("heap after %s.%s: %zu bytes in %zu blocks, largest free %zu\n", test.test_suite_name(),
                    test.name(), h.allocated, h.blocks, h.largestFree);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Before anything reads the user's folders, a death test's child included.
    testsupport::UseTestFolders();
    testing::InitGoogleTest(&argc, argv);
    // Death tests re-run the binary: a forked copy of the console's threads would be half a machine.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Test bodies call the kernel directly: the runner's thread is the console's main thread.
    sdk::AdoptConsoleThread();
    // End events run last-added first: this one reports after the reset.
    if (std::getenv("TALVO_TEST_HEAP"))
        ::testing::UnitTest::GetInstance()->listeners().Append(new HeapAfterEachTest);
    testsupport::InstallMachineReset();
    return RUN_ALL_TESTS();
}
