#include "Engine/Math/Frustum.h"
#include "Engine/Math/GenericBounding.h"
#include "Engine/Math/OBB.h"
#include "Engine/Math/Plane.h"
#include "Engine/Math/SimpleFrame.h"

#include "MathTestUtil.h"

using namespace mathtest;

namespace {
namespace overlaptest_cpp {

OBB Cube(const VECTOR3D& centre, float side = 1.0f) {
    const VECTOR3D h(side / 2, side / 2, side / 2);
    return OBB(centre - h, VECTOR3D(side, 0, 0), VECTOR3D(0, side, 0), VECTOR3D(0, 0, side));
}

TEST(OBBOverlap, SeparatingAxes) {
    const OBB a = Cube({0, 0, 0});
    EXPECT_EQ(OBBOverlap(a, a), 15);
    EXPECT_EQ(OBBOverlap(a, Cube({1.0f, 0, 0})), 15);  // touching counts as overlap
    EXPECT_EQ(OBBOverlap(a, Cube({1.001f, 0, 0})), 0);
    EXPECT_EQ(OBBOverlap(a, Cube({0, -1.5f, 0})), 1);
    EXPECT_EQ(OBBOverlap(a, Cube({0.2f, 0, 3})), 2);

    // A box turned 45 degrees about z and y is separated from a only by one of its own axes.
    SimpleFrame f;
    f.SetRotation(kPi / 4, VECTOR3D(0, 0, 1));
    f.Rotate(kPi / 4, VECTOR3D(0, 1, 0));
    OBB b;
    for (int i = 0; i < 3; ++i) b.SetAxis(i, f.GetAxis(i));
    b.halfExtents = VECTOR3D(0.5f, 0.5f, 0.5f);
    b.center = b.GetAxis(0) * 1.6f;
    const int r = OBBOverlap(a, b);
    EXPECT_GE(r, 3);
    EXPECT_LT(r, 15);
    b.center = VECTOR3D(0.9f, 0, 0);
    EXPECT_EQ(OBBOverlap(a, b), 15);

    // Edge-edge: two long sticks crossing at right angles, passing each other in z.
    OBB s1, s2;
    s1.halfExtents = VECTOR3D(5, 0.1f, 0.1f);
    s2 = s1;
    SimpleFrame g;
    g.SetRotation(kPi / 4, VECTOR3D(0, 0, 1));
    SimpleFrame h;
    h.SetRotation(-kPi / 4, VECTOR3D(0, 0, 1));
    for (int i = 0; i < 3; ++i) {
        s1.SetAxis(i, g.GetAxis(i));
        s2.SetAxis(i, h.GetAxis(i));
    }
    s1.center = VECTOR3D(0, 0, 0);
    s2.center = VECTOR3D(0, 0, 0.25f);
    EXPECT_EQ(OBBOverlap(s1, s2), 2);  // the sticks share the z axis here
    s2.center = VECTOR3D(0, 0, 0.15f);
    EXPECT_EQ(OBBOverlap(s1, s2), 15);
}

TEST(OBB, FromCornerAndEdges) {
    const OBB o(VECTOR3D(1, 1, 1), VECTOR3D(2, 0, 0), VECTOR3D(0, 0, 4), VECTOR3D(0, -6, 0));
    EXPECT_TRUE(VecNear(o.center, {2, -2, 3}));
    EXPECT_TRUE(VecNear(o.halfExtents, {1, 2, 3}));
    EXPECT_TRUE(VecNear(o.GetAxis(2), {0, -1, 0}));
}

TEST(GenericBounding, ConversionsAndDispatch) {
    GenericBounding g(BoundingSphere(VECTOR3D(1, 2, 3), 2));
    g.ChangeType(eGenericBoundingOBB);
    EXPECT_EQ(g.GetType(), eGenericBoundingOBB);
    EXPECT_TRUE(VecNear(g.pOBB()->corner, {-1, 0, 1}));
    EXPECT_TRUE(VecNear(g.pOBB()->edge[0], {4, 0, 0}));
    const BoundingBox before = *g.pOBB();
    g.ChangeType(eGenericBoundingOBB);
    EXPECT_TRUE(g.pOBB()->Equals(before, 0.0f));
    g.ChangeType(static_cast<eGenericBoundingType>(7));
    EXPECT_EQ(g.GetType(), eGenericBoundingOBB);
    EXPECT_TRUE(VecNear(g.GetCenter(), {1, 2, 3}));

    GenericBounding a(AlignedBoundingBox(VECTOR3D(0, 0, 0), VECTOR3D(2, 2, 2)));
    SimpleFrame f;
    f.position = VECTOR3D(10, 0, 0);
    a.TransformUnscaled(f);
    EXPECT_EQ(a.GetType(), eGenericBoundingSphere);
    EXPECT_TRUE(VecNear(a.pBS()->center, {11, 1, 1}));
    EXPECT_FLOAT_EQ(a.pBS()->radius, std::sqrt(3.0f));

    const AlignedBoundingBox box(VECTOR3D(0, 0, 0), VECTOR3D(1, 1, 1));
    for (const GenericBounding& v :
         {GenericBounding(AlignedBoundingBox(VECTOR3D(1, 1, 1), VECTOR3D(2, 2, 2))),
          GenericBounding(
              BoundingBox(VECTOR3D(1, 0, 0), VECTOR3D(1, 0, 0), VECTOR3D(0, 1, 0), VECTOR3D(0, 0, 1))),
          GenericBounding(BoundingSphere(VECTOR3D(2, 0.5f, 0.5f), 1.0f))}) {
        EXPECT_TRUE(v.DoesIntersect(box));
        EXPECT_TRUE(v.DoesIntersect(GenericBounding(box)));
        EXPECT_FALSE(v.DoesIntersect(AlignedBoundingBox(VECTOR3D(5, 5, 5), VECTOR3D(6, 6, 6))));
        EXPECT_FALSE(v.DoesIntersect(BoundingSphere(VECTOR3D(-5, 0, 0), 1)));
    }
    GenericBounding bad(box);
    bad.SetType(static_cast<eGenericBoundingType>(5));
    EXPECT_FALSE(bad.DoesIntersect(box));
    EXPECT_EQ(bad.PlaneSide(Plane(VECTOR3D(1, 0, 0), 100)), 2);
}

TEST(GenericBounding, PlaneSides) {
    const Plane p(VECTOR3D(0, 1, 0), 0);
    struct Case {
        GenericBounding g;
        int side;
    } cases[] = {
        {GenericBounding(BoundingSphere(VECTOR3D(0, 1, 0), 1)), 2},  // touching from the front
        {GenericBounding(BoundingSphere(VECTOR3D(0, 1.01f, 0), 1)), 0},
        {GenericBounding(BoundingSphere(VECTOR3D(0, -1.01f, 0), 1)), 1},
        {GenericBounding(AlignedBoundingBox(VECTOR3D(0, 0, 0), VECTOR3D(1, 2, 1))), 2},  // face in the plane
        {GenericBounding(AlignedBoundingBox(VECTOR3D(0, -3, 0), VECTOR3D(1, -2, 1))), 1},
        {GenericBounding(
             BoundingBox(VECTOR3D(0, 2, 0), VECTOR3D(1, 1, 0), VECTOR3D(-1, 1, 0), VECTOR3D(0, 0, 1))),
         0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.g.PlaneSide(p), c.side);

    Frustum f;
    f.Setup(1.0f, 100.0f, VECTOR3D(1, 1, -1));
    EXPECT_FALSE(f.GenericBoundingIsOutside(GenericBounding(BoundingSphere(VECTOR3D(0, 0, -10), 1))));
    EXPECT_TRUE(f.GenericBoundingIsOutside(GenericBounding(BoundingSphere(VECTOR3D(0, 0, 10), 1))));
    Frustum none;
    EXPECT_FALSE(none.GenericBoundingIsOutside(GenericBounding(BoundingSphere(VECTOR3D(0, 0, 10), 1))));
}

}  // namespace overlaptest_cpp
}  // namespace
