// The main-processor transform: the shared vertex array's growth, outcodes, projection, fog and
// colour choice, and the debug shapes it draws (lines clipped at the near plane, the sphere).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/CoreRenderer.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/GifStream.h"
#include "Engine/Render/RendererPS2.h"

namespace {
namespace corerenderertest_cpp {

TEST(CoreRendererArrayTest, GrowsInStepsOf256AndFreesOnlyLargeArrays) {
    CoreRenderer core;
    core.PrepTransformedVertexArray(300);
    EXPECT_EQ(core.GetCapacity(), 512);
    EXPECT_EQ(core.GetCount(), 300);
    core.PrepTransformedVertexArray(100);  // already large enough: nothing changes
    EXPECT_EQ(core.GetCount(), 300);
    core.FreeTransformedVertexArray();
    EXPECT_EQ(core.GetCapacity(), 0);
    EXPECT_EQ(core.GetTransformedVertices(), nullptr);

    // The capacity always exceeds the largest count asked for.
    core.PrepTransformedVertexArray(256);
    EXPECT_EQ(core.GetCapacity(), 512);
    CoreRenderer small;
    small.PrepTransformedVertexArray(200);
    EXPECT_EQ(small.GetCapacity(), 256);
    small.FreeTransformedVertexArray();  // arrays of up to 256 entries stay
    EXPECT_EQ(small.GetCapacity(), 256);
    EXPECT_NE(small.GetTransformedVertices(), nullptr);

    // Growing keeps what the array held.
    small.GetTransformedVertices()[199].vx = 7.0f;
    small.PrepTransformedVertexArray(1000);
    EXPECT_EQ(small.GetCapacity(), 1024);
    EXPECT_EQ(small.GetTransformedVertices()[199].vx, 7.0f);
}

TEST(CoreRendererClipTest, OutcodesOfTheViewVolume) {
    struct Case {
        VECTOR3D v;
        uint32_t flags;
    };
    const Case cases[] = {
        {VECTOR3D(0, 0, -100), 0},
        {VECTOR3D(0, 0, -32.0f), 0},
        {VECTOR3D(0, 0, -31.9f), kClipNear},
        {VECTOR3D(101, 0, -100), kClipLeft},
        {VECTOR3D(-101, 0, -100), kClipRight},
        {VECTOR3D(0, -101, -100), kClipTop},
        {VECTOR3D(0, 101, -100), kClipBottom},
        {VECTOR3D(200, 200, -100), kClipLeft | kClipBottom},
        {VECTOR3D(0, 0, 10), kClipLeft | kClipRight | kClipTop | kClipBottom | kClipNear},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CoreRenderer::VertClipFlagsViewSpace(c.v), c.flags)
            << c.v.x << " " << c.v.y << " " << c.v.z;
}

class CoreRendererTest : public testing::Test {
protected:
    void SetUp() override {
        g_DebugSettings.SetState(kDebugLoopedMode, 0);
        g_DebugSettings.SetState(kDebugEnableTexturing, 0);
        g_DebugSettings.SetState(DEBUGFLAG_RENDER_WIREFRAME, 0);
        display.SetRenderWindow(0, 0, 640, 448);
        g_pDisplay = &display;
        renderer = new RendererPS2();
        g_pRender = renderer;
        renderer->UpdateWorldViewSF();
        saved = *g_GameState.GetFogParams();
        FogParams& f = *g_GameState.GetFogParams();
        f.fFogStart = 1000.0f;
        f.fFogBand = 4000.0f;
        f.fOneOverFogBand = 1.0f / 4000.0f;
    }
    void TearDown() override {
        *g_GameState.GetFogParams() = saved;
        delete renderer;
        g_pRender = nullptr;
        g_pDisplay = nullptr;
    }

    // The line strips written to the chain since the frame's start, as vertex counts.
    std::vector<uint32_t> LineStrips() {
        renderer->SendPacket(false);
        std::vector<uint32_t> out;
        for (const GifPacket& p : DecodeGif(WrittenChainData(renderer->CurrentChain())))
            if (p.pre && (p.prim & 7) == ePS2PrimLineStrip) out.push_back(p.nloop);
        return out;
    }

