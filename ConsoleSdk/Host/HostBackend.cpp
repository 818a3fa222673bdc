#include "ConsoleSdk/Host/HostBackend.h"

#include <atomic>

#include "ConsoleSdk/Host/FrameFiles.h"
#include "ConsoleSdk/Host/HostMain.h"
#include "ConsoleSdk/KernelHost.h"

namespace sdk::host {
namespace {

// One round per field of the console's 59.94 Hz display, rounded.
constexpr int kFrameMilliseconds = 16;

std::atomic<Backend*> g_current{nullptr};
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

int RunHostLoop(Backend& backend, int (*main)(int, char**), int argc, char** argv, FrameFiles* frames) {
    g_current = &backend;
    int result = 0;
    StartConsoleMain(main, argc, argv);
    for (;;) {
        backend.PumpEvents();
        backend.PresentFrame();
        if (frames) frames->Present();
        backend.FeedAudio();
        ++g_rounds;
        if (WaitConsoleMain(kFrameMilliseconds, &result)) break;
    }
    // The frames shown before the program ended are written too.
    if (frames) frames->Close();
    g_current = nullptr;
    return result;
}

}  // namespace sdk::host
