// A level at volume drawn along a camera path: a 256 x 256-element landscape in 60 layers, ten
// zones in a row joined by thirty doorways and doors, a thousand crates, all written by the
// tools' writers and drawn through the real world pass, renderer and GS stand-in for a thousand
// frames. Each frame's visible zones are checked against a brute-force search over every chain
// of doorways, the layers drawn against the zones marked visible, the splat memory against the
// cache's budget; frames at fixed points of the path are checked against their hashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Vu/Vu1.h"
#include "Engine/Core/CoreTestSupport.h"
#include "Engine/Core/GameState.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Land/EngineVisGraph.h"
#include "Engine/Land/GroundTextureSets.h"
#include "Engine/Land/LandSplat.h"
#include "Engine/Land/LandTestSupport.h"
#include "Engine/Land/ZoneRowTestSupport.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Math/Camera.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/Render/GoldenTestSupport.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Render/VURenderer.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "support/IopTestSupport.h"
#include "support/LevelTestSupport.h"
#include "tools/lib/LandscapeWriter.h"
#include "tools/lib/SceneWriter.h"
#include "tools/lib/TextureWriter.h"

namespace {
namespace worldflighttest_cpp {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr float E = 2048.0f;  // one landscape element
constexpr int kSide = 256;    // elements
constexpr int kZones = 10, kColumns = 6;
// Zone z covers element rows [kRow[z + 1], kRow[z]): zone 0 at the far +z end, where the camera
// starts, looking along -z.
constexpr int kRow[kZones + 1] = {256, 230, 204, 178, 152, 126, 100, 75, 50, 25, 0};
constexpr int kColumn[kColumns + 1] = {0, 43, 86, 129, 172, 214, 256};
constexpr int kObjects = 1000;
constexpr int kPathFrames = 1000;
constexpr uint32_t kCrateModel = 0x00120001;
using landtest::kGround;
using landtest::kSplatBase;
using landtest::TextureSets;
constexpr float kViewDepth = 64.0f;  // elements
constexpr int kFlagVisGraphRenderer = 120;

float Near(int zone) { return static_cast<float>(kRow[zone]) * E; }
float Far(int zone) { return static_cast<float>(kRow[zone + 1]) * E; }
int ZoneOf(float z) {
    for (int k = 0; k < kZones; ++k)
        if (z >= Far(k)) return k;
    return kZones - 1;
}
// The id of the layer under a point.
int LayerId(float x, float z) {
    int c = 0;
    while (c + 1 < kColumns && x >= static_cast<float>(kColumn[c + 1]) * E) ++c;
    return ZoneOf(z) * kColumns + c + 1;
}
float Ground(float x, float z) {
    return 1000.0f + 800.0f * std::sin(x * 0.05f / E) * std::cos(z * 0.07f / E);
}

class WorldFlightTest : public coretest::ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        savedQFL = pQFL;
        pQFL = &library;
        ASSERT_NO_FATAL_FAILURE(disc.Open({"MODELS", "TEXTURES"}, "TEXTURES.db", true));
        for (int f : {9, 40, 54, 57, 61, 123}) g_DebugSettings.SetState(f, 0);
        g_DebugSettings.SetState(DEBUGFLAG_ENABLE_TEXTURING, 1);
        g_DebugSettings.SetState(DEBUGFLAG_ENABLE_DISTANCE_CULL, 1);
        g_DebugSettings.SetState(kFlagVisGraphRenderer, 1);
        savedSceneGraph = g_GameState.SceneGraphRendererEnabled();
        g_GameState.EnableSceneGraphRenderer(true);
        g_GameState.SetViewDepth(kViewDepth, 10.0f);
        savedBudget = LandSplatChunk::sm_iMaxSplatMemoryUse;
        g_Land.SetSplatCacheSize(1 << 20);  // the level property's default, 1 MB
        ASSERT_NO_FATAL_FAILURE(OpenVuFrames(display, renderer));
        display.SetRenderWindow(0, 0, 640, 448);
        ASSERT_NO_FATAL_FAILURE(BuildLevel());
    }
    void TearDown() override {
        for (auto& o : crates) {
            g_SceneGraph.RemoveGeometry(o.get());
            o->Free();
        }
        crates.clear();
        g_ObjectManager.ClearVisibleLists();
        g_SceneGraph.Reset();
        g_VisGraph.Reset();
        for (int i = 0; i < g_Land.NumLayers(); ++i) g_Land.GetLayer(i)->FreeSplats();
        g_Land.Reset();
        Layer::FreeLinkNodeHeap();
        LandSplatChunk::sm_iMaxSplatMemoryUse = savedBudget;
        CloseVuFrames(renderer);
        g_RenderedResources.ReleaseAllResources();
        camera.Reset();
        g_GameState.EnableSceneGraphRenderer(savedSceneGraph);
        g_GameState.SetViewDepth(16.0f, 6.0f);
        g_DebugSettings.SetState(kFlagVisGraphRenderer, 0);
        disc.Close();
        pQFL = savedQFL;
        ClockTest::TearDown();
    }

