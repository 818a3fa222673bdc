// The world pass of a frame draws what game and engine code queued on the debug service: whole
// frames of the engine's frame function go through the real renderer, the chips' stand-in and the
// display driver, and are read back from the frame files the headless host writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Core/CoreTestSupport.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Land/EngineVisGraph.h"
#include "Engine/Main/EngineControl.h"
#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Engine/World/ObjectManager.h"
#include "tools/lib/SceneWriter.h"

namespace {
namespace worldpassdebugdrawtest_cpp {

PackedColor Colour(int r, int g, int b) {
    PackedColor c;
    c.Set(r, g, b, 255);
    return c;
}

class WorldPassDebugDrawTest : public coretest::ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(frames.Open("world-debug", true));
    }
    void TearDown() override {
        g_DebugSettings.SetState(DEBUGFLAG_DISPLAY_MESSAGES, 0);
        g_Debug.SetObjectDebugOutput(nullptr);
        for (Object* o : objects) g_ObjectManager.FreeObject(o);
        frames.Close();
        ClockTest::TearDown();
    }

    // One frame of game time `ms` long, drawn, shown and written; its picture as the file holds it.
    std::vector<uint32_t> Frame(unsigned int ms = 33) {
        Advance(ms);
        return frames.Next();
    }

    Object* MakeAt(const VECTOR3D& where) {
        Object* object = g_ObjectManager.NewObject();
        object->SetPosition(where);
        objects.push_back(object);
        return object;
    }

    // Pixels of the picture within a box, whose colour passes `keep`.
    template <class Keep>
    static int Count(const std::vector<uint32_t>& p, int x0, int y0, int x1, int y1, Keep keep) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += keep(p[static_cast<size_t>(y * 640 + x)]);
        return n;
    }
    static int Lit(const std::vector<uint32_t>& p) {
        return Count(p, 0, 0, 640, 448, [](uint32_t c) { return (c & 0xFFFFFF) != 0; });
    }

    enginetest::EngineFrames frames;
    std::vector<Object*> objects;
};

