// Headless frames: the pictures the GS showed, written as PNG files to a folder (every Nth one);
// and the host's request to quit (the window was closed).
#pragma once

#include <cstdint>
#include <string>

namespace sdk::host {

class FrameFiles {
public:
    // Writes to `folder` (created when missing) every `every`-th new frame; an empty folder
    // writes nothing.
    void Configure(const std::string& folder, unsigned every);
    // Takes the GS's newest frame, if any, and writes it when it is due. Returns true when a file
    // was written.
    bool Present();
    uint64_t FramesSeen() const { return m_seen; }
    uint64_t FilesWritten() const { return m_written; }
    bool Enabled() const { return !m_folder.empty(); }

private:
    std::string m_folder;
    unsigned m_every = 1;
    uint64_t m_seen = 0;
    uint64_t m_written = 0;
};

// Set when the player closed the window; the engine's frame loop reads it.
bool QuitRequested();
void RequestQuit();
void ClearQuitRequest();  // a new run (tests)

}  // namespace sdk::host
