// The object's own lighting: the lights it gathers from its layer, and the colours it computes on
// the main processor into its unique lighting unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Land/EngineVisGraph.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Light/LightManager.h"
#include "Engine/Data/LightingCache.h"
#include "Engine/Light/ObjectLighting.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectNormals.h"
#include "tests/Engine/Model/ModelTestSupport.h"
#include "tools/lib/SceneWriter.h"

namespace {
namespace objectlightingtest_cpp {

using modeltest::Id;

struct Sunny : CallBack {
    GlobalLighting mine;
    int lit = 0;
    GlobalLighting* DoAmbientCallBack(Object*, const GlobalLighting&) override { return &mine; }
    void DoLightingCallBack() override { ++lit; }
};

class ObjectLighting : public modeltest::ModelLoaderFixture {
protected:
    void SetUp() override {
        ModelLoaderFixture::SetUp();
        g_Land.Reset();
        g_Land.SetSize(64, 64);
        ASSERT_EQ(g_Land.AddLayer(8, 8, VECTOR3D(0, 0, 0)), 0);
        g_Land.GetLayer(0)->GetVisibilitySet().Add(0);
        hardware = g_DebugSettings.GetState(DEBUGFLAG_HARDWARE_LIGHTING);
    }
    void TearDown() override {
        object.FreeLighting();
        object.SetLightingID(0);
        g_DebugSettings.SetState(DEBUGFLAG_HARDWARE_LIGHTING, hardware);
        g_Lights.Reset();
        g_Land.Reset();
        Layer::FreeLinkNodeHeap();
        ModelLoaderFixture::TearDown();
    }
    LightSource* Light(const VECTOR3D& at, float radius, bool dynamic) {
        Frame f;
        f.SetPosition(at);
        auto* l = static_cast<PointLightSource*>(dynamic ? g_Lights.CreateDynamicPointLight(f)
                                                         : g_Lights.CreatePointLight(f));
        l->SetRadius(radius);
        l->SetLayer(0);
        l->AddToLayers();
        return l;
    }
    Object object;
    ActiveLightList list{};
    int hardware = 1;
};

TEST_F(ObjectLighting, LayerLightsCallbacksAndPrecomputedObjects) {
    list.Shrink();
    object.GetLayerLights(list, false);  // no layer, no callback
    EXPECT_EQ(list.iCount, 0);

    object.SetLayerIndex(0);
    object.SetPosition(VECTOR3D(4096, 0, 4096));
    LightSource* still = Light(VECTOR3D(4096, 500, 4096), 3000, false);
    LightSource* moving = Light(VECTOR3D(4096, 900, 4096), 3000, true);
    list.Shrink();
    object.GetLayerLights(list, false);
    ASSERT_EQ(list.iCount, 3);
    EXPECT_EQ(list.aLights[1].vWorldPosition, still->GetPosition());
    EXPECT_FALSE(object.GetFlags2() & Object::kFindClosestLights);  // the choice is cached now

    // With precomputed lighting only dynamic lights come, unless hardware lighting is off.
    object.SetLightingID(Id(77));
    object.SetShouldRecalcLights();
    list.Shrink();
    object.GetLayerLights(list, false);
    ASSERT_EQ(list.iCount, 1);
    EXPECT_EQ(list.aLights[0].vWorldPosition, moving->GetPosition());
    g_DebugSettings.SetState(DEBUGFLAG_HARDWARE_LIGHTING, 0);
    object.SetShouldRecalcLights();
    list.Shrink();
    object.GetLayerLights(list, false);
    EXPECT_EQ(list.iCount, 3);
    object.SetLightingID(0);

    // An ambient callback's own record lights the object instead, with no layer lights.
    Sunny sunny;
    sunny.mine.m_vDirection = VECTOR3D(1, 0, 0);
    sunny.mine.m_vColor = VECTOR3D(0.9f, 0.8f, 0.7f);
    sunny.mine.m_vAmbient = VECTOR3D(0.1f, 0.1f, 0.1f);
    object.GetCallBackManager().AddCallBack(&sunny, eCallBackAmbient);
    list.Shrink();
    object.GetLayerLights(list, false);
    ASSERT_EQ(list.iCount, 1);
    EXPECT_FLOAT_EQ(list.aLights[0].afColor[0], 0.9f);
    EXPECT_FLOAT_EQ(list.afAmbient[0], 0.1f);
    object.GetCallBackManager().AddCallBack(nullptr, eCallBackAmbient);
}

TEST_F(ObjectLighting, ZoneColouringLightsEachZoneInItsOwnColourAndNothingElse) {
    using nlohmann::json;
    auto box = [](float x0, float x1) { return json::array({x0, -1000, 0, x1, 1000, 10000}); };
    // A zone inside a plain group, and a plain group that is in no zone.
    const json scene = {{"groups",
                         {{{"name", "hall"},
                           {"box", box(0, 20000)},
                           {"groups", {{{"name", "room"}, {"zone", true}, {"box", box(0, 10000)}}}}},
                          {{"name", "yard"}, {"box", box(30000, 40000)}}}}};
    std::vector<uint8_t> graph, vis;
    std::string error;
    ASSERT_TRUE(tools::BuildSceneResources(scene, {}, {}, &graph, &vis, &error)) << error;
    g_SceneGraph.Reset();
    g_VisGraph.Reset();
    ASSERT_EQ(g_SceneGraph.LoadBytes(graph.data(), static_cast<uint32_t>(graph.size())), 0);
    ASSERT_EQ(g_VisGraph.LoadBytes(vis.data(), static_cast<uint32_t>(vis.size()), g_SceneGraph), 0);
    ASSERT_EQ(g_VisGraph.NumZones(), 1);
    const NodeIndex room = g_VisGraph.GetZone(0)->m_Node;
    ASSERT_NE(room, 0);

    // A lit object in the zone with a light nearby, turned a quarter about y.
    object.SetLayerIndex(0);
    Frame turned;
    turned.SetVectorAndAngle(VECTOR3D(0, 1, 0), 1.5707964f);
    turned.SetPosition(VECTOR3D(5000, 0, 5000));
    object.SetFrame(turned);
    Light(VECTOR3D(5000, 500, 5000), 3000, false);
    const NodeIndex node = g_SceneGraph.AddGeometry(&object, 0);
    ASSERT_NE(node, 0);
    g_SceneGraph.UpdateGraphIfModified();
    ASSERT_EQ(g_SceneGraph.GetParentZoneIndex(node), room);

    const int was = g_DebugSettings.GetState(DEBUGFLAG_COLOR_VIS_GRAPH_ZONES);
    g_DebugSettings.SetState(DEBUGFLAG_COLOR_VIS_GRAPH_ZONES, 1);
    struct Case {
        VECTOR3D at;
        int index;  // into the zone colour table
    };
    // Zone n takes colour n mod 31 + 1; outside every zone, colour 0 (red).
    const Case cases[] = {{VECTOR3D(5000, 0, 5000), room % 31 + 1}, {VECTOR3D(35000, 0, 5000), 0}};
    const float table[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}};
    for (const Case& c : cases) {
        ASSERT_LT(c.index, 5);
        object.SetPosition(c.at);
        g_SceneGraph.UpdateGraphIfModified();
        list.Shrink();
        object.GetLayerLights(list, false);
        ASSERT_EQ(list.iCount, 1) << c.index;  // the zone light only, not the one nearby
        const ActiveLightEntry& e = list.aLights[0];
        EXPECT_EQ(e.iType, eLightDirectional);
        for (int ch = 0; ch < 3; ++ch) {
            // Packed halved as a lighting file's colour: a full channel comes back as 254.
            const float want = (table[c.index][ch] == 255 ? 254.0f : 0.0f) / 255.0f * 0.5f;
            EXPECT_FLOAT_EQ(e.afColor[ch], want) << c.index << " " << ch;
            EXPECT_FLOAT_EQ(list.afAmbient[ch], want) << c.index << " " << ch;
        }
        // The light's direction is the world's (1, 1, 1) diagonal in the object's turned axes.
        VECTOR3D world;
        for (int a = 0; a < 3; ++a) world += object.GetFrame().GetAxis(a) * e.vVector[a];
        EXPECT_NEAR(world.x, 0.57735f, 1e-4f);
        EXPECT_NEAR(world.y, 0.57735f, 1e-4f);
        EXPECT_NEAR(world.z, 0.57735f, 1e-4f);
    }
    g_DebugSettings.SetState(DEBUGFLAG_COLOR_VIS_GRAPH_ZONES, was);
    g_SceneGraph.RemoveGeometry(&object);
    g_SceneGraph.Reset();
    g_VisGraph.Reset();
}

TEST_F(ObjectLighting, ColoursPerVertexAndOneColourForTheWholeObject) {
    WriteModels({{1, modeltest::FullModel("grid", 3, 2)}});
    Model* m = Load(1);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->IsValid());
    const int n = m->GetNumVertices();
    ASSERT_GT(n, 4);

