// The demo hero from the disc, set up through its object's model, walking with the demo sword in
// its right hand: its skinned vertices and the sword go through the vertex-buffer mesh path
// (packets, DMA, VIF1, the microcode routines, the GS) into headless frames whose hashes are
// checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Vu/Vu1.h"
#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/CoreTestSupport.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Render/VBMeshRenderer.h"
#include "Engine/Render/VURenderer.h"
#include "Engine/World/Object.h"

using enginetest::HeroId;
using enginetest::kFlags;
using enginetest::ModelId;

namespace {
namespace heroskinframetest_cpp {

namespace fs = std::filesystem;

class HeroSkinFrameTest : public coretest::ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(disc.Open({"HERO", "MODELS"}, "HERO.mdu"));
        for (int f : kFlags) g_DebugSettings.SetState(f, 0);
        ASSERT_NO_FATAL_FAILURE(OpenVuFrames(display, renderer));
    }
    void TearDown() override {
        AnimClock::Restore();  // the frames inject their own animation clock
        hero.Free();
        sword.Free();
        CloseVuFrames(renderer);
        disc.Close();
        ClockTest::TearDown();
    }

    // Draws one model's level through the vector unit, from the object's frame into the camera.
    void Draw(Model* m, int lod, const VECTOR3D* positions, int count, Object* o) {
        RenderState state(RS_NOBLEND);
        state.m_dwStates = static_cast<ERenderStates>(state.m_dwStates & ~(RS_FOG | RS_TEXTURE));
        SimpleFrame view;
        view.SetMultiple(camera, o->GetFrame());
        ActiveLightList lights{};
        lights.afAmbient[0] = lights.afAmbient[1] = lights.afAmbient[2] = 0.3f;
        ActiveLightEntry& sun = lights.aLights[lights.iCount++];
        sun.iType = 1;
        sun.vVector = VECTOR3D(-0.3f, -0.8f, -0.5f);
        sun.afColor[0] = 0.9f;
        sun.afColor[1] = 0.8f;
        sun.afColor[2] = 0.6f;
        FogParams fog{};
        fog.fFogStart = 100000.0f;
        fog.fFogEnd = 200000.0f;
        fog.fFogBand = 100000.0f;
        fog.fOneOverFogBand = 1.0f / 100000.0f;
        g_VBMeshRenderer.RenderVBMesh(m->GetVBMesh(lod), view, &fog, true, false, lights, positions, false,
                                      nullptr, o, count, state, 0);
    }

    std::vector<uint32_t> Picture() {
        const std::vector<uint32_t> pixels = DrawnFrame(frame);
        return pixels;
    }

    enginetest::DemoDisc disc;
    Display display;
    RendererPS2* renderer = nullptr;
    uint64_t frame = 0;
    SimpleFrame camera;
    Object hero;
    Object sword;
};

TEST_F(HeroSkinFrameTest, TheSkinnedHeroAndItsSwordDrawToKnownFrames) {
    hero.SetModelID(HeroId(1));
    hero.Show(true);
    hero.SetRendered(true);
    hero.SetRunState(Object::kRunAlways);
    Model* m = hero.GetModel(eIsNotAsync);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->IsValid());
    ASSERT_TRUE(m->HasVBMesh()) << "the character tool writes a vertex-buffer mesh per level";
    Actor* actor = hero.GetActor();
    ASSERT_NE(actor, nullptr) << "the object made its actor for the character";
    auto* c = static_cast<Character*>(m);
    // The demo hero's skin: vertices on one, two and three nodes.
    int counts[5] = {};
    for (int v = 0; v < c->GetNumVertexNodeWeights(); ++v) ++counts[c->GetVertexNodeWeight(v).count];
    EXPECT_GT(counts[2], 0);
    EXPECT_GT(counts[3], 0);

    sword.SetModelID(ModelId(4));
    sword.Show(true);
    Model* s = sword.GetModel(eIsNotAsync);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->IsValid());
    // The right hand reaches farthest along -x at rest: its rest frame (the inverse of its bind
    // pose) lies farthest along +x.
    int hand = 0;
    for (int n = 1; n < c->GetNumNodes(); ++n)
        if (c->GetNode(n).frame.position.x > c->GetNode(hand).frame.position.x) hand = n;
    ASSERT_TRUE(actor->AttachObject(hand, &sword, true, false));

    // The walk and the ready stance it cross-fades from, loaded before the request.
    Animation* walking = g_Animdb.GetAnimFromId(HeroId(2));
    Animation* ready = g_Animdb.GetAnimFromId(HeroId(1));
    ASSERT_NE(walking, nullptr);
    ASSERT_NE(ready, nullptr);
    ASSERT_TRUE(datatest::SpinUntil([&] { return !walking->IsPending() && !ready->IsPending(); }));
    ActorSetChannel walk;
    walk.animation = HeroId(2);
    ASSERT_EQ(actor->SetChannel(0, &walk), 3);
    actor->StripRootNodeTranslationAll(true);
    // The camera 4 level units in front of the hero (the camera looks along its -z), turned to
    // face it, its middle in view.
    camera.SetIdentityMatrix();
    camera.m[0][0] = -1.0f;
    camera.m[2][2] = -1.0f;
    camera.position = VECTOR3D(0.0f, -1.0f * 2048.0f, -4.0f * 2048.0f);

    std::vector<uint64_t> hashes;
    for (int f = 0; f < 3; ++f) {
        AnimClock::Inject(0.25f * static_cast<float>(f), 0.25f);
        actor->UpdateAnimationTimes();
        ASSERT_TRUE(actor->AnimateCharacter(false));
        actor->UpdateAttachedObjects();
        EXPECT_TRUE(sword.IsVisible());
        renderer->EnableEraseBackground(true);
        renderer->RenderBegin();
        frame = renderer->Image(gs::FRAME_1);
        const int lod = actor->GetCurLod();
        Draw(m, lod, actor->GetActorSkin(true), actor->GetCurLodNumVerts(), &hero);
        Draw(s, 0, s->GetVertices(), s->GetNumVertices(), &sword);
        renderer->RenderEnd();
        const std::vector<uint32_t> pixels = Picture();
        actor->GetSkin()->DecRefCount();
        EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;
        int covered = 0;
        for (uint32_t p : pixels) covered += (p & 0xFFFFFF) != 0;
        EXPECT_GT(covered, 1500) << "frame " << f;
        hashes.push_back(sdk::gs::HashPicture(pixels));
    }
    EXPECT_NE(hashes[0], hashes[1]) << "the walk moves the skin";

    const std::string path = std::string(TALVO_SOURCE_DIR) + "/tests/fixtures/model/hero-skin.hash";
    if (std::getenv("TALVO_UPDATE_GOLDEN")) {
        std::ofstream out(path);
        for (uint64_t h : hashes) out << std::hex << h << "\n";
    }
    std::ifstream in(path);
    for (size_t i = 0; i < hashes.size(); ++i) {
        uint64_t expected = 0;
        in >> std::hex >> expected;
        EXPECT_EQ(hashes[i], expected) << "frame " << i << " " << std::hex << hashes[i];
    }
    walking->Release(0);
    ready->Release(0);
    s->Release(0);
    m->Release(0);
}

}  // namespace heroskinframetest_cpp
}  // namespace
