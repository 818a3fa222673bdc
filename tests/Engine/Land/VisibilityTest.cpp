// The scene graph and the visibility graph: the resources the level tool writes for them, the
// checks that refuse bad ones, the tree's updates and queries, the walk through portals, and the
// strips of splat passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Core/GameState.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Land/EngineVisGraph.h"
#include "Engine/Land/LandRenderZ.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/LandSplat.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Camera.h"
#include "Engine/Math/Frustum.h"
#include "Engine/Model/Model.h"
#include "Engine/Particle/ParticleManager.h"
#include "Engine/Render/Display.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/World/ObjectManager.h"
#include "tests/Engine/Land/LandTestSupport.h"
#include "tools/lib/SceneWriter.h"

namespace {

using nlohmann::json;

struct Resources {
    std::vector<uint8_t> scene, vis;
};

// The doorways' objects, instances 1 and 2.
const std::vector<tools::SceneInstance> kDoors = {{1, {5000, 0, 10000}}, {2, {5000, 0, 20000}}};

Resources Build(const json& scene, std::vector<tools::SceneInstance> instances = kDoors,
                std::vector<tools::SceneLayer> layers = {}) {
    Resources r;
    std::string error;
    EXPECT_TRUE(tools::BuildSceneResources(scene, instances, layers, &r.scene, &r.vis, &error)) << error;
    return r;
}

json Box(float x0, float z0, float x1, float z1) { return json::array({x0, -1000, z0, x1, 1000, z1}); }

// Three zones in a row along z, each 10,000 deep: a, b, c, joined by doorways ab and bc whose
// object +z points into the later zone.
json Row(bool closeBC = false, bool disableAB = false) {
    return json{{"groups",
                 {{{"name", "a"}, {"zone", true}, {"box", Box(0, 0, 10000, 10000)}},
                  {{"name", "b"}, {"zone", true}, {"box", Box(0, 10000, 10000, 20000)}},
                  {{"name", "c"}, {"zone", true}, {"box", Box(0, 20000, 10000, 30000)}}}},
                {"portals",
                 {{{"instance", 1}, {"front", "b"}, {"back", "a"}, {"disabled", disableAB}},
                  {{"instance", 2}, {"front", "c"}, {"back", "b"}, {"closed", closeBC}}}}};
}

// A doorway's quad at z, 2048 wide around x = 5000, y from -1024 to 1024, normal along +z or -z.
void Doorway(Portal& p, float z, bool alongZ) {
    p.m_avCorners[0] = VECTOR3D(3976, -1024, z);
    p.m_avCorners[1] = VECTOR3D(3976, 1024, z);
    p.m_avCorners[2] = VECTOR3D(6024, 1024, z);
    p.m_avCorners[3] = VECTOR3D(6024, -1024, z);
    p.m_vNormal = VECTOR3D(0, 0, alongZ ? 1.0f : -1.0f);
}

class VisibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_SceneGraph.Reset();
        g_VisGraph.Reset();
    }
    void TearDown() override {
        g_SceneGraph.Reset();
        g_VisGraph.Reset();
        g_DebugSettings.SetState(129, 0);
    }
    void Load(const Resources& r) {
        ASSERT_EQ(g_SceneGraph.LoadBytes(r.scene.data(), static_cast<uint32_t>(r.scene.size())), 0);
        ASSERT_EQ(g_VisGraph.LoadBytes(r.vis.data(), static_cast<uint32_t>(r.vis.size()), g_SceneGraph), 0);
        // The test has no portal objects: the quads are set here as the objects would set them.
        for (int z = 0; z < g_VisGraph.NumZones(); ++z)
            for (Portal& p : g_VisGraph.GetZone(z)->m_daPortals) {
                const float at = (z == 0 || p.m_usTargetZone == 0) ? 10000.0f : 20000.0f;
                Doorway(p, at, (p.m_usFlags & visgraph::kPortalNormalAlongZ) != 0);
            }
    }
    // One pass from the eye with an open frustum; the zone indices listed, in order.
    std::vector<int> Walk(const VECTOR3D& eye, const Frustum* f = nullptr) {
        g_GameState.IncrementRenderCounter();
        camera.position = eye;  // portal frusta are built from the render camera
        Frustum open;
        open.SetNull();
        DynamicArray<NodeIndex, 16> out;
        g_VisGraph.ParseVisGraph(eye, f ? *f : open, out);
        std::vector<int> zones;
        for (int i = 0; i < out.Count(); ++i) zones.push_back(g_SceneGraph.GetNode(out[i])->m_usZoneIndex);
        return zones;
    }
    bool Visible(int zone) const {
        return (g_VisGraph.GetZone(zone)->m_usFlags & visgraph::kZoneVisible) != 0 &&
               g_VisGraph.GetZone(zone)->m_dwStamp == static_cast<uint32_t>(g_GameState.GetRenderCounter());
    }
};

