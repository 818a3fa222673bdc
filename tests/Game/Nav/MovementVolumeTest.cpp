// Many movers for minutes of game time: each searches its path in the turns the scheduler gives
// it and walks it under the movement system and the ground constraint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <queue>
#include <vector>

#include "Engine/Collide/CollideTestSupport.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/Timers.h"
#include "Game/Nav/GroundConstraintManager.h"
#include "Game/Nav/MoveNode.h"
#include "Game/Nav/MovementSystem.h"
#include "Game/Nav/TrafficLightManager.h"
#include "Game/Nav/PathReference.h"
#include "support/Volume.h"

namespace collidetest {
namespace {
namespace movementvolumetest_cpp {

unsigned int g_uiNow = 1000;
unsigned int Now() { return g_uiNow; }

using MNO = MoveNodeObject;

using pathtest::PathCost;
using pathtest::ReferenceCost;

struct Mover {
    Object* body = nullptr;
    MovementSystem movement;
    GroundConstraintManager* ground = nullptr;
    int scheduleId = -1;
    VECTOR3D goal;
    int goalEdge = -1;
    PathList path;  // edges still to walk, the last one next
    bool walking = false;
    int arrivals = 0;
};

class MovementVolumeTest : public CollideTest {
protected:
    void SetUp() override {
        CollideTest::SetUp();
        MNO::ClearNodeGraph();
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

TEST_F(MovementVolumeTest, FiftyMoversSearchAndWalkAFiveHundredNodeGraphForTenMinutes) {
    // 25 x 20 nodes over the floor, 1300 apart, most neighbours joined.
    std::srand(64);
    constexpr int kX = 25, kZ = 20;
    for (int z = 0; z < kZ; ++z)
        for (int x = 0; x < kX; ++x)
            MNO::AddNode(VECTOR3D(1000.0f + 1300.0f * x, 0, 1000.0f + 1600.0f * z), 1024.0f, 0.0f,
                         eMoveNodeFloor);
    for (int z = 0; z < kZ; ++z)
        for (int x = 0; x < kX; ++x) {
            const int i = z * kX + x;
            if (x + 1 < kX && std::rand() % 8 != 0) MNO::AddLinkedEdge(i, i + 1);
            if (z + 1 < kZ && std::rand() % 8 != 0) MNO::AddLinkedEdge(i, i + kX);
        }
    MNO::CompleteGraph();
    ASSERT_EQ(MNO::GetNumNodes(), 500);

    constexpr int kMovers = 50;
    std::vector<Mover> movers(kMovers);
    TrafficLightManager scheduler;
    for (int m = 0; m < kMovers; ++m) {
        const int node = std::rand() % MNO::GetNumNodes();
        movers[m].body = Place(nullptr, MNO::GetPosition(node), kEmptyRow, 100.0f);
        movers[m].movement.Initialize(movers[m].body, 4 * 2048.0f, 15 * 2048.0f, 0.1f * 2048.0f, 15 * 2048.0f,
                                      2.0f, 1.0f, 1.0f);
        movers[m].movement.SetDesiredSpeed(1500.0f);
        movers[m].ground = new GroundConstraintManager(movers[m].body, 0.76604f, 0.4f, 409.6f);
    }

    constexpr int kFrames = testsupport::VolumeTurns(10 * 60 * 30);
    int searches = 0, found = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        g_uiNow += 33;
        g_GameState.UpdateTime();
        scheduler.Update();
        int searchesThisFrame = 0;
        for (Mover& m : movers) {
            const VECTOR3D at = m.body->GetPosition();
            if (!m.walking) {
                scheduler.Register(m.scheduleId, 1);
                scheduler.Touch(m.scheduleId);
                if (scheduler.CanIUpdateNow(m.scheduleId)) {
                    ++searchesThisFrame;
                    ++searches;
                    const int startEdge = MNO::GetReverseEdgeIfFarFromStart(
                        MNO::FindClosestNearbyEdge(at, 0.0f, m.movement.GetCurrentEdge()), at);
                    const int goalNode = std::rand() % MNO::GetNumNodes();
                    m.goalEdge = MNO::GetFirstEdge(goalNode);
                    if (startEdge != -1 && m.goalEdge != -1) {
                        m.goal = MNO::GetPosition(goalNode);
                        const bool ok = MNO::FindNodePath(at, m.goal, startEdge, m.goalEdge, m.path, 0.0f,
                                                          false, true, true, false, false);
                        const float reference = ReferenceCost(at, m.goal, startEdge, m.goalEdge);
                        if (ok && m.path.Count() > 0) {
                            ++found;
                            // Paths within the depth limit are the shortest ones.
                            if (m.path.Count() < 28) {
                                ASSERT_NEAR(PathCost(at, m.goal, m.path), reference, reference * 1e-4f + 1.0f)
                                    << "search " << searches;
                            }
                        }
                        m.walking = ok;
                    }
                }
            }
            // Steering: towards the next edge's first node, then its last, then the goal.
            VECTOR3D target = m.goal;
            while (m.walking && m.path.Count() > 0) {
                const MoveNodeEdge& next = *MNO::GetEdge(m.path.Last());
                const VECTOR3D corner = MNO::GetPosition(next.m_iFrom);
                if ((corner - at).Mag() > 300.0f) {
                    target = corner;
                    break;
                }
                m.path.RemoveLast();
            }
            if (m.walking) {
                VECTOR3D to = target - at;
                to.y = 0.0f;
                if (m.path.Count() == 0 && to.Mag() < 300.0f) {
                    m.walking = false;
                    ++m.arrivals;
                    m.movement.Stop();
                } else {
                    m.movement.AddNewAcceleration(to.Normalized() * 8000.0f - m.movement.GetVelocity(), 1.0f);
                }
            }
            const VECTOR3D d = m.movement.GenerateMovement();
            m.movement.ApplyMovement(d);
            m.ground->GroundConstraint(ModelWalkingArgs());
            m.movement.FinishedFrame();
            m.movement.UpdateCurrentEdge();
            ASSERT_GE(m.body->GetPosition().y, -0.01f);
            ASSERT_NE(m.movement.GetCurrentEdge(), -1);
        }
        ASSERT_LE(searchesThisFrame, 1) << "frame " << frame;
        // No mover strays from the graph's regions (with a margin for a turn's swing).
        if (frame % 300 == 0)
            for (Mover& m : movers) {
                const VECTOR3D p = m.body->GetPosition();
                const int e = MNO::FindClosestEdge(p, 0.0f);
                ASSERT_LT(MNO::GetEdge(e)->Distance(p), 1024.0f) << "frame " << frame;
            }
    }
    int arrivals = 0;
    for (Mover& m : movers) {
        arrivals += m.arrivals;
        delete m.ground;
    }
    EXPECT_GT(found, testsupport::VolumeTurns(1000));
    EXPECT_GT(arrivals, testsupport::VolumeTurns(1000));
}

}  // namespace movementvolumetest_cpp
}  // namespace
}  // namespace collidetest
