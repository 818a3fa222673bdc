#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ConsoleSdk/Heap.h"
#include "ConsoleSdk/Iop/IopFileServer.h"
#include "ConsoleSdk/MemoryMap.h"
#include "support/IopTestSupport.h"

namespace {
namespace fileservertest_cpp {

using namespace sdk::iop;
using testsupport::Word;

std::vector<uint8_t> OpenMessage(const char* name, uint32_t write, uint32_t version) {
    std::vector<uint8_t> m(268, 0);
    m[0] = uint8_t(write);
    for (int i = 0; i < 4; ++i) m[4 + i] = uint8_t(version >> (8 * i));
    std::strncpy(reinterpret_cast<char*>(m.data() + 8), name, 255);
    return m;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> m;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) m.push_back(uint8_t(w >> (8 * i)));
    return m;
}

// A resource container holding the version resource (0x402, 0) and one other resource.
std::vector<uint8_t> DataFile(uint32_t version) {
    std::vector<uint8_t> f = {'V', 'R', 'S', 'C', 0x01, 0x01};
    const uint32_t dirOffset = 24;
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(dirOffset >> (8 * i)));
    f.push_back(2);
    f.push_back(0);
    f.resize(16, 0);
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(version >> (8 * i)));  // at 16
    f.resize(24, 0);
    auto entry = [&](uint16_t type, uint16_t id, uint32_t offset, uint32_t size) {
        f.push_back(uint8_t(type));
        f.push_back(uint8_t(type >> 8));
        f.push_back(uint8_t(id));
        f.push_back(uint8_t(id >> 8));
        f.push_back(0);
        f.push_back(0);
        for (int i = 0; i < 4; ++i) f.push_back(uint8_t(offset >> (8 * i)));
        for (int i = 0; i < 4; ++i) f.push_back(uint8_t(size >> (8 * i)));
    };
    entry(0x200, 5, 16, 4);
    entry(0x402, 0, 16, 4);
    return f;
}

class FileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sdk::KernelBoot();
        SetDiscFolder(disc.Root());
        disc.Write("Data/models.mdu", DataFile(0x11D));
        disc.Write("Data/plain.bin", testsupport::Pattern(5000));
    }
    void TearDown() override { server.CloseAll(); }

    std::vector<uint8_t> Call(unsigned int function, const std::vector<uint8_t>& request) {
        std::vector<uint8_t> answer;
        server.Serve(function, request.data(), request.size(), answer);
        return answer;
    }
    int32_t Open(const char* name, uint32_t write = 0, uint32_t version = 0) {
        auto a = Call(kFileOpen, OpenMessage(name, write, version));
        EXPECT_EQ(a.size(), 8u);
        return int32_t(Word(a, 0));
    }

    testsupport::TempDisc disc;
    FileServer server;
};

TEST_F(FileServerTest, OpenAnswersHandleAndSizeOrCodes) {
    auto a = Call(kFileOpen, OpenMessage("cdrom0:\\DATA\\PLAIN.BIN;1", 0, 0));
    EXPECT_GE(int32_t(Word(a, 0)), 1);  // 0 means "no file" to the data layer
    EXPECT_EQ(Word(a, 4), 5000u);
    disc.Write("Data/empty.bin", std::vector<uint8_t>{});
    a = Call(kFileOpen, OpenMessage("Data/empty.bin", 0, 0));
    EXPECT_GE(int32_t(Word(a, 0)), 1);
    EXPECT_EQ(Word(a, 4), 0u);
    EXPECT_EQ(Open("Data/missing.bin"), kIopNoSuchFile);
    EXPECT_EQ(Open("../outside.bin"), kIopNoSuchFile);
    EXPECT_EQ(Open("Data/plain.bin", 1), kIopCannotOpen);
    EXPECT_EQ(server.OpenFileCount(), 2);
}

TEST_F(FileServerTest, ExpectedVersionIsCheckedAgainstTheDataFile) {
    EXPECT_GE(Open("Data/models.mdu", 0, 0x11D), 1);
    EXPECT_EQ(Open("Data/models.mdu", 0, 0x20C), kIopWrongVersion);
    EXPECT_EQ(Open("Data/plain.bin", 0, 0x11D), kIopBadFile);
    EXPECT_GE(Open("Data/plain.bin", 0, 0), 1);
    // A directory that runs past the end of the file is refused, not read.
    auto broken = DataFile(0x11D);
    broken[10] = 0xFF;
    disc.Write("Data/broken.mdu", broken);
    EXPECT_EQ(Open("Data/broken.mdu", 0, 0x11D), kIopBadFile);
    EXPECT_EQ(server.OpenFileCount(), 2);
}

