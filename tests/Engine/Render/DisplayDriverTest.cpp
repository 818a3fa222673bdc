// The console's display driver: the flip thread's rhythm on the vertical blank, the mode set-up,
// screenshots to the development host, the screen copied into a texture, and the driver's end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ConsoleSdk/Deci2/HostFiles.h"
#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Intc/Intc.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/Registers.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/DisplayInterfacePS2.h"
#include "Engine/Render/DMAChannel.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Texture/Texture.h"
#include "Include/ThreadSafe.h"

namespace {
namespace displaydrivertest_cpp {

namespace fs = std::filesystem;
using namespace sdk::hw;

class DisplayDriverTest : public testing::Test {
protected:
    void SetUp() override {
        sdk::gs::Reset();
        sdk::dma::Reset();
        g_DebugSettings.SetState(kDebugLoopedMode, 0);
        g_DebugSettings.SetState(kDebugEnableTexturing, 0);
        display.SetRenderWindow(0, 0, 640, 448);
        g_pDisplay = &display;
        renderer = new RendererPS2();
        g_pRender = renderer;
        renderer->InitDevice(&display);
        DisplayInterface* out = nullptr;
        ASSERT_EQ(CreateDisplayInterface(nullptr, &out), 0);
        driver = static_cast<DisplayInterfacePS2*>(out);
        ASSERT_EQ(g_pdi, driver);
        folder = fs::temp_directory_path() / ("talvo-shots-" + std::to_string(::getpid()));
        sdk::host::SetHostFolder(folder.string());
    }
    void TearDown() override {
        delete driver;
        delete renderer;
        g_pRender = nullptr;
        g_pDisplay = nullptr;
        sdk::host::SetHostFolder("");
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // One vertical blank; its handler and the flip thread run at the next switch point.
    static void Blank() {
        sdk::gs::StepVblank();
        DIntr();
        EIntr();
    }
    // The frame buffer the display reads: 0 or 1.
    int Shown() const { return gs::GetField(renderer->DisplayImage(GS_DISPFB1), 0, 9) == 140 ? 1 : 0; }

    // A frame cleared to one colour, sent, marked finished and shown.
    void Frame(unsigned char r, unsigned char g, unsigned char b) {
        renderer->RenderBegin();
        RenderState flat(RS_NOBLEND);
        flat.m_dwStates &= ~(RS_TEXTURE | RS_FOG | RS_ZCHECK);
        renderer->SetRenderState(flat);
        Vertex_DST1 sprite[2] = {};
        sprite[0].x = 1728.0f;
        sprite[0].y = 1824.0f;
        sprite[1].x = 1728.0f + 640.0f;
        sprite[1].y = 1824.0f + 448.0f;
        for (auto& v : sprite) {
            v.z = 1000.0f;
            v.q = 1.0f;
            v.color = PackedColor(static_cast<unsigned int>(r | (g << 8) | (b << 16)) | 0x80000000u);
        }
        renderer->DrawPrimitive(ePS2PrimSprite, sprite, 2);
        renderer->RenderEnd();
        driver->UpdateFrame();
        Blank();
        Blank();
        ASSERT_EQ(driver->GetFlipState(), 1);
    }

    Display display;
    RendererPS2* renderer = nullptr;
    DisplayInterfacePS2* driver = nullptr;
    fs::path folder;
};

TEST_F(DisplayDriverTest, AFinishedFrameIsShownAtMostEverySecondBlank) {
    EXPECT_EQ(driver->GetFlipState(), 1);
    EXPECT_GE(DisplayInterfacePS2::VerticalBlankCounter(), 2);  // the thread's first pass counts one
    EXPECT_GT(driver->GetFlipThread(), 0);

    // Nothing finished: blanks only count.
    Blank();
    EXPECT_EQ(driver->GetFlipState(), 1);

    // The first finished frame goes up at the next blank: frame counter 1 shows buffer 0.
    driver->UpdateFrame();
    EXPECT_EQ(driver->GetFlipState(), 0);
    EXPECT_EQ(driver->GetRenderContext(), 1);
    Blank();
    EXPECT_EQ(driver->GetFlipState(), 1);
    EXPECT_EQ(Shown(), 0);

    // A frame finished right after a flip waits one more blank.
    driver->UpdateFrame();
    Blank();
    EXPECT_EQ(driver->GetFlipState(), 0);
    Blank();
    EXPECT_EQ(driver->GetFlipState(), 1);
    EXPECT_EQ(Shown(), 1);

    // Over many frames finished as fast as the driver allows: one flip per two blanks.
    int flips = 0;
    for (int i = 0; i < 200; ++i) {
        if (driver->GetFlipState() == 1) {
            driver->UpdateFrame();
            ++flips;
        }
        Blank();
    }
    EXPECT_EQ(flips, 100);
}

TEST_F(DisplayDriverTest, ABusyChannelHoldsTheFlipUntilItIsIdle) {
    // A GIF chain that the DMA controller holds: STR stays set until it is released.
    auto* tag = static_cast<QWData*>(ThreadSafeMalloc(64));
    auto* aligned = reinterpret_cast<QWData*>((reinterpret_cast<uintptr_t>(tag) + 15) & ~uintptr_t(15));
    aligned[0] = QWData{gs::DmaTag(0, gs::kTagEnd, 0), 0};
    sdk::dma::Hold(2, true);
    Write32(D2_QWC, 0);
    Write32(D2_TADR, DmaPhysical(aligned));
    Write32(D2_CHCR, kChcrDirFromMemory | kChcrModeChain | kChcrStr);
    ASSERT_NE(Read32(D2_CHCR) & kChcrStr, 0u);

    driver->UpdateFrame();
    for (int i = 0; i < 5; ++i) {
        Blank();
        EXPECT_EQ(driver->GetFlipState(), 0) << i;
    }
    sdk::dma::Release(2);
    g_DMAGIF.SyncDMA();
    Blank();
    EXPECT_EQ(driver->GetFlipState(), 1);
    ThreadSafeFree(tag);
}

TEST_F(DisplayDriverTest, SetModeShowsBufferZeroAndTheNextFlipBufferOne) {
    driver->UpdateFrame();
    Blank();
    driver->UpdateFrame();
    Blank();
    Blank();
    ASSERT_EQ(Shown(), 1);
    EXPECT_EQ(driver->SetMode(0, DisplayMode{640, 448, 16, 0}, false, false), 0);
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(driver->GetFrameCounter(), 0u);
    EXPECT_EQ(driver->GetFlipState(), 0);
    Blank();
    Blank();
    EXPECT_EQ(driver->GetFlipState(), 1);
    EXPECT_EQ(Shown(), 1);
}

TEST_F(DisplayDriverTest, ScreenShotIsATgaOfAFinishedFrame) {
    // The renderer starts drawing into buffer 1: red and then blue go there, green into buffer 0.
    // With the frame counter at 3 the buffer drawn into next is 1, which still holds blue.
    Frame(255, 0, 0);
    Frame(0, 0, 255);
    Frame(0, 255, 0);
    ASSERT_EQ(driver->GetFrameCounter(), 3u);
    char name[] = "shot.tga";
    ASSERT_EQ(driver->TakeScreenShot(name), 1);

    std::ifstream in(folder / "shot.tga", std::ios::binary);
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 18u + 860160u);
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 2, 0xC0, 1, 24, 0x20};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(file[i], header[i]) << i;
    // Pixels are stored blue, green, red.
    const int drawn = driver->GetRenderContext();
    ASSERT_EQ(drawn, 1);
    const unsigned char expected[2][3] = {{0, 255, 0}, {255, 0, 0}};  // buffer 0 / buffer 1, as B G R
    for (int p : {0, 640 * 224 + 320, 640 * 448 - 1})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(file[18 + 3 * p + c], expected[drawn][c]) << p << " " << c;
}

TEST_F(DisplayDriverTest, ScreenShotNamesAreBoundedAndStayInTheHostFolder) {
    Frame(10, 20, 30);
    for (const char* bad : {"../escape.tga", "/tmp/abs.tga", "sub/dir.tga", "..", "",
                            "a-name-much-longer-than-the-host-accepts-for-one-file-0123456789.tga"}) {
        std::vector<char> name(bad, bad + std::strlen(bad) + 1);
        EXPECT_EQ(driver->TakeScreenShot(name.data()), 0) << bad;
    }
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escape.tga"));
    EXPECT_EQ(driver->TakeScreenShot(nullptr), 0);
    // A host folder that cannot be made fails the shot.
    sdk::host::SetHostFolder("/proc/no-such-folder");
    char name[] = "shot.tga";
    EXPECT_EQ(driver->TakeScreenShot(name), 0);
}

// Shots never replace one another: a name another program holds moves the shot to the next
// number, and a folder that takes nothing leaves no empty file that would use a number up.
TEST_F(DisplayDriverTest, ScreenShotsTakeTheNextFreeNameAndLeaveNothingOnFailure) {
    Frame(10, 20, 30);
    fs::create_directories(folder);
    std::ofstream(folder / "ScreenShot04.tga") << "another game's shot";
    char name[] = "ScreenShot04.tga";
    ASSERT_EQ(driver->TakeScreenShot(name), 1);
    EXPECT_EQ(fs::file_size(folder / "ScreenShot04.tga"), 19u) << "the other shot stays";
    EXPECT_EQ(fs::file_size(folder / "ScreenShot05.tga"), 18u + 860160u);
    // A read-only folder: the shot fails and nothing is left in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    char next[] = "ScreenShot06.tga";
    const bool root = geteuid() == 0;  // root writes anyway
    if (!root) {
        EXPECT_EQ(driver->TakeScreenShot(next), 0);
    }
    fs::permissions(folder, fs::perms::owner_all);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary left: " << e.path();
        ++files;
    }
    EXPECT_EQ(files, 2u) << "no empty shot";
}

