// The milestone run: a scripted play of the demo level in lockstep, run twice. The two runs must
// write the same frame files, the same audio file and the same trace, and the play must show what
// it scripts: the hero runs up the ramp and across the course, passes both doorways, falls off the
// platform's ledge, jumps and lands (the chest's guards, switched to ignore the hero, let it pass);
// the camera follows, orbits and zooms; the hero's follower walks the movement graph after it from
// beyond the pond (a golden frame of it running past the hero); the level is heard. Every frame the
// hero stays on the level, never under the ground nor in a wall, and the camera stays out of the
// ground, the roof and the walls. Lockstep runs on emulated time, so the checks hold on a loaded
// machine too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Render/GoldenTestSupport.h"
#include "support/MilestoneScript.h"
#include "support/PngRead.h"
#include "support/RunTalvo.h"

namespace {
namespace demomilestoneruntest_cpp {

namespace fs = std::filesystem;

#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
// A sanitized game draws about a frame a second: a short run still replays exactly.
constexpr int kFrames = 30;
constexpr bool kFullRun = false;
#else
constexpr int kFrames = testsupport::kMilestoneFrames;
constexpr bool kFullRun = true;
#endif

struct Point {
    double x, y, z;
    double ground, roof;  // the landscape's floor under the point and ceiling over it
};

struct Heading {
    Point at;
    double x, z;  // the facing
};

struct Played {
    std::vector<Point> hero, camera;
    std::vector<Heading> follower;  // the hero's follower, whose root is its follow (2:891)
    std::vector<std::string> states;
    std::string trace;                    // the trace lines, in order
    std::vector<std::string> frameNames;  // in order
    std::vector<uint64_t> frames;         // the files' hashes
    uint64_t audio = 0;                   // the WAV file's hash
    std::vector<double> loudness;         // the sound's root mean square, second by second
};

// FNV-1a over a file's bytes, read in pieces: the test's own heap is the console's, too small to
// hold a run's frames. With `loudness`, the file is a 16-bit stereo WAV file whose sound is
// measured second by second (96,000 samples) too.
uint64_t HashFile(const fs::path& path, std::vector<double>* loudness = nullptr) {
    std::ifstream in(path, std::ios::binary);
    uint64_t h = 1469598103934665603ull;
    std::vector<char> piece(65536);
    uint64_t at = 0;
    double sum = 0.0;
    size_t count = 0;
    unsigned low = 0;
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
        const auto n = static_cast<size_t>(in.gcount());
        for (size_t i = 0; i < n; ++i, ++at) {
            const auto byte = static_cast<uint8_t>(piece[i]);
            h = (h ^ byte) * 1099511628211ull;
            if (!loudness || at < 44) continue;
            if ((at - 44) % 2 == 0) {
                low = byte;
                continue;
            }
            const auto sample = static_cast<int16_t>(static_cast<uint16_t>(low | (unsigned(byte) << 8)));
            sum += double(sample) * sample;
            if (++count == 96000) {
                loudness->push_back(std::sqrt(sum / 96000.0));
                sum = 0.0;
                count = 0;
            }
        }
    }
    return h;
}

class DemoMilestoneRun : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("talvo-milestone-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "input.txt") << testsupport::kMilestoneScript;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // One headless lockstep run with a fresh memory card, so both runs start alike.
    Played Play(const std::string& name) {
        const fs::path out = dir_ / name;
        fs::create_directories(out);
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        const testsupport::RunResult r = testsupport::RunTalvo(
            "--headless --lockstep --frames " + std::to_string(kFrames) + " --disc '" + disc +
            "' --memcard-dir '" + (out / "card").string() + "' --frames-dir '" + (out / "f").string() +
            "' --audio-file '" + (out / "a.wav").string() + "' --play-input '" +
            (dir_ / "input.txt").string() +
            "' -- +traceplayer +tracenpcs +devflag 'NPCs Ignore The Player' +level '\"Levels/Demo.lvl\"'");
        EXPECT_EQ(r.status, 0) << r.out;
        Played run;
        std::istringstream lines(r.out);
        std::string line;
        while (std::getline(lines, line)) {
            Point p{};
            char states[256] = {};
            Heading h{};
            unsigned int db = 0, unit = 0;
            if (std::sscanf(line.c_str(), "npc %lf %lf %lf facing %lf %lf root %u:%u", &h.at.x, &h.at.y,
                            &h.at.z, &h.x, &h.z, &db, &unit) == 7) {
                if (db == 2 && unit == 891) run.follower.push_back(h);
            } else if (std::sscanf(
                           line.c_str(),
                           "player %lf %lf %lf on \"%*[^\"]\" states \"%255[^\"]\" facing %*f %*f ground "
                           "%lf roof %lf",
                           &p.x, &p.y, &p.z, states, &p.ground, &p.roof) == 6) {
                run.hero.push_back(p);
                run.states.push_back(states);
            } else if (std::sscanf(line.c_str(), "camera %lf %lf %lf ground %lf roof %lf", &p.x, &p.y, &p.z,
                                   &p.ground, &p.roof) == 5) {
                run.camera.push_back(p);
            } else {
                continue;
            }
            run.trace += line + "\n";
        }
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(out / "f")) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            run.frameNames.push_back(f.filename().string());
            run.frames.push_back(HashFile(f));
        }
        EXPECT_GT(fs::file_size(out / "a.wav"), 44u);
        run.audio = HashFile(out / "a.wav", &run.loudness);
        return run;
    }

    fs::path dir_;
};

double Distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// The camera's bearing around the hero, in degrees.
double Bearing(const Point& hero, const Point& camera) {
    return std::atan2(camera.x - hero.x, camera.z - hero.z) * 180.0 / 3.14159265358979323846;
}

// The level's walls as the level places them (the wall model is 8192 x 3072 x 410 units; the
// wedge's arms are thin walls from its point), each a segment in plan with a half thickness, from
// the platform's top at 3000 up to `top`.
struct Wall {
    const char* name;
    double x0, z0, x1, z1, halfThickness, top;
};
constexpr Wall kWalls[] = {
    {"the course's south wall", 31904, 42200, 40096, 42200, 205, 6072},
    {"the course's east wall", 44500, 42404, 44500, 50596, 205, 6072},
    {"the wedge's north arm", 43453, 52048, 47000, 50000, 102, 6072},
    {"the wedge's south arm", 43453, 47952, 47000, 50000, 102, 6072},
};

// How far a point is from a wall's solid, in plan; negative inside it. Above the wall, far.
double Clearance(const Point& p, const Wall& w) {
    if (p.y > w.top) return 1e9;
    const double dx = w.x1 - w.x0, dz = w.z1 - w.z0;
    const double t = std::clamp(((p.x - w.x0) * dx + (p.z - w.z0) * dz) / (dx * dx + dz * dz), 0.0, 1.0);
    return std::hypot(p.x - (w.x0 + t * dx), p.z - (w.z0 + t * dz)) - w.halfThickness;
}

// The open doorways between the zones (south to middle at z 20480, middle to north at z 43008),
// and the half width any reading of their scale (6) gives them at least.
struct Doorway {
    const char* name;
    double x, z;
};
constexpr Doorway kDoorways[] = {{"the south doorway", 20480, 20480}, {"the north doorway", 40960, 43008}};
constexpr double kDoorwayHalfWidth = 3072;

// The raised platform's top (3000) ends at z 40960 on its south side.
constexpr double kPlatformTop = 3000, kPlatformSouthEdge = 40960;

