#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ConsoleSdk/MemCard/MemCard.h"
#include "Include/MemCardFileIO_PSX2.h"
#include "RsrcContainer.h"
#include "Shared/DataResource.h"
#include "Include/RsrcFile.h"
#include "Shared/TextScramble.h"
#include "support/IopTestSupport.h"

namespace {
namespace rsrctooltest_cpp {

namespace fs = std::filesystem;
using tools::Bytes;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

class RsrcTool : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("talvo-tool-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "card0" / "D");
        sdk::SetMemCardRoot(dir_.string());
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(RsrcTool, ToolContainerIsReadByTheProgramsContainer) {
    std::string big(20000, 'a');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * i) % 23);
    std::vector<tools::RsrcInput> in(3);
    in[0] = {1024, 8192, 0, B("Hello, world"), false, true};
    in[1] = {7, 3, 2, B(big), true, false};
    in[2] = {7, 1, 0, B("xyz"), false, false};
    std::string error;
    ASSERT_TRUE(tools::WriteContainer((dir_ / "card0" / "D" / "front.qrc").string(), in, &error)) << error;

    RsrcMemoryCardFile c("D/front.qrc");
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.SortDirectory(), 0);
    EXPECT_EQ(c.ResourceId(0), 1);  // sorted by id
    ASSERT_EQ(c.OpenResource(1024, 8192, 0), 0);
    char text[32] = {};
    unsigned int n = sizeof(text);
    EXPECT_EQ(c.ReadData(text, &n), -9);
    ASSERT_EQ(n, 12u);
    EXPECT_NE(std::string(text, n), "Hello, world");  // stored scrambled
    ScrambleTextBytes(reinterpret_cast<unsigned char*>(text), n);
    EXPECT_EQ(std::string(text, n), "Hello, world");
    ASSERT_EQ(c.CloseResource(), 0);
    ASSERT_EQ(c.SetCompression(1), 0);
    ASSERT_EQ(c.OpenResource(7, 3, 0xFFFF), 0);
    std::string back(big.size(), '\0');
    n = static_cast<unsigned int>(back.size());
    ASSERT_EQ(c.ReadData(back.data(), &n), 0);
    EXPECT_EQ(back, big);
    EXPECT_EQ(c.Close(), 0);
}

TEST_F(RsrcTool, ToolContainerIsReadFromTheDiscByRsrcFile) {
    testsupport::TempDisc disc;
    const tools::Bytes bytes = tools::BuildContainer(
        {{1026, 0, 0, {31, 1, 0, 0}, false, false}, {32, 0, 0, B(std::string(70000, 'k')), true, false}});
    disc.Write("LEVELS/L1.LVL", bytes);
    testsupport::BootIop(disc.Root());
    {
        RsrcFile c("cdrom0:\\LEVELS\\L1.LVL;1");
        ASSERT_EQ(c.Open(), 0);
        EXPECT_STREQ(c.FileName(), "L1.LVL;1");
        DataResource version(eDataResourceRead, &c, 1026, 0, false);
        ASSERT_TRUE(version.IsValid());
        int v = 0;
        ASSERT_EQ(version.Read(&v), 0);
        EXPECT_EQ(v, 287);
        DataResource missing(eDataResourceRead, &c, 1, 0, false);
        EXPECT_EQ(missing.GetErrorCode(), -4);
        ASSERT_EQ(c.SetCompression(1), 0);
        ASSERT_EQ(c.OpenResource(32, 0, 0xFFFF), 0);
        std::string back(70000, '\0');
        unsigned int n = 70000;
        ASSERT_EQ(c.ReadData(back.data(), &n), 0);
        EXPECT_EQ(back, std::string(70000, 'k'));
        EXPECT_EQ(c.Close(), 0);
    }
    sdk::iop::Shutdown();
}

TEST_F(RsrcTool, ProgramsContainerAndSaveAreReadByTheTool) {
    {
        RsrcMemoryCardFile c("D/game.qsg");
        ASSERT_EQ(c.Create(), 0);
        DataResource s(eDataResourceWrite);
        s.SetRsrcFile(&c);
        ASSERT_EQ(s.CreateResource(0, 0), 0);
        ASSERT_EQ(s.Write("saved level"), 0);
        ASSERT_EQ(s.CloseResource(), 0);
        ASSERT_EQ(s.Close(), 0);
    }
    tools::RsrcContainerReader r;
    std::string error;
    ASSERT_TRUE(r.Load((dir_ / "card0" / "D" / "game.qsg").string(), &error)) << error;
    ASSERT_EQ(r.Entries().size(), 1u);
    Bytes plain;
    ASSERT_TRUE(tools::Inflate(r.Raw(0), &plain));
    EXPECT_EQ(plain, (Bytes{11, 0, 's', 'a', 'v', 'e', 'd', ' ', 'l', 'e', 'v', 'e', 'l'}));
}

TEST_F(RsrcTool, ReaderRefusesLyingFiles) {
    Bytes good = tools::BuildContainer({{1, 1, 0, B("abcd"), false, false}});
    tools::RsrcContainerReader r;
    std::string error;
    ASSERT_TRUE(r.Parse(good, &error));
    struct Case {
        size_t at;
        uint8_t value;
    };
    for (Case k :
         {Case{0, 'X'}, Case{5, 2}, Case{6, 0xF0}, Case{10, 9}, Case{24 + 6, 0xFF}, Case{24 + 10, 0x40}}) {
        Bytes bad = good;
        bad[k.at] = k.value;
        EXPECT_FALSE(r.Parse(bad, &error)) << k.at;
    }
    Bytes cut(good.begin(), good.end() - 3);
    EXPECT_FALSE(r.Parse(cut, &error));
}

TEST_F(RsrcTool, CommandLineBuildsListsAndExtracts) {
    const fs::path tool = fs::path(TALVO_BINARY_DIR) / "tools" / "rsrctool";
    ASSERT_TRUE(fs::exists(tool));
    std::ofstream(dir_ / "a.txt") << "plain text resource";
    std::ofstream(dir_ / "b.txt") << "Front-end text";
    const fs::path out = dir_ / "built.rsc";
    const std::string build = tool.string() + " build " + out.string() + " 5:2=" + (dir_ / "a.txt").string() +
                              " -z 5:1:3=" + (dir_ / "a.txt").string() +
                              " +z -t 1024:9=" + (dir_ / "b.txt").string();
    ASSERT_EQ(std::system(build.c_str()), 0);
    ASSERT_EQ(
        std::system((tool.string() + " list " + out.string() + " > " + (dir_ / "list.txt").string()).c_str()),
        0);
    std::ifstream list(dir_ / "list.txt");
    const std::string listed((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    EXPECT_NE(listed.find("3 resources"), std::string::npos) << listed;
    EXPECT_NE(listed.find("19 bytes inflated"), std::string::npos) << listed;
    ASSERT_EQ(std::system(
                  (tool.string() + " extract " + out.string() + " " + (dir_ / "x").string() + " -t").c_str()),
              0);
    std::ifstream text(dir_ / "x" / "1024_9_0.bin", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>()),
              "Front-end text");
    std::ifstream packed(dir_ / "x" / "5_1_3.bin", std::ios::binary);
    Bytes z((std::istreambuf_iterator<char>(packed)), std::istreambuf_iterator<char>()), plain;
    ASSERT_TRUE(tools::Inflate(z, &plain));
    EXPECT_EQ(plain, B("plain text resource"));
    EXPECT_NE(std::system((tool.string() + " list " + (dir_ / "a.txt").string() + " 2>/dev/null").c_str()),
              0);
}

}  // namespace rsrctooltest_cpp
}  // namespace