// The three overlays of the visibility graph, each alone, over zones ahead of the camera (which
// looks down -z from the origin): "here" holds the camera; an open doorway leads on to "ahead", a
// closed door from there to "shut"; a disabled, closed door leads aside to "side". The boxes'
// centres are apart across the view, so that the links between them show as lines.
TEST_F(WorldPassDebugDrawTest, VisibilityOverlaysDrawTheirColours) {
    auto box = [](float x0, float z0, float x1, float z1, float y = 0) {
        return nlohmann::json::array({x0, y - 1000, z0, x1, y + 1000, z1});
    };
    const nlohmann::json scene = {
        {"groups",
         {{{"name", "here"}, {"zone", true}, {"box", box(-5000, -5000, 5000, 1000)}},
          {{"name", "ahead"}, {"zone", true}, {"box", box(-4000, -15000, 8000, -5000, 800)}},
          {{"name", "shut"}, {"zone", true}, {"box", box(-5000, -25000, 5000, -15000)}},
          {{"name", "side"}, {"zone", true}, {"box", box(5000, -15000, 15000, -5000, -800)}}}},
        {"portals",
         {{{"instance", 1}, {"front", "here"}, {"back", "ahead"}},
          {{"instance", 2}, {"front", "ahead"}, {"back", "shut"}, {"closed", true}},
          {{"instance", 3}, {"front", "here"}, {"back", "side"}, {"closed", true}, {"disabled", true}}}}};
    std::vector<uint8_t> sceneBytes, visBytes;
    std::string error;
    ASSERT_TRUE(tools::BuildSceneResources(scene,
                                           {{1, {0, 0, -5000}}, {2, {0, 0, -15000}}, {3, {5000, 0, -6000}}},
                                           {}, &sceneBytes, &visBytes, &error))
        << error;
    g_SceneGraph.Reset();
    g_VisGraph.Reset();
    ASSERT_EQ(g_SceneGraph.LoadBytes(sceneBytes.data(), static_cast<uint32_t>(sceneBytes.size())), 0);
    ASSERT_EQ(g_VisGraph.LoadBytes(visBytes.data(), static_cast<uint32_t>(visBytes.size()), g_SceneGraph), 0);
    // The doorways' quads as their objects would set them: 2048 square, facing the listing zone.
    const float doorZ[] = {-5000, -15000, -6000};
    for (int z = 0; z < g_VisGraph.NumZones(); ++z)
        for (Portal& p : g_VisGraph.GetZone(z)->m_daPortals) {
            const float at = (p.m_usFlags & visgraph::kPortalDisabled) ? doorZ[2]
                             : (p.m_usFlags & visgraph::kPortalClosed) ? doorZ[1]
                                                                       : doorZ[0];
            const float x = (p.m_usFlags & visgraph::kPortalDisabled) ? 5000.0f : 0.0f;
            p.m_avCorners[0] = VECTOR3D(x - 1024, -1024, at);
            p.m_avCorners[1] = VECTOR3D(x - 1024, 1024, at);
            p.m_avCorners[2] = VECTOR3D(x + 1024, 1024, at);
            p.m_avCorners[3] = VECTOR3D(x + 1024, -1024, at);
            p.m_vNormal = VECTOR3D(0, 0, (p.m_usFlags & visgraph::kPortalNormalAlongZ) ? 1.0f : -1.0f);
        }
    const bool savedSceneGraph = g_GameState.SceneGraphRendererEnabled();
    g_GameState.EnableSceneGraphRenderer(true);

    // A hue by its channels (the lines come out at a half or a quarter of their colour).
    auto pure = [](uint32_t c, bool r, bool g, bool b) {
        const uint32_t cr = c & 0xFF, cg = (c >> 8) & 0xFF, cb = (c >> 16) & 0xFF;
        return (r ? cr > 0x30 : cr < 0x10) && (g ? cg > 0x30 : cg < 0x10) && (b ? cb > 0x30 : cb < 0x10);
    };
    struct Colours {
        int green, red, blue, yellow;
    };
    auto colours = [&](int flag) {
        g_DebugSettings.SetState(flag, 1);
        const std::vector<uint32_t> p = Frame();
        g_DebugSettings.SetState(flag, 0);
        Colours c{};
        c.green = Count(p, 0, 0, 640, 448, [&](uint32_t x) { return pure(x, false, true, false); });
        c.red = Count(p, 0, 0, 640, 448, [&](uint32_t x) { return pure(x, true, false, false); });
        c.blue = Count(p, 0, 0, 640, 448, [&](uint32_t x) { return pure(x, false, false, true); });
        c.yellow = Count(p, 0, 0, 640, 448, [&](uint32_t x) { return pure(x, true, true, false); });
        return c;
    };
    EXPECT_EQ(Lit(Frame()), 0) << "nothing with the overlays off";
    // Portals: the open doorway passed (green), the closed door beyond it (red); the door aside is
    // outside the view.
    const Colours portals = colours(125);
    EXPECT_GT(portals.green, 100);
    EXPECT_GT(portals.red, 50);
    EXPECT_EQ(portals.blue + portals.yellow, 0);
    // Zones: the visible ones green, the one behind the closed door red; links blue (open), red
    // (closed) and yellow (disabled).
    const Colours zones = colours(122);
    EXPECT_GT(zones.green, 200);
    EXPECT_GT(zones.red, 50);
    EXPECT_GT(zones.blue, 20);
    EXPECT_GT(zones.yellow, 20);
    // The camera's zone: its box in blue alone.
    const Colours cameraZone = colours(124);
    EXPECT_GT(cameraZone.blue, 100);
    EXPECT_EQ(cameraZone.green + cameraZone.red + cameraZone.yellow, 0);

    g_GameState.EnableSceneGraphRenderer(savedSceneGraph);
    g_SceneGraph.Reset();
    g_VisGraph.Reset();
}

