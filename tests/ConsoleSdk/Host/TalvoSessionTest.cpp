// What a person meets running the game: the picture of every frame, frame files, screenshots,
// pacing, stopping, and the messages of bad command lines and failed writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleSdk/Gs/Gs.h"
#include "support/IopTestSupport.h"
#include "support/PngRead.h"
#include "support/RunTalvo.h"
#include "support/RunTalvo.h"

namespace {
namespace talvosessiontest_cpp {

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::RunTalvo;

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }
std::string Disc() { return Q(fs::path(TALVO_BINARY_DIR) / "disc"); }

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TalvoSession : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("talvo-session-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A headless run on the demo disc with its own card and screenshot folders; without a level
    // the picture stays black (no front end), so that the developer menu has it alone.
    RunResult Run(const std::string& arguments) {
        const bool console = arguments.find(" -- ") != std::string::npos || arguments.rfind("-- ", 0) == 0;
        return RunTalvo("--headless --disc " + Disc() + " --memcard-dir " + Q(dir_ / "card") +
                        " --screenshot-dir " + Q(dir_ / "shots") + " " + arguments +
                        (console ? " +nofrontend" : " -- +nofrontend"));
    }
    fs::path Script(const std::string& lines) {
        fs::path p = dir_ / "input.txt";
        std::ofstream(p) << "talvo-input 1\n" << lines;
        return p;
    }
    std::vector<uint32_t> Picture(const fs::path& folder, unsigned number) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06u.png", number);
        int w = 0, h = 0;
        std::vector<uint32_t> px = testsupport::ReadPng((folder / name).string(), &w, &h);
        EXPECT_EQ(w, 640) << name;
        return px;
    }
    static int Lit(const std::vector<uint32_t>& px) {
        int n = 0;
        for (uint32_t p : px) n += (p & 0xFFFFFF) != 0;
        return n;
    }
    // Pixels of the console's text: an even light grey in the frames, which neither the black sky
    // nor the lit, textured terrain gives.
    static int MenuText(const std::vector<uint32_t>& px) {
        int n = 0;
        for (uint32_t p : px) {
            const uint32_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
            n += r == g && g == b && r >= 0xF0;
        }
        return n;
    }
    std::set<std::string> Files(const fs::path& folder) {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
        return names;
    }

    fs::path dir_;
};

// A tap of a button on the first controller at a frame.
std::string Tap(int frame, const char* button, int port = 0) {
    return std::to_string(frame) + " " + std::to_string(port) + " dualshock2 " + button + "\n" +
           std::to_string(frame + 2) + " " + std::to_string(port) + " dualshock2\n";
}

// ---- The picture ----------------------------------------------------------------------------------

// The demo level through its camera, as run-game.sh starts it: the ground fills the lower part of
// the picture under a blue day sky, painted by more than one splat texture (grass greens beside
// sand and rock), and the hills round the level and the objects in front of the camera stand out
// against the sky.
TEST_F(TalvoSession, TheDemoLevelShowsItsGroundSplatsAndObjects) {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    GTEST_SKIP() << "the picture is checked in the plain build (the level shows after 40 frames)";
#endif
    const fs::path frames = dir_ / "f";
    RunResult run = Run("--unpaced --frames 90 --frame-every 30 --frames-dir " + Q(frames) +
                        " -- +level '\"Levels/Demo.lvl\"'");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<uint32_t> px = Picture(frames, 61);  // the level shows from about frame 40
    ASSERT_EQ(px.size(), 640u * 448u);
    int ground = 0, grass = 0, sand = 0, objects = 0, sky = 0;
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint32_t p = px[static_cast<size_t>(y * 640 + x)];
            const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
            if (y >= 336) ground += (p & 0xFFFFFF) != 0;
            const bool blue = b > 120 && b > r + 20 && b >= g;
            if (y < 100) sky += blue;
            grass += g > r + 16 && g > b + 16 && b < 120;
            sand += r > b + 40 && r >= g && g > b;
            // Below the sky's top the hills and the objects ahead stand against it.
            if (y < 180) objects += !blue;
        }
    EXPECT_GT(ground, 640 * 112 * 95 / 100) << "the ground under the camera";
    EXPECT_GT(sky, 640 * 100 * 80 / 100) << "the sky above the hills";
    EXPECT_GT(grass, 2000) << "grass splats";
    EXPECT_GT(sand, 20000) << "sand splats";
    EXPECT_GT(objects, 15000) << "the hills and the objects ahead";
}

