#include <cstdio>
#include <cstdlib>

#include "ConsoleSdk/Kernel.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/DebugMenuReach.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Light/LightManager.h"
#include "Engine/Main/EngineControl.h"
#include "Engine/Main/EngineInit.h"
#include "Engine/Math/Camera.h"
#include "Engine/Math/Frame.h"
#include "Engine/Particle/ParticleManager.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RenderState.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Engine/World/ObjectManager.h"

namespace {

// Developer timing of a pass: with the variable naming a file, every frame that draws the pass
// appends one line to it, the main thread's processor time through the pass in microseconds (the
// chips' work on their own threads not counted). TALVO_WORLD_PASS_TIMES times the world pass in
// world view, from the landscape's RenderBegin to its RenderEnd; TALVO_GUI_PASS_TIMES the GUI
// pass, the screens' and the HUD's update and drawing.
class PassTimes {
public:
    explicit PassTimes(const char* variable) {
        if (const char* path = std::getenv(variable)) m_pFile = std::fopen(path, "w");
    }
    ~PassTimes() {
        if (m_pFile) std::fclose(m_pFile);
    }
    void Begin() {
        if (m_pFile) m_uStart = sdk::ThreadProcessorNs();
    }
    void End() {
        if (!m_pFile) return;
        std::fprintf(m_pFile, "%.1f\n", static_cast<double>(sdk::ThreadProcessorNs() - m_uStart) / 1000.0);
        std::fflush(m_pFile);
    }

private:
    std::FILE* m_pFile = nullptr;
    uint64_t m_uStart = 0;
};

PassTimes s_WorldPassTimes("TALVO_WORLD_PASS_TIMES");
PassTimes s_GUIPassTimes("TALVO_GUI_PASS_TIMES");

// The GUI pass draws with alpha testing against 200.
RenderState GUIRenderState() {
    RenderState state(RS_BLEND | RS_ALPHATEST);
    state.m_uiAlphaRef = 200;
    return state;
}

// The loading screen draws without depth test or depth writes.
RenderState LoadingRenderState() { return RenderState(RS_BLEND & ~(RS_ZCHECK | RS_ZWRITE)); }

bool Flag(int flag) { return g_DebugSettings.GetState(flag) != 0; }

// The developer tools' performance tests draw whole frames from cameras of their own.
void RenderFrameFrom(const SimpleFrame& frame) {
    EngineUpdateCamera(frame);
    EngineRenderFrame();
}
const bool s_bDeveloperToolsHooked = (debugmenu::SetFrameRenderer(&RenderFrameFrom), true);

}  // namespace

int EngineRenderFrame() {
    g_pDisplay->UpdateCameraIfNeeded();
    const Frame identity;
    pQFL->UpdateLensFlares();
    if (!g_pRender->RenderBegin()) {
        if (iEngineMode & kEngineModeGame) g_Particles.UpdateParticles(camera.viewTransform, identity, true);
        return -12;
    }
    EngineSetupFPU();

    if (iEngineMode & kEngineModeWorld) {
        g_GameState.IncrementRenderCounter();
        g_ObjectManager.ClearVisibleLists();
        g_pRender->ResetFrameCount();
        pQFL->DrawGameBackground(g_pDisplay);
        EngineSetupFPU();
        g_pDisplay->UpdateCameraIfNeeded();
        camera.SetupForRender();
        s_WorldPassTimes.Begin();
        g_pLand->RenderBegin();
        g_pLand->RenderZBuffer();
        Layer::FreeOldSplatsLRU();
        g_pRender->RenderHeldAlphaObjects(false);
        g_pRender->RenderHeldAlphaPolygons(false);
        g_Particles.UpdateParticles(camera.viewTransform, identity, false);
        g_pLand->RenderEnd();
        s_WorldPassTimes.End();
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
        ParticleSystemInterface::FreeNonVisSetSystems();
        g_Lights.ClearMoves();
    } else if (iEngineMode & kEngineModeGame) {
        g_Particles.UpdateParticles(camera.viewTransform, identity, true);
    }

    if (iEngineMode & kEngineModeGUI) {
        g_pRender->ResetFrameCount();
        g_pRender->SetRenderState(GUIRenderState());
        s_GUIPassTimes.Begin();
        pQFL->DrawGUI(iEngineMode);
        s_GUIPassTimes.End();
    }

    Output* console = g_Debug.GetOutput();
    // A screenshot's frame shows no text.
    if (console && !g_DebugSettings.IsScreenShotPending() &&
        (Flag(DEBUGFLAG_ENABLE_ENGINE_STATS) || Flag(DEBUGFLAG_ENGINE_DEBUG_MESSAGES) ||
         g_DebugSettings.IsMenuActive())) {
        if (ObjectDebugOutput* text = g_Debug.GetObjectDebugOutput()) text->RenderPositionalText();
        console->RenderOutputText(-1);
    } else if (ObjectDebugOutput* text = g_Debug.GetObjectDebugOutput()) {
        text->DiscardPositionalText();
    }

    g_pRender->RenderEnd();
    g_RenderedResources.ReleaseResources();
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
    g_Sounddb.Update();
}
