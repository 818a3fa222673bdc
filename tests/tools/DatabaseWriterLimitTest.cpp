#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "DatabaseWriter.h"

namespace {
namespace databasewriterlimittest_cpp {

namespace fs = std::filesystem;

// A data file holds the version and at most 65,534 units: more is refused before anything is
// written, naming the data file, and an older database of the same name stays whole.
TEST(DatabaseWriterLimits, TooManyUnitsWriteNothingAndNameTheDataFile) {
    const fs::path dir = fs::temp_directory_path() / ("talvo-dbw-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string base = (dir / "strings").string();
    tools::DatabaseWriter small(base, 9);
    small.AddString(1, "one", {"a", "b", "c", "d", "e"});
    std::string error;
    ASSERT_TRUE(small.Write(&error)) << error;
    const auto before = fs::file_size(small.DataFilePath(eDataTypeString));

    tools::DatabaseWriter big(base, 9);
    for (int unit = 1; unit <= 65535; ++unit)
        big.AddString(static_cast<uint16_t>(unit), "u", {"", "", "", "", ""});
    EXPECT_FALSE(big.Write(&error));
    EXPECT_NE(error.find(big.DataFilePath(eDataTypeString)), std::string::npos) << error;
    EXPECT_NE(error.find("65,535"), std::string::npos) << error;
    EXPECT_EQ(fs::file_size(small.DataFilePath(eDataTypeString)), before);
    EXPECT_TRUE(fs::exists(small.DescriptorPath()));
    fs::remove_all(dir);
}

}  // namespace databasewriterlimittest_cpp
}  // namespace
