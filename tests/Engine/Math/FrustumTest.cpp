#include "Engine/Math/Frustum.h"

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Camera.h"
#include "Engine/Model/VertexArray.h"
#include "MathTestUtil.h"

using namespace mathtest;

namespace {
namespace frustumtest_cpp {

constexpr float kFloatMax = 3.4028235e38f;

Frustum View(float farDist = 1000.0f) {
    Frustum f;
    f.Setup(32.0f, farDist, VECTOR3D(1, 1, -1));
    return f;
}

bool PointInside(const Frustum& f, const VECTOR3D& p, int* firstOutside = nullptr) {
    for (int i = 0; i < f.numPlanes; ++i)
        if (f.planes[i].Distance(p) < 0.0f) {
            if (firstOutside) *firstOutside = i;
            return false;
        }
    return true;
}

TEST(Frustum, SetupPlanes) {
    const Frustum open = View(kFloatMax);
    EXPECT_EQ(open.numPlanes, 5);
    EXPECT_EQ(open.numSidePlanes, 4);
    EXPECT_EQ(View(0.0f).numPlanes, 5);
    Frustum f = View();
    EXPECT_EQ(f.numPlanes, 6);
    f.RemoveBackPlane();
    EXPECT_EQ(f.numPlanes, 5);
    f.RemoveBackPlane();
    EXPECT_EQ(f.numPlanes, 5);

    int plane = -1;
    EXPECT_TRUE(PointInside(open, {0, 0, -100}));
    EXPECT_FALSE(PointInside(open, {200, 0, -100}, &plane));
    EXPECT_EQ(plane, 0);
    EXPECT_FALSE(PointInside(open, {-200, 0, -100}, &plane));
    EXPECT_EQ(plane, 1);
    EXPECT_FALSE(PointInside(open, {0, -200, -100}, &plane));
    EXPECT_EQ(plane, 2);
    EXPECT_FALSE(PointInside(open, {0, 200, -100}, &plane));
    EXPECT_EQ(plane, 3);
    EXPECT_FALSE(PointInside(open, {0, 0, -10}, &plane));
    EXPECT_EQ(plane, 4);
    EXPECT_FALSE(PointInside(View(), {0, 0, -2000}, &plane));
    EXPECT_EQ(plane, 5);
}

TEST(Frustum, VolumeTestsAndMasks) {
    const Frustum f = View();
    unsigned int mask = 99;
    // Straddling plane 2 (the bottom plane y = z... through the origin) and inside the others.
    const BoundingSphere s(VECTOR3D(0, -100, -100), 5);
    EXPECT_FALSE(f.SphereIsOutside(s, mask));
    EXPECT_EQ(mask, 4u);
    EXPECT_FALSE(f.SphereIsOutside(s));
    EXPECT_TRUE(f.SphereIsOutside(BoundingSphere(VECTOR3D(0, 0, -10), 5)));
    EXPECT_FALSE(f.SphereIsOutside(BoundingSphere(VECTOR3D(0, 0, -500), 5), mask));
    EXPECT_EQ(mask, 0u);

    const AlignedBoundingBox inside(VECTOR3D(-1, -1, -101), VECTOR3D(1, 1, -99));
    const AlignedBoundingBox straddle(VECTOR3D(-1, -1, -40), VECTOR3D(1, 1, -20));
    const AlignedBoundingBox behind(VECTOR3D(-1, -1, 10), VECTOR3D(1, 1, 20));
    EXPECT_FALSE(f.BBoxIsOutside(inside, mask));
    EXPECT_EQ(mask, 0u);
    EXPECT_FALSE(f.BBoxIsOutside(straddle, mask));
    EXPECT_EQ(mask, 16u);
    EXPECT_TRUE(f.BBoxIsOutside(behind));

    const BoundingBox obbStraddle = static_cast<BoundingBox>(straddle);
    EXPECT_FALSE(f.OrientedBoxIsOutside(obbStraddle, mask));
    EXPECT_EQ(mask, 16u);
    EXPECT_TRUE(f.OrientedBoxIsOutside(static_cast<BoundingBox>(behind)));
    const BoundingSphere around = static_cast<BoundingSphere>(straddle);
    EXPECT_FALSE(f.OrientedBoxIsOutside(obbStraddle, around));
    EXPECT_TRUE(
        f.SphereAndOBBIsOutside(static_cast<BoundingSphere>(behind), static_cast<BoundingBox>(behind)));
    // A sphere that crosses a plane hands the decision to the box.
    const AlignedBoundingBox thin(VECTOR3D(-1, -1, -31.9f), VECTOR3D(1, 1, -20));
    EXPECT_TRUE(
        f.OrientedBoxIsOutside(static_cast<BoundingBox>(thin), BoundingSphere(VECTOR3D(0, 0, -26), 10)));

    Frustum empty;
    EXPECT_FALSE(empty.SphereIsOutside(BoundingSphere(VECTOR3D(0, 0, 1e6f), 1)));
    EXPECT_FALSE(empty.BBoxIsOutside(behind, mask));
    EXPECT_EQ(mask, 0u);
}

TEST(Frustum, PolygonTests) {
    const Frustum f = View();
    const VECTOR3D in[] = {{-1, -1, -100}, {1, -1, -100}, {1, 1, -100}};
    const VECTOR3D out[] = {{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}};
    const VECTOR3D cross[] = {{-1, -1, -100}, {1, -1, -100}, {1, 1, -10}};
    EXPECT_FALSE(f.PolyIsOutside(in, 3, 0x3F));
    EXPECT_TRUE(f.PolyIsOutside(out, 3, 0x3F));
    EXPECT_TRUE(f.PolyIsOutside(out, 3, 0x10));
    EXPECT_FALSE(f.PolyIsOutside(out, 3, 0x20));  // only the far plane examined
    EXPECT_FALSE(f.PolyIsOutside(out, 3, 0));
    EXPECT_FALSE(f.PolyIsOutside(cross, 3, 0x3F));
    EXPECT_EQ(f.PolySide(in, 3, true, 0.0f), 0);
    EXPECT_EQ(f.PolySide(out, 3, true, 0.0f), 1);
    EXPECT_EQ(f.PolySide(cross, 3, true, 0.0f), 2);
    EXPECT_EQ(f.PolySide(cross, 3, false, 0.0f), 0);  // side planes only
    Frustum empty;
    EXPECT_EQ(empty.PolySide(in, 3, true, 0.0f), 3);
}

TEST(Frustum, ClipVerts) {
    const Frustum f = View();
    VertexArray poly;
    for (const VECTOR3D& v : {VECTOR3D(-1, -1, -100), VECTOR3D(1, -1, -100), VECTOR3D(1, 1, -10)})
        poly.Add(v);
    VertexArray out;
    bool clipped = false;
    ASSERT_TRUE(f.ClipVerts(poly, out, true, 0x3F, &clipped, 1e-6f));
    EXPECT_TRUE(clipped);
    EXPECT_EQ(out.Count(), 4);
    for (int i = 0; i < out.Count(); ++i) EXPECT_LE(out[i].z, -32.0f + 1e-4f);
    EXPECT_EQ(poly.Count(), 3);  // in is never written

    // Mask 0 copies and leaves clipped alone.
    clipped = true;
    ASSERT_TRUE(f.ClipVerts(poly, out, true, 0, &clipped, 1e-6f));
    EXPECT_TRUE(clipped);
    EXPECT_EQ(out.Count(), 3);

    // Wholly inside: nothing is clipped.
    VertexArray inside;
    for (const VECTOR3D& v : {VECTOR3D(-1, -1, -100), VECTOR3D(1, -1, -100), VECTOR3D(1, 1, -100)})
        inside.Add(v);
    ASSERT_TRUE(f.ClipVerts(inside, out, true, 0x3F, &clipped, 1e-6f));
    EXPECT_FALSE(clipped);
    EXPECT_EQ(out.Count(), 3);

    // Lying in a frustum plane (the near plane z = -32): rejected.
    VertexArray flat;
    for (const VECTOR3D& v : {VECTOR3D(-1, -1, -32), VECTOR3D(1, -1, -32), VECTOR3D(1, 1, -32)}) flat.Add(v);
    EXPECT_FALSE(f.ClipVerts(flat, out, true, 0x3F, nullptr, 1e-6f));

    // Clipped by several planes in turn (the buffers alternate): a big square at z = -100.
    VertexArray big;
    for (const VECTOR3D& v : {VECTOR3D(-500, -500, -100), VECTOR3D(500, -500, -100), VECTOR3D(500, 500, -100),
                              VECTOR3D(-500, 500, -100)})
        big.Add(v);
    ASSERT_TRUE(f.ClipVerts(big, out, false, 0x3F, &clipped, 1e-6f));
    EXPECT_EQ(out.Count(), 4);
    for (int i = 0; i < out.Count(); ++i) {
        EXPECT_NEAR(std::fabs(out[i].x), 100.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(out[i].y), 100.0f, 1e-3f);
    }
}

TEST(Frustum, FromVertsFacesInwardEitherWinding) {
    const VECTOR3D ccw[] = {{-1, -1, -10}, {1, -1, -10}, {1, 1, -10}, {-1, 1, -10}};
    const VECTOR3D cw[] = {{-1, 1, -10}, {1, 1, -10}, {1, -1, -10}, {-1, -1, -10}};
    for (const VECTOR3D* sq : {ccw, cw}) {
        Frustum f;
        f.SetFromVertsVS(sq, 4, false);
        EXPECT_EQ(f.numPlanes, 4);
        EXPECT_EQ(f.numSidePlanes, 4);
        EXPECT_TRUE(PointInside(f, {0, 0, -20}));
        EXPECT_FALSE(PointInside(f, {5, 0, -20}));
        Frustum b;
        b.SetFromVertsVS(sq, 4, true);
        EXPECT_EQ(b.numPlanes, 5);
        EXPECT_TRUE(PointInside(b, {0, 0, -20}));
        EXPECT_FALSE(PointInside(b, {0, 0, -5}));  // in front of the portal
    }
    // A repeated vertex is skipped.
    const VECTOR3D dup[] = {{-1, -1, -10}, {1, -1, -10}, {1, -1, -10.05f}, {1, 1, -10}};
    Frustum d;
    d.SetFromVertsVS(dup, 4, false);
    EXPECT_EQ(d.numPlanes, 3);
    // More edges than places: the planes stop at six.
    VECTOR3D oct[8];
    for (int i = 0; i < 8; ++i) oct[i] = VECTOR3D(std::cos(i * kPi / 4), std::sin(i * kPi / 4), -10);
    Frustum o;
    o.SetFromVertsVS(oct, 8, true);
    EXPECT_LE(o.numPlanes, Frustum::kMaxPlanes);

    // World space: the eye is the camera's position.
    SimpleFrame at;
    at.position = VECTOR3D(0, 0, 10);
    camera.SetFromFrame(at);
    Frustum w;
    w.SetFromVertsWS(ccw, 4, false);
    EXPECT_TRUE(PointInside(w, {0, 0, -100}));
    EXPECT_FALSE(PointInside(w, {0, 0, 20}));
    camera.Reset();
}

TEST(Frustum, PlaneListEditing) {
    Frustum f = View();
    f.Expand(10.0f);
    EXPECT_FLOAT_EQ(f.planes[4].d, 22.0f);
    SimpleFrame t;
    t.position = VECTOR3D(0, 0, -5);
    Frustum moved = View();
    moved.Transform(t);
    EXPECT_FLOAT_EQ(moved.planes[4].d, 37.0f);

    Frustum g;
    const Plane p(VECTOR3D(0, 1, 0), 3);
    g.AddPlane(p);
    g.AddPlaneSkipDuplicates(p, 1e-6f);
    EXPECT_EQ(g.numPlanes, 1);
    EXPECT_EQ(g.numSidePlanes, 1);
    g.AddPlaneSkipDuplicates(Plane(VECTOR3D(1, 0, 0), 3), 1e-6f);
    EXPECT_EQ(g.numPlanes, 2);
    EXPECT_TRUE(g.IsPlaneInFrustum(p, 0.0f));
    for (int i = 0; i < 10; ++i) g.AddPlane(p);
    EXPECT_EQ(g.numPlanes, Frustum::kMaxPlanes);
    Frustum c;
    c = g;
    EXPECT_EQ(c.numPlanes, g.numPlanes);
    EXPECT_EQ(c.numSidePlanes, g.numSidePlanes);
    c.SetNull();
    EXPECT_EQ(c.numPlanes, 0);
}

}  // namespace frustumtest_cpp
}  // namespace