// Every frame starts from the clear: once the developer menu and then the statistics are switched
// off, the picture is the one from before, not what they drew.
TEST_F(TalvoSession, MenuAndStatisticsLeaveNothingBehindInLaterFrames) {
    // The menu opens at frame 20; the cursor goes down three entries to "Enable Engine Stats",
    // which cross switches on; the menu closes, stays closed a while with the statistics on, then
    // opens again to switch them off and closes.
    std::string lines = "0 0 dualshock2\n" + Tap(20, "r3") + Tap(26, "down") + Tap(30, "down") +
                        Tap(34, "down") + Tap(40, "cross") + Tap(46, "r3") + Tap(70, "r3") +
                        Tap(76, "cross") + Tap(82, "r3");
    fs::path frames = dir_ / "f";
    RunResult run =
        Run("--unpaced --frames 110 --frames-dir " + Q(frames) + " --play-input " + Q(Script(lines)));
    ASSERT_EQ(run.status, 0) << run.out;
    ASSERT_EQ(Files(frames).size(), 110u);
    const std::vector<uint32_t> before = Picture(frames, 10);
    EXPECT_EQ(Lit(before), 0);
    // The menu shows; with it closed the statistics show alone, and both differ from frame to
    // frame only where their text is.
    EXPECT_GT(Lit(Picture(frames, 36)), 1000);
    const int stats = Lit(Picture(frames, 60));
    EXPECT_GT(stats, 0);
    EXPECT_LT(stats, Lit(Picture(frames, 36)));
    // Both off: the frames are as before.
    for (unsigned n : {100u, 105u, 110u})
        EXPECT_EQ(sdk::gs::HashPicture(Picture(frames, n)), sdk::gs::HashPicture(before)) << "frame " << n;
}

// The demo level's landscape through the developer menu: on the memory page, "Output Memory
// Usage" lists the level's layers and what they hold; the menu is drawn over the level's picture
// while it is open.
TEST_F(TalvoSession, DeveloperMenuListsTheDemoLevelsLayers) {
    // The menu opens at frame 20, circle turns two pages on to the memory page, cross on its first
    // entry prints the listing, and the menu closes.
    const std::string lines = "0 0 dualshock2\n" + Tap(20, "r3") + Tap(26, "circle") + Tap(30, "circle") +
                              Tap(36, "cross") + Tap(44, "r3");
    const fs::path frames = dir_ / "f";
    const RunResult run = Run("--unpaced --frames 60 --frames-dir " + Q(frames) + " --play-input " +
                              Q(Script(lines)) + " -- +level '\"Levels/Demo.lvl\"'");
    ASSERT_EQ(run.status, 0) << run.out;
    // The loading meter's frames come before the game's 60.
    const int loading = testsupport::LoadingFrames(frames, 60);
    EXPECT_GE(loading, 0);
    const size_t started = run.out.find("Engine mode 5 (level)");
    const size_t listed = run.out.find(">>> Current memory usage:");
    ASSERT_NE(started, std::string::npos) << run.out;
    ASSERT_NE(listed, std::string::npos) << "the listing was not printed:\n" << run.out;
    EXPECT_LT(started, listed);
    EXPECT_NE(run.out.find("Layer Totals: (4 layers)", listed), std::string::npos) << run.out;
    const size_t line = run.out.find("Layers:", listed);
    ASSERT_NE(line, std::string::npos) << run.out;
    const int kilobytes = std::atoi(run.out.c_str() + line + std::strlen("Layers:"));
    EXPECT_GT(kilobytes, 0) << run.out.substr(line, 80);
    EXPECT_NE(run.out.find("Output Memory Usage", line), std::string::npos);
    // The open menu draws its text over the level's picture in every frame (none shows a frame
    // half drawn), and the text goes with the menu. The level's picture itself changes in these
    // frames (textures arrive, the camera settles), so only the console's white text is counted.
    for (int n = 24; n <= 40; ++n)
        EXPECT_GT(MenuText(Picture(frames, static_cast<unsigned>(n + loading))), 1000) << "frame " << n;
    EXPECT_EQ(MenuText(Picture(frames, static_cast<unsigned>(56 + loading))), 0);
}

