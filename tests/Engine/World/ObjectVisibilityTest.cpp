// Whether objects are drawn: distance cull and its fading quarter, the view and guard frustum
// tests, fade-in of late models, and the one-step-a-frame walk along a static chain of levels of
// detail, over models written by the model tool and loaded through the real loader.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Anim/AnimTestSupport.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/DebugFakes.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Math/Camera.h"
#include "Engine/Model/ModelTestSupport.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Particle/ParticleManager.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/VUMeshTypes.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"

namespace {
namespace objectvisibilitytest_cpp {

using animtest::Id;

constexpr uint16_t kCrate = 1, kNear = 2, kMid = 3, kFar = 4;
constexpr float kMidSwitch = 10.0f, kFarSwitch = 20.0f;  // level units, as the tool takes them
constexpr float kBand = 1048576.0f;
constexpr unsigned int kCullFixed = 3u << 28;  // a cull distance of the owner's, kept by model set-up

tools::ModelUnitResources Static(const std::string& name, uint16_t lower, uint16_t higher,
                                 float switchDistance) {
    tools::ModelUnitResources res;
    tools::StaticModelOptions o;
    o.lower = lower;
    o.higher = higher;
    o.switchDistance = switchDistance;
    std::string error;
    EXPECT_TRUE(tools::BuildStaticModel(modeltest::Grid(2, 2, name), o, &res, &error)) << error;
    return res;
}

class CountingLOD : public CallBack {
public:
    void DoLODCallBack() override { ++calls; }
    int calls = 0;
};

class FixedParticles : public ParticleSystemInterface {
public:
    bool IsVisible(const SimpleFrame&) override { return visible; }
    bool visible = false;
};

class ObjectVisibilityTest : public animtest::AnimFixture {
protected:
    void SetUp() override {
        animtest::AnimFixture::SetUp();
        // The tool takes switch distances in level units and writes world units; the loader
        // keeps them squared.
        Write({{kCrate, Static("crate", 0, 0, 0.0f)},
               {kNear, Static("near", kMid, 0, 0.0f)},
               {kMid, Static("mid", kFar, 0, kMidSwitch)},
               {kFar, Static("far", 0, 0, kFarSwitch)}},
              {});
        g_DebugSettings.SetState(DEBUGFLAG_ENABLE_DISTANCE_CULL, 1);
        g_DebugSettings.SetState(DEBUGFLAG_ENABLE_SHADOWS, 0);
        g_GameState.SetViewDepth(1000.0f, 10.0f);
        camera.Reset();
        display.Initialize(false, false);
        ASSERT_EQ(display.SetMode(DisplayMode{640, 448, 32, 0}), 0);
        display.SetRenderWindow(0, 0, 640, 448);
        display.UpdateViewFrusta(camera);
        g_pDisplay = &display;
    }
    void TearDown() override {
        for (auto& o : objects) o->Free();
        objects.clear();
        g_pDisplay = nullptr;
        g_DebugSettings.SetState(DEBUGFLAG_ENABLE_DISTANCE_CULL, 1);
        camera.Reset();
        g_Texturedb.FlushAll(true, 0);  // the level prefetches asked for the grid's textures
        animtest::AnimFixture::TearDown();
    }

    // An object of the unit at a point; the camera looks along -z from the origin.
    Object* Place(uint16_t unit, const VECTOR3D& at) {
        objects.emplace_back(new Object);
        Object* o = objects.back().get();
        if (unit) o->SetModelID(Id(unit));
        o->SetFlags(Object::kVisible);
        o->SetPosition(at);
        if (Model* m = o->GetModel(eIsNotAsync)) m->Release(0);
        // The whole chain loaded, so that steps are not put off for loading.
        if (Model* m = o->GetModelLowestLOD(eIsNotAsync)) m->Release(0);
        return o;
    }

