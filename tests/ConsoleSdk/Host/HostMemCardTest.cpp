#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ConsoleSdk/Host/HostMain.h"
#include "ConsoleSdk/MemCard/MemCard.h"
#include "support/IopTestSupport.h"

namespace {

int MakeSaveFolder(int, char**) {
    int cmd = 0, result = 0;
    sceMcMkdir(0, 0, "SAVES");
    while (sceMcSync(1, &cmd, &result) == 0) {
    }
    return result == kMcOk ? 0 : -1;
}

// The card folder given on the command line is the one the console program's card uses.
TEST(HostMemCard, TheMemcardDirOptionReachesTheCard) {
    testsupport::TempDisc disc;
    disc.Write("IOP/IOP.IMG", "image");
    testsupport::TempDisc cards;
    const std::string folder = cards.Root() + "/chosen";
    std::string words[] = {"talvo", "--headless", "--disc", disc.Root(), "--memcard-dir", folder};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(),
                    words[3].data(), words[4].data(), words[5].data()};
    sdk::SetConsoleEntry(MakeSaveFolder);
    EXPECT_EQ(sdk::HostMain(6, argv), 0);
    EXPECT_EQ(sdk::host::MemoryCardFolder(), folder);
    EXPECT_EQ(sdk::GetMemCardRoot(), folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/card0/SAVES"));
}

}  // namespace
