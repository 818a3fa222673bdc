// The polygon clipper against the scaled view volume (x = +-z, y = +-z, near z = -32).
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/PolyClip.h"
#include "Engine/Render/RenderTestSupport.h"

namespace {
namespace polycliptest_cpp {

// Outcodes as the caller's transform sets them.
uint32_t Outcode(const Vertex_DST2Ex& v) {
    uint32_t c = 0;
    if (!(v.vx <= -v.vz)) c |= kClipLeft;
    if (!(v.vz <= v.vx)) c |= kClipRight;
    if (!(v.vz <= v.vy)) c |= kClipTop;
    if (!(v.vz <= -v.vy)) c |= kClipBottom;
    if (!(v.vz <= -32.0f)) c |= kClipNear;
    return c;
}

Vertex_DST2Ex V(float x, float y, float z, uint8_t grey = 0x40) {
    Vertex_DST2Ex v{};
    v.vx = x;
    v.vy = y;
    v.vz = z;
    v.q = -1.0f / z;
    v.color = PackedColor(grey | (grey << 8) | (grey << 16) | 0x80000000u);
    v.fog = 255.0f;
    v.clip = Outcode(v);
    return v;
}

class PolyClipTest : public testing::Test {
protected:
    void SetUp() override {
        display.SetRenderWindow(0, 0, 0, 0);
        g_pDisplay = &display;
        g_pRender = nullptr;
        ErrorSink::Clear();
    }
    void TearDown() override {
        g_pDisplay = nullptr;
        g_pRender = nullptr;
    }

    int Clip(std::vector<Vertex_DST2Ex>& verts, std::vector<Vertex_DST2Ex*>& list) {
        list.assign(verts.size() + 5, nullptr);
        for (size_t i = 0; i < verts.size(); ++i) list[i] = &verts[i];
        return ClipPolygon(list.data(), static_cast<int>(verts.size()));
    }

