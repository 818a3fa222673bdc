// A session recorded in a window replays headless to the same game: recording runs the game on
// emulated time, paced to the host's clock in a window so that it plays at the console's speed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/DemoRunTest.h"
#include "support/RunTalvo.h"
#include "support/VirtualDisplay.h"

namespace {
namespace demorecordingruntest_cpp {

namespace fs = std::filesystem;

// The hero's line of each frame ("player X Y Z on ... states ... health ...").
std::vector<std::string> PlayerLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("player ", 0) == 0) lines.push_back(line);
    return lines;
}

class DemoRecordingRun : public testsupport::DemoRunTest {
protected:
    std::string Talvo(const std::string& options, int frames) const {
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        return "timeout 240 " + std::string(TALVO_BINARY_DIR) + "/talvo --disc '" + disc +
               "' --memcard-dir '" + (dir_ / "card").string() + "' --frames " + std::to_string(frames) + " " +
               options + " -- +traceplayer +fixedcamera +level '\"Levels/Demo.lvl\"'";
    }
};

// West from the start, a swing of the sword, east again, a jump: played into a window from a
// script (which stands in for the keyboard), recorded, and replayed headless on its own.
TEST_F(DemoRecordingRun, ASessionRecordedInAWindowReplaysToTheSameGame) {
    const std::string& display = testsupport::VirtualDisplay::Number();
    if (display.empty()) GTEST_SKIP() << "no virtual X server (Xvfb)";
    constexpr int kFrames = 300;
    const fs::path script = dir_ / "played.txt", recording = dir_ / "recorded.txt";
    std::ofstream(script) << "talvo-input 1\n0 0 dualshock2\n40 0 dualshock2 lx=0\n90 0 dualshock2 square\n"
                             "96 0 dualshock2\n120 0 dualshock2 lx=255\n170 0 dualshock2 cross\n176 0 "
                             "dualshock2\n";

    const auto start = std::chrono::steady_clock::now();
    const testsupport::RunResult live = testsupport::RunShell(
        "DISPLAY=:" + display + " SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy " +
        Talvo("--play-input '" + script.string() + "' --record-input '" + recording.string() + "'", kFrames));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(live.status, 0) << live.out;
    ASSERT_EQ(live.out.find("running headless"), std::string::npos) << "no window opened:\n" << live.out;
    const std::vector<std::string> played = PlayerLines(live.out);
    ASSERT_GT(played.size(), 200u) << live.out;
    EXPECT_GT(seconds, 0.9 * static_cast<double>(played.size()) / 59.94)
        << "the window ran faster than the console's fields";

    const testsupport::RunResult replay = testsupport::RunShell(
        Talvo("--headless --unpaced --play-input '" + recording.string() + "'", kFrames));
    ASSERT_EQ(replay.status, 0) << replay.out;
    const std::vector<std::string> replayed = PlayerLines(replay.out);
    ASSERT_EQ(replayed.size(), played.size());
    for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(replayed[i], played[i]) << "frame " << i;
}

}  // namespace demorecordingruntest_cpp
}  // namespace
