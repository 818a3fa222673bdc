// The content tools as a user runs them: exit statuses, messages, and what they write under
// hostile input and host faults.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <zlib.h>

#include "RsrcContainer.h"
#include "support/RunTalvo.h"

namespace {
namespace toolcommandtest_cpp {

namespace fs = std::filesystem;
using tools::Bytes;

using testsupport::RunResult;
using testsupport::RunShell;
using testsupport::Tool;

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class ToolCommand : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("talvo-cmd-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    RunResult Rsrc(const std::string& args) { return RunShell(Tool("rsrctool") + " " + args); }
    RunResult Db(const std::string& args) { return RunShell(Tool("dbtool") + " " + args); }
    fs::path dir_;
};

TEST_F(ToolCommand, StandardOptionsAndUsageErrors) {
    for (const char* tool : {"rsrctool", "dbtool"}) {
        SCOPED_TRACE(tool);
        const RunResult help = RunShell(Tool(tool) + " --help");
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("usage"), std::string::npos);
        const RunResult version = RunShell(Tool(tool) + " --version");
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out.rfind(std::string(tool) + " ", 0), 0u) << version.out;
        EXPECT_EQ(RunShell(Tool(tool)).status, 2);
    }
    Put(dir_ / "f", "x");
    EXPECT_EQ(Rsrc("frobnicate a b").status, 2);
    EXPECT_EQ(Rsrc("list").status, 2);
    EXPECT_EQ(Rsrc("build " + Quote(dir_ / "o") + " 7:x=" + Quote(dir_ / "f")).status, 2);
    EXPECT_EQ(Rsrc("build " + Quote(dir_ / "o") + " 0x7:1=" + Quote(dir_ / "f")).status, 2);
    EXPECT_EQ(Rsrc("extract " + Quote(dir_ / "f") + " " + Quote(dir_ / "x") + " --bogus").status, 2);
    EXPECT_EQ(Db(Quote(dir_ / "db") + " 0x10 " + Quote(dir_ / "f")).status, 2);
    EXPECT_EQ(Db(Quote(dir_ / "db") + " 1").status, 2);
}

