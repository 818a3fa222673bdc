// The engine's areas stand in one order, bottom to top (docs/engine-areas.md): a file of an area,
// header or .cpp alike, includes only its own area and the areas below it. An include that points
// up is printed and fails; so does a pair of areas whose files include each other both ways, and a
// cycle of areas through headers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/IncludeScan.h"

namespace {
namespace engineareastest_cpp {

namespace fs = std::filesystem;
using testsupport::QuotedInclude;
using testsupport::QuotedIncludes;

// Bottom to top, as docs/engine-areas.md gives them.
const std::vector<std::string> kOrder = {
    "Math",  "Debug", "Core",  "Data",     "Texture", "Model",    "World",     "Anim", "Render", "Input",
    "Sound", "Land",  "Light", "Particle", "Collide", "Sequence", "DebugMenu", "Save", "Main",
};

// "Render" of "Engine/Render/Display.h", "" for a path outside an engine area.
std::string AreaOf(const std::string& path) {
    if (path.rfind("Engine/", 0) != 0) return "";
    const size_t end = path.find('/', 7);
    return end == std::string::npos ? "" : path.substr(7, end - 7);
}

int Rank(const std::string& area) {
    const auto at = std::find(kOrder.begin(), kOrder.end(), area);
    return at == kOrder.end() ? -1 : static_cast<int>(at - kOrder.begin());
}

struct Offence {
    std::string pair;   // "Land -> World"
    std::string where;  // the including line
};

// Every include of a file of one area into a higher area, or into an area outside the order.
std::vector<Offence> UpwardIncludes(const fs::path& root) {
    std::vector<Offence> found;
    for (const QuotedInclude& inc : QuotedIncludes(root, "Engine")) {
        const std::string from = AreaOf(inc.file), to = AreaOf(inc.path);
        if (from.empty() || to.empty() || from == to) continue;
        if (Rank(from) < 0 || Rank(to) < 0)
            found.push_back({from + " -> " + to + " (outside the order)", inc.Where()});
        else if (Rank(to) > Rank(from))
            found.push_back({from + " -> " + to, inc.Where()});
    }
    return found;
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

// An area made without a place in the order would escape the check.
TEST(EngineAreas, EveryAreaHasItsPlace) {
    for (const auto& entry : fs::directory_iterator(fs::path(TALVO_SOURCE_DIR) / "Engine"))
        if (entry.is_directory()) {
            EXPECT_GE(Rank(entry.path().filename().string()), 0) << entry.path();
        }
}

TEST(EngineAreas, IncludesPointDown) {
    const std::vector<Offence> found = UpwardIncludes(TALVO_SOURCE_DIR);
    std::set<std::string> pairs;
    for (const Offence& o : found) pairs.insert(o.pair);
    std::printf("engine includes that point up: %zu, in %zu pairs of areas\n", found.size(), pairs.size());
    for (const std::string& pair : pairs) {
        std::printf("  %s\n", pair.c_str());
        for (const Offence& o : found)
            if (o.pair == pair) std::printf("    %s\n", o.where.c_str());
    }
    EXPECT_TRUE(found.empty()) << "an include into a higher area";
}

TEST(EngineAreas, HeadersFormNoCycleBetweenAreas) {
    const std::string cycle = testsupport::FindCycle(AreaIncludes(TALVO_SOURCE_DIR, true));
    EXPECT_EQ(cycle, "") << "engine headers include each other around areas";
}

TEST(EngineAreas, NoTwoAreasIncludeEachOther) {
    const std::vector<std::string> pairs = TwoWayPairs(AreaIncludes(TALVO_SOURCE_DIR, false));
    std::printf("engine areas whose files include each other both ways: %zu pairs\n", pairs.size());
    for (const std::string& pair : pairs) std::printf("  %s\n", pair.c_str());
    EXPECT_TRUE(pairs.empty()) << "two areas include each other";
}

class EngineAreasPlanted : public ::testing::Test {
protected:
    const fs::path root = fs::temp_directory_path() / ("talvo-areas-" + std::to_string(::getpid()));
    void SetUp() override { fs::remove_all(root); }
    void TearDown() override { fs::remove_all(root); }
    void Plant(const std::string& file, const std::string& include) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file, std::ios::app) << "#include \"" << include << "\"\n";
    }
};

// Each planted include is found, from a header or a .cpp file alike, and the same include passes
// from where it is allowed.
TEST_F(EngineAreasPlanted, AnUpwardIncludeIsFound) {
    const struct {
        const char* file;
        const char* include;
        const char* pair;  // "" when it may
    } plants[] = {
        {"Engine/World/Object.h", "Engine/Render/Display.h", "World -> Render"},
        {"Engine/Math/Frame.cpp", "Engine/Debug/Debug.h", "Math -> Debug"},
        {"Engine/Render/Display.cpp", "Engine/DebugMenu/EngineStats.h", "Render -> DebugMenu"},
        {"Engine/Land/Layer.cpp", "Engine/Gadget/Gadget.h", "Land -> Gadget (outside the order)"},
        {"Engine/Render/Display.cpp", "Engine/World/Object.h", ""},
        {"Engine/Main/EngineInit.cpp", "Engine/Save/EngineLoadSave.h", ""},
        {"Engine/Land/Layer.cpp", "Engine/Land/Landscape.h", ""},
        {"Engine/Land/Layer.cpp", "Shared/Dynarray.h", ""},
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(std::string(plant.file) + " includes " + plant.include);
        fs::remove_all(root);
        Plant(plant.file, plant.include);
        const std::vector<Offence> found = UpwardIncludes(root);
        if (*plant.pair == 0) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].pair, plant.pair);
        EXPECT_EQ(found[0].where.rfind(plant.file, 0), 0u) << found[0].where;
    }
}

// The cycle and pair checks find what is planted: a cycle of three areas through headers, and
// two-way pairs that .cpp files make (which are no header cycle).
TEST_F(EngineAreasPlanted, CyclesAndTwoWayPairsAreFound) {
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
    for (const auto& plant : plants) Plant(plant.file, plant.include);
    EXPECT_EQ(testsupport::FindCycle(AreaIncludes(root, true)), "Land -> World -> Render -> Land");
    EXPECT_EQ(TwoWayPairs(AreaIncludes(root, false)), (std::vector<std::string>{"Math <-> Render"}));
    std::ofstream(root / "Engine/Render/Display.h", std::ios::trunc) << "#pragma once\n";
    EXPECT_EQ(testsupport::FindCycle(AreaIncludes(root, true)), "");
}

}  // namespace engineareastest_cpp
}  // namespace
