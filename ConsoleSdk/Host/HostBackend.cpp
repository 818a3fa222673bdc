#include "ConsoleSdk/Host/HostBackend.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "ConsoleSdk/Host/FrameFiles.h"
#include "ConsoleSdk/Host/HostMain.h"
#include "ConsoleSdk/KernelHost.h"

namespace sdk::host {
namespace {

// One round per field of the console's 59.94 Hz display, rounded.
constexpr int kFrameMilliseconds = 16;

std::atomic<Backend*> g_current{nullptr};
std::atomic<int> g_quitGraceMs{15000};
std::atomic<unsigned long> g_rounds{0};

class NullBackend final : public Backend {
public:
    const char* Name() const override { return "null"; }
    bool Open() override { return true; }
    void PumpEvents() override {}
    void PresentFrame() override {}
    void FeedAudio() override {}
    void Close() override {}
};

}  // namespace

std::unique_ptr<Backend> MakeNullBackend() { return std::make_unique<NullBackend>(); }

#ifndef TALVO_HAVE_SDL
std::unique_ptr<Backend> MakeSdlBackend() { return nullptr; }
#endif

Backend* CurrentBackend() { return g_current.load(); }

unsigned long HostLoopRounds() { return g_rounds.load(); }

void SetQuitGrace(int milliseconds) { g_quitGraceMs.store(milliseconds); }

int RunHostLoop(Backend& backend, int (*main)(int, char**), int argc, char** argv, FrameFiles* frames) {
    g_current = &backend;
    int result = 0;
    StartConsoleMain(main, argc, argv);
    using Clock = std::chrono::steady_clock;
    Clock::time_point quitAt{};
    bool quitting = false;
    for (;;) {
        backend.PumpEvents();
        backend.PresentFrame();
        if (frames) frames->Present();
        backend.FeedAudio();
        ++g_rounds;
        if (WaitConsoleMain(kFrameMilliseconds, &result)) break;
        // A console thread that never reaches the quit (stuck on a lock, looping) must not keep
        // the process alive against a player's or a supervisor's request to end it.
        if (QuitRequested() && !quitting) {
            quitting = true;
            quitAt = Clock::now();
        } else if (quitting && Clock::now() - quitAt > std::chrono::milliseconds(g_quitGraceMs.load())) {
            std::fprintf(stderr, "talvo: the game did not end within %d ms of the quit request; ending it\n",
                         g_quitGraceMs.load());
            std::fflush(stderr);
            ::_exit(1);
        }
    }
    // The frames shown before the program ended are written too.
    if (frames) frames->Close();
    g_current = nullptr;
    return result;
}

}  // namespace sdk::host