TEST_F(VisibilityTest, TheWalkPassesOpenDoorwaysThatFaceTheCamera) {
    Load(Build(Row()));
    // From zone a, looking through both doorways: all three are visible.
    EXPECT_EQ(Walk(VECTOR3D(5000, 0, 2000)), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(g_VisGraph.GetCurrentZone(), 0);
    // Moving into c: the remembered zone's neighbour is found, and the walk goes back through.
    EXPECT_EQ(Walk(VECTOR3D(5000, 0, 25000)), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(g_VisGraph.GetCurrentZone(), 2);
    // Outside every zone nothing is listed.
    EXPECT_TRUE(Walk(VECTOR3D(5000, 0, -5000)).empty());
}

TEST_F(VisibilityTest, ClosedAndDisabledPortalsStopSightButZonesBeyondAreStillExamined) {
    Load(Build(Row(/*closeBC=*/true)));
    EXPECT_EQ(Walk(VECTOR3D(5000, 0, 2000)), (std::vector<int>{0, 1}));
    EXPECT_FALSE(Visible(2));
    EXPECT_EQ(g_VisGraph.GetZone(2)->m_dwStamp, static_cast<uint32_t>(g_GameState.GetRenderCounter()));

    g_VisGraph.Reset();
    g_SceneGraph.Reset();
    Load(Build(Row(false, /*disableAB=*/true)));
    EXPECT_EQ(Walk(VECTOR3D(5000, 0, 2000)), (std::vector<int>{0}));
    EXPECT_FALSE(Visible(1));
    EXPECT_FALSE(Visible(2));
    // Zone c was reached through the not-visible b: examined in this pass, not visible.
    EXPECT_EQ(g_VisGraph.GetZone(2)->m_dwStamp, static_cast<uint32_t>(g_GameState.GetRenderCounter()));
}

TEST_F(VisibilityTest, EdgeOnAndOutsideFrustumPortalsAreNotPassed) {
    Load(Build(Row()));
    // A portal exactly edge-on to the eye: the facing test gives 0, which does not pass.
    g_VisGraph.GetZone(0)->m_daPortals[0].m_vNormal = VECTOR3D(1, 0, 0);  // edge-on to an eye at x = 5000
    const std::vector<int> edge = Walk(VECTOR3D(3976, 0, 2000));
    EXPECT_EQ(edge, (std::vector<int>{0}));
    // A frustum looking away (-z) from zone a leaves the doorway outside.
    Load(Build(Row()));
    Frustum away;
    away.SetNull();
    away.AddPlane(Plane(VECTOR3D(0, 0, -1), -2000.0f));  // inside where z <= 2000
    EXPECT_EQ(Walk(VECTOR3D(5000, 0, 2000), &away), (std::vector<int>{0}));
}

TEST_F(VisibilityTest, PortalsWhoseSidesFaceTheSameWayCannotLoopTheWalk) {
    Load(Build(Row()));
    // Both sides of the first doorway face +z and -z the wrong way round for a ring: make every
    // portal pass from everywhere by pointing all normals at the eye's side.
    for (int z = 0; z < g_VisGraph.NumZones(); ++z)
        for (Portal& p : g_VisGraph.GetZone(z)->m_daPortals) p.m_vNormal = VECTOR3D(0, 1, 0);
    const std::vector<int> zones = Walk(VECTOR3D(5000, 10, 2000));
    // The walk ends, with each zone listed a bounded number of times.
    EXPECT_FALSE(zones.empty());
    for (int z = 0; z < 3; ++z)
        EXPECT_LE(std::count(zones.begin(), zones.end(), z), EngineVisGraph::kMaxWalksPerZone * 4);
}

TEST_F(VisibilityTest, CameraZoneOnlyShowsExactlyTheCameraZones) {
    Load(Build(Row()));
    g_DebugSettings.SetState(129, 1);
    EXPECT_EQ(Walk(VECTOR3D(5000, 0, 2000)), (std::vector<int>{0}));
    EXPECT_FALSE(Visible(1));
    EXPECT_FALSE(Visible(2));
}

TEST_F(VisibilityTest, PrefetchCandidatesAreTheVisibleZonesAndTheirHiddenNeighboursOncePerSecond) {
    Load(Build(Row(/*closeBC=*/true)));
    Walk(VECTOR3D(5000, 0, 2000));
    DynamicArray<NodeIndex, 16> visible, result;
    for (int z = 0; z < 2; ++z) visible.Add(g_VisGraph.GetZone(z)->m_Node);
    visible.Add(g_VisGraph.GetZone(1)->m_Node);  // listed twice
    g_GameState.SetGameTimer(10.0f);
    g_VisGraph.FindInvisibleNeighbors(visible, result);
    ASSERT_EQ(result.Count(), 3);
    EXPECT_TRUE(result[0] < result[1] && result[1] < result[2]);
    // Offered less than a second ago: nothing again; at one second they are offered once more.
    DynamicArray<NodeIndex, 16> again;
    g_GameState.SetGameTimer(10.5f);
    g_VisGraph.FindInvisibleNeighbors(visible, again);
    EXPECT_EQ(again.Count(), 0);
    DynamicArray<NodeIndex, 16> later;
    g_GameState.SetGameTimer(11.0f);
    g_VisGraph.FindInvisibleNeighbors(visible, later);
    EXPECT_EQ(later.Count(), 3);
}

TEST_F(VisibilityTest, ResourcesWithBadCountsOrIndicesAreRefused) {
    Resources r = Build(Row());
    // A zone naming a node beyond the graph, a portal naming a zone beyond the count.
    ASSERT_EQ(g_SceneGraph.LoadBytes(r.scene.data(), static_cast<uint32_t>(r.scene.size())), 0);
    std::vector<uint8_t> badNode = r.vis;
    badNode[4] = 200;
    EXPECT_EQ(g_VisGraph.LoadBytes(badNode.data(), static_cast<uint32_t>(badNode.size()), g_SceneGraph),
              EngineVisGraph::kLoadBadIndex);
    EXPECT_EQ(g_VisGraph.NumZones(), 0);
    std::vector<uint8_t> badZone = r.vis;
    badZone[4 + 8 + 4] = 9;  // zone 0's first portal's target
    EXPECT_EQ(g_VisGraph.LoadBytes(badZone.data(), static_cast<uint32_t>(badZone.size()), g_SceneGraph),
              EngineVisGraph::kLoadBadIndex);
    std::vector<uint8_t> shortVis(r.vis.begin(), r.vis.end() - 3);
    EXPECT_EQ(g_VisGraph.LoadBytes(shortVis.data(), static_cast<uint32_t>(shortVis.size()), g_SceneGraph),
              EngineVisGraph::kLoadTruncated);
    // A zone count far beyond the bytes.
    std::vector<uint8_t> huge = r.vis;
    huge[2] = 0xFF;
    EXPECT_EQ(g_VisGraph.LoadBytes(huge.data(), static_cast<uint32_t>(huge.size()), g_SceneGraph),
              EngineVisGraph::kLoadTruncated);

    // Scene graphs whose links name missing nodes or loop are refused whole.
    std::vector<uint8_t> s = r.scene;
    const size_t node2 = 4 + 38 + 6;  // node 1 (the unnamed root) is a header and an empty string
    s[node2 + 8] = 0x40;              // node 2's parent: 64
    EXPECT_EQ(g_SceneGraph.LoadBytes(s.data(), static_cast<uint32_t>(s.size())),
              EngineSceneGraph::kLoadBadIndex);
    EXPECT_EQ(g_SceneGraph.NumNodes(), 0);
    std::vector<uint8_t> loop = r.scene;
    loop[node2 + 12] = 2;  // node 2's next sibling is itself
    EXPECT_EQ(g_SceneGraph.LoadBytes(loop.data(), static_cast<uint32_t>(loop.size())),
              EngineSceneGraph::kLoadBadIndex);
    std::vector<uint8_t> cut(r.scene.begin(), r.scene.end() - 5);
    EXPECT_EQ(g_SceneGraph.LoadBytes(cut.data(), static_cast<uint32_t>(cut.size())),
              EngineSceneGraph::kLoadTruncated);
}

// Geometry with a box of its own for the scene-graph tests.
class BoxGeometry : public landtest::BoxObject {};

TEST_F(VisibilityTest, MovedGeometryClimbsOutAndDescendsIntoTheOneGroupThatHoldsIt) {
    const json scene = {{"groups",
                         {{{"name", "west"}, {"box", Box(0, 0, 10000, 10000)}},
                          {{"name", "east"}, {"box", Box(10000, 0, 20000, 10000)}},
                          {{"name", "wide"}, {"box", Box(15000, 0, 30000, 10000)}}}}};
    const Resources r = Build(scene);
    ASSERT_EQ(g_SceneGraph.LoadBytes(r.scene.data(), static_cast<uint32_t>(r.scene.size())), 0);
    BoxGeometry o;
    o.half = VECTOR3D(10, 10, 10);
    o.SetPosition(VECTOR3D(5000, 0, 5000));
    const NodeIndex n = g_SceneGraph.AddGeometry(&o, 0);
    ASSERT_NE(n, 0);
    g_SceneGraph.UpdateGraphIfModified();
    EXPECT_STREQ(g_SceneGraph.GetParentName(n), "west");
    // Into east (which alone holds it), then where east and wide both hold it: the root's level.
    // Out of west where east and wide both hold it: it stays at the root's level.
    o.SetPosition(VECTOR3D(17000, 0, 5000));
    g_SceneGraph.UpdateGraphIfModified();
    EXPECT_EQ(g_SceneGraph.GetNode(n)->m_Parent, 1);
    // Then down into east, which alone holds it.
    o.SetPosition(VECTOR3D(12000, 0, 5000));
    g_SceneGraph.UpdateGraphIfModified();
    EXPECT_STREQ(g_SceneGraph.GetParentName(n), "east");
    // Movement reported while loading changes nothing.
    g_SceneGraph.SetLoading(true);
    o.SetPosition(VECTOR3D(5000, 0, 5000));
    g_SceneGraph.SetLoading(false);
    g_SceneGraph.UpdateGraphIfModified();
    EXPECT_STREQ(g_SceneGraph.GetParentName(n), "east");
    // Removing and adding reuses the index.
    g_SceneGraph.RemoveGeometry(&o);
    BoxGeometry p;
    p.half = VECTOR3D(1, 1, 1);
    EXPECT_EQ(g_SceneGraph.AddGeometry(&p, 0), n);
    g_SceneGraph.RemoveGeometry(&p);
}

TEST_F(VisibilityTest, NestedZonesGiveWayToTheInnermostAndNamesAreCut) {
    const std::string longName(31, 'n');
    const json scene = {
        {"groups",
         {{{"name", "A"},
           {"zone", true},
           {"box", Box(0, 0, 30000, 30000)},
           {"groups",
            {{{"name", "B"},
              {"zone", true},
              {"box", Box(0, 0, 20000, 20000)},
              {"groups", {{{"name", longName}, {"zone", true}, {"box", Box(0, 0, 10000, 10000)}}}}}}}}}}};
    Resources r = Build(scene);
    ASSERT_EQ(g_SceneGraph.LoadBytes(r.scene.data(), static_cast<uint32_t>(r.scene.size())), 0);
    ASSERT_EQ(g_VisGraph.LoadBytes(r.vis.data(), static_cast<uint32_t>(r.vis.size()), g_SceneGraph), 0);
    DynamicArray<int, 8> zones;
    g_SceneGraph.FindVisGraphNodes(VECTOR3D(5000, 0, 5000), zones);
    ASSERT_EQ(zones.Count(), 2);
    EXPECT_EQ(zones[0], 0);
    EXPECT_EQ(zones[1], 2);
    // The enclosing zone of a zone node is its parent zone's node, not itself.
    const NodeIndex c = g_VisGraph.GetZone(2)->m_Node;
    EXPECT_EQ(g_SceneGraph.GetParentZoneIndex(c), g_VisGraph.GetZone(1)->m_Node);
    EXPECT_EQ(std::string(EngineSceneGraphNode::sm_daNodeNames[c].GetName()), longName);
}

// A geometry's parent node and enclosing zone come from its node's record in the graph.
TEST_F(VisibilityTest, GeometryAsksTheGraphForItsParentNodeAndZone) {
    const json scene = {{"groups",
                         {{{"name", "A"},
                           {"zone", true},
                           {"box", Box(0, 0, 20000, 20000)},
                           {"groups", {{{"name", "room"}, {"box", Box(0, 0, 10000, 10000)}}}}}}}};
    Resources r = Build(scene);
    ASSERT_EQ(g_SceneGraph.LoadBytes(r.scene.data(), static_cast<uint32_t>(r.scene.size())), 0);
    ASSERT_EQ(g_VisGraph.LoadBytes(r.vis.data(), static_cast<uint32_t>(r.vis.size()), g_SceneGraph), 0);
    BoxGeometry o;
    EXPECT_EQ(o.GetParentNode(), 0);  // no node yet
    EXPECT_EQ(o.GetParentZone(), 0);
    o.half = VECTOR3D(10, 10, 10);
    o.SetPosition(VECTOR3D(5000, 0, 5000));
    ASSERT_NE(g_SceneGraph.AddGeometry(&o, 0), 0);
    g_SceneGraph.UpdateGraphIfModified();
    const NodeIndex parent = o.GetParentNode();
    ASSERT_NE(parent, 0);
    EXPECT_STREQ(EngineSceneGraphNode::sm_daNodeNames[parent].GetName(), "room");
    EXPECT_EQ(o.GetParentZone(), g_VisGraph.GetZone(0)->m_Node);
    g_SceneGraph.RemoveGeometry(&o);
}

TEST_F(VisibilityTest, InNodeQueriesFindGeometryUnderASharedGroupOnce) {
    const json scene = {{"groups",
                         {{{"name", "hall"},
                           {"box", Box(0, 0, 20000, 10000)},
                           {"groups",
                            {{{"name", "z1"}, {"zone", true}, {"box", Box(0, 0, 10000, 10000)}},
                             {{"name", "z2"}, {"zone", true}, {"box", Box(10000, 0, 20000, 10000)}}}}}}}};
    Resources r = Build(scene);
    ASSERT_EQ(g_SceneGraph.LoadBytes(r.scene.data(), static_cast<uint32_t>(r.scene.size())), 0);
    ASSERT_EQ(g_VisGraph.LoadBytes(r.vis.data(), static_cast<uint32_t>(r.vis.size()), g_SceneGraph), 0);
    // A wide object hangs in the hall itself (neither zone holds it).
    BoxGeometry o;
    o.half = VECTOR3D(3000, 10, 10);
    o.SetPosition(VECTOR3D(10000, 0, 5000));
    o.SetModelID(0x00120001);
    o.Show(true);
    ASSERT_NE(g_SceneGraph.AddGeometry(&o, 0), 0);
    g_SceneGraph.UpdateGraphIfModified();
    EXPECT_STREQ(g_SceneGraph.GetParentName(o.GetNodeIndex()), "hall");
    g_GameState.IncrementRenderCounter();
    Frustum open;
    open.SetNull();
    GeometryList list;
    for (int z = 0; z < 2; ++z)
        g_SceneGraph.FindGeometryInFrustumInNode(open, g_VisGraph.GetZone(z)->m_Node, list);
    EXPECT_EQ(list.NumObjects(), 1);
    GeometryList sphere;
    g_SceneGraph.FindGeometryInSphere(BoundingSphere(VECTOR3D(10000, 0, 5000), 100), 1, false, sphere);
    EXPECT_EQ(sphere.NumObjects(), 1);
    g_SceneGraph.RemoveGeometry(&o);
    o.SetModelID(0);
}

// ---- strips ----------------------------------------------------------------------------------

std::vector<uint8_t> Strip(const std::vector<std::array<int, 3>>& tris) {
    VBMeshAllocator alloc;
    PolygonRenderGroup group;
    LandSplat pass{};
    pass.RenderGroupBuild_Start(group, alloc);
    for (const auto& t : tris) pass.RenderGroupBuild_AddTri(t[0], t[1], t[2]);
    pass.RenderGroupBuild_Finish(alloc);
    EXPECT_EQ(group.iNumStripVerts % 64, 0);
    EXPECT_EQ(group.iNumTriangles, static_cast<int>(tris.size()));
    std::vector<uint8_t> out(group.pStripIndices, group.pStripIndices + group.iNumStripVerts);
    group.pVBRefs = nullptr;
    group.pStripIndices = nullptr;
    return out;
}

TEST(SplatStrips, RowsOfQuadsFormOneStripPaddedToBlocks) {
    const std::vector<uint8_t> s = Strip({{0, 13, 1}, {13, 1, 14}, {1, 14, 2}, {14, 2, 15}});
    ASSERT_EQ(s.size(), 64u);
    EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.begin() + 7), (std::vector<uint8_t>{1, 14, 2, 15, 3, 16, 0}));
    EXPECT_TRUE(std::all_of(s.begin() + 7, s.end(), [](uint8_t b) { return b == 0; }));
    // A reversed pair extends by two entries (the repeat keeps the triangle's winding).
    const std::vector<uint8_t> r = Strip({{0, 1, 2}, {2, 1, 3}});
    EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 6), (std::vector<uint8_t>{1, 2, 3, 2, 4, 0}));
}

