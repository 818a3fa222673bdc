#include "Engine/Debug/Debug.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Debug/DebugFakes.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"

namespace {
namespace debugtest_cpp {

float g_fakeStep = 0.5f;
float FakeStep() { return g_fakeStep; }

PackedColor Colour(unsigned r, unsigned g, unsigned b) {
    PackedColor c;
    c.Set(r, g, b, 255);
    return c;
}

class DebugTest : public testing::Test {
protected:
    void SetUp() override {
        g_pCoreRenderer = &renderer;
        // Debug polygons draw only once their white texture exists.
        ASSERT_NE(DebugPolygon::GetWhiteTexture(), nullptr);
        g_fakeStep = 0.5f;
        SetDebugTimeStepSource(&FakeStep);
    }
    void TearDown() override {
        g_pCoreRenderer = &g_CoreRenderer;
        SetDebugTimeStepSource(nullptr);
    }
    // One world pass: draw everything queued, then reap.
    void Frame() {
        debug.GetPrimitiveList()->RenderAll();
        debug.GetPrimitiveList()->DeleteFinished();
    }
    int Drawn(const char* kind) const {
        int n = 0;
        for (const auto& call : renderer.calls) n += call.kind == kind;
        return n;
    }

    RecordingRenderer renderer;
    Debug debug;
};

TEST_F(DebugTest, OneFramePrimitivesAreDrawnOnceThenGone) {
    VECTOR3D edges[3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    VECTOR3D ends[2] = {{0, 0, 0}, {1, 1, 1}};
    PackedColor colours[2] = {Colour(255, 0, 0), Colour(0, 0, 255)};
    debug.AddDebugSphere(VECTOR3D(1, 2, 3), 4.0f, Colour(255, 0, 0));
    debug.AddDebugBox(VECTOR3D(5, 5, 5), edges, Colour(0, 255, 0));
    debug.AddDebugLine(ends, colours);
    // The caller's arrays may change at once.
    edges[0] = VECTOR3D(9, 9, 9);
    ends[0] = VECTOR3D(9, 9, 9);
    colours[0] = Colour(1, 1, 1);
    EXPECT_EQ(debug.GetPrimitiveList()->Count(), 3);
    EXPECT_TRUE(renderer.calls.empty());  // nothing is drawn at once

    Frame();
    ASSERT_EQ(renderer.calls.size(), 3u);
    EXPECT_EQ(renderer.calls[0].kind, "sphere");
    EXPECT_EQ(renderer.calls[0].points[0], VECTOR3D(1, 2, 3));
    EXPECT_FLOAT_EQ(renderer.calls[0].radius, 4.0f);
    EXPECT_EQ(renderer.calls[1].kind, "box");
    EXPECT_EQ(renderer.calls[1].points[1], VECTOR3D(1, 0, 0));
    EXPECT_EQ(renderer.calls[1].points[3], VECTOR3D(0, 0, 3));
    EXPECT_EQ(renderer.calls[2].kind, "line");
    EXPECT_EQ(renderer.calls[2].points[0], VECTOR3D(0, 0, 0));
    EXPECT_EQ(renderer.calls[2].colours[0], Colour(255, 0, 0));
    EXPECT_EQ(renderer.calls[2].colours[1], Colour(0, 0, 255));
    EXPECT_EQ(debug.GetPrimitiveList()->Count(), 0);

    Frame();
    EXPECT_EQ(renderer.calls.size(), 3u);
}

TEST_F(DebugTest, TimedLinesLiveForTheirGameTime) {
    struct Case {
        float seconds;
        float step;
        int frames;
    };
    const Case cases[] = {
        {2.0f, 0.5f, 4},                    // 1.5, 1.0, 0.5, 0.0: gone after the fourth drawing
        {2.0f, 1.0f, 2},  {0.0f, 0.5f, 1},  // drawn at least once
        {-1.0f, 0.5f, 1}, {0.25f, 0.5f, 1}, {1.0f, 0.3f, 4},  // 0.7, 0.4, 0.1, -0.2
        {1.0f, 0.0f, -1},                                     // a paused game: time never runs out
    };
    for (const Case& k : cases) {
        Debug d;
        renderer.calls.clear();
        g_fakeStep = k.step;
        d.AddDebugLine(VECTOR3D(0, 0, 0), VECTOR3D(0, 10, 0), k.seconds, Colour(255, 255, 0),
                       Colour(0, 255, 255));
        int frames = 0;
        while (d.GetPrimitiveList()->Count() > 0 && frames < 100) {
            d.GetPrimitiveList()->RenderAll();
            d.GetPrimitiveList()->DeleteFinished();
            ++frames;
        }
        EXPECT_EQ(frames == 100 ? -1 : frames, k.frames) << k.seconds << " / " << k.step;
        EXPECT_EQ(static_cast<int>(renderer.calls.size()), frames) << k.seconds;
        if (!renderer.calls.empty()) {
            EXPECT_EQ(renderer.calls[0].kind, "line");
            EXPECT_EQ(renderer.calls[0].points[1], VECTOR3D(0, 10, 0));
            EXPECT_EQ(renderer.calls[0].colours[1], Colour(0, 255, 255));
        }
        d.GetPrimitiveList()->Clear();
    }
}

TEST_F(DebugTest, ReapingMovesTheLastEntryIntoEachHole) {
    VECTOR3D ends[2];
    PackedColor colours[2];
    debug.AddDebugSphere(VECTOR3D(), 1.0f, PackedColor());  // A: one frame
    debug.AddDebugLineTimed(ends, colours, 10.0f);          // B: stays
    debug.AddDebugSphere(VECTOR3D(), 2.0f, PackedColor());  // C: one frame
    debug.AddDebugLineTimed(ends, colours, 20.0f);          // D: stays
    DebugPrimitive* b = debug.GetPrimitiveList()->Get(1);
    DebugPrimitive* d = debug.GetPrimitiveList()->Get(3);
    Frame();
    ASSERT_EQ(debug.GetPrimitiveList()->Count(), 2);
    EXPECT_EQ(debug.GetPrimitiveList()->Get(0), d);
    EXPECT_EQ(debug.GetPrimitiveList()->Get(1), b);
    EXPECT_FLOAT_EQ(static_cast<DebugLineTimed*>(b)->m_rTimeLeft, 9.5f);  // aged once
    EXPECT_FLOAT_EQ(static_cast<DebugLineTimed*>(d)->m_rTimeLeft, 19.5f);
}

TEST_F(DebugTest, PolyLinesThinOrAsWideSegments) {
    DebugPointArray points;
    points.Add(VECTOR3D(0, 0, 0));
    points.Add(VECTOR3D(100, 0, 0));
    points.Add(VECTOR3D(100, 0, 100));
    DebugColorArray colours;
    colours.Add(Colour(255, 0, 0));
    colours.Add(Colour(0, 255, 0));
    colours.Add(Colour(0, 0, 255));

    debug.AddDebugPolyLine(points, colours, 2.0f);
    ASSERT_EQ(debug.GetPrimitiveList()->Count(), 8);  // two segments of four polygons
    Frame();
    ASSERT_EQ(Drawn("polygon"), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(renderer.calls[i].colours[0], i < 4 ? Colour(255, 0, 0) : Colour(0, 255, 0)) << i;
        EXPECT_EQ(renderer.calls[i].points.size(), 3u);  // triangles
    }

    renderer.calls.clear();
    debug.AddDebugPolyLine(points, colours, 0.0f);
    points[0] = VECTOR3D(7, 7, 7);  // the primitive holds its own copy
    colours[0] = Colour(1, 1, 1);
    ASSERT_EQ(debug.GetPrimitiveList()->Count(), 1);
    Frame();
    ASSERT_EQ(renderer.calls.size(), 1u);
    EXPECT_EQ(renderer.calls[0].kind, "polyline");
    ASSERT_EQ(renderer.calls[0].points.size(), 3u);
    EXPECT_EQ(renderer.calls[0].points[0], VECTOR3D(0, 0, 0));
    EXPECT_EQ(renderer.calls[0].colours[0], Colour(255, 0, 0));
    EXPECT_EQ(renderer.calls[0].colours[2], Colour(0, 0, 255));
}

TEST_F(DebugTest, PolyLineEdgeCases) {
    DebugPointArray one;
    one.Add(VECTOR3D(1, 1, 1));
    DebugColorArray colours;
    colours.Add(Colour(255, 0, 0));
    debug.AddDebugPolyLine(one, colours, 5.0f);
    EXPECT_EQ(debug.GetPrimitiveList()->Count(), 0);
    debug.AddDebugPolyLine(DebugPointArray(), DebugColorArray(), 5.0f);
    EXPECT_EQ(debug.GetPrimitiveList()->Count(), 0);

    // Fewer colours than points: the drawing still reads within the primitive's own arrays.
    DebugPointArray three;
    three.Add(VECTOR3D(0, 0, 0));
    three.Add(VECTOR3D(1, 0, 0));
    three.Add(VECTOR3D(2, 0, 0));
    debug.AddDebugPolyLine(three, colours, 0.0f);
    debug.AddDebugPolyLine(three, colours, 1.0f);
    EXPECT_EQ(debug.GetPrimitiveList()->Count(), 9);
    Frame();
    ASSERT_EQ(renderer.calls[0].kind, "polyline");
    EXPECT_EQ(renderer.calls[0].colours[0], Colour(255, 0, 0));
    EXPECT_EQ(renderer.calls[0].colours[2], PackedColor());
    EXPECT_EQ(renderer.calls[5].colours[0], PackedColor());  // second segment
}

TEST_F(DebugTest, SimplePolyLineIsOneSegment300UnitsWide) {
    debug.AddSimpleDebugPolyLine(VECTOR3D(0, 0, 0), VECTOR3D(1000, 0, 0), Colour(255, 128, 0));
    ASSERT_EQ(debug.GetPrimitiveList()->Count(), 4);
    Frame();
    ASSERT_EQ(Drawn("polygon"), 4);
    EXPECT_EQ(Drawn("polyline"), 0);
    for (const auto& call : renderer.calls) {
        EXPECT_EQ(call.colours[0], Colour(255, 128, 0));
        for (const VECTOR3D& p : call.points) {
            // Each corner lies half the width off the segment, across it or above and below.
            EXPECT_TRUE(p.x == 0.0f || p.x == 1000.0f);
            EXPECT_FLOAT_EQ(std::fabs(p.y) + std::fabs(p.z), 150.0f);
            EXPECT_EQ(p.y * p.z, 0.0f);
        }
    }
    // A vertical segment uses the x axis for its first quad.
    renderer.calls.clear();
    debug.AddSimpleDebugPolyLine(VECTOR3D(0, 0, 0), VECTOR3D(0, 500, 0), Colour(0, 0, 0));
    Frame();
    ASSERT_EQ(Drawn("polygon"), 4);
    for (const auto& call : renderer.calls)
        for (const VECTOR3D& p : call.points) EXPECT_FLOAT_EQ(std::hypot(p.x, p.z), 150.0f);
    EXPECT_FLOAT_EQ(std::fabs(renderer.calls[0].points[0].z), 150.0f);
    EXPECT_FLOAT_EQ(std::fabs(renderer.calls[2].points[0].x), 150.0f);

    // Ends that coincide add nothing.
    renderer.calls.clear();
    debug.GetPrimitiveList()->AddDebugWideSegment(VECTOR3D(5, 5, 5), VECTOR3D(5, 5, 5.001f), Colour(0, 0, 0),
                                                  10);
    EXPECT_EQ(debug.GetPrimitiveList()->Count(), 0);
}

TEST_F(DebugTest, PolygonsAndLandscapeOutlinesKeepCopies) {
    DebugPointArray points;
    points.Add(VECTOR3D(0, 0, 0));
    points.Add(VECTOR3D(1, 0, 0));
    points.Add(VECTOR3D(0, 0, 1));
    debug.AddDebugPolygon(points, Colour(0, 255, 0));
    points.Clear();
    DebugColorArray colours;
    colours.Add(Colour(255, 0, 0));
    debug.AddDebugShowLU(3, 4, 5, colours);
    ASSERT_EQ(debug.GetPrimitiveList()->Count(), 2);
    auto* lu = static_cast<DebugShowLU*>(debug.GetPrimitiveList()->Get(1));
    EXPECT_EQ(lu->m_iLayerId, 3);
    EXPECT_EQ(lu->m_iX, 4);
    EXPECT_EQ(lu->m_iZ, 5);
    EXPECT_EQ(lu->m_Colors.Count(), 1);
    Frame();
    ASSERT_EQ(renderer.calls.size(), 1u);  // no landscape layer exists, so no outline
    EXPECT_EQ(renderer.calls[0].kind, "polygon");
    EXPECT_EQ(renderer.calls[0].points.size(), 3u);
    EXPECT_EQ(renderer.calls[0].points[1], VECTOR3D(1, 0, 0));
    EXPECT_EQ(debug.GetPrimitiveList()->Count(), 0);
}

TEST_F(DebugTest, DeveloperSwitches) {
    EXPECT_EQ(debug.GetDynamicCheatCode(-1), 0);
    EXPECT_EQ(debug.GetDynamicCheatCode(0), 0);
    EngineDebugSettings settings;
    debug.SetDebugSettings(&settings);
    EXPECT_EQ(debug.RegisterCheatCode("Show Damage"), 0);
    EXPECT_EQ(debug.RegisterCheatCode("Show Teams"), 1);
    EXPECT_EQ(debug.RegisterCheatCode("Show Teams"), 2);  // a second, independent switch
    EXPECT_EQ(settings.NumCheatCodes(), 3);

    debug.HandleDynamicCheatCode(5);
    debug.HandleDynamicCheatCode(-1);
    debug.HandleDynamicCheatCode(3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(debug.GetDynamicCheatCode(i), 0);

    debug.HandleDynamicCheatCode(1);
    EXPECT_EQ(debug.GetDynamicCheatCode(1), 1);
    EXPECT_EQ(debug.GetDynamicCheatCode(2), 0);
    debug.HandleDynamicCheatCode(1);
    EXPECT_EQ(debug.GetDynamicCheatCode(1), 0);
    EXPECT_EQ(debug.GetDynamicCheatCode(3), 0);
}

TEST_F(DebugTest, CleanUpDeletesTheObjectDebugOutput) {
    bool destroyed = false;
    debug.SetObjectDebugOutput(new FakeObjectDebugOutput(&destroyed));
    debug.CleanUp();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(debug.GetObjectDebugOutput(), nullptr);
    debug.CleanUp();  // nothing left to delete
}

TEST_F(DebugTest, QueuedPrimitivesWaitForTheNextWorldPass) {
    debug.AddDebugSphere(VECTOR3D(), 1.0f, PackedColor());
    debug.AddDebugSphere(VECTOR3D(), 1.0f, PackedColor());
    EXPECT_EQ(debug.GetPrimitiveList()->Count(), 2);
    EXPECT_TRUE(renderer.calls.empty());
    Frame();
    EXPECT_EQ(Drawn("sphere"), 2);
}

}  // namespace debugtest_cpp
}  // namespace
