#include "Engine/Math/Triangle.h"

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/Plane.h"
#include "MathTestUtil.h"

using namespace mathtest;

namespace {
namespace triangletest_cpp {

// Faces +z.
const Triangle kTri(VECTOR3D(0, 0, 0), VECTOR3D(1, 0, 0), VECTOR3D(0, 1, 0));

TEST(Triangle, Measures) {
    VECTOR3D n;
    kTri.ComputeNormal(n);
    EXPECT_EQ(n, VECTOR3D(0, 0, 1));
    EXPECT_FLOAT_EQ(kTri.ComputeArea(), 0.5f);
    Plane p;
    kTri.ComputePlane(p);
    EXPECT_EQ(p.normal, VECTOR3D(0, 0, 1));
    AlignedBoundingBox b;
    kTri.ComputeBBox(b);
    EXPECT_EQ(b.min, VECTOR3D(0, 0, 0));
    EXPECT_EQ(b.max, VECTOR3D(1, 1, 0));
    Triangle line(VECTOR3D(0, 0, 0), VECTOR3D(1, 1, 1), VECTOR3D(2, 2, 2));
    line.ComputeNormal(n);
    EXPECT_EQ(n, VECTOR3D(0, 0, 0));
}

TEST(Triangle, SegmentTest) {
    struct Case {
        VECTOR3D p, q;
        bool twoSided, hit;
        float t;
    } cases[] = {
        {{0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, false, true, 0.5f},            // from the front
        {{0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, false, false, 0},              // from behind, one-sided
        {{0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, true, true, 0.5f},             // from behind, two-sided
        {{0.6f, 0.6f, 1}, {0.6f, 0.6f, -1}, true, false, 0},               // outside u + v <= 1
        {{0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.5f}, true, false, 0},             // stops short
        {{0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.00005f}, false, true, 1.00005f},  // within the overrun
        {{0, 0, 1}, {1, 1, 1}, true, false, 0},                            // parallel
    };
    for (const Case& c : cases) {
        VECTOR3D hit;
        float t = -1;
        EXPECT_EQ(kTri.SegmentIntersectsMinimal(c.p, c.q, &hit, &t, c.twoSided), c.hit);
        if (c.hit) {
            EXPECT_NEAR(t, c.t, 1e-5f);
            EXPECT_TRUE(VecNear(hit, c.p + (c.q - c.p) * c.t));
        }
    }
}

TEST(Triangle, Expand) {
    Triangle t = kTri;
    t.Expand(1.0f, false);
    EXPECT_TRUE(VecNear(t.P0, {-1, -1, 0}));
    const float h = std::sqrt(0.5f);
    EXPECT_TRUE(VecNear(t.P1, {2 + h, -h, 0}));
    t = kTri;
    t.Expand(1.0f, true);
    EXPECT_TRUE(VecNear(t.P0, kTri.P0));
    EXPECT_TRUE(VecNear(t.P1, kTri.P1));
    EXPECT_TRUE(VecNear(t.P2, kTri.P2));
    // Relative: each corner moves by (d - 1) times the edge lengths along both its edges.
    t.Expand(1.5f, true);
    EXPECT_TRUE(VecNear(t.P0, {-0.5f, -0.5f, 0}));
    EXPECT_TRUE(VecNear(t.P2, {-0.5f, 2, 0}));  // +0.5 (0, 1) + 0.5 sqrt2 (-1, 1)/sqrt2
}

TEST(HorizontalProjectionBounds, SquareWithCentre) {
    VECTOR3D pts[] = {{1, 10, 1}, {0, 11, 0}, {0.5f, 12, 0.5f}, {1, 13, 0}, {0, 14, 1}};
    BoundaryEdge edges[8];
    const int n = HorizontalProjectionBounds(5, pts, edges);
    ASSERT_EQ(n, 4);
    // Sorted by x; y stays at its index.
    for (int i = 0; i + 1 < 5; ++i) EXPECT_LE(pts[i].x, pts[i + 1].x);
    EXPECT_EQ(pts[0].y, 10.0f);
    EXPECT_EQ(pts[4].y, 14.0f);
    int centre = -1;
    for (int i = 0; i < 5; ++i)
        if (pts[i].x == 0.5f) centre = i;
    for (int e = 0; e < n; ++e) {
        EXPECT_NE(edges[e].from, centre);
        EXPECT_NE(edges[e].to, centre);
        // Counter-clockwise in (x, z): the centre is on the left of every edge.
        const VECTOR3D a = pts[edges[e].from], b = pts[edges[e].to], c = pts[centre];
        EXPECT_GT((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x), 0.0f);
    }
}

TEST(HorizontalProjectionBounds, FewPoints) {
    VECTOR3D one[] = {{1, 0, 1}};
    BoundaryEdge edges[4];
    EXPECT_EQ(HorizontalProjectionBounds(1, one, edges), 0);
    VECTOR3D two[] = {{2, 0, 0}, {1, 0, 1}};
    ASSERT_EQ(HorizontalProjectionBounds(2, two, edges), 2);
    EXPECT_EQ(edges[0].from, 0);
    EXPECT_EQ(edges[0].to, 1);
    EXPECT_EQ(edges[1].from, 1);
    EXPECT_EQ(edges[1].to, 0);
    EXPECT_EQ(HorizontalProjectionBounds(0, two, edges), 0);
    // Collinear points: only the farthest is used.
    VECTOR3D line[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}};
    ASSERT_EQ(HorizontalProjectionBounds(3, line, edges), 2);
    EXPECT_EQ(edges[0].to, 2);
}

}  // namespace triangletest_cpp
}  // namespace
