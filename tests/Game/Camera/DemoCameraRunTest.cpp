// The following camera in the built game, over the demo level: scripted input drives the hero
// through headless lockstep frames, and "+traceplayer" gives, each frame, where the hero's bounding
// sphere falls on the 640 x 448 picture, how deep it lies in the view and how much of it the
// walls and the ground leave in sight. The hero must stay in the picture, whole, at a distance and
// in sight, however it runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Render/GoldenTestSupport.h"
#include "support/DemoLandscape.h"
#include "support/PngRead.h"
#include "support/DemoRunTest.h"
#include "support/RunTalvo.h"

namespace {
namespace democameraruntest_cpp {

namespace fs = std::filesystem;

struct ScreenBox {
    float cameraY, roof;  // the camera's height and that of the ceiling over its place
    float left, top, right, bottom, depth;
    int seen;  // of three points on the hero's body, those no wall or landscape hides
};

std::vector<ScreenBox> ParseBoxes(const std::string& out) {
    std::vector<ScreenBox> boxes;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(" hero-screen ");
        if (line.rfind("camera ", 0) != 0 || at == std::string::npos) continue;
        ScreenBox b{};
        float x = 0.0f, z = 0.0f, ground = 0.0f;
        if (std::sscanf(line.c_str(), "camera %f %f %f ground %f roof %f", &x, &b.cameraY, &z, &ground,
                        &b.roof) == 5 &&
            std::sscanf(line.c_str() + at, " hero-screen %f %f %f %f depth %f seen %d", &b.left, &b.top,
                        &b.right, &b.bottom, &b.depth, &b.seen) == 6)
            boxes.push_back(b);
    }
    return boxes;
}

class DemoCameraRun : public testsupport::DemoRunTest {
protected:
    // With `pictures`, the frames go into dir_/frames and the chest's guards leave the hero alone.
    std::vector<ScreenBox> Run(const std::string& script, int frames, bool pictures = false) {
        const fs::path input = dir_ / "input.txt";
        std::ofstream(input) << "talvo-input 1\n0 0 dualshock2\n" << script;
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        const std::string drawn =
            pictures ? " --unpaced --frames-dir '" + (dir_ / "frames").string() + "'" : "";
        if (pictures) fs::create_directories(dir_ / "frames");
        const testsupport::RunResult run = testsupport::RunTalvo(
            "--headless --lockstep --disc '" + disc + "' --memcard-dir '" + (dir_ / "card").string() +
            "' --frames " + std::to_string(frames) + drawn + " --play-input '" + input.string() +
            "' -- +traceplayer" + (pictures ? " +devflag 'NPCs Ignore The Player'" : "") +
            " +level '\"Levels/Demo.lvl\"'");
        EXPECT_EQ(run.status, 0) << run.out;
        out_ = run.out;
        const std::vector<ScreenBox> boxes = ParseBoxes(run.out);
        EXPECT_GT(boxes.size(), static_cast<size_t>(frames - 30)) << run.out;
        if (pictures) loading_ = testsupport::LoadingFrames(dir_ / "frames", frames);
        return boxes;
    }

    // Where the hero's feet were in each frame of the last run, with the landscape layer it stood on.
    struct Feet {
        int layer = -1;
        std::vector<VECTOR3D> at;
    };
    std::vector<Feet> TracedFeet() const {
        std::vector<Feet> all;
        std::istringstream lines(out_);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t layer = line.find(" layer "), feet = line.find(" feet ");
            if (line.rfind("player ", 0) != 0 || layer == std::string::npos) continue;
            Feet f;
            f.layer = std::atoi(line.c_str() + layer + 7);
            if (feet != std::string::npos) {
                std::istringstream in(line.substr(feet + 6));
                float x = 0.0f, y = 0.0f, z = 0.0f;
                while (in >> x >> y >> z) f.at.emplace_back(x, y, z);
            }
            all.push_back(f);
        }
        return all;
    }
    std::string out_;

