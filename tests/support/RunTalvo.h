// Runs a command (the built game executable, a content tool) and collects its exit status and
// output, standard error included. A sanitizer's report in the output fails the test that ran it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/RunCommand.h"

namespace testsupport {

// The line of `out` where a sanitizer's report begins, empty when it holds none. The report's own
// first line is what counts: its summary and the exit status cannot be relied on (a process whose
// stack trace could not be symbolized has ended with status 0 before either).
inline std::string SanitizerReport(const std::string& out) {
    static const char* const kMarks[] = {
        "runtime error: ",          // the undefined-behaviour sanitizer
        "ERROR: AddressSanitizer",  // and the others' first lines
        "ERROR: LeakSanitizer",
        "WARNING: ThreadSanitizer",
        "ERROR: ThreadSanitizer",
        "SUMMARY: AddressSanitizer",
        "SUMMARY: UndefinedBehaviorSanitizer",
        "SUMMARY: ThreadSanitizer",
    };
    size_t first = std::string::npos;
    for (const char* mark : kMarks) first = std::min(first, out.find(mark));
    if (first == std::string::npos) return {};
    const size_t begin = out.rfind('\n', first);
    const size_t from = begin == std::string::npos ? 0 : begin + 1;
    return out.substr(from, out.find('\n', first) - from);
}

// A failure of the running test, with the report and the whole output, when `out` of `command`
// holds a sanitizer's report.
inline void ExpectNoSanitizerReport(const std::string& command, const std::string& out) {
    const std::string report = SanitizerReport(out);
    if (!report.empty())
        ADD_FAILURE() << "a sanitizer reported in the run of " << command << ":\n  " << report
                      << "\nits whole output:\n"
                      << out;
}

inline RunResult RunShell(const std::string& command) {
    RunResult r = RunCommand(command);
    ExpectNoSanitizerReport(command, r.out);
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
