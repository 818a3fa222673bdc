#include <gtest/gtest.h>

#include <cstring>

#include "ConsoleSdk/Iop/IopFileServer.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/MemoryMap.h"
#include "Include/FileIO_PSX2.h"
#include "support/IopTestSupport.h"

namespace {
namespace fileiotest_cpp {

using testsupport::Word;

class FileIO : public ::testing::Test {
protected:
    void SetUp() override {
        disc.Write("Data/short.bin", std::vector<uint8_t>(pattern.begin(), pattern.begin() + 100));
        disc.Write("Data/long.bin", pattern);
        disc.Write("Data/text.txt", "alpha\r\nbeta\n\n  \t\r\nlast");
        testsupport::BootIop(disc.Root());
        sdk::iop::RecordRequests(true);
    }
    void TearDown() override { sdk::iop::Shutdown(); }

    std::vector<sdk::iop::RecordedRequest> FileRequests() {
        sdk::iop::WaitUntilIdle();
        return sdk::iop::RecordedRequests();
    }

    std::vector<uint8_t> pattern = testsupport::Pattern(40000);
    testsupport::TempDisc disc;
};

TEST_F(FileIO, ShortLastBlockAndExactEnd) {
    File f;
    ASSERT_TRUE(f.Open("cdrom0:\\DATA\\SHORT.BIN;1", FILETYPE_READ));
    EXPECT_EQ(f.Eof(), 0);
    uint8_t out[16] = {};
    uint8_t first[96];
    ASSERT_EQ(f.Read(first, 96), 96);
    EXPECT_EQ(0, std::memcmp(first, pattern.data(), 96));
    // 4 bytes are left: asking for 10 copies them but reports 0 and the end of the file.
    EXPECT_EQ(f.Read(out, 10), 0);
    EXPECT_EQ(f.Eof(), 1);
    EXPECT_EQ(0, std::memcmp(out, pattern.data() + 96, 4));

    File g;
    ASSERT_TRUE(g.Open("Data/short.bin", FILETYPE_READ));
    ASSERT_EQ(g.Read(first, 60), 60);
    EXPECT_EQ(g.Read(first, 40), 40);
    EXPECT_EQ(0, std::memcmp(first, pattern.data() + 60, 40));
    EXPECT_EQ(g.Eof(), 0);
    EXPECT_EQ(g.Read(out, 1), 0);
    EXPECT_EQ(g.Eof(), 1);
}

TEST_F(FileIO, ReadsAcrossBlocksToTheEnd) {
    File f;
    ASSERT_TRUE(f.Open("Data/long.bin", FILETYPE_READ));
    std::vector<uint8_t> out(40000);
    ASSERT_EQ(f.Read(out.data(), 32760), 32760);
    ASSERT_EQ(f.Read(out.data() + 32760, 20), 20);  // 8 from this block, 12 from the next
    EXPECT_EQ(f.GetCurrentPosition(), 32780);
    ASSERT_EQ(f.Read(out.data() + 32780, 40000 - 32780), 40000 - 32780);
    EXPECT_EQ(out, pattern);
    EXPECT_EQ(f.Eof(), 0);
    EXPECT_EQ(f.Read(out.data(), 1), 0);
    EXPECT_EQ(f.Eof(), 1);
}

// A read of a block or more into main memory is one request that the I/O processor writes there
// itself; into the host's memory it goes through the buffer, block by block. Either way the bytes,
// the position and what follows are the same.
TEST_F(FileIO, LargeReadsIntoMainMemoryGoStraightThere) {
    disc.Write("Data/big.bin", testsupport::Pattern(100000));
    const std::vector<uint8_t> big = testsupport::Pattern(100000);
    std::vector<uint8_t> host;
    {
        sdk::HostMemoryScope scope;
        host.resize(100000);
    }
    std::vector<uint8_t> console(100000);
    ASSERT_TRUE(sdk::IsConsoleAddress(console.data()));
    ASSERT_FALSE(sdk::IsConsoleAddress(host.data()));
    for (uint8_t* out : {console.data(), host.data()}) {
        SCOPED_TRACE(out == console.data() ? "main memory" : "host memory");
        std::memset(out, 0, 100000);
        File f;
        ASSERT_TRUE(f.Open("Data/big.bin", FILETYPE_READ));
        ASSERT_EQ(f.Read(out, 100), 100);
        sdk::iop::ClearRecordedRequests();
        ASSERT_EQ(f.Read(out + 100, 70000), 70000);  // 32,668 from the buffer, then 37,332 more
        const auto requests = FileRequests();
        if (out == console.data()) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(Word(requests[0].data, 8), 37332u);
        } else {
            EXPECT_EQ(requests.size(), 2u);
        }
        EXPECT_EQ(f.GetCurrentPosition(), 70100);
        ASSERT_EQ(f.Read(out + 70100, 10), 10);
        EXPECT_EQ(f.Seek(99990, FILEPOS_BEGIN), 99990);
        ASSERT_EQ(f.Read(out + 99990, 10), 10);
        EXPECT_EQ(f.Seek(70110, FILEPOS_BEGIN), 70110);
        // Past the end of a short last block: what is there is copied, the read reports none and
        // the file ends, as before.
        EXPECT_EQ(f.Read(out + 70110, 40000), 0);
        EXPECT_EQ(f.Eof(), 1);
        EXPECT_EQ(0, std::memcmp(out, big.data(), 100000));
    }
}

TEST_F(FileIO, SeeksInsideTheBlockStayLocal) {
    File f;
    ASSERT_TRUE(f.Open("Data/long.bin", FILETYPE_READ));
    uint8_t b = 0;
    ASSERT_EQ(f.Read(&b, 1), 1);
    size_t before = FileRequests().size();
    EXPECT_EQ(f.Seek(30000, FILEPOS_BEGIN), 30000);
    EXPECT_EQ(f.Seek(-10, FILEPOS_CURRENT), 29990);
    EXPECT_EQ(FileRequests().size(), before);
    ASSERT_EQ(f.Read(&b, 1), 1);
    EXPECT_EQ(b, pattern[29990]);
}

TEST_F(FileIO, SeekOutsideTheBlockAsksForItsSector) {
    File f;
    ASSERT_TRUE(f.Open("Data/long.bin", FILETYPE_READ));
    uint8_t b = 0;
    ASSERT_EQ(f.Read(&b, 1), 1);
    ASSERT_EQ(f.Seek(36000, FILEPOS_BEGIN), 36000);  // beyond the first block
    sdk::iop::ClearRecordedRequests();
    EXPECT_EQ(f.Seek(5000, FILEPOS_BEGIN), 5000);
    auto requests = FileRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].function, unsigned(sdk::iop::kFileSeek));
    EXPECT_EQ(Word(requests[0].data, 4), 4096u);
    EXPECT_EQ(requests[1].function, unsigned(sdk::iop::kFileRead));
    EXPECT_EQ(Word(requests[1].data, 8), 32768u);
    EXPECT_EQ(f.GetCurrentPosition(), 5000);  // buffer at 4,096, read position 904
    ASSERT_EQ(f.Read(&b, 1), 1);
    EXPECT_EQ(b, pattern[5000]);
    EXPECT_EQ(f.Seek(10, FILEPOS_END), 39990);
    ASSERT_EQ(f.Read(&b, 1), 1);
    EXPECT_EQ(b, pattern[39990]);
    EXPECT_EQ(f.Seek(-1, FILEPOS_BEGIN), -1);
    ASSERT_EQ(f.Read(&b, 1), 1);
    EXPECT_EQ(b, pattern[39991]);
}

