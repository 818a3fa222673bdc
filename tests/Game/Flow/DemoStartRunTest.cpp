// The demo level as a player starts it: the game's Start pauses and resumes it in place, and a
// level that does not load ends the run with the reason and the file. Runs of the built game on the
// demo disc, in lockstep so that a scripted frame means the same game time on any machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/PngRead.h"
#include "support/RunTalvo.h"

namespace {
namespace demostartruntest_cpp {

namespace fs = std::filesystem;

class DemoStartRun : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("talvo-start-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    testsupport::RunResult Run(const std::string& name, const std::string& script, int frames,
                               const std::string& level = "Levels/Demo.lvl", const std::string& extra = "",
                               const std::string& discDir = "") {
        const fs::path input = dir_ / (name + ".txt");
        std::ofstream(input) << "talvo-input 1\n" << script;
        fs::create_directories(dir_ / name);
        const std::string disc = discDir.empty() ? (fs::path(TALVO_BINARY_DIR) / "disc").string() : discDir;
        return testsupport::RunTalvo("--headless --lockstep --unpaced --disc '" + disc + "' --memcard-dir '" +
                                     (dir_ / (name + "-card")).string() + "' --frames " +
                                     std::to_string(frames) + " --frames-dir '" + (dir_ / name).string() +
                                     "' --play-input '" + input.string() + "' -- +level '\"" + level + "\"'" +
                                     extra);
    }

    // Game frame n of the run `name`: the frame file past the loading screen's.
    std::vector<uint32_t> Frame(const std::string& name, int n) {
        auto [at, added] = loading_.try_emplace(name, 0);
        if (added) at->second = testsupport::LoadingFrames(dir_ / name, frames_);
        return File(name, n + at->second);
    }
    std::vector<uint32_t> File(const std::string& name, int n) {
        char file[32];
        std::snprintf(file, sizeof file, "frame-%06d.png", n);
        int w = 0, h = 0;
        return testsupport::ReadPng((dir_ / name / file).string(), &w, &h);
    }

    fs::path dir_;
    int frames_ = 0;  // the --frames of the runs Frame reads
    std::map<std::string, int> loading_;
};

// The share of pixels two frames differ in.
double Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return double(n) / double(a.size());
}

// Start pressed at frame 100 and again at 140: the picture holds still in between (not black), with
// the pause screen over it from the second frame after the press until the second Start closes it,
// and afterwards the game goes on where it stood. The frame whose time had begun when the pause was
// asked for is not played again, so the run afterwards is the unpaused run's 39 frames later; the
// figures' animations, timed to the millisecond across the pause, may differ by a few pixels.
TEST_F(DemoStartRun, StartPausesThePictureAndASecondStartGoesOn) {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    GTEST_SKIP() << "200 drawn frames take minutes under a sanitizer";
#endif
    constexpr int kFrames = 200, kPause = 100, kResume = 140, kShift = 39;
    frames_ = kFrames;
    ASSERT_EQ(Run("plain", "0 0 dualshock2\n", kFrames).status, 0);
    const testsupport::RunResult paused =
        Run("paused",
            "0 0 dualshock2\n" + std::to_string(kPause) + " 0 dualshock2 start\n" +
                std::to_string(kPause + 2) + " 0 dualshock2\n" + std::to_string(kResume) +
                " 0 dualshock2 start\n" + std::to_string(kResume + 2) + " 0 dualshock2\n",
            kFrames);
    ASSERT_EQ(paused.status, 0) << paused.out;

    for (int n = 1; n <= kPause; ++n) ASSERT_EQ(Frame("paused", n), Frame("plain", n)) << "frame " << n;
    const std::vector<uint32_t> still = Frame("paused", kPause);
    size_t lit = 0;
    for (uint32_t p : still) lit += (p & 0xFFFFFFu) != 0;
    EXPECT_GT(lit, still.size() / 2) << "the paused picture is the level's, not black";
    // The pause screen: a panel in the middle of the picture, the same in every frame it is shown.
    const std::vector<uint32_t> screen = Frame("paused", kPause + 2);
    size_t inside = 0, outside = 0;
    for (size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == still[i]) continue;
        const size_t x = i % 640, y = i / 640;
        (x >= 150 && x < 490 && y >= 70 && y < 380 ? inside : outside) += 1;
    }
    EXPECT_GT(inside, size_t{20000}) << "the pause screen shows";
    EXPECT_EQ(outside, 0u) << "and nothing else changes";
    for (int n = kPause + 1; n < kResume; ++n)
        EXPECT_EQ(Frame("paused", n), n < kPause + 2 ? still : screen) << "frame " << n;
    EXPECT_EQ(Frame("paused", kResume), still) << "the second Start closes the screen";
    int moved = 0;
    for (int n = kResume + 1; n <= kFrames; ++n) {
        const std::vector<uint32_t> frame = Frame("paused", n);
        moved += frame != still;
        // The first frame after the second Start differs most from its plain twin; with the
        // torches' lights on the hero and what stands near, a little over 3 %.
        EXPECT_LT(Differing(frame, Frame("plain", n - kShift)), n == kResume + 1 ? 0.05 : 0.03)
            << "frame " << n;
    }
    EXPECT_GT(moved, (kFrames - kResume) / 2) << "the game went on after the second Start";
}

