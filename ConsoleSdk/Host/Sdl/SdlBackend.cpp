// The SDL backend. It owns SDL on the host main thread: the window that shows the GS's frames,
// the pads, and (as its chip is connected) the audio device.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ConsoleSdk/Host/FrameFiles.h"
#include "ConsoleSdk/Host/HostBackend.h"
#include "ConsoleSdk/Host/HostMain.h"
#include "ConsoleSdk/Host/Sdl/SdlWindow.h"
#include "ConsoleSdk/Pad/SdlPads.h"
#include "ConsoleSdk/Spu2/Spu2.h"

namespace sdk::host {
namespace {

void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA's library writes lines of its own to standard error when the machine has no sound card,
// before SDL can say that it found no device: the host's one line says that instead. SDL opens
// the same library later and finds the handler set.
void QuietAlsa() {
    static void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!library) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set = reinterpret_cast<int (*)(Handler)>(dlsym(library, "snd_lib_error_set_handler"));
    if (set) set(&SilentAlsa);
}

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
        OpenAudio();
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
    void FeedAudio() override {
        if (!m_audio) return;
        // Enough queued to outlast a slow round of the host loop, no more: the rest waits in the
        // sound processor's queue, whose mixer waits in turn.
        int16_t frames[kFeedFrames * 2];
        while (SDL_GetQueuedAudioSize(m_audio) < kQueuedFrames * 4) {
            const size_t n = spu2::TakeOutput(frames, kFeedFrames);
            if (n == 0) break;
            SDL_QueueAudio(m_audio, frames, static_cast<Uint32>(n * 4));
        }
    }
    bool PlaysAudio() const override { return m_audio != 0; }
    void Close() override {
        if (m_audio) {
            SDL_CloseAudioDevice(m_audio);
            m_audio = 0;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        pad::CloseSdlPads();
        m_window.Close();
    }

private:
    static constexpr size_t kFeedFrames = 1024;
    static constexpr Uint32 kQueuedFrames = 3200;

    // Without an audio device the game runs silent (the mixer then follows the vertical blanks).
    void OpenAudio() {
        QuietAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "talvo: no audio (%s); the game runs silent\n", SDL_GetError());
            return;
        }
        SDL_AudioSpec want{};
        want.freq = spu2::kSampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        SDL_AudioSpec have{};
        m_audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!m_audio) {
            std::fprintf(stderr, "talvo: no audio device (%s); the game runs silent\n", SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        SDL_PauseAudioDevice(m_audio, 0);
    }

    SdlWindow m_window;
    SDL_AudioDeviceID m_audio = 0;
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace sdk::host
