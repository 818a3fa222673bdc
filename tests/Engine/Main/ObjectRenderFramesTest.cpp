// The object render pass over the demo's models and textures from the disc: objects go through
// ShouldRender and Render, down the vertex-buffer, instanced and main-processor roads, into
// headless frames whose hashes are checked; the render state each object is drawn with; the
// fade-in of an object whose model arrives late.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Gs/GsTestSupport.h"
#include "ConsoleSdk/Iop/IopResourceServer.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/Vu/Vu1.h"
#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/CoreTestSupport.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Land/LandRenderZ.h"
#include "Engine/Land/LandSplat.h"
#include "Engine/Light/LightSource.h"
#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Math/Camera.h"
#include "Engine/Model/CLODObject.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Render/CoreRenderer.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/Render/GoldenTestSupport.h"
#include "Engine/Render/InstanceRenderer.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Render/VURenderer.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/Render/ObjectRenderPass.h"
#include "tools/lib/TextureWriter.h"

using enginetest::HeroId;
using enginetest::kFlags;
using enginetest::ModelId;

namespace {
namespace objectrenderframestest_cpp {

namespace fs = std::filesystem;

constexpr uint16_t kCrate = 1, kPillar = 2, kSword = 4, kWall = 5, kHeroCollider = 11, kCrystal = 12,
                   kCoreCrate = 13;
constexpr int kRightHand = 12;  // the demo hero's r_hand node

int CountTriangles(const std::vector<sdk::gs::RecordedPrimitive>& p) {
    return static_cast<int>(
        std::count_if(p.begin(), p.end(), [](const auto& r) { return r.kind >= 3 && r.kind <= 5; }));
}

// Lights an object from its own record when it has no layer.
class Sun : public CallBack {
public:
    Sun() {
        light.m_vDirection = VECTOR3D(0.3f, 0.8f, 0.5f);
        light.m_vDirection.Normalize();
        light.m_vColor = VECTOR3D(0.9f, 0.8f, 0.6f);
        light.m_vAmbient = VECTOR3D(0.25f, 0.25f, 0.3f);
    }
    GlobalLighting* DoAmbientCallBack(Object*, const GlobalLighting&) override { return &light; }
    void DoRenderCallBack() override { ++renders; }
    GlobalLighting light;
    int renders = 0;
};

class ObjectRenderFramesTest : public coretest::ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(disc.Open({"MODELS", "TEXTURES", "HERO"}, "MODELS.mdu", true));
        for (int f : kFlags) g_DebugSettings.SetState(f, 0);
        g_DebugSettings.SetState(DEBUGFLAG_ENABLE_TEXTURING, 1);
        g_DebugSettings.SetState(DEBUGFLAG_ENABLE_DISTANCE_CULL, 1);
        g_GameState.SetViewDepth(100.0f, 10.0f);
        ASSERT_NO_FATAL_FAILURE(OpenVuFrames(display, renderer));
        display.SetRenderWindow(0, 0, 640, 448);
        // The camera at the origin looking along -z, a little from above.
        SimpleFrame eye;
        VECTOR3D axis(1.0f, 0.0f, 0.0f);
        eye.SetRotation(-0.25f, axis);
        eye.SetPosition(VECTOR3D(0.0f, 1500.0f, 0.0f));
        camera.SetFromFrame(eye);
        renderer->UpdateWorldViewSF();
        display.UpdateViewFrusta(camera);
    }
    void TearDown() override {
        for (auto& o : objects) o->Free();
        objects.clear();
        CloseVuFrames(renderer);
        AnimClock::Restore();                       // the frames inject their own animation clock
        g_RenderedResources.ReleaseAllResources();  // the frames' references, before the units go
        camera.Reset();
        disc.Close();
        ClockTest::TearDown();
    }

