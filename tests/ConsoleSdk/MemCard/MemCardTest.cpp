#include "ConsoleSdk/MemCard/MemCard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {
namespace memcardtest_cpp {

class MemCard : public testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("talvo-mc-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        sdk::SetMemCardRoot(root_.string());
        sdk::SetMemCardClock([] { return McDateTime{0, 30, 20, 10, 5, 6, 2004}; });
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Every command reports through sceMcSync; poll it as the program does.
    static int Wait(int issued) {
        EXPECT_EQ(issued, 0);
        int cmd = 0, result = 0;
        int r;
        while ((r = sceMcSync(1, &cmd, &result)) == 0) {
        }
        EXPECT_EQ(r, 1);
        return result;
    }

    std::filesystem::path root_;
};

TEST_F(MemCard, FilesDirectoriesAndListingsWithCardMetadata) {
    int type = 0, free = 0, format = 0;
    EXPECT_EQ(Wait(sceMcGetInfo(0, 0, &type, &free, &format)), kMcNewFormattedCard);
    EXPECT_EQ(type, kMcCardTypeConsole);
    EXPECT_EQ(format, 1);
    EXPECT_EQ(free, kMcCapacityClusters);
    EXPECT_EQ(Wait(sceMcGetInfo(0, 0, nullptr, nullptr, nullptr)), kMcOk);

    EXPECT_EQ(Wait(sceMcMkdir(0, 0, "SAVE1")), kMcOk);
    EXPECT_EQ(Wait(sceMcMkdir(0, 0, "SAVE1")), kMcErrExists);
    EXPECT_EQ(Wait(sceMcOpen(0, 0, "SAVE1/a.qsg", kMcOpenRead)), kMcErrNotFound);
    const int fd = Wait(sceMcOpen(0, 0, "SAVE1/a.qsg", kMcOpenReadWrite | kMcOpenCreate));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Wait(sceMcWrite(fd, "hello", 5)), 5);
    EXPECT_EQ(Wait(sceMcSeek(fd, 2000, 0)), 2000);  // beyond the end: the gap is filled
    EXPECT_EQ(Wait(sceMcWrite(fd, "!", 1)), 1);
    EXPECT_EQ(Wait(sceMcSeek(fd, 0, 1)), 2001);

    // While the writer has it open, the file is not closed properly.
    McDirEntry table[20];
    ASSERT_EQ(Wait(sceMcGetDir(0, 0, "SAVE1/*", 0, 20, table)), 3);
    EXPECT_STREQ(table[0].name, ".");
    EXPECT_STREQ(table[1].name, "..");
    EXPECT_STREQ(table[2].name, "a.qsg");
    EXPECT_EQ(table[2].attributes & kMcAttrClosed, 0);
    EXPECT_EQ(Wait(sceMcClose(fd)), kMcOk);
    ASSERT_EQ(Wait(sceMcGetDir(0, 0, "SAVE1/*.qsg", 0, 20, table)), 1);
    EXPECT_NE(table[0].attributes & kMcAttrClosed, 0);
    EXPECT_EQ(table[0].sizeBytes, 2001u);
    EXPECT_EQ(table[0].created.year, 2004);
    EXPECT_EQ(table[0].created.month, 6);
    EXPECT_EQ(sdk::McFreeClusters(0), kMcCapacityClusters - 2 - 2);  // 2 file clusters, the directory

    ASSERT_EQ(Wait(sceMcGetDir(0, 0, "SAVE*", 0, 20, table)), 1);
    EXPECT_NE(table[0].attributes & kMcAttrDirectory, 0);
    EXPECT_EQ(Wait(sceMcDelete(0, 0, "SAVE1")), kMcErrDenied);  // not empty
    EXPECT_EQ(Wait(sceMcDelete(0, 0, "SAVE1/.")), kMcErrBadPath);
    EXPECT_EQ(Wait(sceMcDelete(0, 0, "SAVE1/a.qsg")), kMcOk);
    EXPECT_EQ(Wait(sceMcDelete(0, 0, "SAVE1")), kMcOk);
    EXPECT_EQ(Wait(sceMcGetDir(0, 0, "*", 0, 20, table)), 0);
}

