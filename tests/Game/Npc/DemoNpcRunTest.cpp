// The demo level's figures as bodies, through headless lockstep frames of the built game:
// "+tracenpcs" gives each figure's place every frame, "+traceplayer" the hero's. The hero run at the
// figure higher up the ramp is turned aside by it and goes on past; the figure keeps its place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/DemoRunTest.h"
#include "support/RunTalvo.h"

namespace {
namespace demonpcruntest_cpp {

namespace fs = std::filesystem;

struct Place {
    float x, y, z;
};

// The places of the lines that start with `tag` ("player" or "npc").
std::vector<Place> Trace(const std::string& out, const char* tag) {
    std::vector<Place> places;
    std::istringstream lines(out);
    std::string line;
    const std::string format = std::string(tag) + " %f %f %f";
    while (std::getline(lines, line)) {
        Place p{};
        if (line.rfind(std::string(tag) + " ", 0) == 0 &&
            std::sscanf(line.c_str(), format.c_str(), &p.x, &p.y, &p.z) == 3)
            places.push_back(p);
    }
    return places;
}

class DemoNpcRun : public testsupport::DemoRunTest {
protected:
    testsupport::RunResult Run(const std::string& script, int frames) {
        const fs::path input = dir_ / "input.txt";
        std::ofstream(input) << "talvo-input 1\n" << script;
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        return testsupport::RunTalvo(
            "--headless --lockstep --disc '" + disc + "' --memcard-dir '" + (dir_ / "card").string() +
            "' --frames " + std::to_string(frames) + " --play-input '" + input.string() +
            "' -- +traceplayer +tracenpcs +fixedcamera +level '\"Levels/Demo.lvl\"'");
    }
};

// The figure stands on the ramp at (26624, 44000); the hero starts at (24576, 52000). The fixed
// camera looks south, so the stick steers in world directions: east until the hero is in line with
// the figure, then south straight at it.
TEST_F(DemoNpcRun, TheHeroRunAtAFigureIsTurnedAsideAndTheFigureStands) {
    const testsupport::RunResult run =
        Run("0 0 dualshock2\n30 0 dualshock2 lx=255 ly=128\n39 0 dualshock2 lx=128 ly=0\n", 150);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<Place> hero = Trace(run.out, "player");
    const std::vector<Place> figure = Trace(run.out, "npc");
    ASSERT_GT(hero.size(), 100u) << run.out;
    ASSERT_GT(figure.size(), 100u) << run.out;
    constexpr float kX = 26624.0f, kZ = 44000.0f;
    const Place& in = *std::find_if(hero.begin(), hero.end(), [](const Place& p) { return p.z < 47000.0f; });
    EXPECT_NEAR(in.x, kX, 400.0f) << "in line with the figure on the way south";
    float closest = 1e9f;
    for (const Place& h : hero) closest = std::min(closest, std::hypot(h.x - kX, h.z - kZ));
    // The hero's leaf spheres (0.15 lu) and the figure's (0.2 lu) meet at about 717 units.
    EXPECT_GT(closest, 500.0f) << "the hero never walks into the figure";
    EXPECT_LT(hero.back().z, kZ - 2000.0f) << "it goes on past";
    // Struck early on by the bomb thrower's blast, the figure steps back in its reaction's clip
    // (0.15 lu) and comes to rest near its place; from the hero's approach on it stays there.
    std::istringstream lines(run.out);
    Place at{}, rest{};
    bool near = false, resting = false;
    for (std::string line; std::getline(lines, line);) {
        Place p{};
        if (std::sscanf(line.c_str(), "player %f %f %f", &p.x, &p.y, &p.z) == 3) at = p;
        if (std::sscanf(line.c_str(), "npc %f %f %f", &p.x, &p.y, &p.z) != 3) continue;
        if (std::hypot(p.x - kX, p.z - kZ) > 2048.0f) continue;  // the chest's guard on the platform
        EXPECT_LT(std::hypot(p.x - kX, p.z - kZ), 400.0f) << "the figure strays from its place";
        near = near || std::hypot(at.x - kX, at.z - kZ) < 2048.0f;
        if (!near) continue;
        if (!resting) rest = p;
        resting = true;
        EXPECT_NEAR(p.x, rest.x, 1.0f);
        EXPECT_NEAR(p.z, rest.z, 1.0f) << "the figure is not pushed through";
    }
    EXPECT_TRUE(resting) << "the hero never came near the figure";
    RecordProperty("closest", std::to_string(closest));
}

}  // namespace demonpcruntest_cpp
}  // namespace
