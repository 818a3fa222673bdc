#include "Engine/Math/Frame.h"

#include "MathTestUtil.h"

using namespace mathtest;

namespace {
namespace frametest_cpp {

SimpleFrame ZRot90At(const VECTOR3D& p) {
    SimpleFrame f;
    f.SetRotation(kPi / 2, {0, 0, 1});
    f.position = p;
    return f;
}

// A non-rigid frame with axis lengths (2, 1, 0.5) and a position.
SimpleFrame ScaledFrame() {
    SimpleFrame f;
    f.SetRotation(0.7f, VECTOR3D(1, 2, 3).Normalized());
    f.Scale(2.0f, 1.0f, 0.5f);
    f.position = VECTOR3D(3, -1, 4);
    return f;
}

TEST(SimpleFrame, SetMultipleComposesChildIntoParent) {
    SimpleFrame b;
    b.position = VECTOR3D(1, 0, 0);
    SimpleFrame r;
    r.SetMultiple(ZRot90At({0, 0, 0}), b);
    EXPECT_TRUE(MatNear(r.m, ZRot90At({0, 0, 0}).m));
    EXPECT_TRUE(VecNear(r.position, {0, 1, 0}));
    r.SetMultiple(b, ZRot90At({0, 0, 0}));
    EXPECT_TRUE(MatNear(r.m, ZRot90At({0, 0, 0}).m));
    EXPECT_TRUE(VecNear(r.position, {1, 0, 0}));

    // The in-place forms equal SetMultiple, and the point maps agree.
    const SimpleFrame a = ScaledFrame(), c = ZRot90At({5, 6, 7});
    SimpleFrame left = c, right = a, direct;
    left.LeftMultiply(a);
    right.RightMultiply(c);
    direct.SetMultiple(a, c);
    EXPECT_TRUE(left.IsEqual(direct, 0.0f));
    EXPECT_TRUE(right.IsEqual(direct, 0.0f));
    EXPECT_TRUE(a.TransformFromFrameToWorld(c).IsEqual(direct, 0.0f));
    const VECTOR3D x(0.3f, -2, 1);
    EXPECT_TRUE(VecNear(direct.TransformPoint(x), a.TransformPoint(c.TransformPoint(x))));
}

TEST(SimpleFrame, InversesUndoTheFrame) {
    const SimpleFrame s = ScaledFrame();
    SimpleFrame inv, prod;
    inv.SetInverse(s);
    prod.SetMultiple(inv, s);
    EXPECT_TRUE(prod.IsIdentity() || prod.IsEqual(SimpleFrame::Identity, 1e-10f));
    EXPECT_TRUE(VecNear(prod.position, {0, 0, 0}));
    // The rigid inverse does not undo a scaled frame...
    inv.SetTransposeXForm(s);
    prod.SetMultiple(inv, s);
    EXPECT_FALSE(prod.IsEqual(SimpleFrame::Identity, 1e-3f));
    // ...but undoes a rigid one, and so does re-expressing relative to it.
    const SimpleFrame r = ZRot90At({5, 6, 7});
    inv.SetTransposeXForm(r);
    prod.SetMultiple(inv, r);
    EXPECT_TRUE(prod.IsEqual(SimpleFrame::Identity, 1e-10f));
    EXPECT_TRUE(r.TransformWorldFrameToFrame(r).IsEqual(SimpleFrame::Identity, 1e-10f));
}

TEST(SimpleFrame, SingularInverseStaysFinite) {
    SimpleFrame s;
    s.Scale(1.0f, 0.0f, 1.0f);
    s.position = VECTOR3D(1, 2, 3);
    SimpleFrame inv;
    inv.SetInverse(s);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(inv.m[i][j]));
    EXPECT_TRUE(std::isfinite(inv.position.Mag()));
}

TEST(SimpleFrame, AnimFormsUseRowVectors) {
    const SimpleFrame a = ScaledFrame(), b = ZRot90At({5, 6, 7});
    SimpleFrame ab;
    ab.AnimMatMult(a, b);
    auto rowMap = [](const SimpleFrame& f, const VECTOR3D& x) {
        VECTOR3D r;
        for (int j = 0; j < 3; ++j)
            r[j] = x.x * f.m[0][j] + x.y * f.m[1][j] + x.z * f.m[2][j] + f.position[j];
        return r;
    };
    const VECTOR3D x(1, -2, 0.5f);
    EXPECT_TRUE(VecNear(rowMap(ab, x), rowMap(b, rowMap(a, x)), 1e-4f));
    SimpleFrame inv;
    inv.AnimInvert(b);
    EXPECT_TRUE(VecNear(rowMap(inv, rowMap(b, x)), x));
}

TEST(SimpleFrame, OrthogonalizeAndReorthogonalise) {
    SimpleFrame f;
    f.SetAxis(0, {2, 0, 0});
    f.SetAxis(1, {1, 3, 0});
    f.SetAxis(2, {1, 1, 4});
    f.Orthogonalize(false);
    EXPECT_TRUE(VecNear(f.GetAxis(0), {2, 0, 0}));
    EXPECT_TRUE(VecNear(f.GetAxis(1), {0, 3, 0}));
    EXPECT_TRUE(VecNear(f.GetAxis(2), {0, 0, 4}));
    f.Orthogonalize(true);
    EXPECT_TRUE(f.IsEqual(SimpleFrame::Identity, 1e-12f));

    SimpleFrame g;
    g.SetAxis(0, {5, 5, 5});
    g.SetAxis(1, {0, 2, 0});
    g.SetAxis(2, {0, 1, 1});
    g.Reorthogonalise();
    EXPECT_TRUE(VecNear(g.GetAxis(1), {0, 1, 0}));
    EXPECT_TRUE(VecNear(g.GetAxis(2), {0, 0, 1}));
    EXPECT_TRUE(VecNear(g.GetAxis(0), {1, 0, 0}));

    // A zero axis does not poison the others.
    SimpleFrame z;
    z.SetAxis(0, {0, 0, 0});
    z.Orthogonalize(true);
    EXPECT_TRUE(VecNear(z.GetAxis(1), {0, 1, 0}));
    EXPECT_TRUE(VecNear(z.GetAxis(0), {0, 0, 0}));
}

TEST(Frame, InverseLengthsFollowTheMatrix) {
    SimpleFrame s;
    Frame f;
    f = s;
    EXPECT_EQ(f.invLength, VECTOR3D(1, 1, 1));
    s.SetAxis(0, {3, 0, 0});
    f = s;
    EXPECT_FLOAT_EQ(f.invLength.x, 1.0f / 3.0f);
    EXPECT_EQ(f.invLength.y, 1.0f);

    Frame g;
    g.Scale(2.0f, 4.0f, 0.5f);
    EXPECT_TRUE(VecNear(g.invLength, {0.5f, 0.25f, 2.0f}));
    g.ScaleBase(3.0f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(g.GetAxis(i).Mag(), 3.0f, 1e-6f);
    EXPECT_TRUE(VecNear(g.invLength, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}));
    g.Scale(0.5f);
    EXPECT_TRUE(VecNear(g.invLength, {2 / 3.0f, 2 / 3.0f, 2 / 3.0f}));

    const Frame h({2, 0, 0}, {0, 0, 3}, {0, -4, 0});
    EXPECT_TRUE(VecNear(h.invLength, {0.5f, 1 / 3.0f, 0.25f}));
    EXPECT_TRUE(VecNear(h.TransformVectorToFrame({2, -4, 3}), {1, 1, 1}));

    // Degenerate: a zero axis gets inverse length 0, never infinity.
    const Frame d({0, 0, 0}, {0, 1, 0}, {0, 0, 1});
    EXPECT_EQ(d.invLength.x, 0.0f);
    Frame e;
    e.Scale(0.0f, 1.0f, 1.0f);
    EXPECT_EQ(e.invLength.x, 0.0f);
    EXPECT_TRUE(e == e);
    EXPECT_FALSE(e == h);
}

TEST(SimpleFrame, Tests) {
    SimpleFrame mirror;
    mirror.Scale(-1.0f, 1.0f, 1.0f);
    EXPECT_FALSE(mirror.IsOrthonormal(0.01f));
    SimpleFrame scaled;
    scaled.Scale(2.0f, 0.5f, 1.0f);
    EXPECT_TRUE(scaled.IsOrthonormal(1e-6f));  // only the determinant is tested
    EXPECT_TRUE(scaled.IsScaled(0.01f));
    EXPECT_FALSE(SimpleFrame::Identity.IsScaled(0.0f));

    SimpleFrame moved = SimpleFrame::Identity;
    moved.position = VECTOR3D(100, 0, 0);
    EXPECT_TRUE(moved.IsIdentity());
    EXPECT_FALSE(moved.IsEqual(SimpleFrame::Identity, 0.0238f));  // 2.3841858e-6 * 100^2 = 0.0238...
    EXPECT_TRUE(moved.IsEqual(SimpleFrame::Identity, 0.02385f));

    // Rows, not columns: a rotated frame with unequal axis lengths fails.
    SimpleFrame r = ZRot90At({0, 0, 0});
    r.SetRotation(0.5f, {0, 0, 1});
    r.Scale(1.0f, 3.0f, 1.0f);
    EXPECT_FALSE(r.IsOrthogonal(0.01f));
    EXPECT_TRUE(ZRot90At({0, 0, 0}).IsOrthogonal(1e-6f));
    EXPECT_NEAR(ScaledFrame().GetDeterminant(), 1.0f, 1e-5f);
}

TEST(Frame, IsValidMatrix) {
    struct Case {
        float len;
        bool ok;
    } cases[] = {{1.19f, true}, {1.21f, false}, {0.81f, true}, {0.79f, false}};
    for (const Case& c : cases) {
        SimpleFrame s;
        s.SetAxis(1, {0, c.len, 0});
        EXPECT_EQ(Frame::IsValidMatrix(s.m, nullptr), c.ok) << c.len;
    }
    SimpleFrame skew;
    skew.SetAxis(1, {0.06f, 1, 0});
    EXPECT_FALSE(Frame::IsValidMatrix(skew.m, nullptr));
    Frame scaled;
    scaled.Scale(5.0f);
    float zero[3][3] = {};
    EXPECT_TRUE(Frame::IsValidMatrix(zero, &scaled));
    Frame unit;
    EXPECT_FALSE(Frame::IsValidMatrix(zero, &unit));
}

}  // namespace frametest_cpp
}  // namespace