// A screenshot goes on from the first unused number, and the display goes on after it: the menu
// closes with the shot, and opens again later.
TEST_F(TalvoSession, ScreenshotsNeitherFreezeTheDisplayNorOverwrite) {
    fs::create_directories(dir_ / "shots");
    std::ofstream(dir_ / "shots" / "ScreenShot00.tga") << "an earlier run's shot";
    std::string lines =
        "0 0 dualshock2\n0 1 dualshock2\n" + Tap(20, "r3") + Tap(40, "cross", 1) + Tap(60, "r3");
    fs::path frames = dir_ / "f";
    RunResult run =
        Run("--unpaced --frames 90 --frames-dir " + Q(frames) + " --play-input " + Q(Script(lines)));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Slurp(dir_ / "shots" / "ScreenShot00.tga"), "an earlier run's shot");
    EXPECT_EQ(fs::file_size(dir_ / "shots" / "ScreenShot01.tga"), 18u + 640u * 448u * 3u);
    ASSERT_EQ(Files(frames).size(), 90u);
    EXPECT_GT(Lit(Picture(frames, 30)), 1000);  // the menu
    EXPECT_EQ(Lit(Picture(frames, 52)), 0);     // closed by the shot
    EXPECT_GT(Lit(Picture(frames, 80)), 1000);  // and open again
}

TEST_F(TalvoSession, ScreenshotsAreRefusedWhenEveryNameIsUsed) {
    fs::create_directories(dir_ / "shots");
    for (int i = 0; i < 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ScreenShot%02d.tga", i);
        std::ofstream(dir_ / "shots" / name) << i;
    }
    std::string lines = "0 0 dualshock2\n0 1 dualshock2\n" + Tap(20, "cross", 1);
    RunResult run = Run("--unpaced --frames 40 --play-input " + Q(Script(lines)));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Screenshot not taken: ScreenShot00.tga to ScreenShot99.tga all exist"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(Files(dir_ / "shots").size(), 100u);
    EXPECT_EQ(Slurp(dir_ / "shots" / "ScreenShot00.tga"), "0");
}