// A block of the console heap, so that the server writes where the program may (under the address
// sanitizer the rest of the heap is poisoned).
struct HeapBlock {
    explicit HeapBlock(size_t size) : bytes(static_cast<uint8_t*>(sdk::ConsoleMalloc(size))) {}
    ~HeapBlock() { sdk::ConsoleFree(bytes); }
    uint8_t* bytes;
};

TEST_F(FileServerTest, ReadSeekCloseOverMainMemory) {
    int32_t h = Open("Data/plain.bin");
    HeapBlock block(32768);
    ASSERT_NE(block.bytes, nullptr);
    uint8_t* buffer = block.bytes;
    uint32_t address = sdk::PointerToConsoleAddress(buffer);
    auto pattern = testsupport::Pattern(5000);
    // A file is read from its start until it is moved.
    EXPECT_EQ(int32_t(Word(Call(kFileRead, Words({uint32_t(h), address, 64})), 0)), 64);
    EXPECT_EQ(0, std::memcmp(buffer, pattern.data(), 64));
    EXPECT_EQ(int32_t(Word(Call(kFileSeek, Words({uint32_t(h), 4096, 0})), 0)), 4096);
    EXPECT_EQ(int32_t(Word(Call(kFileRead, Words({uint32_t(h), address, 32768})), 0)), 5000 - 4096);
    EXPECT_EQ(0, std::memcmp(buffer, pattern.data() + 4096, 5000 - 4096));
    EXPECT_EQ(int32_t(Word(Call(kFileRead, Words({uint32_t(h), address, 32768})), 0)), 0);
    // Outside main memory, or running off its end, nothing is written.
    EXPECT_EQ(int32_t(Word(Call(kFileRead, Words({uint32_t(h), 0x05000000, 16})), 0)), kIopBadAddress);
    uint32_t nearEnd = sdk::PointerToConsoleAddress(sdk::MainMemory() + sdk::kMainMemorySize - 8);
    EXPECT_EQ(int32_t(Word(Call(kFileRead, Words({uint32_t(h), nearEnd, 16})), 0)), kIopBadAddress);
    // The accelerator bit alone is no mirror of main memory (a fuzzed request once crashed here).
    for (uint32_t bits : {0x10100000u, static_cast<uint32_t>(0x18000000u | sdk::kHeapOffset)})
        EXPECT_EQ(int32_t(Word(Call(kFileRead, Words({uint32_t(h), bits, 16})), 0)), kIopBadAddress) << bits;
    // A range from main memory's last byte to a mirror's: its ends lie count - 1 apart with
    // unmapped memory between (a fuzzed request crashed here too).
    EXPECT_EQ(int32_t(Word(Call(kFileRead, Words({uint32_t(h), 0x01FFFFFFu, 0x2E0000F6u})), 0)),
              kIopBadAddress);
    EXPECT_EQ(int32_t(Word(Call(kFileSeek, Words({uint32_t(h), 0, 0})), 0)), 0);
    EXPECT_EQ(int32_t(Word(Call(kFileRead, Words({uint32_t(h), 0x20000000u | address, 16})), 0)), 16);
    EXPECT_EQ(int32_t(Word(Call(kFileSeek, Words({uint32_t(h), 0xFFFFF800u, 0})), 0)), kIopSeekError);
    Call(kFileClose, Words({uint32_t(h)}));
    EXPECT_EQ(int32_t(Word(Call(kFileRead, Words({uint32_t(h), address, 16})), 0)), kIopBadHandle);
    EXPECT_EQ(server.OpenFileCount(), 0);
}