TEST(SplatStrips, LongStripsAndBlockEdgesStartNewStripsInsideOneBlock) {
    // 40 triangles along one row: the strip stops at 28 entries or more.
    std::vector<std::array<int, 3>> tris;
    for (int i = 0; i < 40; ++i)
        tris.push_back(i % 2 == 0 ? std::array<int, 3>{i / 2, i / 2 + 50, i / 2 + 1}
                                  : std::array<int, 3>{i / 2 + 50, i / 2 + 1, i / 2 + 51});
    const std::vector<uint8_t> s = Strip(tris);
    int run = 0, longest = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        run = s[i] ? run + 1 : 0;
        longest = std::max(longest, run);
        // No strip crosses a 64-byte block.
        if (i % 64 == 63) {
            EXPECT_EQ(s[i], 0) << i;
        }
    }
    EXPECT_LE(longest, 29);
    EXPECT_GE(longest, 28);
    // Unconnected triangles: 4 bytes each; the 16th starts after zeros at the next block.
    std::vector<std::array<int, 3>> apart;
    for (int i = 0; i < 17; ++i) apart.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    const std::vector<uint8_t> a = Strip(apart);
    EXPECT_EQ(a[60], 46);  // triangle 15 still fits the first block with its end
    EXPECT_EQ(a[63], 0);
    EXPECT_EQ(a[64], 49);  // triangle 16 starts the second block
}

