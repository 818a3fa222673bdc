#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Frame.h"

#include "MathTestUtil.h"

using namespace mathtest;

namespace {
namespace boundingtest_cpp {

const AlignedBoundingBox kUnit(VECTOR3D(0, 0, 0), VECTOR3D(1, 1, 1));
const BoundingBox kUnitObb(VECTOR3D(0, 0, 0), VECTOR3D(1, 0, 0), VECTOR3D(0, 1, 0), VECTOR3D(0, 0, 1));

TEST(AlignedBoundingBox, ValidityAndGrowth) {
    AlignedBoundingBox b;
    b.SetInvalid();
    EXPECT_FALSE(b.IsValid());
    b.AddPoint(VECTOR3D(1, 2, 3));
    EXPECT_TRUE(b.IsValid());
    EXPECT_EQ(b.min, VECTOR3D(1, 2, 3));
    EXPECT_EQ(b.max, VECTOR3D(1, 2, 3));
    b.SetFromPoints(VECTOR3D(4, -1, 2), VECTOR3D(4, -1, 2));
    EXPECT_TRUE(b.IsValid());
    b.SetFromPoints(VECTOR3D(4, -1, 2), VECTOR3D(0, 5, 2));
    EXPECT_EQ(b.min, VECTOR3D(0, -1, 2));
    EXPECT_EQ(b.max, VECTOR3D(4, 5, 2));
}

TEST(AlignedBoundingBox, Distances) {
    struct Case {
        VECTOR3D p;
        float d2;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f}, 0}, {{1, 1, 1}, 0}, {{2, 0.5f, 0.5f}, 1}, {{-1, 2, 0.5f}, 2}, {{3, 3, 3}, 12}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(kUnit.Distance2(c.p), c.d2);
    const AlignedBoundingBox touching(VECTOR3D(1, 0, 0), VECTOR3D(2, 1, 1));
    EXPECT_EQ(kUnit.Distance2(touching), 0.0f);
    const AlignedBoundingBox apart(VECTOR3D(3, 0, 0), VECTOR3D(4, 1, 1));
    EXPECT_FLOAT_EQ(kUnit.Distance2(apart), 4.0f);
    // Diagonal boxes: the estimate through the mean centre exceeds the true distance (3).
    const AlignedBoundingBox diag(VECTOR3D(2, 2, 2), VECTOR3D(5, 5, 5));
    EXPECT_GE(kUnit.Distance2(diag), 3.0f);
}

TEST(AlignedBoundingBox, SphereOverlapAndConversions) {
    EXPECT_TRUE(kUnit.DoesIntersect(BoundingSphere(VECTOR3D(2, 0.5f, 0.5f), 1.0f)));
    EXPECT_FALSE(kUnit.DoesIntersect(BoundingSphere(VECTOR3D(2, 2, 0.5f), 1.0f)));  // corner distance sqrt 2
    EXPECT_TRUE(kUnit.DoesIntersect(BoundingSphere(VECTOR3D(0.5f, 0.5f, 0.5f), 0.0f)));

    AlignedBoundingBox a;
    a = BoundingBox(VECTOR3D(1, 1, 1), VECTOR3D(-2, 1, 0), VECTOR3D(1, 2, 0), VECTOR3D(0, 0, -3));
    EXPECT_EQ(a.min, VECTOR3D(-1, 1, -2));
    EXPECT_EQ(a.max, VECTOR3D(2, 4, 1));
    a = BoundingSphere(VECTOR3D(1, 2, 3), 2);
    EXPECT_EQ(a.min, VECTOR3D(-1, 0, 1));
    const BoundingSphere s = kUnit;
    EXPECT_TRUE(VecNear(s.center, {0.5f, 0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(s.radius, std::sqrt(3.0f) / 2);
    const BoundingBox o = kUnit;
    EXPECT_TRUE(o.Equals(kUnitObb, 0.0f));
    EXPECT_TRUE(kUnit.Equals(static_cast<AlignedBoundingBox>(o), 0.0f));
}

TEST(AlignedBoundingBox, TransformEnclosesRotatedBox) {
    SimpleFrame f;
    f.SetYAxisRotation(kPi / 4);
    AlignedBoundingBox b = kUnit;
    b.Transform(f);
    const float h = std::sqrt(2.0f) / 2;
    EXPECT_NEAR(b.min.x, 0.0f, 1e-6f);
    EXPECT_NEAR(b.max.x, std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(b.min.z, -h, 1e-6f);
    EXPECT_NEAR(b.max.z, h, 1e-6f);
    EXPECT_NEAR(b.min.y, 0.0f, 1e-6f);
    EXPECT_NEAR(b.max.y, 1.0f, 1e-6f);
}

TEST(AlignedBoundingBox, SegmentTests) {
    VECTOR3D entry, exit;
    ASSERT_TRUE(kUnit.SegmentIntersectsMinimal({-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, &entry, &exit));
    EXPECT_TRUE(VecNear(entry, {0, 0.5f, 0.5f}));
    EXPECT_TRUE(VecNear(exit, {1, 0.5f, 0.5f}));

    struct Case {
        VECTOR3D a, b;
        bool hit;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f}, {5, 5, 5}, true},       // starts inside
        {{-1, 2, 0.5f}, {2, 2, 0.5f}, false},        // passes above
        {{-1, 1.5f, 0.5f}, {1.5f, -1, 0.5f}, true},  // cuts a corner region
        {{-1, 0.5f, 3}, {3, 0.5f, -3}, true},
        {{2, 2, 2}, {3, 3, 3}, false},  // rejected by the segment's own box
        {{1.5f, -1, 0.5f}, {3, 1.5f, 0.5f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kUnit.SegmentIntersects(c.a, c.b, nullptr, nullptr), c.hit);
        EXPECT_EQ(kUnit.SegmentIntersects(c.a, c.b, &entry, &exit), c.hit);
        if (c.hit) {
            EXPECT_TRUE(kUnit.Distance2(entry) < 1e-10f);
            EXPECT_TRUE(kUnit.Distance2(exit) < 1e-10f);
        }
    }
}

TEST(BoundingBox, SegmentTestReportsEntryFace) {
    VECTOR3D hit, n;
    ASSERT_TRUE(kUnitObb.SegmentIntersects({-1, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, &hit, &n));
    EXPECT_TRUE(VecNear(hit, {0, 0.5f, 0.5f}));
    EXPECT_TRUE(VecNear(n, {-1, 0, 0}));
    ASSERT_TRUE(kUnitObb.SegmentIntersects({0.5f, 3, 0.5f}, {0.5f, 0.2f, 0.5f}, &hit, &n));
    EXPECT_TRUE(VecNear(hit, {0.5f, 1, 0.5f}));
    EXPECT_TRUE(VecNear(n, {0, 1, 0}));
    // Starting inside: the start is reported with axis 2.
    ASSERT_TRUE(kUnitObb.SegmentIntersects({0.5f, 0.5f, 0.4f}, {0.5f, 0.5f, 0.6f}, &hit, &n));
    EXPECT_TRUE(VecNear(hit, {0.5f, 0.5f, 0.4f}));
    EXPECT_TRUE(VecNear(n, {0, 0, -1}));
    // In a face plane, or outside.
    EXPECT_FALSE(kUnitObb.SegmentIntersects({0, -1, 0.5f}, {0, 2, 0.5f}, &hit, &n));
    EXPECT_FALSE(kUnitObb.SegmentIntersects({2, -1, 0.5f}, {2, 2, 0.5f}, nullptr, nullptr));
    // A rotated, scaled box.
    SimpleFrame f;
    f.SetRotation(0.6f, VECTOR3D(0, 1, 0));
    f.position = VECTOR3D(10, 0, 0);
    BoundingBox r = BoundingBox(VECTOR3D(0, 0, 0), VECTOR3D(2, 0, 0), VECTOR3D(0, 3, 0), VECTOR3D(0, 0, 4));
    r.Transform(f);
    VECTOR3D c;
    r.GetCenter(c);
    EXPECT_TRUE(r.SegmentIntersects(c + VECTOR3D(0, 10, 0), c, &hit, &n));
    EXPECT_NEAR(hit.y, 3.0f, 1e-4f);
    EXPECT_TRUE(VecNear(n, {0, 1, 0}));
}

TEST(BoundingBox, GrowthAndRepair) {
    BoundingBox b = kUnitObb;
    b.Expand(0.5f);
    EXPECT_TRUE(VecNear(b.corner, {-0.5f, -0.5f, -0.5f}));
    EXPECT_TRUE(VecNear(b.edge[1], {0, 2, 0}));
    EXPECT_FLOAT_EQ(b.GetVolume(), 8.0f);

    b = kUnitObb;
    b.ExtendToPoint(VECTOR3D(-1, 3, 0.5f));
    EXPECT_TRUE(VecNear(b.corner, {-1, 0, 0}));
    EXPECT_TRUE(VecNear(b.edge[0], {2, 0, 0}));
    EXPECT_TRUE(VecNear(b.edge[1], {0, 3, 0}));
    EXPECT_TRUE(VecNear(b.edge[2], {0, 0, 1}));

    b.SetToPoint(VECTOR3D(1, 1, 1));
    EXPECT_TRUE(VecNear(b.corner, {0.999f, 0.999f, 0.999f}));
    EXPECT_FALSE(b.HasNullAxes(0.001f));
    EXPECT_TRUE(b.HasNullAxes(0.003f));

    // One null edge is rebuilt perpendicular; two replace all three edges.
    BoundingBox one(VECTOR3D(0, 0, 0), VECTOR3D(2, 0, 0), VECTOR3D(0, 0, 0), VECTOR3D(0, 0, 3));
    one.FixNullAxes(0.1f);
    EXPECT_TRUE(VecNear(one.edge[1], {0, 0.1f, 0}));
    EXPECT_TRUE(VecNear(one.edge[0], {2, 0, 0}));
    BoundingBox two(VECTOR3D(5, 5, 5), VECTOR3D(7, 0, 0), VECTOR3D(0, 0, 0), VECTOR3D(0, 0, 0));
    two.FixNullAxes(0.1f);
    EXPECT_TRUE(VecNear(two.edge[0], {0.2f, 0, 0}));
    EXPECT_TRUE(VecNear(two.edge[2], {0, 0, 0.2f}));
    EXPECT_EQ(two.corner, VECTOR3D(5, 5, 5));
}

TEST(BoundingBox, FrameTransforms) {
    Frame f;
    f.SetRotationAngles(0.3f, -0.2f, 0.9f);
    f.Scale(2.0f, 3.0f, 0.5f);
    f.position = VECTOR3D(1, 2, 3);
    const BoundingBox b(VECTOR3D(1, -1, 2), VECTOR3D(1, 0, 0), VECTOR3D(0, 2, 0), VECTOR3D(0, 0, 3));
    BoundingBox world, back;
    world.SetTransform(f, b);
    back.SetInverseTransform(f, world);
    EXPECT_TRUE(back.Equals(b, 1e-8f));
    BoundingBox t = b;
    t.Transform(f);
    EXPECT_TRUE(t.Equals(world, 1e-10f));
    t = b;
    t.TransformNoTranslate(f);
    EXPECT_TRUE(VecNear(t.corner + f.position, world.corner));
}

TEST(BoundingSphere, GrowthUnionAndTests) {
    BoundingSphere s(VECTOR3D(0, 0, 0), 1);
    s.ExtendToPoint(VECTOR3D(3, 0, 0));
    EXPECT_TRUE(VecNear(s.center, {1, 0, 0}));
    EXPECT_FLOAT_EQ(s.radius, 2.0f);
    s.ExtendToPoint(VECTOR3D(0, 0, 0));
    EXPECT_FLOAT_EQ(s.radius, 2.0f);

    const BoundingSphere big(VECTOR3D(0, 0, 0), 10), small(VECTOR3D(1, 0, 0), 1);
    BoundingSphere u = big;
    u.SetUnion(small);
    EXPECT_EQ(u.radius, 10.0f);
    u = small;
    u.SetUnion(big);
    EXPECT_EQ(u.center, big.center);
    EXPECT_EQ(u.radius, 10.0f);
    u = BoundingSphere(VECTOR3D(0, 0, 0), 1);
    u.SetUnion(BoundingSphere(VECTOR3D(4, 0, 0), 1));
    EXPECT_TRUE(VecNear(u.center, {2, 0, 0}));
    EXPECT_FLOAT_EQ(u.radius, 3.0f);
    // Concentric equal spheres: nothing to do, no division by the zero distance.
    u.SetUnion(u);
    EXPECT_FLOAT_EQ(u.radius, 3.0f);

    EXPECT_TRUE(big.ContainsSphere(small));
    EXPECT_FALSE(small.ContainsSphere(big));
    EXPECT_TRUE(BoundingSphere(VECTOR3D(0, 0, 0), 1).DoesIntersect(BoundingSphere(VECTOR3D(2, 0, 0), 1)));
    EXPECT_FALSE(
        BoundingSphere(VECTOR3D(0, 0, 0), 1).DoesIntersect(BoundingSphere(VECTOR3D(2.01f, 0, 0), 1)));

    BoundingSphere cube = kUnitObb;
    EXPECT_FLOAT_EQ(cube.radius, std::sqrt(3.0f) / 2);
    const BoundingBox around = BoundingSphere(VECTOR3D(1, 2, 3), 2);
    EXPECT_TRUE(VecNear(around.corner, {-1, 0, 1}));
    EXPECT_TRUE(VecNear(around.edge[2], {0, 0, 4}));
    SimpleFrame f;
    f.SetZAxisRotation(kPi / 2);
    f.position = VECTOR3D(0, 0, 5);
    BoundingSphere moved(VECTOR3D(1, 0, 0), 2);
    moved.Transform(f);
    EXPECT_TRUE(VecNear(moved.center, {0, -1, 5}));
    EXPECT_EQ(moved.radius, 2.0f);
}

TEST(BoundingSphere, SegmentTests) {
    const BoundingSphere s(VECTOR3D(0, 0, 0), 1);
    VECTOR3D hit(9, 9, 9);
    // Zero length: a point test that writes no hit.
    EXPECT_TRUE(s.SegmentIntersects(VECTOR3D(0.5f, 0, 0), VECTOR3D(1, 0, 0), 0.0f, &hit));
    EXPECT_EQ(hit, VECTOR3D(9, 9, 9));
    EXPECT_FALSE(s.SegmentIntersects(VECTOR3D(1.5f, 0, 0), VECTOR3D(1, 0, 0), 0.0f, &hit));
    EXPECT_TRUE(s.SegmentIntersects(VECTOR3D(0.5f, 0, 0), VECTOR3D(0.5f, 0, 0), &hit));  // coincident ends

    struct Case {
        VECTOR3D a, b;
        bool hit;
        VECTOR3D at;
    } cases[] = {
        {{-3, 0, 0}, {3, 0, 0}, true, {-1, 0, 0}},
        {{0, 0, 0}, {0, 5, 0}, true, {0, 1, 0}},  // from inside: the exit
        {{-3, 2, 0}, {3, 2, 0}, false, {}},
        {{-3, 0, 0}, {-2, 0, 0}, false, {}},       // stops short
        {{2, 0, 0}, {5, 0, 0}, false, {}},         // points away
        {{-3, 1, 0}, {3, 1, 0}, true, {0, 1, 0}},  // grazing
    };
    for (const Case& c : cases) {
        hit = VECTOR3D(9, 9, 9);
        EXPECT_EQ(s.SegmentIntersects(c.a, c.b, &hit), c.hit);
        if (c.hit) {
            EXPECT_TRUE(VecNear(hit, c.at, 1e-3f));
        }
    }
}

}  // namespace boundingtest_cpp
}  // namespace