    ActiveLightList l{};
    l.afAmbient[0] = l.afAmbient[1] = l.afAmbient[2] = 0.2f;
    l.iCount = 2;
    l.aLights[0].iType = 1;
    l.aLights[0].vVector = VECTOR3D(0, 1, 0);
    l.aLights[0].afColor[0] = l.aLights[0].afColor[1] = l.aLights[0].afColor[2] = 0.5f;
    l.aLights[1].iType = 2;
    l.aLights[1].vVector = VECTOR3D(0, 1000, 0);
    l.aLights[1].fA = 3000;
    l.aLights[1].fB = 1.0f / (3000.0f * 3000.0f);
    l.aLights[1].afColor[0] = 0.3f;

    object.SetModelID(Id(1));
    object.SetLightingMode(0x2);
    Sunny watcher;
    object.GetCallBackManager().AddCallBack(&watcher, eCallBackLighting);
    EXPECT_EQ(object.CalculateLightingIfNeeded(l), 0);
    EXPECT_EQ(watcher.lit, 1);
    EXPECT_FALSE(object.ShouldRecalcLighting());
    ASSERT_NE(object.GetLightingID(), 0u);
    PackedColor* c = object.GetUniqueLighting();
    ASSERT_NE(c, nullptr);
    const Normal* normals = m->GetVertexNormals();
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(c[i], ::ObjectLighting::LightVertex(l, m->GetVertices()[i], normals[i], 1.0f)) << i;

