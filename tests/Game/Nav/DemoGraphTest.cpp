// The demo level's movement graph, as the level file holds it: the figures standing on the ramp
// find their way over it to either end of the level, and a character walks it on the demo's own
// ground from beyond the pond to the top of the ramp.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "Engine/Collide/CollideTestSupport.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/Timers.h"
#include "Game/Nav/GroundConstraintManager.h"
#include "Game/Nav/MoveNode.h"
#include "Game/Nav/MovementSystem.h"
#include "DemoGraphSupport.h"
#include "bench/DemoLandscape.h"

namespace {
namespace demographtest_cpp {

using MNO = MoveNodeObject;

using demograph::DemoGraph;

class DemoGraphTest : public ::testing::Test, public DemoGraph {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Build()); }
    void TearDown() override { MNO::ClearNodeGraph(); }
};

TEST_F(DemoGraphTest, TheFiguresOnTheRampFindTheirWayToBothEnds) {
    ASSERT_GE(MNO::GetNumNodes(), 10);
    for (int figure : {70, 71}) {
        const tools::LevelInstance* npc = Instance(figure);
        ASSERT_NE(npc, nullptr);
        const VECTOR3D from = At(*npc);
        const int edge = MNO::FindClosestEdge(from, 0.0f);
        ASSERT_NE(edge, -1);
        EXPECT_TRUE(MNO::IsInEdgeRegion(edge, from, 0.0f, false))
            << "figure " << figure << " stands on the graph";
        // To the south-west end, around the pond's far side, and to the top of the ramp.
        for (int end : {211, 207, 216}) {
            const VECTOR3D goal = MNO::GetPosition(node.at(end));
            const int goalEdge = MNO::GetFirstEdge(node.at(end));
            PathList path;
            EXPECT_TRUE(MNO::FindNodePath(from, goal, MNO::GetReverseEdgeIfFarFromStart(edge, from), goalEdge,
                                          path, 60.0f, false, true, false, false, false))
                << figure << " to " << end;
        }
    }
    // The targeting positions lie on the graph's edges.
    for (int position : {80, 81}) {
        const tools::LevelInstance* p = Instance(position);
        ASSERT_NE(p, nullptr);
        const int edge = MNO::FindClosestEdge(At(*p), 0.0f);
        ASSERT_NE(edge, -1);
        EXPECT_LT(MNO::GetEdge(edge)->Distance(At(*p)), 8192.0f) << position;
    }
}

unsigned int g_uiNow = 1000;
unsigned int Now() { return g_uiNow; }

class DemoWalkTest : public collidetest::CollideTest, public DemoGraph {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CollideTest::SetUp());
        g_Land.Reset();
        ASSERT_TRUE(LoadDemoLandscape(g_Land, {}, false));
        ASSERT_NO_FATAL_FAILURE(Build());
        g_uiNow = 1000;
        SetMillisecondClock(&Now);
        g_GameState.Pause(false, false);
        timers.Reset(true);
        g_GameState.UpdateTime();
    }
    void TearDown() override {
        MNO::ClearNodeGraph();
        SetMillisecondClock(nullptr);
        CollideTest::TearDown();
    }
};

TEST_F(DemoWalkTest, ACharacterWalksFromBeyondThePondUpTheRampAndStopsThere) {
    const VECTOR3D start = MNO::GetPosition(node.at(206)), goal = MNO::GetPosition(node.at(216));
    Object* body = Place(nullptr, start, collidetest::kEmptyRow, 100.0f);
    MovementSystem movement;
    movement.Initialize(body, 4 * 2048.0f, 15 * 2048.0f, 0.1f * 2048.0f, 15 * 2048.0f, 2.0f, 1.0f, 1.0f);
    movement.SetDesiredSpeed(1500.0f);
    GroundConstraintManager ground(body, 0.76604f, 0.4f, 409.6f);
    ASSERT_TRUE(movement.InitCurrentEdge());
    const int startEdge = MNO::GetReverseEdgeIfFarFromStart(movement.GetCurrentEdge(), start);
    PathList path;
    ASSERT_TRUE(MNO::FindNodePath(start, goal, startEdge, MNO::GetFirstEdge(node.at(216)), path, 100.0f,
                                  false, true, false, false, false));
    ASSERT_GT(path.Count(), 4);
    std::map<int, int> idOf;
    for (auto [id, n] : node) idOf[n] = id;
    std::set<int> passed;
    bool arrived = false;
    float highest = -1e9f;
    for (int frame = 0; frame < 4000 && !arrived; ++frame) {
        g_uiNow += 33;
        g_GameState.UpdateTime();
        const VECTOR3D at = body->GetPosition();
        VECTOR3D target = goal;
        while (path.Count() > 0) {
            const VECTOR3D corner = MNO::GetPosition(MNO::GetEdge(path.Last())->m_iFrom);
            if ((corner - at).Mag() > 600.0f) {
                target = corner;
                break;
            }
            passed.insert(idOf[MNO::GetEdge(path.Last())->m_iFrom]);
            path.RemoveLast();
        }
        VECTOR3D to = target - at;
        to.y = 0.0f;
        if (path.Count() == 0 && to.Mag() < 300.0f) {
            movement.Stop();
            arrived = true;
        } else {
            movement.AddNewAcceleration(to.Normalized() * 8000.0f - movement.GetVelocity(), 1.0f);
        }
        movement.ApplyMovement(movement.GenerateMovement());
        ground.GroundConstraint(ModelWalkingArgs());
        movement.FinishedFrame();
        movement.UpdateCurrentEdge();
        const VECTOR3D now = body->GetPosition();
        highest = std::max(highest, now.y);
        // On the ground the whole way, and always inside the region of the edge it is on.
        ASSERT_EQ(ground.GetFlags() & GroundConstraintManager::kBeyondSnapDistance, 0u) << "frame " << frame;
        ASSERT_TRUE(MNO::IsInEdgeRegion(movement.GetCurrentEdge(), now, 0.0f, false)) << "frame " << frame;
    }
    ASSERT_TRUE(arrived);
    EXPECT_LT((body->GetPosition() - goal).Mag() - std::fabs(body->GetPosition().y - goal.y), 300.0f);
    // Round the pond on one side or the other, through the doorway, up the ramp.
    EXPECT_TRUE(passed.count(200) || passed.count(207));
    EXPECT_TRUE(passed.count(210));
    EXPECT_TRUE(passed.count(215));
    EXPECT_GT(highest, 2000.0f);
    // Standing still after it stopped.
    const VECTOR3D stopped = body->GetPosition();
    for (int frame = 0; frame < 30; ++frame) {
        g_uiNow += 33;
        g_GameState.UpdateTime();
        movement.ApplyMovement(movement.GenerateMovement());
        ground.GroundConstraint(ModelWalkingArgs());
        movement.FinishedFrame();
    }
    EXPECT_LT((body->GetPosition() - stopped).Mag(), 1.0f);
    EXPECT_EQ(movement.GetMovementState(), eMS_Stopped);
}

}  // namespace demographtest_cpp
}  // namespace
