// The host boundary: only the console stand-in talks to the host system, and the program lies at
// fixed low addresses so that console addresses are real ones.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/IncludeScan.h"

namespace {
namespace hostboundarytest_cpp {

using testsupport::IncludedPath;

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

// "Engine/<area>" or "Game/<area>" of an included path, else "".
std::string AreaOf(const std::string& path) {
    if (path.rfind("Engine/", 0) != 0 && path.rfind("Game/", 0) != 0) return "";
    const size_t end = path.find('/', path.find('/') + 1);
    return end == std::string::npos ? "" : path.substr(0, end);
}

// The includes of engine areas under root that name an area of `reached`, except from the areas
// of `allowed` (each "Engine/<area>" or "Game/<area>"), as "file:line: text".
std::vector<std::string> IncludesOfAreas(const std::filesystem::path& root,
                                         const std::vector<std::string>& from,
                                         const std::vector<std::string>& reached,
                                         const std::vector<std::string>& allowed) {
    std::vector<std::string> offenders;
    for (const std::string& layer : from) {
        const std::filesystem::path top = root / layer;
        if (!std::filesystem::exists(top)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
            if (!entry.is_regular_file()) continue;
            const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
            const std::string area = relative.substr(0, relative.find('/', relative.find('/') + 1));
            if (std::find(allowed.begin(), allowed.end(), area) != allowed.end()) continue;
            std::ifstream in(entry.path());
            std::string line;
            int n = 0;
            while (std::getline(in, line)) {
                ++n;
                char open = 0;
                std::string path;
                if (IncludedPath(line, &open, &path) && open == '"' &&
                    std::find(reached.begin(), reached.end(), AreaOf(path)) != reached.end())
                    offenders.push_back(relative + ":" + std::to_string(n) + ": " + line);
            }
        }
    }
    return offenders;
}

// The engine areas except those named.
std::vector<std::string> EngineAreasBut(const std::vector<std::string>& except) {
    std::vector<std::string> areas;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TALVO_SOURCE_DIR) / "Engine"))
        if (entry.is_directory()) {
            const std::string area = "Engine/" + entry.path().filename().string();
            if (std::find(except.begin(), except.end(), area) == except.end()) areas.push_back(area);
        }
    return areas;
}

// The layer rules of the engine's areas, each a check over the source tree.
struct AreaRule {
    const char* name;
    std::vector<std::string> from;     // the folders whose includes are checked
    std::vector<std::string> reached;  // areas that they may not include
    std::vector<std::string> allowed;  // areas among `from` that may
};

const std::vector<AreaRule>& AreaRules() {
    static const std::vector<AreaRule> rules = {
        // The maths is a leaf of the engine: every other area may use it, so it uses none of them.
        {"Engine/Math is a leaf", {"Engine/Math"}, EngineAreasBut({"Engine/Math"}), {}},
        // Start-up, the frame and shutdown reach every area; no area reaches them but the
        // program's entry.
        {"only the program's entry includes Engine/Main",
         {"Engine", "Game"},
         {"Engine/Main"},
         {"Engine/Main", "Game/Main"}},
        // The output and error sink every area uses stand apart from the developer menu, which
        // reaches every area.
        {"Engine/Debug does not reach the developer menu", {"Engine/Debug"}, {"Engine/DebugMenu"}, {}},
    };
    return rules;
}

std::vector<std::string> Offenders(const std::filesystem::path& root, const AreaRule& rule) {
    return IncludesOfAreas(root, rule.from, rule.reached, rule.allowed);
}

TEST(HostBoundary, EngineAreasKeepTheirLayers) {
    for (const AreaRule& rule : AreaRules()) {
        SCOPED_TRACE(rule.name);
        for (const auto& o : Offenders(TALVO_SOURCE_DIR, rule)) ADD_FAILURE() << o;
    }
}

