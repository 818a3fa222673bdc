// The host boundary: only the console stand-in talks to the host system, and the program lies at
// fixed low addresses so that console addresses are real ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The path a line's #include names, with its brackets ('<' or '"') in *open; false for any other
// line. (A hand parser: <regex> trips GCC's maybe-uninitialized warning in optimised sanitizer
// builds.)
bool IncludedPath(const std::string& line, char* open, std::string* path) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return false;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '<' && line[at] != '"')) return false;
    const size_t end = line.find(line[at] == '<' ? '>' : '"', at + 1);
    if (end == std::string::npos) return false;
    *open = line[at];
    *path = line.substr(at + 1, end - at - 1);
    return true;
}

bool IsHostHeader(const std::string& line) {
    char open = 0;
    std::string path;
    if (!IncludedPath(line, &open, &path) || open != '<') return false;
    for (const char* exact : {"pthread.h", "unistd.h", "fcntl.h", "dirent.h", "signal.h"})
        if (path == exact) return true;
    for (const char* prefix : {"SDL", "sys/", "linux/", "sanitizer/"})
        if (path.rfind(prefix, 0) == 0) return true;
    return false;
}

TEST(HostBoundary, OnlyTheConsoleStandInIncludesHostHeaders) {
    std::vector<std::string> offenders;
    for (const char* layer : {"Engine", "Game", "Shared", "Include"}) {
        std::filesystem::path root = std::filesystem::path(TALVO_SOURCE_DIR) / layer;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp" && ext != ".hpp" && ext != ".inl") continue;
            std::ifstream in(entry.path());
            std::string line;
            int n = 0;
            while (std::getline(in, line)) {
                ++n;
                if (IsHostHeader(line))
                    offenders.push_back(entry.path().string() + ":" + std::to_string(n) + ": " + line);
            }
        }
    }
    for (const auto& o : offenders) ADD_FAILURE() << o;
}

// The build already refuses an upward include; this names the file and also catches a relative
// path that climbs out of its layer.
TEST(HostBoundary, LayersIncludeOnlyThemselvesAndLowerLayers) {
    const std::vector<std::string> order = {"ConsoleSdk", "Include", "Shared", "Engine", "Game"};
    std::vector<std::string> offenders;
    for (size_t level = 0; level < order.size(); ++level) {
        std::filesystem::path root = std::filesystem::path(TALVO_SOURCE_DIR) / order[level];
        if (!std::filesystem::exists(root)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp" && ext != ".hpp" && ext != ".inl") continue;
            std::ifstream in(entry.path());
            std::string line;
            int n = 0;
            while (std::getline(in, line)) {
                ++n;
                char open = 0;
                std::string path;
                if (!IncludedPath(line, &open, &path) || open != '"') continue;
                const std::string where = entry.path().string() + ":" + std::to_string(n) + ": " + line;
                if (path.find("..") != std::string::npos) {
                    offenders.push_back(where + "  (climbs out of its folder)");
                    continue;
                }
                const std::string top = path.substr(0, path.find('/'));
                for (size_t above = level + 1; above < order.size(); ++above)
                    if (top == order[above]) offenders.push_back(where + "  (reaches the layer above)");
            }
        }
    }
    for (const auto& o : offenders) ADD_FAILURE() << o;
}

// The maths is a leaf of the engine: every other area may use it, so it uses none of them.
TEST(HostBoundary, EngineMathUsesNoOtherEngineArea) {
    std::vector<std::string> offenders;
    const std::filesystem::path root = std::filesystem::path(TALVO_SOURCE_DIR) / "Engine" / "Math";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::ifstream in(entry.path());
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            char open = 0;
            std::string path;
            if (IncludedPath(line, &open, &path) && open == '"' && path.rfind("Engine/", 0) == 0 &&
                path.find('/', 7) != std::string::npos && path.compare(7, 5, "Math/") != 0)
                offenders.push_back(entry.path().string() + ":" + std::to_string(n) + ": " + line);
        }
    }
    for (const auto& o : offenders) ADD_FAILURE() << o;
}

TEST(HostBoundary, GameIsNotPositionIndependent) {
    std::ifstream elf(std::string(TALVO_BINARY_DIR) + "/talvo", std::ios::binary);
    ASSERT_TRUE(elf) << "the game executable is not built";
    unsigned char header[18] = {};
    elf.read(reinterpret_cast<char*>(header), sizeof header);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(header) + 1, 3), "ELF");
    const int type = header[16] | (header[17] << 8);
    EXPECT_EQ(type, 2) << "expected a fixed-address executable (ET_EXEC), not a PIE";
}

}  // namespace
