// The visibility graph and the scene graph at a level's volume: ten zones in a corridor joined by
// thirty doorways and doors, a thousand objects of which fifty move each frame, and a camera that
// flies the corridor's length over a thousand frames. Every frame's visible zones are checked
// against brute-force searches over every chain of doorways, the frustum query against the zones'
// marks, and the near-sphere query against every object.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Core/GameState.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Land/EngineVisGraph.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Camera.h"
#include "Engine/Math/Frustum.h"
#include "tests/Engine/Land/LandTestSupport.h"
#include "tests/Engine/Land/ZoneRowTestSupport.h"
#include "tools/lib/SceneWriter.h"

namespace {
namespace worldvolumetest_cpp {

using nlohmann::json;

constexpr int kZones = 10;
constexpr float kDepth = 20000.0f;  // of a zone along -z
constexpr float kWidth = 40000.0f;  // of the corridor, x and y from -20,000 to 20,000
constexpr int kObjects = 1000;
constexpr int kFrames = 1000;

class Thing : public landtest::BoxObject {};

class WorldVolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_SceneGraph.Reset();
        g_VisGraph.Reset();
        std::mt19937 rng(33);
        std::uniform_real_distribution<float> across(-16000.0f, 12000.0f), size(2000.0f, 5000.0f);
        // Three doorways in each of the nine walls, and three closed doors.
        for (int w = 0; w + 1 < kZones; ++w)
            for (int k = 0; k < 3; ++k) {
                const float x = across(rng), y = across(rng);
                row.doors.push_back({w, x, y, x + size(rng), y + size(rng), false});
            }
        for (int w : {1, 4, 7}) {
            const float x = across(rng), y = across(rng);
            row.doors.push_back({w, x, y, x + size(rng), y + size(rng), true});
        }
        json groups = json::array(), portals = json::array();
        std::vector<tools::SceneInstance> instances;
        for (int z = 0; z < kZones; ++z)
            groups.push_back(
                {{"name", "z" + std::to_string(z)},
                 {"zone", true},
                 {"box", json::array({-kWidth / 2, -kWidth / 2, Far(z), kWidth / 2, kWidth / 2, Near(z)})}});
        row.Describe(100, portals, instances);
        std::vector<uint8_t> scene, vis;
        std::string error;
        ASSERT_TRUE(tools::BuildSceneResources(json{{"groups", groups}, {"portals", portals}}, instances, {},
                                               &scene, &vis, &error))
            << error;
        ASSERT_EQ(g_SceneGraph.LoadBytes(scene.data(), static_cast<uint32_t>(scene.size())), 0);
        ASSERT_EQ(g_VisGraph.LoadBytes(vis.data(), static_cast<uint32_t>(vis.size()), g_SceneGraph), 0);
        ASSERT_EQ(g_VisGraph.NumZones(), kZones);
        ASSERT_NO_FATAL_FAILURE(row.SetPortalQuads());
        std::uniform_real_distribution<float> inside(-19000.0f, 19000.0f),
            along(-kDepth * kZones + 500, -500);
        for (int i = 0; i < kObjects; ++i) {
            things.emplace_back(new Thing);
            Thing& t = *things.back();
            t.half = VECTOR3D(100, 100, 100);
            t.SetModelID(0x00120001);
            t.Show(true);
            t.SetPosition(VECTOR3D(inside(rng), inside(rng), along(rng)));
            ASSERT_NE(g_SceneGraph.AddGeometry(&t, 0), 0);
        }
        g_SceneGraph.UpdateGraphIfModified();
    }
    void TearDown() override {
        for (auto& t : things) g_SceneGraph.RemoveGeometry(t.get());
        things.clear();
        g_SceneGraph.Reset();
        g_VisGraph.Reset();
        camera.Reset();
    }
    static float Near(int zone) { return -kDepth * static_cast<float>(zone); }
    static float Far(int zone) { return -kDepth * static_cast<float>(zone + 1); }

    // A 90-degree view down -z, with a near plane.
    static Frustum View(const VECTOR3D& eye) {
        Frustum f;
        f.SetNull();
        const VECTOR3D ahead(0, 0, -1);
        f.AddPlane(Plane(ahead, ahead.Dot(eye) + 16.0f));
        const float k = 0.70710678f;
        for (const VECTOR3D& n :
             {VECTOR3D(k, 0, -k), VECTOR3D(-k, 0, -k), VECTOR3D(0, k, -k), VECTOR3D(0, -k, -k)})
            f.AddPlane(Plane(n, n.Dot(eye)));
        return f;
    }

    landtest::ZoneRow row{kZones, &Far};
    int cameraZone = 0;
    std::vector<std::unique_ptr<Thing>> things;
};