// A sphere, a wide segment and a filled polygon live for the frame they were queued in; the line a
// broadcast draws under "Display Messages" lives for 15 seconds of game time.
TEST_F(WorldPassDebugDrawTest, QueuedPrimitivesAppearInTheFramesForTheirLifetimes) {
    const std::vector<uint32_t> empty = Frame();
    ASSERT_EQ(empty.size(), 640u * 448u);
    EXPECT_EQ(Lit(empty), 0);

    // The camera looks down its third axis, the negative way.
    const VECTOR3D ahead = camera.worldFrame.GetAxis(2) * -1.0f;
    const VECTOR3D centre = ahead * 2000.0f;
    g_Debug.AddDebugSphere(centre, 300.0f, Colour(0, 0, 255));
    const std::vector<uint32_t> sphere = Frame();
    ASSERT_FALSE(sphere.empty());
    const int sphereLit = Lit(sphere);
    EXPECT_GT(sphereLit, 200);
    EXPECT_EQ(Count(sphere, 0, 0, 640, 448, [](uint32_t c) { return (c & 0xFFFF) != 0; }), 0)
        << "only blue is drawn";
    EXPECT_EQ(Lit(Frame()), 0) << "the sphere lasts one frame";

    DynamicArrayND<VECTOR3D, 0> square;
    const VECTOR3D right = camera.worldFrame.GetAxis(0) * 200.0f;
    const VECTOR3D up = camera.worldFrame.GetAxis(1) * 200.0f;
    square.Add(centre - right - up);
    square.Add(centre + right - up);
    square.Add(centre + right + up);
    square.Add(centre - right + up);
    g_Debug.AddDebugPolygon(square, Colour(0, 255, 0));
    g_Debug.AddSimpleDebugPolyLine(centre - right * 3.0f + up * 2.0f, centre + right * 3.0f + up * 2.0f,
                                   Colour(255, 0, 0));
    const std::vector<uint32_t> filled = Frame();
    ASSERT_FALSE(filled.empty());
    const int green = Count(filled, 0, 0, 640, 448, [](uint32_t c) { return ((c >> 8) & 0xFF) > 0x20; });
    const int red = Count(filled, 0, 0, 640, 448, [](uint32_t c) { return (c & 0xFF) > 0x20; });
    EXPECT_GT(green, 1000) << "the polygon is filled";
    EXPECT_GT(red, 300) << "the segment is 300 units wide";
    EXPECT_EQ(Lit(Frame()), 0);

    // A broadcast between two objects ahead of the camera.
    Object* sender = MakeAt(centre - right * 2.0f);
    Object* receiver = MakeAt(centre + right * 2.0f);
    sender->GetLinks().AddLink(receiver);
    ObjectDebugOutput text;
    g_Debug.SetObjectDebugOutput(&text);
    g_DebugSettings.SetState(DEBUGFLAG_DISPLAY_MESSAGES, 1);
    EXPECT_EQ(g_Message.SendMessage(sender, 9, nullptr), 1);
    g_DebugSettings.SetState(DEBUGFLAG_DISPLAY_MESSAGES, 0);
    const std::vector<uint32_t> line = Frame(500);
    ASSERT_FALSE(line.empty());
    EXPECT_GT(Lit(line), 20);
    // It is drawn in every frame until the game time steps of the frames drawn add up to 15 s.
    std::vector<float> steps = {g_GameState.GetTimeStep()};
    while (steps.size() < 400 && Lit(Frame(500)) > 0) steps.push_back(g_GameState.GetTimeStep());
    float total = 0.0f;
    for (float s : steps) total += s;
    EXPECT_GE(total, 15.0f - 1e-3f);
    EXPECT_LT(total - steps.back(), 15.0f + 1e-3f);
    EXPECT_EQ(g_Debug.GetPrimitiveList()->Count(), 0);
}

// Thousands of primitives a frame over many frames: each frame draws its own and leaves none behind.
TEST_F(WorldPassDebugDrawTest, ThousandsOfPrimitivesAFrame) {
    const VECTOR3D ahead = camera.worldFrame.GetAxis(2) * -1.0f;
    const VECTOR3D right = camera.worldFrame.GetAxis(0);
    int lastLit = 0;
    for (int frame = 0; frame < 20; ++frame) {
        for (int i = 0; i < 2000; ++i) {
            const VECTOR3D at = ahead * (1500.0f + static_cast<float>(i % 50) * 40.0f) +
                                right * (static_cast<float>(i % 41) * 30.0f - 600.0f);
            VECTOR3D ends[2] = {at, at + ahead * 50.0f};
            PackedColor colours[2] = {Colour(255, 255, 255), Colour(255, 255, 255)};
            g_Debug.AddDebugLine(ends, colours);
        }
        lastLit = Lit(Frame());
        ASSERT_GT(lastLit, 0) << frame;
        ASSERT_EQ(g_Debug.GetPrimitiveList()->Count(), 0) << frame;
    }
    EXPECT_EQ(Lit(Frame()), 0);
}

}  // namespace worldpassdebugdrawtest_cpp
}  // namespace
