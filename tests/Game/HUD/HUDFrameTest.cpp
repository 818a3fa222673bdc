// The demo's HUD through the real renderer and the GS stand-in, frame by frame as a played-back
// script drives it: the hero is struck and its health bar flashes and runs down, then a guard sees
// it and a spell takes mana. Chosen frames are checked as golden pictures.
#include <string>

#include "../GUI/FontTestSupport.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "DemoHUDScene.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/Render/GoldenTestSupport.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererPS2.h"

namespace {
namespace hudframetest_cpp {

class HUDFrameTest : public guitest::FontTest {
protected:
    void SetUp() override {
        FontTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenVuFrames(display, renderer));
        display.SetRenderWindow(0, 0, 640, 448);
        // The renderer's own backend instead of the recording one.
        TextureHardware::SetBackend(nullptr);
        g_GameState.SetTimeStep(1.0f / 30.0f);
        std::string error;
        ASSERT_TRUE(scene.Build([this](unsigned int classId) { return Row(classId); },
                                [this](int row, int index, int value) { SetParam(row, index, value); },
                                &error))
            << error;
    }
    void TearDown() override {
        scene.Release();
        // The frame's locks and references on the textures go before the textures.
        g_vurVURenderer.UnlockLockedTextures();
        g_RenderedResources.ReleaseAllResources();
        FontTest::TearDown();
        CloseVuFrames(renderer);
    }
    void Check(const std::string& name) {
        renderer->EnableEraseBackground(true);
        renderer->RenderBegin();
        const uint64_t frame = renderer->Image(gs::FRAME_1);
        scene.root.DrawAll();
        renderer->RenderEnd();
        ExpectGoldenPicture(DrawnFrame(frame), "hud", name);
    }

    Display display;
    RendererPS2* renderer = nullptr;
    hudtest::DemoHUDScene scene;
};

TEST_F(HUDFrameTest, TheHUDHoldsItsPicturesThroughAScriptedFight) {
    for (int frame = 1; frame <= 90; ++frame) {
        if (frame == 30) scene.health->SetBarSize(40.0f, true, true);
        if (frame == 60) {
            scene.stealth->SetState(eStealthSeen);
            scene.mana->SetBarSize(25.0f, true, true);
        }
        scene.Update();
        if (frame == 20 || frame == 34 || frame == 90) Check("fight-" + std::to_string(frame));
    }
    EXPECT_FLOAT_EQ(scene.health->GetBarSize(), 40.0f);
    EXPECT_EQ(scene.list->GetNumChildren(), 10);
}

}  // namespace hudframetest_cpp
}  // namespace
