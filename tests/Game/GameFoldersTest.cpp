// The game's folders, one per subsystem, include only themselves and the folders below them, as
// the engine's layers do; headers form no cycle; the player and the NPCs reach each other only
// through the folders below both.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/IncludeScan.h"

namespace {
namespace gamefolderstest_cpp {

namespace fs = std::filesystem;
using testsupport::QuotedInclude;
using testsupport::QuotedIncludes;

// Bottom to top. Core includes no other of them; Flow, the library's engine interfaces and the game
// flow, is the top, and only the executable's entry (Game/Main) includes it.
// The GUI elements and the HUD sit low: the hero, the NPCs, items and level loading make and
// drive meters, notices and the loading meter themselves.
const std::vector<std::string> kOrder = {
    "Core",    "GUI",     "HUD",     "Damage",   "Nav",    "Character", "Conversation",
    "Items",   "Weapons", "Npc",     "Behavior", "Player", "Camera",    "Level",
    "Scenery", "Sound",   "Effects", "Sky",      "Flow",
};
// Beside the order: the generated tables every folder may include (which include none of the
// folders), and the executable's entry, which may include all.
const char* const kTables = "GeneratedFiles";
const char* const kEntry = "Main";

// "Core" of "Game/Core/QFLGlobals.h", "" for a path outside Game.
std::string FolderOf(const std::string& path) {
    if (path.rfind("Game/", 0) != 0) return "";
    const size_t end = path.find('/', 5);
    return end == std::string::npos ? "" : path.substr(5, end - 5);
}

int Rank(const std::string& folder) {
    const auto at = std::find(kOrder.begin(), kOrder.end(), folder);
    return at == kOrder.end() ? -1 : static_cast<int>(at - kOrder.begin());
}

// What a file of `from` may not include of `to`, or "" when it may.
std::string Offence(const std::string& from, const std::string& to) {
    if (from == kEntry || to.empty() || to == from) return "";
    if (from == kTables) return "the generated tables include no game folder";
    if (to == kTables) return "";
    if (to == kEntry) return "nothing includes the executable's entry";
    if (Rank(to) < 0) return "includes a folder outside the order";
    if ((from == "Player" && to == "Npc") || (from == "Npc" && to == "Player"))
        return "the player and the NPCs reach each other through Damage, messages and Character";
    if (Rank(from) >= 0 && Rank(to) > Rank(from)) return "reaches the folder " + to + " above " + from;
    return "";
}

std::vector<std::string> FolderOffences(const fs::path& root) {
    std::vector<std::string> found;
    for (const QuotedInclude& inc : QuotedIncludes(root, "Game")) {
        const std::string why = Offence(FolderOf(inc.file), FolderOf(inc.path));
        if (!why.empty()) found.push_back(inc.Where() + "  (" + why + ")");
    }
    return found;
}

// One cycle of headers including each other under root/Game, as "a -> b -> a", or "".
std::string HeaderCycle(const fs::path& root) {
    testsupport::IncludeGraph edges;
    for (const QuotedInclude& inc : QuotedIncludes(root, "Game"))
        if (fs::path(inc.file).extension() == ".h" && inc.path.rfind("Game/", 0) == 0)
            edges[inc.file].insert(inc.path);
    return testsupport::FindCycle(edges);
}

TEST(GameFolders, EachIncludesOnlyItselfAndTheFoldersBelow) {
    for (const std::string& o : FolderOffences(TALVO_SOURCE_DIR)) ADD_FAILURE() << o;
}

TEST(GameFolders, HeadersFormNoCycle) { EXPECT_EQ(HeaderCycle(TALVO_SOURCE_DIR), ""); }

// A folder made without a place in the order would escape the check.
TEST(GameFolders, EveryFolderHasItsPlace) {
    for (const auto& entry : fs::directory_iterator(fs::path(TALVO_SOURCE_DIR) / "Game")) {
        if (!entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(Rank(name) >= 0 || name == kTables || name == kEntry) << "Game/" << name;
    }
}

class GameFoldersPlanted : public ::testing::Test {
protected:
    const fs::path root = fs::temp_directory_path() / ("talvo-game-folders-" + std::to_string(::getpid()));
    void SetUp() override { fs::remove_all(root); }
    void TearDown() override { fs::remove_all(root); }
    void Plant(const std::string& file, const std::string& include) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file, std::ios::app) << "#include \"" << include << "\"\n";
    }
};

// Each rule catches the one include planted against it, and lets the same include pass from where
// it is allowed.
TEST_F(GameFoldersPlanted, EachRuleCatchesAPlantedInclude) {
    const struct {
        const char* file;
        const char* include;
        bool offends;
    } plants[] = {
        {"Game/Core/Settings.cpp", "Game/Damage/DamageInfo.h", true},
        {"Game/Player/PlayerStates.cpp", "Game/Camera/GameCamera.h", true},
        {"Game/Sound/AmbientSound.cpp", "Game/Flow/GameQFLInterface.h", true},
        {"Game/Player/PlayerDetect.cpp", "Game/Npc/Npc.h", true},
        {"Game/Npc/Npc.h", "Game/Player/Player.h", true},
        {"Game/HUD/HUDBar.cpp", "Game/Player/Player.h", true},
        {"Game/Behavior/Combat/Attack.cpp", "Game/HUD/HUDBar.h", false},
        {"Game/GeneratedFiles/FactoryClasses.h", "Game/Core/QFLGlobals.h", true},
        {"Game/Core/Settings.cpp", "Game/Main/talvo_main.h", true},
        {"Game/Core/Settings.cpp", "Game/Misc/Thing.h", true},
        {"Game/Main/talvo_main.cpp", "Game/Flow/QFLRegistration.h", false},
        {"Game/Camera/GameCamera.cpp", "Game/Player/Player.h", false},
        {"Game/Npc/Npc.h", "Game/Character/NpcShared.h", false},
        {"Game/Core/Settings.cpp", "Game/GeneratedFiles/Registries.h", false},
        {"Game/Behavior/Locomotion/Walk.cpp", "Game/Behavior/Combat/Attack.h", false},
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(std::string(plant.file) + " includes " + plant.include);
        fs::remove_all(root);
        Plant(plant.file, plant.include);
        const std::vector<std::string> found = FolderOffences(root);
        ASSERT_EQ(found.size(), plant.offends ? 1u : 0u);
        if (plant.offends) {
            EXPECT_EQ(found[0].rfind(plant.file, 0), 0u) << found[0];
        }
    }
}

TEST_F(GameFoldersPlanted, HeaderCycleIsFound) {
    Plant("Game/Player/A.h", "Game/Player/B.h");
    Plant("Game/Player/B.h", "Game/Core/C.h");
    EXPECT_EQ(HeaderCycle(root), "");
    Plant("Game/Player/B.h", "Game/Player/A.h");
    EXPECT_EQ(HeaderCycle(root), "Game/Player/A.h -> Game/Player/B.h -> Game/Player/A.h");
}

}  // namespace gamefolderstest_cpp
}  // namespace
