// The front end as a player meets it, in the built game on the demo disc: the opening movie and
// its skip by a key, the card chooser, the main menu, the options with the audio settings and the
// screen position, the settings saved to the card, a new game, the pause menu, a save, the quit
// confirmation, the main menu again and the load that brings the save back, each screen checked
// against its kept picture; the next start with the same card shows the setting changed; and a
// hero's death reaches the main menu, whose load works.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Render/GoldenTestSupport.h"
#include "support/DemoRunTest.h"
#include "support/PngRead.h"
#include "support/RunTalvo.h"

namespace {
namespace demofrontendruntest_cpp {

namespace fs = std::filesystem;

struct Tap {
    int frame;
    const char* button;
};

class DemoFrontEndRun : public testsupport::DemoRunTest {
protected:
    // A run from the front end (or with the console words given), with its own frames and the
    // given card folder.
    testsupport::RunResult Play(const std::string& name, const std::vector<Tap>& taps, int frames,
                                const fs::path& card, const std::string& console = "") {
        std::string script = "talvo-input 1\n0 0 dualshock2\n";
        for (const Tap& t : taps)
            script += std::to_string(t.frame) + " 0 dualshock2 " + t.button + "\n" +
                      std::to_string(t.frame + 2) + " 0 dualshock2\n";
        const fs::path input = dir_ / (name + ".txt");
        std::ofstream(input) << script;
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        return testsupport::RunTalvo("--headless --lockstep --unpaced --disc '" + disc + "' --memcard-dir '" +
                                     card.string() + "' --frames " + std::to_string(frames) +
                                     " --frames-dir '" + (dir_ / name).string() + "' --play-input '" +
                                     input.string() + "'" + (console.empty() ? "" : " -- " + console));
    }
    std::vector<uint32_t> Frame(const std::string& name, int n) {
        char file[32];
        std::snprintf(file, sizeof file, "frame-%06d.png", n);
        int w = 0, h = 0;
        return testsupport::ReadPng((dir_ / name / file).string(), &w, &h);
    }
    // The front end's backdrop shows at the top left: the deep blue of its night sky, dim while it
    // fades in and tinted a little where a screen over the level lets the level through; the
    // level's day and dusk skies are far greener or redder there.
    static bool Backdrop(const std::vector<uint32_t>& px) {
        if (px.empty()) return false;
        const uint32_t c = px[20 * 640 + 20];
        const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        return b >= 12 && r <= 40 && g <= 40 && b > 2 * r && b > 2 * g;
    }
    // Pixels of a rectangle of a that differ in b, whose picture is shifted right by dx.
    static int Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int dx, int x0, int y0,
                      int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += a[y * 640 + x] != b[y * 640 + x + dx];
        return n;
    }
};

// The opening movie, skipped by a key, then the whole tour; then the next start with the same card,
// whose opening movie plays to its end.
TEST_F(DemoFrontEndRun, APlayersTourOfTheFrontEndAndTheSettingKeptForTheNextStart) {
    const fs::path card = dir_ / "card";
    // The main menu comes this many frames later than at a start without movies: after the skipped
    // movie's current ring record in the tour, after the whole movie in the next start.
    constexpr int kSkipped = 56, kWhole = 75;
    std::vector<Tap> tour = {
        {40, "cross"},                                                         // slot 1 in the chooser
        {80, "down"},      {86, "cross"},                                      // options
        {130, "cross"},                                                        // audio settings
        {170, "down"},     {176, "left"},   {182, "left"},     {188, "left"},  // music 70 %
        {200, "triangle"},                                                     // kept
        {270, "down"},     {276, "cross"},                                     // screen position
        {320, "right"},    {326, "right"},  {332, "triangle"}, {400, "down"},
        {406, "cross"},                                      // save settings
        {430, "down"},     {436, "cross"},                   // back
        {520, "up"},       {526, "cross"},                   // new game
        {700, "start"},    {750, "down"},   {756, "cross"},  // pause, save game
        {800, "cross"},                                      // the new save
        {900, "start"},    {920, "up"},     {926, "cross"},  // pause, quit
        {970, "left"},     {976, "cross"},                   // yes
        {1060, "up"},      {1066, "cross"},                  // load game
        {1110, "cross"},                                     // the save
    };
    for (Tap& t : tour) t.frame += kSkipped;
    tour.insert(tour.begin(), Tap{10, "cross"});  // skips the opening movie
    const testsupport::RunResult run = Play("tour", tour, 1320 + kSkipped, card);
    ASSERT_EQ(run.status, 0) << run.out;
    // The movie shows centred on black before the key.
    const std::vector<uint32_t> movie = Frame("tour", 8);
    ASSERT_EQ(movie.size(), size_t{640 * 448});
    EXPECT_FALSE(Backdrop(movie));
    EXPECT_NE(movie[224 * 640 + 320] & 0xFFFFFF, 0u) << "the opening movie's picture";
    const struct {
        int frame;
        const char* screen;
    } screens[] = {{39, "chooser"},         {79, "main-menu"},          {129, "options"},
                   {169, "audio-settings"}, {300, "screen-position"},   {740, "pause-menu"},
                   {790, "save-screen"},    {960, "quit-confirmation"}, {1050, "main-menu-with-a-save"}};
    for (const auto& s : screens) {
        SCOPED_TRACE(s.screen);
        const std::vector<uint32_t> px = Frame("tour", s.frame + kSkipped);
        ASSERT_EQ(px.size(), size_t{640 * 448});
        ExpectGoldenPicture(px, "frontend", s.screen);
    }
    // The load screen with its row's date (the card's clock) left out.
    std::vector<uint32_t> load = Frame("tour", 1100 + kSkipped);
    ASSERT_EQ(load.size(), size_t{640 * 448});
    for (int y = 80; y < 112; ++y)
        for (int x = 400; x < 600; ++x) load[y * 640 + x] = 0;
    ExpectGoldenPicture(load, "frontend", "load-screen");
    EXPECT_FALSE(Backdrop(Frame("tour", 1330 + kSkipped))) << "the loaded level shows";
    EXPECT_TRUE(fs::exists(card / "card0" / "BAKVNT-61937Settings"));

    // The next start: the picture stands where the screen position put it (two steps right, four
    // pixels) and the music volume is the one kept.
    const testsupport::RunResult next =
        Play("next",
             {{40 + kWhole, "cross"}, {80 + kWhole, "down"}, {86 + kWhole, "cross"}, {130 + kWhole, "cross"}},
             172 + kWhole, card);
    ASSERT_EQ(next.status, 0) << next.out;
    // Without a key the movie still plays where the skipped one had given way to the menu.
    EXPECT_TRUE(Backdrop(Frame("tour", 70)));
    EXPECT_FALSE(Backdrop(Frame("next", 70)));
    EXPECT_NE(Frame("next", 70)[224 * 640 + 320] & 0xFFFFFF, 0u);
    const std::vector<uint32_t> before = Frame("tour", 169 + kSkipped), after = Frame("next", 169 + kWhole);
    ASSERT_EQ(after.size(), size_t{640 * 448});
    EXPECT_EQ(Differ(before, after, 4, 340, 120, 500, 150), 0) << "the effects volume is as it was";
    EXPECT_GT(Differ(before, after, 4, 340, 170, 500, 205), 50) << "the music volume is the one kept";
}

// The hero's death: after its fade the main menu shows within seconds, and its load (the card's
// save made in the level) brings the level back.
TEST_F(DemoFrontEndRun, AHerosDeathReachesTheMainMenuWhoseLoadWorks) {
    const fs::path card = dir_ / "card";
    const testsupport::RunResult run =
        Play("death", {{200, "cross"}, {260, "up"}, {280, "cross"}, {320, "cross"}}, 520, card,
             "+level '\"Levels/Demo.lvl\"' +savegame 10 +killhero 40");
    ASSERT_EQ(run.status, 0) << run.out;
    int menu = 0;
    for (int n = 60; n <= 200 && !menu; n += 5)
        if (Backdrop(Frame("death", n))) menu = n;
    EXPECT_GT(menu, 0) << "the main menu within seconds of the death";
    EXPECT_TRUE(Backdrop(Frame("death", 300))) << "the load screen";
    EXPECT_FALSE(Backdrop(Frame("death", 515))) << "the saved level is back";
}

}  // namespace demofrontendruntest_cpp
}  // namespace
