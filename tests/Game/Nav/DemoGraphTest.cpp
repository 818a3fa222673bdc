// The demo level's movement graph, as the level file holds it: the figures standing on the ramp
// find their way over it to either end of the level, and a character walks it on the demo's own
// ground from beyond the pond to the top of the ramp.
#include <gtest/gtest.h>

#include <cmath>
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

// Under the cave roof a floor node and the ceiling node above it make the level's floor-ceiling
// change: its edge each way carries a place to change within both squares, room for a body, and
// the floor and ceiling edges whose regions overlap there.
TEST_F(DemoGraphTest, TheCaveRoofsChangeLiesWhereTheFloorAndTheUndersideOverlap) {
    const int floor = node.at(600), ceiling = node.at(601);
    EXPECT_EQ(MNO::GetNode(floor)->m_iType, eMoveNodeFloor);
    EXPECT_EQ(MNO::GetNode(ceiling)->m_iType, eMoveNodeCeiling);
    int changes = 0;
    for (int e = 0; e < MNO::GetNumEdges(); ++e) {
        const MoveNodeEdge* edge = MNO::GetEdge(e);
        if (!MNO::IsTransitionEdge(e)) continue;
        ++changes;
        SCOPED_TRACE("edge " + std::to_string(e));
        const bool up = edge->m_iFrom == floor;
        EXPECT_EQ(edge->m_iType, up ? eEdgeFloorToCeiling : eEdgeCeilingToFloor);
        EXPECT_EQ(up ? edge->m_iTo : edge->m_iFrom, ceiling);
        // Within both squares (the ceiling node lies straight above the floor node).
        const VECTOR3D at = edge->m_vTransitionPoint, below = MNO::GetPosition(floor);
        EXPECT_LT(std::fabs(at.x - below.x), 2048.0f);
        EXPECT_LT(std::fabs(at.z - below.z), 2048.0f);
        EXPECT_GT(edge->m_fWidth, 2048.0f) << "room for a body to change";
        // The launch side is an edge of the from node on its own surface, the landing side one of
        // the to node's, and the change point lies in both regions.
        const MoveNodeEdge *launch = MNO::GetEdge(edge->m_iTransitionEdge1),
                           *land = MNO::GetEdge(edge->m_iTransitionEdge2);
        EXPECT_EQ(launch->m_iFrom, edge->m_iFrom);
        EXPECT_EQ(land->m_iFrom, edge->m_iTo);
        EXPECT_FALSE(MNO::IsTransitionEdge(edge->m_iTransitionEdge1));
        EXPECT_FALSE(MNO::IsTransitionEdge(edge->m_iTransitionEdge2));
        EXPECT_TRUE(MNO::IsInEdgeRegion(edge->m_iTransitionEdge1, at, 0.0f, true));
        EXPECT_TRUE(MNO::IsInEdgeRegion(edge->m_iTransitionEdge2, at, 0.0f, true));
    }
    EXPECT_EQ(changes, 2);
    // The far end of the underside is found from the middle zone over the change, and only with
    // ceiling edges allowed.
    const VECTOR3D from = MNO::GetPosition(node.at(212));
    const int start = MNO::GetFirstEdge(node.at(212));
    PathList path;
    EXPECT_TRUE(MNO::FindNodePath(from, MNO::GetPosition(node.at(603)), start,
                                  MNO::GetFirstEdge(node.at(603)), path, 60.0f, false, true, true, false,
                                  false));
    bool over = false;
    for (int i = 0; i < path.Count(); ++i) over |= MNO::IsTransitionEdge(path[i]);
    EXPECT_TRUE(over);
    EXPECT_FALSE(MNO::FindNodePath(from, MNO::GetPosition(node.at(603)), start,
                                   MNO::GetFirstEdge(node.at(603)), path, 60.0f, false, true, false, false,
                                   false));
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
