// The host backend: what the host main thread does for the console while the console program runs.
// Its loop pumps the host's events (window, pads), presents the frames the GS finished and feeds
// the sound processor's output to the host's audio, once a frame, until the console program ends.
// The null backend runs the same loop with nothing to pump, show or play; the SDL backend owns the
// window, the audio device and the pads.
#pragma once

#include <memory>

namespace sdk::host {

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    // Opens what the backend shows and plays through; false with a message when it cannot.
    virtual bool Open() = 0;
    virtual void PumpEvents() = 0;
    virtual void PresentFrame() = 0;
    virtual void FeedAudio() = 0;
    // True when an audio device plays the sound processor's output (it then paces the mixer).
    virtual bool PlaysAudio() const { return false; }
    virtual void Close() = 0;
};

std::unique_ptr<Backend> MakeNullBackend();
// The SDL backend; null when the program was built without SDL.
std::unique_ptr<Backend> MakeSdlBackend();

// The backend of the running host loop (null outside it).
Backend* CurrentBackend();

class FrameFiles;

// Runs the host loop: starts the console program, then pumps, presents (and writes the frame
// files, when given) and feeds once a frame until the program ends; returns the program's result.
// A program still running SetQuitGrace's time after a quit request ends the process (status 1).
int RunHostLoop(Backend& backend, int (*main)(int, char**), int argc, char** argv,
                FrameFiles* frames = nullptr);

// How long the loop waits after a quit request for the console program to end before it ends the
// process itself with status 1 (15 s; tests shorten it).
void SetQuitGrace(int milliseconds);

// Host loop rounds so far (tests watch the loop run while the console program runs).
unsigned long HostLoopRounds();

}  // namespace sdk::host