TEST_F(ToolCommand, BadInputNamesTheFileAndTheReason) {
    fs::create_directories(dir_ / "folder");
    const std::string folder = (dir_ / "folder").string();
    struct Case {
        std::string args;
        bool rsrc;
        std::string named, reason;
    } cases[] = {
        {"list " + Quote(folder), true, folder, "Is a directory"},
        {"list " + Quote(dir_ / "missing"), true, (dir_ / "missing").string(), "No such file"},
        {"build " + Quote(dir_ / "o") + " 7:1=" + Quote(folder), true, folder, "Is a directory"},
        {Quote(dir_ / "db") + " 1 " + Quote(folder), false, folder, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = c.rsrc ? Rsrc(c.args) : Db(c.args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
    }
    EXPECT_FALSE(fs::exists(dir_ / "db.db"));
    EXPECT_FALSE(fs::exists(dir_ / "o"));

    // A text the stream encoding cannot hold is reported with its line, never aborts.
    Put(dir_ / "strings.txt",
        "1\tname\ta\tb\tc\td\te\n2\tlong\t" + std::string(70000, 'L') + "\tb\tc\td\te\n");
    const RunResult longText = Db(Quote(dir_ / "db") + " 1 " + Quote(dir_ / "strings.txt"));
    EXPECT_EQ(longText.status, 1);
    EXPECT_NE(longText.out.find("strings.txt:2:"), std::string::npos) << longText.out;
    EXPECT_FALSE(fs::exists(dir_ / "db.db"));
}

TEST_F(ToolCommand, TooManyUnitsBlameTheStringsFileAndWriteNothing) {
    std::string text;
    for (int unit = 1; unit <= 65535; ++unit) text += std::to_string(unit) + "\tu\ta\tb\tc\td\te\n";
    Put(dir_ / "many.txt", text);
    const RunResult r = Db(Quote(dir_ / "db") + " 5 " + Quote(dir_ / "many.txt"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("many.txt:65535:"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / "db.db"));
    EXPECT_TRUE(fs::is_empty(dir_ / "") || !fs::exists(dir_ / "db.sdu"));

    text.resize(text.rfind("65535\t"));  // 65,534 units fit beside the version
    Put(dir_ / "many.txt", text);
    EXPECT_EQ(Db(Quote(dir_ / "db") + " 5 " + Quote(dir_ / "many.txt")).status, 0);
    EXPECT_TRUE(fs::exists(dir_ / "db.db"));
}

TEST_F(ToolCommand, NumbersAreDecimalAndEveryEntryIsKeptOnExtract) {
    Put(dir_ / "a", "first");
    Put(dir_ / "b", "second");
    ASSERT_EQ(
        Rsrc("build " + Quote(dir_ / "c") + " 010:1=" + Quote(dir_ / "a") + " 10:1=" + Quote(dir_ / "b"))
            .status,
        0);
    tools::RsrcContainerReader reader;
    ASSERT_TRUE(reader.Load((dir_ / "c").string(), nullptr));
    ASSERT_EQ(reader.Entries().size(), 2u);
    EXPECT_EQ(reader.Entries()[0].type, 10);
    EXPECT_EQ(reader.Entries()[1].type, 10);
    ASSERT_EQ(Rsrc("extract " + Quote(dir_ / "c") + " " + Quote(dir_ / "out")).status, 0);
    EXPECT_EQ(Slurp(dir_ / "out" / "10_1_0.bin"), "first");
    EXPECT_EQ(Slurp(dir_ / "out" / "10_1_0-2.bin"), "second");
}

TEST_F(ToolCommand, AFailedBuildKeepsThePreviousFile) {
    Put(dir_ / "small", "small");
    ASSERT_EQ(Rsrc("build " + Quote(dir_ / "c") + " 7:1=" + Quote(dir_ / "small")).status, 0);
    const std::string good = Slurp(dir_ / "c");
    Put(dir_ / "big", std::string(64 * 1024, 'B'));
    // The host refuses files above 16 KB (a full disk, as the tool sees it).
    const RunResult r = RunShell("bash -c \"ulimit -f 32; trap '' XFSZ; exec " + Tool("rsrctool") +
                                 " build " + Quote(dir_ / "c") + " 7:1=" + Quote(dir_ / "big") + "\"");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find((dir_ / "c").string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("File too large"), std::string::npos) << r.out;
    EXPECT_EQ(Slurp(dir_ / "c"), good);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3u);  // small, big, c: no half-written leftovers
}

TEST_F(ToolCommand, WhatTheFormatCannotHoldIsRefused) {
    struct Plan {
        std::vector<uint64_t> sizes;
        bool fits;
    } plans[] = {
        {{100, 200}, true},
        {{0xFFFFFFFFull - 16}, false},
        {{0xFFFFFFFFull - 16 - 14 - 7}, true},
        {{3ull << 30, 3ull << 30}, false},
        {{5ull << 30}, false},
        {std::vector<uint64_t>(65536, 1), false},
    };
    for (const Plan& p : plans) {
        std::vector<uint32_t> offsets;
        uint32_t dir = 0;
        EXPECT_EQ(tools::PlanContainer(p.sizes, &offsets, &dir, nullptr), p.fits) << p.sizes.size();
        if (p.fits) {
            EXPECT_EQ(offsets.size(), p.sizes.size());
        }
    }
    // Two sparse 2.5 GiB inputs: refused before they are read.
    for (const char* name : {"h1", "h2"}) {
        Put(dir_ / name, "");
        fs::resize_file(dir_ / name, 5ull << 29);
    }
    const RunResult r =
        Rsrc("build " + Quote(dir_ / "c") + " 7:1=" + Quote(dir_ / "h1") + " 7:2=" + Quote(dir_ / "h2"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("4 GiB"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / "c"));
}

// A container whose one small stored resource inflates to `plain` zero bytes, listed by `entries`
// directory entries that all point at it.
Bytes Bomb(uint64_t plain, uint16_t entries) {
    z_stream zs{};
    deflateInit(&zs, 9);
    Bytes zeros(1 << 20, 0), stream;
    uint8_t out[65536];
    for (uint64_t done = 0; done <= plain;) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(zeros.size(), plain - done));
        zs.next_in = zeros.data();
        zs.avail_in = static_cast<uInt>(step);
        done += step;
        const bool last = done == plain;
        do {
            zs.next_out = out;
            zs.avail_out = sizeof out;
            deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            stream.insert(stream.end(), out, out + (sizeof out - zs.avail_out));
        } while (zs.avail_out == 0);
        if (last) break;
    }
    deflateEnd(&zs);
    Bytes c = tools::BuildContainer({{7, 1, 0, stream, false, false}});
    if (entries > 1) {
        // Copy the one directory entry: every copy names the same bytes.
        const size_t dirOffset = c[6] | c[7] << 8 | c[8] << 16 | size_t(c[9]) << 24;
        const Bytes entry(c.begin() + static_cast<long>(dirOffset),
                          c.begin() + static_cast<long>(dirOffset) + 14);
        for (uint16_t i = 1; i < entries; ++i) c.insert(c.end(), entry.begin(), entry.end());
        c[10] = static_cast<uint8_t>(entries);
        c[11] = static_cast<uint8_t>(entries >> 8);
    }
    return c;
}

TEST_F(ToolCommand, InflationAndExtractionAreBounded) {
    const Bytes bomb = Bomb(600ull << 20, 1);
    Put(dir_ / "bomb", std::string(bomb.begin(), bomb.end()));
    const RunResult list = Rsrc("list " + Quote(dir_ / "bomb"));
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find(std::to_string(600ull << 20) + " bytes inflated"), std::string::npos) << list.out;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 200 * 1024) << "kB at most, of a listing that inflates 600 MB";

    const RunResult extract =
        Rsrc("extract " + Quote(dir_ / "bomb") + " " + Quote(dir_ / "out") + " -z --max-bytes 1000000");
    EXPECT_EQ(extract.status, 1);
    EXPECT_NE(extract.out.find("--max-bytes"), std::string::npos) << extract.out;
    EXPECT_TRUE(!fs::exists(dir_ / "out") || fs::is_empty(dir_ / "out"));

    // 2,000 entries over the same bytes: reported by list, refused by extract.
    const Bytes overlapping = Bomb(1 << 20, 2000);
    Put(dir_ / "overlap", std::string(overlapping.begin(), overlapping.end()));
    const RunResult listed = Rsrc("list " + Quote(dir_ / "overlap"));
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.out.find("resources 0 and 1 overlap"), std::string::npos);
    const RunResult refused = Rsrc("extract " + Quote(dir_ / "overlap") + " " + Quote(dir_ / "out2") + " -z");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("overlap"), std::string::npos) << refused.out;
    EXPECT_TRUE(!fs::exists(dir_ / "out2") || fs::is_empty(dir_ / "out2"));
}

TEST_F(ToolCommand, ExtractNeverWritesThroughASymbolicLink) {
    Put(dir_ / "a", "payload");
    ASSERT_EQ(Rsrc("build " + Quote(dir_ / "c") + " 7:1=" + Quote(dir_ / "a")).status, 0);
    fs::create_directories(dir_ / "out");
    Put(dir_ / "victim", "keep me");
    fs::create_symlink(dir_ / "victim", dir_ / "out" / "7_1_0.bin");
    const RunResult r = Rsrc("extract " + Quote(dir_ / "c") + " " + Quote(dir_ / "out"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("symbolic link"), std::string::npos) << r.out;
    EXPECT_EQ(Slurp(dir_ / "victim"), "keep me");
}

}  // namespace toolcommandtest_cpp
}  // namespace