TEST_F(MemCard, MetadataSurvivesARestartBesideTheFiles) {
    Wait(sceMcMkdir(1, 0, "D"));
    const int fd = Wait(sceMcOpen(1, 0, "D/f", kMcOpenWrite | kMcOpenCreate));
    ASSERT_GE(fd, 0);
    Wait(sceMcWrite(fd, "x", 1));
    // The program ends without closing: the file stays not closed properly.
    sdk::SetMemCardRoot(root_.string());
    McDirEntry table[4];
    ASSERT_EQ(Wait(sceMcGetDir(1, 0, "D/f", 0, 4, table)), 1);
    EXPECT_EQ(table[0].attributes & kMcAttrClosed, 0);
    EXPECT_EQ(table[0].created.day, 5);
    EXPECT_TRUE(std::filesystem::exists(root_ / "card1" / "D" / "f"));
}

TEST_F(MemCard, HooksForMissingChangedUnformattedFullAndFailingCards) {
    Wait(sceMcGetInfo(0, 0, nullptr, nullptr, nullptr));
    Wait(sceMcMkdir(0, 0, "D"));

    sdk::McSetCardPresent(0, false);
    EXPECT_EQ(Wait(sceMcGetInfo(0, 0, nullptr, nullptr, nullptr)), kMcErrNoCard);
    EXPECT_EQ(Wait(sceMcOpen(0, 0, "D/x", kMcOpenWrite | kMcOpenCreate)), kMcErrNoCard);
    sdk::McSetCardPresent(0, true);
    EXPECT_EQ(Wait(sceMcGetInfo(0, 0, nullptr, nullptr, nullptr)), kMcNewFormattedCard);

    sdk::McChangeCard(0, false);
    int format = 1;
    EXPECT_EQ(Wait(sceMcGetInfo(0, 0, nullptr, nullptr, &format)), kMcNewUnformattedCard);
    EXPECT_EQ(format, 0);
    EXPECT_EQ(Wait(sceMcMkdir(0, 0, "D")), kMcErrUnformatted);
    EXPECT_EQ(Wait(sceMcFormat(0, 0)), kMcOk);
    EXPECT_EQ(Wait(sceMcMkdir(0, 0, "D")), kMcOk);  // the old directory went with the old card

    const int fd = Wait(sceMcOpen(0, 0, "D/x", kMcOpenWrite | kMcOpenCreate));
    ASSERT_GE(fd, 0);
    sdk::McFailWrites(0, 1);
    EXPECT_EQ(Wait(sceMcWrite(fd, "ab", 2)), kMcErrWriteFailed);
    EXPECT_EQ(Wait(sceMcWrite(fd, "ab", 2)), 2);
    sdk::McSetCapacity(0, kMcCapacityClusters - sdk::McFreeClusters(0) + 2);  // two clusters left
    std::string big(4 * 1024, 'z');
    EXPECT_EQ(Wait(sceMcWrite(fd, big.data(), static_cast<int>(big.size()))), kMcErrFull);
    EXPECT_EQ(Wait(sceMcClose(fd)), kMcOk);

    sdk::McMarkNotClosed(0, "D/x");
    McDirEntry table[4];
    ASSERT_EQ(Wait(sceMcGetDir(0, 0, "D/x", 0, 4, table)), 1);
    EXPECT_EQ(table[0].attributes & kMcAttrClosed, 0);
}

TEST_F(MemCard, ResultsArriveOnlyThroughSyncAndOneCommandWaitsAtATime) {
    sdk::McSetSyncDelay(3);
    int cmd = 0, result = 99;
    EXPECT_EQ(sceMcSync(1, &cmd, &result), -1);  // nothing waits
    ASSERT_EQ(sceMcMkdir(0, 0, "D"), 0);
    EXPECT_EQ(sceMcMkdir(0, 0, "E"), kMcErrBusy);
    int polls = 0;
    while (sceMcSync(1, &cmd, &result) == 0) ++polls;
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(cmd, eMcCmdMkdir);
    EXPECT_EQ(result, kMcOk);
    ASSERT_EQ(sceMcMkdir(0, 0, "D"), 0);
    EXPECT_EQ(sceMcSync(0, &cmd, &result), 1);  // waiting mode completes at once
    EXPECT_EQ(result, kMcErrExists);
}

TEST_F(MemCard, PathsCannotLeaveTheCard) {
    for (const char* bad : {"../x", "D/../../x", "/etc/passwd/..", "a/b/c", ".hidden"}) {
        EXPECT_LT(Wait(sceMcOpen(0, 0, bad, kMcOpenWrite | kMcOpenCreate)), 0) << bad;
        EXPECT_LT(Wait(sceMcMkdir(0, 0, bad)), 0) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(root_ / "x"));
}

}  // namespace memcardtest_cpp
}  // namespace
