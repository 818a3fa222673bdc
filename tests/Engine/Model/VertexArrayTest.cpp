#include "Engine/Model/VertexArray.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererPS2.h"

namespace {
namespace vertexarraytest_cpp {

TEST(VertexArray, GrowsInStepsOfFour) {
    VertexArray a;
    EXPECT_EQ(a.Capacity(), 0);
    a.Add(VECTOR3D(1, 0, 0));
    EXPECT_EQ(a.Capacity(), 4);
    for (int i = 0; i < 3; ++i) a.Add(VECTOR3D(float(i), 0, 0));
    EXPECT_EQ(a.Count(), 4);
    EXPECT_EQ(a.Capacity(), 8);  // always more room than count + 1 needs
    a.Clear();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 8);

    VertexArray b;
    for (int i = 0; i < 9; ++i) b.Add(VECTOR3D(float(i), 1, 2));
    VertexArray c;
    c = b;
    ASSERT_EQ(c.Count(), 9);
    EXPECT_GT(c.Capacity(), 9);
    EXPECT_EQ(c.Capacity() % 4, 0);
    EXPECT_EQ(c[8], VECTOR3D(8, 1, 2));
    const VertexArray d(c);
    EXPECT_EQ(d[3], VECTOR3D(3, 1, 2));
    const VertexArray& self = c;  // through a reference, as a self-assignment happens in real code
    c = self;
    EXPECT_EQ(c.Count(), 9);
}

TEST(VertexArrayDeluxe, SphereHoldsTheVertices) {
    VertexArrayDeluxe d;
    d.UpdateBoundingSphere();
    EXPECT_EQ(d.m_Sphere.radius, 0.0f);
    for (const VECTOR3D& v : {VECTOR3D(0, 0, 0), VECTOR3D(2, 0, 0), VECTOR3D(2, 2, 0)}) d.Add(v);
    d.UpdateBoundingSphere();
    for (int i = 0; i < d.Count(); ++i)
        EXPECT_LE((d[i] - d.m_Sphere.center).Mag(), d.m_Sphere.radius + 1e-6f);
}

// ---- Geometry helpers -----------------------------------------------------------------------------

VertexArray Poly(std::initializer_list<VECTOR3D> corners) {
    VertexArray a;
    for (const VECTOR3D& c : corners) a.Add(c);
    return a;
}

TEST(VertexArrayGeometry, AreasFollowTheWinding) {
    const VertexArray ccw = Poly({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
    const VertexArray cw = Poly({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
    EXPECT_FLOAT_EQ(ccw.ComputeArea(VECTOR3D(0, 1, 0)), 1.0f);
    EXPECT_FLOAT_EQ(cw.ComputeArea(VECTOR3D(0, 1, 0)), -1.0f);
    EXPECT_FLOAT_EQ(Poly({{0, 0, 0}, {1, 0, 0}}).ComputeArea(VECTOR3D(0, 1, 0)), 0.0f);
    EXPECT_FLOAT_EQ(std::fabs(ccw.ComputeArea()), 1.0f);
    EXPECT_FLOAT_EQ(Poly({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).ComputeArea(), 0.0f) << "no plane";
    VertexArrayDeluxe d;
    for (int i = 0; i < 4; ++i) d.Add(ccw[i]);
    EXPECT_EQ(d.ApplyChanges(), 1);
    EXPECT_FLOAT_EQ(d.m_fArea, 1.0f);
    EXPECT_EQ(d.m_Sphere.center, VECTOR3D(0.5f, 0, 0.5f));
    EXPECT_FLOAT_EQ(d.m_Sphere.radius, std::sqrt(0.5f));
    VertexArrayDeluxe flipped;
    for (int i = 0; i < 4; ++i) flipped.Add(cw[i]);
    EXPECT_EQ(flipped.ApplyChanges(d), 1);
    EXPECT_FLOAT_EQ(flipped.m_fArea, -1.0f) << "measured against the other array's plane";
}

TEST(VertexArrayGeometry, BoxFacesInBothWindings) {
    const AlignedBoundingBox box(VECTOR3D(0, 0, 0), VECTOR3D(1, 2, 3));
    VertexArray a;
    for (int i = 0; i < 6; ++i) a.Add(VECTOR3D(9, 9, 9));
    a.SetFromBoxFaceCCW(box, 1);
    ASSERT_EQ(a.Count(), 4);
    EXPECT_EQ(a[0], VECTOR3D(1, 0, 0));
    EXPECT_EQ(a[1], VECTOR3D(1, 2, 0));
    EXPECT_EQ(a[2], VECTOR3D(1, 2, 3));
    EXPECT_EQ(a[3], VECTOR3D(1, 0, 3));
    VertexArray b;
    b.SetFromBoxFaceCW(box, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i], a[3 - i]);
    // Every counter-clockwise face looks out of the box.
    VECTOR3D centre(0.5f, 1, 1.5f);
    for (int f = 0; f < 6; ++f) {
        a.SetFromBoxFaceCCW(box, f);
        Plane p;
        ASSERT_EQ(a.ComputePlane(p), 1);
        EXPECT_LT(p.Distance(centre), 0.0f) << "face " << f;
        EXPECT_TRUE(a.IsConvexPoly());
    }
}

TEST(VertexArrayGeometry, Convexity) {
    EXPECT_TRUE(Poly({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}).IsConvexPoly())
        << "a duplicate corner is skipped";
    EXPECT_FALSE(Poly({{0, 0, 0}, {2, 0, 0}, {1, 0, 0.5f}, {2, 0, 2}, {0, 0, 2}}).IsConvexPoly());
    EXPECT_FALSE(Poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 0, 1}}).IsConvexPoly()) << "not flat";
    EXPECT_FALSE(Poly({{0, 0, 0}, {1, 0, 0}}).IsConvexPoly());
}

TEST(VertexArrayGeometry, MergingConvexPolygons) {
    const VertexArray left = Poly({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
    const VertexArray right = Poly({{1, 0, 0}, {1, 0, 1}, {2, 0, 1}, {2, 0, 0}});
    VertexArray merged;
    ASSERT_EQ(merged.MergeConvexPolys(left, right), 1);
    ASSERT_EQ(merged.Count(), 4) << "the corners on the shared edge's line go";
    EXPECT_FLOAT_EQ(merged.ComputeArea(VECTOR3D(0, 1, 0)), 2.0f);
    EXPECT_TRUE(merged.IsConvexPoly());
    // Same direction: b runs the shared edge the same way as a.
    const VertexArray rightReversed = Poly({{1, 0, 1}, {1, 0, 0}, {2, 0, 0}, {2, 0, 1}});
    VertexArray same;
    ASSERT_EQ(same.MergeConvexPolys(left, rightReversed), 1);
    EXPECT_EQ(same.Count(), 4);
    const VertexArray t1 = Poly({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
    const VertexArray t2 = Poly({{0, 0, 0}, {-1, 0, 0}, {0, 0, -1}});
    VertexArray none;
    none.Add(VECTOR3D(5, 5, 5));
    EXPECT_EQ(none.MergeConvexPolys(t1, t2), 0) << "a shared corner is no shared edge";
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(none.MergeConvexPolys(VertexArray(), t2), 0);
}

TEST(VertexArrayGeometry, BoundsAndViewSpace) {
    VertexArray a = Poly({{1, 2, 3}, {-1, 0, 5}, {3, 2, 1}});
    AlignedBoundingBox box;
    a.ComputeBBox(box);
    EXPECT_EQ(box.min, VECTOR3D(-1, 0, 1));
    EXPECT_EQ(box.max, VECTOR3D(3, 2, 5));
    VECTOR3D c;
    a.ComputeCenter(c);
    EXPECT_EQ(c, VECTOR3D(1, 4.0f / 3.0f, 3));
    BoundingSphere s;
    a.ComputeBSphere(s);
    EXPECT_FLOAT_EQ(s.radius, (VECTOR3D(-1, 0, 5) - c).Mag());

    RendererPS2 renderer;
    RendererBase* previous = g_pRender;
    g_pRender = &renderer;
    const Camera saved = camera;
    camera.viewTransform = SimpleFrame();
    camera.viewTransform.position = VECTOR3D(10, -20, 30);
    Display* display = g_pDisplay;
    g_pDisplay = nullptr;  // no view scale
    renderer.UpdateWorldViewSF();
    g_pDisplay = display;
    camera = saved;
    a.TransformToViewSpace();
    EXPECT_EQ(a[0], VECTOR3D(11, -18, 33));
    EXPECT_EQ(a[1], VECTOR3D(9, -20, 35));
    g_pRender = previous;
}

}  // namespace vertexarraytest_cpp
}  // namespace
