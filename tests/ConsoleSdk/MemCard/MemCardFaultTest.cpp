// The card under host faults and hostile folders: nothing lost, nothing falsely reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ConsoleSdk/MemCard/MemCard.h"
#include "support/HostFaults.h"

namespace {
namespace memcardfaulttest_cpp {

namespace fs = std::filesystem;

class MemCardFaults : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("talvo-mcf-" + std::to_string(getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        sdk::SetMemCardRoot(root_.string());
        sdk::SetMemCardClock([] { return McDateTime{0, 30, 20, 10, 5, 6, 2004}; });
    }
    void TearDown() override {
        sdk::SetMemCardRoot(root_.string());
        fs::remove_all(root_);
    }

    static int Wait(int issued) {
        EXPECT_EQ(issued, 0);
        int cmd = 0, result = 0;
        while (sceMcSync(1, &cmd, &result) == 0) {
        }
        return result;
    }
    // The program ends and starts again on the same folder.
    void Restart() { sdk::SetMemCardRoot(root_.string()); }
    uint16_t Attributes(const char* path) {
        McDirEntry e[2];
        EXPECT_EQ(Wait(sceMcGetDir(0, 0, path, 0, 2, e)), 1) << path;
        return e[0].attributes;
    }
    int WriteFile(const char* path, const std::string& data, int mode = kMcOpenWrite | kMcOpenCreate) {
        const int fd = Wait(sceMcOpen(0, 0, path, mode));
        if (fd < 0) return fd;
        const int w = Wait(sceMcWrite(fd, data.data(), static_cast<int>(data.size())));
        const int c = Wait(sceMcClose(fd));
        return w < 0 ? w : c;
    }
    fs::path Meta() const { return root_ / "card0" / ".talvo-card"; }
    std::string MetaText() const {
        std::ifstream in(Meta());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path root_;
};

TEST_F(MemCardFaults, EveryWriteReportsWhatReachedTheHostFile) {
    ASSERT_EQ(Wait(sceMcMkdir(0, 0, "D")), kMcOk);
    const int fd = Wait(sceMcOpen(0, 0, "D/save", kMcOpenWrite | kMcOpenCreate));
    ASSERT_GE(fd, 0);
    const std::string chunk(100, 's');  // far below any stdio buffer
    long reported = 0;
    int failures = 0;
    {
        testsupport::HostFileSizeLimit full(8000);
        for (int i = 0; i < 2000; ++i) {
            const int r = Wait(sceMcWrite(fd, chunk.data(), static_cast<int>(chunk.size())));
            if (r == 100)
                reported += r;
            else {
                EXPECT_EQ(r, kMcErrWriteFailed);
                ++failures;
            }
        }
    }
    EXPECT_EQ(reported, 8000);
    EXPECT_EQ(failures, 2000 - 80);
    EXPECT_EQ(static_cast<long>(fs::file_size(root_ / "card0" / "D" / "save")), reported);
    EXPECT_EQ(Wait(sceMcClose(fd)), kMcOk);
}

TEST_F(MemCardFaults, AFailedMetadataRewriteKeepsTheOldRecordsAndFailsTheCommand) {
    ASSERT_EQ(Wait(sceMcMkdir(0, 0, "D")), kMcOk);
    ASSERT_EQ(WriteFile("D/a", "closed"), kMcOk);
    const int open = Wait(sceMcOpen(0, 0, "D/z", kMcOpenWrite | kMcOpenCreate));  // a torn save
    ASSERT_GE(open, 0);
    const std::string before = MetaText();
    {
        testsupport::HostFileSizeLimit full(before.size() / 2);
        EXPECT_EQ(Wait(sceMcMkdir(0, 0, "E")), kMcErrWriteFailed);
        EXPECT_EQ(Wait(sceMcOpen(0, 0, "D/b", kMcOpenWrite | kMcOpenCreate)), kMcErrWriteFailed);
    }
    EXPECT_EQ(MetaText(), before);
    EXPECT_FALSE(fs::exists(root_ / "card0" / "D" / "b"));
    // The refused directory is not left behind, in this run or the next.
    EXPECT_FALSE(fs::exists(root_ / "card0" / "E"));
    McDirEntry e[2];
    EXPECT_EQ(Wait(sceMcGetDir(0, 0, "E", 0, 2, e)), 0);
    Restart();
    EXPECT_NE(Attributes("D/a") & kMcAttrClosed, 0);
    EXPECT_EQ(Attributes("D/z") & kMcAttrClosed, 0);
    EXPECT_EQ(Wait(sceMcGetDir(0, 0, "E", 0, 2, e)), 0);
    EXPECT_EQ(Wait(sceMcMkdir(0, 0, "E")), kMcOk);
}

TEST_F(MemCardFaults, FilesWithoutARecordAreNotClosedProperly) {
    ASSERT_EQ(Wait(sceMcMkdir(0, 0, "D")), kMcOk);
    ASSERT_EQ(WriteFile("D/a", "closed"), kMcOk);
    std::ofstream(root_ / "card0" / "D" / "planted") << "no record";
    Restart();
    EXPECT_NE(Attributes("D/a") & kMcAttrClosed, 0);
    EXPECT_EQ(Attributes("D/planted") & kMcAttrClosed, 0);
    EXPECT_NE(Attributes("D/planted") & kMcAttrStateUnknown, 0) << "not known to be torn either";
    EXPECT_FALSE(sdk::McMetadataRebuilt(0));
    fs::remove(Meta());  // metadata lost altogether, as a folder copied without it
    Restart();
    EXPECT_EQ(Attributes("D/a") & kMcAttrClosed, 0);
    EXPECT_NE(Attributes("D/a") & kMcAttrStateUnknown, 0);
    EXPECT_NE(Attributes("D") & kMcAttrDirectory, 0);
    EXPECT_TRUE(sdk::McMetadataRebuilt(0));
    // Written again, a file of unknown state is known once more.
    ASSERT_EQ(WriteFile("D/a", "again"), kMcOk);
    EXPECT_EQ(Attributes("D/a") & (kMcAttrClosed | kMcAttrStateUnknown), kMcAttrClosed);
    // A new, empty card folder is not a lost one.
    fs::remove_all(root_);
    Restart();
    EXPECT_EQ(Wait(sceMcMkdir(0, 0, "E")), kMcOk);
    EXPECT_FALSE(sdk::McMetadataRebuilt(0));
}

TEST_F(MemCardFaults, DamagedMetadataIsRebuiltFromTheFilesNeverTakenAsUnformatted) {
    struct Damage {
        const char* what;
        std::string (*apply)(std::string);
    };
    const Damage damages[] = {
        {"header byte", [](std::string s) { return s.replace(3, 1, "X"); }},
        {"formatted flag", [](std::string s) { return s.replace(s.find("formatted 1") + 10, 1, "x"); }},
        {"cut in a record", [](std::string s) { return s.substr(0, s.size() - 9); }},
        {"garbage line", [](std::string s) { return s + "\x01\x02garbage\n"; }},
        {"empty file", [](std::string) { return std::string(); }},
        {"escaping record",
         [](std::string s) { return s + "entry 147 2004 6 5 10 20 30 2004 6 5 10 20 30 ../x\n"; }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        sdk::SetMemCardRoot(root_.string());
        fs::remove_all(root_);
        ASSERT_EQ(Wait(sceMcMkdir(0, 0, "D")), kMcOk);
        ASSERT_EQ(WriteFile("D/a", "one"), kMcOk);
        ASSERT_EQ(WriteFile("D/b", "two"), kMcOk);
        const std::string damaged = d.apply(MetaText());
        std::ofstream(Meta(), std::ios::trunc) << damaged;
        Restart();
        int format = 0;
        EXPECT_EQ(Wait(sceMcGetInfo(0, 0, nullptr, nullptr, &format)), kMcNewFormattedCard);
        EXPECT_EQ(format, 1);
        EXPECT_TRUE(sdk::McMetadataRebuilt(0));
        EXPECT_EQ(Attributes("D/a") & (kMcAttrClosed | kMcAttrStateUnknown), kMcAttrStateUnknown);
        EXPECT_EQ(Attributes("D/b") & (kMcAttrClosed | kMcAttrStateUnknown), kMcAttrStateUnknown);
        EXPECT_TRUE(sdk::McCheckMetadata(MetaText(), nullptr)) << MetaText();  // written again, sound
    }
    Restart();
    EXPECT_FALSE(sdk::McMetadataRebuilt(0));
}

TEST_F(MemCardFaults, ControlCharactersAndRecordsOutsideTheCardAreRefused) {
    ASSERT_EQ(Wait(sceMcMkdir(0, 0, "D")), kMcOk);
    for (const char* bad : {"D/a\nentry 147 0 0 0 0 0 0 0 0 0 0 0 0 x", "D/tab\there", "\x01", "D/del\x7f"}) {
        EXPECT_EQ(Wait(sceMcOpen(0, 0, bad, kMcOpenWrite | kMcOpenCreate)), kMcErrBadPath);
        EXPECT_EQ(Wait(sceMcMkdir(0, 0, bad)), kMcErrBadPath);
    }
    EXPECT_EQ(MetaText().find("entry 147 0"), std::string::npos);

    // A record naming a host file outside the card does not count or list it.
    const fs::path outside = root_ / "outside.bin";
    std::ofstream(outside) << std::string(100 * 1024, 'o');
    const int freeBefore = sdk::McFreeClusters(0);
    std::ofstream(Meta(), std::ios::app)
        << "entry 147 2004 6 5 10 20 30 2004 6 5 10 20 30 " << outside.string() << "\n";
    Restart();
    EXPECT_EQ(sdk::McFreeClusters(0), freeBefore);
    McDirEntry e[8];
    EXPECT_EQ(Wait(sceMcGetDir(0, 0, "*", 0, 8, e)), 1);
    EXPECT_STREQ(e[0].name, "D");

    // Nor does a symbolic link planted in the card folder, recorded or not.
    fs::create_symlink(outside, root_ / "card0" / "D" / "link");
    fs::create_directory_symlink(root_, root_ / "card0" / "L");
    std::ofstream(Meta(), std::ios::app) << "entry 147 2004 6 5 10 20 30 2004 6 5 10 20 30 D/link\n";
    Restart();
    EXPECT_EQ(sdk::McFreeClusters(0), freeBefore);
    EXPECT_EQ(Wait(sceMcGetDir(0, 0, "*", 0, 8, e)), 1);
    EXPECT_EQ(Wait(sceMcGetDir(0, 0, "D/*", 0, 8, e)), 2);  // "." and ".."
    EXPECT_LT(Wait(sceMcOpen(0, 0, "D/link", kMcOpenRead)), 0);
    EXPECT_LT(Wait(sceMcOpen(0, 0, "D/link", kMcOpenWrite | kMcOpenCreate)), 0);
    EXPECT_EQ(fs::file_size(outside), 100u * 1024);
}

// A linked directory inside the card folder never leads outside it: records through it are
// dropped, and a link planted while the card is in use is refused at open, delete and mkdir.
TEST_F(MemCardFaults, ALinkedDirectoryLeadsNowhere) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "x") << "not the card's";
    ASSERT_EQ(Wait(sceMcMkdir(0, 0, "S")), kMcOk);
    fs::create_directory_symlink(elsewhere, root_ / "card0" / "D");
    std::ofstream(Meta(), std::ios::app) << "entry 147 2004 6 5 10 20 30 2004 6 5 10 20 30 D/x\n";
    Restart();
    EXPECT_EQ(Wait(sceMcOpen(0, 0, "D/x", kMcOpenRead)), kMcErrNotFound);
    EXPECT_EQ(Wait(sceMcOpen(0, 0, "D/x", kMcOpenWrite | kMcOpenCreate)), kMcErrNotFound);
    EXPECT_EQ(Wait(sceMcDelete(0, 0, "D/x")), kMcErrNotFound);

    // Swapped in for a real directory after the card was read.
    ASSERT_EQ(Wait(sceMcMkdir(0, 0, "R")), kMcOk);
    const int fd = Wait(sceMcOpen(0, 0, "R/x", kMcOpenWrite | kMcOpenCreate));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(Wait(sceMcClose(fd)), kMcOk);
    fs::remove_all(root_ / "card0" / "R");
    fs::create_directory_symlink(elsewhere, root_ / "card0" / "R");
    EXPECT_LT(Wait(sceMcOpen(0, 0, "R/x", kMcOpenRead | kMcOpenWrite)), 0);
    EXPECT_LT(Wait(sceMcDelete(0, 0, "R/x")), 0);
    EXPECT_LT(Wait(sceMcMkdir(0, 0, "R/y")), 0);
    EXPECT_TRUE(fs::exists(elsewhere / "x"));
    EXPECT_FALSE(fs::exists(elsewhere / "y"));
    std::ifstream in(elsewhere / "x");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "not the card's");
    EXPECT_EQ(Wait(sceMcDelete(0, 0, "../x")), kMcErrBadPath);
}

// The card's own temporary and lock are never opened through a link planted at their names.
TEST_F(MemCardFaults, LinksAtTheCardsOwnFilesAreNotFollowed) {
    ASSERT_EQ(Wait(sceMcMkdir(0, 0, "D")), kMcOk);
    const fs::path victim = root_ / "victim";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, root_ / "card0" / ".talvo-card.new");
    ASSERT_EQ(Wait(sceMcMkdir(0, 0, "E")), kMcOk);  // rewrites the metadata
    std::ifstream in(victim);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
    EXPECT_NE(MetaText().find(" E\n"), std::string::npos);