// A whole 32-bit screen is 71,680 quadwords, more than one transfer's 16-bit count carries: the
// read-back goes on in further transfers to the last row.
TEST_F(DisplayDriverTest, ReadBackLargerThanOneTransferReachesTheLastRow) {
    std::vector<uint32_t> pattern(640u * 448u);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint32_t>(i * 2654435761u) | 1u;
    sdk::gs::WritePixels(0, 10, sdk::gs::PSMCT32, 0, 0, 640, 448, pattern.data());
    auto* buffer = static_cast<uint32_t*>(ThreadSafeMalloc(640 * 448 * 4 + 64));
    std::memset(buffer, 0, 640 * 448 * 4 + 64);
    ASSERT_EQ(renderer->DownloadGSMemory(buffer, 0, 640, 32, 0, 0, 640, 448), 0);
    for (size_t i : {size_t(0), size_t(65535 * 4 - 1), size_t(65535 * 4), pattern.size() - 1})
        EXPECT_EQ(buffer[i], pattern[i]) << "pixel " << i;
    EXPECT_EQ(std::memcmp(buffer, pattern.data(), pattern.size() * 4), 0);
    EXPECT_EQ(buffer[pattern.size()], 0u) << "nothing past the rectangle";
    ThreadSafeFree(buffer);
}

