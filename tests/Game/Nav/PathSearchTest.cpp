// Path search over the movement graph and the turn scheduler that spreads the searches over frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <queue>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Game/Nav/MoveNode.h"
#include "Game/Nav/TrafficLightManager.h"
#include "Game/Nav/PathReference.h"
#include "support/Volume.h"

namespace {
namespace pathsearchtest_cpp {

using MNO = MoveNodeObject;

int EdgeIndex(int from, int to) {
    for (int i = 0; i < MNO::GetNumEdges(); ++i)
        if (MNO::GetEdge(i)->m_iFrom == from && MNO::GetEdge(i)->m_iTo == to) return i;
    return -1;
}

VECTOR3D Mid(int edge) {
    const MoveNodeEdge& e = *MNO::GetEdge(edge);
    return (MNO::GetPosition(e.m_iFrom) + MNO::GetPosition(e.m_iTo)) * 0.5f;
}

using pathtest::PathCost;
using pathtest::ReferenceCost;

class PathSearchTest : public ::testing::Test {
protected:
    void SetUp() override { MNO::ClearNodeGraph(); }
    void TearDown() override {
        if (m_bDepthFirst) g_pDebug->HandleDynamicCheatCode(MNO::s_idUseDepthFirstCheat);
        MNO::ClearNodeGraph();
    }
    // The toggle registers with the first search.
    void UseDepthFirst() {
        PathList path;
        Find(EdgeIndex(0, 1), EdgeIndex(3, 4), path);
        ASSERT_NE(MNO::s_idUseDepthFirstCheat, -1);
        g_pDebug->HandleDynamicCheatCode(MNO::s_idUseDepthFirstCheat);
        m_bDepthFirst = true;
    }
    // A row of n nodes 8192 apart along x, each linked to the next.
    static void Chain(int n, float size = 2048.0f) {
        for (int i = 0; i < n; ++i) MNO::AddNode(VECTOR3D(8192.0f * i, 0, 0), size, 0.0f, eMoveNodeFloor);
        for (int i = 0; i + 1 < n; ++i) MNO::AddLinkedEdge(i, i + 1);
        MNO::CompleteGraph();
    }
    static bool Find(int startEdge, int goalEdge, PathList& path, bool quick = false, float radius = 0.0f,
                     bool ceilings = true) {
        return MNO::FindNodePath(Mid(startEdge) + VECTOR3D(0, 0, 1), Mid(goalEdge), startEdge, goalEdge, path,
                                 radius, quick, true, ceilings, false, false);
    }