// The resource server's positioned reads: they leave the stream's own position alone and refuse
// ranges past the end of the file.
TEST_F(FileServerTest, ReadAtKeepsThePositionAndStaysInsideTheFile) {
    int32_t h = Open("Data/plain.bin");
    ASSERT_GE(h, 1);
    auto pattern = testsupport::Pattern(5000);
    EXPECT_EQ(int32_t(Word(Call(kFileSeek, Words({uint32_t(h), 100, 0})), 0)), 100);
    std::vector<uint8_t> out(5000, 0xEE);
    EXPECT_EQ(server.ReadAt(h, 4000, out.data(), 1000), 0);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1000, pattern.begin() + 4000));
    EXPECT_EQ(server.ReadAt(h, 0, out.data(), 5000), 0);
    EXPECT_EQ(out, pattern);
    EXPECT_EQ(server.ReadAt(h, 5000, out.data(), 0), 0);

    const struct {
        uint32_t offset, count;
    } outside[] = {{5001, 0}, {4999, 2}, {0, 5001}, {16, 0xFFFFFFF8u}, {0xFFFFFFFFu, 1}};
    std::fill(out.begin(), out.end(), 0xEE);
    for (auto c : outside)
        EXPECT_EQ(server.ReadAt(h, c.offset, out.data(), c.count), kIopReadError) << c.offset;
    EXPECT_EQ(out, std::vector<uint8_t>(5000, 0xEE)) << "a refused range writes nothing";
    EXPECT_EQ(server.ReadAt(h + 1, 0, out.data(), 1), kIopBadHandle);
    EXPECT_EQ(server.ReadAt(0, 0, out.data(), 1), kIopBadHandle);

    // The stream still reads from where the seek put it.
    HeapBlock block(16);
    ASSERT_NE(block.bytes, nullptr);
    uint32_t address = sdk::PointerToConsoleAddress(block.bytes);
    EXPECT_EQ(int32_t(Word(Call(kFileRead, Words({uint32_t(h), address, 16})), 0)), 16);
    EXPECT_EQ(0, std::memcmp(block.bytes, pattern.data() + 100, 16));
}

// Each handle reads on from its own position; a seek past the end reads nothing, and bytes a file
// gained after it was opened are read like the rest.
TEST_F(FileServerTest, SequentialReadsFollowEachHandlesPositionToTheFilesEnd) {
    const int32_t h1 = Open("Data/plain.bin"), h2 = Open("Data/plain.bin");
    ASSERT_GE(h1, 1);
    ASSERT_GE(h2, 1);
    HeapBlock block(8192);
    ASSERT_NE(block.bytes, nullptr);
    const uint32_t address = sdk::PointerToConsoleAddress(block.bytes);
    auto read = [&](int32_t h, uint32_t count) {
        return int32_t(Word(Call(kFileRead, Words({uint32_t(h), address, count})), 0));
    };
    auto pattern = testsupport::Pattern(5000);
    const struct {
        int32_t handle;
        int32_t seek;  // -1: none
        uint32_t count;
        int32_t got;
        uint32_t from;  // where in the file the bytes read come from
    } steps[] = {{h1, -1, 3000, 3000, 0},  {h2, -1, 10, 10, 0},    {h1, -1, 3000, 2000, 3000},
                 {h1, -1, 16, 0, 0},       {h2, -1, 100, 100, 10}, {h2, 6000, 16, 0, 0},
                 {h2, 4990, 16, 10, 4990}, {h1, 0, 5000, 5000, 0}};
    for (const auto& s : steps) {
        if (s.seek >= 0) {
            ASSERT_EQ(int32_t(Word(Call(kFileSeek, Words({uint32_t(s.handle), uint32_t(s.seek), 0})), 0)),
                      s.seek);
        }
        ASSERT_EQ(read(s.handle, s.count), s.got) << s.handle << " at " << s.from;
        EXPECT_EQ(0, std::memcmp(block.bytes, pattern.data() + s.from, size_t(s.got))) << s.from;
    }
    auto longer = testsupport::Pattern(6000);
    disc.Write("Data/plain.bin", longer);  // rewritten in place: the open files see it
    EXPECT_EQ(read(h1, 4096), 1000);
    EXPECT_EQ(0, std::memcmp(block.bytes, longer.data() + 5000, 1000));
    EXPECT_EQ(read(h1, 4096), 0);
}

TEST_F(FileServerTest, ShortAndUnterminatedMessagesAreSafe) {
    EXPECT_EQ(int32_t(Word(Call(kFileRead, {1, 0}), 0)), kIopBadHandle);
    std::vector<uint8_t> open = {0, 0, 0, 0, 0, 0, 0, 0, 'D', 'a', 't', 'a'};  // no terminating zero
    EXPECT_EQ(int32_t(Word(Call(kFileOpen, open), 0)), kIopNoSuchFile);
    server.InjectError(kFileOpen, -3);
    EXPECT_EQ(Open("Data/plain.bin"), -3);
    EXPECT_GE(Open("Data/plain.bin"), 1);
}

}  // namespace fileservertest_cpp
}  // namespace
