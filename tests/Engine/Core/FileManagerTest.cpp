#include "Engine/Core/FileManager.h"

#include "Engine/Core/GameState.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "ConsoleSdk/MemCard/MemCard.h"
#include "Include/FileIO_PSX2.h"
#include "support/IopTestSupport.h"

namespace {
namespace filemanagertest_cpp {

class FileManagerTest : public testing::Test {
protected:
    void SetUp() override {
        SetCurrentDirectory_PS("cdrom0:/English");
        g_FileManager.SetInstallDirectory("cdrom0:/English/");
    }
    std::string Run(void (FileManager::*op)(char*), const char* path) {
        char buffer[FileManager::kPathSize];
        std::strcpy(buffer, path);
        (g_FileManager.*op)(buffer);
        return buffer;
    }
    std::string Run(void (FileManager::*op)(char*, const char*), const char* path, const char* ext) {
        char buffer[FileManager::kPathSize];
        std::strcpy(buffer, path);
        (g_FileManager.*op)(buffer, ext);
        return buffer;
    }
};

TEST_F(FileManagerTest, ReplaceSlashesNormalises) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"a\\\\b//c", "a/b/c"},
        {"x/\\/y", "x/y"},
        {"\\lead", "/lead"},
        {"trail\\", "trail/"},
        {"a\\b\\c", "a/b/c"},
        {"plain", "plain"},
        {"", ""},
        {"//", "/"},
        {"cdrom0:\\English\\\\Level1.qlt", "cdrom0:/English/Level1.qlt"},
    };
    for (const Case& k : cases) {
        char buffer[64];
        std::strcpy(buffer, k.in);
        EXPECT_EQ(g_FileManager.ReplaceSlashes(buffer), buffer);
        EXPECT_STREQ(buffer, k.out) << k.in;
    }
}