    // Game frame n of the last run with pictures.
    std::vector<uint32_t> Frame(int n) {
        char file[32];
        std::snprintf(file, sizeof file, "frame-%06d.png", n + loading_);
        int w = 0, h = 0;
        return testsupport::ReadPng((dir_ / "frames" / file).string(), &w, &h);
    }
    // Frame n, checked against its kept hash (tests/fixtures/tour).
    void ExpectPlace(int n, const std::string& place) {
        const std::vector<uint32_t> pixels = Frame(n);
        ASSERT_EQ(pixels.size(), size_t{640 * 448}) << place;
        ExpectGoldenPicture(pixels, "tour", place);
    }

    int loading_ = 0;  // the frames of the loading screen in the last run with pictures
};

// The mean red, green and blue of a rectangle of a 640-wide picture.
std::array<float, 3> MeanColour(const std::vector<uint32_t>& pixels, int left, int top, int right,
                                int bottom) {
    std::array<float, 3> sum{};
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += static_cast<float>(pixels[y * 640 + x] >> (8 * c) & 0xff);
    for (float& v : sum) v /= static_cast<float>((right - left) * (bottom - top));
    return sum;
}

constexpr float kWidth = 640.0f, kHeight = 448.0f;
constexpr float kHeroRadius = 2048.0f;  // the demo hero's bounding sphere

// Every frame: the sphere's centre on the picture, the sphere at least twice its radius in front
// of the camera, no taller than the picture (the body, 1.9 of its two radii, a little less), and
// at least `seen` of the body's three points (feet, middle, head) in sight past the walls and the
// ground. The camera keeps only its sight line to the hero's middle clear; the course's slopes,
// tall wedges the hero runs behind, fade while they stand between it and the camera.
void ExpectInView(const std::vector<ScreenBox>& boxes, int seen = 3) {
    for (size_t i = 0; i < boxes.size(); ++i) {
        const ScreenBox& b = boxes[i];
        EXPECT_GT(b.depth, 2.0f * kHeroRadius) << "frame " << i;
        const float x = 0.5f * (b.left + b.right), y = 0.5f * (b.top + b.bottom);
        EXPECT_TRUE(x > 0.0f && x < kWidth && y > 0.0f && y < kHeight)
            << "frame " << i << ": " << x << " " << y;
        EXPECT_LT(b.bottom - b.top, kHeight) << "frame " << i;
        EXPECT_GE(b.seen, seen) << "frame " << i << ": the hero hidden";
    }
}

// Held back from the start (S), the hero runs straight at the camera, which stands still until
// the hero comes within half its distance and then backs away, trailing the hero by its speed
// over the chase rate: the hero stays a figure in the picture, never a wall filling it.
TEST_F(DemoCameraRun, AHeroRunningAtTheCameraStaysInThePicture) {
    const std::vector<ScreenBox> boxes = Run("5 0 dualshock2 ly=255\n", 75);
    ExpectInView(boxes);
}

// The README's tour, as a player walks it with the follow camera: the right stick swings the
// camera round the hero at rest, then the hero runs straight away from it. From the start the
// crystal on its plinth stands in view; swung to the west, the camera follows the hero east up the
// ramp to the raised platform, its checkered floor and the course on it, its edges ledges. The hero
// stays in the picture all the way. The tour waits a second for the picture to fade in.
TEST_F(DemoCameraRun, TheTourShowsTheCrystalAndTheRaisedPlatform) {
    const std::vector<ScreenBox> boxes =
        Run("46 0 dualshock2 rx=0\n96 0 dualshock2 ly=0\n130 0 dualshock2\n", 140, true);
    ExpectInView(boxes);
    ExpectPlace(44, "crystal");
    ExpectPlace(134, "platform");
}