    Display display;
    std::vector<std::unique_ptr<Object>> objects;
};

TEST_F(ObjectVisibilityTest, DistanceCullEdgesAndTheFadingQuarter) {
    Object* o = Place(kCrate, VECTOR3D(0, 0, -10000));
    o->SetCullDistance(kCullFixed, 8000.0f);
    struct Case {
        float distance;  // from the camera to the sphere centre, along the view
        float radius;
        bool culled;
        bool fading;
    };
    const Case cases[] = {
        {8000.0f + 500.0f, 500.0f, true, false},  // exactly at reach + radius: culled
        {8000.0f + 499.0f, 500.0f, false, true},  // just inside, far side beyond 0.75 of the cull distance
        {5000.0f, 500.0f, false, false},          // far side at 5500 < 6000
        {5600.0f, 500.0f, false, true},           // far side at 6100 > 6000
        {100.0f, 500.0f, false, false},
    };
    for (const Case& c : cases) {
        const BoundingSphere s(VECTOR3D(0, 0, -c.distance), c.radius);
        float depth = -1.0f;
        EXPECT_EQ(o->IsDistanceCulled(s, &depth), c.culled) << c.distance;
        if (c.culled) continue;
        EXPECT_FLOAT_EQ(depth, c.distance + c.radius);
        EXPECT_EQ(o->IsDistanceCullFading(), c.fading) << c.distance;
    }
    // The reach is the view depth when that is nearer than the cull distance.
    g_GameState.SetViewDepth(2.0f, 1.0f);
    EXPECT_TRUE(o->IsDistanceCulled(BoundingSphere(VECTOR3D(0, 0, -4600), 500.0f)));
    EXPECT_FALSE(o->IsDistanceCulled(BoundingSphere(VECTOR3D(0, 0, -4500), 500.0f)));
    // With the developer switch off nothing is culled and nothing fades.
    g_DebugSettings.SetState(DEBUGFLAG_ENABLE_DISTANCE_CULL, 0);
    o->IsDistanceCulled(BoundingSphere(VECTOR3D(0, 0, -5600), 500.0f));  // leaves the flag as it was
    const BoundingSphere far(VECTOR3D(0, 0, -1e6f), 1.0f);
    EXPECT_FALSE(o->IsDistanceCulled(far));
    // Objects without a distance mode are never culled either.
    g_DebugSettings.SetState(DEBUGFLAG_ENABLE_DISTANCE_CULL, 1);
    o->SetCullDistance(0, 8000.0f);
    EXPECT_FALSE(o->IsDistanceCulled(far));
}

TEST_F(ObjectVisibilityTest, ShouldRenderCullsByDistanceAndFrustumAndMarksClipping) {
    Object* ahead = Place(kCrate, VECTOR3D(-500, -500, -20000));
    EXPECT_TRUE(ahead->ShouldRender(true));
    EXPECT_FALSE(ahead->NeedsClipping());
    EXPECT_FALSE(ahead->IsDistanceCulled());

    // Distance: culled objects give up their rendered flag and are marked culled.
    ahead->SetRendered(true);
    ahead->SetCullDistance(kCullFixed, 10000.0f);
    EXPECT_FALSE(ahead->ShouldRender(false));
    EXPECT_FALSE(ahead->WasRendered());
    EXPECT_TRUE(ahead->IsDistanceCulled());
    ahead->SetCullDistance(kCullFixed, Object::kNeverCulled);

    // Behind the camera: the rendered flag is cleared only when asked.
    Object* behind = Place(kCrate, VECTOR3D(0, 0, 20000));
    behind->SetRendered(true);
    EXPECT_FALSE(behind->ShouldRender(false));
    EXPECT_TRUE(behind->WasRendered());
    EXPECT_FALSE(behind->ShouldRender(true));
    EXPECT_FALSE(behind->WasRendered());

    // Across the side of the view: drawn, with clipping.
    Object* edge = Place(kCrate, VECTOR3D(0, 0, -300));
    EXPECT_TRUE(edge->ShouldRender(true));
    EXPECT_TRUE(edge->NeedsClipping());

    // Faded out and not fading in: not drawn.
    ahead->SetAlphaModulate(0.01f);
    EXPECT_FALSE(ahead->ShouldRender(true));
    ahead->SetAlphaModulate(0.02f);
    EXPECT_TRUE(ahead->ShouldRender(true));
}

TEST_F(ObjectVisibilityTest, ParticleSystemsDecideForObjectsWithoutGeometry) {
    FixedParticles particles;
    Object* bare = Place(0, VECTOR3D(0, 0, -5000));
    bare->SetParticleSystem(&particles);
    particles.visible = true;
    EXPECT_TRUE(bare->ShouldRender(true));
    EXPECT_TRUE(bare->WasRendered());
    particles.visible = false;
    EXPECT_FALSE(bare->ShouldRender(true));
    EXPECT_FALSE(bare->WasRendered());
    bare->SetParticleSystem(nullptr);
    EXPECT_FALSE(bare->ShouldRender(true));
}

TEST_F(ObjectVisibilityTest, LateModelsFadeInOverOneSecondOfGameTime) {
    Object* o = Place(kCrate, VECTOR3D(-500, -500, -20000));
    o->SetAlphaModulate(1.0f);
    o->DoFadeIn();  // the model was missing when the object was wanted
    ASSERT_TRUE(o->DoingFadeIn());
    EXPECT_EQ(o->GetAlphaModulate(), 0.0f);
    // Still drawn while fading in, though its alpha is below the cut-off.
    EXPECT_TRUE(o->ShouldRender(true));
    const float step = g_GameState.GetTimeStep();
    ASSERT_GT(step, 0.0f);
    float sum = 0.0f;
    int frames = 0;
    while (o->DoingFadeIn() && frames < 1000) {
        o->SetRecalcLighting(false);
        o->FadeIn();
        sum += step;
        ++frames;
        EXPECT_TRUE(o->ShouldRecalcLighting());
        EXPECT_LE(o->GetAlphaModulate(), 1.0f);
    }
    EXPECT_GE(sum, 1.0f);
    EXPECT_LT(sum - step, 1.0f);
    EXPECT_EQ(o->GetAlphaModulate(), 1.0f);
    // A second start needs an opaque object and no pending pause.
    o->SetAlphaModulate(0.5f);
    o->DoFadeIn();
    EXPECT_FALSE(o->DoingFadeIn());
}

TEST_F(ObjectVisibilityTest, LevelsOfDetailStepOncePerFrameWithABand) {
    Object* o = Place(kNear, VECTOR3D(0, 0, -1000));
    CountingLOD lod;
    o->GetCallBackManager().AddCallBack(&lod, eCallBackLOD);
    auto current = [o]() {
        Model* m = o->GetModel(eIsNotAsync);
        auto* s = static_cast<StaticModel*>(m);
        m->Release(0);
        return s;
    };
    const float switchMid = (kMidSwitch * 2048.0f) * (kMidSwitch * 2048.0f);
    const float switchFar = (kFarSwitch * 2048.0f) * (kFarSwitch * 2048.0f);

    // Far away: one step down per call, never two.
    const float far2 = 1e12f;
    o->DoLODSwitch(current(), far2);
    EXPECT_EQ(o->GetModelID(), Id(kMid));
    EXPECT_EQ(o->GetCurLOD(), 1);
    EXPECT_TRUE(o->HasLODChanged());
    EXPECT_FLOAT_EQ(current()->GetSwitchDistance(), switchMid);
    o->DoLODSwitch(current(), far2);
    EXPECT_EQ(o->GetModelID(), Id(kFar));
    EXPECT_EQ(o->GetCurLOD(), 2);
    o->DoLODSwitch(current(), far2);
    EXPECT_EQ(o->GetModelID(), Id(kFar));  // the end of the chain
    EXPECT_EQ(lod.calls, 2);

    // Inside the band around a switch distance nothing moves, either way.
    o->DoLODSwitch(current(), switchFar - 1000.0f);
    EXPECT_EQ(o->GetModelID(), Id(kFar));
    // The step down recorded the way back up.
    o->DoLODSwitch(current(), switchFar - kBand - 1000.0f);
    EXPECT_EQ(o->GetModelID(), Id(kMid));
    o->DoLODSwitch(current(), switchFar - kBand - 1000.0f);
    EXPECT_EQ(o->GetModelID(), Id(kMid));
    o->DoLODSwitch(current(), switchMid - kBand - 1000.0f);
    EXPECT_EQ(o->GetModelID(), Id(kNear));
    EXPECT_EQ(o->GetCurLOD(), 0);

    // Force high LOD: steps up one model per frame and never down.
    o->DoLODSwitch(current(), far2);
    o->DoLODSwitch(current(), far2);
    ASSERT_EQ(o->GetModelID(), Id(kFar));
    o->ForceHighLod(true);
    std::vector<DataUnitID> seen;
    for (int frame = 0; frame < 4; ++frame) {
        o->DoLODSwitch(current(), far2);
        seen.push_back(o->GetModelID());
    }
    EXPECT_EQ(seen, (std::vector<DataUnitID>{Id(kMid), Id(kNear), Id(kNear), Id(kNear)}));
    EXPECT_EQ(o->GetCurLOD(), 0);
    o->GetCallBackManager().AddCallBack(nullptr, eCallBackLOD);
}

TEST_F(ObjectVisibilityTest, ShouldRenderStepsDetailOnlyWhenSwitchingIsOnAndUnlocked) {
    Object* o = Place(kNear, VECTOR3D(0, 0, -300000));  // far beyond the mid switch distance
    ASSERT_TRUE(o->HasLODs());
    o->SetCullDistance(kCullFixed, Object::kNeverCulled);  // small objects cull themselves sooner
    o->LockLod(true);
    EXPECT_TRUE(o->ShouldRender(true));
    EXPECT_EQ(o->GetModelID(), Id(kNear));
    o->LockLod(false);
    EXPECT_TRUE(o->ShouldRender(true));
    EXPECT_EQ(o->GetModelID(), Id(kMid));
    EXPECT_TRUE(o->HasLODChanged());
    // The flag marks the frame of the step only.
    o->SetPosition(VECTOR3D(0, 0, -30000));
    o->LockLod(true);
    EXPECT_TRUE(o->ShouldRender(true));
    EXPECT_FALSE(o->HasLODChanged());
}

// The overlays after an object: the first developer switch set of bounding sphere, bounding box,
// leaf bounding, cloth spheres, light count and vertex normals draws; the others wait.
TEST_F(ObjectVisibilityTest, DebugOverlaysDrawForTheFirstSwitchSet) {
    Object* o = Place(kCrate, VECTOR3D(0, 0, -4000));
    const int flags[] = {DEBUGFLAG_DISPLAY_BOUNDING_SPHERE, DEBUGFLAG_DISPLAY_BOUNDING_BOX,
                         DEBUGFLAG_DISPLAY_LEAF_BOUNDING,   DEBUGFLAG_DISPLAY_CLOTH_SPHERES,
                         DEBUGFLAG_DISPLAY_NUM_LIGHTS,      DEBUGFLAG_DISPLAY_VERTEX_NORMALS};
    ActiveLightList lights{};
    lights.iCount = 3;  // the first entry is the global light, which gets no line
    lights.aLights[1].vWorldPosition = VECTOR3D(100, 0, 0);
    lights.aLights[2].vWorldPosition = VECTOR3D(0, 100, 0);
    Model* model = o->GetModel(eIsNotAsync);
    ASSERT_NE(model, nullptr);
    const int vertices = model->GetNumVertices();
    model->Release(0);
    ASSERT_GT(vertices, 0);
    struct Case {
        std::vector<int> on;
        const char* first;  // the first shape drawn, or null for none
        size_t calls;       // 0: any number
    };
    const Case cases[] = {
        {{}, nullptr, 0},
        {{DEBUGFLAG_DISPLAY_BOUNDING_SPHERE}, "sphere", 4},  // and its three axes
        {{DEBUGFLAG_DISPLAY_BOUNDING_SPHERE, DEBUGFLAG_DISPLAY_BOUNDING_BOX}, "sphere", 4},
        {{DEBUGFLAG_DISPLAY_BOUNDING_BOX, DEBUGFLAG_DISPLAY_VERTEX_NORMALS}, "box", 1},
        {{DEBUGFLAG_DISPLAY_LEAF_BOUNDING}, "box", 0},
        {{DEBUGFLAG_DISPLAY_CLOTH_SPHERES, DEBUGFLAG_DISPLAY_NUM_LIGHTS}, nullptr, 0},
        {{DEBUGFLAG_DISPLAY_NUM_LIGHTS}, "line", 2},
        {{DEBUGFLAG_DISPLAY_VERTEX_NORMALS}, "line", size_t(vertices)},
    };
    CoreRenderer* const savedCore = g_pCoreRenderer;
    for (const Case& c : cases) {
        RecordingRenderer core;
        g_pCoreRenderer = &core;
        for (int f : c.on) g_DebugSettings.SetState(f, 1);
        o->RenderDebugOverlays(lights, false);
        for (int f : flags) g_DebugSettings.SetState(f, 0);
        g_pCoreRenderer = savedCore;
        const std::string name = c.first ? c.first : "nothing";
        if (!c.first) {
            EXPECT_TRUE(core.calls.empty()) << name;
        } else {
            ASSERT_FALSE(core.calls.empty()) << name;
            EXPECT_EQ(core.calls[0].kind, c.first);
            if (c.calls) {
                EXPECT_EQ(core.calls.size(), c.calls) << name;
            }
        }
    }
    // The sphere is the object's world sphere, in blue.
    RecordingRenderer core;
    g_pCoreRenderer = &core;
    g_DebugSettings.SetState(DEBUGFLAG_DISPLAY_BOUNDING_SPHERE, 1);
    o->RenderDebugOverlays(lights, false);
    g_DebugSettings.SetState(DEBUGFLAG_DISPLAY_BOUNDING_SPHERE, 0);
    g_pCoreRenderer = savedCore;
    ASSERT_FALSE(core.calls.empty());
    const BoundingSphere s = o->GetWorldSpaceBSphere();
    EXPECT_FLOAT_EQ(core.calls[0].radius, s.radius);
    EXPECT_FLOAT_EQ(core.calls[0].points[0].z, s.center.z);
    EXPECT_EQ(core.calls[0].colours[0].Blue(), 254u);
    EXPECT_EQ(core.calls[0].colours[0].Red() + core.calls[0].colours[0].Green(), 0u);
}

}  // namespace objectvisibilitytest_cpp
}  // namespace
