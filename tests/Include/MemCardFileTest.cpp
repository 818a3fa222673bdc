#include "Include/MemCardFileIO_PSX2.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConsoleSdk/MemCard/MemCard.h"
#include "support/CardTestSupport.h"
#include "support/HostFaults.h"

namespace {
namespace memcardfiletest_cpp {

class MemCardFileTest : public testsupport::CardTest {
protected:
    static std::vector<int> Sizes(EMcCommand command) {
        std::vector<int> sizes;
        for (const sdk::McCall& c : sdk::McTakeCalls())
            if (c.command == command) sizes.push_back(c.size);
        return sizes;
    }
};

TEST_F(MemCardFileTest, WritesGoToTheCardIn64KiBPieces) {
    MemoryCardFile f;
    ASSERT_TRUE(f.Open("D/big", FILETYPE_WRITE));
    std::vector<unsigned char> data(200000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(f.Write(data.data(), 70000), 70000);
    EXPECT_EQ(Sizes(eMcCmdWrite), std::vector<int>{65536});
    EXPECT_EQ(f.GetCurrentPosition(), 70000);
    EXPECT_EQ(Sizes(eMcCmdWrite), std::vector<int>{4464});

    // Bringing the buffer to exactly 65,536 sends it at once and leaves it empty.
    EXPECT_EQ(f.Write(data.data(), 1000), 1000);
    EXPECT_EQ(f.Write(data.data(), 64536), 64536);
    EXPECT_EQ(Sizes(eMcCmdWrite), std::vector<int>{65536});
    EXPECT_EQ(f.Write(data.data(), 200000), 200000);  // 65,536 x 3 straight from the caller
    EXPECT_EQ(Sizes(eMcCmdWrite), (std::vector<int>{65536, 65536, 65536}));
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(std::filesystem::file_size(root_ / "card0" / "D" / "big"), 70000u + 65536u + 200000u);
}

TEST_F(MemCardFileTest, ReadsFetchFourKiBForAHeaderAndStopAtTheEnd) {
    {
        MemoryCardFile w;
        ASSERT_TRUE(w.Open("D/small", FILETYPE_WRITE));
        std::string text(100, 'q');
        text[0] = 'a';
        text[1] = 'b';
        ASSERT_EQ(w.Write(text.data(), 100), 100);
        ASSERT_TRUE(w.Close());
    }
    sdk::McTakeCalls();
    MemoryCardFile f;
    f.SetPort(5);  // not a port: opens on port 0
    ASSERT_TRUE(f.Open("D/small", FILETYPE_READ));
    char b[200];
    EXPECT_EQ(f.Read(b, 1, true), 1);
    EXPECT_EQ(Sizes(eMcCmdRead), std::vector<int>{4096});
    EXPECT_EQ(f.Seek(-1, FILEPOS_CURRENT), 0);  // inside the buffer: no card command
    EXPECT_TRUE(Sizes(eMcCmdSeek).empty());
    EXPECT_EQ(f.Read(b, 2), 2);
    EXPECT_EQ(b[1], 'b');
    EXPECT_EQ(f.Read(b, 150), 98);
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Read(b, 1), 0);
    EXPECT_EQ(f.Seek(0, FILEPOS_BEGIN), -1);  // after the end, until opened again
    EXPECT_TRUE(f.Close());
}

TEST_F(MemCardFileTest, ContainerOnTheCardRoundTripsAndReportsCardFailures) {
    {
        RsrcMemoryCardFile c("D/save.qsg");
        c.SetPort(0);
        ASSERT_EQ(c.Create(), 0);
        ASSERT_EQ(c.CreateResource(1, 0), 0);
        ASSERT_EQ(c.WriteString("level"), 0);
        ASSERT_EQ(c.CloseResource(), 0);
        ASSERT_EQ(c.Close(), 0);
    }
    RsrcMemoryCardFile r("D/save.qsg");
    ASSERT_EQ(r.Open(), 0);
    ASSERT_EQ(r.OpenResource(1, 0, 0), 0);
    char name[16];
    EXPECT_EQ(r.ReadString(name, sizeof(name)), 0);
    EXPECT_STREQ(name, "level");
    EXPECT_EQ(r.Close(), 0);
    RsrcMemoryCardFile missing("D/none.qsg");
    EXPECT_EQ(missing.Open(), -3);

    // A failing card surfaces from the container, never as success.
    RsrcMemoryCardFile bad("D/bad.qsg");
    ASSERT_EQ(bad.Create(), 0);
    ASSERT_EQ(bad.CreateResource(1, 0), 0);
    ASSERT_EQ(bad.WriteData("abcdefgh", 8), 0);  // buffered
    sdk::McFailWrites(0, 1000);
    EXPECT_NE(bad.CloseResource(), 0);
    EXPECT_NE(bad.Close(), 0);
    sdk::McFailWrites(0, 0);

    sdk::McSetCardPresent(0, false);
    RsrcMemoryCardFile gone("D/save.qsg");
    EXPECT_EQ(gone.Open(), -3);
    EXPECT_EQ(gone.Create(), -2);
}

// On a full host disk the save's last block, where the container keeps its directory, must not be
// lost with success reported.
TEST_F(MemCardFileTest, AFullHostDiskFailsTheSaveThatDidNotReachIt) {
    std::vector<unsigned char> data(70000, 0x5A);
    {
        MemoryCardFile f;
        ASSERT_TRUE(f.Open("D/big", FILETYPE_WRITE));
        testsupport::HostFileSizeLimit full(66000);
        EXPECT_EQ(f.Write(data.data(), 70000), 70000);  // 65,536 written, the rest buffered
        EXPECT_FALSE(f.Close());
    }
    {
        RsrcMemoryCardFile c("D/save.qsg");
        ASSERT_EQ(c.Create(), 0);
        testsupport::HostFileSizeLimit full(2000);
        ASSERT_EQ(c.CreateResource(1, 0), 0);
        ASSERT_EQ(c.WriteData(data.data(), 1900), 0);
        ASSERT_EQ(c.CloseResource(), 0);
        ASSERT_EQ(c.CreateResource(2, 0), 0);
        c.WriteData(data.data(), 400);
        c.CloseResource();
        EXPECT_NE(c.Close(), 0);
    }
    McDirEntry e[1];
    int r = 0;
    sceMcGetDir(0, 0, "D/save.qsg", 0, 1, e);
    SyncMc(&r);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(e[0].attributes & kMcAttrClosed, 0);  // the card does not call it closed properly
}

}  // namespace memcardfiletest_cpp
}  // namespace