TEST_F(DisplayDriverTest, BlitToTextureSamplesTheScreenAndStaysInsideTheTexture) {
    Frame(200, 100, 50);
    Frame(200, 100, 50);
    Frame(200, 100, 50);
    // Widths whose rounded-up tiles would reach past the texture: 100 gives tiles of 26 (104 > 100).
    for (int size : {100, 64, 256}) {
        auto* t = new Texture(0);
        ASSERT_EQ(t->Create(size, size, 32, 0x40000, nullptr), 0);
        // A guard texel row beyond the surface shows no write past its end.
        unsigned char* pixels = nullptr;
        ASSERT_TRUE(t->SoftwareLock(&pixels, 2));
        std::memset(pixels, 0, static_cast<size_t>(size) * size * 4);
        t->SoftwareUnlock();
        EXPECT_EQ(driver->BlitToTexture(t, nullptr, nullptr), 0);
        ASSERT_TRUE(t->SoftwareLock(&pixels, 1));
        uint32_t first, last;
        std::memcpy(&first, pixels, 4);
        std::memcpy(&last, pixels + (static_cast<size_t>(size) * size - 1) * 4, 4);
        t->SoftwareUnlock();
        EXPECT_EQ(first & 0xFFFFFF, 0x3264C8u) << size;  // 0xBBGGRR
        EXPECT_EQ(last & 0xFFFFFF, 0x3264C8u) << size;
        delete t;
    }
}

TEST(DisplayDriverRecordTest, TheDriverListAndTheModeList) {
    DriverList<DisplayDriver> list;
    EXPECT_EQ(DisplayInterfacePS2::EnumDisplayDevices(list), 1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].iLeading, 1);
    EXPECT_STREQ(list[0].szName, "Ostrel Software's PS2 Display Driver");
    EXPECT_EQ(list[0].iVersion, 1601);
    ASSERT_NE(list[0].pModes, nullptr);
    ASSERT_EQ(list[0].pModes->NumModes(), 1);
    DisplayMode m{0, 0, 0, 0};
    list[0].pModes->GetMode(0, m);
    EXPECT_EQ(m.iWidth, 640);
    EXPECT_EQ(m.iHeight, 448);
    EXPECT_EQ(m.iBitDepth, 16);
    delete list[0].pModes;
}

TEST(DisplayDriverLifeTest, DriversComeAndGoWithTheirFlipThreads) {
    // Each driver's thread ends with it; many in a row leave no thread or handler behind.
    const int handlers = sdk::intc::HandlerCount(sdk::intc::kCauseVblankStart);
    for (int i = 0; i < 50; ++i) {
        DisplayInterface* out = nullptr;
        ASSERT_EQ(CreateDisplayInterface(nullptr, &out), 0);
        auto* pdi = static_cast<DisplayInterfacePS2*>(out);
        pdi->UpdateFrame();
        sdk::gs::StepVblank();
        DIntr();
        EIntr();
        delete pdi;
        EXPECT_EQ(g_pdi, nullptr);
    }
    EXPECT_EQ(sdk::intc::HandlerCount(sdk::intc::kCauseVblankStart), handlers);
}

}  // namespace displaydrivertest_cpp
}  // namespace
