// Tests that draw whole frames through the display driver: the flip thread shows a finished frame
// only at a vertical blank, so a test steps blanks until it has.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Kernel.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/DisplayInterfacePS2.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Render/VURenderer.h"

// The 640x448 pixels of the buffer a FRAME register value names, once the GS has drawn what it
// was sent.
inline std::vector<uint32_t> DrawnFrame(uint64_t frame) {
    sdk::gs::Sync();
    std::vector<uint32_t> pixels(640 * 448);
    sdk::gs::ReadPixels(static_cast<uint32_t>(frame & 0x1FF) * 32,
                        static_cast<uint32_t>((frame >> 16) & 0x3F), 0, 0, 0, 640, 448, pixels.data());
    return pixels;
}

// One blank; its handler and the flip thread run at the switch point that follows.
inline void StepBlankAndSwitch() {
    sdk::gs::StepVblank();
    DIntr();
    EIntr();
}

// Steps blanks (at most three) until the finished frame is shown.
inline void ShowFinishedFrame() {
    for (int i = 0; i < 3 && g_pdi && g_pdi->GetFlipState() != 1; ++i) StepBlankAndSwitch();
}

// The console renderer over a 640x448 display, made the engine's own. Call it through
// ASSERT_NO_FATAL_FAILURE so a refused mode stops the set-up.
inline void OpenConsoleRenderer(Display& display, RendererPS2*& renderer) {
    display.Initialize(false, false);
    ASSERT_EQ(display.SetMode(DisplayMode{640, 448, 32, 0}), 0);
    g_pDisplay = &display;
    renderer = new RendererPS2();
    g_pRender = renderer;
    renderer->InitDevice(&display);
}

inline void CloseConsoleRenderer(RendererPS2*& renderer) {
    delete renderer;
    renderer = nullptr;
    g_pRender = nullptr;
    g_pDisplay = nullptr;
}

// The console renderer, drawn through on this thread with the vector unit's chains empty and
// unlooped, for tests that read their frames back from the GS.
inline void OpenVuFrames(Display& display, RendererPS2*& renderer) {
    sdk::gs::SetThreaded(false);
    sdk::gs::Reset();
    sdk::dma::Reset();
    ASSERT_NO_FATAL_FAILURE(OpenConsoleRenderer(display, renderer));
    g_vurVURenderer.SetLooped(false);
    g_vurVURenderer.ClearRenderChains();
    g_vurVURenderer.OtherSet().ResetChains();
}

// Gives back the textures the frames locked and the chains they left, then closes the renderer.
inline void CloseVuFrames(RendererPS2*& renderer) {
    g_vurVURenderer.UnlockLockedTextures();
    g_vurVURenderer.ClearRenderChains();
    CloseConsoleRenderer(renderer);
}

// Ends the frame begun with the renderer and waits until the driver shows it.
inline void EndAndShowFrame(RendererPS2* renderer, Display& display) {
    renderer->RenderEnd();
    display.UpdateFrame();
    ShowFinishedFrame();
}
