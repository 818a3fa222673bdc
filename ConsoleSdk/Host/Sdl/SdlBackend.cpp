// The SDL backend. It owns SDL on the host main thread; the window, the audio device and the pads
// join it as their chips are connected. Until then it opens nothing and pumps only SDL's own events.
#include <SDL.h>

#include "ConsoleSdk/Host/HostBackend.h"

namespace sdk::host {
namespace {

class SdlBackend final : public Backend {
public:
    const char* Name() const override { return "sdl"; }
    bool Open() override { return true; }
    void PumpEvents() override {}
    void PresentFrame() override {}
    void FeedAudio() override {}
    void Close() override {}
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace sdk::host