// Swung a little less, the camera follows the hero south-east over the platform into the south
// course wall, along its face and past its east end, off the platform's east ledge and, the camera
// swung the other way while it runs, south along the level's east edge past the pond in the basin,
// into the south zone: the hero stays in the picture behind the wall, past its end and in the fall,
// and is drawn beyond the zones' boundary as well as its shadow.
TEST_F(DemoCameraRun, TheTourPassesTheCourseWallToThePond) {
    const std::vector<ScreenBox> boxes = Run(
        "16 0 dualshock2 rx=0\n46 0 dualshock2 ly=0\n190 0 dualshock2 ly=0 rx=255\n235 0 dualshock2 ly=0\n",
        280, true);
    ExpectInView(boxes);
    ExpectPlace(220, "pond");
    // The pond, below the hero and to its right, reads as water: blue, not the grey of rock.
    const std::vector<uint32_t> pond = Frame(220);
    ASSERT_EQ(pond.size(), size_t{640 * 448});
    const std::array<float, 3> water = MeanColour(pond, 400, 330, 600, 420);
    EXPECT_GT(water[2], water[0] + 30.0f) << water[0] << " " << water[1] << " " << water[2];
    EXPECT_GT(water[1], water[0]) << water[0] << " " << water[1] << " " << water[2];
}

// Swung the other way at the start, the camera follows the hero south-west down the ramp, past the
// crystal and under the cave roof from its open south side (the hills under the rest of the roof
// leave the hero no room to stand): the roof's rock over the hero, the hero drawn in the middle
// zone while the camera is still in the north one. Then on over the hill south-west of the cave,
// to rest just past its crest: the camera, still on the near side, keeps the hero in sight.
TEST_F(DemoCameraRun, TheTourEndsInTheCaveAndOverTheHillBeyond) {
    const std::vector<ScreenBox> boxes =
        Run("16 0 dualshock2 rx=255\n46 0 dualshock2 ly=0\n121 0 dualshock2\n130 0 dualshock2 ly=0\n"
            "150 0 dualshock2\n",
            190, true);
    ExpectInView(boxes);
    ExpectPlace(126, "cave");
    // At rest beyond the crest (the last 30 frames): all of the hero in sight.
    ASSERT_GT(boxes.size(), size_t{30});
    for (size_t i = boxes.size() - 30; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].seen, 3) << "frame " << i;
    // Standing on the hill's slope, each foot stands on the landscape under it: the foot joint
    // 0.08 level units over the ground there.
    const std::vector<Feet> feet = TracedFeet();
    ASSERT_GT(feet.size(), size_t{10});
    testsupport::LoadDemoLandscape("camera-run-hill");
    for (size_t i = feet.size() - 10; i < feet.size(); ++i) {
        ASSERT_EQ(feet[i].at.size(), 2u) << "frame " << i;
        for (const VECTOR3D& f : feet[i].at) {
            const float ground =
                g_Land.ActualHeightAndNormal(feet[i].layer, f.x, f.y + 600.0f, f.z, nullptr, 2, 0);
            EXPECT_NEAR(f.y - 0.08f * 2048.0f, ground, 4.0f)
                << "frame " << i << ", a foot at " << f.x << " " << f.z;
        }
    }
    EXPECT_GT(std::fabs(feet.back().at[0].y - feet.back().at[1].y), 3.0f) << "the feet at two heights";
}

// Swung west at the start and left there, the camera comes to rest over the cave roof, whose
// edge stands between it and the hero: it keeps its cushion off the roof's top as off the ground,
// so from there the whole hero stays in sight, feet and all.
TEST_F(DemoCameraRun, SwungOverTheCaveRoofTheCameraKeepsTheWholeHeroInSight) {
    const std::vector<ScreenBox> boxes = Run("16 0 dualshock2 rx=0\n96 0 dualshock2\n", 130);
    ExpectInView(boxes, 1);
    ASSERT_GT(boxes.size(), size_t{30});
    for (size_t i = boxes.size() - 30; i < boxes.size(); ++i) {
        EXPECT_GT(boxes[i].cameraY, boxes[i].roof + 0.9f * 2048.0f) << "frame " << i << ": not over the roof";
        EXPECT_EQ(boxes[i].seen, 3) << "frame " << i;
    }
}

}  // namespace democameraruntest_cpp
}  // namespace
