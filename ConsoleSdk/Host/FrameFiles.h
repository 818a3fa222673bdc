// Frame files: each picture the GS showed (one per flip), written as a PNG file to a folder and
// numbered by frame (every Nth one); and the host's request to quit (the window was closed, or
// the process was interrupted).
#pragma once

#include <cstdint>
#include <string>

namespace sdk::host {

class FrameFiles {
public:
    FrameFiles() = default;
    // Stops the GS keeping pictures for it (Close writes what is still queued first).
    ~FrameFiles();
    FrameFiles(const FrameFiles&) = delete;
    FrameFiles& operator=(const FrameFiles&) = delete;
    // Writes to `folder` (created when missing) every `every`-th frame the GS shows; an empty
    // folder writes nothing. False, with the system's reason, when the folder cannot be made or
    // written to.
    bool Configure(const std::string& folder, unsigned every, std::string* error = nullptr);
    // Writes the frames the GS showed since the last call that are due. Returns true when a file
    // was written. A failed write is reported once, asks the game to quit and marks the run failed
    // (Failed); nothing more is written after it.
    bool Present();
    // Writes what is still queued and stops taking frames.
    void Close();
    uint64_t FramesSeen() const { return m_seen; }
    uint64_t FilesWritten() const { return m_written; }
    bool Enabled() const { return !m_folder.empty(); }
    bool Failed() const { return m_failed; }

private:
    std::string m_folder;
    unsigned m_every = 1;
    uint64_t m_seen = 0;
    uint64_t m_written = 0;
    bool m_failed = false;
};

// Set when the player closed the window or the process was asked to stop; the engine's frame
// loop reads it and leaves as a player's quit does.
bool QuitRequested();
void RequestQuit();
void ClearQuitRequest();  // a new run (tests)

// Something the host was asked to write failed during the run: the process exits 1 even after
// an orderly shutdown.
void ReportRunFailure();
bool RunFailed();
void ClearRunFailure();

}  // namespace sdk::host
