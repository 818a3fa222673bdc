// The demo's screens as a player meets them, in scripted headless runs of the built game: the
// select button opens the select screen over the paused game, from which the quest screen lists
// the chest's two quests ticked once the sword is taken and both guards are dead, and the map
// shows the hill country with the ring on it; the inventory shows its rows of item models with the
// chosen item's description; in the middle zone a popup names where the chest is and the story's
// place opens the story screen, which the confirm command closes; the map opened at the start is
// the same picture as at the chest; in the glade the quest screen opens on the glade and the map's
// ring glides back to the hill country. Each screen is checked against its kept picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Render/GoldenTestSupport.h"
#include "support/DemoRunTest.h"
#include "support/MilestoneScript.h"
#include "support/PngRead.h"
#include "support/RunTalvo.h"

namespace {
namespace demoscreensruntest_cpp {

namespace fs = std::filesystem;

struct Tap {
    int frame;
    const char* button;
};

class DemoScreensRun : public testsupport::DemoRunTest {
protected:
    // The script's own lines, each tap for two frames, then the lines after them; the frames are
    // kept.
    testsupport::RunResult Play(const std::string& name, std::string script, const std::vector<Tap>& taps,
                                const std::string& after, int frames) {
        for (const Tap& t : taps)
            script += std::to_string(t.frame) + " 0 dualshock2 " + t.button + "\n" +
                      std::to_string(t.frame + 2) + " 0 dualshock2\n";
        const fs::path input = dir_ / (name + ".txt");
        std::ofstream(input) << script << after;
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        return testsupport::RunTalvo("--headless --lockstep --unpaced --disc '" + disc + "' --memcard-dir '" +
                                     (dir_ / "card").string() + "' --frames " + std::to_string(frames) +
                                     " --frames-dir '" + (dir_ / name).string() + "' --play-input '" +
                                     input.string() +
                                     "' -- +traceplayer +tracefight +tracetransitions +fixedcamera +level "
                                     "'\"Levels/Demo.lvl\"'");
    }
    std::vector<uint32_t> Frame(const std::string& name, int n) {
        char file[32];
        std::snprintf(file, sizeof file, "frame-%06d.png", n);
        int w = 0, h = 0;
        return testsupport::ReadPng((dir_ / name / file).string(), &w, &h);
    }
    // The picture of a frame checked against its kept picture.
    void Expect(const std::string& run, int frame, const char* picture) {
        SCOPED_TRACE(picture);
        const std::vector<uint32_t> px = Frame(run, frame);
        ASSERT_EQ(px.size(), size_t{640 * 448});
        ExpectGoldenPicture(px, "screens", picture);
    }
    // The inside of a panel over the level, everything outside the rectangle blacked out. An opaque
    // panel still lets a 128th of the level through, whose torches' smoke moves it by one level
    // here and there, so each channel keeps only its top five bits.
    void ExpectPanel(const std::string& run, int frame, const char* picture, const int (&r)[4]) {
        SCOPED_TRACE(picture);
        std::vector<uint32_t> px = Frame(run, frame);
        ASSERT_EQ(px.size(), size_t{640 * 448});
        for (int y = 0; y < 448; ++y)
            for (int x = 0; x < 640; ++x)
                px[y * 640 + x] =
                    x < r[0] || x >= r[2] || y < r[1] || y >= r[3] ? 0 : px[y * 640 + x] & 0xFFF8F8F8u;
        ExpectGoldenPicture(px, "screens", picture);
    }
    // Bright pixels of a frame inside a rectangle.
    int BrightPixels(const std::string& run, int frame, const int (&r)[4]) {
        const std::vector<uint32_t> px = Frame(run, frame);
        if (px.size() != size_t{640 * 448}) return -1;
        int n = 0;
        for (int y = r[1]; y < r[3]; ++y)
            for (int x = r[0]; x < r[2]; ++x) {
                const uint32_t c = px[y * 640 + x];
                n += (c & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && ((c >> 16) & 0xFF) > 200;
            }
        return n;
    }
    static constexpr const char* kStart = "talvo-input 1\n0 0 dualshock2\n";
};

// Inside the opaque panels, clear of their frames, which blend with the level behind: the select
// screen (35 % to 65 % across, 32 % to 66 % down) and the quest list (15 % to 85 % across, 14 % to
// 82 % down); the quest screen's up arrow is centred 12 pixels above the list.
constexpr int kSelect[4] = {230, 150, 410, 290};
constexpr int kQuests[4] = {102, 69, 538, 361};
constexpr int kUpArrow[4] = {306, 35, 334, 51};
// The popup box at the top of the screen: 15 % to 85 % across, 12 % to 17 % down.
constexpr int kPopup[4] = {96, 54, 544, 76};

// The arrow's gold pixels in a frame.
int ArrowPixels(const std::vector<uint32_t>& px) {
    int n = 0;
    for (int y = kUpArrow[1]; y < kUpArrow[3]; ++y)
        for (int x = kUpArrow[0]; x < kUpArrow[2]; ++x) {
            const uint32_t c = px[y * 640 + x];
            n += (c & 0xFF) > 200 && ((c >> 8) & 0xFF) > 180 && ((c >> 16) & 0xFF) < 120;
        }
    return n;
}

// The fight of the chest takes the sword (by frame 200) and kills both guards (by 560). Then
// select, down to the quests and confirm, confirm to close them; select, down twice to the map and
// confirm, confirm to close it; then the inventory held open and its row above chosen.
TEST_F(DemoScreensRun, TheChestsQuestsTickedTheMapAndTheInventory) {
    const std::vector<Tap> taps = {{600, "select"}, {640, "down"},   {650, "cross"},
                                   {700, "cross"},  {720, "select"}, {740, "down"},
                                   {746, "down"},   {752, "cross"},  {820, "cross"}};
    const std::string inventory =
        "850 0 dualshock2 r2\n900 0 dualshock2 r2 up\n902 0 dualshock2 r2\n"
        "930 0 dualshock2\n";
    const testsupport::RunResult run = Play("chest", testsupport::FightScript(), taps, inventory, 960);
    ASSERT_EQ(run.status, 0) << run.out;
    ExpectPanel("chest", 630, "select-screen", kSelect);
    ExpectPanel("chest", 690, "quests-ticked", kQuests);
    EXPECT_EQ(ArrowPixels(Frame("chest", 690)), 0) << "one region: the list does not scroll";
    Expect("chest", 810, "map-hill-country");
    Expect("chest", 880, "inventory");
    // Closed, the screens give the game back: the level shows where the select screen was.
    const std::vector<uint32_t> open = Frame("chest", 630), shut = Frame("chest", 840);
    ASSERT_EQ(shut.size(), size_t{640 * 448});
    int same = 0;
    for (int y = kSelect[1]; y < kSelect[3]; ++y)
        for (int x = kSelect[0]; x < kSelect[2]; ++x) same += open[y * 640 + x] == shut[y * 640 + x];
    EXPECT_LT(same, (kSelect[2] - kSelect[0]) * (kSelect[3] - kSelect[1]) / 2) << "the select screen is gone";
}

// South from the start down the ramp, on into the middle zone and west past the popup and the
// guards heard to the story's place: the story screen fades in from black over the paused game
// and stays until confirm closes it.
TEST_F(DemoScreensRun, TheStoryStoneOpensTheStoryScreenUntilConfirm) {
    const testsupport::RunResult run =
        Play("story", std::string(kStart) + "30 0 dualshock2 ly=0\n100 0 dualshock2 lx=0\n140 0 dualshock2\n",
             {{170, "cross"}}, "", 200);
    ASSERT_EQ(run.status, 0) << run.out;
    // On the way the popup names where the chest is, its text inside its box.
    EXPECT_EQ(BrightPixels("story", 118, kPopup), 0) << "no popup yet";
    EXPECT_GT(BrightPixels("story", 130, kPopup), 100) << "the popup's text in its box";
    Expect("story", 165, "story-screen");
    const std::vector<uint32_t> story = Frame("story", 165), shut = Frame("story", 190);
    ASSERT_EQ(shut.size(), size_t{640 * 448});
    int same = 0;
    for (size_t i = 0; i < shut.size(); ++i) same += shut[i] == story[i];
    EXPECT_LT(same, 640 * 448 / 2) << "the story screen is gone after confirm";
}

// The map opened at the start is the picture the chest run keeps: a full-screen screen, the level
// and its effects are not drawn under it.
TEST_F(DemoScreensRun, TheMapIsTheSamePictureWhereverItIsOpened) {
    const testsupport::RunResult run =
        Play("start", kStart, {{30, "select"}, {40, "down"}, {46, "down"}, {52, "cross"}}, "", 110);
    ASSERT_EQ(run.status, 0) << run.out;
    Expect("start", 105, "map-hill-country");
}

// Through the gate in the north-west to the glade, the second map region: the quest screen opens
// on the glade's name with its no-quest line, the hill country above it; the map shows both
// regions with the ring on the glade, and up moves it to the hill country.
TEST_F(DemoScreensRun, InTheGladeTheQuestsOpenOnItAndTheMapShowsBothRegions) {
    const std::vector<Tap> taps = {{260, "select"}, {270, "down"}, {276, "cross"}, {320, "cross"},
                                   {340, "select"}, {350, "down"}, {356, "down"},  {362, "cross"},
                                   {430, "up"},     {480, "cross"}};
    const testsupport::RunResult run =
        Play("glade",
             std::string(kStart) +
                 "30 0 dualshock2 lx=255\n48 0 dualshock2 lx=0\n100 0 dualshock2 ly=255\n"
                 "126 0 dualshock2 lx=0\n180 0 dualshock2\n",
             taps, "", 500);
    ASSERT_EQ(run.status, 0) << run.out;
    ASSERT_NE(run.out.find("transition arrive Levels/Glade.lvl"), std::string::npos) << run.out;
    ExpectPanel("glade", 300, "quests-in-the-glade", kQuests);
    EXPECT_GT(ArrowPixels(Frame("glade", 300)), 40) << "the hill country lies above, scrolled out of view";
    Expect("glade", 420, "map-glade");
    Expect("glade", 475, "map-back-to-the-hill-country");
}

}  // namespace demoscreensruntest_cpp
}  // namespace