    bool m_bDepthFirst = false;
};

TEST_F(PathSearchTest, NoSearchWhenTheGoalIsOnTheStartEdgeOrItsRegion) {
    Chain(4);
    PathList path;
    path.Add(99);
    EXPECT_TRUE(Find(EdgeIndex(1, 2), EdgeIndex(2, 1), path));
    EXPECT_EQ(path.Count(), 0);
    path.Add(99);
    // Inside the goal edge's region with the radius as margin.
    EXPECT_TRUE(MNO::FindNodePath(VECTOR3D(8192 * 2 + 100, 0, 0), VECTOR3D(8192 * 3, 0, 0), EdgeIndex(0, 1),
                                  EdgeIndex(2, 3), path, 50.0f, false, true, true, false, false));
    EXPECT_EQ(path.Count(), 0);
    // Off the graph: no start edge, no path.
    path.Add(99);
    EXPECT_FALSE(MNO::FindNodePath(VECTOR3D(), VECTOR3D(), -1, EdgeIndex(2, 3), path, 0.0f, false, true, true,
                                   false, false));
    EXPECT_EQ(path.Count(), 0);
    EXPECT_FALSE(MNO::FindNodePath(VECTOR3D(), VECTOR3D(), EdgeIndex(2, 3), -1, path, 0.0f, false, true, true,
                                   false, false));
}

TEST_F(PathSearchTest, DepthLimitsWidthsAndTheTwoSearchesListTheirEdges) {
    Chain(8);
    PathList path;
    // Three edges after the start edge: A* lists them goal first, without the start edge.
    ASSERT_TRUE(Find(EdgeIndex(0, 1), EdgeIndex(3, 4), path));
    ASSERT_EQ(path.Count(), 3);
    EXPECT_EQ(path[0], EdgeIndex(3, 4));
    EXPECT_EQ(path[1], EdgeIndex(2, 3));
    EXPECT_EQ(path[2], EdgeIndex(1, 2));
    // The goal given the other way round is reached in the direction travelled.
    ASSERT_TRUE(Find(EdgeIndex(0, 1), EdgeIndex(4, 3), path));
    EXPECT_EQ(path[0], EdgeIndex(3, 4));
    // Quick: three edges beyond are found, four are not; the full depth finds them.
    EXPECT_TRUE(Find(EdgeIndex(0, 1), EdgeIndex(3, 4), path, true));
    EXPECT_FALSE(Find(EdgeIndex(0, 1), EdgeIndex(4, 5), path, true));
    EXPECT_TRUE(Find(EdgeIndex(0, 1), EdgeIndex(4, 5), path, false));
    EXPECT_EQ(path.Count(), 4);
    // A radius of 300.9 needs edges 300 wide.
    MNO::ClearNodeGraph();
    Chain(5, 300.0f);
    EXPECT_TRUE(Find(EdgeIndex(0, 1), EdgeIndex(3, 4), path, false, 300.9f));
    EXPECT_FALSE(Find(EdgeIndex(0, 1), EdgeIndex(3, 4), path, false, 301.0f));

    MNO::ClearNodeGraph();
    Chain(8);
    UseDepthFirst();
    ASSERT_TRUE(Find(EdgeIndex(0, 1), EdgeIndex(3, 4), path));
    ASSERT_EQ(path.Count(), 4);
    EXPECT_EQ(path[0], EdgeIndex(3, 4));
    EXPECT_EQ(path[3], EdgeIndex(0, 1));
    EXPECT_FALSE(Find(EdgeIndex(0, 1), EdgeIndex(5, 6), path, true));
    EXPECT_EQ(path.Capacity(), 0);
}

TEST_F(PathSearchTest, FloorsCeilingsAndPreferencesSteerTheSearch) {
    // Floor nodes 0-1-2-3 bending north, and a straight ceiling shortcut 0 - 4 - 3 (4 on the
    // ceiling): through it the way is shorter.
    const float floorZ[4] = {0, 8192, 8192, 0};
    for (int i = 0; i < 4; ++i)
        MNO::AddNode(VECTOR3D(8192.0f * i, 0, floorZ[i]), 2048.0f, 0.0f, eMoveNodeFloor);
    MNO::AddNode(VECTOR3D(12288, 3000, 0), 2048.0f, 0.0f, eMoveNodeCeiling);
    for (int i = 0; i < 3; ++i) MNO::AddLinkedEdge(i, i + 1);
    MNO::AddLinkedEdge(0, 4);
    MNO::AddLinkedEdge(4, 3);
    MNO::CompleteGraph();
    PathList path;
    const VECTOR3D start(-500, 0, 0), goal(8192 * 3 + 500, 0, 0);
    // The start edge 1-0 is left backwards from node 0.
    const int startEdge = EdgeIndex(1, 0), goalEdge = EdgeIndex(2, 3);
    ASSERT_TRUE(
        MNO::FindNodePath(start, goal, startEdge, goalEdge, path, 0.0f, false, true, true, false, false));
    auto entersCeiling = [&]() {
        for (int e : path)
            if (MNO::GetEdge(e)->m_iType != eEdgeFloorToFloor) return true;
        return false;
    };
    EXPECT_TRUE(entersCeiling());
    ASSERT_TRUE(
        MNO::FindNodePath(start, goal, startEdge, goalEdge, path, 0.0f, false, true, false, false, false));
    EXPECT_FALSE(entersCeiling());
    // Doubling what ends on a ceiling makes the floor the cheaper way.
    ASSERT_TRUE(
        MNO::FindNodePath(start, goal, startEdge, goalEdge, path, 0.0f, false, true, true, true, false));
    EXPECT_FALSE(entersCeiling());
    // Without floors nothing but ceiling-to-ceiling edges may be entered: no way.
    EXPECT_FALSE(
        MNO::FindNodePath(start, goal, startEdge, goalEdge, path, 0.0f, false, false, true, false, false));
}

TEST_F(PathSearchTest, CoLocatedNodesDoNotHideTheGoal) {
    // A ring of three nodes on one spot (edges of length 0, each linked to itself too), then a
    // chain of four on to the goal.
    for (int i = 0; i < 3; ++i) MNO::AddNode(VECTOR3D(0, 0, 0), 2048.0f, 0.0f, eMoveNodeFloor);
    for (int i = 1; i <= 4; ++i) MNO::AddNode(VECTOR3D(8192.0f * i, 0, 0), 2048.0f, 0.0f, eMoveNodeFloor);
    for (int i = 0; i < 3; ++i) {
        MNO::AddLinkedEdge(i, (i + 1) % 3);
        MNO::AddLinkedEdge(i, i);
    }
    MNO::AddLinkedEdge(2, 3);
    for (int i = 3; i < 6; ++i) MNO::AddLinkedEdge(i, i + 1);
    MNO::CompleteGraph();
    PathList path;
    const int start = EdgeIndex(0, 1), goal = EdgeIndex(5, 6);
    ASSERT_TRUE(MNO::FindNodePath(VECTOR3D(0, 0, 500), Mid(goal), start, goal, path, 0.0f, false, true, true,
                                  false, false));
    EXPECT_EQ(path[0], goal);
    EXPECT_NEAR(PathCost(VECTOR3D(0, 0, 500), Mid(goal), path),
                ReferenceCost(VECTOR3D(0, 0, 500), Mid(goal), start, goal), 1.0f);
}

// ---- The scheduler ----------------------------------------------------------------------------

TEST(TrafficLightManagerTest, TurnsFollowTheWeightsAndTheTouches) {
    TrafficLightManager m;
    // No clients: nobody's turn, nothing rebuilt.
    m.Update();
    EXPECT_FALSE(m.CanIUpdateNow(0));
    EXPECT_FALSE(m.NeedsRebuild());

    int a = -1;
    m.Register(a, 1);
    m.Touch(a);
    EXPECT_EQ(a, 0);
    EXPECT_FALSE(m.CanIUpdateNow(a));  // the frame it registers in
    for (int frame = 0; frame < 3; ++frame) {
        m.Update();
        m.Register(a, 1);
        m.Touch(a);
        EXPECT_TRUE(m.CanIUpdateNow(a));
    }

    // Three of weight 1 take every third frame; when one stops touching, the others alternate.
    TrafficLightManager t;
    int ids[3] = {-1, -1, -1};
    auto frame = [&](bool secondTouches) {
        t.Update();
        std::vector<int> served;
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && !secondTouches) continue;
            t.Register(ids[i], 1);
            t.Touch(ids[i]);
            if (t.CanIUpdateNow(ids[i])) served.push_back(i);
        }
        return served;
    };
    frame(true);
    std::vector<int> order;
    for (int f = 0; f < 6; ++f) {
        auto s = frame(true);
        ASSERT_EQ(s.size(), 1u);
        order.push_back(s[0]);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2}));
    frame(false);
    order.clear();
    for (int f = 0; f < 4; ++f) {
        auto s = frame(false);
        ASSERT_EQ(s.size(), 1u);
        order.push_back(s[0]);
    }
    EXPECT_EQ(order[0] == order[1], false);
    EXPECT_EQ(order[0], order[2]);
    EXPECT_EQ(t.NumClients(), 2);

    // Weights 2 and 1; a second registration keeps the weight; weights below 1 count as 1.
    TrafficLightManager w;
    int x = -1, y = -1, z = -1;
    w.Register(x, 2);
    w.Register(y, 1);
    w.Register(x, 5);
    w.Register(z, 0);
    w.Update();
    EXPECT_EQ(w.NumTurns(), 4);
    int turns[3] = {0, 0, 0};
    for (int f = 0; f < 12; ++f) {
        for (int* id : {&x, &y, &z}) w.Touch(*id);
        turns[0] += w.CanIUpdateNow(x);
        turns[1] += w.CanIUpdateNow(y);
        turns[2] += w.CanIUpdateNow(z);
        w.Update();
    }
    EXPECT_EQ(turns[0], 6);
    EXPECT_EQ(turns[1], 3);
    EXPECT_EQ(turns[2], 3);
    // A client from before a reset keeps its id when it registers again.
    w.Reset();
    w.Register(y, 1);
    EXPECT_EQ(y, 1);
    EXPECT_NE(w.GetTrafficLightEntryFromID(1), nullptr);
}

