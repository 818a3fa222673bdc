// Saves of the demo level made by one run of the built game and read by the next: one made by a
// text console without sound and loaded by a run that draws and has sound, one with a thumbnail
// read by a text console, one that cannot be written, and one made in the middle of the fight and
// compared, object by object, with what the load gives back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/DemoRunTest.h"
#include "support/MilestoneScript.h"
#include "support/RunTalvo.h"

namespace {
namespace demosaveruntest_cpp {

namespace fs = std::filesystem;

// The run that saves is a text console, which has no sound; the run that loads draws and has
// sound, in lockstep, so a save whose record depended on the sound system would be misread there
// and stall the clock.
TEST(DemoSaveRun, ASaveOfARunWithoutSoundLoadsInALockstepRunWithSound) {
    const fs::path dir = fs::temp_directory_path() / ("talvo-saverun-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "frames");
    const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
    const std::string common = "--headless --lockstep --unpaced --disc '" + disc + "' --memcard-dir '" +
                               (dir / "card").string() + "' ";
    const testsupport::RunResult saved =
        testsupport::RunTalvo(common + "--frames 90 -- +level '\"Levels/Demo.lvl\"' +savegame 60 +dedicated");
    ASSERT_EQ(saved.status, 0) << saved.out;
    int saves = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir / "card"))
        saves += e.path().extension() == ".qsg";
    ASSERT_EQ(saves, 1);