    // The landscape and the two graphs through the tools' writers, loaded as a level load would;
    // the crates placed on the ground.
    void BuildLevel() {
        const fs::path dir = folder.Root();
        std::mt19937 rng(33);
        json layers = json::array(), groups = json::array(), portals = json::array();
        std::vector<tools::SceneLayer> sceneLayers;
        for (int zone = 0; zone < kZones; ++zone) {
            json ids = json::array();
            for (int c = 0; c < kColumns; ++c) {
                const int id = zone * kColumns + c + 1;
                const int x0 = kColumn[c], w = kColumn[c + 1] - x0, z0 = kRow[zone + 1], h = kRow[zone] - z0;
                tools::GrayImage height{static_cast<uint32_t>(w + 1), static_cast<uint32_t>(h + 1), {}};
                tools::GrayImage texture{static_cast<uint32_t>(w), static_cast<uint32_t>(h), {}};
                for (int z = 0; z <= h; ++z)
                    for (int x = 0; x <= w; ++x) {
                        const float y =
                            Ground(static_cast<float>(x0 + x) * E, static_cast<float>(z0 + z) * E);
                        height.samples.push_back(static_cast<uint16_t>(y / 4000.0f * 65535.0f));
                        if (x < w && z < h)
                            texture.samples.push_back(static_cast<uint16_t>((x / 3 + z / 5) % 3));
                    }
                const std::string hm = "h" + std::to_string(id) + ".png",
                                  tx = "t" + std::to_string(id) + ".png";
                std::string e;
                ASSERT_TRUE(tools::WriteGrayPng(dir / hm, height, 16, &e)) << e;
                ASSERT_TRUE(tools::WriteGrayPng(dir / tx, texture, 8, &e)) << e;
                layers.push_back(
                    {{"id", id},
                     {"kind", "floor"},
                     {"origin", {x0, z0}},
                     {"size", {w, h}},
                     {"base", 0},
                     {"heightmap", hm},
                     {"heightScale", 4000},
                     {"textures", {{"image", tx}, {"ids", {kGround[0], kGround[1], kGround[2]}}}},
                     {"diagonal", "auto"},
                     {"outdoor", true},
                     {"lighting",
                      {{"azimuth", 135},
                       {"elevation", 40},
                       {"colour", {160, 150, 140}},
                       {"ambient", {96, 100, 112}}}},
                     {"visible", "all"},
                     {"splat",
                      {{"base", kSplatBase},
                       {"size", 128},
                       {"texels", {x0 / 2, (x0 + w) / 2 - 1, z0 / 2, (z0 + h) / 2 - 1}},
                       {"hints", true}}}});
                sceneLayers.push_back(
                    {id,
                     {static_cast<float>(x0) * E, 0.0f, static_cast<float>(z0) * E},
                     {static_cast<float>(x0 + w) * E, 2000.0f, static_cast<float>(z0 + h) * E}});
                ids.push_back(id);
            }
            groups.push_back({{"name", "z" + std::to_string(zone)},
                              {"zone", true},
                              {"box", {0, -30000, Far(zone), kSide * E, 30000, Near(zone)}},
                              {"layers", ids}});
        }
        // Three doorways in each of the nine walls, and three closed doors.
        std::uniform_real_distribution<float> across(-90000.0f, 60000.0f), wide(20000.0f, 50000.0f),
            low(-4000.0f, 6000.0f), tall(4000.0f, 10000.0f);
        for (int w = 0; w + 1 < kZones; ++w)
            for (int k = 0; k < 3; ++k) {
                const float x = kSide * E / 2 + across(rng), y = low(rng);
                row.doors.push_back({w, x, y, x + wide(rng), y + tall(rng), false});
            }
        for (int w : {2, 5, 7}) {
            const float x = kSide * E / 2 + across(rng), y = low(rng);
            row.doors.push_back({w, x, y, x + wide(rng), y + tall(rng), true});
        }
        std::vector<tools::SceneInstance> instances;
        row.Describe(1000, portals, instances);
        const std::vector<uint8_t> land =
            landtest::Resource(json{{"compress", true}, {"layers", layers}}, dir);
        ASSERT_FALSE(land.empty());
        g_Land.Reset();
        ASSERT_EQ(g_Land.SetSize(kSide, kSide), 0);
        ASSERT_EQ(landtest::Load(g_Land, land, "flight.lvl"), 0);
        ASSERT_EQ(g_Land.NumLayers(), kZones * kColumns);
        std::vector<uint8_t> scene, vis;
        std::string error;
        ASSERT_TRUE(tools::BuildSceneResources(json{{"groups", groups}, {"portals", portals}}, instances,
                                               sceneLayers, &scene, &vis, &error))
            << error;
        g_SceneGraph.Reset();
        g_VisGraph.Reset();
        ASSERT_EQ(g_SceneGraph.LoadBytes(scene.data(), static_cast<uint32_t>(scene.size())), 0);
        ASSERT_EQ(g_VisGraph.LoadBytes(vis.data(), static_cast<uint32_t>(vis.size()), g_SceneGraph), 0);
        g_SceneGraph.ResolveGeometry();  // the layers join their zones; the doorways have no objects here
        ASSERT_EQ(g_VisGraph.NumZones(), kZones);
        ASSERT_NO_FATAL_FAILURE(row.SetPortalQuads());
        std::uniform_real_distribution<float> wideX(kSide * E / 2 - 150000.0f, kSide * E / 2 + 150000.0f),
            alongZ(1000.0f, kSide * E - 1000.0f), turn(0.0f, 6.28f);
        for (int i = 0; i < kObjects; ++i) {
            crates.emplace_back(new Object);
            Object* o = crates.back().get();
            o->SetModelID(kCrateModel);
            o->Show(true);
            Frame f;
            VECTOR3D up(0.0f, 1.0f, 0.0f);
            f.SetRotation(turn(rng), up);
            const float x = wideX(rng), z = alongZ(rng);
            f.SetPosition(VECTOR3D(x, Ground(x, z) + 300.0f, z));
            o->SetFrame(f);
            o->SetLayerIndex(g_Land.GetLayerIndexFromId(static_cast<unsigned>(LayerId(x, z))));
            Model* m = o->GetModel(eIsNotAsync);
            ASSERT_NE(m, nullptr);
            m->GetMaterials().Prefetch(0);
            m->Release(0);
            ASSERT_NE(g_SceneGraph.AddGeometry(o, 0), 0);
        }
        g_SceneGraph.UpdateGraphIfModified();
        // The warm-up's prefetch: every layer's textures loaded and splats built before the path.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (g_Land.PrefetchVisSet(g_Land.GetLayer(0)) != 3) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the level's textures never loaded";
            sdk::KernelYield();
        }
    }

    // The camera at `eye`, looking along -z.
    void Place(const VECTOR3D& eye) {
        SimpleFrame f;
        f.SetPosition(eye);
        camera.SetFromFrame(f);
        renderer->UpdateWorldViewSF();
        display.UpdateViewFrusta(camera);
    }

    // One frame's world pass as the frame renderer runs it; the render counter of its walk.
    int DrawFrame() {
        renderer->EnableEraseBackground(true);
        renderer->RenderBegin();
        frame = renderer->Image(gs::FRAME_1);
        g_GameState.IncrementRenderCounter();
        g_ObjectManager.ClearVisibleLists();
        camera.SetupForRender();
        g_Land.RenderBegin();
        const int walk = g_GameState.GetRenderCounter() + 1;
        g_Land.RenderZBuffer();
        Layer::FreeOldSplatsLRU();
        renderer->RenderHeldAlphaObjects(false);
        renderer->RenderHeldAlphaPolygons(false);
        g_Land.RenderEnd();
        renderer->RenderEnd();
        g_RenderedResources.ReleaseResources();
        return walk;
    }

    // The view's half-widths ahead, in units of the distance ahead, probed from the frustum.
    static std::array<double, 2> ViewTangents(const Frustum& f, const VECTOR3D& eye) {
        std::array<double, 2> t{};
        for (int axis = 0; axis < 2; ++axis) {
            double in = 0.0, out = 4.0;
            for (int k = 0; k < 40; ++k) {
                const double mid = (in + out) / 2;
                const VECTOR3D p =
                    eye + VECTOR3D(axis == 0 ? static_cast<float>(mid * 1000.0) : 0.0f,
                                   axis == 1 ? static_cast<float>(mid * 1000.0) : 0.0f, -1000.0f);
                (f.SphereIsOutside(BoundingSphere(p, 0.001f)) ? out : in) = mid;
            }
            t[static_cast<size_t>(axis)] = in;
        }
        return t;
    }

    static std::string Names(const std::set<int>& zones) {
        std::string s;
        for (int z : zones) s += " " + std::to_string(z);
        return s;
    }

    void ExpectGolden(const std::vector<uint32_t>& pixels, const std::string& name) {
        ExpectGoldenPicture(pixels, "world", name);
    }

    const testsupport::TempDisc folder;
    TextureSets library;
    QFLInterface* savedQFL = nullptr;
    enginetest::DemoDisc disc;
    Display display;
    RendererPS2* renderer = nullptr;
    uint64_t frame = 0;
    bool savedSceneGraph = false;
    int savedBudget = 0;
    landtest::ZoneRow row{kZones, &Far};
    std::vector<std::unique_ptr<Object>> crates;
    int cameraZone = 0;
};