// Many movers on a large graph, each searching in its own turns for many frames: every path
// found costs what the reference finds.
TEST_F(PathSearchTest, ManyMoversSearchALargeGraphInTheirTurns) {
    std::srand(61);
    constexpr int kSide = 60;  // 3,600 nodes
    auto jitter = []() { return static_cast<float>(std::rand() % 2001 - 1000); };
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x)
            MNO::AddNode(VECTOR3D(8192.0f * x + jitter(), 0, 8192.0f * z + jitter()), 2048.0f, 0.0f,
                         eMoveNodeFloor);
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x) {
            const int i = z * kSide + x;
            // Most neighbours are joined; a few links are missing, and some diagonals added.
            if (x + 1 < kSide && std::rand() % 10 != 0) MNO::AddLinkedEdge(i, i + 1);
            if (z + 1 < kSide && std::rand() % 10 != 0) MNO::AddLinkedEdge(i, i + kSide);
            if (x + 1 < kSide && z + 1 < kSide && std::rand() % 4 == 0) MNO::AddLinkedEdge(i, i + kSide + 1);
        }
    MNO::CompleteGraph();
    ASSERT_GT(MNO::GetNumEdges(), 10000);

    TrafficLightManager scheduler;
    constexpr int kMovers = 50, kFrames = testsupport::VolumeTurns(3000);
    std::vector<int> ids(kMovers, -1), turns(kMovers, 0);
    int searches = 0, found = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        scheduler.Update();
        int servedThisFrame = 0;
        for (int m = 0; m < kMovers; ++m) {
            scheduler.Register(ids[m], 1);
            scheduler.Touch(ids[m]);
            if (!scheduler.CanIUpdateNow(ids[m])) continue;
            ++servedThisFrame;
            ++turns[m];
            // A start and a goal a few nodes apart, so that the path stays within the depth limit.
            const int sx = std::rand() % kSide, sz = std::rand() % kSide;
            const int gx = std::min(kSide - 1, std::max(0, sx + std::rand() % 17 - 8));
            const int gz = std::min(kSide - 1, std::max(0, sz + std::rand() % 17 - 8));
            const int startNode = sz * kSide + sx, goalNode = gz * kSide + gx;
            const int startEdge = MNO::GetFirstEdge(startNode), goalEdge = MNO::GetFirstEdge(goalNode);
            if (startEdge == -1 || goalEdge == -1) continue;
            const VECTOR3D start = MNO::GetPosition(startNode) + VECTOR3D(300, 0, 300);
            const VECTOR3D goal = Mid(goalEdge);
            PathList path;
            ++searches;
            const bool ok = MNO::FindNodePath(start, goal, startEdge, goalEdge, path, 0.0f, false, true, true,
                                              false, false);
            const float reference = ReferenceCost(start, goal, startEdge, goalEdge);
            ASSERT_EQ(ok, reference < std::numeric_limits<float>::infinity()) << "search " << searches;
            if (!ok || path.Count() == 0) continue;
            ++found;
            ASSERT_NEAR(PathCost(start, goal, path), reference, reference * 1e-4f + 1.0f)
                << "search " << searches;
            // Each edge follows on from the one before it.
            for (int i = 1; i < path.Count(); ++i)
                ASSERT_EQ(MNO::GetEdge(path[i])->m_iTo, MNO::GetEdge(path[i - 1])->m_iFrom);
        }
        // One search per frame, whoever's turn it is (none in the frame they first registered).
        ASSERT_EQ(servedThisFrame, frame == 0 ? 0 : 1) << "frame " << frame;
    }
    for (int m = 0; m < kMovers; ++m) EXPECT_NEAR(turns[m], kFrames / kMovers, 1) << m;
    EXPECT_GT(found, searches / 2);
}

}  // namespace pathsearchtest_cpp
}  // namespace
