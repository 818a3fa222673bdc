// The SDL backend. It owns SDL on the host main thread: the window that shows the GS's frames,
// the pads, and (as its chip is connected) the audio device.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "ConsoleSdk/Host/FrameFiles.h"
#include "ConsoleSdk/Host/HostBackend.h"
#include "ConsoleSdk/Host/HostMain.h"
#include "ConsoleSdk/Host/Sdl/SdlWindow.h"
#include "ConsoleSdk/Pad/SdlPads.h"

namespace sdk::host {
namespace {

class SdlBackend final : public Backend {
public:
    const char* Name() const override { return "sdl"; }
    bool Open() override {
        m_frames.Configure(Options().framesDir, Options().framesEvery);
        // Without a display the game still runs, as headless.
        if (!m_window.Open()) std::fprintf(stderr, "talvo: no window; running without one\n");
        // Without controllers the game still runs; the ports are then empty.
        std::string error;
        if (!pad::OpenSdlPads(error)) std::fprintf(stderr, "talvo: %s; no controllers\n", error.c_str());
        return true;
    }
    void PumpEvents() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            m_window.HandleEvent(event);
            pad::HandleSdlPadEvent(event);
        }
        pad::TurnSdlPads();
    }
    void PresentFrame() override {
        m_window.Present();
        m_frames.Present();
    }
    void FeedAudio() override {}
    void Close() override {
        pad::CloseSdlPads();
        m_window.Close();
    }

private:
    SdlWindow m_window;
    FrameFiles m_frames;
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace sdk::host
