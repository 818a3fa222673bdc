#include "Engine/Math/Frame.h"
#include "Engine/Math/RotMat.h"

#include "MathTestUtil.h"

using namespace mathtest;

namespace {
namespace framerotationtest_cpp {

void Rm(float out[3][3], float angle, const VECTOR3D& axis) { AxisAngleMatrix(out, angle, axis); }

void Mul(float out[3][3], const float a[3][3], const float b[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

TEST(FrameRotation, OwnAxisWorldAxisAndXForm) {
    SimpleFrame f;
    f.Rotate(kPi / 2, 0);
    EXPECT_TRUE(VecNear(f.GetAxis(1), {0, 0, 1}));

    SimpleFrame g;
    g.position = VECTOR3D(5, 0, 0);
    g.Rotate(kPi / 2, VECTOR3D(0, 0, 1));
    EXPECT_EQ(g.position, VECTOR3D(5, 0, 0));
    SimpleFrame h;
    h.position = VECTOR3D(5, 0, 0);
    h.RotateXForm(kPi / 2, VECTOR3D(0, 0, 1));
    EXPECT_TRUE(VecNear(h.position, {0, 5, 0}));
    EXPECT_TRUE(MatNear(h.m, g.m));

    SimpleFrame p;
    p.RotateAboutWorldPoint(kPi, VECTOR3D(0, 1, 0), VECTOR3D(1, 0, 0));
    EXPECT_TRUE(VecNear(p.position, {2, 0, 0}));

    // Own-axis turns compose on the right: M Rx Ry Rz.
    SimpleFrame base;
    base.SetRotation(0.6f, VECTOR3D(0, 1, 0));
    SimpleFrame e = base;
    e.RotateXYZ(VECTOR3D(0.1f, 0.2f, 0.3f));
    float rx[3][3], ry[3][3], rz[3][3], t[3][3], u[3][3], w[3][3];
    Rm(rx, 0.1f, {1, 0, 0});
    Rm(ry, 0.2f, {0, 1, 0});
    Rm(rz, 0.3f, {0, 0, 1});
    Mul(t, base.m, rx);
    Mul(u, t, ry);
    Mul(w, u, rz);
    EXPECT_TRUE(MatNear(e.m, w));

    // A rotation vector and a zero one.
    SimpleFrame v;
    v.Rotate(VECTOR3D(0, 0, kPi / 2));
    EXPECT_TRUE(VecNear(v.GetAxis(0), {0, 1, 0}));
    SimpleFrame z = base;
    z.Rotate(VECTOR3D(0, 0, 0));
    z.Rotate(0.0f, VECTOR3D(0, 5, 0));
    EXPECT_TRUE(z.IsEqual(base, 0.0f));
}

TEST(FrameRotation, FixedAxisSettersSenses) {
    SimpleFrame f;
    f.position = VECTOR3D(1, 1, 1);
    f.SetXAxisRotation(kPi / 2);
    EXPECT_TRUE(VecNear(f.RotateVector({0, 1, 0}), {0, 0, -1}));  // the x setter turns by -a
    EXPECT_EQ(f.position, VECTOR3D(0, 0, 0));
    SimpleFrame g;
    g.Rotate(kPi / 2, 0);
    EXPECT_TRUE(VecNear(g.RotateVector({0, 1, 0}), {0, 0, 1}));

    struct Case {
        int axis;
        VECTOR3D in, out;
    } cases[] = {
        {0, {0, 1, 0}, {0, 0, -1}},
        {1, {1, 0, 0}, {0, 0, -1}},  // the y setter turns by +a
        {2, {1, 0, 0}, {0, -1, 0}},  // the z setter turns by -a
    };
    for (const Case& c : cases) {
        SimpleFrame s;
        s.SetAxisRotation(kPi / 2, c.axis);
        EXPECT_TRUE(VecNear(s.RotateVector(c.in), c.out)) << c.axis;
    }
    SimpleFrame keep = f;
    keep.SetAxisRotation(1.0f, 3);
    EXPECT_TRUE(keep.IsEqual(f, 0.0f));
}

TEST(FrameRotation, SetAndGetRotationAnglesRoundTrip) {
    const float angles[][3] = {
        {0.3f, 0.2f, 0.1f}, {-2.5f, 1.2f, 3.0f}, {2.9f, -1.4f, -0.7f},
        {0.0f, 0.0f, 0.0f}, {-0.1f, 0.0f, 2.0f},
    };
    const VECTOR3D scales[] = {{1, 1, 1}, {2, 3, 4}};
    for (const VECTOR3D& sc : scales) {
        for (const auto& a : angles) {
            Frame f;
            f.Scale(sc.x, sc.y, sc.z);
            f.position = VECTOR3D(1, 2, 3);
            f.SetRotationAngles(a[0], a[1], a[2]);
            float al, be, ga;
            f.GetRotationAngles(al, be, ga);
            EXPECT_NEAR(al, a[0], 1e-5f);
            EXPECT_NEAR(be, a[1], 1e-5f);
            EXPECT_NEAR(ga, a[2], 1e-5f);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.GetAxis(i).Mag(), sc[i], 1e-5f);
            EXPECT_TRUE(VecNear(f.invLength, {1 / sc.x, 1 / sc.y, 1 / sc.z}, 1e-6f));
            EXPECT_EQ(f.position, VECTOR3D(1, 2, 3));
            // And the matrix is Rx Ry Rz (times the scale).
            float rx[3][3], ry[3][3], rz[3][3], t[3][3], u[3][3];
            Rm(rx, a[0], {1, 0, 0});
            Rm(ry, a[1], {0, 1, 0});
            Rm(rz, a[2], {0, 0, 1});
            Mul(t, rx, ry);
            Mul(u, t, rz);
            Frame g = f;
            g.NormalizeAxis(true, true, true);
            EXPECT_TRUE(MatNear(g.m, u));
        }
    }
}

TEST(FrameRotation, YXZAndAnimDecompose) {
    const float cases[][3] = {{0.4f, -0.3f, 1.0f}, {-1.2f, 1.3f, -2.8f}, {0.0f, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        // M = Ry(y) Rx(x) Rz(z)
        SimpleFrame f;
        f.MakeYXZFromObjectInstance(c[1], c[0], c[2]);
        VECTOR3D out;
        f.GetRotationsYXZ(out, false);
        EXPECT_TRUE(VecNear(out, {c[0], c[1], c[2]}));
        // Scaled and mirrored frames decompose to the same angles when normalised.
        SimpleFrame s = f;
        s.Scale(-2.0f);
        s.GetRotationsYXZ(out, true);
        EXPECT_TRUE(VecNear(out, {c[0], c[1], c[2]}));

        // AnimDecompose: M = (Rz Ry Rx)^T.
        float rx[3][3], ry[3][3], rz[3][3], t[3][3], u[3][3];
        Rm(rx, c[0], {1, 0, 0});
        Rm(ry, c[1], {0, 1, 0});
        Rm(rz, c[2], {0, 0, 1});
        Mul(t, rz, ry);
        Mul(u, t, rx);
        SimpleFrame a;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a.m[i][j] = u[j][i];
        a.Scale(3.0f);
        a.position = VECTOR3D(7, 8, 9);
        VECTOR3D pos;
        a.AnimDecompose(out, pos);
        EXPECT_TRUE(VecNear(out, {c[0], c[1], c[2]}));
        EXPECT_EQ(pos, VECTOR3D(7, 8, 9));
    }
    for (float pitch : {kPi / 2, -kPi / 2}) {
        SimpleFrame p;
        p.MakeYXZFromObjectInstance(0.5f, pitch, 0.0f);
        VECTOR3D out(9, 9, 9);
        p.GetRotationsYXZ(out, false);
        EXPECT_EQ(out.z, 0.0f);
        EXPECT_NEAR(out.x, pitch, 1e-3f);
        EXPECT_TRUE(std::isfinite(out.y));
    }
}

TEST(FrameRotation, ObjectInstanceAndParts) {
    SimpleFrame a, b;
    a.position = VECTOR3D(4, 5, 6);
    a.MakeYXZFromObjectInstance(90, 0, 0);
    b.MakeYXZFromObjectInstance(kPi / 2, 0.0f, 0.0f);
    EXPECT_TRUE(MatNear(a.m, b.m));
    EXPECT_EQ(a.position, VECTOR3D(4, 5, 6));

    SimpleFrame p;
    p.MakeFromParts(VECTOR3D(1, 2, 3), VECTOR3D(0, 0, 0), VECTOR3D(1, 1, 1));
    EXPECT_TRUE(VecNear(p.GetAxis(0), {0, 0, 1}));
    EXPECT_TRUE(VecNear(p.GetAxis(2), {-1, 0, 0}));
    EXPECT_EQ(p.position, VECTOR3D(1, 2, 3));
    p.MakeFromParts(VECTOR3D(0, 0, 0), VECTOR3D(0, 90, 0), VECTOR3D(1, 1, 1));
    EXPECT_TRUE(p.IsIdentity());

    // M = Ry(y - 90) Rx(x) Rz(z) diag(scale); the Frame form keeps the inverse lengths.
    const VECTOR3D ang(30, 120, -45), sc(2, 3, 0.5f);
    SimpleFrame q;
    q.MakeFromParts(VECTOR3D(0, 0, 0), ang, sc);
    SimpleFrame ref;
    ref.MakeYXZFromObjectInstance((ang.y - 90) * 0.017453294f, ang.x * 0.017453294f, ang.z * 0.017453294f);
    ref.Scale(sc.x, sc.y, sc.z);
    EXPECT_TRUE(MatNear(q.m, ref.m));
    Frame fq;
    fq.MakeFromParts(VECTOR3D(0, 0, 0), ang, sc);
    EXPECT_TRUE(MatNear(fq.m, ref.m));
    EXPECT_TRUE(VecNear(fq.invLength, {0.5f, 1 / 3.0f, 2.0f}, 1e-6f));
}

TEST(FrameRotation, GetYaw) {
    SimpleFrame f;
    f.SetYAxisRotation(0.5f);
    EXPECT_NEAR(f.GetYaw(), 0.5f, 1e-6f);
    f.Scale(4.0f);
    EXPECT_NEAR(f.GetYaw(), 0.5f, 1e-6f);
    f.SetAxis(2, {0, 0, 0});
    EXPECT_EQ(f.GetYaw(), 0.0f);
}

}  // namespace framerotationtest_cpp
}  // namespace