TEST_F(WorldFlightTest, AThousandFramesAlongTheLevelAgreeWithTheBruteForceAndTheirPictures) {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    const int step = 25;  // drawn frames are slow under a sanitizer: every 25th point of the path
#else
    const int step = 1;
#endif
    // Points along the path where the picture holds ground, doorways and crates.
    const int golden[] = {0, 250, 450, 750, 975};
    Model* crate = crates[0]->GetModel(eIsNotAsync);
    const int refs = crate->GetReferenceCount();
    int checked = 0, same = 0, passedZones = 0, layersDrawn = 0, peakSplats = 0;
    for (int i = 0; i < kPathFrames; i += step) {
        // The camera flies from the first zone to the last, weaving across the level.
        const float t = static_cast<float>(i) / kPathFrames;
        const VECTOR3D eye(kSide * E / 2 + 60000.0f * std::sin(t * 17.0f),
                           4500.0f + 2500.0f * std::cos(t * 11.0f),
                           Near(0) - 777.0f - t * (Near(0) - Far(kZones - 1) - 2000.0f));
        cameraZone = ZoneOf(eye.z);
        Place(eye);
        const int walk = DrawFrame();
        if (step == 1 && std::find(std::begin(golden), std::end(golden), i) != std::end(golden))
            ExpectGolden(DrawnFrame(frame), "flight-" + std::to_string(i));
        EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;

        // The splat cache keeps to its budget, the layers drawn this frame aside.
        peakSplats = std::max(peakSplats, LandSplatChunk::s_totalSplatMemoryUse);
        ASSERT_LE(LandSplatChunk::s_totalSplatMemoryUse, LandSplatChunk::sm_iMaxSplatMemoryUse)
            << "frame " << i;

        // The zones the pass marked visible, and the layers it drew: each in a marked zone and
        // in the view.
        const Frustum& world = display.GetWorldSpaceFrustum();
        std::set<int> shown;
        for (int z = 0; z < kZones; ++z) {
            const EngineVisGraphZone* zone = g_VisGraph.GetZone(z);
            if (zone->m_dwStamp == static_cast<uint32_t>(walk) && (zone->m_usFlags & visgraph::kZoneVisible))
                shown.insert(z);
        }
        ASSERT_TRUE(shown.count(cameraZone)) << "frame " << i;
        for (int l = 0; l < g_Land.NumLayers(); ++l) {
            Layer* layer = g_Land.GetLayer(l);
            if (layer->m_uSplatFrame != Layer::sm_uSplatDrawPass) continue;
            ++layersDrawn;
            const int zone = (static_cast<int>(layer->GetID()) - 1) / kColumns;
            ASSERT_TRUE(shown.count(zone))
                << "frame " << i << ": layer " << layer->GetID() << " of an unseen zone";
            ASSERT_FALSE(world.BBoxIsOutside(layer->GetABB())) << "frame " << i;
        }

        // The walk's zone list against the brute force.
        g_GameState.IncrementRenderCounter();
        DynamicArray<NodeIndex, 16> out;
        g_VisGraph.ParseVisGraph(camera.position, world, out);
        std::set<int> engine;
        for (int k = 0; k < out.Count(); ++k) engine.insert(g_SceneGraph.GetNode(out[k])->m_usZoneIndex);
        const std::array<double, 2> tan = ViewTangents(world, eye);
        const landtest::ZoneRow::Window view = {-tan[0], -tan[1], tan[0], tan[1]};
        bool close = false;
        const std::set<int> exact = row.Seen(eye, cameraZone, view, false, close);
        const std::set<int> loose = row.Seen(eye, cameraZone, view, true, close);
        if (close) continue;  // a doorway edge on the line of sight: either answer is right
        ++checked;
        ASSERT_TRUE(std::includes(engine.begin(), engine.end(), exact.begin(), exact.end()))
            << "frame " << i << ": a zone in sight is missing";
        ASSERT_TRUE(std::includes(loose.begin(), loose.end(), engine.begin(), engine.end()))
            << "frame " << i << ": a zone out of sight is listed: " << Names(engine) << " against "
            << Names(loose);
        same += engine == exact;
        passedZones += static_cast<int>(engine.size()) - 1;
    }
    g_RenderedResources.ReleaseAllResources();
    EXPECT_EQ(crate->GetReferenceCount(), refs) << "every frame gives back the model references it took";
    crate->Release(0);
    const int frames = kPathFrames / step;
    EXPECT_GT(checked, frames * 8 / 10);
    EXPECT_GT(same, checked * 8 / 10) << "mostly exactly what is in sight";
    EXPECT_GT(passedZones, checked / 2) << "the path sees through doorways";
    EXPECT_GT(layersDrawn, frames * 3);
    EXPECT_GT(peakSplats, 0);
    RecordProperty("peak_splat_bytes", peakSplats);
}

}  // namespace worldflighttest_cpp
}  // namespace