TEST_F(FileIO, SeekFailsAfterEndOfFileUntilReopened) {
    File f;
    ASSERT_TRUE(f.Open("Data/short.bin", FILETYPE_READ));
    uint8_t out[128];
    f.Read(out, 100);
    EXPECT_EQ(f.Read(out, 1), 0);
    EXPECT_EQ(f.Seek(0, FILEPOS_BEGIN), -1);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(f.Seek(0, FILEPOS_BEGIN), -1);
    ASSERT_TRUE(f.Open("Data/short.bin", FILETYPE_READ));
    EXPECT_EQ(f.Seek(50, FILEPOS_BEGIN), 50);
}

TEST_F(FileIO, ReadLineAndEatWhite) {
    File f;
    ASSERT_TRUE(f.Open("Data/text.txt", FILETYPE_READ));
    char line[64];
    EXPECT_TRUE(f.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "alpha");
    char small[4];
    EXPECT_TRUE(f.ReadLine(small, sizeof small));
    EXPECT_STREQ(small, "bet");  // the rest of the line is dropped
    EXPECT_FALSE(f.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "");
    EXPECT_EQ(f.EatWhite(), 18);  // "  \t\r\n" skipped; the next byte is 'l'
    char c = 0;
    ASSERT_EQ(f.Read(&c, 1), 1);
    EXPECT_EQ(c, 'l');
    EXPECT_TRUE(f.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "ast");
    EXPECT_FALSE(f.ReadLine(line, sizeof line));
    EXPECT_EQ(f.Eof(), 1);
}