    Object* Place(uint16_t unit, const VECTOR3D& at, float turn = 0.6f) {
        return PlaceModel(ModelId(unit), at, turn);
    }
    Object* PlaceModel(uint32_t model, const VECTOR3D& at, float turn) {
        objects.emplace_back(new Object);
        Object* o = objects.back().get();
        o->SetModelID(model);
        o->Show(true);
        Frame f;
        VECTOR3D up(0.0f, 1.0f, 0.0f);
        f.SetRotation(turn, up);
        f.SetPosition(at);
        o->SetFrame(f);
        Model* m = o->GetModel(eIsNotAsync);
        EXPECT_NE(m, nullptr);
        if (m) {
            m->GetMaterials().Prefetch(0);
            m->Release(0);
        }
        o->GetCallBackManager().AddCallBack(&sun, eCallBackAmbient);
        o->GetCallBackManager().AddCallBack(&sun, eCallBackRender);
        return o;
    }
    // Waits until every texture of the object's table is loaded.
    void WaitForTextures(Object* o) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            const bool ready = FillObjectMaterials(o->GetMaterialTable());
            g_ObjMaterials.Release();
            if (ready) return;
            sdk::KernelYield();
        }
        ADD_FAILURE() << "textures never loaded";
    }

    void Begin() {
        renderer->EnableEraseBackground(true);
        renderer->RenderBegin();
        frame = renderer->Image(gs::FRAME_1);
        renderer->EnableAlphaHolding(true);
    }
    // Draws the objects the pass would draw; the number drawn.
    int Draw(const std::vector<Object*>& list) {
        int drawn = 0;
        for (Object* o : list) {
            if (!o->ShouldRender(true)) continue;
            RenderState state(RS_NOBLEND);
            if (o->Render(false, state, nullptr) == 0 && o->WasRendered()) ++drawn;
        }
        return drawn;
    }
    // Draws the objects as the world pass does: opaque ones by model, translucent ones held and
    // drawn after them, farthest first; the number drawn.
    int DrawAsThePass(const std::vector<Object*>& list) {
        g_GameState.IncrementRenderCounter();
        RenderObjectsByModel pass;
        for (Object* o : list) {
            o->SetRendered(false);
            pass.AddObject(o);
        }
        for (int c = 0; c < RenderObjectsByModel::kChains; ++c)
            if (Object* head = pass.Chain(c)) pass.RenderObjectList(head);
        pass.Clear();
        renderer->RenderHeldAlphaObjects(false);
        return static_cast<int>(
            std::count_if(list.begin(), list.end(), [](Object* o) { return o->WasRendered(); }));
    }
    std::vector<uint32_t> End() {
        renderer->RenderHeldAlphaPolygons(false);
        renderer->RenderEnd();
        const std::vector<uint32_t> pixels = DrawnFrame(frame);
        EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;
        return pixels;
    }
    static int Covered(const std::vector<uint32_t>& p) {
        int n = 0;
        for (uint32_t c : p) n += (c & 0xFFFFFF) != 0;
        return n;
    }
    void ExpectGolden(const std::vector<uint32_t>& pixels, const std::string& name) {
        ExpectGoldenPicture(pixels, "objects", name);
    }

    enginetest::DemoDisc disc;
    Display display;
    RendererPS2* renderer = nullptr;
    uint64_t frame = 0;
    Sun sun;
    std::vector<std::unique_ptr<Object>> objects;
};

TEST_F(ObjectRenderFramesTest, VertexBufferObjectsDrawLitToAKnownFrame) {
    Object* crate = Place(kCrate, VECTOR3D(-900.0f, 0.0f, -4000.0f));
    Object* pillar = Place(kPillar, VECTOR3D(900.0f, 0.0f, -5000.0f), 0.2f);
    for (Object* o : {crate, pillar}) {
        o->LockLod(true);         // the picture does not wait on a lower level's load
        o->SetLightingMode(0x3);  // lit from its lights
        WaitForTextures(o);
    }
    Begin();
    EXPECT_EQ(Draw({crate, pillar}), 2);
    const std::vector<uint32_t> pixels = End();
    EXPECT_GT(Covered(pixels), 4000);
    EXPECT_EQ(sun.renders, 2);
    ExpectGolden(pixels, "vertex-buffer");

    // Unlit, the same objects give another picture.
    for (Object* o : {crate, pillar}) o->SetLightingMode(0);
    Begin();
    EXPECT_EQ(Draw({crate, pillar}), 2);
    EXPECT_NE(sdk::gs::HashPicture(End()), sdk::gs::HashPicture(pixels));
}

