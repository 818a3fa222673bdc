#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Engine/Math/VECTOR2D.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Math/VECTOR4D.h"

namespace {
namespace vectortest_cpp {

constexpr float kPi = 3.14159265f;
constexpr float kDiag = 0.70710677f;

void ExpectVec(const VECTOR3D& v, float x, float y, float z, float tol = 1e-6f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(Vector3D, ConstantsAndProducts) {
    EXPECT_EQ(VECTOR3D::vZero, VECTOR3D(0, 0, 0));
    EXPECT_EQ(VECTOR3D::vUnitAxisX, VECTOR3D(1, 0, 0));
    EXPECT_EQ(VECTOR3D::vUnitAxisY, VECTOR3D(0, 1, 0));
    EXPECT_EQ(VECTOR3D::vUnitAxisZ, VECTOR3D(0, 0, 1));
    // Right-handed cross product.
    EXPECT_EQ(VECTOR3D::vUnitAxisX.Cross(VECTOR3D::vUnitAxisY), VECTOR3D::vUnitAxisZ);
    EXPECT_EQ(VECTOR3D(1, 2, 3).Cross(VECTOR3D(4, 5, 6)), VECTOR3D(-3, 6, -3));
    EXPECT_FLOAT_EQ(VECTOR3D(1, 2, 3).Dot(VECTOR3D(4, 5, 6)), 32.0f);
    EXPECT_FLOAT_EQ(VECTOR3D(3, 4, 12).Mag(), 13.0f);
}

TEST(Vector3D, NormalizeOfZeroStaysZero) {
    VECTOR3D v(0, 0, 0);
    EXPECT_EQ(v.Normalize(), 0.0f);
    EXPECT_EQ(v, VECTOR3D(0, 0, 0));
    VECTOR3D w(0, 0, -5);
    EXPECT_EQ(w.Normalize(), 5.0f);
    EXPECT_EQ(w, VECTOR3D(0, 0, -1));
}

TEST(Vector3D, RotateFollowsRightHandRule) {
    VECTOR3D v(1, 0, 0);
    v.Rotate(kPi / 2, VECTOR3D(0, 1, 0));
    ExpectVec(v, 0, 0, -1);
    const VECTOR3D src(1, 0, 0);
    ExpectVec(src.Rotation(kPi / 2, VECTOR3D(0, 0, 1)), 0, 1, 0);
    EXPECT_EQ(src, VECTOR3D(1, 0, 0));
    // The axis is not normalised: a quarter turn about (0, 2, 0) has column 0 = (1 - 2y^2, 0, -2wy)
    // with y = 2 sin(pi/4), w = cos(pi/4), i.e. (-3, 0, -2).
    ExpectVec(src.Rotation(kPi / 2, VECTOR3D(0, 2, 0)), -3, 0, -2, 1e-5f);
}

TEST(Vector3D, PlaneAngles) {
    struct Case {
        VECTOR3D a, b;
        float xz;
    } cases[] = {
        {{1, 0, 0}, {0, 0, -1}, kPi / 2},
        {{1, 0, 0}, {0, 0, 1}, -kPi / 2},
        {{1, 0, 0}, {2, 0, 0}, 0.0f},  // dot 2 clamped to 1
        {{1, 0, 0}, {kDiag, 0, -kDiag}, kPi / 4},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.a.XZAngleTo(c.b), c.xz, 1e-6f);
    EXPECT_NEAR(VECTOR3D(0, 1, 0).YZAngleTo(VECTOR3D(0, 0, 1)), kPi / 2, 1e-6f);
    EXPECT_NEAR(VECTOR3D(0, 0, 1).YZAngleTo(VECTOR3D(0, 1, 0)), -kPi / 2, 1e-6f);
}

TEST(Vector3D, QuantizeToNearest45) {
    struct Case {
        VECTOR3D in, out;
    } cases[] = {
        {{3, 7, 0}, {1, 7, 0}},
        {{-2, 0, -2}, {-kDiag, 0, -kDiag}},
        {{1, 0, 0.414f}, {1, 0, 0}},
        {{1, 0, 0.4143f}, {kDiag, 0, kDiag}},
        {{0, 5, 0}, {0, 5, 0}},
        {{0, 1, -3}, {0, 1, -1}},
        {{-1, 0, 2.4141f}, {-kDiag, 0, kDiag}},
        {{-1, 0, 2.4142f}, {0, 0, 1}},
        {{1, 0, -100}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        VECTOR3D v = c.in;
        VECTOR3D::QuantizeVectorToNearest45(v);
        EXPECT_EQ(v, c.out) << c.in.x << "," << c.in.z;
    }
}

TEST(Vector3D, FindTangentVectors) {
    VECTOR3D t1(9, 9, 9), t2(9, 9, 9);
    // Unit circle at distance 2: tangent points at 60 degrees from the centre as seen from the circle.
    VECTOR3D::FindTangentVectors(VECTOR3D(0, 3, 0), VECTOR3D(2, 0, 0), 1.0f, t1, t2);
    ExpectVec(t1, 1.5f, 0, -std::sqrt(0.75f), 1e-6f);
    ExpectVec(t2, 1.5f, 0, std::sqrt(0.75f), 1e-6f);
    // Each offset from p touches the circle and is perpendicular to the radius there.
    for (const VECTOR3D& t : {t1, t2}) {
        VECTOR3D radius = t - VECTOR3D(2, 0, 0);
        EXPECT_NEAR(radius.Mag(), 1.0f, 1e-6f);
        EXPECT_NEAR(radius.Dot(t), 0.0f, 1e-6f);
    }

    struct Case {
        VECTOR3D p, c;
        float r;
    } degenerate[] = {
        {{0, 0, 0}, {1, 0, 0}, 1.0f},     // distance equals radius
        {{0, 0, 0}, {0.5f, 0, 0}, 1.0f},  // inside
        {{1, 0, 1}, {1, 5, 1}, 0.0f},     // coincident in x-z
        {{0, 0, 0}, {1, 0, 0}, -2.0f},    // nonsense radius
    };
    for (const Case& c : degenerate) {
        t1 = t2 = VECTOR3D(9, 9, 9);
        VECTOR3D::FindTangentVectors(c.p, c.c, c.r, t1, t2);
        EXPECT_EQ(t1, VECTOR3D(0, 0, 0));
        EXPECT_EQ(t2, VECTOR3D(0, 0, 0));
    }
}

TEST(Vector4D, AlignedAndAssignedFromVector3D) {
    alignas(16) VECTOR4D arr[2];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&arr[1]) % 16, 0u);
    VECTOR4D v(9, 9, 9, 9);
    v = VECTOR3D(1, 2, 3);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 3.0f);
}

TEST(Vector2D, Basics) {
    VECTOR2D v(3, 4);
    EXPECT_FLOAT_EQ(v.Mag(), 5.0f);
    EXPECT_EQ(v + VECTOR2D(1, 1), VECTOR2D(4, 5));
    VECTOR2D z;
    EXPECT_EQ(z.Normalize(), 0.0f);
    EXPECT_EQ(z, VECTOR2D(0, 0));
}

}  // namespace vectortest_cpp
}  // namespace
