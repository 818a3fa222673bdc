// A GS dump of a drawn frame replays through tools/gsreplay to the same picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "ConsoleSdk/Gs/GsRegisters.h"
#include "tests/ConsoleSdk/Gs/GsTestSupport.h"

using namespace gstest;
using namespace sdk::hw;

namespace {
namespace gsdumptest_cpp {

TEST(GsDumpTest, ReplayedDumpGivesTheSamePictures) {
    std::string tool = std::string(TALVO_BINARY_DIR) + "/tools/gsreplay";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "gsreplay is not built";
    sdk::KernelBoot();
    SetThreaded(false);
    Reset();
    std::filesystem::path dump =
        std::filesystem::temp_directory_path() / ("talvo-gs-" + std::to_string(getpid()) + ".dump");
    Chain chain;
    // Some state before the dump starts: it must be in the dump's starting state.
    chain.Ad({{FRAME_1, Frame(0, 10, PSMCT32)},
              {SCISSOR_1, Scissor(0, 639, 0, 447)},
              {TEST_1, TestReg(false, 1, 0, 0, false, false, false, 1)},
              {PRMODECONT, 1}});
    chain.Send();
    Write64(GS_DISPFB1, Dispfb(0, 10, PSMCT32, 0, 0));
    Write64(GS_DISPLAY1, Display(640, 50, 3, 0, 2559, 447));
    ASSERT_TRUE(StartDump(dump.string()));
    Write64(GS_PMODE, Pmode(true, false, true, false, false, 255));
    std::vector<uint64_t> hashes;
    for (int frame = 0; frame < 3; ++frame) {
        chain.Ad({{PRIM, Prim(kTriangle, true)},
                  {RGBAQ, Rgbaq(255, 0, 0, 128)},
                  {XYZ2, Xyz(10 + frame * 50, 10)},
                  {RGBAQ, Rgbaq(0, 255, 0, 128)},
                  {XYZ2, Xyz(300, 40 + frame * 30)},
                  {RGBAQ, Rgbaq(0, 0, 255, 128)},
                  {XYZ2, Xyz(40, 400)}});
        chain.Send();
        StepVblank();
        hashes.push_back(HashPicture(ReadDisplay()));
    }
    StopDump();
    Reset();  // the replay must not lean on what this process still holds
    FILE* p = popen((tool + " " + dump.string()).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[128];
    std::vector<uint64_t> replayed;
    while (std::fgets(line, sizeof line, p)) {
        unsigned n;
        unsigned long long h;
        if (std::sscanf(line, "frame %u %llx", &n, &h) == 2) replayed.push_back(h);
    }
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(replayed, hashes);
    std::filesystem::remove(dump);
}

TEST(GsDumpTest, ReplayRefusesWhatIsNotADump) {
    std::string tool = std::string(TALVO_BINARY_DIR) + "/tools/gsreplay";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "gsreplay is not built";
    std::filesystem::path bad =
        std::filesystem::temp_directory_path() / ("talvo-gs-bad-" + std::to_string(getpid()));
    FILE* f = std::fopen(bad.c_str(), "wb");
    std::fputs("GSDUMP01 but short", f);
    std::fclose(f);
    int status = std::system((tool + " " + bad.string() + " 2>/dev/null").c_str());
    EXPECT_NE(status, 0);
    std::filesystem::remove(bad);
}

}  // namespace gsdumptest_cpp
}  // namespace