// The demo hero walking with the sword in its right hand, both drawn by the object pass, and its
// collider object around it, which is never drawn. The hero's model has no material: drawn after
// the textured sword, it must not take the sword's texture.
TEST_F(ObjectRenderFramesTest, TheSkinnedHeroAndItsSwordDrawThroughTheObjectPass) {
    Object* hero = PlaceModel(HeroId(1), VECTOR3D(0.0f, -1500.0f, -4000.0f), 2.6f);
    hero->SetRunState(Object::kRunAlways);
    hero->SetRendered(true);  // animated as one seen the frame before
    Object* sword = Place(kSword, VECTOR3D(0.0f, 0.0f, 0.0f));
    WaitForTextures(sword);
    Object* collider = Place(kHeroCollider, hero->GetPosition());
    WaitForTextures(collider);
    Actor* actor = hero->GetActor();
    ASSERT_NE(actor, nullptr) << "the object made its actor for the character";
    ASSERT_TRUE(actor->AttachObject(kRightHand, sword, true, false));
    Animation* walking = g_Animdb.GetAnimFromId(HeroId(2));
    Animation* ready = g_Animdb.GetAnimFromId(HeroId(1));
    ASSERT_NE(walking, nullptr);
    ASSERT_NE(ready, nullptr);
    ASSERT_TRUE(datatest::SpinUntil([&] { return !walking->IsPending() && !ready->IsPending(); }));
    ActorSetChannel walk;
    walk.animation = HeroId(2);
    ASSERT_EQ(actor->SetChannel(0, &walk), 3);
    actor->StripRootNodeTranslationAll(true);

    std::vector<uint64_t> hashes;
    for (int f = 0; f < 2; ++f) {
        AnimClock::Inject(0.3f * static_cast<float>(f + 1), 0.3f);
        actor->UpdateAnimationTimes();
        ASSERT_TRUE(actor->AnimateCharacter(false));
        actor->UpdateAttachedObjects();
        EXPECT_TRUE(sword->IsVisible()) << "placed on the hand";
        Begin();
        EXPECT_EQ(Draw({sword, collider, hero}), 2) << "frame " << f;
        const std::vector<uint32_t> pixels = End();
        // The hero's own colours are its lighting alone: never a texel of the sword's texture.
        // Lit through its normals, the hero shows many shades rather than one flat colour.
        int hue = 0, grey = 0;
        std::set<int> shades;
        for (int y = 0; y < 448; ++y)
            for (int x = 280; x < 360; ++x) {
                const uint32_t c = pixels[y * 640 + x];
                const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
                if (r + g + b == 0) continue;
                (std::abs(r - g) < 24 && std::abs(g - b) < 24 ? grey : hue)++;
                shades.insert(r + g + b);
            }
        EXPECT_GT(grey, 1500) << "frame " << f;
        EXPECT_LT(hue, grey / 20) << "frame " << f;
        EXPECT_GT(shades.size(), 20u) << "frame " << f;
        hashes.push_back(sdk::gs::HashPicture(pixels));
        ExpectGolden(pixels, "hero-and-sword-" + std::to_string(f));
    }
    EXPECT_NE(hashes[0], hashes[1]) << "the walk moves the skin and the sword";
    walking->Release(0);
    ready->Release(0);
}

// The demo figure idling, whole, then with its left forearm cut off: the character tool wrote the
// forearm and hand as a draw group of their own, which the object pass leaves out once the
// forearm's channel is severed, and the cap's raw flesh rides the elbow in their place.
TEST_F(ObjectRenderFramesTest, TheFiguresLostForearmIsLeftOutAndItsCapDrawnInItsPlace) {
    constexpr int kForearm = 7;  // the figure's l_forearm node and channel
    constexpr uint16_t kCap = 46;
    Object* figure = PlaceModel(HeroId(3), VECTOR3D(0.0f, -1500.0f, -4000.0f), 3.14159265f);
    figure->SetRunState(Object::kRunAlways);
    figure->SetRendered(true);
    figure->LockLod(true);
    Actor* actor = figure->GetActor();
    ASSERT_NE(actor, nullptr);
    Animation* idle = g_Animdb.GetAnimFromId(HeroId(11));
    ASSERT_NE(idle, nullptr);
    ASSERT_TRUE(datatest::SpinUntil([&] { return !idle->IsPending(); }));
    ActorSetChannel play;
    play.animation = HeroId(11);
    ASSERT_EQ(actor->SetChannel(0, &play), 3);
    actor->StripRootNodeTranslationAll(true);
    const auto draw = [&](const std::vector<Object*>& list) {
        AnimClock::Inject(0.5f, 0.5f);
        actor->UpdateAnimationTimes();
        EXPECT_TRUE(actor->AnimateCharacter(false));
        actor->UpdateAttachedObjects();
        Begin();
        Draw(list);
        return End();
    };
    // Grey pixels are the figure's own (it has no material); red ones the cap's flesh.
    const auto count = [](const std::vector<uint32_t>& p, int* grey, int* red) {
        *grey = *red = 0;
        for (uint32_t c : p) {
            const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            if (r + g + b == 0) continue;
            if (std::abs(r - g) < 24 && std::abs(g - b) < 24) ++*grey;
            if (r > g + 40 && r > b + 40) ++*red;
        }
    };
    // The character tool made the forearm a part: a hit on its spheres (and on no other) may cut.
    Character* c = static_cast<Character*>(figure->GetModel(eIsNotAsync));
    ASSERT_NE(c, nullptr);
    int forearmSpheres = 0;
    for (int s = 0; s < c->GetNumBoundingSpheres(); ++s) {
        const bool onForearm = c->GetBoundingSphere(s).node == kForearm;
        EXPECT_EQ(actor->IsNodeChoppable(s), onForearm) << "sphere " << s;
        if (onForearm) {
            EXPECT_EQ(actor->GetChannelFromBoundingNode(s), kForearm);
        }
        forearmSpheres += onForearm;
    }
    EXPECT_GE(forearmSpheres, 1);
    c->Release(0);
    const std::vector<uint32_t> whole = draw({figure});
    int wholeGrey = 0, wholeRed = 0;
    count(whole, &wholeGrey, &wholeRed);
    EXPECT_GT(wholeGrey, 1500);
    EXPECT_EQ(wholeRed, 0);
    ASSERT_TRUE(actor->IsPartVisible(kForearm));

    Object* cap = Place(kCap, VECTOR3D(0.0f, 0.0f, 0.0f));
    WaitForTextures(cap);
    ActorSetChannel sever;
    sever.ChangeFlag(ActorSetChannel::kNotCollideable, true);
    actor->SetChannel(kForearm, &sever);
    ASSERT_FALSE(actor->IsPartVisible(kForearm));
    ASSERT_TRUE(actor->AttachObject(kForearm, cap, false, false));
    const std::vector<uint32_t> cut = draw({figure, cap});
    int cutGrey = 0, cutRed = 0;
    count(cut, &cutGrey, &cutRed);
    EXPECT_LT(cutGrey, wholeGrey - 100) << "the forearm and hand are gone";
    EXPECT_GT(cutGrey, wholeGrey / 2) << "the rest of the figure is drawn";
    EXPECT_GT(cutRed, 20) << "the cap's flesh";
    ExpectGolden(cut, "figure-lost-forearm");
    idle->Release(0);
}