// A hundred pause screens opened and closed while the hero walks up and down: each Start shows the
// screen over the paused picture from the second frame after it, the next Start closes it, and the
// game goes on in between; the run ends normally. (While a scene plays, Start opens no screen.) The
// camera keeps settling behind the walking hero while the game is paused, so the picture around the
// screen may move a little from one paused frame to the next; the panel changes nearly all of its
// own pixels.
TEST_F(DemoStartRun, AHundredPauseScreensComeAndGoWhileTheHeroWalks) {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    GTEST_SKIP() << "900 drawn frames take many minutes under a sanitizer";
#endif
    constexpr int kFirst = 100, kCycle = 8, kScreens = 100, kFrames = kFirst + kScreens * kCycle + 8;
    frames_ = kFrames;
    std::string script = "0 0 dualshock2\n";
    for (int k = 0; k < kScreens; ++k) {
        const int p = kFirst + k * kCycle;
        const std::string walk = k % 2 == 0 ? " ly=0" : " ly=255";
        for (const auto& [at, start] : {std::pair{p, true}, {p + 2, false}, {p + 4, true}, {p + 6, false}})
            script += std::to_string(at) + " 0 dualshock2" + walk + (start ? " start" : "") + "\n";
    }
    const fs::path input = dir_ / "many.txt";
    std::ofstream(input) << "talvo-input 1\n" << script;
    fs::create_directories(dir_ / "many");
    const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
    const testsupport::RunResult r = testsupport::RunTalvo(
        "--headless --lockstep --unpaced --disc '" + disc + "' --memcard-dir '" +
        (dir_ / "many-card").string() + "' --frames " + std::to_string(kFrames) + " --frames-dir '" +
        (dir_ / "many").string() + "' --play-input '" + input.string() + "' -- +level '\"Levels/Demo.lvl\"'");
    ASSERT_EQ(r.status, 0) << r.out;
    // After the first pause the screen shows from the first frame after a Start (the frame that
    // had begun is not played again); the second Start's frame is the paused picture again.
    constexpr double kInsideArea = 340.0 * 310.0, kOutsideArea = 640.0 * 448.0 - kInsideArea;
    int shown = 0, wentOn = 0;
    for (int k = 0; k < kScreens; ++k) {
        const int p = kFirst + k * kCycle;
        const std::vector<uint32_t> screen = Frame("many", p + 3), still = Frame("many", p + 4);
        size_t inside = 0, outside = 0;
        for (size_t i = 0; i < screen.size() && i < still.size(); ++i) {
            if (screen[i] == still[i]) continue;
            const size_t x = i % 640, y = i / 640;
            (x >= 150 && x < 490 && y >= 70 && y < 380 ? inside : outside) += 1;
        }
        const double insideShare = double(inside) / kInsideArea,
                     outsideShare = double(outside) / kOutsideArea;
        shown += insideShare > 0.6 && insideShare > 1.5 * outsideShare;
        wentOn += Frame("many", p + 7) != still;
    }
    EXPECT_EQ(shown, kScreens)
        << "every Start shows the screen over the paused picture and the next closes it";
    EXPECT_EQ(wentOn, kScreens) << "the game goes on between the screens";
}

// The developer views by the guards draw more than a frame's packet chain holds: the chain sends
// what it has and goes on, and no frame is lost to a one-colour screen (it was every 31st).
TEST_F(DemoStartRun, WithTheDeveloperViewsOnNoFrameIsOneColour) {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    GTEST_SKIP() << "130 drawn frames with the views take minutes under a sanitizer";
#endif
    constexpr int kFrames = 130, kFadedIn = 30;
    frames_ = kFrames;
    const testsupport::RunResult run =
        Run("views", "0 0 dualshock2\n", kFrames, "Levels/Demo.lvl",
            " +devflag 'Display Messages' 'Show Player Collider' 'Enable Engine Stats'");
    ASSERT_EQ(run.status, 0) << run.out;
    for (int n = kFadedIn; n <= kFrames; ++n) {
        const std::vector<uint32_t> frame = Frame("views", n);
        ASSERT_FALSE(frame.empty()) << "frame " << n;
        // (A cleared frame keeps the picture's last row.)
        EXPECT_LT(std::count(frame.begin(), frame.end(), frame[0]),
                  static_cast<long>(frame.size() * 99 / 100))
            << "frame " << n << " is one colour";
    }
}

