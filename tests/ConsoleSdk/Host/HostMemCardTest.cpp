#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ConsoleSdk/Host/HostMain.h"
#include "ConsoleSdk/MemCard/MemCard.h"
#include "support/IopTestSupport.h"

namespace {
namespace hostmemcardtest_cpp {

int MakeSaveFolder(int, char**) {
    int cmd = 0, result = 0;
    sceMcMkdir(0, 0, "SAVES");
    while (sceMcSync(1, &cmd, &result) == 0) {
    }
    return result == kMcOk ? 0 : -1;
}

// Runs the host main with the card folder and says on standard error what does not hold; the exit
// status is 0 when everything does.
int RunWithCardFolder(std::string disc, std::string folder) {
    std::string words[] = {"talvo", "--headless", "--disc", disc, "--memcard-dir", folder};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(),
                    words[3].data(), words[4].data(), words[5].data()};
    sdk::SetConsoleEntry(MakeSaveFolder);
    const int result = sdk::HostMain(6, argv);
    bool ok = true;
    const auto check = [&ok](bool holds, const char* what) {
        if (!holds) std::fprintf(stderr, "%s\n", what);
        ok = ok && holds;
    };
    check(result == 0, "the host main failed");
    check(sdk::host::MemoryCardFolder() == folder, "the host's card folder is another");
    check(sdk::GetMemCardRoot() == folder, "the card's root is another");
    check(std::filesystem::is_directory(folder + "/card0/SAVES"), "the program's folder is not on the card");
    std::fflush(stderr);
    return ok ? 0 : 1;
}

// The card folder given on the command line is the one the console program's card uses. The host
// main starts the console program, which a process does once, and hands the console to it: it runs
// in a process of its own, so that the rest of the binary keeps its console.
TEST(HostMemCardDeathTest, TheMemcardDirOptionReachesTheCard) {
    testsupport::TempDisc disc;
    disc.Write("IOP/IOP.IMG", "image");
    testsupport::TempDisc cards;
    EXPECT_EXIT(std::_Exit(RunWithCardFolder(disc.Root(), cards.Root() + "/chosen")),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace hostmemcardtest_cpp
}  // namespace