TEST_F(ObjectRenderFramesTest, InstancedObjectsDrawEveryFrameOfTheirBatch) {
    Object* crate = Place(kCrate, VECTOR3D(0.0f, 0.0f, -5000.0f));
    WaitForTextures(crate);
    InstanceRenderData batch(3, false);
    for (int i = 0; i < 3; ++i) {
        SimpleFrame f;
        VECTOR3D up(0.0f, 1.0f, 0.0f);
        f.SetRotation(0.5f * i, up);
        f.SetPosition(VECTOR3D(-1500.0f + 1500.0f * i, 0.0f, -5000.0f - 500.0f * i));
        batch.AddFrame(i, f);
    }
    crate->SetInstanceData(&batch);
    crate->SetCullDistance(3u << 28, Object::kNeverCulled);
    Begin();
    EXPECT_EQ(Draw({crate}), 1);
    const std::vector<uint32_t> pixels = End();
    EXPECT_GT(Covered(pixels), 3000);
    ExpectGolden(pixels, "instanced");
    crate->SetInstanceData(nullptr);
}

TEST_F(ObjectRenderFramesTest, ContinuousLODObjectsDrawOnTheMainProcessor) {
    Object* crate = Place(kCrate, VECTOR3D(0.0f, 0.0f, -3500.0f));
    WaitForTextures(crate);
    Model* m = crate->GetModel(eIsNotAsync);
    ASSERT_NE(m, nullptr);
    CLODObject clod;
    // Every polygon but the first two: a partly open box.
    for (int p = 2; p < m->GetNumPolygons(); ++p) clod.AddPoly(m->GetPolygons()[p], p);
    const int vertices = m->GetNumVertices();
    m->Release(0);
    crate->SetCLOD(&clod);
    // The continuous-LOD loop keeps the u, v the scratch array holds from earlier draws: the
    // picture starts from zeros, whatever ran before.
    g_CoreRenderer.PrepTransformedVertexArray(vertices);
    for (int i = 0; i < g_CoreRenderer.GetCount(); ++i)
        g_CoreRenderer.GetTransformedVertices()[i].s = g_CoreRenderer.GetTransformedVertices()[i].t = 0.0f;
    Begin();
    EXPECT_EQ(Draw({crate}), 1);
    const std::vector<uint32_t> pixels = End();
    EXPECT_GT(Covered(pixels), 2000);
    ExpectGolden(pixels, "core-clod");
    crate->SetCLOD(nullptr);
}