    // A folder whose lock name is a link is not taken.
    const fs::path other = root_ / "other";
    fs::create_directories(other / "card0");
    fs::create_symlink(victim, other / "card0" / ".talvo-lock");
    sdk::SetMemCardRoot(other.string());
    EXPECT_EQ(Wait(sceMcMkdir(0, 0, "F")), kMcErrNoCard);
    Restart();
}

TEST_F(MemCardFaults, AFileRewrittenForWritingOnlyLosesItsOldTail) {
    ASSERT_EQ(Wait(sceMcMkdir(0, 0, "D")), kMcOk);
    ASSERT_EQ(WriteFile("D/s", std::string(5000, 'L')), kMcOk);
    ASSERT_EQ(WriteFile("D/s", "short"), kMcOk);
    McDirEntry e[1];
    ASSERT_EQ(Wait(sceMcGetDir(0, 0, "D/s", 0, 1, e)), 1);
    EXPECT_EQ(e[0].sizeBytes, 5u);
    EXPECT_EQ(sdk::McFreeClusters(0), kMcCapacityClusters - 2 - 1);
    // Read and write updates in place.
    ASSERT_EQ(WriteFile("D/s", "S", kMcOpenReadWrite), kMcOk);
    std::ifstream in(root_ / "card0" / "D" / "s");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "Short");
}

