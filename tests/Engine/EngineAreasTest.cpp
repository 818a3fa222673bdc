// The engine's areas: their headers include each other in no cycle, and the pairs of areas whose
// files include each other both ways only ever become fewer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/IncludeScan.h"

namespace {
namespace engineareastest_cpp {

namespace fs = std::filesystem;
using testsupport::QuotedInclude;
using testsupport::QuotedIncludes;

// The two-way pairs today. Cut one and lower this; it never rises.
constexpr int kMostTwoWayPairs = 26;

// "Render" of "Engine/Render/Display.h", "" for a path outside an engine area.
std::string AreaOf(const std::string& path) {
    if (path.rfind("Engine/", 0) != 0) return "";
    const size_t end = path.find('/', 7);
    return end == std::string::npos ? "" : path.substr(7, end - 7);
}

using AreaGraph = testsupport::IncludeGraph;

// Which areas each area's files include (headers only, or every file).
AreaGraph AreaIncludes(const fs::path& root, bool headersOnly) {
    AreaGraph graph;
    for (const QuotedInclude& inc : QuotedIncludes(root, "Engine")) {
        if (headersOnly && fs::path(inc.file).extension() != ".h") continue;
        const std::string from = AreaOf(inc.file), to = AreaOf(inc.path);
        if (!from.empty() && !to.empty() && from != to) graph[from].insert(to);
    }
    return graph;
}

// The pairs of areas whose files include each other, as "A <-> B".
std::vector<std::string> TwoWayPairs(const AreaGraph& graph) {
    std::vector<std::string> pairs;
    for (const auto& [from, out] : graph)
        for (const std::string& to : out)
            if (from < to)
                if (const auto back = graph.find(to); back != graph.end() && back->second.count(from))
                    pairs.push_back(from + " <-> " + to);
    return pairs;
}

TEST(EngineAreas, HeadersFormNoCycleBetweenAreas) {
    const std::string cycle = testsupport::FindCycle(AreaIncludes(TALVO_SOURCE_DIR, true));
    EXPECT_EQ(cycle, "") << "engine headers include each other around areas";
}

TEST(EngineAreas, TwoWayAreaPairsOnlyBecomeFewer) {
    const std::vector<std::string> pairs = TwoWayPairs(AreaIncludes(TALVO_SOURCE_DIR, false));
    std::printf("engine areas whose files include each other both ways: %zu pairs\n", pairs.size());
    for (const std::string& pair : pairs) std::printf("  %s\n", pair.c_str());
    EXPECT_LE(static_cast<int>(pairs.size()), kMostTwoWayPairs) << "a new two-way pair of areas";
}

// Both checks find what is planted: a cycle of three areas through headers, and two-way pairs
// that .cpp files make (which are no header cycle).
TEST(EngineAreas, TheChecksFindPlantedIncludes) {
    const fs::path root = fs::temp_directory_path() / ("talvo-areas-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const struct {
        const char* file;
        const char* include;
    } plants[] = {
        {"Engine/Land/Landscape.h", "Engine/World/Object.h"},
        {"Engine/World/Object.h", "Engine/Render/Display.h"},
        {"Engine/Render/Display.h", "Engine/Land/Layer.h"},
        {"Engine/Render/Display.cpp", "Engine/Math/Frame.h"},
        {"Engine/Math/Frame.cpp", "Engine/Render/Display.h"},
        {"Engine/Sound/Sound.cpp", "Engine/Math/Frame.h"},
    };
    for (const auto& plant : plants) {
        fs::create_directories((root / plant.file).parent_path());
        std::ofstream(root / plant.file, std::ios::app) << "#include \"" << plant.include << "\"\n";
    }
    EXPECT_EQ(testsupport::FindCycle(AreaIncludes(root, true)), "Land -> World -> Render -> Land");
    EXPECT_EQ(TwoWayPairs(AreaIncludes(root, false)), (std::vector<std::string>{"Math <-> Render"}));
    std::ofstream(root / "Engine/Render/Display.h", std::ios::trunc) << "#pragma once\n";
    EXPECT_EQ(testsupport::FindCycle(AreaIncludes(root, true)), "");
    fs::remove_all(root);
}

}  // namespace engineareastest_cpp
}  // namespace
