#include "Engine/Math/Frame.h"

#include "MathTestUtil.h"

using namespace mathtest;

namespace {
namespace framefacingtest_cpp {

TEST(FrameFacing, FaceDirectionHandedness) {
    struct Case {
        VECTOR3D dir;
        int axis, up;
        bool negAxis, negUp;
        VECTOR3D x, y, z;
    } cases[] = {
        {{1, 0, 0}, 2, 1, true, false, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {{1, 0, 0}, 2, 1, false, false, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        // Vertical direction: the x fallback gives c = (1,0,0) x (0,-1,0) = (0,0,-1).
        {{0, -5, 0}, 2, 1, false, false, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        Frame f;
        f.FaceDirection(c.dir, false, c.axis, c.up, c.negAxis, c.negUp, false);
        EXPECT_TRUE(VecNear(f.GetAxis(0), c.x));
        EXPECT_TRUE(VecNear(f.GetAxis(1), c.y));
        EXPECT_TRUE(VecNear(f.GetAxis(2), c.z));
    }
    // Every combination of axes and negations stays a proper rotation with the axis along +-dir.
    const VECTOR3D dir = VECTOR3D(1, 2, -3).Normalized();
    for (int axis = 0; axis < 3; ++axis)
        for (int up = 0; up < 3; ++up) {
            if (up == axis) continue;
            for (int n = 0; n < 4; ++n) {
                const bool negAxis = n & 1, negUp = n & 2;
                Frame f;
                f.FaceDirection(dir, true, axis, up, negAxis, negUp, false);
                EXPECT_NEAR(f.GetDeterminant(), 1.0f, 1e-5f) << axis << up << n;
                EXPECT_TRUE(VecNear(f.GetAxis(axis), negAxis ? -dir : dir));
                EXPECT_GE(f.GetAxis(up).y * (negUp ? -1.0f : 1.0f), 0.0f);
            }
        }
}

TEST(FrameFacing, ZeroDirectionResetsRotation) {
    Frame f;
    f.SetRotationAngles(0.3f, 0.4f, 0.5f);
    f.Scale(2.0f);
    f.position = VECTOR3D(1, 2, 3);
    f.FaceDirection(VECTOR3D(0, 0, 0), false, 2, 1, true, false, true);
    EXPECT_TRUE(f.IsIdentity());
    EXPECT_EQ(f.invLength, VECTOR3D(1, 1, 1));
    EXPECT_EQ(f.position, VECTOR3D(1, 2, 3));
}

TEST(FrameFacing, KeepScale) {
    Frame f;
    f.Scale(2.0f, 3.0f, 4.0f);
    f.FaceDirection(VECTOR3D(0, 0, 7), false, 2, 1, true, false, true);
    EXPECT_TRUE(VecNear(f.GetAxis(0), {-2, 0, 0}));
    EXPECT_TRUE(VecNear(f.GetAxis(1), {0, 3, 0}));
    EXPECT_TRUE(VecNear(f.GetAxis(2), {0, 0, -4}));
    EXPECT_TRUE(VecNear(f.invLength, {0.5f, 1 / 3.0f, 0.25f}));
    f.FaceDirection(VECTOR3D(0, 0, 7), false, 2, 1, true, false, false);
    EXPECT_EQ(f.invLength, VECTOR3D(1, 1, 1));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.GetAxis(i).Mag(), 1.0f, 1e-6f);

    Frame g;
    g.position = VECTOR3D(1, 0, 1);
    g.FacePosition(VECTOR3D(1, 0, 5), 2, 1, true, false, false);
    EXPECT_TRUE(VecNear(g.GetAxis(2), {0, 0, -1}));
}

TEST(FrameFacing, SetFromNV) {
    Frame f;
    f.Scale(3.0f);
    f.SetFromNV(VECTOR3D(0, 0, 1), VECTOR3D(0, 1, 0));
    EXPECT_TRUE(f.IsIdentity());
    EXPECT_EQ(f.invLength, VECTOR3D(1, 1, 1));
}

TEST(FrameFacing, InterpolateVersusSlerp) {
    Frame a, b;
    b.SetRotationAngles(0.0f, kPi, 0.0f);
    b.position = VECTOR3D(2, 0, 0);
    Frame i;
    i.InterpolateFrames(a, b, 0.5f);
    EXPECT_TRUE(VecNear(i.GetAxis(0), {0, 0, 0}));
    EXPECT_TRUE(VecNear(i.position, {1, 0, 0}));

    Frame s = a;
    s.SlerpToFrame(b, 0.5f);
    EXPECT_NEAR(s.GetDeterminant(), 1.0f, 0.02f);
    // A quarter turn about y (either sense: pi is halfway both ways).
    EXPECT_NEAR(s.m[1][1], 1.0f, 0.01f);
    EXPECT_NEAR(std::fabs(s.m[0][2]), 1.0f, 0.02f);
    EXPECT_EQ(s.position, VECTOR3D(0, 0, 0));

    Frame c;
    c.SetRotationAngles(0.2f, 0.5f, -0.4f);
    Frame t0 = c;
    t0.SlerpToFrame(b, 0.0f);
    EXPECT_TRUE(MatNear(t0.m, c.m, 1e-5f));
}

TEST(FrameFacing, VectorAndAngleRoundTrip) {
    const VECTOR3D axis = VECTOR3D(1, -2, 0.5f).Normalized();
    for (float angle : {0.3f, 1.0f, 2.0f}) {
        Frame f;
        f.SetVectorAndAngle(axis, angle);
        // SetVectorAndAngle(a, t) gives R(a, -t) (within the polynomial sine).
        SimpleFrame r;
        r.SetRotation(-angle, axis);
        EXPECT_TRUE(MatNear(f.m, r.m, 0.01f));
        VECTOR3D outAxis;
        float outAngle;
        f.GetVectorAndAngle(outAxis, outAngle, true);
        // The arc-cosine approximation is off by up to 0.085 in the half angle.
        EXPECT_NEAR(outAngle, angle, 0.17f);
        EXPECT_TRUE(VecNear(outAxis, axis, 1e-3f));
        // Reading R(a, t) returns the axis -a.
        SimpleFrame g;
        g.SetRotation(angle, axis);
        Frame fg;
        fg = g;
        fg.GetVectorAndAngle(outAxis, outAngle, true);
        EXPECT_TRUE(VecNear(outAxis, -axis, 1e-3f));
    }
    Frame id;
    VECTOR3D ax;
    float an;
    id.GetVectorAndAngle(ax, an, true);
    EXPECT_EQ(ax, VECTOR3D(0, 1, 0));
    EXPECT_EQ(an, 0.0f);
}

}  // namespace framefacingtest_cpp
}  // namespace
