// The window under a virtual X display: it shows the same picture as the headless frame.
#ifdef TALVO_HAVE_SDL
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ConsoleSdk/Gs/GsRegisters.h"
#include "ConsoleSdk/Host/Sdl/SdlWindow.h"
#include "tests/ConsoleSdk/Gs/GsTestSupport.h"

namespace {
namespace sdlwindowtest_cpp {

using namespace gstest;

std::string FindXvfb() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::filesystem::path p = std::filesystem::path(dir) / "Xvfb";
        if (std::filesystem::exists(p)) return p.string();
    }
    return {};
}

// The virtual X server, started on first use and kept for the life of the test's process.
class VirtualDisplay {
public:
    static const std::string& Number() {
        static VirtualDisplay* server = new VirtualDisplay;
        return server->m_number;
    }

private:
    VirtualDisplay() {
        const std::string xvfb = FindXvfb();
        if (xvfb.empty()) return;
        // The server picks a display no other server holds and writes its number to a pipe; a
        // number chosen here could name a server another run left behind, which then goes away
        // mid-test. It must not reset when a window closes: a resetting server refuses the next.
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* args[] = {xvfb.c_str(), "-displayfd", fd.c_str(), "-screen",  "0",
                              "800x600x24", "-nolisten",  "tcp",      "-noreset", nullptr};
        m_pid = fork();
        if (m_pid == 0) {
            // The server ends with the test process however that ends: left running it would hold
            // the test's output open, and CTest would wait on it until its time-out.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            execv(xvfb.c_str(), const_cast<char**>(args));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return;
        }
        // The number comes once the server is ready for clients.
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') m_number += c;
        close(fds[0]);
        s_pid = m_pid;
        std::atexit([] {
            kill(s_pid, SIGTERM);
            waitpid(s_pid, nullptr, 0);
        });
    }

    static inline pid_t s_pid = -1;
    pid_t m_pid = -1;
    std::string m_number;
};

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
        // --scale and --fullscreen.
        ASSERT_TRUE(window.Open(false, 2, &error)) << error;
        int ww = 0, wh = 0;
        window.Size(&ww, &wh);
        EXPECT_EQ(ww, 1280);
        EXPECT_EQ(wh, 896);
        EXPECT_FALSE(window.IsFullscreen());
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
TEST(SdlWindowTest, WindowUnderXvfbShowsTheHeadlessFrame) {
    if (FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_EXIT((ShowTheHeadlessFrameInAWindow(), std::_Exit(::testing::Test::HasFailure() ? 1 : 0)),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace sdlwindowtest_cpp
}  // namespace
#endif
