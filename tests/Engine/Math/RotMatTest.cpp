#include "Engine/Math/RotMat.h"

#include "MathTestUtil.h"

using namespace mathtest;

namespace {
namespace rotmattest_cpp {

RotMat Rot(float angle, const VECTOR3D& axis) {
    RotMat r;
    r.CreateRotationMatrix(angle, axis);
    return r;
}

TEST(RotMat, AxisAngleFollowsRightHandRule) {
    EXPECT_TRUE(VecNear(Rot(kPi / 2, {0, 0, 1}).RotateVector({1, 0, 0}), {0, 1, 0}));
    EXPECT_TRUE(VecNear(Rot(kPi / 2, {0, 1, 0}).RotateVector({1, 0, 0}), {0, 0, -1}));
    EXPECT_TRUE(VecNear(Rot(kPi / 2, {1, 0, 0}).RotateVector({0, 1, 0}), {0, 0, 1}));
}

TEST(RotMat, FromToRotation) {
    RotMat r;
    float id[3][3];
    Identity(id);
    // Equal, parallel-scaled and opposite vectors all give the identity (no axis is invented).
    for (const auto& [from, to] : {std::pair<VECTOR3D, VECTOR3D>{{1, 0, 0}, {1, 0, 0}},
                                   {{0, 1, 0}, {0, -1, 0}},
                                   {{1, 0, 0}, {-1, 0, 0}}}) {
        r.CreateRotationMatrix(from, to);
        EXPECT_TRUE(MatNear(r.m, id));
    }
    const VECTOR3D from(1, 0, 0), to = VECTOR3D(1, 1, 0).Normalized();
    r.CreateRotationMatrix(from, to);
    EXPECT_TRUE(VecNear(r.RotateVector(from), to));
    // The common perpendicular is left alone.
    EXPECT_TRUE(VecNear(r.RotateVector({0, 0, 1}), {0, 0, 1}));
}

TEST(RotMat, ProductsApplyThisFirst) {
    const RotMat a = Rot(0.3f, {0, 0, 1}), b = Rot(0.5f, {0, 0, 1});
    const RotMat sum = Rot(0.8f, {0, 0, 1});
    EXPECT_TRUE(MatNear((a * b).m, sum.m));

    const RotMat ax = Rot(kPi / 2, {1, 0, 0}), by = Rot(kPi / 2, {0, 1, 0});
    const VECTOR3D v(0.2f, 0.7f, -0.4f);
    // ax * by applies ax first, then by.
    EXPECT_TRUE(VecNear((ax * by).RotateVector(v), by.RotateVector(ax.RotateVector(v))));
    EXPECT_FALSE(VecNear((ax * by).RotateVector(v), ax.RotateVector(by.RotateVector(v))));
    RotMat c = ax;
    c *= by;
    EXPECT_TRUE(MatNear(c.m, (ax * by).m, 0.0f));
    RotMat d = ax;
    d.MultiplyMatrix(by);
    EXPECT_TRUE(MatNear(d.m, c.m, 0.0f));
}

TEST(RotMat, Scale) {
    RotMat r = Rot(0.4f, {0, 1, 0});
    const RotMat s = r * 2.0f;
    r *= 2.0f;
    EXPECT_TRUE(MatNear(r.m, s.m, 0.0f));
    EXPECT_NEAR(s.RotateVector({0, 1, 0}).y, 2.0f, 1e-6f);
}

}  // namespace rotmattest_cpp
}  // namespace