// A model without vertex buffers goes down the main-processor road, lit there: one crate whole in
// view (the unclipped loops) and one across the guard band at the frame's left edge (the clipped
// loop).
TEST_F(ObjectRenderFramesTest, ModelsWithoutVertexBuffersDrawOnTheMainProcessor) {
    Object* whole = Place(kCoreCrate, VECTOR3D(300.0f, 0.0f, -3500.0f));
    Object* edge = Place(kCoreCrate, VECTOR3D(-1100.0f, 500.0f, -900.0f), 1.1f);
    for (Object* o : {whole, edge}) {
        o->SetLightingMode(0x3);
        WaitForTextures(o);
        Model* m = o->GetModel(eIsNotAsync);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(m->HasVBMesh());
        m->Release(0);
    }
    std::vector<sdk::gs::RecordedPrimitive> seen;
    gstest::RecordPrimitives(&seen);
    Begin();
    EXPECT_EQ(Draw({whole, edge}), 2);
    const std::vector<uint32_t> pixels = End();
    gstest::RecordPrimitives(nullptr);
    EXPECT_FALSE(whole->NeedsClipping());
    EXPECT_TRUE(edge->NeedsClipping());
    EXPECT_GT(Covered(pixels), 3000);
    EXPECT_GT(CountTriangles(seen), 4) << "the front faces of both";
    int left = 0;
    for (int y = 0; y < 448; ++y) left += (pixels[y * 640] & 0xFFFFFF) != 0;
    EXPECT_GT(left, 10) << "the clipped crate reaches the edge";
    ExpectGolden(pixels, "core");
}

// Through the world pass: the crystal's glass is an alpha group, drawn on the main processor after
// every opaque object and blended over the pillar behind it. A crate at 0.98 alpha is held and
// blended the same way; one at 0.99 is opaque, drawn before its pillar, and hides it.
TEST_F(ObjectRenderFramesTest, AlphaGroupsAndTranslucentObjectsBlendOverWhatIsDrawnAfterThem) {
    Object* crystal = Place(kCrystal, VECTOR3D(-900.0f, -700.0f, -3000.0f), 0.3f);
    Object* faint = Place(kCrate, VECTOR3D(-100.0f, -300.0f, -3000.0f));
    Object* solid = Place(kCrate, VECTOR3D(1050.0f, -300.0f, -3000.0f));
    // Behind each, a pillar of crates of another model, whose run is drawn after the crates'.
    std::vector<Object*> pillars;
    for (float x : {-1900.0f, -100.0f, 1700.0f})
        for (float y : {-2400.0f, -1400.0f, -400.0f})
            pillars.push_back(Place(kCoreCrate, VECTOR3D(x, y, -6500.0f), 0.0f));
    std::vector<Object*> all = {crystal, faint, solid};
    all.insert(all.end(), pillars.begin(), pillars.end());
    for (Object* o : all) {
        o->LockLod(true);
        o->SetLightingMode(0x3);
        WaitForTextures(o);
    }
    faint->SetAlphaModulate(0.98f);
    solid->SetAlphaModulate(0.99f);
    Model* m = crystal->GetModel(eIsNotAsync);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->HasVBMesh());
    EXPECT_EQ(m->GetVBMesh(0)->iNumAlphaGroups, 1);
    m->Release(0);
    auto frame = [&](const std::vector<Object*>& list) {
        Begin();
        EXPECT_EQ(DrawAsThePass(list), static_cast<int>(list.size()));
        return End();
    };
    const std::vector<uint32_t> behind = frame(pillars), both = frame(all);
    // Where one object in front (and no other) covers a pillar: the glass and the faint crate show a
    // mix of both, the solid crate only itself.
    const Object* fronts[3] = {crystal, faint, solid};
    std::vector<uint32_t> alone[3];
    for (int k = 0; k < 3; ++k) alone[k] = frame({const_cast<Object*>(fronts[k])});
    for (int k = 0; k < 3; ++k) {
        int over = 0, mixed = 0;
        for (size_t i = 0; i < both.size(); ++i) {
            const uint32_t o = alone[k][i] & 0xFFFFFF, b = behind[i] & 0xFFFFFF, a = both[i] & 0xFFFFFF;
            if (o == 0 || b == 0 || (alone[(k + 1) % 3][i] & 0xFFFFFF) || (alone[(k + 2) % 3][i] & 0xFFFFFF))
                continue;
            ++over;
            mixed += a != o && a != b;
        }
        EXPECT_GT(over, 300) << "a pillar is behind " << k;
        if (fronts[k] != solid) {  // at 2% of the pillar, some of the faint crate's texels round back
            EXPECT_GT(mixed, over / 4) << k;
        } else {
            EXPECT_EQ(mixed, 0);
        }
    }
    ExpectGolden(both, "alpha-groups");
}

