// One frame of the demo's HUD (the health and mana meters, the stealth meter's picture, ten
// messages in the message list and a wrapped subtitle: tests/Game/HUD/DemoHUDScene.h) against
// Dear ImGui (libimgui-dev) building the same widgets into its draw lists: two progress bars, an
// image, ten lines of text and a wrapped paragraph in DejaVu Sans at 14 pixels. ImGui is a
// reference for the CPU side only: it ends with vertex lists for a GPU to draw, where ours ends
// with the GS packets handed to the chips, so both figures are stated, with the GS's time apart.
//
// Ours: this thread's CPU time for the HUD's update and its draw from the renderer's RenderBegin
// to its RenderEnd; the GS rasterises on its own thread (one raster thread), timed by its busy
// time. ImGui: this thread's CPU time from NewFrame to Render. Frames alternate between the two.
//
//   hud_benchmark [--gtest_filter=...]    (TALVO_HUD_FRAMES, default 600)
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Game/GUI/FontTestSupport.h"
#include "Game/HUD/DemoHUDScene.h"
#include "bench/Stats.h"
#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererPS2.h"

namespace {
namespace hud_benchmark_cpp {

using benchstats::Mean;
using benchstats::Median;
using benchstats::ThreadSeconds;

const char* const kItems[10] = {"Arrows (12)", "Health potion", "Rope",     "Old key",           "Torch",
                                "Silver ring", "Bread",         "Lamp oil", "Map of the valley", "Sword"};
const char* const kLine =
    "So this is the valley. Stay close, and mind the traps beyond the crate; the guards by the chest "
    "do not sleep.";

class HUDBenchmark : public guitest::FontTest {
protected:
    void SetUp() override {
        FontTest::SetUp();
        // The GS on its own thread, as the game runs it, so that this thread's time is the CPU's.
        sdk::gs::SetThreaded(true);
        sdk::gs::SetRasterThreads(1);
        sdk::gs::Reset();
        sdk::dma::Reset();
        ASSERT_NO_FATAL_FAILURE(OpenConsoleRenderer(display, renderer));
        g_vurVURenderer.SetLooped(false);
        g_vurVURenderer.ClearRenderChains();
        g_vurVURenderer.OtherSet().ResetChains();
        display.SetRenderWindow(0, 0, 640, 448);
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
        sdk::gs::Sync();
        g_vurVURenderer.UnlockLockedTextures();
        g_RenderedResources.ReleaseAllResources();
        FontTest::TearDown();
        CloseVuFrames(renderer);
        sdk::gs::SetThreaded(false);
    }

    Display display;
    RendererPS2* renderer = nullptr;
    hudtest::DemoHUDScene scene;
};

// The same widgets in one ImGui window over the screen, without decorations.
int BuildImGuiFrame(float health, float mana) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(640, 448));
    ImGui::Begin("HUD", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs);
    ImGui::SetCursorPos(ImVec2(19, 18));
    ImGui::ProgressBar(health / 100.0f, ImVec2(119, 26), "");
    ImGui::SetCursorPos(ImVec2(19, 45));
    ImGui::ProgressBar(mana / 100.0f, ImVec2(119, 26), "");
    ImGui::SetCursorPos(ImVec2(563, 18));
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)), ImVec2(32, 32));
    for (int i = 0; i < 10; ++i) {
        ImGui::SetCursorPos(ImVec2(384, 90.0f + 20.0f * static_cast<float>(i)));
        ImGui::TextUnformatted(kItems[i]);
    }
    ImGui::SetCursorPos(ImVec2(96, 358));
    ImGui::PushTextWrapPos(544);
    ImGui::TextWrapped("%s", kLine);
    ImGui::PopTextWrapPos();
    ImGui::End();
    ImGui::Render();
    return ImGui::GetDrawData()->TotalVtxCount;
}

TEST_F(HUDBenchmark, OneFrameOfTheDemoHUDAgainstDearImGui) {
    const char* env = std::getenv("TALVO_HUD_FRAMES");
    const int frames = env ? std::max(10, std::atoi(env)) : 600;

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(640, 448);
    io.DeltaTime = 1.0f / 30.0f;
    io.IniFilename = nullptr;
    ASSERT_NE(io.Fonts->AddFontFromFileTTF(guitest::kFontFile, 14.0f), nullptr);
    unsigned char* atlas = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&atlas, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(2)));

    // Both alive: the bars move a little every frame, as a fight's would, aged messages are
    // replaced and the line is spoken again once it fades.
    std::vector<double> ours, gsTimes, theirs;
    int vertices = 0;
    for (int f = 0; f < frames + 20; ++f) {
        const float health = 40.0f + static_cast<float>(f % 60);
        const float mana = 25.0f + static_cast<float>(f % 30);
        const uint64_t before = sdk::gs::Times().busyNs;
        const double t0 = ThreadSeconds();
        scene.health->SetBarSize(health, false, true);
        scene.mana->SetBarSize(mana, false, true);
        scene.Refill();
        if (scene.box->GetStatus() == eGUIHidden || scene.box->IsFading()) scene.box->StartSubtitle(1);
        scene.Update();
        renderer->EnableEraseBackground(true);
        renderer->RenderBegin();
        scene.root.DrawAll();
        renderer->RenderEnd();
        const double main = ThreadSeconds() - t0;
        sdk::gs::Sync();
        const double gs = static_cast<double>(sdk::gs::Times().busyNs - before) * 1e-9;
        g_RenderedResources.ReleaseResources();
        const double t1 = ThreadSeconds();
        vertices = BuildImGuiFrame(health, mana);
        const double imgui = ThreadSeconds() - t1;
        if (f < 20) continue;  // warming the caches
        ours.push_back(main);
        gsTimes.push_back(gs);
        theirs.push_back(imgui);
    }
    ImGui::DestroyContext();

    EXPECT_EQ(scene.list->GetNumChildren(), 10);
    EXPECT_GT(scene.box->GetNumChildren(), 1) << "the subtitle wraps";
    EXPECT_GT(vertices, 0);
    std::printf(
        "one frame of the demo HUD (two meters, an image, 10 messages, a wrapped subtitle), %d frames:\n",
        frames);
    std::printf("  ours: main CPU %.1f us a frame (median %.1f); GS %.0f us (median %.0f)\n",
                1e6 * Mean(ours), 1e6 * Median(ours), 1e6 * Mean(gsTimes), 1e6 * Median(gsTimes));
    std::printf(
        "  Dear ImGui %s into its draw lists (a CPU reference): %.1f us a frame (median %.1f), %d vertices\n",
        IMGUI_VERSION, 1e6 * Mean(theirs), 1e6 * Median(theirs), vertices);
    std::printf("  ratio (ours / ImGui, main CPU): %.2f\n", Mean(ours) / Mean(theirs));
}

}  // namespace hud_benchmark_cpp
}  // namespace