    Display display;
    RendererPS2* renderer = nullptr;
    FogParams saved{};
    CoreRenderer core;
};

TEST_F(CoreRendererTest, TransformProjectsFogsAndColours) {
    const VECTOR3D points[3] = {VECTOR3D(0, 0, -1000), VECTOR3D(0, 0, -5000), VECTOR3D(0, 0, -3000)};
    PackedColor colours[3];
    colours[0].Set(10, 20, 30, 40);
    colours[1].Set(50, 60, 70, 80);
    colours[2].Set(90, 100, 110, 120);
    core.PrepTransformedVertexArray(3);
    const SimpleFrame identity;

    core.TransformVertices(identity, points, colours, true, 3, 0, 2, 1.0f);  // vertex-lit
    const Vertex_DST2Ex* v = core.GetTransformedVertices();
    EXPECT_FLOAT_EQ(v[0].fog, 255.0f);  // at the fog start
    EXPECT_FLOAT_EQ(v[1].fog, 0.0f);    // at the fog end
    EXPECT_NEAR(v[2].fog, 127.5f, 0.01f);
    EXPECT_EQ(v[1].color, colours[1]);
    EXPECT_FLOAT_EQ(v[0].q, 1.0f / 1000.0f);
    EXPECT_FLOAT_EQ(v[0].z, 134217.728f);
    EXPECT_FLOAT_EQ(v[0].x, display.GetXCenter());
    EXPECT_EQ(v[0].clip, 0u);

    // Uniform: colours[0] word for all, its alpha included.
    core.TransformVertices(identity, points, colours, true, 3, 0, 0x102, 1.0f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i].color, colours[0]) << i;
    // No colours: white (128 is full intensity) with half the alpha, 127 stored as 128.
    core.TransformVertices(identity, points, nullptr, true, 3, 0, 2, 1.0f);
    EXPECT_EQ(v[2].color.r, 127);
    EXPECT_EQ(v[2].color.a, 128);
    core.TransformVertices(identity, points, nullptr, true, 3, 0, 0, 0.5f);
    EXPECT_EQ(v[2].color.a, 63);
    // Wireframe: every vertex gets the wireframe colour.
    renderer->SetWireFrame(true);
    core.TransformVertices(identity, points, colours, true, 3, 0, 0x100, 1.0f);
    renderer->SetWireFrame(false);
    EXPECT_EQ(v[1].color, renderer->GetWireFrameColor());