TEST_F(FileIO, FailuresTurnIntoEndOfFile) {
    File f;
    EXPECT_FALSE(f.Open("Data/missing.bin", FILETYPE_READ));
    EXPECT_FALSE(f.Open("../outside.bin", FILETYPE_READ));
    EXPECT_FALSE(f.Open("Data/short.bin", FILETYPE_WRITE));
    uint8_t b;
    EXPECT_EQ(f.Read(&b, 1), 0);
    EXPECT_EQ(f.Eof(), 1);
    EXPECT_EQ(f.Write(&b, 1), 0);

    sdk::iop::FailNextCalls(sdk::iop::kFileServerId, 1, -5);
    EXPECT_FALSE(f.Open("Data/short.bin", FILETYPE_READ));
    ASSERT_TRUE(f.Open("Data/short.bin", FILETYPE_READ));
    sdk::iop::TheFileServer().InjectError(sdk::iop::kFileRead, sdk::iop::kIopReadError);
    EXPECT_EQ(f.Read(&b, 1), 0);
    EXPECT_EQ(f.Eof(), 1);
    EXPECT_TRUE(f.Close());
    ASSERT_TRUE(f.Open("Data/short.bin", FILETYPE_READ));
    EXPECT_EQ(f.Read(&b, 1), 1);
    EXPECT_EQ(f.Write(&b, 5), 5);
    EXPECT_EQ(f.GetCurrentPosition(), 6);
    EXPECT_EQ(f.Read(&b, -3), 0);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(sdk::iop::TheFileServer().OpenFileCount(), 0);
}

struct PathCase {
    const char* cwd;
    const char* path;
    const char* full;
};

TEST(FilePaths, FullPathNames) {
    const PathCase cases[] = {
        {"./Data", "../Levels/a.lvl", "./Levels/a.lvl"},
        {"./Data/Sub", "../../x.db", "./x.db"},
        {"./Data", "../../../x", "x"},
        {"./Data", "/file", "./Data/file"},
        {"./", "file", "./file"},  // the trailing "/" is dropped when set
    };
    for (const PathCase& c : cases) {
        SetCurrentDirectory_PS(c.cwd);
        char full[256];
        GetFullPathName_PS(c.path, full, sizeof full);
        EXPECT_STREQ(full, c.full) << c.cwd << " + " << c.path;
    }
    EXPECT_EQ(SetCurrentDirectory_PS("./Data/"), 6);
    char cwd[256];
    GetCurrentDirectory_PS(cwd, sizeof cwd);
    EXPECT_STREQ(cwd, "./Data");
    char tiny[4];
    GetFullPathName_PS("file", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "./D");
    char temp[8];
    GetTempPath_PS(temp, sizeof temp);
    EXPECT_STREQ(temp, "./");
}

int Format(char* buffer, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = ps2::vsnprintf(buffer, size, format, args);
    va_end(args);
    return r;
}

TEST(FilePaths, ConsoleFormatIsBoundedAndTerminated) {
    char buffer[6];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Format(buffer, sizeof buffer, "%s-%d", "abcdef", 12), 0);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(ps2::remove("a"), 0);
    EXPECT_EQ(ps2::mkdir("a"), 0);
}

}  // namespace fileiotest_cpp
}  // namespace
