// The display merge of the two read circuits, the vertical blank, and headless frames.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ConsoleSdk/Gs/GsRegisters.h"
#include "ConsoleSdk/Host/FrameFiles.h"
#include "ConsoleSdk/Host/Png.h"
#include "support/PngRead.h"
#include "ConsoleSdk/Intc/Intc.h"
#include "ConsoleSdk/KernelHost.h"
#include "tests/ConsoleSdk/Gs/GsTestSupport.h"

using namespace gstest;
using namespace sdk::hw;

namespace {
namespace gsdisplaytest_cpp {

// Buffer 0 at page 0 and buffer 1 at page 70, both 640x448 CT32.
constexpr uint64_t kDisplay = Display(640, 50, 3, 0, 2559, 447);

class GsDisplayTest : public testing::Test {
protected:
    void SetUp() override {
        sdk::KernelBoot();
        SetThreaded(false);
        Reset();
        Fill(0, 0xFF0000C8u);   // buffer 0: red 200
        Fill(70, 0xFF640000u);  // buffer 1: blue 100
        Write64(GS_DISPFB1, Dispfb(0, 10, PSMCT32, 0, 0));
        Write64(GS_DISPLAY1, kDisplay);
        Write64(GS_DISPFB2, Dispfb(70, 10, PSMCT32, 0, 0));
        Write64(GS_DISPLAY2, kDisplay);
        Write64(GS_BGCOLOR, BgColor(0, 50, 0));
        Write64(GS_SMODE2, 1);  // interlaced, field mode
    }
    void Fill(uint32_t fbp, uint32_t rgba) {
        std::vector<uint32_t> px(640 * 448, rgba);
        WritePixels(fbp * 32, 10, PSMCT32, 0, 0, 640, 448, px.data());
    }
    uint32_t Shown(int x, int y) { return ReadDisplay()[size_t(y) * 640 + size_t(x)]; }
};

TEST_F(GsDisplayTest, TwoCircuitMergeWithAlp) {
    struct Case {
        const char* name;
        uint64_t pmode;
        uint32_t expect;
    } cases[] = {
        {"circuit 1 alone, ALP 255", Pmode(true, false, true, false, false, 255), 0xFF0000C8u},
        {"circuit 2 alone", Pmode(false, true, true, false, false, 0), 0xFF640000u},
        {"half and half", Pmode(true, true, true, false, false, 0x80), 0xFF320064u},
        {"over the background", Pmode(true, true, true, false, true, 0x80), 0xFF001964u},
        {"pixel alpha 0x80 is opaque", Pmode(true, true, false, false, false, 0), 0xFF0000C8u},
        {"nothing on: background", Pmode(false, false, true, false, false, 0), 0xFF003200u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pmode == Pmode(true, true, false, false, false, 0)) Fill(0, 0x800000C8u);
        Write64(GS_PMODE, c.pmode);
        uint32_t got = Shown(320, 200);
        for (int sh = 0; sh < 24; sh += 8)
            EXPECT_NEAR(int((got >> sh) & 255), int((c.expect >> sh) & 255), 1) << std::hex << got;
    }
}

TEST_F(GsDisplayTest, DisplayOffsetsAndTheLowerLineOfCircuit2) {
    // Buffer 0 gets a white row at y = 10; circuit 2 reads one line lower (DBY 1), as the
    // renderer's flicker filter does, so the merged picture shows the row at 9 and 10 half-bright.
    std::vector<uint32_t> row(640, 0xFFFFFFFFu);
    WritePixels(0, 10, PSMCT32, 0, 10, 640, 1, row.data());
    Fill(70, 0xFF000000u);
    std::vector<uint32_t> black(640 * 448, 0xFF000000u);
    black.assign(640 * 448, 0xFF000000u);
    WritePixels(0, 10, PSMCT32, 0, 0, 640, 10, black.data());
    WritePixels(0, 10, PSMCT32, 0, 11, 640, 437, black.data());
    Write64(GS_DISPFB2, Dispfb(0, 10, PSMCT32, 0, 1));
    Write64(GS_PMODE, Pmode(true, true, true, false, false, 0x80));
    EXPECT_NEAR(int(Shown(5, 10) & 255), 128, 2);
    EXPECT_NEAR(int(Shown(5, 9) & 255), 127, 2);
    EXPECT_EQ(Shown(5, 11) & 0xFFFFFF, 0u);
    // DX moved right by 4 pixels (16 clocks at MAGH 3): the picture's left edge shows background.
    Write64(GS_PMODE, Pmode(true, false, true, false, true, 255));
    Write64(GS_DISPLAY1, Display(656, 50, 3, 0, 2559, 447));
    EXPECT_EQ(Shown(2, 10) & 0xFFFFFF, 0x003200u);
    EXPECT_EQ(Shown(6, 10) & 0xFFFFFF, 0xFFFFFFu);
}

// Every nth row of the merge is the whole merge's row, from row 0 to the last whole step.
TEST_F(GsDisplayTest, EveryNthRowIsTheWholePicturesRow) {
    std::vector<uint32_t> px(640 * 448);
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    WritePixels(0, 10, PSMCT32, 0, 0, 640, 448, px.data());
    Write64(GS_PMODE, Pmode(true, true, true, false, false, 0x80));
    Write64(GS_DISPLAY1, Display(656, 52, 3, 0, 2559, 447));  // moved: background at the edges
    const std::vector<uint32_t> whole = ReadDisplay();
    for (int step : {1, 32, 100, 447, 448, 1000}) {
        SCOPED_TRACE(step);
        const std::vector<uint32_t> rows = ReadDisplayRows(step);
        const size_t count = size_t(447 / step + 1);
        ASSERT_EQ(rows.size(), count * 640);
        for (size_t r = 0; r < count; ++r)
            ASSERT_TRUE(std::equal(rows.begin() + long(r * 640), rows.begin() + long(r * 640 + 640),
                                   whole.begin() + long(r * size_t(step) * 640)))
                << "row " << r * size_t(step);
    }
}

// The fuzz target's bound on each primitive: its first rows from its top (or from the scissor's,
// when it starts above it) are drawn as without it, the rest not at all, in one band or several.
TEST_F(GsDisplayTest, EachPrimitiveDrawsItsFirstRowsUnderARowLimit) {
    for (int bands : {1, 3}) {
        SCOPED_TRACE(bands);
        SetRasterThreads(bands);
        Fill(0, 0xFF000000u);
        SetRowsPerPrimitive(8);
        Chain chain;
        chain.Ad({{FRAME_1, Frame(0, 10, PSMCT32)},
                  {SCISSOR_1, Scissor(0, 639, 30, 447)},
                  {TEST_1, TestReg(false, 1, 0, 0, false, false, false, 1)},
                  {PRMODECONT, 1},
                  {PRIM, Prim(kSprite)},
                  {RGBAQ, Rgbaq(255, 255, 255, 128)},
                  {XYZ2, Xyz(10, 100)},
                  {XYZ2, Xyz(110, 200)},
                  {XYZ2, Xyz(200, 0)},  // from above the scissor: its rows from 30
                  {XYZ2, Xyz(300, 300)},
                  {PRIM, Prim(kTriangle)},
                  {XYZ2, Xyz(400, 120)},
                  {XYZ2, Xyz(600, 300)},
                  {XYZ2, Xyz(420, 400)}});
        chain.Send();
        Sync();
        auto lit = [](int x, int y) { return ReadPixel(0, 10, PSMCT32, x, y) != 0xFF000000u; };
        EXPECT_TRUE(lit(50, 100) && lit(50, 107));
        EXPECT_FALSE(lit(50, 108) || lit(50, 150));
        EXPECT_TRUE(lit(250, 30) && lit(250, 37));
        EXPECT_FALSE(lit(250, 38) || lit(250, 29));
        EXPECT_TRUE(lit(404, 126));
        EXPECT_FALSE(lit(404, 130) || lit(450, 200));
        SetRowsPerPrimitive(0);
        chain.Ad({{PRIM, Prim(kSprite)},
                  {XYZ2, Xyz(10, 100)},
                  {XYZ2, Xyz(110, 200)},
                  {PRIM, Prim(kTriangle)},
                  {XYZ2, Xyz(400, 120)},
                  {XYZ2, Xyz(600, 300)},
                  {XYZ2, Xyz(420, 400)}});
        chain.Send();
        Sync();
        EXPECT_TRUE(lit(50, 150) && lit(50, 199) && lit(404, 130) && lit(450, 200)) << "without the limit";
    }
    SetRasterThreads(1);
}

// Interlaced field mode weaves the whole buffer; frame mode and progressive output show each
// buffer line on two picture lines; MAGV and MAGH stretch the buffer.
TEST_F(GsDisplayTest, FieldFrameAndProgressiveModes) {
    std::vector<uint32_t> px(640 * 448);
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x)
            px[size_t(y * 640 + x)] =
                0x80000000u | uint32_t(y & 255) | uint32_t(y >> 8) << 8 | uint32_t(x & 255) << 16;
    WritePixels(0, 10, PSMCT32, 0, 0, 640, 448, px.data());
    Write64(GS_PMODE, Pmode(true, false, true, false, false, 255));
    struct Case {
        const char* name;
        uint64_t smode2, display;
        int x, y, bx, by;  // picture pixel and the buffer pixel it shows
    } cases[] = {
        {"field mode", 1, Display(640, 50, 3, 0, 2559, 447), 7, 301, 7, 301},
        {"frame mode", 3, Display(640, 50, 3, 0, 2559, 447), 7, 301, 7, 150},
        {"frame mode, last line", 3, Display(640, 50, 3, 0, 2559, 447), 7, 447, 7, 223},
        {"progressive", 0, Display(640, 25, 3, 0, 2559, 223), 9, 301, 9, 150},
        {"progressive, 10 lines lower", 0, Display(640, 35, 3, 0, 2559, 223), 9, 301, 9, 140},
        {"field mode, MAGV 2", 1, Display(640, 50, 3, 1, 2559, 447), 7, 301, 7, 150},
        {"field mode, 320 wide", 1, Display(640, 50, 7, 0, 2559, 447), 201, 33, 100, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write64(GS_SMODE2, c.smode2);
        Write64(GS_DISPLAY1, c.display);
        EXPECT_EQ(Shown(c.x, c.y), px[size_t(c.by * 640 + c.bx)] | 0xFF000000u);
    }
    // Progressive with the picture 10 lines lower: its first 20 picture lines are background.
    Write64(GS_SMODE2, 0);
    Write64(GS_DISPLAY1, Display(640, 35, 3, 0, 2559, 223));
    EXPECT_EQ(Shown(9, 20), px[9] | 0xFF000000u);
    EXPECT_EQ(Shown(9, 19) & 0xFFFFFF, 0x003200u);
}

std::atomic<int64_t> g_fakeNow{0};
int64_t FakeNow() { return g_fakeNow.load(); }

// Waits (in real time, generously) until the clock thread has counted `n` fields.
bool WaitForVblanks(uint64_t n) {
    auto give = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (VblankCount() < n)
        if (std::chrono::steady_clock::now() > give)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    return true;
}

TEST_F(GsDisplayTest, VerticalBlankRateAndInterrupts) {
    static std::atomic<int> starts{0}, ends{0};
    starts = 0, ends = 0;
    int a = AddIntcHandler(
        sdk::intc::kCauseVblankStart, [](int) { return ++starts, 0; }, 0);
    int b = AddIntcHandler(
        sdk::intc::kCauseVblankEnd, [](int) { return ++ends, 0; }, 0);
    EnableIntc(sdk::intc::kCauseVblankStart);
    EnableIntc(sdk::intc::kCauseVblankEnd);

    // Ten seconds of an injected clock, advanced a millisecond at a time: exactly the fields of
    // 59.94 Hz, however loaded the host is.
    g_fakeNow = 0;
    SetVblankTimeSource(&FakeNow);
    EIntr();  // whatever an earlier test left pending is taken now, not counted below
    const int starts0 = starts.load(), ends0 = ends.load();
    const uint64_t before = VblankCount();
    StartVblankClock();
    constexpr int64_t kMs = 1000000, kField = 16683333;
    for (int64_t t = kMs; t <= 10000 * kMs; t += kMs) {
        g_fakeNow = t;
        ASSERT_TRUE(WaitForVblanks(before + uint64_t(t / kField))) << "at " << t / kMs << " ms";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    StopVblankClock();
    SetVblankTimeSource(nullptr);
    const uint64_t fields = VblankCount() - before;
    EXPECT_EQ(fields, 599u);  // 10 s at 60000/1001 Hz
    // The handlers ran as interrupts (nothing held the CPU, so the clock thread ran them).
    EIntr();
    EXPECT_EQ(uint64_t(starts.load() - starts0), fields);
    EXPECT_EQ(uint64_t(ends.load() - ends0), fields);

    // The host's clock drives it by default and never runs fast.
    const uint64_t real = VblankCount();
    auto t0 = std::chrono::steady_clock::now();
    StartVblankClock();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    StopVblankClock();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(VblankCount() - real, 1u);
    EXPECT_LE(double(VblankCount() - real), seconds * 59.94 + 1.0);

    // FIELD follows the vertical blank count.
    for (int i = 0; i < 2; ++i) {
        StepVblank();
        bool odd = VblankCount() & 1;
        EXPECT_EQ((Read64(GS_CSR) & kCsrField) != 0, odd);
    }
    DisableIntc(sdk::intc::kCauseVblankStart);
    DisableIntc(sdk::intc::kCauseVblankEnd);
    RemoveIntcHandler(sdk::intc::kCauseVblankStart, a);
    RemoveIntcHandler(sdk::intc::kCauseVblankEnd, b);
}

// A frame file per flip, numbered by flip, every Nth one written: blanks that show the same buffer
// again add nothing.
TEST_F(GsDisplayTest, HeadlessFramesGoToAFolderOnePerFlipEveryNth) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("talvo-frames-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    Write64(GS_PMODE, Pmode(true, false, true, false, false, 255));
    sdk::host::FrameFiles files;
    ASSERT_TRUE(files.Configure(dir.string(), 2));
    StepVblank();  // nothing flipped since the files began
    EXPECT_FALSE(files.Present());
    for (int i = 0; i < 5; ++i) {
        Write64(GS_DISPFB1, Dispfb(i % 2 ? 0 : 70, 10, PSMCT32, 0, 0));  // a flip
        StepVblank();
        StepVblank();
        files.Present();
    }
    EXPECT_EQ(files.FramesSeen(), 5u);
    EXPECT_EQ(files.FilesWritten(), 3u);  // frames 1, 3 and 5
    ASSERT_TRUE(std::filesystem::exists(dir / "frame-000005.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "frame-000002.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "frame-000006.png"));
    int w, h;
    std::vector<uint32_t> px = testsupport::ReadPng((dir / "frame-000005.png").string(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 448);
    EXPECT_EQ(HashPicture(px), HashPicture(ReadDisplay()));
    files.Close();
    std::filesystem::remove_all(dir);
    // A folder that cannot be made is refused with the reason, before any frame.
    std::string error;
    EXPECT_FALSE(files.Configure("/proc/no-such-folder/frames", 1, &error));
    EXPECT_NE(error.find("cannot write frames into '/proc/no-such-folder/frames'"), std::string::npos)
        << error;
}

// The run's last flip is written even when the blank that takes its picture comes late, as it
// does on a loaded machine: closing the frame files waits for it.
TEST_F(GsDisplayTest, TheLastFrameIsWrittenWhenTheBlankComesLate) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("talvo-late-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    Write64(GS_PMODE, Pmode(true, false, true, false, false, 255));
    g_fakeNow = 0;
    SetVblankTimeSource(&FakeNow);
    StartVblankClock();
    sdk::host::FrameFiles files;
    ASSERT_TRUE(files.Configure(dir.string(), 1));
    Write64(GS_DISPFB1, Dispfb(70, 10, PSMCT32, 0, 0));  // the last flip
    // The next field is a second away.
    std::thread late([] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        g_fakeNow = 20000000;
    });
    files.Close();
    late.join();
    StopVblankClock();
    SetVblankTimeSource(nullptr);
    EXPECT_EQ(files.FilesWritten(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir / "frame-000001.png"));
    std::filesystem::remove_all(dir);
}

// A flip writes both circuits' buffer registers. A blank that comes between the two writes, as
// one can when the host keeps the program off the processor, makes no frame of its own: the frame
// files get one picture, of the whole flip.
TEST_F(GsDisplayTest, ABlankInTheMiddleOfAFlipMakesNoFrameOfItsOwn) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("talvo-midflip-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    Write64(GS_PMODE, Pmode(true, true, false, false, false, 128));  // both circuits shown, blended
    Write64(GS_DISPFB2, Dispfb(0, 10, PSMCT32, 0, 0));               // both on buffer 0
    g_fakeNow = 0;
    SetVblankTimeSource(&FakeNow);
    StartVblankClock();
    sdk::host::FrameFiles files;
    ASSERT_TRUE(files.Configure(dir.string(), 1));
    static bool s_bBlankCame;
    s_bBlankCame = false;
    sdk::RunOnConsoleThread(
        [](void*) {
            // No kernel call between the two writes: the program keeps the processor throughout.
            Write64(GS_DISPFB2, Dispfb(70, 10, PSMCT32, 0, 0));
            const uint64_t before = VblankCount();
            g_fakeNow = 20000000;
            s_bBlankCame = WaitForVblanks(before + 1);
            Write64(GS_DISPFB1, Dispfb(70, 10, PSMCT32, 0, 0));
            return 0;
        },
        nullptr);
    EXPECT_TRUE(s_bBlankCame);
    g_fakeNow = 40000000;
    files.Close();
    StopVblankClock();
    SetVblankTimeSource(nullptr);
    EXPECT_EQ(files.FilesWritten(), 1u);
    int w = 0, h = 0;
    std::vector<uint32_t> px = testsupport::ReadPng((dir / "frame-000001.png").string(), &w, &h);
    EXPECT_EQ(HashPicture(px), HashPicture(ReadDisplay())) << "the picture shows the whole flip";
    std::filesystem::remove_all(dir);
}

}  // namespace gsdisplaytest_cpp
}  // namespace

namespace {
namespace gsdisplaytest_cpp {

// A frame file is written beside its name under a temporary of its own: a link planted at the
// name a fixed temporary would have is neither followed nor left changed.
TEST(FrameFileWrite, NeverWritesThroughALinkBesideTheFrame) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("talvo-png-link-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "victim") << "keep me";
    fs::create_symlink(dir / "victim", dir / "frame-000001.png.part");
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    std::string error;
    ASSERT_TRUE(sdk::host::WritePng((dir / "frame-000001.png").string(), pixels, 2, 2, &error)) << error;
    std::ifstream in(dir / "victim");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
    int w = 0, h = 0;
    EXPECT_EQ(testsupport::ReadPng((dir / "frame-000001.png").string(), &w, &h).size(), 4u);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 3u) << "the frame, the victim and the planted link; no temporary left";
    fs::remove_all(dir);
}

}  // namespace gsdisplaytest_cpp
}  // namespace