// While the level loads, the loading meter low in the middle of the black screen fills: its bar (the
// meter's gold, or white as it flashes with a report) never shortens. Then "+alert" opens an 'OK'
// box over the level as it starts: the game holds still under it until the confirm command (cross,
// Space on the keyboard) closes it, and then goes on.
TEST_F(DemoStartRun, TheLoadingMeterFillsAndAnAlertOverTheLevelHoldsItUntilConfirm) {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    GTEST_SKIP() << "drawn frames take minutes under a sanitizer";
#endif
    constexpr int kFrames = 90, kPress = 60;
    frames_ = kFrames;
    const testsupport::RunResult run =
        Run("alert",
            "0 0 dualshock2\n" + std::to_string(kPress) + " 0 dualshock2 cross\n" +
                std::to_string(kPress + 2) + " 0 dualshock2\n",
            kFrames, "Levels/Demo.lvl", " +alert '\"Hello from the HUD\"'");
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<int> bar;
    std::string trail;
    for (int n = 1;; ++n) {
        const std::vector<uint32_t> frame = File("alert", n);
        ASSERT_EQ(frame.size(), size_t{640 * 448}) << "frame " << n;
        size_t lit = 0;
        for (size_t i = 0; i < 300 * 640; ++i) lit += (frame[i] & 0xFFFFFFu) != 0;
        if (lit > 0) break;  // the level's first frame
        int length = 0;
        for (size_t x = 216; x < 424; ++x) {
            const uint32_t c = frame[371 * 640 + x];
            if ((c & 0xFF) > 150 && ((c >> 8) & 0xFF) > 120) length = static_cast<int>(x) - 215;
        }
        if (length > 0) bar.push_back(length);
        trail += std::to_string(n) + ":" + std::to_string(length) + " ";
    }
    ASSERT_GE(bar.size(), 5u) << "the meter shows while the level loads: " << trail;
    for (size_t i = 1; i < bar.size(); ++i) EXPECT_GE(bar[i], bar[i - 1]) << trail;
    EXPECT_GT(bar.back(), bar.front() + 20) << trail;
    const std::vector<uint32_t> held = Frame("alert", 30);
    ASSERT_FALSE(held.empty());
    for (int n = 31; n < kPress; ++n) ASSERT_EQ(Frame("alert", n), held) << "frame " << n;
    // The box: a panel in the middle of the picture that is gone once confirm closed it.
    const std::vector<uint32_t> after = Frame("alert", kFrames);
    size_t inside = 0, outside = 0;
    for (size_t i = 0; i < held.size() && i < after.size(); ++i) {
        if (held[i] == after[i]) continue;
        const size_t x = i % 640, y = i / 640;
        (x >= 160 && x < 480 && y >= 156 && y < 247 ? inside : outside) += 1;
    }
    EXPECT_GT(inside, size_t{10000}) << "the box showed and went";
    EXPECT_NE(Frame("alert", kFrames - 10), after) << "the game goes on";
}

// A level that is not there, or is not a level (the front end's resource file), ends the start with
// the reason and the file's name on the standard error and exit status 1, writing no frame.
TEST_F(DemoStartRun, ALevelThatDoesNotLoadEndsTheRunNamingTheFile) {
    const struct {
        std::string level, reason;
    } cases[] = {
        {"Levels/Misspelt.lvl", "Unable to open level file"},
        {"../Fennick.qrc", "Failed to open level file version resource"},
    };
    for (const auto& c : cases) {
        const testsupport::RunResult run = Run("bad", "0 0 dualshock2\n", 30, c.level);
        EXPECT_EQ(run.status, 1) << c.level << "\n" << run.out;
        EXPECT_NE(run.out.find("talvo: "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.reason), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(fs::path(c.level).filename().string() + "\""), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(dir_ / "bad" / "frame-000001.png")) << c.level;
    }
}

// A database the level names whose files are cut short (a copy of the disc with one file cut to
// 1,000 bytes) ends the start the same way, naming the damaged file and the level: the frames it
// writes are the loading screen's, black above the meter low on the screen, never the level's.
TEST_F(DemoStartRun, ADamagedDatabaseEndsTheRunNamingItsFile) {
    const fs::path disc = dir_ / "disc";
    fs::copy(fs::path(TALVO_BINARY_DIR) / "disc", disc, fs::copy_options::recursive);
    for (const char* cut : {"TEXTURES.tdu", "MODELS.mdu", "Demo.odu"}) {
        const fs::path file = disc / cut, keep = dir_ / "whole";
        fs::copy_file(file, keep, fs::copy_options::overwrite_existing);
        fs::resize_file(file, 1000);
        fs::remove_all(dir_ / "bad");
        const testsupport::RunResult run =
            Run("bad", "0 0 dualshock2\n", 30, "Levels/Demo.lvl", "", disc.string());
        EXPECT_EQ(run.status, 1) << cut << "\n" << run.out;
        EXPECT_NE(run.out.find(std::string("Cannot read database file ")), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(std::string(cut)), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Demo.lvl\""), std::string::npos) << run.out;
        for (int n = 1;; ++n) {
            const std::vector<uint32_t> frame = File("bad", n);
            if (frame.empty()) break;
            ASSERT_EQ(frame.size(), size_t{640 * 448}) << cut;
            size_t lit = 0;
            for (size_t i = 0; i < 300 * 640; ++i) lit += (frame[i] & 0xFFFFFFu) != 0;
            EXPECT_EQ(lit, 0u) << cut << ": frame " << n << " shows more than the loading meter";
        }
        fs::copy_file(keep, file, fs::copy_options::overwrite_existing);
    }
}

}  // namespace demostartruntest_cpp
}  // namespace