TEST_F(MemCardFaults, AnUnusableCardFolderIsNoCard) {
    fs::create_directories(root_);
    std::ofstream(root_ / "card0") << "a file, not a folder";
    EXPECT_EQ(Wait(sceMcGetInfo(0, 0, nullptr, nullptr, nullptr)), kMcErrNoCard);
    EXPECT_EQ(Wait(sceMcMkdir(0, 0, "D")), kMcErrNoCard);
    EXPECT_EQ(Wait(sceMcGetInfo(1, 0, nullptr, nullptr, nullptr)), kMcNewFormattedCard);

    sdk::SetMemCardRoot((root_ / "card0" / "below-a-file").string());  // cannot be created
    EXPECT_EQ(Wait(sceMcGetInfo(1, 0, nullptr, nullptr, nullptr)), kMcErrNoCard);
    EXPECT_EQ(Wait(sceMcFormat(1, 0)), kMcErrNoCard);
}

TEST_F(MemCardFaults, ACardIsInOneProgramAtATime) {
    ASSERT_EQ(Wait(sceMcMkdir(0, 0, "D")), kMcOk);  // this program has the card now
    // Another program on the same folder finds no card in the port.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sdk::SetMemCardRoot(root_.string());
        int cmd = 0, r = 0;
        sceMcGetInfo(0, 0, nullptr, nullptr, nullptr);
        while (sceMcSync(1, &cmd, &r) == 0) {
        }
        _exit(r == kMcErrNoCard ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // While another program holds it, this one sees no card; once it lets go, the card is there.
    Restart();
    const int other = open((root_ / "card0" / ".talvo-lock").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Wait(sceMcGetInfo(0, 0, nullptr, nullptr, nullptr)), kMcErrNoCard);
    EXPECT_EQ(Wait(sceMcOpen(0, 0, "D/x", kMcOpenWrite | kMcOpenCreate)), kMcErrNoCard);
    close(other);
    EXPECT_EQ(Wait(sceMcGetInfo(0, 0, nullptr, nullptr, nullptr)), kMcNewFormattedCard);
    EXPECT_NE(Attributes("D") & kMcAttrDirectory, 0);
}

TEST_F(MemCardFaults, OneFolderResolutionWithAbsoluteXdgOnly) {
    setenv("HOME", "/home/tester", 1);
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(sdk::DefaultMemCardRoot(), "/home/tester/.local/share/talvo/memcard");
    setenv("XDG_DATA_HOME", "/xdg", 1);
    EXPECT_EQ(sdk::DefaultMemCardRoot(), "/xdg/talvo/memcard");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(sdk::DefaultMemCardRoot(), "/home/tester/.local/share/talvo/memcard");
}

}  // namespace memcardfaulttest_cpp
}  // namespace
