// The hero's follower in the built game, as a player sees it who waits at the start: from the level's
// south-east end beyond the pond it walks the movement graph to the hero, round the pond's south and
// west shores past a crate, through the doorway and the middle zone, up the ramp past the figures and
// round a crate there, and stops by the hero turned to it. Read from the opening-scene run's trace
// ("+tracenpcs") and its frames (tests/fixtures/follower), the level's places from its description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Render/GoldenTestSupport.h"
#include "LevelWriter.h"
#include "support/OpeningSceneRun.h"
#include "support/PngRead.h"

namespace {
namespace demofollowerruntest_cpp {

struct Place {
    double x, y, z, facingX = 0.0, facingZ = 0.0;
};

double Flat(const Place& a, const Place& b) { return std::hypot(a.x - b.x, a.z - b.z); }

class DemoFollowerRun : public testing::Test {
protected:
    void SetUp() override {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
        GTEST_SKIP() << "a run of drawn frames is far slower than its pace under a sanitizer";
#endif
        const auto file = std::filesystem::path(TALVO_SOURCE_DIR) / "data/levels/demo/level.json";
        std::string error;
        ASSERT_TRUE(tools::ReadLevelDescription(file.string(), &level_, &error)) << error;
    }
    Place At(int id) const {
        for (const tools::LevelInstance& in : level_.instances)
            if (in.id == id) return {in.position[0], in.position[1], in.position[2]};
        ADD_FAILURE() << "no instance " << id;
        return {};
    }
    tools::LevelDescription level_;
};

TEST_F(DemoFollowerRun, FromBeyondThePondItWalksRoundItAndUpTheRampToTheWaitingHero) {
    const testsupport::OpeningSceneRun& run = testsupport::OpeningScene();
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<Place> follower;
    Place hero{};
    double radius = 0.0;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        Place p{};
        unsigned db = 0, unit = 0;
        double r = 0.0;
        if (std::sscanf(line.c_str(), "npc %lf %lf %lf facing %lf %lf root %u:%u radius %lf", &p.x, &p.y,
                        &p.z, &p.facingX, &p.facingZ, &db, &unit, &r) == 8 &&
            db == 2 && unit == 891) {
            follower.push_back(p);
            radius = r;
        } else if (std::sscanf(line.c_str(), "player %lf %lf %lf", &p.x, &p.y, &p.z) == 3) {
            hero = p;
        }
    }
    ASSERT_GT(follower.size(), size_t{500}) << run.out;
    EXPECT_LT(Flat(follower.front(), At(1150)), 1.0) << "it starts where the level puts it";
    EXPECT_LT(Flat(hero, At(3)), 1.0) << "the hero waits at its start";

    // Along the graph, node by node in order (inside each node's square, 4096 a side): the
    // south-east corner, the pond's south and west shores, the doorway, the middle zone and the
    // ramp's foot; then up the ramp.
    size_t from = 0;
    for (int node : {206, 200, 201, 202, 210, 212, 213, 214}) {
        const Place n = At(node);
        const auto it = std::find_if(
            follower.begin() + static_cast<long>(from), follower.end(),
            [&](const Place& p) { return std::max(std::fabs(p.x - n.x), std::fabs(p.z - n.z)) < 2048.0; });
        ASSERT_NE(it, follower.end()) << "never by node " << node << " after line " << from;
        from = static_cast<size_t>(it - follower.begin());
    }
    double highest = -1e9;
    for (const Place& p : follower) {
        // The pond's water (the landscape's water layer, elements 22-29 by 4-11) is walked round.
        EXPECT_FALSE(p.x > 45056 && p.x < 61440 && p.z > 8192 && p.z < 24576) << p.x << " " << p.z;
        highest = std::max(highest, p.y);
    }
    EXPECT_GT(highest, At(215).y + 300.0) << "up the ramp";

    // Round each crate on its way (half a side 512), its collider never inside one; past the two
    // figures on the ramp with room for both colliders to spare.
    ASSERT_GT(radius, 300.0);
    for (int crate : {1400, 1401}) {
        const Place c = At(crate);
        double nearest = 1e9;
        for (const Place& p : follower)
            nearest = std::min(nearest, std::max(std::fabs(p.x - c.x), std::fabs(p.z - c.z)));
        EXPECT_GT(nearest, 512.0 + radius) << "through crate " << crate;
        EXPECT_LT(nearest, 512.0 + 4.0 * radius) << "crate " << crate << " is not on its way";
        RecordProperty("crate" + std::to_string(crate), std::to_string(nearest));
    }
    for (int figure : {70, 71}) {
        const Place f = At(figure);
        double nearest = 1e9;
        for (const Place& p : follower) nearest = std::min(nearest, Flat(p, f));
        EXPECT_GT(nearest, 3.0 * radius) << "into figure " << figure;
        if (figure == 70) {
            EXPECT_LT(nearest, 4096.0) << "the figure at the ramp's foot is not by its way";
        }
        RecordProperty("figure" + std::to_string(figure), std::to_string(nearest));
    }

    // It stops within its arrival radius (1.5 level units) of the hero, its collider clear of the
    // hero's, turned to it, and stands there for the last second of the run.
    const Place& end = follower.back();
    const double apart = Flat(end, hero);
    EXPECT_LT(apart, 1.5 * 2048.0);
    EXPECT_GT(apart, radius + 0.15 * 2048.0) << "on the hero (its colliders' spheres are 0.15 level units)";
    EXPECT_GT((end.facingX * (hero.x - end.x) + end.facingZ * (hero.z - end.z)) / apart,
              std::cos(10.0 * 3.14159265358979323846 / 180.0))
        << "turned to the hero";
    for (size_t i = follower.size() - 30; i < follower.size(); ++i)
        EXPECT_LT(Flat(follower[i], end), 1.0)
            << "still going " << follower.size() - i << " lines before the end";
    RecordProperty("apart", std::to_string(apart));

    // As the hero's camera shows it: coming up the ramp's foot west of the figures, past the hero
    // on its right with the crate beyond, and by the hero, turned to it.
    for (const auto& [n, name] : {std::pair{391, "ramp"}, {451, "passing"}, {581, "arrived"}}) {
        int w = 0, h = 0;
        const std::vector<uint32_t> pixels = testsupport::ReadPng(run.File(n).string(), &w, &h);
        ASSERT_EQ(pixels.size(), size_t{640 * 448}) << name;
        ExpectGoldenPicture(pixels, "follower", name);
    }
}

}  // namespace demofollowerruntest_cpp
}  // namespace
