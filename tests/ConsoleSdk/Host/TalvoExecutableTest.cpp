// Runs the built program as a user would.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/IopTestSupport.h"
#include "support/PngRead.h"
#include "support/RunTalvo.h"

namespace {

using testsupport::RunResult;
using testsupport::RunTalvo;

TEST(TalvoExecutable, HelpAndVersion) {
    RunResult help = RunTalvo("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--disc DIR"), std::string::npos);
    EXPECT_NE(help.out.find("--memcard-dir DIR"), std::string::npos);
    RunResult version = RunTalvo("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("talvo ", 0), 0u) << version.out;
}

// run-game.sh on a build that is up to date says nothing of the build: its help is the game's alone.
// Only the plain build it drives is checked (a sanitizer build's tests would rebuild it).
TEST(TalvoExecutable, RunGameOnAnUpToDateBuildPrintsOnlyTheGame) {
    const std::filesystem::path plain = std::filesystem::path(TALVO_SOURCE_DIR) / "build";
    std::error_code ec;
    if (!std::filesystem::equivalent(plain, TALVO_BINARY_DIR, ec))
        GTEST_SKIP() << "run-game.sh builds build/";
    const RunResult game = RunTalvo("--help");
    const RunResult script = testsupport::RunShell(std::string(TALVO_SOURCE_DIR) + "/run-game.sh --help");
    EXPECT_EQ(script.status, 0);
    EXPECT_EQ(script.out, game.out);
}

// A bounded run of the demo disc goes through the start-up steps in order, the frames and the
// shutdown.
TEST(TalvoExecutable, PlainHeadlessRunEndsInOrder) {
    RunResult run = RunTalvo("--headless --frames 30 --disc '" + std::string(TALVO_BINARY_DIR) + "/disc'");
    EXPECT_EQ(run.status, 0) << run.out;
    const char* steps[] = {"Current Language: English",
                           "IOP initialization successful!",
                           "Initialized Memory Card",
                           "Engine initialized",
                           "Game library: ./ZANT.qfl",
                           "Engine mode 1 (front end)",
                           "Engine closed"};
    size_t at = 0;
    for (const char* step : steps) {
        size_t found = run.out.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " missing or out of order in:\n" << run.out;
        at = found;
    }
}

// The text console starts no controllers: a script played there says it drives nothing, and a
// plain run says nothing of it.
TEST(TalvoExecutable, AScriptUnderTheTextConsoleSaysItDrivesNothing) {
    const std::string script = testing::TempDir() + "talvo-dedicated-script.txt";
    { std::ofstream(script) << "talvo-input 1\n0 0 dualshock2\n"; }
    const std::string base = "--headless --frames 5 --disc '" + std::string(TALVO_BINARY_DIR) +
                             "/disc' --play-input '" + script + "'";
    RunResult text = RunTalvo(base + " -- +dedicated");
    EXPECT_EQ(text.status, 0) << text.out;
    EXPECT_NE(text.out.find("reads no controllers"), std::string::npos) << text.out;
    RunResult plain = RunTalvo(base);
    EXPECT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(plain.out.find("reads no controllers"), std::string::npos) << plain.out;
    std::remove(script.c_str());
}

// A disc without the front-end resource file stops the game's start: a failed status and no
// frame loop.
TEST(TalvoExecutable, StartFailureEndsWithAnError) {
    testsupport::TempDisc disc;
    disc.Write("IOP/IOP.IMG", "image");
    RunResult run = RunTalvo("--headless --frames 5 --disc '" + disc.Root() + "'");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("ended with code -6"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Engine closed"), std::string::npos) << run.out;
}

// The demo level: loaded in the steps of a level load, started in mode 5, shown (mode 7) once the
// warm-up has loaded what it needs, run and shut down.
TEST(TalvoExecutable, DemoLevelLoadsStartsAndBecomesVisible) {
    RunResult run = RunTalvo("--headless --frames 300 --disc '" + std::string(TALVO_BINARY_DIR) +
                             "/disc' -- +dedicated +level '\"Levels/Demo.lvl\"'");
    EXPECT_EQ(run.status, 0) << run.out;
    const char* steps[] = {"OpenLevelResourceFile",
                           "opened level file",
                           "got level header",
                           "Loading databases...",
                           "Loading scene graph...",
                           "Loading layers...",
                           "Loading and creating object instances",
                           "!!!! Finished loading level and databases !!!!",
                           "Engine mode 5",
                           "Engine mode 7",
                           "Engine closed"};
    size_t at = 0;
    for (const char* step : steps) {
        size_t found = run.out.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " missing or out of order in:\n" << run.out;
        at = found;
    }
}

// The demo's content is what the engine accepts: with every error shown, a drawn run of the level
// and its shutdown print no error and no warning at all (no template sphere that differs from its
// model's, no hero without its inventory screen's templates, no link given back after the level's
// link table was emptied, no NPC without its collider, no large 16-bit texture). The following
// camera and the level's fixed one each fetch their own models first; the hero walking to the
// chest sets its guards moving round the scenery.
TEST(TalvoExecutable, TheDemoLevelsContentRaisesNoErrors) {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    // Its three runs took over two minutes of the thread sanitizer's stage; what it checks is the
    // content, and the runs above already take the demo level through the sanitized game.
    GTEST_SKIP() << "the content is checked in the plain build";
#endif
    testsupport::TempDisc dir;
    const std::string walk = dir.Root() + "/walk.txt";
    std::ofstream(walk) << "talvo-input 1\n0 0 dualshock2\n30 0 dualshock2 lx=255 ly=128\n72 0 dualshock2\n";
    for (const std::string& options :
         {std::string("--frames 90 -- "), std::string("--frames 90 -- +fixedcamera "),
          "--frames 120 --play-input '" + walk + "' -- +fixedcamera "}) {
        SCOPED_TRACE(options);
        const RunResult run =
            testsupport::RunShell("TALVO_SHOW_ERRORS=1 timeout 240 " + std::string(TALVO_BINARY_DIR) +
                                  "/talvo --headless --lockstep --disc '" + std::string(TALVO_BINARY_DIR) +
                                  "/disc' " + options + "+level '\"Levels/Demo.lvl\"'");
        ASSERT_EQ(run.status, 0) << run.out;
        ASSERT_NE(run.out.find("Engine closed"), std::string::npos) << run.out;
        for (const char* text : {"LOD bounding mismatch", "Player Inventory parameters not set up",
                                 "bad link ID", "unreleased link"})
            EXPECT_EQ(run.out.find(text), std::string::npos) << text << " in:\n" << run.out;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_FALSE(line.rfind("Error:", 0) == 0 || line.rfind("WARNING!", 0) == 0) << line;
    }
}

TEST(TalvoExecutable, FramesOptionNeedsAPositiveNumber) {
    EXPECT_EQ(RunTalvo("--frames 0").status, 2);
    EXPECT_EQ(RunTalvo("--frames ten").status, 2);
    EXPECT_EQ(RunTalvo("--frames -3").status, 2);
    RunResult help = RunTalvo("--help");
    EXPECT_NE(help.out.find("--frames N"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

TEST(TalvoExecutable, BadCommandLinesFail) {
    EXPECT_EQ(RunTalvo("--no-such-option").status, 2);
    EXPECT_EQ(RunTalvo("--headless --disc /nonexistent/talvo-disc").status, 1);
}

// The developer menu opened by a scripted R3 press draws its text pages into the frames a
// headless run writes: nothing lit before the press, the menu's text after it.
TEST(TalvoExecutable, ScriptedDeveloperMenuShowsInTheFrameFiles) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("talvo-menu-frames-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream script(dir / "input.txt");
        script << "talvo-input 1\n0 0 dualshock2\n30 0 dualshock2 r3\n33 0 dualshock2\n";
    }
    RunResult run = RunTalvo("--headless --frames 70 --frame-every 10 --frames-dir '" + (dir / "f").string() +
                             "' --play-input '" + (dir / "input.txt").string() + "' --disc '" +
                             std::string(TALVO_BINARY_DIR) + "/disc' -- +nofrontend");
    ASSERT_EQ(run.status, 0) << run.out;
    auto lit = [&](const char* name) {
        int w = 0, h = 0;
        std::vector<uint32_t> px = testsupport::ReadPng((dir / "f" / name).string(), &w, &h);
        EXPECT_EQ(w, 640) << name;
        int n = 0;
        for (uint32_t p : px) n += (p & 0xFFFFFF) != 0;
        return n;
    };
    EXPECT_EQ(lit("frame-000021.png"), 0);
    EXPECT_GT(lit("frame-000061.png"), 1000);
    fs::remove_all(dir);
}

}  // namespace

namespace {

// The 16-bit stereo samples of a WAV file the sound processor wrote, after checking its header.
std::vector<int16_t> ReadStereoWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto u16 = [&](size_t at) {
        uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0 || u16(20) != 1 || u16(22) != 2 ||
        u32(24) != 48000 || u16(34) != 16 || std::memcmp(bytes.data() + 36, "data", 4) != 0 ||
        u32(40) != bytes.size() - 44 || u32(4) != bytes.size() - 8) {
        ADD_FAILURE() << path << " is not a whole 48 kHz 16-bit stereo WAV file";
        return {};
    }
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

// The power of one frequency in the left channel from a frame on (Goertzel).
double LeftPower(const std::vector<int16_t>& s, size_t from, size_t frames, double hz) {
    const double k = 2.0 * std::cos(2.0 * 3.14159265358979323846 * hz / 48000.0);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < from + frames; ++i) {
        const double s0 = s[2 * i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

}  // namespace

// A headless run of the demo level written as sound: the level's wind and its streamed music
// without a gap; the tune's melody (the left channel, a note every 0.4 seconds, 48 notes, then
// again from the start) is heard note for note past the end of the stream's ring and past the
// tune's own loop.
TEST(TalvoExecutable, TheDemoLevelIsHeardInTheAudioFile) {
    testsupport::TempDisc out;
    const std::string wav = out.Root() + "/demo.wav";
    // In lock step, so that the disc's reads keep their place in the sound however loaded the host
    // is: unpaced, the vertical blanks (and so the sound) come as fast as the host draws, and on a
    // busy machine the stream was heard out of step with its tune. 1,300 frames give about 43
    // seconds of sound.
    std::vector<int16_t> s;
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    // A sanitized game draws its frames many times slower: forty seconds of sound would take it
    // longer than the test may run. One short run still takes the sound path under the checker.
    {
        RunResult run = RunTalvo("--headless --unpaced --frames 60 --audio-file '" + wav + "' --disc '" +
                                 std::string(TALVO_BINARY_DIR) + "/disc' -- +level '\"Levels/Demo.lvl\"'");
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_FALSE(ReadStereoWav(wav).empty());
        GTEST_SKIP() << "the notes are checked in the plain build";
    }
#endif
    {
        RunResult run = RunTalvo("--headless --lockstep --frames 1300 --audio-file '" + wav + "' --disc '" +
                                 std::string(TALVO_BINARY_DIR) + "/disc' -- +level '\"Levels/Demo.lvl\"'");
        ASSERT_EQ(run.status, 0) << run.out;
        s = ReadStereoWav(wav);
    }
    const size_t frames = s.size() / 2;
    ASSERT_GT(frames, 48000u * 30) << "30 seconds of sound";
    // Where the sound starts.
    size_t start = 0;
    while (start < frames && std::abs(s[2 * start]) < 200 && std::abs(s[2 * start + 1]) < 200) ++start;
    // In lock step the level loads within the first field: the wind starts at once.
    ASSERT_LT(start + 48000u * 26, frames);
    const size_t heardFrames = std::min<size_t>(frames - start - 48000, 48000u * 35);
    // Every tenth of a second from there on holds sound.
    for (size_t at = start + 4800; at + 4800 <= start + heardFrames; at += 4800) {
        double sum = 0.0;
        for (size_t i = at; i < at + 4800; ++i)
            sum += double(s[2 * i]) * s[2 * i] + double(s[2 * i + 1]) * s[2 * i + 1];
        ASSERT_GT(std::sqrt(sum / 9600.0), 500.0) << "a gap at " << (at - start) / 48000.0 << " s";
    }
    // The notes: the melody's semitones above 440 Hz, the last round a fourth higher.
    const int melody[] = {0, 4, 7, 12, 7, 4, 5, 9, 12, 9, 7, 4};
    const int candidates[] = {0, 4, 5, 7, 9, 10, 12, 14, 17};
    auto expected = [&](int beat) { return melody[beat % 12] + (beat % 48 >= 36 ? 5 : 0); };
    auto heard = [&](size_t at) {
        int best = -1;
        double power = 0.0;
        for (int c : candidates) {
            const double p = LeftPower(s, at, 9600, 440.0 * std::pow(2.0, c / 12.0));
            if (p > power) power = p, best = c;
        }
        return best;
    };
    // The first note begins soon after the wind, once the disc has read the stream's first ring.
    // Find it within 12 beats, then follow the notes (at least 60, 24 seconds: past the ring's 13
    // seconds and the tune's 19.2).
    const size_t beat = 19200;
    size_t first = start;
    int bestMatches = -1;
    for (size_t offset = 0; offset < 12 * beat && start + offset + 13 * beat < frames; offset += 960) {
        int matches = 0;
        for (int b = 0; b < 12; ++b) matches += heard(start + offset + b * beat + 2400) == expected(b);
        if (matches > bestMatches) bestMatches = matches, first = start + offset;
    }
    const int notes =
        static_cast<int>(std::min<size_t>(80, (frames - std::min(frames, first + 48000)) / beat));
    ASSERT_GE(notes, 60);
    int matches = 0;
    std::string missed;
    for (int b = 0; b < notes; ++b) {
        const int h = heard(first + b * beat + 2400);
        if (h == expected(b))
            ++matches;
        else
            missed += " " + std::to_string(b) + ":" + std::to_string(h);
    }
    EXPECT_GE(matches, notes - notes / 20) << "notes heard otherwise (beat:semitone):" << missed;
}

// The hero's steps on the ground are heard, and the demo's mix leaves them room: a hero running
// from the second second sounds its steps (broadband bursts over the wind's low rumble, so the
// sample-to-sample differences carry far more energy than a hero standing still), and neither
// run drives the output into its limits. In lockstep, so that the frames and the sound keep
// together however loaded the host is. The hero starts in the level's quiet south-west, away from
// the fire vent, the burning crate and the bombs on the ramp, whose sounds are not the steps'.
TEST(TalvoExecutable, ARunningHeroIsHeardSteppingWithoutClipping) {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    GTEST_SKIP() << "a sanitized game draws 240 frames too slowly";
#endif
    testsupport::TempDisc out;
    auto record = [&](const std::string& name, const std::string& script) {
        const std::string input = out.Root() + "/" + name + ".txt", wav = out.Root() + "/" + name + ".wav";
        std::ofstream(input) << "talvo-input 1\n" << script;
        RunResult run = RunTalvo("--headless --lockstep --frames 240 --play-input '" + input +
                                 "' --audio-file '" + wav + "' --memcard-dir '" + out.Root() + "/card-" +
                                 name + "' --disc '" + std::string(TALVO_BINARY_DIR) +
                                 "/disc' -- +placehero 6000 0 12000 0 +level '\"Levels/Demo.lvl\"'");
        EXPECT_EQ(run.status, 0) << run.out;
        return ReadStereoWav(wav);
    };
    const std::vector<int16_t> still = record("still", "0 0 dualshock2\n");
    const std::vector<int16_t> running = record("running", "0 0 dualshock2\n30 0 dualshock2 ly=0\n");
    // From 3 s (running for a while) to 7 s: both runs last 8 s, two fields a frame.
    const size_t from = 3 * 48000, to = 7 * 48000;
    ASSERT_GT(still.size() / 2, to);
    ASSERT_GT(running.size() / 2, to);
    auto roughness = [&](const std::vector<int16_t>& s) {
        double sum = 0.0;
        for (size_t i = from + 1; i < to; ++i) {
            const double d = double(s[2 * i]) - s[2 * (i - 1)];
            sum += d * d;
        }
        return sum / double(to - from);
    };
    EXPECT_GT(roughness(running), 1.5 * roughness(still)) << "the steps are not heard";
    for (const auto* s : {&still, &running}) {
        const size_t loud = static_cast<size_t>(
            std::count_if(s->begin(), s->end(), [](int16_t v) { return v >= 32700 || v <= -32700; }));
        EXPECT_EQ(loud, 0u) << (s == &still ? "standing" : "running") << ": samples at the output's limits";
    }
}