    // Not asked again: the colours stay; locked: nothing is recomputed even when asked.
    c[0] = PackedColor(0x12345678u);
    EXPECT_EQ(object.CalculateLightingIfNeeded(l), 0);
    EXPECT_EQ(c[0].GetPacked(), 0x12345678u);
    object.LockLighting(true);
    object.RecalculateLighting();
    EXPECT_EQ(object.CalculateLightingIfNeeded(l), 0);
    EXPECT_EQ(c[0].GetPacked(), 0x12345678u);
    object.LockLighting(false);

    // One colour (0x100), with or without 0x2: the array holds one colour and only it is written.
    for (unsigned int mode : {0x102u, 0x101u}) {
        SCOPED_TRACE(mode);
        object.SetLightingMode(mode);
        ASSERT_EQ(object.AllocateLighting(0), 0);
        VertexLighting* unit = g_Lighting.GetLighting(object.GetLightingID());
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->GetNumColors(0), 1);
        unit->Release(0);
        object.RecalculateLighting();
        EXPECT_EQ(object.CalculateLightingIfNeeded(l), 0);
        EXPECT_EQ(object.GetUniqueLighting()[0],
                  ::ObjectLighting::LightSingleColour(l, m->GetBoundingSphere().center, 1.0f));
    }
    object.GetCallBackManager().AddCallBack(nullptr, eCallBackLighting);

    // A shared (precomputed) unit is never given back by FreeLighting.
    object.FreeLighting();
    EXPECT_EQ(object.GetLightingID(), 0u);
    object.SetLightingID(0x00990001u);  // a unit of no database: nothing is given back
    object.FreeLighting();
    EXPECT_EQ(object.GetLightingID(), 0x00990001u);
    object.SetLightingID(0);
    object.SetModelID(0);
    m->Release(0);
}

