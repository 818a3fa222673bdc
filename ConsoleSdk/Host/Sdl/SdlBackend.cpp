// The SDL backend. It owns SDL on the host main thread; the window, the audio device and the pads
// join it as their chips are connected. Until then it opens nothing and pumps only SDL's own events.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "ConsoleSdk/Host/HostBackend.h"
#include "ConsoleSdk/Pad/SdlPads.h"

namespace sdk::host {
namespace {

class SdlBackend final : public Backend {
public:
    const char* Name() const override { return "sdl"; }
    bool Open() override {
        // Without controllers the game still runs; the ports are then empty.
        std::string error;
        if (!pad::OpenSdlPads(error)) std::fprintf(stderr, "talvo: %s; no controllers\n", error.c_str());
        return true;
    }
    void PumpEvents() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) pad::HandleSdlPadEvent(event);
        pad::TurnSdlPads();
    }
    void PresentFrame() override {}
    void FeedAudio() override {}
    void Close() override { pad::CloseSdlPads(); }
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace sdk::host