    // A vertex outside keeps the screen position its entry held.
    core.GetTransformedVertices()[0].x = -5.0f;
    const VECTOR3D behind[1] = {VECTOR3D(0, 0, 10)};
    core.TransformVertices(identity, behind, nullptr, true, 1, 0, 0, 1.0f);
    EXPECT_NE(v[0].clip, 0u);
    EXPECT_EQ(v[0].x, -5.0f);
    // Special: projected always, one colour, no fog written.
    core.TransformVerticesSpecial(identity, points, colours[2], false, 1, 0);
    EXPECT_EQ(v[0].clip, 0u);
    EXPECT_EQ(v[0].color, colours[2]);
}

TEST_F(CoreRendererTest, LinesAreClippedAtTheNearPlaneAndPolyLinesChainThem) {
    PackedColor c[4];
    const VECTOR3D across[2] = {VECTOR3D(0, 0, -500), VECTOR3D(0, 0, 500)};  // one end behind the camera
    const VECTOR3D outside[2] = {VECTOR3D(5000, 0, -500), VECTOR3D(6000, 0, -600)};
    const VECTOR3D inside[2] = {VECTOR3D(0, 0, -500), VECTOR3D(10, 10, -600)};
    core.RenderLine(across, c);
    core.RenderLine(outside, c);
    core.RenderLine(inside, c);
    std::vector<uint32_t> strips = LineStrips();
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_GE(strips[0], 2u);
    EXPECT_EQ(strips[1], 2u);

    const VECTOR3D four[4] = {VECTOR3D(0, 0, -500), VECTOR3D(1, 0, -500), VECTOR3D(1, 1, -500),
                              VECTOR3D(0, 1, -500)};
    const size_t before = strips.size();
    core.RenderPolyLine(four, c, 1);
    EXPECT_EQ(LineStrips().size(), before);
    core.RenderPolyLine(four, c, 4);
    EXPECT_EQ(LineStrips().size(), before + 3);
}

class CountingCore : public CoreRenderer {
public:
    void RenderLine(const VECTOR3D*, const PackedColor*) override { ++lines; }
    int lines = 0;
};

TEST_F(CoreRendererTest, ShapesOfLines) {
    CountingCore counter;
    PackedColor c;
    counter.RenderSphere(VECTOR3D(0, 0, -1000), 50.0f, c);
    EXPECT_EQ(counter.lines, 512);
    counter.lines = 0;
    const VECTOR3D edges[3] = {VECTOR3D(1, 0, 0), VECTOR3D(0, 1, 0), VECTOR3D(0, 0, 1)};
    counter.RenderBox(VECTOR3D(0, 0, -100), edges, c);
    EXPECT_EQ(counter.lines, 12);
}

TEST_F(CoreRendererTest, PolygonsOutsideTheirPointRangeDrawNothing) {
    PackedColor c[16];
    VECTOR3D points[16];
    for (int i = 0; i < 16; ++i)
        points[i] = VECTOR3D(static_cast<float>(i % 3), static_cast<float>(i / 3), -500.0f);
    renderer->SendPacket(false);
    const uint32_t cursor = renderer->CurrentChain().m_dwCursor;
    core.TransformAndRenderPoly(points, c, 2, true, true);
    core.TransformAndRenderPoly(points, c, 12, true, true);  // more than the clipper's room
    EXPECT_EQ(renderer->CurrentChain().m_dwCursor, cursor);
    core.TransformAndRenderPoly(points, c, 11, true, true);
    EXPECT_GT(renderer->CurrentChain().m_dwCursor, cursor);

    // The renderer's own polygon entry points copy into room for 16 vertices.
    Vertex_DST2Ex v[17] = {};
    Vertex_DST2Ex* p[17];
    for (int i = 0; i < 17; ++i) {
        v[i].q = 0.01f;
        p[i] = &v[i];
    }
    renderer->SendPacket(false);
    const uint32_t before = renderer->CurrentChain().m_dwCursor;
    EXPECT_FALSE(renderer->RenderPolygon(p, 17));
    EXPECT_FALSE(renderer->DeluxeRenderPolygon(p, 17, nullptr));
    EXPECT_FALSE(renderer->RenderPolygon(p, -1));
    EXPECT_EQ(renderer->CurrentChain().m_dwCursor, before);
    EXPECT_TRUE(renderer->RenderPolygon(p, 16));
}

}  // namespace corerenderertest_cpp
}  // namespace

namespace {
namespace corerenderertest_cpp {

TEST_F(CoreRendererTest, ThousandsOfVerticesAFrameStayInsideTheirOutcodes) {
    std::srand(11);
    constexpr int kVertices = 6000;
    std::vector<VECTOR3D> positions(kVertices);
    SimpleFrame frame;
    for (int f = 0; f < 30; ++f) {
        for (VECTOR3D& p : positions)
            p = VECTOR3D(static_cast<float>(std::rand() % 4000 - 2000),
                         static_cast<float>(std::rand() % 4000 - 2000),
                         static_cast<float>(std::rand() % 6000 - 5000));
        frame.position = VECTOR3D(static_cast<float>(f), 0.0f, static_cast<float>(-f));
        core.PrepTransformedVertexArray(kVertices);
        core.TransformVertices(frame, positions.data(), nullptr, true, kVertices, 0, 0, 1.0f);
        const Vertex_DST2Ex* v = core.GetTransformedVertices();
        int inside = 0;
        for (int i = 0; i < kVertices; ++i) {
            ASSERT_EQ(v[i].clip, CoreRenderer::VertClipFlagsViewSpace(VECTOR3D(v[i].vx, v[i].vy, v[i].vz)));
            if (v[i].clip != 0) continue;
            ++inside;
            // Inside the side planes, a vertex projects inside the window's radius.
            ASSERT_LE(std::fabs(v[i].x - display.GetXCenter()),
                      std::fabs(display.GetScreenRadiusX()) * 1.0001f)
                << i;
            ASSERT_LE(std::fabs(v[i].y - display.GetYCenter()),
                      std::fabs(display.GetScreenRadiusY()) * 1.0001f)
                << i;
            ASSERT_GE(v[i].fog, 0.0f);
            ASSERT_LE(v[i].fog, 255.0f);
        }
        EXPECT_GT(inside, kVertices / 10);
    }
    EXPECT_EQ(core.GetCapacity(), 6144);
}

}  // namespace corerenderertest_cpp
}  // namespace