// An object's own normals (those blended with the landscape) are a rendered resource: let go,
// they live on until the sweep finds no frame drawing with them.
TEST_F(ObjectLighting, OwnNormalsOutliveTheFrameThatLetThemGo) {
    WriteModels({{1, modeltest::FullModel("grid", 3, 2)}});
    Model* m = Load(1);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->IsValid());
    const int n = m->GetNumVertices();
    object.SetModelID(Id(1));
    object.SetUpForModel(m);
    ASSERT_TRUE(object.IsModelSetUp());
    for (int i = 0; i < 2; ++i) RenderedResource::FreeUnusedResources();
    const int resources = ObjectNormals::NumLive();

    object.SetLightingMode(0x4);
    Normal* normals = object.GetVertexNormals();
    ASSERT_NE(normals, nullptr);
    EXPECT_NE(normals, m->GetVertexNormals()) << "the object's own copy";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(normals) % 64, 0u);
    EXPECT_EQ(object.GetNumVertexNormals(), n);
    EXPECT_EQ(object.GetNormalMemoryUsage(), sizeof(ObjectNormals) + 4u * unsigned(n));
    EXPECT_EQ(object.GetVertexNormals(), normals) << "kept while the count matches";
    EXPECT_EQ(ObjectNormals::NumLive(), resources + 1);

    EXPECT_EQ(object.FreeNormals(), 1);
    EXPECT_EQ(object.GetNormalMemoryUsage(), 0u);
    EXPECT_EQ(ObjectNormals::NumLive(), resources + 1) << "this frame still draws with them";
    RenderedResource::FreeUnusedResources();
    EXPECT_EQ(ObjectNormals::NumLive(), resources + 1);
    RenderedResource::FreeUnusedResources();
    EXPECT_EQ(ObjectNormals::NumLive(), resources);

    // Without the blend the model's own normals serve, uncopied.
    object.SetLightingMode(0x2);
    EXPECT_EQ(object.GetVertexNormals(), m->GetVertexNormals());
    EXPECT_EQ(object.GetNormalMemoryUsage(), 0u);
    object.SetModelID(0);
    m->Release(0);
}

TEST(ObjectLightingFormulas, EdgeCasesOfTheVertexFormula) {
    ActiveLightList l{};
    l.iCount = 2;
    l.aLights[0].iType = 1;
    l.aLights[0].vVector = VECTOR3D(0, 1, 0);
    l.aLights[1].iType = 2;
    l.aLights[1].fA = 100;
    l.aLights[1].afColor[0] = 1.0f;
    const Normal up{0, 127, 0, 127};
    // A zero normal is black, alpha 0.
    EXPECT_EQ(::ObjectLighting::LightVertex(l, VECTOR3D(), Normal{0, 0, 0, 127}, 1.0f).GetPacked(), 0u);
    // Exactly at the radius: nothing.
    l.aLights[1].vVector = VECTOR3D(0, 100, 0);
    EXPECT_EQ(::ObjectLighting::LightVertex(l, VECTOR3D(), up, 1.0f).r, 0);
    // Near: the attenuation stays at 2 (0.05 x 100^2 / 10^2 = 5): red 1 x 2, clamped to 1.
    l.aLights[1].vVector = VECTOR3D(0, 10, 0);
    l.aLights[1].afColor[0] = 0.25f;
    EXPECT_EQ(::ObjectLighting::LightVertex(l, VECTOR3D(), up, 1.0f).r,
              static_cast<unsigned>(0.5f * 255.0f) >> 1);
    // Alpha: 256 x alpha halved, 127 read as opaque.
    EXPECT_EQ(::ObjectLighting::AlphaByte(1.0f), 128);
    EXPECT_EQ(::ObjectLighting::AlphaByte(0.996f), 128);
    EXPECT_EQ(::ObjectLighting::AlphaByte(0.5f), 64);
}

}  // namespace objectlightingtest_cpp
}  // namespace