TEST_F(FileManagerTest, MatchExtensionIgnoresCaseAndNeedsTheDot) {
    struct Case {
        const char* path;
        const char* ext;
        bool match;
    };
    const Case cases[] = {
        {"levels/A.DB", ".db", true}, {"levels/A.DB", "db", false}, {"levels/A", ".db", false},
        {"levels/A.db", ".DB", true}, {"a.tar.gz", ".gz", true},    {"a.tar.gz", ".tar.gz", false},
        {"a.db/x", ".db/x", true},    {"x.dbx", ".db", false},      {"x.", ".", true},
        {"noext", ".", false},        {"x.db", nullptr, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(g_FileManager.MatchExtension(k.path, k.ext), k.match)
            << k.path << " " << (k.ext ? k.ext : "null");
}

TEST_F(FileManagerTest, ReplaceAndAddExtension) {
    struct Case {
        const char* path;
        const char* ext;
        const char* replaced;
        const char* added;
    };
    const Case cases[] = {
        {"save/slot1.tmp", ".qsg", "save/slot1.qsg", "save/slot1.tmp"},
        {"save.dir/slot1", ".qsg", "save.dir/slot1.qsg", "save.dir/slot1.qsg"},
        {"a/b.c", ".ext", "a/b.ext", "a/b.c"},
        {"a.b/c", ".ext", "a.b/c.ext", "a.b/c.ext"},
        {"a\\\\b.c.d", ".e", "a/b.c.e", "a/b.c.d"},
        {"name", ".db", "name.db", "name.db"},
        {"dir/", ".db", "dir/.db", "dir/.db"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Run(&FileManager::ReplaceExtension, k.path, k.ext), k.replaced) << k.path;
        EXPECT_EQ(Run(&FileManager::AddMissingExtension, k.path, k.ext), k.added) << k.path;
    }
    // No extension given: the path is not even normalised.
    EXPECT_EQ(Run(&FileManager::ReplaceExtension, "a\\b.c", nullptr), "a\\b.c");
    EXPECT_EQ(Run(&FileManager::AddMissingExtension, "a\\b", nullptr), "a\\b");
}

TEST_F(FileManagerTest, FilePositionAndName) {
    struct Case {
        const char* path;
        int pos;
    };
    const Case cases[] = {
        {"cdrom0:/English/Level1.qlt", 16},
        {"Level1", 0},
        {"dir/", 4},
        {"/x", 1},
        {"a\\b", 2},
        {"a\\\\\\b/c", 4},
        {"", 0},
    };
    for (const Case& k : cases) EXPECT_EQ(g_FileManager.GetFilePos(k.path), k.pos) << k.path;
    const char* path = "cdrom0:/English/Level1.qlt";
    EXPECT_EQ(g_FileManager.GetFileName(path), path + 16);
    EXPECT_STREQ(g_FileManager.GetFileName("Level1"), "Level1");
}

TEST_F(FileManagerTest, ExtractFileNameAndPath) {
    struct Case {
        const char* path;
        const char* name;
        const char* dir;
    };
    const Case cases[] = {
        {"dir/name.ext", "name", "dir"},     {"dir/", "dir/", "dir"}, {"name", "name", "name"},
        {"a.b/c.d.e", "c.d", "a.b"},         {"a/b/c", "c", "a/b"},   {"/root.txt", "root", ""},
        {"dir/\nrest", "dir/\nrest", "dir"}, {"a\\\\b.c", "b", "a"},  {".hidden", "", ".hidden"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Run(&FileManager::ExtractFileName, k.path), k.name) << k.path;
        EXPECT_EQ(Run(&FileManager::ExtractPath, k.path), k.dir) << k.path;
    }
}

TEST_F(FileManagerTest, UNCPathsPutTheCurrentDirectoryBeforeRelativeOnes) {
    char out[FileManager::kPathSize];
    EXPECT_EQ(g_FileManager.MakeUNCPath("/abs\\x", out, sizeof out), 0);
    EXPECT_STREQ(out, "/abs/x");
    EXPECT_EQ(g_FileManager.MakeUNCPath("rel/x", out, sizeof out), 1);
    EXPECT_STREQ(out, "cdrom0:/English/rel/x");
    EXPECT_EQ(g_FileManager.MakeUNCPath("rel/x", out, 10), 1);
    EXPECT_STREQ(out, "cdrom0:/E");  // cut to the caller's size
}

TEST_F(FileManagerTest, RelativePaths) {
    struct Case {
        const char* path;
        const char* base;
        const char* out;
    };
    const Case cases[] = {
        {"cdrom0:/a/b/c.txt", "cdrom0:/a/d/", "../b/c.txt"},
        {"cdrom0:/a/b/c.txt", "cdrom0:/a/d", "b/c.txt"},  // d counts as a file
        {"cdrom0:/a/b/c.txt", "cdrom0:/a/b/", "c.txt"},
        {"cdrom0:/a/b/c.txt", "CDROM0:/A/D/E/", "../../b/c.txt"},
        {"cdrom0:\\a\\b\\c.txt", "cdrom0:/x/", "../a/b/c.txt"},
        {"c.txt", "sub/", "../c.txt"},   // both under the current directory
        {"/x/y.txt", "q/", "/x/y.txt"},  // nothing in common
        {"/x/y.txt", "/x/z/", "../y.txt"},
    };
    for (const Case& k : cases) {
        char buffer[FileManager::kPathSize];
        std::strcpy(buffer, k.path);
        g_FileManager.MakeRelativePath(buffer, k.base);
        EXPECT_STREQ(buffer, k.out) << k.path << " from " << k.base;
    }
}

TEST_F(FileManagerTest, FilesEqualComparesDirectoriesIgnoringCase) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"x/a.txt", "X/b.txt", true}, {"x/a.txt", "xy/a.txt", false}, {"a.txt", "b.txt", true},
        {"x\\a.txt", "x/b", true},    {"/x/a", "x/a", false},         {"x/y/a", "x/z/a", false},
    };
    for (const Case& k : cases) EXPECT_EQ(g_FileManager.FilesEqual(k.a, k.b), k.equal) << k.a << " " << k.b;
}

