#include "Engine/Math/Plane.h"

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Model/VertexArray.h"
#include "MathTestUtil.h"

using namespace mathtest;

namespace {
namespace planetest_cpp {

VertexArray Poly(std::initializer_list<VECTOR3D> pts) {
    VertexArray a;
    for (const VECTOR3D& p : pts) a.Add(p);
    return a;
}

bool Holds(const VertexArray& a, const VECTOR3D& p) {
    for (int i = 0; i < a.Count(); ++i)
        if (VecNear(a[i], p, 1e-6f)) return true;
    return false;
}

const Plane kX0(VECTOR3D(1, 0, 0), 0.0f);

TEST(Plane, Construction) {
    Plane p;
    ASSERT_TRUE(p.SetFromThreePoints({0, 0, 2}, {1, 0, 2}, {0, 1, 2}));
    EXPECT_TRUE(VecNear(p.normal, {0, 0, 1}));
    EXPECT_FLOAT_EQ(p.d, 2.0f);
    Plane q(VECTOR3D(0, 1, 0), 7.0f);
    EXPECT_FALSE(q.SetFromThreePoints({0, 0, 0}, {1, 1, 1}, {2, 2, 2}));
    EXPECT_EQ(q.d, 7.0f);

    VECTOR3D v(3, 4, 5);
    p.SnapVectorToPlane(v);
    EXPECT_TRUE(VecNear(v, {3, 4, 2}));

    SimpleFrame f;
    f.SetZAxisRotation(-kPi / 2);  // +pi/2 about z
    f.position = VECTOR3D(0, 5, 0);
    Plane t = kX0;
    t.Transform(f);
    EXPECT_TRUE(VecNear(t.normal, {0, 1, 0}));
    EXPECT_NEAR(t.d, 5.0f, 1e-6f);
}

TEST(Plane, EqualityAndIntersection) {
    const Plane a(VECTOR3D(0, 1, 0), 2), b(VECTOR3D(0, -1, 0), -2);
    EXPECT_TRUE(a.IsEqual(a, false, 0.0f));
    EXPECT_TRUE(a.IsEqual(b, false, 1e-12f));  // the same point nearest the origin
    EXPECT_FALSE(a.IsEqual(b, true, 1.0f));    // flipped: compared as the mirrored point
    EXPECT_FALSE(a.IsEqual(Plane(VECTOR3D(0, 1, 0), 3), false, 0.5f));

    VECTOR3D dir, pt;
    ASSERT_TRUE(Plane(VECTOR3D(1, 0, 0), 1).FindPlaneIntersection(Plane(VECTOR3D(0, 1, 0), 2), dir, pt));
    EXPECT_TRUE(VecNear(dir, {0, 0, 1}));
    EXPECT_TRUE(VecNear(pt, {1, 2, 0}));
    EXPECT_FALSE(a.FindPlaneIntersection(Plane(VECTOR3D(0, 1, 0), 5), dir, pt));
}

TEST(Plane, BoxSides) {
    struct Case {
        AlignedBoundingBox box;
        int side;
    } cases[] = {
        {{{1, 0, 0}, {2, 1, 1}}, 2},  // a face in the plane
        {{{1.1f, 0, 0}, {2, 1, 1}}, 0},
        {{{-3, 0, 0}, {-1, 1, 1}}, 1},
        {{{-1, 0, 0}, {3, 1, 1}}, 2},
    };
    const Plane p(VECTOR3D(1, 0, 0), 1);
    for (const Case& c : cases) EXPECT_EQ(p.BoxSide(c.box, 0.0f), c.side);
    EXPECT_EQ(p.BoxSide({{1.1f, 0, 0}, {2, 1, 1}}, 0.2f), 2);  // within the band

    const BoundingBox o(VECTOR3D(2, 0, 0), VECTOR3D(1, 1, 0), VECTOR3D(-1, 1, 0), VECTOR3D(0, 0, 1));
    // Extends in x from 1 to 3 around centre (2, 1, 0.5).
    EXPECT_EQ(p.OrientedBoxSide(o, 0.0f), 2);
    EXPECT_EQ(Plane(VECTOR3D(1, 0, 0), 0.9f).OrientedBoxSide(o, 0.0f), 0);
    EXPECT_EQ(Plane(VECTOR3D(1, 0, 0), 3.5f).OrientedBoxSide(o, 0.0f), 1);
}

TEST(Plane, PolySide) {
    const VECTOR3D inPlane[] = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}};
    const VECTOR3D touching[] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}};
    const VECTOR3D crossing[] = {{-1, 0, 0}, {1, 1, 0}, {1, 0, 0}};
    const VECTOR3D behind[] = {{-1, 0, 0}, {-1, 1, 0}, {-2, 0, 0}};
    EXPECT_EQ(kX0.PolySide(inPlane, 3, 1e-6f), 3);
    EXPECT_EQ(kX0.PolySide(touching, 3, 1e-6f), 0);
    EXPECT_EQ(kX0.PolySide(crossing, 3, 1e-6f), 2);
    EXPECT_EQ(kX0.PolySide(behind, 3, 1e-6f), 1);
    EXPECT_EQ(kX0.PolySide(behind, 0, 1e-6f), 3);

    VertexArrayDeluxe d;
    for (const VECTOR3D& v : crossing) d.Add(v);
    d.UpdateBoundingSphere();
    EXPECT_EQ(kX0.PolySide(d, 1e-6f), 2);
    EXPECT_EQ(Plane(VECTOR3D(1, 0, 0), -5).PolySide(d, 1e-6f), 0);  // decided by the sphere
    EXPECT_EQ(Plane(VECTOR3D(1, 0, 0), 5).PolySide(d, 1e-6f), 1);
}