TEST(SplatAlpha, CoverageCountsGiveTheTableAlphas) {
    EXPECT_EQ((std::vector<int>(kSplatAlpha, kSplatAlpha + 5)), (std::vector<int>{0, 108, 121, 128, 135}));
}

}  // namespace

// ---- the demo level ----------------------------------------------------------------------------

// The demo level's zones and doorways as the level tool writes them from its description; the
// portal quads set as its portal objects set them (the object's square, scaled, at its position).
class DemoZonesTest : public VisibilityTest {
protected:
    void SetUp() override {
        VisibilityTest::SetUp();
        std::ifstream in(TALVO_SOURCE_DIR "/data/levels/demo/level.json");
        ASSERT_TRUE(in.good());
        const json level = json::parse(in);
        std::vector<tools::SceneInstance> instances;
        for (const json& i : level["instances"])
            if (i.contains("position"))
                instances.push_back({i["id"].get<int32_t>(),
                                     {i["position"][0].get<float>(), i["position"][1].get<float>(),
                                      i["position"][2].get<float>()}});
        const Resources r = Build(level["scene"], instances);
        ASSERT_EQ(g_SceneGraph.LoadBytes(r.scene.data(), static_cast<uint32_t>(r.scene.size())), 0);
        ASSERT_EQ(g_VisGraph.LoadBytes(r.vis.data(), static_cast<uint32_t>(r.vis.size()), g_SceneGraph), 0);
        ASSERT_EQ(g_VisGraph.NumZones(), 3);
        for (const char* name : {"south", "middle", "north"}) zone[name] = ZoneOf(Centre(name, level));
        // Each doorway's two sides: the open ones by their zones, the closed door by its flag.
        for (const json& p : level["scene"]["portals"]) {
            const json* object = nullptr;
            for (const json& i : level["instances"])
                if (i["id"] == p["instance"]) object = &i;
            ASSERT_NE(object, nullptr);
            const int front = zone[p["front"].get<std::string>()], back = zone[p["back"].get<std::string>()];
            const bool closed = p.value("closed", false);
            for (auto [from, to] : {std::pair{front, back}, std::pair{back, front}})
                for (Portal& portal : g_VisGraph.GetZone(from)->m_daPortals)
                    if (portal.m_usTargetZone == to &&
                        ((portal.m_usFlags & visgraph::kPortalClosed) != 0) == closed)
                        Quad(portal, (*object)["position"], (*object)["scale"]);
        }
    }
    VECTOR3D Centre(const char* name, const json& level) {
        for (const json& g : level["scene"]["groups"])
            if (g["name"] == name) {
                const json& b = g["box"];
                return VECTOR3D((b[0].get<float>() + b[3].get<float>()) / 2, 3000,
                                (b[2].get<float>() + b[5].get<float>()) / 2);
            }
        ADD_FAILURE() << name;
        return VECTOR3D();
    }
    static void Quad(Portal& p, const json& at, const json& scale) {
        const float x = at[0], y = at[1], z = at[2], sx = scale[0], sy = scale[1];
        p.m_avCorners[0] = VECTOR3D(x - 1024 * sx, y - 1024 * sy, z);
        p.m_avCorners[1] = VECTOR3D(x - 1024 * sx, y + 1024 * sy, z);
        p.m_avCorners[2] = VECTOR3D(x + 1024 * sx, y + 1024 * sy, z);
        p.m_avCorners[3] = VECTOR3D(x + 1024 * sx, y - 1024 * sy, z);
        p.m_vNormal = VECTOR3D(0, 0, (p.m_usFlags & visgraph::kPortalNormalAlongZ) ? 1.0f : -1.0f);
    }
    // The innermost zone whose box holds the point; -1 for none.
    static int ZoneOf(const VECTOR3D& p) {
        for (int z = 0; z < g_VisGraph.NumZones(); ++z) {
            const AlignedBoundingBox& b = g_SceneGraph.GetNode(g_VisGraph.GetZone(z)->m_Node)->m_abb;
            if (b.min.x <= p.x && p.x <= b.max.x && b.min.z <= p.z && p.z < b.max.z) return z;
        }
        return -1;
    }
    // A 90-degree view along +z or -z from the eye, with a near plane as the display's has.
    static Frustum View(const VECTOR3D& eye, float dirZ) {
        Frustum f;
        f.SetNull();
        const VECTOR3D ahead(0, 0, dirZ);
        f.AddPlane(Plane(ahead, ahead.Dot(eye) + 16.0f));
        const float k = 0.70710678f;
        for (const VECTOR3D& n : {VECTOR3D(k, 0, dirZ * k), VECTOR3D(-k, 0, dirZ * k),
                                  VECTOR3D(0, k, dirZ * k), VECTOR3D(0, -k, dirZ * k)})
            f.AddPlane(Plane(n, n.Dot(eye)));
        return f;
    }
    std::map<std::string, int> zone;
};