TEST_F(FileManagerTest, FullPathsPrefixesAndDirectories) {
    char out[FileManager::kPathSize];
    g_FileManager.MakeFullPathname("/Music/Music", out, sizeof out);
    EXPECT_STREQ(out, "cdrom0:/English/Music/Music");
    g_FileManager.MakeFullPathname("Music\\\\x.db", out, sizeof out);
    EXPECT_STREQ(out, "cdrom0:/English/Music/x.db");
    g_FileManager.MakeFullPathname("/Music/Music", out, 10);
    EXPECT_STREQ(out, "cdrom0:/E");
    g_FileManager.SetInstallDirectory("cdrom0:\\\\German");
    EXPECT_STREQ(g_FileManager.GetInstallDirectory(), "cdrom0:/German");
    g_FileManager.MakeFullPathname("/Music", out, sizeof out);
    EXPECT_STREQ(out, "cdrom0:/German/Music");

    g_FileManager.AddFilePrefix("/Levels/One.lvl", out, sizeof out);
    EXPECT_STREQ(out, "cdrom0:/Levels/One.lvl");
    g_FileManager.AddFilePrefix("/Levels/One.lvl", out, 8);
    EXPECT_STREQ(out, "cdrom0:");

    g_FileManager.SetCurrentDirectory("cdrom0:\\French\\");
    g_FileManager.GetCurrentDirectory(out, sizeof out);
    EXPECT_STREQ(out, "cdrom0:/French");
    g_FileManager.GetCurrentDirectory(out, 4);
    EXPECT_STREQ(out, "cdr");
    g_FileManager.GetTempDirectory(out, sizeof out);
    EXPECT_STREQ(out, "./");
    g_FileManager.GotoInstallDirectory();
    g_FileManager.GetCurrentDirectory(out, sizeof out);
    EXPECT_STREQ(out, "cdrom0:/German");
}

TEST_F(FileManagerTest, InitializeUsesTheLanguageDirectory) {
    struct Case {
        ELanguageID language;
        const char* dir;
    };
    const Case cases[] = {
        {eLanguageEnglish, "cdrom0:/English/"}, {eLanguageGerman, "cdrom0:/German/"},
        {eLanguageFrench, "cdrom0:/French/"},   {eLanguageItalian, "cdrom0:/Italian/"},
        {eLanguageSpanish, "cdrom0:/Spanish/"},
    };
    for (const Case& k : cases) {
        g_GameState.SetLanguage(k.language);
        FileManager::Initialize();
        EXPECT_STREQ(g_FileManager.GetInstallDirectory(), k.dir);
        char out[FileManager::kPathSize];
        g_FileManager.GetCurrentDirectory(out, sizeof out);
        EXPECT_EQ(std::string(out) + "/", k.dir);  // the platform drops the trailing "/"
    }
    g_GameState.SetLanguage(eLanguageEnglish);
}

TEST_F(FileManagerTest, LongPathsAreCutNeverOverrun) {
    // A 300-character path in a 512-byte buffer: results stay within 255 characters.
    char buffer[512];
    std::memset(buffer, '#', sizeof buffer);
    std::string longPath = "dir/" + std::string(296, 'n');
    std::memcpy(buffer, longPath.c_str(), longPath.size() + 1);
    g_FileManager.ReplaceExtension(buffer, ".qsg");
    EXPECT_EQ(std::strlen(buffer), 255u);
    EXPECT_EQ(std::string(buffer, 4), "dir/");
    EXPECT_EQ(std::string(buffer + 251), "nnnn");  // cut before the extension could fit

    std::memcpy(buffer, longPath.c_str(), longPath.size() + 1);
    g_FileManager.AddMissingExtension(buffer, ".qsg");
    EXPECT_EQ(std::strlen(buffer), 255u);

    // A relative path that grows is cut at 255 characters in place.
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "d/";
    char rel[FileManager::kPathSize + 16];
    std::memset(rel, '#', sizeof rel);
    std::strcpy(rel, "file.txt");
    g_FileManager.MakeRelativePath(rel, deep.c_str());
    EXPECT_EQ(std::strlen(rel), 255u);
    EXPECT_EQ(std::string(rel, 6), "../../");
    EXPECT_EQ(rel[256], '#');

    char out[FileManager::kPathSize];
    g_FileManager.MakeFullPathname(std::string(600, 'x').c_str(), out, sizeof out);
    EXPECT_EQ(std::strlen(out), 255u);
    EXPECT_EQ(g_FileManager.GetFilePos((std::string(300, 'a') + "/b").c_str()), 0);  // the "/" was cut off
}

