#include "Engine/Math/Quaternion.h"

#include "Engine/Math/RotMat.h"
#include "MathTestUtil.h"

using namespace mathtest;

namespace {
namespace quaterniontest_cpp {

::testing::AssertionResult QuatNearUpToSign(const Quaternion& a, const Quaternion& b, float tol = 1e-5f) {
    auto near = [&](float s) {
        return std::fabs(a.x - s * b.x) <= tol && std::fabs(a.y - s * b.y) <= tol &&
               std::fabs(a.z - s * b.z) <= tol && std::fabs(a.w - s * b.w) <= tol;
    };
    if (near(1.0f) || near(-1.0f)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y
           << ", " << b.z << ", " << b.w << ")";
}

Quaternion Exact(const VECTOR3D& axis, float angle) {
    const VECTOR3D a = axis.Normalized();
    const float s = std::sin(angle / 2);
    return Quaternion(s * a.x, s * a.y, s * a.z, std::cos(angle / 2));
}

TEST(Quaternion, Approximations) {
    EXPECT_FLOAT_EQ(Quaternion::ApproxAcos(0.0f), 1.570796f);  // as written, not pi/2
    for (float t = 0.0f; t <= kPi / 2; t += 0.05f)
        EXPECT_NEAR(Quaternion::ApproxSin(t), std::sin(t), 0.0045f);
    for (float u = -1.0f; u <= 1.0f; u += 0.05f) EXPECT_NEAR(Quaternion::ApproxAcos(u), std::acos(u), 0.085f);
}

TEST(Quaternion, ZeroIsNotIdentity) {
    EXPECT_EQ(Quaternion::qZero, Quaternion(0, 0, 0, 0));
    EXPECT_EQ(Quaternion(), Quaternion(0, 0, 0, 1));
    // Degenerate: no division by zero escapes.
    float m[3][3], id[3][3];
    Identity(id);
    Quaternion::qZero.ToMatrix(m);
    EXPECT_TRUE(MatNear(m, id, 0.0f));
    Quaternion z = Quaternion::qZero;
    z.Normalize();
    EXPECT_EQ(z, Quaternion::qZero);
    EXPECT_EQ(Quaternion::qZero.Invert(), Quaternion::qZero);
}

// Matrices of every trace sign: positive, and negative with each of x, y, z largest on the diagonal.
TEST(Quaternion, MatrixRoundTripForEveryTraceSign) {
    const struct {
        VECTOR3D axis;
        float angle;
    } cases[] = {
        {{0.3f, 1, -0.2f}, 0.8f},  // trace > 0
        {{1, 0.1f, 0.2f}, 3.0f},   // x dominant, trace < 0
        {{0.1f, 1, -0.3f}, 2.9f},  // y dominant
        {{-0.2f, 0.1f, 1}, 3.1f},  // z dominant
        {{1, 0, 0}, kPi},          // trace exactly -1
        {{0, 1, 0}, 0.0f},         // identity
    };
    for (const auto& c : cases) {
        const Quaternion q = Exact(c.axis, c.angle);
        float m[3][3];
        q.ToMatrix(m);
        Quaternion back;
        back.Set(m);
        EXPECT_TRUE(QuatNearUpToSign(back, q)) << c.angle;
    }
}

TEST(Quaternion, MatrixConventions) {
    const VECTOR3D axis = VECTOR3D(1, 2, -1).Normalized();
    const Quaternion q = Exact(axis, 0.9f);
    float m[3][3], t[3][3], r[3][3], rneg[3][3];
    q.ToMatrix(m);
    q.ToTransposeMatrix(t);
    AxisAngleMatrix(r, 0.9f, axis);
    AxisAngleMatrix(rneg, -0.9f, axis);
    EXPECT_TRUE(MatNear(m, rneg));
    EXPECT_TRUE(MatNear(t, r));
    RotMat rm;
    rm.CreateRotationMatrix(0.9f, axis);
    const VECTOR3D v(0.4f, -1, 2);
    EXPECT_TRUE(VecNear(q.TransformVector(v), rm.RotateVector(v)));
    // A non-unit quaternion is normalised by the matrix factor.
    const Quaternion big(q.x * 3, q.y * 3, q.z * 3, q.w * 3);
    big.ToMatrix(t);
    EXPECT_TRUE(MatNear(t, m));
}

TEST(Quaternion, ProductTurnsByRightFactorFirst) {
    const Quaternion a = Exact({1, 0, 0}, 0.7f), b = Exact({0, 1, 0}, 1.1f);
    const VECTOR3D v(0.2f, 0.5f, -0.9f);
    EXPECT_TRUE(VecNear((a * b).TransformVector(v), a.TransformVector(b.TransformVector(v))));
    const Quaternion n = a.Negate();
    EXPECT_TRUE(VecNear(n.TransformVector(a.TransformVector(v)), v));
    const Quaternion s(a.x * 2, a.y * 2, a.z * 2, a.w * 2);
    const Quaternion one = s * s.Invert();
    EXPECT_TRUE(QuatNearUpToSign(one, Quaternion(0, 0, 0, 1)));
}

TEST(Quaternion, EulerSetters) {
    const float al = 0.4f, be = -0.3f, ga = 1.2f;
    Quaternion q, qx, qy, qz, xyz;
    q.Set(al, be, ga);
    qz.Set(VECTOR3D(0, 0, 1), al);
    qy.Set(VECTOR3D(0, 1, 0), be);
    qx.Set(VECTOR3D(1, 0, 0), ga);
    EXPECT_TRUE(QuatNearUpToSign(q, qz * qy * qx, 1e-6f));
    xyz.SetXYZ(VECTOR3D(ga, be, al));
    EXPECT_TRUE(QuatNearUpToSign(xyz, q, 1e-6f));
}

TEST(Quaternion, FromTo) {
    struct Case {
        VECTOR3D from, to;
        Quaternion expect;
    } cases[] = {
        {{1, 0, 0}, {1, 0, 0}, {0, 0, 0, 1}},
        {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1, std::cos(3.14159274f / 2)}},   // axis (0, 0, 1)
        {{0, 1, 0}, {0, -1, 0}, {0, 0, -1, std::cos(3.14159274f / 2)}},  // axis (0, from.z, -from.y)
    };
    for (const Case& c : cases) {
        Quaternion q;
        q.Set(c.from, c.to);
        EXPECT_TRUE(QuatNearUpToSign(q, c.expect, 1e-5f));
    }
    Quaternion q;
    const VECTOR3D from = VECTOR3D(1, 1, 0).Normalized(), to(0, 0, 1);
    q.Set(from, to);
    EXPECT_TRUE(VecNear(q.TransformVector(from), to, 0.01f));  // the polynomial sine is coarse
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
}

TEST(Quaternion, AxisAngleReadBack) {
    VECTOR3D axis(9, 9, 9);
    float angle = 9;
    Quaternion().ToVectorAndAngle(axis, angle);
    EXPECT_EQ(axis, VECTOR3D(0, 1, 0));
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(Quaternion().GetAngle(), 0.0f);
    const Quaternion q = Exact({0, 1, 0}, kPi / 2);
    EXPECT_NEAR(q.GetAngle(), 88.4f, 0.1f);  // the coarse arc-cosine, not 90
    q.ToVectorAndAngle(axis, angle);
    EXPECT_NEAR(angle, 88.4f / 57.295776f, 0.002f);
    EXPECT_NEAR(axis.x, 0.0f, 1e-6f);
    EXPECT_NEAR(axis.z, 0.0f, 1e-6f);
}

TEST(Quaternion, Slerp) {
    const Quaternion a = Exact({0, 1, 0}, 0.2f), b = Exact({1, 0, 1}, 1.5f);
    EXPECT_TRUE(QuatNearUpToSign(a.SlerpTo(b, 0.0f), a, 1e-6f));
    const Quaternion e = a.SlerpTo(b, 1.0f);
    EXPECT_NEAR(e.x, b.x, 0.01f);
    EXPECT_NEAR(e.w, b.w, 0.01f);
    // Negative dot product: the blend takes the shorter way and ends at -b.
    const Quaternion nb(-b.x, -b.y, -b.z, -b.w);
    const Quaternion f = a.SlerpTo(nb, 1.0f);
    EXPECT_NEAR(f.x, b.x, 0.01f);
    EXPECT_NEAR(f.w, b.w, 0.01f);
    // Nearly equal quaternions blend linearly.
    const Quaternion c(a.x + 1e-7f, a.y, a.z, a.w);
    const Quaternion l = a.SlerpTo(c, 0.5f);
    EXPECT_FLOAT_EQ(l.x, 0.5f * a.x + 0.5f * c.x);
}

TEST(Quaternion, Scale) {
    const Quaternion q = Exact({0, 0, 1}, 1.0f);
    const Quaternion h = q.Scale(0.5f);
    EXPECT_NEAR(h.w, std::cos(Quaternion::ApproxAcos(q.w) * 0.5f), 1e-6f);
    EXPECT_NEAR(h.z, std::sin(0.25f), 0.01f);
    EXPECT_EQ(q.Scale(0.0f), q);  // the factor 0 skips the computation
    EXPECT_EQ(Quaternion().Scale(3.0f), Quaternion());
}

}  // namespace quaterniontest_cpp
}  // namespace