// Flying south from the north zone across its boundary onto the platform: the middle zone is seen
// through the boundary's portal before the camera reaches it, the camera's zone changes once as it
// passes, behind it the north zone drops out of sight (and comes back when the camera turns round),
// and the south zone shows through the next boundary, which spans the whole view ahead. The ground
// runs on across the boundaries, so their portals span the zones' whole width: a figure beyond one
// is drawn wherever the camera sees it.
TEST_F(DemoZonesTest, FlyingThroughTheDoorwayChangesTheVisibleZones) {
    const int south = zone["south"], middle = zone["middle"], north = zone["north"];
    ASSERT_TRUE(south >= 0 && middle >= 0 && north >= 0 && south != middle && middle != north);
    int changes = 0, last = -1;
    for (float z = 60000; z >= 30000; z -= 500) {
        const VECTOR3D eye(40960, 3000, z);
        const Frustum view = View(eye, -1);
        const std::vector<int> seen = Walk(eye, &view);
        SCOPED_TRACE(z);
        const int in = z > 43008 ? north : middle;
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0], in);
        EXPECT_EQ(g_VisGraph.GetCurrentZone(), in);
        if (last != -1 && last != g_VisGraph.GetCurrentZone()) ++changes;
        last = g_VisGraph.GetCurrentZone();
        auto has = [&](int zi) { return std::count(seen.begin(), seen.end(), zi) > 0; };
        if (in == north) {
            EXPECT_TRUE(has(middle)) << "the doorway ahead";
        } else {
            EXPECT_FALSE(has(north)) << "the boundary behind";
            EXPECT_TRUE(has(south)) << "the next boundary ahead";
        }
    }
    EXPECT_EQ(changes, 1);
    // Turned round on the platform: the north zone through the doorway again.
    const VECTOR3D eye(40960, 3000, 38000);
    const Frustum back = View(eye, 1);
    const std::vector<int> seen = Walk(eye, &back);
    EXPECT_EQ(seen, (std::vector<int>{middle, north}));
    // Far west of the platform, under the cave roof, looking north: the north zone too.
    const VECTOR3D west(4096, 3000, 36000);
    const Frustum north2 = View(west, 1);
    EXPECT_EQ(Walk(west, &north2), (std::vector<int>{middle, north}));
}

