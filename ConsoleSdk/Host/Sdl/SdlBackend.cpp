// The SDL backend. It owns SDL on the host main thread; the window, the audio device and the pads
// join it as their chips are connected. Until then it opens nothing and pumps only SDL's own events.
#include <SDL.h>

#include "ConsoleSdk/Host/FrameFiles.h"
#include "ConsoleSdk/Host/HostBackend.h"
#include "ConsoleSdk/Host/HostMain.h"
#include "ConsoleSdk/Host/Sdl/SdlWindow.h"

namespace sdk::host {
namespace {

class SdlBackend final : public Backend {
public:
    const char* Name() const override { return "sdl"; }
    bool Open() override {
        m_frames.Configure(Options().framesDir, Options().framesEvery);
        return m_window.Open();
    }
    void PumpEvents() override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) m_window.HandleEvent(e);
    }
    void PresentFrame() override {
        m_window.Present();
        m_frames.Present();
    }
    void FeedAudio() override {}
    void Close() override { m_window.Close(); }

private:
    SdlWindow m_window;
    FrameFiles m_frames;
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace sdk::host
