// Runs a command (the built game executable, a content tool) and collects its exit status and
// output, standard error included.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
    int status;  // the exit status, -1 when the command did not exit normally
    std::string out;
};

inline RunResult RunShell(const std::string& command) {
    RunResult r{-1, {}};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) r.out.append(buffer, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline RunResult RunTalvo(const std::string& arguments) {
    return RunShell(std::string(TALVO_BINARY_DIR) + "/talvo " + arguments);
}

// FNV-1a over a file's bytes, read in pieces (a test's heap is the console's, too small for a run's
// frames).
inline uint64_t HashFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    uint64_t h = 1469598103934665603ull;
    std::vector<char> piece(65536);
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            h = (h ^ static_cast<uint8_t>(piece[static_cast<size_t>(i)])) * 1099511628211ull;
    return h;
}

// The hashes of a folder's files in the order of their names (a run's frame files).
inline std::vector<uint64_t> HashFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<uint64_t> hashes;
    for (const auto& f : files) hashes.push_back(HashFile(f));
    return hashes;
}

// A run of `--frames N` shows N game frames and, besides them, a frame for each report of the
// level's loading meter: game frame n (the pad's frame n) once the level has loaded is frame file
// n + the difference. Counting through it keeps a run's frame numbers where the loading screen
// draws more or fewer frames.
inline int LoadingFrames(const std::filesystem::path& framesDir, int frames) {
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(framesDir)) files += e.is_regular_file() ? 1 : 0;
    return files - frames;
}

// The path of a built content tool.
inline std::string Tool(const char* name) { return std::string(TALVO_BINARY_DIR) + "/tools/" + name; }

}  // namespace testsupport