// ---- the world pass ----------------------------------------------------------------------------

// An object that notes what the world pass does with it: drawn (in order), prefetched.
class Probe : public landtest::BoxObject {
public:
    Probe(std::vector<const Probe*>* log, Model* m, DataUnitID id, const VECTOR3D& at)
        : drawn(log), model(m) {
        half = VECTOR3D(100, 100, 100);
        SetPosition(at);
        SetModelID(id);
        Show(true);
    }
    Model* GetModel(int) override {
        if (model) model->AddReference();
        return model;
    }
    bool ShouldRender(bool) override { return true; }
    int Render(bool, RenderState&, InstanceRenderData*) override {
        drawn->push_back(this);
        return 0;
    }
    int Prefetch(unsigned int) override {
        ++prefetched;
        return answer;
    }
    bool MarkedThisFrame() const {
        return GetVisiblePassStamp() == static_cast<unsigned int>(g_GameState.GetVisibleObjectCounter());
    }
    std::vector<const Probe*>* drawn;
    Model* model;
    int prefetched = 0, answer = 3;
};

class NoParticles : public ParticleSystemInterface {};

constexpr DataUnitID kModelA = 0x00120001, kModelB = 0x00120081, kModelC = 0x00120005;  // A, B share a chain

class WorldPassTest : public VisibilityTest {
protected:
    void SetUp() override {
        VisibilityTest::SetUp();
        savedDisplay = g_pDisplay;
        savedRender = g_pRender;
        g_pDisplay = &display;  // an open world frustum, no renderer
        g_pRender = nullptr;
        savedSceneGraph = g_GameState.SceneGraphRendererEnabled();
        g_GameState.EnableSceneGraphRenderer(true);
        for (Model* m : {&a, &b, &c}) {
            m->SetState(eDataUnitValid);
            m->AddReference();  // the test's own: the pass's releases never free it
        }
    }
    void TearDown() override {
        for (auto& p : probes) g_SceneGraph.RemoveGeometry(p.get());
        probes.clear();
        g_ObjectManager.ClearVisibleLists();
        g_RenderedResources.ReleaseAllResources();
        g_GameState.EnableSceneGraphRenderer(savedSceneGraph);
        g_pDisplay = savedDisplay;
        g_pRender = savedRender;
        VisibilityTest::TearDown();
    }
    Probe* Add(Model* m, DataUnitID id, const VECTOR3D& at, bool inGraph = true) {
        probes.emplace_back(new Probe(&drawn, m, id, at));
        if (inGraph) {
            EXPECT_NE(g_SceneGraph.AddGeometry(probes.back().get(), 0), 0);
        }
        return probes.back().get();
    }
    // The drawn objects (or those given) by the order they were made in.
    std::vector<int> Names(std::vector<const Probe*> of = {}) const {
        if (of.empty()) of = drawn;
        std::vector<int> names;
        for (const Probe* p : of)
            for (size_t i = 0; i < probes.size(); ++i)
                if (probes[i].get() == p) names.push_back(static_cast<int>(i));
        return names;
    }
    // One frame's world pass as the frame renderer runs it.
    void Frame() {
        drawn.clear();
        g_GameState.IncrementRenderCounter();
        g_ObjectManager.ClearVisibleLists();
        g_SceneGraph.UpdateGraphIfModified();
        camera.position = eye;
        g_Land.RenderBegin();
        g_Land.RenderZBuffer();
        g_Land.RenderEnd();
    }