    Display display;
};

TEST_F(PolyClipTest, TrivialRejectAndAccept) {
    std::vector<Vertex_DST2Ex*> list;
    std::vector<Vertex_DST2Ex> left = {V(200, 0, -100), V(300, 10, -100), V(250, -10, -150)};
    for (auto& v : left) ASSERT_TRUE(v.clip & kClipLeft);
    EXPECT_EQ(Clip(left, list), 0);

    std::vector<Vertex_DST2Ex> inside = {V(0, 0, -100), V(10, 10, -100), V(-10, 5, -150)};
    EXPECT_EQ(Clip(inside, list), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list[i], &inside[static_cast<size_t>(i)]);

    // Crossing only the far plane: nothing is cut.
    std::vector<Vertex_DST2Ex> far = {V(0, 0, -100), V(10, 10, -100), V(-10, 5, -150)};
    far[2].clip |= kClipFar;
    EXPECT_EQ(Clip(far, list), 3);
    EXPECT_EQ(list[2], &far[2]);
}

TEST_F(PolyClipTest, NearPlaneMakesTwoVerticesOnThePlane) {
    std::vector<Vertex_DST2Ex*> list;
    std::vector<Vertex_DST2Ex> tri = {V(0, 0, -10), V(-50, 0, -100), V(50, 0, -100)};
    ASSERT_EQ(tri[0].clip, static_cast<uint32_t>(kClipNear));
    ASSERT_EQ(Clip(tri, list), 4);
    int made = 0;
    for (int i = 0; i < 4; ++i) {
        const Vertex_DST2Ex* v = list[static_cast<size_t>(i)];
        if (v == &tri[1] || v == &tri[2]) continue;
        ++made;
        EXPECT_FLOAT_EQ(v->vz, -32.0f);
        EXPECT_FLOAT_EQ(v->q, 0.03125f);
        EXPECT_FLOAT_EQ(v->z, 4194304.0f);
        EXPECT_FLOAT_EQ(v->x, display.GetXCenter() + v->vx * display.GetScreenRadiusX() * 0.03125f);
        EXPECT_FLOAT_EQ(v->y, display.GetYCenter());
    }
    EXPECT_EQ(made, 2);
}

TEST_F(PolyClipTest, RightPlaneNewVerticesSitOnTheWindowEdge) {
    std::vector<Vertex_DST2Ex*> list;
    std::vector<Vertex_DST2Ex> tri = {V(0, 0, -100), V(-150, 10, -100), V(-150, -10, -100)};
    ASSERT_TRUE(tri[1].clip & kClipRight);
    ASSERT_EQ(Clip(tri, list), 3);
    int made = 0;
    for (int i = 0; i < 3; ++i) {
        const Vertex_DST2Ex* v = list[static_cast<size_t>(i)];
        if (v == &tri[0]) continue;
        ++made;
        EXPECT_FLOAT_EQ(v->x, display.GetWindowRight());
        EXPECT_FLOAT_EQ(v->vx, -100.0f);
    }
    EXPECT_EQ(made, 2);
}

TEST_F(PolyClipTest, ColoursInterpolateRoundingDown) {
    Vertex_DST2Ex a = V(0, 0, -10, 0x10), b = V(0, 0, -100, 0x00), out{};
    ClipDST1(&out, &a, &b, 0.5f);
    EXPECT_EQ(out.color.r, 8);
    Vertex_DST2Ex c = V(0, 0, -10, 5), d = V(0, 0, -100, 4);
    ClipDST1(&out, &c, &d, 0.5f);
    EXPECT_EQ(out.color.g, 4);  // -0.5 rounds down
    c.s2 = 0.0f;
    d.s2 = 1.0f;
    c.s = 0.0f;
    d.s = 2.0f;
    Vertex_DST2Ex ex{};
    ClipDST2Ex(&ex, &c, &d, 0.25f);
    EXPECT_FLOAT_EQ(ex.s2, 0.25f);
    EXPECT_FLOAT_EQ(ex.s, 0.5f);
}

TEST_F(PolyClipTest, LinearInterpolationFollowsTheScreen) {
    Vertex_DST2Ex a = V(0, 0, -10), b = V(0, 0, -100), out{};
    out.x = display.GetWindowLeft();
    out.y = display.GetWindowTop();
    ClipDST1Linear(&out, &a, &b, 0.5f);
    EXPECT_FLOAT_EQ(out.s, 0.0f);
    EXPECT_FLOAT_EQ(out.t, 0.0f);
    EXPECT_FLOAT_EQ(out.q, 1.0f);

    StateRecordingRenderer r;
    r.SetPolyClipInterpFunc(ePolyClipDST1Linear);
    g_pRender = &r;
    std::vector<Vertex_DST2Ex*> list;
    std::vector<Vertex_DST2Ex> tri = {V(0, 0, -100), V(-150, 10, -100), V(-150, -10, -100)};
    ASSERT_EQ(Clip(tri, list), 3);
    EXPECT_FLOAT_EQ(list[2]->s, 1.0f);  // a new vertex on the right edge of a full-screen window
    EXPECT_FLOAT_EQ(list[2]->q, 1.0f);
}

TEST_F(PolyClipTest, ManyPlanesAtOnceStayConvexAndInside) {
    // A big triangle through the eye's neighbourhood crosses every side plane and the near one.
    std::vector<Vertex_DST2Ex*> list;
    std::vector<Vertex_DST2Ex> tri = {V(-500, -500, -200), V(500, -500, -200), V(0, 800, 50)};
    const int n = Clip(tri, list);
    ASSERT_GE(n, 3);
    ASSERT_LE(n, kMaxClipVertices);
    for (int i = 0; i < n; ++i) {
        const Vertex_DST2Ex* v = list[static_cast<size_t>(i)];
        EXPECT_LE(v->vz, -32.0f + 1e-3f);
        EXPECT_GE(display.GetWindowRight() + 0.01f, v->x);
        EXPECT_LE(display.GetWindowLeft() - 0.01f, v->x);
    }
}

TEST_F(PolyClipTest, TooManyVerticesToClipAreRefusedInsteadOfOverrunningTheLists) {
    std::vector<Vertex_DST2Ex*> list;
    std::vector<Vertex_DST2Ex> fan;
    for (int i = 0; i < 12; ++i)
        fan.push_back(V(static_cast<float>(i * 5 - 30), 0, i == 0 ? -10.0f : -100.0f));
    EXPECT_EQ(Clip(fan, list), 0);
    EXPECT_EQ(ErrorSink::Count(), 1u);
    fan.pop_back();
    EXPECT_GT(Clip(fan, list), 0);
}

}  // namespace polycliptest_cpp
}  // namespace
