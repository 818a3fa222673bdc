// A golden picture that no longer matches its hash fails with the paths of its picture and of the
// expected one, which an earlier passing run kept.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Render/GoldenTestSupport.h"

namespace {
namespace goldenpicturetest_cpp {

namespace fs = std::filesystem;

std::vector<std::string> Failures(const std::vector<uint32_t>& pixels, const fs::path& hashFile,
                                  const fs::path& folder) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        ExpectPictureHash(pixels, hashFile, folder, "frame");
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

TEST(GoldenPicture, AFailureNamesThePictureAndTheExpectedOne) {
    const fs::path root = fs::temp_directory_path() / ("talvo-golden-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path hashFile = root / "frame.hash";
    std::vector<uint32_t> expected(640 * 448, 0xFF102030u);
    std::ofstream(hashFile) << GoldenHex(sdk::gs::HashPicture(expected)) << "\n";

    // Before any run has kept the expected picture, only the new one is shown.
    std::vector<uint32_t> changed = expected;
    changed[640 * 100 + 320] = 0xFF0000FFu;
    std::vector<std::string> failures = Failures(changed, hashFile, root / "kept");
    ASSERT_EQ(failures.size(), 1u);
    const fs::path picture = GoldenPictureFile(root / "kept", "frame", sdk::gs::HashPicture(changed));
    EXPECT_NE(failures[0].find("the picture: " + picture.string()), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find("no picture of the expected hash"), std::string::npos) << failures[0];
    tools::Image written;
    std::string error;
    ASSERT_TRUE(tools::ReadPng(picture.string(), &written, &error)) << error;
    ASSERT_EQ(written.width, 640);
    ASSERT_EQ(written.height, 448);
    const size_t at = 4 * (640 * 100 + 320);
    EXPECT_EQ((std::vector<uint8_t>(written.rgba.begin() + at, written.rgba.begin() + at + 4)),
              (std::vector<uint8_t>{0xFF, 0, 0, 0xFF}));
    EXPECT_EQ((std::vector<uint8_t>(written.rgba.begin(), written.rgba.begin() + 4)),
              (std::vector<uint8_t>{0x30, 0x20, 0x10, 0xFF}));

    // A pass keeps the expected picture; the next failure names it too.
    EXPECT_TRUE(Failures(expected, hashFile, root / "kept").empty());
    const fs::path kept = GoldenPictureFile(root / "kept", "frame", sdk::gs::HashPicture(expected));
    EXPECT_TRUE(fs::exists(kept));
    failures = Failures(changed, hashFile, root / "kept");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("the expected one: " + kept.string()), std::string::npos) << failures[0];
    fs::remove_all(root);
}

}  // namespace goldenpicturetest_cpp
}  // namespace