    Display display;
    Display* savedDisplay = nullptr;
    RendererBase* savedRender = nullptr;
    bool savedSceneGraph = false;
    Model a{kModelA, true}, b{kModelB, true}, c{kModelC, true};
    std::vector<std::unique_ptr<Probe>> probes;
    std::vector<const Probe*> drawn;
    VECTOR3D eye{5000, 0, 2000};
};

// Runs of one model are drawn in the order their objects were added, runs of models that share a
// chain newest first, chains in index order; an object listed twice is
// drawn once; translucent objects (alpha below 0.99) and particle systems without particles are
// not drawn in runs; a run whose model is not loaded is not drawn and its opaque objects fade in.
TEST_F(WorldPassTest, ObjectsAreDrawnRunByRunInTheOrderTheyWereAdded) {
    g_GameState.IncrementRenderCounter();
    Probe* a1 = Add(&a, kModelA, eye, false);
    Probe* b1 = Add(&b, kModelB, eye, false);
    Probe* a2 = Add(&a, kModelA, eye, false);
    Probe* c1 = Add(&c, kModelC, eye, false);
    Probe* a3 = Add(&a, kModelA, eye, false);
    Probe* held = Add(&a, kModelA, eye, false);
    held->SetAlphaModulate(0.98f);
    Probe* almost = Add(&b, kModelB, eye, false);
    almost->SetAlphaModulate(0.99f);
    NoParticles none;
    Probe* sparks = Add(nullptr, 0, eye, false);
    sparks->SetParticleSystem(&none);
    RenderObjectsByModel list;
    list.Clear();
    for (Probe* p : {a1, b1, a2, c1, a3, a1, held, almost, sparks}) list.AddObject(p);
    GeometryList empty;
    list.RenderAllObjects(empty);
    // The chain is taken newest first, so of two models in one chain the one added last leads.
    EXPECT_EQ(Names(), Names({b1, almost, a1, a2, a3, c1}));
    for (const auto& p : probes) EXPECT_EQ(p->GetRenderChainNext(), nullptr) << "every chain emptied";
    sparks->SetParticleSystem(nullptr);

    // Model b still loading: its run fades in instead; an object already fading is left alone.
    b.SetState(eDataUnitPending);
    g_GameState.IncrementRenderCounter();
    drawn.clear();
    b1->SetAlphaModulate(1.0f);
    almost->SetAlphaModulate(0.995f);
    for (Probe* p : {b1, almost, a1}) list.AddObject(p);
    list.RenderAllObjects(empty);
    EXPECT_EQ(Names(), Names({a1}));
    EXPECT_EQ(b1->GetAlphaModulate(), 0.0f);
    EXPECT_TRUE(b1->DoingFadeIn());
    EXPECT_EQ(almost->GetAlphaModulate(), 0.995f);
    EXPECT_FALSE(almost->DoingFadeIn());
    EXPECT_FALSE(a1->DoingFadeIn());
}

