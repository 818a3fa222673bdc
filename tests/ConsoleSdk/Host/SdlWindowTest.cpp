// The window under a virtual X display: it shows the same picture as the headless frame.
#ifdef TALVO_HAVE_SDL
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <SDL.h>

#include "ConsoleSdk/Gs/GsRegisters.h"
#include "ConsoleSdk/Host/Sdl/SdlWindow.h"
#include "support/VirtualDisplay.h"
#include "tests/ConsoleSdk/Gs/GsTestSupport.h"

namespace {
namespace sdlwindowtest_cpp {

using namespace gstest;

using testsupport::FindXvfb;
using testsupport::VirtualDisplay;

// The window's part: the picture it shows, its presents, its scale and full screen.
void ShowTheHeadlessFrameInAWindow() {
    const std::string& number = VirtualDisplay::Number();
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    std::string display = ":" + number;
    std::string old = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);

    sdk::KernelBoot();
    SetThreaded(false);
    Reset();
    // A picture with structure: a gradient of rows and a bright block.
    std::vector<uint32_t> px(640 * 448);
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x)
            px[size_t(y) * 640 + size_t(x)] = 0x80000000u | uint32_t(x & 255) | uint32_t(y & 255) << 8 |
                                              ((x > 100 && x < 200 && y > 50 && y < 120) ? 0xFF0000u : 0u);
    WritePixels(0, 10, PSMCT32, 0, 0, 640, 448, px.data());
    sdk::hw::Write64(sdk::hw::GS_DISPFB1, Dispfb(0, 10, PSMCT32, 0, 0));
    sdk::hw::Write64(sdk::hw::GS_DISPLAY1, Display(640, 50, 3, 0, 2559, 447));
    sdk::hw::Write64(sdk::hw::GS_PMODE, Pmode(true, false, true, false, false, 255));

    sdk::host::SdlWindow window;
    std::string error;
    bool open = window.Open(false, 1, &error);
    if (open) {
        StepVblank();
        window.Present();
        std::vector<uint32_t> shot;
        int w = 0, h = 0;
        ASSERT_TRUE(window.ReadBack(shot, &w, &h));
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 448);
        std::vector<uint32_t> headless = ReadDisplay();
        for (auto& p : shot) p |= 0xFF000000u;
        EXPECT_EQ(HashPicture(shot), HashPicture(headless));
        EXPECT_EQ(window.FramesShown(), 1u);
        // Each new picture is presented once: blanks without a flip present nothing more.
        for (int i = 0; i < 3; ++i) {
            StepVblank();
            window.Present();
        }
        EXPECT_EQ(window.Presents(), 1u);
        sdk::hw::Write64(sdk::hw::GS_DISPFB1, Dispfb(0, 10, PSMCT32, 0, 0));
        StepVblank();
        window.Present();
        EXPECT_EQ(window.FramesShown(), 2u);
        EXPECT_EQ(window.Presents(), 2u);
        window.Close();
        // --scale: the 800x600 screen holds one picture, not two; a window never opens taller.
        int ww = 0, wh = 0;
        for (int scale : {0, 1, 2}) {
            ASSERT_TRUE(window.Open(false, scale, &error)) << error;
            window.Size(&ww, &wh);
            EXPECT_EQ(ww, 640) << scale;
            EXPECT_EQ(wh, 448) << scale;
            EXPECT_FALSE(window.IsFullscreen());
            window.Close();
        }
        // Alt+Enter there and back, with no window manager to restore the window.
        ASSERT_TRUE(window.Open(false, 1, &error)) << error;
        SDL_Event altEnter{};
        altEnter.type = SDL_KEYDOWN;
        altEnter.key.keysym.sym = SDLK_RETURN;
        altEnter.key.keysym.mod = KMOD_LALT;
        auto settle = [&] {
            for (int i = 0; i < 20; ++i) {
                SDL_Event e;
                while (SDL_PollEvent(&e)) window.HandleEvent(e);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        };
        EXPECT_TRUE(window.HandleEvent(altEnter));
        settle();
        EXPECT_TRUE(window.IsFullscreen());
        window.Size(&ww, &wh);
        EXPECT_EQ(ww, 800);
        EXPECT_EQ(wh, 600);
        // The whole picture, letterboxed: black bars above and below, the headless picture between
        // at 1.25 times (only its sharp edges blur by the scaling).
        sdk::hw::Write64(sdk::hw::GS_DISPFB1, Dispfb(0, 10, PSMCT32, 0, 0));
        StepVblank();
        window.Present();
        ASSERT_TRUE(window.ReadBack(shot, &w, &h));
        ASSERT_EQ(w, 800);
        ASSERT_EQ(h, 600);
        headless = ReadDisplay();
        int points = 0, off = 0;
        for (int y = 0; y < 600; y += 7)
            for (int x = 0; x < 800; x += 7) {
                const uint32_t got = shot[size_t(y) * 800 + size_t(x)] & 0xFFFFFFu;
                if (y < 20 || y >= 580) {
                    EXPECT_EQ(got, 0u) << x << "," << y;
                    continue;
                }
                const uint32_t want =
                    headless[size_t((y - 20) * 4 / 5) * 640 + size_t(x * 4 / 5)] & 0xFFFFFFu;
                int worst = 0;
                for (int c = 0; c < 24; c += 8)
                    worst = std::max(worst, std::abs(int((got >> c) & 255) - int((want >> c) & 255)));
                ++points;
                off += worst > 24;
            }
        EXPECT_LT(off, points / 20) << off << " of " << points << " points differ";
        EXPECT_TRUE(window.HandleEvent(altEnter));
        settle();
        EXPECT_FALSE(window.IsFullscreen());
        window.Size(&ww, &wh);
        EXPECT_EQ(ww, 640);
        EXPECT_EQ(wh, 448);
        window.Close();
        // A loaded X server can be slow to take a full-screen window, as it is to start.
        bool fullscreen = false;
        for (int i = 0; i < 20 && !(fullscreen = window.Open(true, 1, &error)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(fullscreen) << error;
        EXPECT_TRUE(window.IsFullscreen());
        window.Close();
    }
    sdk::gs::EnableFrameCapture(false);
    if (old.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", old.c_str(), 1);
    EXPECT_TRUE(open) << "no window opened under Xvfb: " << error;
}

// In a process of its own: after SDL has closed its video once, the GL library of this machine
// crashed in the next window's context when other tests had run in the same process between.
TEST(SdlWindowTest, TheScaleIsTheLargestTheScreenHolds) {
    struct Case {
        int wanted, w, h, scale;
    } cases[] = {
        {0, 1280, 800, 1},  {2, 1280, 800, 1}, {0, 1920, 1080, 2}, {3, 1920, 1080, 2}, {1, 1920, 1080, 1},
        {0, 3840, 2160, 4}, {0, 600, 400, 1},  {8, 8000, 8000, 8}, {0, 8000, 8000, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdk::host::SdlWindow::FitScale(c.wanted, c.w, c.h), c.scale)
            << c.wanted << " " << c.w << "x" << c.h;
}

TEST(SdlWindowTest, WindowUnderXvfbShowsTheHeadlessFrame) {
    if (FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_EXIT((ShowTheHeadlessFrameInAWindow(), std::_Exit(::testing::Test::HasFailure() ? 1 : 0)),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace sdlwindowtest_cpp
}  // namespace
#endif