namespace {
namespace objectlightingtest_cpp {

// 500 objects in one layer choose from 40 lights, ten of them dynamic and moving, for 300 frames:
// each list holds the global light and the nearest touching lights (seven at most), in distance
// order, as a brute-force choice over every light says; a light that moves flags every object
// of its layer to choose again.
class BoxedObject : public Object {
public:
    const BoundingSphere& GetWorldSpaceBSphere() override {
        m_Sphere = BoundingSphere(GetPosition(), 300.0f);
        return m_Sphere;
    }
    const BoundingBox& GetWorldSpaceBoundingBox() override {
        const VECTOR3D h(300.0f, 300.0f, 300.0f);
        m_Box = BoundingBox(GetPosition() - h, VECTOR3D(600, 0, 0), VECTOR3D(0, 600, 0), VECTOR3D(0, 0, 600));
        return m_Box;
    }

private:
    BoundingSphere m_Sphere;
    BoundingBox m_Box;
};

TEST(ObjectLightingVolume, FiveHundredObjectsChooseEightOfFortyLightsForThreeHundredFrames) {
    g_Land.Reset();
    g_Land.SetSize(64, 64);
    ASSERT_EQ(g_Land.AddLayer(32, 32, VECTOR3D(0, 0, 0)), 0);
    Layer* layer = g_Land.GetLayer(0);
    layer->GetVisibilitySet().Add(0);
    const int approximate = g_DebugSettings.GetState(DEBUGFLAG_APPROXIMATE_POINT_LIGHTS);
    g_DebugSettings.SetState(DEBUGFLAG_APPROXIMATE_POINT_LIGHTS, 0);
    srand(7);
    auto coord = [] { return static_cast<float>(rand() % 30000) + 1000.0f; };
    std::vector<PointLightSource*> lights;
    for (int i = 0; i < 40; ++i) {
        Frame f;
        f.SetPosition(VECTOR3D(coord(), 500.0f, coord()));
        auto* l = static_cast<PointLightSource*>(i < 10 ? g_Lights.CreateDynamicPointLight(f)
                                                        : g_Lights.CreatePointLight(f));
        l->SetRadius(6000.0f + static_cast<float>(i) * 50.0f);
        l->MarkChanged();
        lights.push_back(l);
    }
    ASSERT_EQ(layer->NumVisibleLights(), 40);
    std::vector<std::unique_ptr<BoxedObject>> objects;
    for (int i = 0; i < 500; ++i) {
        auto o = std::make_unique<BoxedObject>();
        o->SetLayerIndex(0);
        o->SetPosition(VECTOR3D(coord(), 0.0f, coord()));
        layer->AddObject(o.get());  // lights entering or leaving the layer flag it
        objects.push_back(std::move(o));
    }
    ActiveLightList list{};
    long full = 0, checked = 0;
    for (int frame = 0; frame < 300; ++frame) {
        for (int k = 0; k < 10; ++k) {
            Frame f;
            const VECTOR3D p = lights[k]->GetPosition();
            f.SetPosition(VECTOR3D(p.x + static_cast<float>((frame + k) % 7) * 40.0f - 120.0f, p.y, p.z));
            lights[k]->SetPosition(f);
            lights[k]->MarkChanged();  // re-registers: every object of the layer chooses again
        }
        for (auto& o : objects) {
            list.Shrink();
            o->GetLayerLights(list, false);
            ASSERT_GE(list.iCount, 1);
            ASSERT_LE(list.iCount, 8);
            full += list.iCount == 8;
            if (frame % 50 != 0) continue;
            // Brute force: every touching light, nearest first.
            const BoundingSphere s = o->GetWorldSpaceBSphere();
            std::vector<std::pair<float, const LightSource*>> want;
            for (int i = 0; i < layer->NumVisibleLights(); ++i) {
                const LightSource* l = layer->VisibleLight(i);
                const BoundingSphere& ls = l->GetBoundingSphere();
                if ((ls.center - s.center).Mag() > ls.radius + s.radius) continue;
                want.emplace_back((l->GetPosition() - s.center).Mag2(), l);
            }
            std::stable_sort(want.begin(), want.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            const int n = static_cast<int>(std::min<size_t>(want.size(), 7));
            ASSERT_EQ(list.iCount, 1 + n);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(list.aLights[1 + k].vWorldPosition,
                          want[static_cast<size_t>(k)].second->GetPosition());
            ++checked;
        }
        g_Lights.ClearMoves();
    }
    EXPECT_GT(full, 1000);  // many objects do reach the eighth light
    EXPECT_EQ(checked, 6 * 500);
    g_DebugSettings.SetState(DEBUGFLAG_APPROXIMATE_POINT_LIGHTS, approximate);
    layer->ReleaseAllObjects(false, nullptr);
    objects.clear();
    g_Lights.Reset();
    g_Land.Reset();
    Layer::FreeLinkNodeHeap();
}

}  // namespace objectlightingtest_cpp
}  // namespace
