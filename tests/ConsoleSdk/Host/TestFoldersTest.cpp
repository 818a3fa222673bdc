// The user's folders as the tests see them: inside the process's own temporary folder, and so
// again, and empty, after a test that moved them or left files there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ConsoleSdk/Deci2/HostFiles.h"
#include "ConsoleSdk/MemCard/MemCard.h"
#include "ConsoleSdk/Pad/PadHost.h"
#include "support/MachineReset.h"
#include "support/TestFolders.h"

namespace {
namespace testfolderstest_cpp {

namespace fs = std::filesystem;

bool Inside(const std::string& path, const fs::path& folder) {
    const fs::path rel = fs::path(path).lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

void ExpectEveryFolderInside() {
    const fs::path& home = testsupport::TestHome();
    EXPECT_TRUE(Inside(sdk::host::DefaultHostFolder(), home)) << sdk::host::DefaultHostFolder();
    EXPECT_TRUE(Inside(sdk::host::HostFolder(), home)) << sdk::host::HostFolder();
    EXPECT_TRUE(Inside(sdk::DefaultMemCardRoot(), home)) << sdk::DefaultMemCardRoot();
    EXPECT_TRUE(Inside(sdk::GetMemCardRoot(), home)) << sdk::GetMemCardRoot();
    EXPECT_TRUE(Inside(sdk::pad::ConfigFolder(), home)) << sdk::pad::ConfigFolder();
}

TEST(TestFolders, TheUsersFoldersLieInsideTheProcesssOwn) {
    const fs::path& home = testsupport::TestHome();
    ASSERT_FALSE(home.empty());
    EXPECT_TRUE(fs::is_directory(home));
    ExpectEveryFolderInside();
}

TEST(TestFolders, TheResetBetweenTestsPointsThemBackAndEmptiesThem) {
    const fs::path shots = sdk::host::DefaultHostFolder();
    fs::create_directories(shots);
    std::ofstream(shots / "ScreenShot00.tga") << "left";
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    sdk::SetMemCardRoot("/elsewhere");
    testsupport::ResetMachine();
    ExpectEveryFolderInside();
    EXPECT_FALSE(fs::exists(shots / "ScreenShot00.tga"));
}

}  // namespace testfolderstest_cpp
}  // namespace