// Each rule catches an include planted where it does not belong.
TEST(HostBoundary, EachAreaRuleCatchesAPlantedInclude) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-layers-" + std::to_string(::getpid()));
    const struct {
        const char* rule;
        const char* file;
        const char* include;
    } plants[] = {
        {"Engine/Math is a leaf", "Engine/Math/Vector.cpp", "Engine/Render/Display.h"},
        {"only the program's entry includes Engine/Main", "Engine/Render/Display.cpp",
         "Engine/Main/EngineInit.h"},
        {"only the program's entry includes Engine/Main", "Game/Core/Library.cpp", "Engine/Main/PSX2Main.h"},
        {"Engine/Debug does not reach the developer menu", "Engine/Debug/Output.cpp",
         "Engine/DebugMenu/EngineDebugSettings.h"},
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.file);
        std::filesystem::remove_all(root);
        const std::filesystem::path file = root / plant.file;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "#include \"" << plant.include << "\"\n";
        // The same include from an allowed place is no offence.
        std::filesystem::create_directories(root / "Game/Main");
        std::ofstream(root / "Game/Main/main.cpp") << "#include \"Engine/Main/PSX2Main.h\"\n";
        const auto rule = std::find_if(AreaRules().begin(), AreaRules().end(),
                                       [&](const AreaRule& r) { return std::string(r.name) == plant.rule; });
        ASSERT_NE(rule, AreaRules().end());
        const std::vector<std::string> found = Offenders(root, *rule);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].rfind(plant.file, 0), 0u) << found[0];
    }
    std::filesystem::remove_all(root);
}

// ConsoleSdk's host face: the backends, host options, frame files and the kernel's and pads' host
// views. Only the executable's entry (Game/Main), the tests and the tools reach them; the layers the
// console program is made of see only what the console offers.
bool IsHostRootHeader(const std::string& path) {
    if (path.rfind("ConsoleSdk/Host/", 0) == 0) return true;
    for (const char* exact :
         {"ConsoleSdk/KernelHost.h", "ConsoleSdk/Pad/PadHost.h", "ConsoleSdk/Pad/SdlPads.h"})
        if (path == exact) return true;
    return false;
}

std::vector<std::string> HostRootIncludes(const std::filesystem::path& root) {
    std::vector<std::string> offenders;
    for (const char* layer : {"Include", "Shared", "Engine", "Game"}) {
        const std::filesystem::path top = root / layer;
        if (!std::filesystem::exists(top)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
            if (!entry.is_regular_file()) continue;
            const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
            if (relative.rfind("Game/Main/", 0) == 0) continue;  // the executable's entry
            std::ifstream in(entry.path());
            std::string line;
            int n = 0;
            while (std::getline(in, line)) {
                ++n;
                char open = 0;
                std::string path;
                if (IncludedPath(line, &open, &path) && open == '"' && IsHostRootHeader(path))
                    offenders.push_back(relative + ":" + std::to_string(n) + ": " + line);
            }
        }
    }
    return offenders;
}

TEST(HostBoundary, TheConsoleProgramIncludesOnlyTheConsoleFace) {
    for (const auto& o : HostRootIncludes(TALVO_SOURCE_DIR)) ADD_FAILURE() << o;
}

TEST(HostBoundary, TheHostFaceRuleCatchesAPlantedInclude) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-host-face-" + std::to_string(::getpid()));
    const struct {
        const char* file;
        const char* include;
    } plants[] = {
        {"Engine/Main/PSX2Main.cpp", "ConsoleSdk/Host/HostMain.h"},
        {"Include/ThreadSafe.cpp", "ConsoleSdk/KernelHost.h"},
        {"Game/Core/Library.cpp", "ConsoleSdk/Pad/PadHost.h"},
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.file);
        std::filesystem::remove_all(root);
        const std::filesystem::path file = root / plant.file;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "#include \"ConsoleSdk/Kernel.h\"\n#include \"" << plant.include << "\"\n";
        // The executable's entry may.
        std::filesystem::create_directories(root / "Game/Main");
        std::ofstream(root / "Game/Main/main.cpp") << "#include \"ConsoleSdk/Host/HostMain.h\"\n";
        const std::vector<std::string> found = HostRootIncludes(root);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].rfind(std::string(plant.file) + ":2:", 0), 0u) << found[0];
    }
    std::filesystem::remove_all(root);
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

}  // namespace hostboundarytest_cpp
}  // namespace