// Files on the disc, read through the I/O processor's file server.
class FileManagerDiscTest : public testing::Test {
protected:
    void SetUp() override {
        disc.Write("empty.bin", std::vector<uint8_t>());
        disc.Write("ten.bin", std::string("ABCDEFGHIJ"));
        std::vector<uint8_t> block(4096);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i & 0xFF);
        disc.Write("block.bin", block);
        std::vector<uint8_t> longer = block;
        longer.resize(5000, 0x5A);
        disc.Write("Sub/longer.bin", longer);
        testsupport::BootIop(disc.Root());
    }
    void TearDown() override { sdk::iop::Shutdown(); }

    testsupport::TempDisc disc;
};

TEST_F(FileManagerDiscTest, CheckSum) {
    struct Case {
        const char* path;
        unsigned start;
        unsigned sum;
    };
    const Case cases[] = {
        {"cdrom0:/empty.bin", 0x1234u, 0x1234u},  // nothing read: the start value
        {"cdrom0:/missing.bin", 0x1234u, 0u},     // cannot be opened
        {"cdrom0:/ten.bin", 0u, 0xB53473B2u},     // two words; the last two bytes are not summed
        {"cdrom0:/TEN.BIN", 0xDEADBEEFu, 0x6CDFE36Eu},
        {"cdrom0:/block.bin", 7u, 0x2E77A720u},
        // The short last block of a longer file ends the reads without a count (the disc file's
        // read rule), so only the whole first block is summed.
        {"cdrom0:\\Sub\\longer.bin", 7u, 0x2E77A720u},
    };
    for (const Case& k : cases) EXPECT_EQ(g_FileManager.GenerateCheckSum(k.path, k.start), k.sum) << k.path;
}

TEST_F(FileManagerDiscTest, ModificationTimeAndDirectories) {
    EXPECT_EQ(g_FileManager.GetFileModificationTime("cdrom0:/ten.bin"), 0u);
    EXPECT_EQ(g_FileManager.GetFileModificationTime("cdrom0:/missing.bin"), 0u);
    EXPECT_EQ(g_FileManager.FindDirectory("Sub", nullptr, false), 0);
    EXPECT_EQ(g_FileManager.MakeDirectory("cdrom0:/New"), 0);
}

TEST(FileManagerMemoryCard, OperationsReportFailureWithoutACardService) {
    // Empty cards of the test's own: nothing to delete or copy.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-fm-card-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    sdk::SetMemCardRoot(root.string());
    char dir[] = "BAKVNT-619370";
    char name[] = "BAKVNT-619370/Level1.qsg";
    EXPECT_FALSE(g_FileManager.DeleteFile(name, SAVEGAME_DEVICE_0));
    EXPECT_NE(g_FileManager.DeleteAllFiles(dir, SAVEGAME_DEVICE_0), 0);
    EXPECT_NE(g_FileManager.DeleteMemCardDir(dir, SAVEGAME_DEVICE_1), 0);
    EXPECT_FALSE(
        g_FileManager.CopyDirectory(SAVEGAME_DEVICE_0, SAVEGAME_DEVICE_1, dir, dir, name, 12288, name));
    sdk::SetMemCardRoot(sdk::DefaultMemCardRoot());
    std::filesystem::remove_all(root);
}

TEST(StringToUpper, TurnsOnlyTheCountedAsciiLetters) {
    char text[] = "abc-xyz\xe9q";
    StringToUpper(text, 8);
    EXPECT_STREQ(text, "ABC-XYZ\xe9q");
    char other[] = "abc";
    StringToUpper(other, 0);
    StringToUpper(other, -3);
    EXPECT_STREQ(other, "abc");
    StringToUpper(other, 2);
    EXPECT_STREQ(other, "ABc");
}

}  // namespace filemanagertest_cpp
}  // namespace
