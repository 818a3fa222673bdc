#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "ConsoleSdk/Iop/IopFileServer.h"
#include "support/IopTestSupport.h"

namespace {

using sdk::iop::MapDiscPath;

struct PathCase {
    const char* consolePath;
    const char* expected;  // relative to the disc, null when refused
};

class DiscPath : public ::testing::Test {
protected:
    void SetUp() override {
        disc.Write("IOP/MODULES/RSRCIOP.IRX", "module");
        disc.Write("Data/Level1.lvl", "level");
        disc.Write("readme.txt", "readme");
    }
    testsupport::TempDisc disc;
};

TEST_F(DiscPath, MapsCaseSeparatorsAndVersionSuffix) {
    const PathCase cases[] = {
        {"cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", "IOP/MODULES/RSRCIOP.IRX"},
        {"CDROM0:\\iop\\modules\\rsrciop.irx", "IOP/MODULES/RSRCIOP.IRX"},
        {"cdrom0:/IOP/MODULES/RSRCIOP.IRX;1", "IOP/MODULES/RSRCIOP.IRX"},
        {"./data/LEVEL1.LVL", "Data/Level1.lvl"},
        {".//Data\\Level1.lvl", "Data/Level1.lvl"},
        {"Data/../readme.txt", "readme.txt"},
        {"\\README.TXT;1", "readme.txt"},
    };
    for (const PathCase& c : cases) {
        std::string host;
        ASSERT_TRUE(MapDiscPath(disc.Root(), c.consolePath, host)) << c.consolePath;
        EXPECT_EQ(std::filesystem::path(host), std::filesystem::path(disc.Root()) / c.expected)
            << c.consolePath;
    }
}

TEST_F(DiscPath, RefusesEscapesOtherDevicesAndMissingFiles) {
    std::string outside = (std::filesystem::path(disc.Root()) / "readme.txt").string();  // absolute host path
    const char* refused[] = {
        "../readme.txt", "Data/../../readme.txt", "cdrom0:\\..\\etc\\passwd",
        "/etc/passwd",   outside.c_str(),         "host0:readme.txt",
        "Data",          "Data/missing.lvl",      "",
        "readme.txt;2",
    };
    for (const char* p : refused) {
        std::string host;
        EXPECT_FALSE(MapDiscPath(disc.Root(), p, host)) << p;
    }
}

TEST_F(DiscPath, SymbolicLinksMayNotLeadOutOfTheDisc) {
    testsupport::TempDisc outside;
    outside.Write("secret.txt", "host file");
    namespace fs = std::filesystem;
    const fs::path root = disc.Root();
    fs::create_symlink(fs::path(outside.Root()) / "secret.txt", root / "LINK.TXT");
    fs::create_directory_symlink(outside.Root(), root / "OUT");
    fs::create_symlink("Data/Level1.lvl", root / "ALIAS.LVL");  // stays inside: allowed
    std::string host;
    EXPECT_FALSE(MapDiscPath(disc.Root(), "cdrom0:\\LINK.TXT;1", host));
    EXPECT_FALSE(MapDiscPath(disc.Root(), "cdrom0:\\OUT\\SECRET.TXT;1", host));
    ASSERT_TRUE(MapDiscPath(disc.Root(), "cdrom0:\\ALIAS.LVL;1", host));
    EXPECT_EQ(fs::path(host), root / "ALIAS.LVL");
}

// The folder listings kept for case-insensitive look-ups follow the folder: a file added or
// removed after a look-up is seen, also when the folder had been unchanged for a long time.
TEST_F(DiscPath, CaseLookUpsSeeFilesAddedAndRemovedLater) {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(disc.Root()) / "Data";
    auto age = [&](int hours) {
        const std::time_t then = std::time(nullptr) - hours * 3600;
        struct timespec times[2] = {{then, 0}, {then, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, data.c_str(), times, 0), 0);
    };
    std::string host;
    age(1);
    for (int round = 0; round < 2; ++round)  // the second round reads what was kept
        EXPECT_FALSE(MapDiscPath(disc.Root(), "cdrom0:\\DATA\\LATE.TXT;1", host));
    std::ofstream(data / "Late.txt") << "late";
    ASSERT_TRUE(MapDiscPath(disc.Root(), "cdrom0:\\DATA\\LATE.TXT;1", host));
    EXPECT_EQ(fs::path(host), data / "Late.txt");
    age(2);
    ASSERT_TRUE(MapDiscPath(disc.Root(), "cdrom0:\\DATA\\LATE.TXT;1", host));
    ASSERT_TRUE(MapDiscPath(disc.Root(), "cdrom0:\\DATA\\LATE.TXT;1", host));
    fs::remove(data / "Late.txt");
    EXPECT_FALSE(MapDiscPath(disc.Root(), "cdrom0:\\DATA\\LATE.TXT;1", host));
}

}  // namespace
