#include "Engine/Core/EngineControl.h"
#include "Engine/Core/EngineInit.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/EngineServices.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/EngineDebugSettings.h"
#include "Engine/Math/Camera.h"
#include "Engine/Math/Frame.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RenderState.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/World/ObjectDebugOutput.h"

namespace {

// The GUI pass draws with alpha testing against 200.
RenderState GUIRenderState() {
    RenderState state(RS_BLEND | RS_ALPHATEST);
    state.m_uiAlphaRef = 200;
    return state;
}

// The loading screen draws without depth test or depth writes.
RenderState LoadingRenderState() { return RenderState(RS_BLEND & ~(RS_ZCHECK | RS_ZWRITE)); }

bool Flag(int flag) { return g_DebugSettings.GetState(flag) != 0; }

}  // namespace

int EngineRenderFrame() {
    EngineServices& services = GetEngineServices();
    g_pDisplay->UpdateCameraIfNeeded();
    const Frame identity;
    pQFL->UpdateLensFlares();
    if (!g_pRender->RenderBegin()) {
        if (iEngineMode & kEngineModeGame) services.UpdateParticles(identity, true);
        return -12;
    }
    EngineSetupFPU();

    if (iEngineMode & kEngineModeWorld) {
        g_GameState.IncrementRenderCounter();
        services.ClearVisibleLists();
        g_pRender->ResetFrameCount();
        pQFL->DrawGameBackground(g_pDisplay);
        EngineSetupFPU();
        g_pDisplay->UpdateCameraIfNeeded();
        camera.SetupForRender();
        services.RenderLandscape();
        g_pRender->RenderHeldAlphaObjects(false);
        g_pRender->RenderHeldAlphaPolygons(false);
        services.UpdateParticles(identity, false);
        services.EndLandscapeRender();
        if (DebugPrimitiveList* primitives = g_Debug.GetPrimitiveList()) {
            primitives->RenderAll();
            primitives->DeleteFinished();
        }
        if (Flag(DEBUGFLAG_RENDER_WIREFRAME)) {
            g_pRender->SetWireFrame(false);
            g_DebugSettings.SetState(DEBUGFLAG_ENABLE_TEXTURING, 1);
        }
        g_pDisplay->UpdateCameraIfNeeded();
        g_pRender->RenderHeldWarpObjects();
        pQFL->DrawGameOverlays();
        services.FreeNonVisSetParticleSystems();
        services.ClearLightMoves();
    } else if (iEngineMode & kEngineModeGame) {
        services.UpdateParticles(identity, true);
    }

    if (iEngineMode & kEngineModeGUI) {
        g_pRender->ResetFrameCount();
        g_pRender->SetRenderState(GUIRenderState());
        pQFL->DrawGUI(iEngineMode);
    }

    Output* console = g_Debug.GetOutput();
    if (console && (Flag(DEBUGFLAG_ENABLE_ENGINE_STATS) || Flag(DEBUGFLAG_ENGINE_DEBUG_MESSAGES) ||
                    g_DebugSettings.IsMenuActive())) {
        if (ObjectDebugOutput* text = g_Debug.GetObjectDebugOutput()) text->RenderPositionalText();
        console->RenderOutputText(-1);
    }

    g_pRender->RenderEnd();
    services.ReleaseQueuedRenderedResources();
    EngineSetupFPU();
    return 0;
}

void TalvoEngineInterface::UpdateLoadingProgress(EProgressStage stage, float fraction) {
    if (pQFL && pQFL->LevelLoadProgress(stage, fraction) && g_pRender && g_pRender->RenderBegin()) {
        g_pRender->ResetFrameCount();
        g_pRender->SetRenderState(LoadingRenderState());
        pQFL->DrawGUI(iEngineMode);
        g_pRender->RenderEnd();
        if (g_pDisplay) g_pDisplay->UpdateFrame();
    }
    GetEngineServices().UpdateSound();
}