TEST(Plane, ClipSquareThroughItsMiddle) {
    const VertexArray sq = Poly({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    VertexArray front, back;
    ASSERT_TRUE(kX0.ClipVerts(sq, &front, &back, 0.0f));
    ASSERT_EQ(front.Count(), 4);
    ASSERT_EQ(back.Count(), 4);
    for (const VertexArray* part : {&front, &back}) {
        EXPECT_TRUE(Holds(*part, {0, 1, 0}));
        EXPECT_TRUE(Holds(*part, {0, -1, 0}));
    }
    EXPECT_TRUE(Holds(front, {1, 1, 0}));
    EXPECT_TRUE(Holds(back, {-1, -1, 0}));
    // The output order starts from the last input vertex.
    EXPECT_TRUE(VecNear(back[0], {-1, 1, 0}));
    // Back only.
    VertexArray onlyBack;
    EXPECT_TRUE(kX0.ClipVerts(sq, nullptr, &onlyBack, 0.0f));
    EXPECT_EQ(onlyBack.Count(), 4);
    // A plane offset to x = 0.5 leaves a thinner front part.
    ASSERT_TRUE(Plane(VECTOR3D(1, 0, 0), 0.5f).ClipVerts(sq, &front, nullptr, 0.0f));
    for (int i = 0; i < front.Count(); ++i) EXPECT_GE(front[i].x, 0.5f - 1e-6f);
}

TEST(Plane, ClipEdgeCases) {
    VertexArray front, back;
    // One vertex on the plane, the rest in front: the triangle comes out whole in front.
    const VertexArray tri = Poly({{0, 0, 0}, {1, 1, 0}, {1, -1, 0}});
    EXPECT_TRUE(kX0.ClipVerts(tri, &front, &back, 1e-6f));
    EXPECT_EQ(front.Count(), 3);
    EXPECT_EQ(back.Count(), 0);
    // Lying in the plane: both parts empty.
    const VertexArray flat = Poly({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}});
    EXPECT_FALSE(kX0.ClipVerts(flat, &front, &back, 1e-6f));
    EXPECT_EQ(front.Count(), 0);
    EXPECT_EQ(back.Count(), 0);
    // Empty input.
    VertexArray empty;
    EXPECT_FALSE(kX0.ClipVerts(empty, &front, &back, 0.0f));
    EXPECT_EQ(front.Count(), 0);
}

}  // namespace planetest_cpp
}  // namespace
