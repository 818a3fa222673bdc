// The HUD on the demo level, as the game draws it: the hero's health bar shrinking while a trap
// hurts it, and the opening scene's line subtitled in each language's own words.
// Headless lockstep runs, so the frames are the same on a loaded machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/OpeningSceneRun.h"
#include "support/PngRead.h"
#include "support/RunTalvo.h"

namespace {
namespace demohudruntest_cpp {

namespace fs = std::filesystem;

#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Frame {
    int number;
    std::vector<uint32_t> pixels;
};

// Pixels (0xAABBGGRR) in a rectangle that pass a test.
template <class F>
int Count(const std::vector<uint32_t>& p, int x0, int y0, int x1, int y1, F is) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += is(p[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]) ? 1 : 0;
    return n;
}
// The bar's green, or the white of its flash while a hit is fresh.
bool Lit(uint32_t c) { return ((c >> 8) & 0xFF) > 150; }
bool White(uint32_t c) { return (c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && ((c >> 16) & 0xFF) > 0xC0; }

class DemoHUDRun : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("talvo-hud-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<Frame> Play(const std::string& name, const std::string& script, int frames, int every,
                            const std::string& console) {
        const fs::path out = dir_ / name;
        fs::create_directories(out / "f");
        std::ofstream(dir_ / (name + ".txt")) << script;
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        const testsupport::RunResult r = testsupport::RunTalvo(
            "--headless --lockstep --frames " + std::to_string(frames) + " --frame-every " +
            std::to_string(every) + " --disc '" + disc + "' --memcard-dir '" + (out / "card").string() +
            "' --frames-dir '" + (out / "f").string() + "' --play-input '" +
            (dir_ / (name + ".txt")).string() + "' -- " + console + " +level '\"Levels/Demo.lvl\"'");
        EXPECT_EQ(r.status, 0) << r.out;
        return Frames(out / "f");
    }

    // The whole frames of a folder, in the order of their numbers.
    static std::vector<Frame> Frames(const fs::path& folder) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<Frame> played;
        for (const fs::path& f : files) {
            int w = 0, h = 0;
            Frame frame{std::stoi(f.stem().string().substr(6)), testsupport::ReadPng(f.string(), &w, &h)};
            if (frame.pixels.size() == 640u * 448u) played.push_back(std::move(frame));
        }
        return played;
    }

    fs::path dir_;
};

// The hero backs into the trap: the health bar at the top left shows with the first hit and
// stands short of its full length as the hero's health falls.
TEST_F(DemoHUDRun, TheHealthBarShowsWithTheFirstHitAndShrinks) {
    if (kSanitized) GTEST_SKIP() << "a sanitized game draws about a frame a second";
    const std::vector<Frame> frames =
        Play("trap", "talvo-input 1\n0 0 dualshock2\n40 0 dualshock2 ly=255\n100 0 dualshock2\n", 200, 5, "");
    ASSERT_GT(frames.size(), 30u);
    // The health bar: up to 107 pixels of green from x = 25 inside the gauge at (19, 18); its
    // length on a row under the glass's highlight.
    std::vector<int> length;
    std::string trail;
    for (const Frame& f : frames) {
        int right = 0;
        for (int x = 25; x < 132; ++x)
            if (Lit(f.pixels[34 * 640 + static_cast<size_t>(x)])) right = x - 24;
        length.push_back(right);
        trail += std::to_string(f.number) + ":" + std::to_string(right) + " ";
    }
    const int most = *std::max_element(length.begin(), length.end());
    EXPECT_LE(most, 107) << trail;
    // Full health is all 107 pixels: the trap took some off.
    EXPECT_LE(length.back(), 100) << "the trap took health off the bar: " << trail;
    EXPECT_GT(length.back(), 20) << trail;
}

// The opening scene says its line at half a second: its English subtitle shows in white near the
// bottom of the screen and fades once the line and the pause are over (the run is shared with the
// follower's walk, tests/Game/Behavior/DemoFollowerRunTest.cpp).
TEST_F(DemoHUDRun, TheOpeningLineIsSubtitled) {
    if (kSanitized) GTEST_SKIP() << "a sanitized game draws about a frame a second";
    const testsupport::OpeningSceneRun& run = testsupport::OpeningScene();
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Frame> frames = Frames(run.frames);
    ASSERT_GT(frames.size(), 30u);
    int most = 0, last = -1;
    for (const Frame& f : frames) {
        const int text = Count(f.pixels, 96, 358, 544, 448, White);
        if (text > most) most = text;
        if (text > 100) last = f.number;
    }
    EXPECT_GT(most, 150) << "a line of white text";
    EXPECT_GT(last, 0);
    EXPECT_LT(Count(frames.back().pixels, 96, 358, 544, 448, White), most / 4) << "faded at the end";
}

// Each language's folder holds its own spoken-line database, the subtitle in that language as the
// fonts' character set spells it.
TEST(DemoVoices, EveryLanguageHasItsOwnSubtitles) {
    const struct {
        const char* language;
        std::string text;
    } voices[] = {{"English", "So this is the valley."},
                  {"German", "Das ist also das Tal."},
                  {"French",
                   "Voici donc la vall\xe9"
                   "e."},
                  {"Italian", "Ecco la valle."},
                  {"Spanish", "As\xed que este es el valle."}};
    for (const auto& v : voices) {
        const fs::path file = fs::path(TALVO_BINARY_DIR) / "disc" / v.language / "Common" / "VOICES.sdu";
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(bytes.find(v.text), std::string::npos) << v.language;
        for (const auto& other : voices) {
            if (&other == &v) continue;
            EXPECT_EQ(bytes.find(other.text), std::string::npos) << v.language << " " << other.language;
        }
    }
}

}  // namespace demohudruntest_cpp
}  // namespace
