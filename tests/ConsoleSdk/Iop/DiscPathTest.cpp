#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "ConsoleSdk/Iop/IopFileServer.h"
#include "support/IopTestSupport.h"

namespace {
namespace discpathtest_cpp {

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

TEST_F(DiscPath, MessagesNameTheHostFilesOfTheirDiscPaths) {
    const std::string root = disc.Root();
    const struct {
        std::string message, expected;
    } cases[] = {
        {"Unable to open level file \"cdrom0:/data/LEVEL1.LVL\"",
         "Unable to open level file \"cdrom0:/data/LEVEL1.LVL\" (" + root + "/Data/Level1.lvl)"},
        {"cdrom0:\\English\\Levels\\Gone.lvl;1 is missing",
         "cdrom0:\\English\\Levels\\Gone.lvl;1 (" + root + "/English/Levels/Gone.lvl) is missing"},
        {"two: cdrom0:/readme.txt and 'cdrom0:/x.db'",
         "two: cdrom0:/readme.txt (" + root + "/readme.txt) and 'cdrom0:/x.db' (" + root + "/x.db)"},
        {"no disc path here", "no disc path here"},
    };
    for (const auto& c : cases) EXPECT_EQ(sdk::iop::HostPathsIn(root, c.message), c.expected);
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

// Mappings kept from earlier look-ups give way to whatever changed on the disc since: a file
// renamed, a better-matching name added, a folder swapped for a link out of the disc, a file
// removed (also when its folder's time is then put back).
TEST_F(DiscPath, KeptMappingsFollowTheDisc) {
    namespace fs = std::filesystem;
    const fs::path root = disc.Root();
    const fs::path data = root / "Data";
    std::time_t stamp = std::time(nullptr) - 3600;
    auto age = [&](const fs::path& folder) {
        struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    };
    auto ageAll = [&] {
        stamp -= 10;
        age(root);
        age(data);
    };
    auto map = [&](const char* path) {
        std::string host;
        for (int round = 0; round < 3; ++round) {  // later rounds are served from what was kept
            std::string got;
            bool ok = MapDiscPath(disc.Root(), path, got);
            if (round > 0 && got != host) return std::string("unstable: ") + host + " / " + got;
            host = ok ? got : "";
        }
        return host.empty() ? std::string() : fs::path(host).lexically_relative(root).string();
    };
    const char* const level = "cdrom0:\\DATA\\LEVEL1.LVL;1";
    ageAll();
    EXPECT_EQ(map(level), "Data/Level1.lvl");

    EXPECT_EQ(map("cdrom0:\\DATA\\LATE.TXT;1"), "");  // a missing name, kept as missing
    EXPECT_EQ(map("cdrom0:\\LATER\\LATE.TXT;1"), "");
    std::ofstream(data / "late.txt") << "late";
    fs::create_directories(root / "Later");
    std::ofstream(root / "Later" / "Late.txt") << "late";
    EXPECT_EQ(map("cdrom0:\\DATA\\LATE.TXT;1"), "Data/late.txt");
    EXPECT_EQ(map("cdrom0:\\LATER\\LATE.TXT;1"), "Later/Late.txt");
    ageAll();

    fs::rename(data / "Level1.lvl", data / "LEVEL1.lvl");
    ageAll();
    EXPECT_EQ(map(level), "Data/LEVEL1.lvl");

    std::ofstream(data / "LEVEL1.LVL") << "exact";  // an exact match wins over one ignoring case
    ageAll();
    EXPECT_EQ(map(level), "Data/LEVEL1.LVL");

    fs::remove(data / "LEVEL1.LVL");
    age(data);  // the folder's time put back as it was kept: the file itself is checked too
    EXPECT_EQ(map(level), "Data/LEVEL1.lvl");
    fs::remove(data / "LEVEL1.lvl");
    age(data);
    EXPECT_EQ(map(level), "");

    testsupport::TempDisc outside;
    outside.Write("Level1.lvl", "host file");
    std::ofstream(data / "Level1.lvl") << "level";
    ageAll();
    EXPECT_EQ(map(level), "Data/Level1.lvl");
    fs::remove_all(data);
    fs::create_directory_symlink(outside.Root(), data);
    stamp -= 10;
    age(root);
    EXPECT_EQ(map(level), "");
}

}  // namespace discpathtest_cpp
}  // namespace
