// The movement graph: its build from node objects and their links, edge regions and the region
// queries, and the transition points between floor and ceiling.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ErrorSink.h"
#include "Game/Nav/MoveNode.h"
#include "support/GameObjectTestSupport.h"

namespace {
namespace movenodetest_cpp {

using MNO = MoveNodeObject;

int CountReported(const char* text) {
    int n = 0;
    for (const std::string& e : ErrorSink::Take()) n += e.find(text) != std::string::npos;
    return n;
}

class MoveNodeGraphTest : public gametest::GameObjectTest {
protected:
    void SetUp() override {
        GameObjectTest::SetUp();
        MNO::ClearNodeGraph();
    }
    void TearDown() override {
        MNO::ClearNodeGraph();
        GameObjectTest::TearDown();
    }

    // A node object of its own row (the type is a template parameter), linked to nothing yet.
    Object* Node(const VECTOR3D& at, int type = eMoveNodeFloor) {
        Object* o = Make(Row(MNO::kClassId, {type}), at);
        m_Nodes.push_back(std::make_unique<MoveNodeObject>(o));
        o->SetQFLObject(m_Nodes.back().get());
        return o;
    }
    void InitializeAll() {
        for (auto& n : m_Nodes) n->Initialize(nullptr);
    }
    static void Link(Object* a, Object* b) { a->GetLinks().AddLink(b); }

    // The graph built straight from nodes and links.
    static int N(float x, float z, float size = 2048.0f, int type = eMoveNodeFloor, float y = 0.0f) {
        return MNO::AddNode(VECTOR3D(x, y, z), size, 0.0f, type);
    }