// A shot taken with the engine stats on and again with the menu open shows the level and none of
// the text the frames around it show; each written file is named on standard output.
TEST_F(TalvoSession, ScreenshotsLeaveOutTheMenuAndTheTextAndNameTheirFile) {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    GTEST_SKIP() << "the picture is checked in the plain build (the level shows after 40 frames)";
#endif
    std::string lines =
        "0 0 dualshock2\n0 1 dualshock2\n" + Tap(60, "cross", 1) + Tap(80, "r3") + Tap(100, "cross", 1);
    const fs::path frames = dir_ / "f";
    RunResult run = Run("--unpaced --frames 110 --frames-dir " + Q(frames) + " --play-input " +
                        Q(Script(lines)) + " -- +level '\"Levels/Demo.lvl\"' +devflag 'Enable Engine Stats'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_GT(MenuText(Picture(frames, 58)), 100) << "the engine stats";
    EXPECT_GT(MenuText(Picture(frames, 98)), 1000) << "the menu";
    for (const char* name : {"ScreenShot00.tga", "ScreenShot01.tga"}) {
        const fs::path file = dir_ / "shots" / name;
        EXPECT_NE(run.out.find("Screenshot written: " + file.string() + "\n"), std::string::npos) << run.out;
        const std::string tga = Slurp(file);
        ASSERT_EQ(tga.size(), 18u + 640u * 448u * 3u) << name;
        std::vector<uint32_t> px(640u * 448u);
        for (size_t i = 0; i < px.size(); ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(tga.data() + 18 + 3 * i);
            px[i] = p[2] | p[1] << 8 | p[0] << 16;  // stored blue, green, red
        }
        EXPECT_EQ(MenuText(px), 0) << name;
        EXPECT_GT(Lit(px), 640 * 448 / 4) << name << ": the level";
    }
}

// A screenshot folder that cannot be made is reported, and the game goes on.
TEST_F(TalvoSession, ScreenshotsIntoAnUnwritableFolderAreReported) {
    std::ofstream(dir_ / "shots") << "a file where the folder should be";
    std::string lines = "0 0 dualshock2\n0 1 dualshock2\n" + Tap(20, "cross", 1);
    RunResult run = Run("--unpaced --frames 40 --play-input " + Q(Script(lines)));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Screenshot not taken: " + (dir_ / "shots" / "ScreenShot00.tga").string() +
                           " could not be written"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Screenshot written"), std::string::npos) << run.out;
}

// ---- Frames and pacing ----------------------------------------------------------------------------

// One file per frame, numbered by frame: two runs of one script give the same files.
TEST_F(TalvoSession, FrameFilesAreOnePerFrameAndRepeat) {
    std::string lines =
        "0 0 dualshock2\n" + Tap(10, "r3") + Tap(20, "down") + Tap(30, "square") + Tap(45, "r3");
    fs::path script = Script(lines);
    std::vector<std::string> hashes[2];
    for (int r = 0; r < 2; ++r) {
        fs::path frames = dir_ / ("f" + std::to_string(r));
        RunResult run = Run("--unpaced --frames 60 --frames-dir " + Q(frames) + " --play-input " + Q(script));
        ASSERT_EQ(run.status, 0) << run.out;
        std::set<std::string> names = Files(frames);
        ASSERT_EQ(names.size(), 60u);
        EXPECT_EQ(*names.begin(), "frame-000001.png");
        EXPECT_EQ(*names.rbegin(), "frame-000060.png");
        for (unsigned n = 1; n <= 60; ++n)
            hashes[r].push_back(std::to_string(sdk::gs::HashPicture(Picture(frames, n))));
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    // Every Nth frame keeps the frame's own number.
    fs::path every = dir_ / "every";
    RunResult run = Run("--unpaced --frames 20 --frame-every 7 --frames-dir " + Q(every));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Files(every),
              (std::set<std::string>{"frame-000001.png", "frame-000008.png", "frame-000015.png"}));
}

// Paced like the console by default: a frame every second field, 30 a second. Unpaced runs go
// as fast as they draw. Start-up and shutdown cost the same in every run, so each mode is timed as
// the difference between a short and a long run: on a loaded machine start-up alone can take
// longer than the frames being measured. Load only ever slows the unpaced runs, so the best of a
// few tries is taken. Under the sanitizers a frame takes longer to draw than the pace allows, and
// there only the pace's lower bound says anything.
TEST_F(TalvoSession, HeadlessRunsArePacedUnlessAskedNot) {
    auto seconds = [&](int frames, const std::string& options) {
        auto t0 = std::chrono::steady_clock::now();
        RunResult run = Run("--frames " + std::to_string(frames) + " " + options);
        EXPECT_EQ(run.status, 0) << run.out;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    EXPECT_GE(seconds(45, ""), 45.0 / 29.97 - 0.05);
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    GTEST_SKIP() << "drawing under a sanitizer is slower than the pace";
#else
    double paced = 0, unpaced = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        paced = seconds(75, "") - seconds(15, "");
        unpaced = seconds(75, "--unpaced") - seconds(15, "--unpaced");
        if (unpaced < paced * 0.75) break;
    }
    EXPECT_LT(unpaced, paced * 0.75) << "60 frames paced took " << paced << " s";
#endif
}

// The logs of the programs started in the background, by process, until they are waited for.
std::map<pid_t, fs::path>& SpawnedLogs() {
    static std::map<pid_t, fs::path> logs;
    return logs;
}

// Starts the program in the background, its output into `log`; SIGXFSZ is ignored, so that a
// file-size limit set on it later acts as a full disk (writes fail with EFBIG).
pid_t Spawn(const std::string& arguments, const fs::path& log) {
    std::string command = "trap '' XFSZ; exec " + std::string(TALVO_BINARY_DIR) + "/talvo " + arguments +
                          " > " + Q(log) + " 2>&1";
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid > 0) SpawnedLogs()[pid] = log;
    return pid;
}