    // The host's own limit ends a run that stalls; the loading run is seconds long otherwise.
    const testsupport::RunResult loaded =
        testsupport::RunShell("TALVO_SHOW_ERRORS=1 timeout 240 " + std::string(TALVO_BINARY_DIR) + "/talvo " +
                              common + "--frames 40 --frames-dir '" + (dir / "frames").string() +
                              "' -- +level '\"Levels/Demo.lvl\"' +loadgame");
    EXPECT_EQ(loaded.status, 0) << loaded.out;
    EXPECT_EQ(loaded.out.find("Loading the game failed"), std::string::npos) << loaded.out;
    EXPECT_EQ(loaded.out.find("No saved game"), std::string::npos) << loaded.out;
    EXPECT_EQ(loaded.out.find("did not end within"), std::string::npos) << loaded.out;
    EXPECT_TRUE(fs::exists(dir / "frames" / "frame-000040.png"));
    fs::remove_all(dir);
}

// A save made while drawing carries the game's thumbnail; a run with the text console, which
// makes no pictures, still reads the save's header (its number) and saves the next number.
TEST(DemoSaveRun, ASaveWithAThumbnailIsReadByATextConsoleRun) {
    const fs::path dir = fs::temp_directory_path() / ("talvo-thumbrun-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const std::string common = "--headless --lockstep --unpaced --disc '" +
                               (fs::path(TALVO_BINARY_DIR) / "disc").string() + "' --memcard-dir '" +
                               (dir / "card").string() +
                               "' --frames 12 -- +level '\"Levels/Demo.lvl\"' +savegame 5";
    const testsupport::RunResult drawn =
        testsupport::RunShell("TALVO_SHOW_ERRORS=1 " + std::string(TALVO_BINARY_DIR) + "/talvo " + common);
    ASSERT_EQ(drawn.status, 0) << drawn.out;
    const testsupport::RunResult text = testsupport::RunShell(
        "TALVO_SHOW_ERRORS=1 " + std::string(TALVO_BINARY_DIR) + "/talvo " + common + " +dedicated");
    ASSERT_EQ(text.status, 0) << text.out;
    EXPECT_EQ(text.out.find("does not fit"), std::string::npos) << text.out;
    // The number ends each save's title (full-width digits, Shift-JIS): 1 and then 2.
    std::vector<std::string> titles;
    for (const auto& e : fs::recursive_directory_iterator(dir / "card"))
        if (e.path().filename() == "icon.sys") {
            std::ifstream in(e.path(), std::ios::binary);
            std::string bytes(std::istreambuf_iterator<char>(in), {});
            titles.push_back(bytes.substr(192, 68).c_str());
        }
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_NE(titles[0], titles[1]) << "the second save took a number of its own";
    fs::remove_all(dir);
}

// A card held by another program: +savegame says why on standard error, and the run exits 1.
TEST(DemoSaveRun, ASaveThatCannotBeWrittenIsSaidAndFailsTheRun) {
    const fs::path dir = fs::temp_directory_path() / ("talvo-failrun-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "card" / "card0");
    const int held =
        ::open((dir / "card" / "card0" / ".talvo-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const testsupport::RunResult run = testsupport::RunTalvo(
        "--headless --lockstep --unpaced --disc '" + (fs::path(TALVO_BINARY_DIR) / "disc").string() +
        "' --memcard-dir '" + (dir / "card").string() +
        "' --frames 12 -- +level '\"Levels/Demo.lvl\"' +savegame 5 +dedicated");
    ::close(held);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("the game could not be saved to " + (dir / "card" / "card0").string()),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("in use by another program"), std::string::npos) << run.out;
    fs::remove_all(dir);
}

// One object of "+tracesaves": its key (template and level instance), how the save keeps it,
// and the rest of its line (frame, layer, links, health and its class's own state).
struct Traced {
    std::string key;
    int restore = -1;
    std::string state;
};

std::vector<Traced> WorldLines(const std::string& out, const std::string& event, std::string* last) {
    std::vector<Traced> objects;
    std::istringstream lines(out);
    const std::string prefix = "world " + event + " ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::istringstream words(line.substr(prefix.size()));
        Traced t;
        std::string word;
        words >> t.key;
        if (t.key == "player") {
            *last = line.substr(prefix.size());
            continue;
        }
        words >> word >> t.restore;
        std::getline(words, t.state);
        objects.push_back(t);
    }
    return objects;
}

// A game saved at frame 343 of the demo's fight, mid-fight (the hero swinging the drawn sword,
// the swordsman reacting to its blows, the follower at its side, the camera fixed where the level
// put it), and loaded by a fresh run: both runs trace every object, the first right after the
// save, the second right after the load. The two runs are shared by the suite's tests.
class DemoFightSaveRun : public testsupport::DemoRunTest {
protected:
    struct Runs {
        testsupport::RunResult saved, loaded;
    };
    static const Runs& Played() {
        static const Runs runs = [] {
            const fs::path dir = fs::temp_directory_path() / ("talvo-fightsave-" + std::to_string(getpid()));
            fs::remove_all(dir);
            fs::create_directories(dir);
            std::ofstream(dir / "input.txt") << testsupport::FightScript();
            const std::string talvo = "TALVO_SHOW_ERRORS=1 timeout 240 " + std::string(TALVO_BINARY_DIR) +
                                      "/talvo --headless --lockstep --unpaced --disc '" +
                                      (fs::path(TALVO_BINARY_DIR) / "disc").string() + "' --memcard-dir '" +
                                      (dir / "card").string() + "' ";
            Runs r;
            // The traces the fight's own test runs with: the fight plays as it does there.
            r.saved =
                testsupport::RunShell(talvo + "--frames 345 --play-input '" + (dir / "input.txt").string() +
                                      "' -- +traceplayer +tracefight +fixedcamera +tracesaves +level "
                                      "'\"Levels/Demo.lvl\"' +savegame 343");
            r.loaded = testsupport::RunShell(
                talvo + "--frames 5 -- +tracesaves +level '\"Levels/Demo.lvl\"' +loadgame");
            fs::remove_all(dir);
            return r;
        }();
        return runs;
    }
};

TEST_F(DemoFightSaveRun, EveryObjectSavedMidFightComesBackAsItWas) {
    const Runs& runs = Played();
    ASSERT_EQ(runs.saved.status, 0) << runs.saved.out;
    ASSERT_EQ(runs.loaded.status, 0) << runs.loaded.out;
    std::string savedLast, loadedLast;
    const std::vector<Traced> saved = WorldLines(runs.saved.out, "saved", &savedLast);
    const std::vector<Traced> loaded = WorldLines(runs.loaded.out, "loaded", &loadedLast);
    ASSERT_GT(saved.size(), 50u) << runs.saved.out;
    ASSERT_FALSE(loaded.empty()) << runs.loaded.out;
    // The object manager's player and camera are the same objects.
    EXPECT_EQ(savedLast, "player 2:3@3 camera 2:2@2");
    EXPECT_EQ(loadedLast, savedLast);

    auto find = [](const std::vector<Traced>& in, const std::string& key) -> const Traced* {
        for (const Traced& t : in)
            if (t.key == key) return &t;
        return nullptr;
    };
    // What the fight is at: the hero holds the sword, the ring, the spark spell and the bonus,
    // with the spell chosen; the swordsman is being struck; the follower follows.
    const Traced* hero = find(saved, "2:3@3");
    ASSERT_NE(hero, nullptr);
    EXPECT_NE(hero->state.find(" items 2:830x1 2:251x1 2:49x1 2:37x1 spell 2:251 weapon 2:37 "),
              std::string::npos)
        << hero->state;
    const Traced* swordsman = find(saved, "2:180@400");
    ASSERT_NE(swordsman, nullptr);
    EXPECT_NE(swordsman->state.find(" behaviour HitReact "), std::string::npos) << swordsman->state;
    const Traced* follower = find(saved, "2:890@1150");
    ASSERT_NE(follower, nullptr);
    EXPECT_NE(follower->state.find(" behaviour Follow "), std::string::npos) << follower->state;

    // Each object saved in full comes back with its state whole (place, turn, layer, links,
    // health, the hero's items and weapon, the characters' behaviour, the camera's mode), and
    // nothing saved in full appears that the save did not hold. An object the level makes again
    // is there again, in the level's state; what an owner makes again (a collider, a swing's
    // trail) is its owner's.
    std::multimap<std::string, std::string> full;
    for (const Traced& t : loaded)
        if (t.restore == 0) full.emplace(t.key, t.state);
    for (const Traced& t : saved) {
        if (t.restore == 1 || t.restore == 3) {
            EXPECT_NE(find(loaded, t.key), nullptr) << t.key << " is not made again from the level";
            continue;
        }
        if (t.restore != 0) continue;
        auto [from, to] = full.equal_range(t.key);
        auto same = std::find_if(from, to, [&](const auto& e) { return e.second == t.state; });
        if (same != to) {
            full.erase(same);
            continue;
        }
        ADD_FAILURE() << t.key << " saved as" << t.state << "\n  loaded as "
                      << (from != to ? from->second : std::string(" (nothing)"));
    }
    for (const auto& [key, state] : full) ADD_FAILURE() << key << " is loaded but was not saved:" << state;
    const Traced* camera = find(loaded, "2:2@2");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->restore, 0) << "the camera is saved in full";
}

// A loaded game's links are released once, by their owners: the run that saved (and loaded
// nothing) and the run that loaded both end without releasing a link the table no longer holds.
TEST_F(DemoFightSaveRun, NoLinkIsReleasedTwice) {
    const Runs& runs = Played();
    for (const testsupport::RunResult* r : {&runs.saved, &runs.loaded}) {
        EXPECT_NE(r->out.find("world "), std::string::npos) << r->out;
        EXPECT_EQ(r->out.find("tried to release bad link ID"), std::string::npos) << r->out;
    }
}

}  // namespace demosaveruntest_cpp
}  // namespace
