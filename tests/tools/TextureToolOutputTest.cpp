// texturetool writes its database and nothing else into the output folder, whatever its sources:
// the disc folder it builds holds only what the game reads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {
namespace texturetooloutputtest_cpp {

namespace fs = std::filesystem;

int RunTool(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TextureToolOutput, MadePicturesLeaveNoFilesBesideTheDatabase) {
    const fs::path dir = fs::temp_directory_path() / ("talvo-texout-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "out");
    std::ofstream(dir / "src" / "list.txt") << "1\tchecker:16:4\trgb565\n2\tgradient:32\trgba32\n";
    const std::string tool = std::string(TALVO_BINARY_DIR) + "/tools/texturetool";
    ASSERT_EQ(RunTool(tool + " '" + (dir / "out" / "TEX").string() + "' 16 '" +
                      (dir / "src" / "list.txt").string() + "'"),
              0);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "out")) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"TEX.db", "TEX.tdu"}));
    fs::remove_all(dir);
}

}  // namespace texturetooloutputtest_cpp
}  // namespace