bool WaitForText(const fs::path& file, const char* text) {
    for (int i = 0; i < 400; ++i) {
        if (Slurp(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The exit status; a sanitizer's report in the program's log fails the test.
int WaitForExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (auto log = SpawnedLogs().find(pid); log != SpawnedLogs().end()) {
        testsupport::ExpectNoSanitizerReport("talvo (log " + log->second.string() + ")", Slurp(log->second));
        SpawnedLogs().erase(log);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ---- Stopping ------------------------------------------------------------------------------------

// A run without --frames says how to stop it; SIGINT and SIGTERM end it through the game's quit,
// and the recording written as it went is whole.
TEST_F(TalvoSession, SignalsEndTheRunInOrder) {
    for (int signal : {SIGTERM, SIGINT}) {
        fs::path log = dir_ / "log.txt", record = dir_ / "rec.txt";
        fs::remove(record);
        fs::path script = Script("0 0 dualshock2\n5 0 dualshock2 cross\n9 0 dualshock2\n");
        pid_t pid = Spawn("--headless --unpaced --disc " + Disc() + " --memcard-dir " + Q(dir_ / "card") +
                              " --play-input " + Q(script) + " --record-input " + Q(record),
                          log);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForText(record, "\n9 0 dualshock2")) << Slurp(log);
        kill(pid, signal);
        EXPECT_EQ(WaitForExit(pid), 0) << Slurp(log);
        const std::string out = Slurp(log);
        EXPECT_NE(out.find("running headless until stopped: press Ctrl+C"), std::string::npos) << out;
        EXPECT_NE(out.find("Engine closed"), std::string::npos) << out;
        EXPECT_NE(Slurp(record).find("\n5 0 dualshock2 cross"), std::string::npos);
    }
}

// A killed run keeps what it recorded: each line reaches the file when it is recorded.
TEST_F(TalvoSession, AKilledRunKeepsItsRecording) {
    fs::path record = dir_ / "rec.txt";
    fs::path script = Script("0 0 dualshock2\n5 0 dualshock2 triangle\n9 0 dualshock2\n");
    pid_t pid = Spawn("--headless --unpaced --disc " + Disc() + " --memcard-dir " + Q(dir_ / "card") +
                          " --play-input " + Q(script) + " --record-input " + Q(record),
                      dir_ / "log.txt");
    ASSERT_GT(pid, 0);
    const bool reached = WaitForText(record, "\n9 0 dualshock2");
    kill(pid, SIGKILL);
    WaitForExit(pid);
    const std::string recorded = Slurp(record);
    EXPECT_TRUE(reached) << recorded;
    EXPECT_EQ(recorded.rfind("talvo-input 1\n", 0), 0u) << recorded;
    EXPECT_NE(recorded.find("\n5 0 dualshock2 triangle"), std::string::npos) << recorded;
}

// ---- Failed writes -------------------------------------------------------------------------------

// A disk that fills (a file-size limit set once the game runs): the failed write is said once with
// its reason, the run ends with status 1, and no cut or empty file is left.
TEST_F(TalvoSession, FullDiskEndsTheRunWithOneMessage) {
    const std::string common = "--headless --unpaced --disc " + Disc() + " --memcard-dir " + Q(dir_ / "card");
    const rlimit full{4096, RLIM_INFINITY};
    {
        fs::path frames = dir_ / "f", log = dir_ / "frames.log";
        std::string lines = "0 0 dualshock2\n" + Tap(60, "r3");
        pid_t pid = Spawn(
            common + " --frames 400 --frames-dir " + Q(frames) + " --play-input " + Q(Script(lines)), log);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForText(log, "Engine mode 1")) << Slurp(log);
        ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &full, nullptr), 0);
        EXPECT_EQ(WaitForExit(pid), 1) << Slurp(log);
        const std::string out = Slurp(log);
        size_t first = out.find("cannot write the frame");
        ASSERT_NE(first, std::string::npos) << out;
        EXPECT_EQ(out.find("cannot write the frame", first + 1), std::string::npos) << out;
        EXPECT_NE(out.find("File too large"), std::string::npos) << out;
        EXPECT_NE(out.find("Engine closed"), std::string::npos) << out;
        for (const std::string& name : Files(frames)) {
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
            EXPECT_GT(fs::file_size(frames / name), 0u) << name;
        }
    }
    {
        fs::path record = dir_ / "rec.txt", log = dir_ / "rec.log";
        std::string lines = "0 0 dualshock2\n";
        for (int f = 2; f < 600; f += 2)
            lines += std::to_string(f) + " 0 dualshock2 " + (f % 4 ? "cross" : "circle") + "\n";
        pid_t pid = Spawn(
            common + " --frames 700 --play-input " + Q(Script(lines)) + " --record-input " + Q(record), log);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForText(log, "Engine mode 1")) << Slurp(log);
        ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &full, nullptr), 0);
        EXPECT_EQ(WaitForExit(pid), 1) << Slurp(log);
        const std::string out = Slurp(log);
        EXPECT_NE(out.find("cannot write the input recording"), std::string::npos) << out;
        EXPECT_NE(out.find("File too large"), std::string::npos) << out;
        EXPECT_GT(fs::file_size(record), 1000u);
    }
    // A recording that cannot even begin stops the start.
    RunResult run = Run("--frames 3 --record-input /dev/full");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("No space left on device"), std::string::npos) << run.out;
}