    std::vector<std::unique_ptr<MoveNodeObject>> m_Nodes;
};

int EdgeIndex(int from, int to) {
    for (int i = 0; i < MNO::GetNumEdges(); ++i)
        if (MNO::GetEdge(i)->m_iFrom == from && MNO::GetEdge(i)->m_iTo == to) return i;
    return -1;
}

TEST_F(MoveNodeGraphTest, NodeObjectsBuildOneEdgeEachWayAndAreDestroyed) {
    // A and B link each other; C links D and D links E one way; F is alone.
    Object* a = Node(VECTOR3D(0, 0, 0));
    Object* b = Node(VECTOR3D(8192, 0, 0));
    Object* c = Node(VECTOR3D(0, 0, 20000));
    Object* d = Node(VECTOR3D(8192, 0, 20000));
    Object* e = Node(VECTOR3D(16384, 0, 20000));
    Object* f = Node(VECTOR3D(40000, 0, 40000));
    Link(a, b);
    Link(b, a);
    Link(c, d);
    Link(d, e);
    InitializeAll();
    EXPECT_EQ(a->RunState(), static_cast<unsigned int>(Object::kRunAlways));
    EXPECT_EQ(MNO::GetNumNodeObjects(), 6);
    ASSERT_NE(a->GetQFLObject(), nullptr);
    static_cast<MoveNodeObject*>(a->GetQFLObject())->Run();

    EXPECT_EQ(MNO::GetNumNodes(), 6);
    EXPECT_EQ(MNO::GetNumEdges(), 2 + 4);
    EXPECT_NE(EdgeIndex(0, 1), -1);
    EXPECT_NE(EdgeIndex(1, 0), -1);
    for (auto [from, to] : {std::pair{2, 3}, {3, 2}, {3, 4}, {4, 3}}) EXPECT_NE(EdgeIndex(from, to), -1);
    EXPECT_EQ(MNO::GetFirstEdge(5), -1);
    EXPECT_EQ(MNO::SearchForFirstEdge(5), -1);
    // Sorted by from then to, each node's edges together from its first edge.
    for (int i = 1; i < MNO::GetNumEdges(); ++i)
        EXPECT_LT(MoveNodeEdge::Compare(*MNO::GetEdge(i - 1), *MNO::GetEdge(i)), 0);
    EXPECT_EQ(MNO::GetFirstEdge(3), MNO::SearchForFirstEdge(3));
    EXPECT_EQ(MNO::GetNextEdge(MNO::GetFirstEdge(3), 3), MNO::GetFirstEdge(3) + 1);
    EXPECT_EQ(MNO::GetNextEdge(MNO::GetFirstEdge(3) + 1, 3), -1);
    // The nodes take the objects' places and sizes; the objects are gone.
    EXPECT_EQ(MNO::GetPosition(1), VECTOR3D(8192, 0, 0));
    EXPECT_FLOAT_EQ(MNO::GetNode(1)->m_fSize, 2048.0f);
    EXPECT_FLOAT_EQ(MNO::GetEdge(0)->m_fWidth, 2048.0f);
    for (Object* o : {a, b, c, d, e, f}) EXPECT_TRUE(o->IsDestroyed());
    EXPECT_EQ(MNO::GetNumNodeObjects(), 0);
    EXPECT_FLOAT_EQ(MNO::GetEdgeLength(EdgeIndex(2, 3)), 8192.0f);
}

TEST_F(MoveNodeGraphTest, LinksToOtherObjectsAreReportedAndTypesFollowTheNodes) {
    Object* ceiling = Node(VECTOR3D(0, 3000, 0), eMoveNodeCeiling);
    Object* floor = Node(VECTOR3D(4096, 0, 0));
    Object* stranger = Make(Row(0x10106), VECTOR3D(0, 0, 9000));
    Link(ceiling, floor);
    Link(floor, stranger);
    InitializeAll();
    ErrorSink::Clear();
    MNO::StartLevel();
    EXPECT_EQ(CountReported("Non-MoveNode linked to node graph!!"), 1);
    ASSERT_EQ(MNO::GetNumEdges(), 2);
    // The floor-to-ceiling edge leaves the floor node whichever object held the link.
    EXPECT_EQ(MNO::GetEdge(EdgeIndex(1, 0))->m_iType, eEdgeFloorToCeiling);
    EXPECT_EQ(MNO::GetEdge(EdgeIndex(0, 1))->m_iType, eEdgeCeilingToFloor);
    EXPECT_TRUE(MNO::IsTransitionEdge(0));
    EXPECT_FALSE(MNO::IsTransitionEdge(-1));
    EXPECT_EQ(MNO::GetEdgeTransitionPoint(-1), VECTOR3D());
    EXPECT_FALSE(stranger->IsDestroyed());
}

TEST_F(MoveNodeGraphTest, TheReverseEdgeHasTheSameHullAndASelfLinkIsTheSquare) {
    const int a = N(0, 0), b = N(6000, 3000, 1024.0f), c = N(20000, 0);
    MNO::AddLinkedEdge(a, b);
    MNO::AddLinkedEdge(c, c);
    MNO::CompleteGraph();
    ASSERT_EQ(MNO::GetNumEdges(), 4);
    const MoveNodeEdge& ab = *MNO::GetEdge(EdgeIndex(a, b));
    const MoveNodeEdge& ba = *MNO::GetEdge(EdgeIndex(b, a));
    EXPECT_EQ(MNO::FindReverseEdge(EdgeIndex(a, b)), EdgeIndex(b, a));
    VECTOR3D h1[9], h2[9];
    int n1 = 0, n2 = 0;
    ab.GetConvexHull(h1, n1);
    ba.GetConvexHull(h2, n2);
    ASSERT_EQ(n1, n2);
    EXPECT_GE(n1, 4);
    for (int i = 0; i < n1; ++i) EXPECT_EQ(h1[i], h2[i]) << i;
    // Signed area positive: the hull winds towards +z from +x.
    VECTOR3D centre;
    EXPECT_GT(MoveNodeEdge::FindHullAreaAndCenter(h1, n1, centre), 0.0f);
    // A node linked to itself: an edge and its identical reverse, whose region is the square.
    EXPECT_EQ(EdgeIndex(c, c), MNO::GetFirstEdge(c));
    EXPECT_EQ(MNO::GetNextEdge(MNO::GetFirstEdge(c), c), MNO::GetFirstEdge(c) + 1);
    const int cc = MNO::GetFirstEdge(c);
    EXPECT_TRUE(MNO::IsInEdgeRegion(cc, VECTOR3D(20000 + 1000, 0, 1000), 0.0f, false));
    EXPECT_FALSE(MNO::IsInEdgeRegion(cc, VECTOR3D(20000 + 1100, 0, 0), 0.0f, false));
}

TEST_F(MoveNodeGraphTest, RegionsReachTheSquaresTheHullAndTheNodeHeight) {
    const int a = N(0, 0), b = N(40960, 0);
    MNO::AddLinkedEdge(a, b);
    MNO::CompleteGraph();
    const int e = EdgeIndex(a, b);
    // A point at a node's centre lies in its square up to a margin of half the size.
    EXPECT_TRUE(MNO::GetNode(a)->Contains(VECTOR3D(0, 0, 0), 1024.0f));
    EXPECT_FALSE(MNO::GetNode(a)->Contains(VECTOR3D(0, 0, 0), 1024.5f));
    // Above the middle of a long level edge: in up to 4096 units.
    EXPECT_TRUE(MNO::IsInEdgeRegion(e, VECTOR3D(20480, 4095, 0), 0.0f, false));
    EXPECT_FALSE(MNO::IsInEdgeRegion(e, VECTOR3D(20480, 4097, 0), 0.0f, false));
    EXPECT_TRUE(MNO::IsInEdgeRegion(e, VECTOR3D(20480, 4097, 0), 0.0f, true));
    // Near the corridor's side: inside with margin 0, outside with a margin wider than the gap.
    EXPECT_TRUE(MNO::IsInEdgeRegion(e, VECTOR3D(20480, 0, 900), 0.0f, false));
    EXPECT_FALSE(MNO::IsInEdgeRegion(e, VECTOR3D(20480, 0, 900), 200.0f, false));
    EXPECT_TRUE(MNO::IsInEdgeRegion(e, VECTOR3D(20480, 0, 900), 100.0f, false));
    EXPECT_FALSE(MNO::IsInEdgeRegion(-1, VECTOR3D(), 0.0f, false));
    EXPECT_TRUE(MNO::AreInSameEdgeRegion(e, VECTOR3D(100, 0, 0), VECTOR3D(30000, 0, 0), 0.0f));
    EXPECT_FALSE(MNO::AreInSameEdgeRegion(e, VECTOR3D(100, 0, 0), VECTOR3D(30000, 0, 5000), 0.0f));
    EXPECT_EQ(MNO::GetReverseEdgeIfFarFromStart(e, VECTOR3D(30000, 0, 0)), EdgeIndex(b, a));
    EXPECT_EQ(MNO::GetReverseEdgeIfFarFromStart(e, VECTOR3D(3000, 0, 0)), e);
}

TEST_F(MoveNodeGraphTest, APointOnASideLineOutsideTheTriangleIsOutside) {
    const VECTOR3D tri[3] = {VECTOR3D(0, 0, 0), VECTOR3D(1000, 0, 0), VECTOR3D(0, 0, 1000)};
    struct Case {
        VECTOR3D p;
        float margin;
        bool inside;
    } cases[] = {
        {VECTOR3D(2000, 0, 0), 0.0f, false},    {VECTOR3D(0, 0, -500), 0.0f, false},
        {VECTOR3D(200, 0, 200), 0.0f, true},    {VECTOR3D(500, 0, 0), 0.0f, true},
        {VECTOR3D(200, 0, 200), 250.0f, false}, {VECTOR3D(200, 0, 200), 150.0f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoveNodeEdge::IsIn2DProjectionOfConvexPoly(c.p, c.margin, tri, 3), c.inside)
            << c.p.x << "," << c.p.z << " margin " << c.margin;
}

TEST_F(MoveNodeGraphTest, ClosestEdgesPreferTheRegionThenTheNearestSegment) {
    // A square of four floor nodes, and a ceiling node joined to one corner by a transition.
    const int ceiling = N(-4096, 0, 2048.0f, eMoveNodeCeiling, 3000.0f);  // node 0: its edges come first
    const int a = N(0, 0), b = N(20480, 0), c = N(20480, 20480), d = N(0, 20480);
    MNO::AddLinkedEdge(ceiling, a);
    MNO::AddLinkedEdge(a, b);
    MNO::AddLinkedEdge(b, c);
    MNO::AddLinkedEdge(c, d);
    MNO::AddLinkedEdge(d, a);
    MNO::CompleteGraph();
    ASSERT_TRUE(MNO::IsTransitionEdge(0));
    EXPECT_EQ(MNO::FindClosestEdge(VECTOR3D(10000, 0, 0), 0.0f), EdgeIndex(a, b));
    EXPECT_EQ(MNO::FindClosestEdge(VECTOR3D(20480, 0, 9000), 0.0f), EdgeIndex(b, c));
    // Off every region and every bounding sphere: the nearest segment, never the transition edge 0.
    EXPECT_EQ(MNO::FindClosestEdge(VECTOR3D(10000, 0, -30000), 0.0f), EdgeIndex(a, b));
    EXPECT_EQ(MNO::FindClosestEdge(VECTOR3D(50000, 0, 10000), 0.0f), EdgeIndex(b, c));
    for (const VECTOR3D& p : {VECTOR3D(-4096, 3000, 0), VECTOR3D(-9000, 3000, 0), VECTOR3D(10240, 0, 10240)})
        EXPECT_FALSE(MNO::IsTransitionEdge(MNO::FindClosestEdge(p, 0.0f)));
    // The current edge holds while its region does; a transition edge holds wherever the point is.
    const int ab = EdgeIndex(a, b);
    EXPECT_EQ(MNO::FindClosestNearbyEdge(VECTOR3D(15000, 0, 0), 0.0f, ab), ab);
    EXPECT_EQ(MNO::FindClosestNearbyEdge(VECTOR3D(20480, 0, 12000), 0.0f, ab), EdgeIndex(b, c));
    EXPECT_EQ(MNO::FindClosestNearbyEdge(VECTOR3D(90000, 0, 90000), 0.0f, 0), 0);
    EXPECT_EQ(MNO::FindClosestNearbyEdge(VECTOR3D(10000, 0, 0), 0.0f, -1), ab);
}

TEST_F(MoveNodeGraphTest, QueriesOnAnEmptyGraphAnswerNothing) {
    MNO::CompleteGraph();
    EXPECT_EQ(MNO::FindClosestEdge(VECTOR3D(), 0.0f), -1);
    EXPECT_EQ(MNO::FindClosestNearbyEdge(VECTOR3D(), 0.0f, -1), -1);
    EXPECT_FALSE(MNO::HasReachedEdgeRegion(-1, VECTOR3D(), 0.0f, false));
    EXPECT_EQ(MNO::FindNearbyCeilingEdgeGivenFloorEdge(VECTOR3D(), -1), -1);
}

// ---- Transitions ------------------------------------------------------------------------------

TEST_F(MoveNodeGraphTest, SegmentsMeetInAPointOrAlongAStretch) {
    VECTOR3D p, q;
    EXPECT_EQ(Intersect2DSegments(VECTOR3D(0, 0, 0), VECTOR3D(10, 0, 0), VECTOR3D(10, 0, 0),
                                  VECTOR3D(10, 0, 10), p, q),
              1);
    EXPECT_EQ(p, VECTOR3D(10, 0, 0));
    EXPECT_EQ(Intersect2DSegments(VECTOR3D(0, 0, 0), VECTOR3D(10, 0, 0), VECTOR3D(5, 0, 0),
                                  VECTOR3D(20, 0, 0), p, q),
              2);
    EXPECT_EQ(p, VECTOR3D(5, 0, 0));
    EXPECT_EQ(q, VECTOR3D(10, 0, 0));
    EXPECT_EQ(Intersect2DSegments(VECTOR3D(0, 0, 0), VECTOR3D(10, 0, 0), VECTOR3D(0, 0, 1),
                                  VECTOR3D(10, 0, 1), p, q),
              0);
    EXPECT_EQ(Intersect2DSegments(VECTOR3D(0, 0, -5), VECTOR3D(0, 0, 5), VECTOR3D(-5, 0, 0),
                                  VECTOR3D(5, 0, 0), p, q),
              1);
    EXPECT_EQ(p, VECTOR3D(0, 0, 0));
    // Three sides turning different ways make no triangle.
    VECTOR3D t1, t2, t3;
    EXPECT_FALSE(GetTriangle(Line3D(VECTOR3D(0, 0, 0), VECTOR3D(10, 0, 0)),
                             Line3D(VECTOR3D(0, 0, 10), VECTOR3D(0, 0, 0)),
                             Line3D(VECTOR3D(10, 0, 0), VECTOR3D(0, 0, 10)), t1, t2, t3));
    EXPECT_TRUE(GetTriangle(Line3D(VECTOR3D(0, 0, 0), VECTOR3D(10, 0, 0)),
                            Line3D(VECTOR3D(10, 0, 0), VECTOR3D(0, 0, 10)),
                            Line3D(VECTOR3D(0, 0, 10), VECTOR3D(0, 0, 0)), t1, t2, t3));
    VECTOR3D centre;
    // The 3-4-5 triangle's inscribed circle has radius 1.
    EXPECT_NEAR(
        GetMaxInscribedCircleForTriangle(VECTOR3D(0, 0, 0), VECTOR3D(4, 0, 0), VECTOR3D(0, 0, 3), centre),
        1.0f, 1e-5f);
    EXPECT_NEAR(centre.x, 1.0f, 1e-5f);
    EXPECT_NEAR(centre.z, 1.0f, 1e-5f);
}

TEST_F(MoveNodeGraphTest, ASquareOverlapGivesItsCentreAndNinetyPercentOfItsWidth) {
    // The floor edge runs south from (0, 0); the ceiling edge east from a square at x 1048, whose
    // west side lies 1000 units inside the floor square: they overlap in x 24 to 1024, z -1024 to 1024.
    const int f1 = N(0, 0), f2 = N(0, -8192);
    const int c1 = N(1048, 0, 2048.0f, eMoveNodeCeiling, 3000.0f),
              c2 = N(20000, 0, 2048.0f, eMoveNodeCeiling, 3000.0f);
    MNO::AddLinkedEdge(f1, f2);
    MNO::AddLinkedEdge(c1, c2);
    MNO::AddLinkedEdge(f1, c1);
    MNO::CompleteGraph();
    for (auto [from, to, first, second] : {std::tuple{f1, c1, EdgeIndex(f1, f2), EdgeIndex(c1, c2)},
                                           std::tuple{c1, f1, EdgeIndex(c1, c2), EdgeIndex(f1, f2)}}) {
        const MoveNodeEdge& e = *MNO::GetEdge(EdgeIndex(from, to));
        EXPECT_EQ(e.m_iTransitionEdge1, first);
        EXPECT_EQ(e.m_iTransitionEdge2, second);
        EXPECT_NEAR(e.m_vTransitionPoint.x, 524.0f, 0.5f);
        EXPECT_NEAR(e.m_vTransitionPoint.z, 0.0f, 0.5f);
        EXPECT_NEAR(e.m_fWidth, 900.0f, 0.01f);
    }
    // At the transition point a character stands in both regions.
    const int t = EdgeIndex(f1, c1);
    EXPECT_TRUE(MNO::HasReachedEdgeRegion(t, MNO::GetEdgeTransitionPoint(t), 0.0f, false));
    EXPECT_FALSE(MNO::HasReachedEdgeRegion(t, VECTOR3D(-500, 0, 0), 0.0f, false));
    EXPECT_EQ(MNO::FindNearbyCeilingEdgeGivenFloorEdge(VECTOR3D(524, 0, 0), EdgeIndex(f1, f2)),
              EdgeIndex(c1, c2));
    EXPECT_EQ(MNO::FindNearbyCeilingEdgeGivenFloorEdge(VECTOR3D(-500, 0, -4000), EdgeIndex(f1, f2)), -1);
}

TEST_F(MoveNodeGraphTest, ATransitionWithoutOverlapIsReported) {
    const int f1 = N(0, 0), f2 = N(8192, 0);
    const int c1 = N(30000, 0, 2048.0f, eMoveNodeCeiling, 3000.0f),
              c2 = N(40000, 0, 2048.0f, eMoveNodeCeiling, 3000.0f);
    MNO::AddLinkedEdge(f1, f2);
    MNO::AddLinkedEdge(c1, c2);
    MNO::AddLinkedEdge(f1, c1);
    ErrorSink::Clear();
    MNO::CompleteGraph();
    EXPECT_EQ(CountReported("Invalid NodeGraph Transition Edge"), 2);  // the edge and its reverse
    EXPECT_EQ(MNO::GetEdge(EdgeIndex(f1, c1))->m_vTransitionPoint, VECTOR3D());
    EXPECT_FLOAT_EQ(MNO::GetEdge(EdgeIndex(f1, c1))->m_fWidth, 2048.0f);
}

}  // namespace movenodetest_cpp
}  // namespace