// Behind a closed door, an object within the near sphere (40,960) of the camera is marked visible
// but not drawn, one beyond it is neither; in sight through the open doorway, both; objects found
// by both sphere queries are marked once; the zone behind the door is offered for prefetch.
TEST_F(WorldPassTest, TheNearSphereMarksObjectsBehindClosedDoorsWithoutDrawingThem) {
    const json scene = {{"groups",
                         {{{"name", "a"}, {"zone", true}, {"box", Box(0, 0, 10000, 10000)}},
                          {{"name", "b"}, {"zone", true}, {"box", Box(0, 10000, 10000, 20000)}},
                          {{"name", "c"}, {"zone", true}, {"box", Box(0, 20000, 10000, 90000)}}}},
                        {"portals",
                         {{{"instance", 1}, {"front", "b"}, {"back", "a"}},
                          {{"instance", 2}, {"front", "c"}, {"back", "b"}, {"closed", true}}}}};
    Load(Build(scene));
    g_GameState.SetViewDepth(40.0f, 6.0f);  // 81,920 units: the view reaches everything here
    Probe* near = Add(&a, kModelA, VECTOR3D(5000, 0, 32000));  // in c, 30,000 away
    Probe* far = Add(&a, kModelA, VECTOR3D(5000, 0, 52000));   // in c, 50,000 away
    Probe* open = Add(&c, kModelC, VECTOR3D(5000, 0, 15000));  // in b, seen through the doorway
    Probe* here = Add(&b, kModelB, VECTOR3D(5000, 0, 5000));   // in a, the camera's zone
    here->SetRunState(Object::kRunVisible);
    g_GameState.SetGameTimer(100.0f);
    Frame();
    EXPECT_EQ(g_ObjectManager.GetNumRunVisible(), 1) << "found by both sphere queries, listed once";
    EXPECT_TRUE(near->MarkedThisFrame());
    EXPECT_FALSE(far->MarkedThisFrame());
    EXPECT_TRUE(open->MarkedThisFrame());
    EXPECT_TRUE(here->MarkedThisFrame());
    EXPECT_EQ(Names(), Names({here, open}));
    // Zone c borders the visible b: its objects within the view depth are prefetched.
    EXPECT_EQ(near->prefetched, 1);
    EXPECT_EQ(far->prefetched, 1);
    EXPECT_EQ(here->prefetched, 1);
    // Opened: both are drawn; the next frame within the second offers nothing for prefetch.
    for (int z = 0; z < g_VisGraph.NumZones(); ++z)
        for (Portal& p : g_VisGraph.GetZone(z)->m_daPortals) p.m_usFlags &= ~visgraph::kPortalClosed;
    g_GameState.SetGameTimer(100.5f);
    Frame();
    EXPECT_TRUE(far->MarkedThisFrame());
    EXPECT_EQ(drawn.size(), 4u);
    EXPECT_EQ(near->prefetched, 1);
    g_GameState.SetViewDepth(16.0f, 6.0f);
}