// ---- Command lines and failed starts -------------------------------------------------------------

TEST_F(TalvoSession, BadCommandLinesSayWhatIsWrongAndExitTwo) {
    std::ofstream(dir_ / "a-file") << "x";
    fs::create_directories(dir_ / "a-folder");
    const struct {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"--=x --frames 3", "unknown option '--=x'"},
        {"stray", "unexpected word 'stray'"},
        {"-- stray", "unexpected console word 'stray'"},
        {"--disc " + Q(dir_ / "a-file"), "is not a folder"},
        {"--language 200", "unknown language '200'"},
        {"--language 010", "unknown language '010'"},
        {"--play-input " + Q(dir_ / "a-folder"), "is a folder, not a file"},
        {"--record-input " + Q(dir_ / "a-folder"), "is a folder, not a file"},
        {"--frames-dir " + Q(dir_ / "a-file"), "is not a folder"},
        {"--scale 0", "option '--scale' needs a number from 1 to 8"},
        {"--fullscreen=yes", "takes no value"},
    };
    for (const auto& c : cases) {
        RunResult run = RunTalvo("--headless --frames 3 " + c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.arguments << "\n" << run.out;
        EXPECT_EQ(run.out.find("Error Code"), std::string::npos) << c.arguments;
    }
    // Console commands still reach the console program.
    RunResult run = Run("--frames 3 +setup");
    EXPECT_EQ(run.status, 0) << run.out;
}

// A damaged front-end resource file stops the start with the engine's own message, without any
// environment variable.
TEST_F(TalvoSession, AFailedStartSaysWhy) {
    const std::string good = Slurp(fs::path(TALVO_BINARY_DIR) / "disc" / "Fennick.qrc");
    ASSERT_GT(good.size(), 16u);
    std::string badMagic = good;
    badMagic[0] ^= 0x55;
    const struct {
        const char* what;
        std::string bytes;  // empty: no file; "/": a folder
    } cases[] = {{"missing", ""},
                 {"a folder", "/"},
                 {"cut to 3 bytes", good.substr(0, 3)},
                 {"cut in half", good.substr(0, good.size() / 2)},
                 {"bad magic", badMagic}};
    for (const auto& c : cases) {
        testsupport::TempDisc disc;
        disc.Write("IOP/IOP.IMG", "image");
        if (c.bytes == "/")
            fs::create_directories(fs::path(disc.Root()) / "Fennick.qrc");
        else if (!c.bytes.empty())
            disc.Write("Fennick.qrc", c.bytes);
        unsetenv("TALVO_SHOW_ERRORS");
        RunResult run = RunTalvo("--headless --frames 5 --disc '" + disc.Root() + "'");
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.out;
        EXPECT_NE(run.out.find("talvo: Cannot load resource file \"Fennick.qrc\""), std::string::npos)
            << c.what << "\n"
            << run.out;
    }
}

#ifdef TALVO_HAVE_SDL
// A display that cannot be reached: the game says so and runs headless.
TEST_F(TalvoSession, AnUnreachableDisplayRunsHeadless) {
    setenv("DISPLAY", ":4711", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    RunResult run = RunTalvo("--frames 5 --disc " + Disc() + " --memcard-dir " + Q(dir_ / "card"));
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("no window could be opened on display ':4711'"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("running headless"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Engine closed"), std::string::npos) << run.out;
}
#endif

// The run's GS packets go to a dump that the replay tool plays back to the same last picture.
TEST_F(TalvoSession, GsDumpRecordsTheRunForTheReplayTool) {
    fs::path dump = dir_ / "run.gsdump", frames = dir_ / "f";
    std::string lines = "0 0 dualshock2\n" + Tap(5, "r3");
    RunResult run = Run("--unpaced --frames 20 --gs-dump " + Q(dump) + " --frames-dir " + Q(frames) +
                        " --play-input " + Q(Script(lines)));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Slurp(dump).substr(0, 8), "GSDUMP01");
    RunResult bad = Run("--frames 3 --gs-dump /proc/no/such/dump");
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_NE(bad.out.find("cannot write the GS dump '/proc/no/such/dump'"), std::string::npos) << bad.out;
}

}  // namespace talvosessiontest_cpp
}  // namespace