TEST_F(ObjectRenderFramesTest, RenderStatesFollowTheLightingAndBlendingMode) {
    Object* crate = Place(kCrate, VECTOR3D(0.0f, 0.0f, -4000.0f));
    WaitForTextures(crate);
    struct Case {
        unsigned int mode;
        float alpha;
        EBlendMode blend;
        unsigned int alphaRef;
        bool specular;
    };
    const Case cases[] = {
        {0x000, 1.0f, eBlendAlpha, 200, false},    {0x020, 1.0f, eBlendModulate, 200, false},
        {0x010, 1.0f, eBlendAdditive, 200, false}, {0x200, 1.0f, eBlendSubtractive, 200, false},
        {0x030, 1.0f, eBlendAlpha, 200, false},  // additive and multiply together
        {0x008, 1.0f, eBlendAlpha, 200, true},     {0x000, 0.99f, eBlendAlpha, 200, false},
        {0x000, 0.98f, eBlendAlpha, 5, false},
    };
    Begin();
    for (const Case& c : cases) {
        crate->SetLightingMode(c.mode);
        crate->SetAlphaModulate(c.alpha);
        RenderState state(RS_NOBLEND);
        ASSERT_TRUE(crate->ShouldRender(true));
        EXPECT_EQ(crate->Render(false, state, nullptr), 0);
        EXPECT_EQ(state.m_eBlendMode, c.blend) << std::hex << c.mode;
        EXPECT_EQ(state.m_uiAlphaRef, c.alphaRef) << c.alpha;
        EXPECT_EQ(state.Has(RS_ALPHATEST), c.alphaRef == 200) << c.alpha;
        EXPECT_EQ(state.Has(RS_SPECULAR), c.specular);
        EXPECT_TRUE(state.Has(RS_FOG));
        EXPECT_TRUE(state.Has(RS_BLENDMODE));
    }
    // Wireframe draws translucent objects as opaque ones.
    crate->SetLightingMode(0);
    crate->SetAlphaModulate(0.5f);
    renderer->SetWireFrame(true);
    RenderState state(RS_NOBLEND);
    crate->Render(false, state, nullptr);
    EXPECT_EQ(state.m_uiAlphaRef, 200u);
    EXPECT_TRUE(state.Has(RS_ALPHATEST));
    renderer->SetWireFrame(false);
    // No fog for objects that ask for none, Z bias for those that ask for it.
    crate->SetAlphaModulate(1.0f);
    crate->SetFogFlag(false);
    crate->SetZBias(true);
    state = RenderState(RS_NOBLEND);
    crate->Render(false, state, nullptr);
    EXPECT_FALSE(state.Has(RS_FOG));
    EXPECT_TRUE(state.Has(RS_ZBIAS));
    End();
}

TEST_F(ObjectRenderFramesTest, LayerLitObjectsWithoutLightsAreDemotedAndMissingTexturesSkip) {
    Object* crate = Place(kCrate, VECTOR3D(0.0f, 0.0f, -4000.0f));
    WaitForTextures(crate);
    crate->GetCallBackManager().AddCallBack(nullptr, eCallBackAmbient);  // no layer, no callback: no light
    crate->SetLightingMode(0x3);
    Begin();
    RenderState state(RS_NOBLEND);
    ASSERT_TRUE(crate->ShouldRender(true));
    EXPECT_EQ(crate->Render(false, state, nullptr), 0);
    EXPECT_EQ(crate->GetLightingMode(), 0u) << "drawn unlit from now on";
    EXPECT_TRUE(crate->WasRendered());

    // A material whose texture is missing: the object is skipped and the lookup left empty.
    Model* m = crate->GetModel(eIsNotAsync);
    ASSERT_NE(m, nullptr);
    MaterialTable& table = m->GetMaterials();
    const DataUnitID kept = table.GetTextureId(0);
    table.SetTexture(0, (16u << 16) | 999u);
    crate->SetRendered(false);
    const int refs = m->GetReferenceCount();
    EXPECT_EQ(crate->Render(false, state, nullptr), 0);
    EXPECT_FALSE(crate->WasRendered());
    EXPECT_EQ(g_ObjMaterials.m_pTable, nullptr);
    EXPECT_EQ(g_ObjMaterials.m_daTextures.Count(), 0);
    EXPECT_EQ(m->GetReferenceCount(), refs) << "the skipped draw gives its model reference back";
    table.SetTexture(0, kept);
    m->Release(0);
    End();
}

// Each way of drawing an object on demand or held for the sorted pass takes a reference on its
// model for the frame; two frames later every one has been given back.
// The stone models (pillar, sword, a course wall) wear the ground's rock, a picture without
// alpha: the pass chains them with the opaque models. The crystal's glass is translucent.
TEST_F(ObjectRenderFramesTest, StoneModelsGoToTheOpaquePassAndGlassIsHeld) {
    const struct {
        uint16_t unit;
        bool held;
    } cases[] = {{kPillar, false}, {kSword, false}, {kWall, false}, {kCrystal, true}};
    std::vector<Object*> placed;
    for (const auto& c : cases) {
        placed.push_back(Place(c.unit, VECTOR3D(-1500.0f + 1000.0f * placed.size(), -700.0f, -4000.0f)));
        WaitForTextures(placed.back());
    }
    Begin();
    g_GameState.IncrementRenderCounter();
    RenderObjectsByModel pass;
    for (Object* o : placed) pass.AddObject(o);
    for (size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(cases[i].unit);
        bool chained = false;
        for (Object* o = pass.Chain(ModelId(cases[i].unit) & 127); o; o = o->GetRenderChainNext())
            chained |= o == placed[i];
        EXPECT_EQ(placed[i]->HasTextureAlpha(), cases[i].held);
        EXPECT_EQ(chained, !cases[i].held);
    }
    pass.Clear();
    renderer->RenderHeldAlphaObjects(false);
    End();
}