TEST_F(DemoMilestoneRun, TwoRunsOfOneScriptAreTheSameAndShowThePlay) {
    const Played a = Play("a");
    const Played b = Play("b");
    if (HasFailure()) return;

    // The same frames, file by file, the same sound and the same trace.
    ASSERT_GT(a.frameNames.size(), static_cast<size_t>(kFrames)) << "the loading screen's frames come first";
    ASSERT_EQ(a.frameNames, b.frameNames);
    for (size_t i = 0; i < a.frames.size(); ++i) EXPECT_EQ(a.frames[i], b.frames[i]) << a.frameNames[i];
    EXPECT_EQ(a.audio, b.audio) << "the audio files differ";
    EXPECT_EQ(a.trace, b.trace);
    if (!kFullRun) GTEST_SKIP() << "the play itself is checked in the plain build";

    // Every shown frame is new while the hero or the camera moves.
    std::set<uint64_t> distinct(a.frames.begin(), a.frames.end());
    EXPECT_GT(distinct.size(), a.frames.size() / 2);

    // One hero line and one camera line a frame from the level's start on; the pad frame of a
    // line is about its index plus the frames the level took to start.
    ASSERT_GT(a.hero.size(), static_cast<size_t>(kFrames - 30));
    ASSERT_GE(a.camera.size(), a.hero.size());
    const size_t lead = kFrames - a.hero.size();
    auto at = [&](int padFrame) { return static_cast<size_t>(padFrame) - lead; };

    // Every frame from the hero's placement on: on the level, never under the ground or in a wall;
    // the camera above the ground, under any roof the hero is under, and out of the walls.
    size_t placed = 0;
    while (placed < a.hero.size() && std::fabs(a.hero[placed].y - a.hero[placed].ground) > 1.0) ++placed;
    ASSERT_LT(placed, 10u) << "the hero never stood on the ground";
    for (size_t i = placed; i < a.hero.size(); ++i) {
        const Point& hero = a.hero[i];
        const Point& camera = a.camera[i];
        ASSERT_GT(hero.ground, -1e8) << "off the level at frame " << i << ": " << hero.x << " " << hero.z;
        // Stepping from the ramp onto the platform's layer, the hero is held to it a frame later.
        ASSERT_GE(hero.y, hero.ground - 10.0) << "under the ground at frame " << i;
        ASSERT_GT(camera.ground, -1e8) << "the camera left the level at frame " << i;
        ASSERT_GT(camera.y, camera.ground + 100.0) << "the camera in the ground at frame " << i;
        if (hero.y < hero.roof) {
            ASSERT_LT(camera.y, camera.roof) << "the camera through the roof at frame " << i;
        }
        for (const Wall& w : kWalls) {
            ASSERT_GT(Clearance(hero, w), 150.0) << "the hero in " << w.name << " at frame " << i;
            ASSERT_GT(Clearance(camera, w), 0.0) << "the camera in " << w.name << " at frame " << i;
        }
    }

    // The route: up the ramp onto the platform, south through the north doorway, off the ledge,
    // and later through the south doorway into the south zone.
    for (const Doorway& d : kDoorways) {
        bool passed = false;
        for (size_t i = placed + 1; i < a.hero.size() && !passed; ++i)
            passed = (a.hero[i - 1].z - d.z) * (a.hero[i].z - d.z) <= 0.0 &&
                     std::fabs(a.hero[i].x - d.x) < kDoorwayHalfWidth;
        EXPECT_TRUE(passed) << "never through " << d.name;
    }
    size_t onTop = 0, offLedge = a.hero.size();
    for (size_t i = placed; i < a.hero.size() && offLedge == a.hero.size(); ++i) {
        const Point& h = a.hero[i];
        if (std::fabs(h.y - kPlatformTop) < 1.0 && h.z > kPlatformSouthEdge) onTop = i;
        if (onTop && h.z < kPlatformSouthEdge && a.states[i].find("Fall") != std::string::npos) offLedge = i;
    }
    ASSERT_GT(onTop, 0u) << "never on the platform's top";
    ASSERT_LT(offLedge, a.hero.size()) << "never fell off the platform's ledge";
    size_t down = offLedge;
    while (down < a.hero.size() && a.states[down].find("Fall") != std::string::npos) ++down;
    ASSERT_LT(down, a.hero.size());
    EXPECT_LT(a.hero[down].y, kPlatformTop - 2000.0) << "landed below the ledge";

    // Jumped: the jump comes with cross, rises, falls and lands.
    size_t jump = a.states.size(), fall = a.states.size(), landed = a.states.size();
    for (size_t i = 0; i < a.states.size(); ++i) {
        if (jump == a.states.size() && a.states[i].find("Jump") != std::string::npos) jump = i;
        if (jump < i && fall == a.states.size() && a.states[i].find("Fall") != std::string::npos) fall = i;
        if (fall < i && landed == a.states.size() && a.states[i].find("Fall") == std::string::npos &&
            a.states[i].find("Jump") == std::string::npos)
            landed = i;
    }
    ASSERT_LT(landed, a.states.size()) << a.trace;
    EXPECT_NEAR(static_cast<double>(jump), static_cast<double>(at(336)), 5.0) << "the jump comes with cross";
    double peak = -1e9;
    for (size_t i = jump; i < landed; ++i) peak = std::max(peak, a.hero[i].y);
    EXPECT_GT(peak, a.hero[jump].y + 1000.0) << "a jump rises";

    // The camera follows: never far (it rests 10,000 behind and 3,500 above the hero), never on
    // the hero, and it travels with it.
    for (size_t i = 0; i < a.hero.size(); ++i) {
        const double d = Distance(a.hero[i], a.camera[i]);
        ASSERT_GT(d, 1000.0) << "frame " << i;
        ASSERT_LT(d, 14000.0) << "frame " << i;
    }
    EXPECT_GT(Distance(a.camera.front(), a.camera.back()), 15000.0);

    // Standing, the right stick orbits the camera round the hero and then zooms it in and out.
    const double before = Bearing(a.hero[at(395)], a.camera[at(395)]);
    const double after = Bearing(a.hero[at(430)], a.camera[at(430)]);
    EXPECT_GT(std::fabs(after - before), 20.0) << before << " " << after;
    EXPECT_LT(Distance(a.hero[at(460)], a.camera[at(460)]),
              0.85 * Distance(a.hero[at(430)], a.camera[at(430)]));
    EXPECT_GT(Distance(a.hero[at(490)], a.camera[at(490)]),
              1.15 * Distance(a.hero[at(460)], a.camera[at(460)]));

    // The hero's follower walks the movement graph after the hero from the level's south-east end
    // beyond the pond: west along the pond's south shore and north up its west shore, through the
    // doorway and north through the middle zone up to the ramp's foot after the hero, past the
    // hero running the other way, and back south after it, never through the water. Its trace
    // and the hero's end on the same frame.
    ASSERT_GT(a.follower.size(), a.hero.size() - 5);
    const auto passes = [&](double x, double z) {
        return std::any_of(a.follower.begin(), a.follower.end(),
                           [&](const Heading& h) { return std::hypot(h.at.x - x, h.at.z - z) < 2048.0; });
    };
    EXPECT_TRUE(passes(53248, 3072)) << "along the pond's south shore";
    EXPECT_TRUE(passes(36864, 6144)) << "round the pond's south-west corner";
    EXPECT_TRUE(passes(20480, 20480)) << "through the doorway";
    EXPECT_TRUE(passes(22528, 30720)) << "through the middle zone";
    double north = 0.0;
    for (const Heading& h : a.follower) {
        north = std::max(north, h.at.z);
        EXPECT_FALSE(h.at.x > 45056 && h.at.x < 61440 && h.at.z > 8192 && h.at.z < 24576)
            << "in the pond at " << h.at.x << " " << h.at.z;
    }
    EXPECT_GT(north, 40960.0) << "after the hero to the ramp";
    EXPECT_LT(a.follower.back().at.z, north - 4096.0) << "and back after it";
    // Passing the hero on its way north, beside it in the camera's view.
    {
        int w = 0, h = 0;
        const std::vector<uint32_t> pixels =
            testsupport::ReadPng((dir_ / "a" / "f" / "frame-000300.png").string(), &w, &h);
        ASSERT_EQ(pixels.size(), size_t{640 * 448});
        ExpectGoldenPicture(pixels, "follower", "running");
    }

    // Heard: the run's second half is loud throughout (wind, music, footsteps).
    ASSERT_GT(a.loudness.size(), 6u);
    for (size_t second = a.loudness.size() / 2; second < a.loudness.size(); ++second)
        EXPECT_GT(a.loudness[second], 500.0) << "quiet at " << second << " s";
}

}  // namespace demomilestoneruntest_cpp
}  // namespace
