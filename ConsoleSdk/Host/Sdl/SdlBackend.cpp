// The SDL backend. It owns SDL on the host main thread: the window that shows the GS's frames,
// the pads, and (as its chip is connected) the audio device.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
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
        // Without a display the host runs headless instead (the null backend).
        std::string why;
        if (!m_window.Open(Options().fullscreen, Options().scale, &why)) {
            const char* display = std::getenv("DISPLAY");
            std::fprintf(stderr, "talvo: no window could be opened%s%s%s (%s); running headless\n",
                         display ? " on display '" : "", display ? display : "", display ? "'" : "",
                         why.c_str());
            return false;
        }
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
    void PresentFrame() override { m_window.Present(); }
    void FeedAudio() override {}
    void Close() override {
        pad::CloseSdlPads();
        m_window.Close();
    }

private:
    SdlWindow m_window;
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace sdk::host