TEST_F(ObjectRenderFramesTest, DrawnFramesGiveBackTheModelReferencesTheyTake) {
    Object* crate = Place(kCrate, VECTOR3D(0.0f, 0.0f, -4000.0f));
    Object* ghost = Place(kCrate, VECTOR3D(900.0f, 0.0f, -5000.0f));
    for (Object* o : {crate, ghost}) WaitForTextures(o);
    ghost->SetAlphaModulate(0.5f);
    Model* m = crate->GetModel(eIsNotAsync);
    ASSERT_NE(m, nullptr);
    const int refs = m->GetReferenceCount();
    for (int frame = 0; frame < 4; ++frame) {
        Begin();
        RenderState state(RS_NOBLEND);
        EXPECT_EQ(crate->RenderFromQFL(state, false), 0);
        ASSERT_TRUE(ghost->ShouldRender(true));
        renderer->HoldAlphaObject(ghost);
        renderer->RenderHeldAlphaObjects(false);
        End();
        g_RenderedResources.ReleaseResources();
        EXPECT_TRUE(crate->WasRendered());
    }
    g_RenderedResources.ReleaseAllResources();
    EXPECT_EQ(m->GetReferenceCount(), refs);
    m->Release(0);
}

TEST_F(ObjectRenderFramesTest, ALateModelFadesInOverOneSecondOfGameTime) {
    Object* crate = Place(kCrate, VECTOR3D(0.0f, 0.0f, -4000.0f));
    WaitForTextures(crate);
    // The model is dropped from the cache: the next look-up starts its load again, and the load's
    // answer is held so that the first look-up surely finds it loading.
    crate->FreeModel(false, true);
    g_Modeldb.FlushAll(true, 0);
    sdk::iop::TheResourceServer().HoldDeliveries(true);
    crate->SetModelID(ModelId(kCrate));
    Begin();
    RenderState state(RS_NOBLEND);
    const bool early = crate->ShouldRender(true);
    sdk::iop::TheResourceServer().HoldDeliveries(false);
    ASSERT_FALSE(early) << "the first look-up found the model loaded";
    int waited = 0;
    while (!crate->ShouldRender(true) && waited < 5000) {
        ++waited;
        sdk::KernelYield();
    }
    ASSERT_LT(waited, 5000);
    EXPECT_TRUE(crate->DoingFadeIn());
    EXPECT_EQ(crate->GetAlphaModulate(), 0.0f);
    // Drawn each frame, one game-time step further each time, until opaque after one second.
    const float step = g_GameState.GetTimeStep();
    float time = 0.0f, previous = 0.0f;
    int frames = 0;
    while (crate->DoingFadeIn() && frames < 1000) {
        ASSERT_TRUE(crate->ShouldRender(true));
        state = RenderState(RS_NOBLEND);
        crate->Render(false, state, nullptr);
        time += step;
        ++frames;
        EXPECT_GE(crate->GetAlphaModulate(), previous);
        previous = crate->GetAlphaModulate();
        if (crate->DoingFadeIn()) {
            EXPECT_EQ(state.m_uiAlphaRef, 5u) << "translucent while fading";
        }
    }
    EXPECT_GE(time, 1.0f);
    EXPECT_LT(time - step, 1.0f);
    EXPECT_EQ(crate->GetAlphaModulate(), 1.0f);
    End();
}

}  // namespace objectrenderframestest_cpp
}  // namespace

