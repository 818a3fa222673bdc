// The figure's clips the demo's movement, jump and floor-ceiling change name, as the disc holds
// them: each loads against the figure's skeleton; the walk and the run carry their ground speed in
// the root, the ready none, so the movement animation can match each clip to the speed it moves
// at; the take-off and the landing play once, so that the behaviours waiting for their ends go
// on, and the flight between them loops.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Engine/Anim/Animation.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Model/Model.h"

namespace {
namespace demolocomotionclipstest_cpp {

constexpr uint32_t HeroId(uint16_t unit) { return (19u << 16) | unit; }

class DemoLocomotionClipsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(disc.Open({"HERO"}, "Demo.odu")); }
    void TearDown() override { disc.Close(); }

    enginetest::DemoDisc disc;
};

TEST_F(DemoLocomotionClipsTest, TheTakeOffAndLandingPlayOnceAndTheFlightLoops) {
    // The figure first: its clips are read against its skeleton.
    Model* figure = g_Modeldb.GetModelFromId(HeroId(3));
    ASSERT_NE(figure, nullptr);
    ASSERT_TRUE(datatest::SpinUntil([figure] { return !figure->IsPending(); }));
    EXPECT_TRUE(figure->IsValid());
    figure->Release(0);
    const struct {
        uint16_t unit;
        bool loops;
    } clips[] = {{20, false}, {21, true}, {22, false}};
    for (const auto& c : clips) {
        SCOPED_TRACE("HERO " + std::to_string(c.unit));
        Animation* a = g_Animdb.GetAnimFromId(HeroId(c.unit));
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(datatest::SpinUntil([a] { return !a->IsPending(); }));
        ASSERT_TRUE(a->IsValid());
        EXPECT_EQ(a->IsLooping(), c.loops);
        EXPECT_GT(a->GetLength(), 0.2f);
        a->Release();
    }
}

TEST_F(DemoLocomotionClipsTest, TheWalkAndTheRunCarryTheirGroundSpeedAndTheReadyNone) {
    Model* figure = g_Modeldb.GetModelFromId(HeroId(3));
    ASSERT_NE(figure, nullptr);
    ASSERT_TRUE(datatest::SpinUntil([figure] { return !figure->IsPending(); }));
    figure->Release(0);
    float speed[3] = {};
    for (uint16_t unit : {11, 12, 13}) {
        Animation* a = g_Animdb.GetAnimFromId(HeroId(unit));
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(datatest::SpinUntil([a] { return !a->IsPending(); }));
        ASSERT_TRUE(a->IsValid()) << unit;
        EXPECT_TRUE(a->IsLooping()) << unit;
        speed[unit - 11] = std::fabs(g_Animdb.AnimRootNodeVelocity(HeroId(unit)).z);
        a->Release();
    }
    EXPECT_GT(speed[1], 0.5f) << "the walk moves its root forward";
    EXPECT_LT(speed[0], 0.05f * speed[1]) << "the ready stands";
    // The figure walks at 1.1 and runs at 3.4 of its own units a second.
    EXPECT_NEAR(speed[2] / speed[1], 3.4f / 1.1f, 0.1f);
}

}  // namespace demolocomotionclipstest_cpp
}  // namespace
