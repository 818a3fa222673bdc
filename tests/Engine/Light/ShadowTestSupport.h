// A small lit landscape with the demo disc's crates on it, drawn through the real world pass,
// renderer, vector unit and GS stand-in: the ground (32 x 32 elements) and a raised platform over
// part of it with holes, both lit by a sun from the given elevation.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Kernel.h"
#include "Engine/Core/CoreTestSupport.h"
#include "Engine/Core/EngineSettings.h"
#include "Engine/Core/GameState.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Land/GroundTextureSets.h"
#include "Engine/Land/LandSplat.h"
#include "Engine/Land/LandTestSupport.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Light/ShadowManager.h"
#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Math/Camera.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Render/VURenderer.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "support/IopTestSupport.h"
#include "support/LevelTestSupport.h"

namespace shadowtest {

constexpr float E = 2048.0f;
constexpr uint32_t kCrate = 0x00120001;
constexpr int kGroundTexture = landtest::kGround[0];
constexpr int kSplatBase = landtest::kSplatBase;
// The platform: elements 12..20 on both axes, 3000 units up.
constexpr int kPlatformX = 12, kPlatformZ = 12, kPlatformSide = 8;
constexpr float kPlatformHeight = 3000.0f;

class ShadowWorld : public coretest::ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        savedQFL = pQFL;
        pQFL = &library;
        ASSERT_NO_FATAL_FAILURE(disc.Open({"MODELS", "TEXTURES"}, "TEXTURES.db", true));
        for (int f : {9, 40, 54, 57, 61, 120, 123}) g_DebugSettings.SetState(f, 0);
        g_DebugSettings.SetState(DEBUGFLAG_ENABLE_TEXTURING, 1);
        g_Settings.graphics.iShadowSetting = 3;
        g_GameState.SetViewDepth(64.0f, 10.0f);
        g_GameState.SetShadowDepth(15, 30, 24, 150);
        ASSERT_NO_FATAL_FAILURE(OpenVuFrames(display, renderer));
        display.SetRenderWindow(0, 0, 640, 448);
    }
    void TearDown() override {
        g_Shadows.Reset();
        for (auto& o : casters) {
            g_Land.DisassociateObjectFromLayers(o.get());
            o->Free();
        }
        casters.clear();
        g_ObjectManager.ClearVisibleLists();
        for (int i = 0; i < g_Land.NumLayers(); ++i) g_Land.GetLayer(i)->FreeSplats();
        g_Land.Reset();
        Layer::FreeLinkNodeHeap();
        CloseVuFrames(renderer);
        g_RenderedResources.ReleaseAllResources();
        camera.Reset();
        g_GameState.SetViewDepth(16.0f, 6.0f);
        g_GameState.SetShadowDepth(0, 0, 0, 0);
        g_Settings.graphics.iShadowSetting = 2;
        disc.Close();
        pQFL = savedQFL;
        ClockTest::TearDown();
    }

    // The ground and the platform, with the platform's `holes` ([x0, z0, x1, z1], its own
    // elements) cut out; the sun at `elevation` degrees.
    void BuildLand(const nlohmann::json& holes = nlohmann::json::array(), double elevation = 60.0) {
        using nlohmann::json;
        const json light = {{"azimuth", 135},
                            {"elevation", elevation},
                            {"colour", {200, 190, 180}},
                            {"ambient", {60, 60, 70}}};
        json platform = {
            {"id", 2},
            {"origin", {kPlatformX, kPlatformZ}},
            {"size", {kPlatformSide, kPlatformSide}},
            {"base", kPlatformHeight},
            {"texture", kGroundTexture},
            {"lighting", light},
            {"visible", "all"},
            {"splat", {{"base", kSplatBase}, {"size", 128}, {"texels", {6, 9, 6, 9}}, {"hints", true}}}};
        if (!holes.empty()) platform["holes"] = holes;
        const json land = {
            {"layers",
             {{{"id", 1},
               {"origin", {0, 0}},
               {"size", {32, 32}},
               {"base", 0},
               {"texture", kGroundTexture},
               {"lighting", light},
               {"visible", "all"},
               {"splat", {{"base", kSplatBase}, {"size", 128}, {"texels", {0, 15, 0, 15}}, {"hints", true}}}},
              platform}}};
        ASSERT_NO_FATAL_FAILURE(LoadLand(land, 32, 32));
        ASSERT_EQ(g_Land.NumLayers(), 2);
    }

    // A landscape of w x h elements, its textures loaded and its splats built.
    void LoadLand(const nlohmann::json& land, unsigned int w, unsigned int h) {
        g_Land.Reset();
        ASSERT_EQ(g_Land.SetSize(w, h), 0);
        ASSERT_EQ(landtest::Load(g_Land, land), 0);
        // A water layer never builds splats, so the prefetch keeps answering 2 for it.
        auto ready = [] {
            if (g_Land.PrefetchVisSet(g_Land.GetLayer(0)) == 3) return true;
            for (int i = 0; i < g_Land.NumLayers(); ++i) {
                Layer* l = g_Land.GetLayer(i);
                if (l->Prefetch() == 2 || (l->Type() != eLayerWater && !l->SplatsBuilt())) return false;
            }
            return true;
        };
        for (int k = 0; k < 100000 && !ready(); ++k) sdk::KernelYield();
        ASSERT_TRUE(ready()) << "the level's textures never loaded";
    }

    // A crate standing at (x, z) on whatever lies below `y`, turned by `yaw`.
    Object* AddCrate(float x, float y, float z, float yaw = 0.0f) {
        casters.emplace_back(new Object);
        Object* o = casters.back().get();
        o->SetModelID(kCrate);
        o->Show(true);
        o->CastShadow(true);
        Frame f;
        f.SetRotation(yaw, VECTOR3D(0.0f, 1.0f, 0.0f));
        f.SetPosition(VECTOR3D(x, y, z));
        o->SetFrame(f);
        Model* m = o->GetModel(eIsNotAsync);
        EXPECT_NE(m, nullptr);
        if (m) {
            WaitForLevelsOfDetail(m);
            m->Release(0);
        }
        g_Land.AssociateObjectToLayers(o, -1);
        return o;
    }

    // Every level of detail of `m` loaded with its textures. The object pass leaves out an object
    // whose textures have not arrived, and a busy host delivers them frames late: a picture of the
    // first frame would then show no crates.
    static void WaitForLevelsOfDetail(Model* m) {
        std::vector<Model*> levels;
        for (bool up : {true, false}) {
            for (Model* level = m; level && level->Type() == eGeometryStatic;) {
                auto* s = static_cast<StaticModel*>(level);
                const DataUnitID next = up ? s->GetHigherLOD() : s->GetLowerLOD();
                level = next != 0 && g_pModeldb ? g_pModeldb->GetModelFromId(next) : nullptr;
                if (!level) break;
                while (level->IsPending()) sdk::KernelYield();
                levels.push_back(level);
            }
        }
        levels.push_back(m);
        for (Model* level : levels) {
            for (int k = 0; k < 100000 && level->IsValid() && level->GetMaterials().Prefetch(0) == 2; ++k)
                sdk::KernelYield();
            EXPECT_NE(level->GetMaterials().Prefetch(0), 2) << "the crate's textures never loaded";
        }
        for (size_t i = 0; i + 1 < levels.size(); ++i) levels[i]->Release(0);
    }

    // Crates that each circle a centre of their own, every other one over the platform.
    struct Walker {
        Object* o;
        float cx, cz, radius, speed, phase, y;
    };
    std::vector<Walker> AddWalkers(int count) {
        std::vector<Walker> walkers;
        for (int i = 0; i < count; ++i) {
            const bool high = i % 2 == 0;
            const float cx = high ? (kPlatformX + 1.5f + static_cast<float>(i % 5)) * E
                                  : (4.0f + 1.7f * static_cast<float>(i % 12)) * E;
            const float cz = high ? (kPlatformZ + 1.5f + static_cast<float>(i / 6)) * E
                                  : (3.0f + static_cast<float>(i / 3)) * E;
            const float y = high ? kPlatformHeight + 300.0f : 300.0f;
            walkers.push_back({AddCrate(cx, y, cz, 0.1f * static_cast<float>(i)), cx, cz, 0.6f * E,
                               0.01f + 0.002f * static_cast<float>(i), static_cast<float>(i), y});
        }
        return walkers;
    }
    // Every walker where it stands at `frame`.
    void MoveWalkers(std::vector<Walker>& walkers, int frame) {
        for (Walker& w : walkers) {
            const float a = w.phase + w.speed * static_cast<float>(frame);
            MoveCrate(w.o, VECTOR3D(w.cx + w.radius * std::cos(a), w.y, w.cz + w.radius * std::sin(a)));
        }
    }

    // Moves a crate: the landscape links follow and the shadow is told.
    void MoveCrate(Object* o, const VECTOR3D& to) {
        g_Land.DisassociateObjectFromLayers(o);
        o->SetIsAssociatedToLandscape(false);
        o->SetPosition(to);
        g_Land.AssociateObjectToLayers(o, -1);
    }

    // The camera at `eye` looking at `at`.
    void Look(const VECTOR3D& eye, const VECTOR3D& at) {
        Frame f;
        f.SetPosition(eye);
        f.FacePosition(at, 2, 1, true, false, false);
        camera.SetFromFrame(f);
        camera.layer = 0;
        renderer->UpdateWorldViewSF();
        display.UpdateViewFrusta(camera);
    }

    // One frame as the engine runs it: the shadow update after the objects, then the world pass.
    void DrawFrame() {
        g_Shadows.UpdateShadows();
        renderer->EnableEraseBackground(true);
        renderer->RenderBegin();
        frame = renderer->Image(gs::FRAME_1);
        g_GameState.IncrementRenderCounter();
        g_ObjectManager.ClearVisibleLists();
        camera.SetupForRender();
        g_Land.RenderBegin();
        g_Land.RenderZBuffer();
        Layer::FreeOldSplatsLRU();
        renderer->RenderHeldAlphaObjects(false);
        renderer->RenderHeldAlphaPolygons(false);
        g_Land.RenderEnd();
        renderer->RenderEnd();
        g_RenderedResources.ReleaseResources();
    }

    // The map's pixels as the GS holds them (0xAABBGGRR), row 0 first.
    static std::vector<uint32_t> MapPixels(const ShadowMap* map) {
        sdk::gs::Sync();
        const Texture* t = map->texture;
        std::vector<uint32_t> pixels(static_cast<size_t>(t->Width() * t->Height()));
        sdk::gs::ReadPixels(t->GetGSLocation(0) / 256, static_cast<uint32_t>(t->Width() / 64), 0, 0, 0,
                            t->Width(), t->Height(), pixels.data());
        return pixels;
    }

    // How many maps the pool has handed out and not had back.
    static int MapsInUse() { return g_ShadowHeap.RecordCount() - g_ShadowHeap.FreeCount(); }

    landtest::TextureSets library;
    QFLInterface* savedQFL = nullptr;
    enginetest::DemoDisc disc;
    Display display;
    RendererPS2* renderer = nullptr;
    uint64_t frame = 0;
    std::vector<std::unique_ptr<Object>> casters;
};

}  // namespace shadowtest