namespace {
namespace objectrenderframestest_cpp {

// The crate's polygons through the main-processor loops with its transformed vertices changed by
// `edit` first; the triangles that reach the GS.
class CorePolygonLoopsTest : public ObjectRenderFramesTest {
protected:
    template <typename Edit, typename Loop>
    std::vector<sdk::gs::RecordedPrimitive> Run(Object* o, Edit edit, Loop loop) {
        std::vector<sdk::gs::RecordedPrimitive> seen;
        gstest::RecordPrimitives(&seen);
        Begin();
        EXPECT_TRUE(FillObjectMaterials(o->GetMaterialTable()));
        SimpleFrame objectView;
        objectView.SetMultiple(renderer->GetWorldViewSF(), o->GetFrame());
        o->TransformVertices(objectView, false, false, 0, -1);
        Vertex_DST2Ex* v = g_CoreRenderer.GetTransformedVertices();
        EXPECT_NE(v, nullptr);
        for (int i = 0; v && i < g_CoreRenderer.GetCount(); ++i) edit(v[i]);
        loop();
        g_CoreRenderer.FreeTransformedVertexArray();
        g_ObjMaterials.Release();
        End();
        gstest::RecordPrimitives(nullptr);
        return seen;
    }
};

TEST_F(CorePolygonLoopsTest, ZeroAreaPolygonsAreCulledByThePolygonLoopsButDrawnByContinuousLOD) {
    Object* crate = Place(kCrate, VECTOR3D(0.0f, 0.0f, -4000.0f));
    WaitForTextures(crate);
    Model* m = crate->GetModel(eIsNotAsync);
    ASSERT_NE(m, nullptr);
    const int polygons = m->GetNumPolygons();
    CLODObject clod;
    for (int p = 0; p < polygons; ++p) clod.AddPoly(m->GetPolygons()[p], p);
    crate->SetCLOD(&clod);
    RenderState state(RS_NOBLEND);
    auto polys = [&] { crate->RenderPolys(m, 0, polygons, false, state); };
    auto clodLoop = [&] { crate->CLODRender(); };
    auto keep = [](Vertex_DST2Ex& v) { v.clip = 0; };
    auto flatten = [](Vertex_DST2Ex& v) {  // every corner on one screen row: no polygon has area
        v.clip = 0;
        v.y = 2048.0f;
    };
    const int front = CountTriangles(Run(crate, keep, polys));
    EXPECT_GT(front, 0);
    EXPECT_EQ(CountTriangles(Run(crate, flatten, polys)), 0);
    EXPECT_EQ(CountTriangles(Run(crate, keep, clodLoop)), front);
    EXPECT_GT(CountTriangles(Run(crate, flatten, clodLoop)), front) << "the back faces too: none faces away";
    crate->SetCLOD(nullptr);
    m->Release(0);
}

// Farthest first; equal sums of reciprocal depths fall back to the polygon's index, so a pair
// never compares as equal and the order does not depend on the sort.
TEST_F(CorePolygonLoopsTest, TheInObjectDepthOrderIsStrictOnEqualSums) {
    Object* crate = Place(kCrate, VECTOR3D(0.0f, 0.0f, -4000.0f));
    WaitForTextures(crate);
    Model* m = crate->GetModel(eIsNotAsync);
    ASSERT_NE(m, nullptr);
    const int polygons = m->GetNumPolygons();
    ASSERT_GE(polygons, 4);
    std::vector<int32_t> order;
    auto compare = [&](int a, int b) {
        const int32_t ia = a, ib = b;
        return Object::PolygonIndexDepthCompare(&ia, &ib);
    };
    Run(
        crate, [](Vertex_DST2Ex& v) { v.q = 0.001f; },
        [&] {
            PolygonIndexDepthCompare_pObj = crate;
            for (int a = 0; a < polygons; ++a)
                for (int b = 0; b < polygons; ++b) {
                    const int c = compare(a, b);
                    EXPECT_EQ(c, a < b ? -1 : (a > b ? 1 : 0)) << a << " " << b;
                }
            for (int i = polygons - 1; i >= 0; --i) order.push_back(i);
            std::qsort(order.data(), order.size(), sizeof(int32_t), &Object::PolygonIndexDepthCompare);
            PolygonIndexDepthCompare_pObj = nullptr;
        });
    for (int i = 0; i < polygons; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    // Depths of three values, so that many sums tie: the sort gives farthest (smallest sum) first,
    // ties by index.
    std::vector<std::pair<float, int>> want;
    order.clear();
    Run(
        crate, [n = 0](Vertex_DST2Ex& v) mutable { v.q = 0.001f * static_cast<float>(1 + n++ % 3); },
        [&] {
            const Vertex_DST2Ex* v = g_CoreRenderer.GetTransformedVertices();
            for (int p = 0; p < polygons; ++p) {
                float sum = 0.0f;
                for (int j = 0; j < 3; ++j) sum += v[m->GetPolygons()[p].m_awVertex[j]].q;
                want.emplace_back(sum, p);
                order.push_back(polygons - 1 - p);
            }
            PolygonIndexDepthCompare_pObj = crate;
            std::qsort(order.data(), order.size(), sizeof(int32_t), &Object::PolygonIndexDepthCompare);
            PolygonIndexDepthCompare_pObj = nullptr;
        });
    std::sort(want.begin(), want.end());
    ASSERT_EQ(order.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(order[i], want[i].second) << i;
    m->Release(0);
}

}  // namespace objectrenderframestest_cpp
}  // namespace