TEST_F(WorldVolumeTest, AThousandFramesAlongTheCorridorAgreeWithTheBruteForce) {
    std::mt19937 rng(34);
    std::uniform_real_distribution<float> step(-400.0f, 400.0f), inside(-19000.0f, 19000.0f);
    int checked = 0, same = 0, passedZones = 0, listed = 0, marked = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        // The camera flies from the first zone to the last, weaving across the corridor.
        const float t = static_cast<float>(frame) / kFrames;
        const VECTOR3D eye(12000.0f * std::sin(t * 17.0f), 8000.0f * std::cos(t * 11.0f),
                           -777.0f - t * (kDepth * kZones - 2000.0f));
        cameraZone = static_cast<int>(-eye.z / kDepth);
        // Fifty objects move, some across zone walls.
        for (int m = 0; m < 50; ++m) {
            Thing& th = *things[static_cast<size_t>((frame * 50 + m) % kObjects)];
            VECTOR3D p = th.GetPosition() + VECTOR3D(step(rng), step(rng), step(rng) * 10.0f);
            p.x = std::clamp(p.x, -19000.0f, 19000.0f);
            p.y = std::clamp(p.y, -19000.0f, 19000.0f);
            p.z = std::clamp(p.z, -kDepth * kZones + 500, -500.0f);
            th.SetPosition(p);
        }
        g_SceneGraph.UpdateGraphIfModified();

        g_GameState.IncrementRenderCounter();
        camera.position = eye;
        const Frustum view = View(eye);
        DynamicArray<NodeIndex, 16> out;
        g_VisGraph.ParseVisGraph(eye, view, out);
        std::set<int> engine;
        for (int i = 0; i < out.Count(); ++i) engine.insert(g_SceneGraph.GetNode(out[i])->m_usZoneIndex);

        bool close = false;
        const std::set<int> exact = row.Seen(eye, cameraZone, {-1, -1, 1, 1}, false, close);
        const std::set<int> loose = row.Seen(eye, cameraZone, {-1, -1, 1, 1}, true, close);
        if (close) continue;  // a doorway edge on the line of sight: either answer is right
        ++checked;
        ASSERT_TRUE(std::includes(engine.begin(), engine.end(), exact.begin(), exact.end()))
            << "frame " << frame << ": a zone in sight is missing";
        ASSERT_TRUE(std::includes(loose.begin(), loose.end(), engine.begin(), engine.end()))
            << "frame " << frame << ": a zone out of sight is listed";
        same += engine == exact;
        passedZones += static_cast<int>(engine.size()) - 1;
        // Every zone is examined in this pass (all walls have open doorways), so the queries'
        // zone rule is the visible mark alone. A zone behind a closed door of the camera's zone
        // loses its mark even when an open doorway beside the door shows it.
        std::set<int> shown;
        for (int z = 0; z < kZones; ++z) {
            ASSERT_EQ(g_VisGraph.GetZone(z)->m_dwStamp,
                      static_cast<uint32_t>(g_GameState.GetRenderCounter()));
            if (g_VisGraph.GetZone(z)->m_usFlags & visgraph::kZoneVisible) shown.insert(z);
        }
        ASSERT_TRUE(std::includes(engine.begin(), engine.end(), shown.begin(), shown.end()))
            << "frame " << frame;

        // The frustum query lists exactly the objects in the visible zones inside the view (or in
        // no zone, hung under the root); the near sphere every object it meets.
        GeometryList draw, nearList;
        g_SceneGraph.FindGeometryInFrustum(view, draw);
        g_SceneGraph.FindGeometryInSphere(BoundingSphere(eye, 40960.0f), 1, false, nearList);
        std::set<const Object*> drawn, nearby, expectDrawn, expectNear;
        for (int i = 0; i < draw.NumObjects(); ++i) drawn.insert(draw.ObjectAt(i)->GetObject());
        for (int i = 0; i < nearList.NumObjects(); ++i) nearby.insert(nearList.ObjectAt(i)->GetObject());
        for (const auto& th : things) {
            const VECTOR3D p = th->GetPosition();
            const float zf = -p.z / kDepth;
            const int zone = static_cast<int>(zf);
            const bool straddles = std::fabs(zf - std::round(zf)) * kDepth < 100.0f;
            const bool zoneSeen = straddles || shown.count(zone) > 0;
            if (zoneSeen && !view.BBoxIsOutside(th->GetABB())) expectDrawn.insert(th.get());
            const BoundingSphere s(eye, 40960.0f);
            const AlignedBoundingBox& b = th->GetABB();
            VECTOR3D c(std::clamp(eye.x, b.min.x, b.max.x), std::clamp(eye.y, b.min.y, b.max.y),
                       std::clamp(eye.z, b.min.z, b.max.z));
            if ((c - eye).Dot(c - eye) <= s.radius * s.radius) expectNear.insert(th.get());
        }
        ASSERT_EQ(drawn, expectDrawn) << "frame " << frame;
        ASSERT_EQ(nearby, expectNear) << "frame " << frame;
        listed += static_cast<int>(drawn.size());
        marked += static_cast<int>(nearby.size());
    }
    EXPECT_GT(checked, kFrames * 9 / 10);
    EXPECT_GT(same, checked * 8 / 10) << "mostly exactly what is in sight";
    EXPECT_GT(passedZones, checked / 2) << "the path sees through doorways";
    EXPECT_GT(listed, checked * 5);
    EXPECT_GT(marked, checked * 5);
}

}  // namespace worldvolumetest_cpp
}  // namespace
