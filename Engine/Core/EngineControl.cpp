#include "Engine/Core/EngineControl.h"

#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/EngineServices.h"
#include "Engine/Core/EngineSettings.h"
#include "Engine/Core/EventQueue.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/EngineDebugSettings.h"
#include "Engine/Math/Camera.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Sound/Music.h"
#include "Engine/World/Object.h"

int g_iFrameCounter = 0;

namespace {

bool Flag(int flag) { return g_DebugSettings.GetState(flag) != 0; }

bool GameRuns() { return (iEngineMode & kEngineModeGame) != 0; }

// The camera follows the override camera object when set, else the level's camera object.
void FollowCameraObject() {
    EngineServices& services = GetEngineServices();
    Object* object = services.GetCameraObject();
    camera.followedObject = object;
    if (object) EngineUpdateCamera(services.GetObjectFrame(object));
}

void WarmUpStep() {
    EngineServices& services = GetEngineServices();
    g_GameState.DecrementPendingPauseCount();
    const int count = g_GameState.GetPendingPauseCount();
    if (camera.layer != -1) {
        if (count == 7) services.PrefetchVisSet(camera.layer);
        if (count == 2) {
            int iterator = 0;
            while (Object* object = services.GetNextObjectInLevel(iterator)) {
                if (!services.ObjectHasModel(object)) continue;
                VECTOR3D d = object->GetPosition() - camera.position;
                if (d.x * d.x + d.y * d.y + d.z * d.z <= kWarmUpPrefetchRadiusSquared)
                    services.PrefetchObject(object);
            }
        }
        if (count < 8) services.PrebuildVisSetSplats(camera.layer);
    }
    g_GameState.PauseUntilNonePending();
}

}  // namespace

void EngineUpdateCamera(const SimpleFrame& frame) {
    camera.SetFromFrame(frame);
    if (g_pDisplay) g_pDisplay->NeedsCameraUpdate(true);
}

int EngineControl() {
    EngineServices& services = GetEngineServices();
    Output* console = g_Debug.GetOutput();
    if (iEngineMode == 0) {
        if (console && console->RenderOutputText(-1) && g_pDisplay) g_pDisplay->UpdateFrame();
        if (pQFL) pQFL->UpdateNullMode();
        return 0;
    }

    g_GameState.UpdateTime();
    g_GameState.UpdateAverageTimeStep();
    g_GameState.UpdateWaveTimer();
    g_GameState.UpdateFrameRate();
    ++g_iFrameCounter;

    // The listings follow the profiler's switches, which a listing may clear itself.
    const EngineObjectProfiler* profiler = g_DebugSettings.GetProfiler();
    const int listings[][2] = {{profiler->m_bProfileDataLoading, DEBUGFLAG_PROFILE_DATA_LOADING},
                               {profiler->m_bProfileInfo, DEBUGFLAG_PROFILE_INFO},
                               {profiler->m_bListObjects, DEBUGFLAG_OBJECT_LIST},
                               {profiler->m_bListLinks, DEBUGFLAG_OBJECT_LINKS}};
    if (Flag(DEBUGFLAG_ENABLE_ENGINE_STATS) && !profiler->IsFullScreenListing()) services.DisplayBasicStats();

    if (GameRuns()) pQFL->UpdateGameTimers();
    g_eqTimedEvents.ProcessQueuedEvents();
    pQFL->UpdateGameEventQueue();
    if (GameRuns()) {
        pQFL->UpdateGameMiscellany();
        for (const auto& listing : listings) {
            if (listing[0]) {
                services.RunListing(listing[1]);
                break;
            }
        }
    }
    g_GameState.UpdateWind();

    services.UpdateInput();
    if (g_DebugSettings.IsMenuActive()) services.DrawDebugMenu();
    if (g_GameState.IsGamePaused()) g_GameState.UpdatePausedState();

    if (GameRuns() && !g_GameState.IsGamePaused()) {
        if (Flag(DEBUGFLAG_ENABLE_OBJECT_UPDATE)) services.UpdateObjects();
    } else if (Flag(DEBUGFLAG_FLY_PAUSE_MODE)) {
        services.UpdateCameraObject();
    }

    if (g_Settings.graphics.iShadowSetting != 0) services.UpdateShadows();
    FollowCameraObject();
    if (!g_GameState.IsPendingPauseMode()) services.UpdateMovies();

    if (int result = EngineRenderFrame(); result != 0) return result;
    if (!g_DebugSettings.IsMenuActive()) services.DisplaySoundVoices();
    if (g_pRender) g_pRender->SetDefaultRenderStates();
    if (iEngineMode & kEngineModeGUI) pQFL->HandleGUIEvents();
    if (int result = g_pDisplay->UpdateFrame(); result != 0) return result;

    if (!Flag(DEBUGFLAG_TURBO_MODE) && !Flag(DEBUGFLAG_DISABLE_SOUND)) {
        services.UpdateSound();
        if (g_pMusic) g_pMusic->Update();
    }
    if (!g_GameState.IsGamePaused() && g_GameState.GetPendingPauseCount() > 0 && GameRuns()) WarmUpStep();
    if (Flag(DEBUGFLAG_SINGLE_STEP)) g_GameState.Pause(true, false);
    return 0;
}

// ---- the engine interface's mode, exit and camera ----------------------------------------------

int TalvoEngineInterface::EnterMode(int mode) {
    if (mode != iEngineMode) g_Debug.GetOutput()->Debug("Engine mode %d", mode);
    if ((mode & kEngineModeWorld) && !(iEngineMode & kEngineModeWorld)) {
        FollowCameraObject();
        iEngineMode = mode;
        RedrawWindow_PS();
    }
    if (!(iEngineMode & kEngineModeGame) && (mode & kEngineModeGame)) {
        g_iFrameCounter = 0;
        g_GameState.SetPendingPauseMode(true, false);
        g_GameState.PauseUntilNonePending();
    }
    iEngineMode = mode;
    return 0;
}

int TalvoEngineInterface::GetMode() { return iEngineMode; }

const SimpleFrame& TalvoEngineInterface::SetCameraFrame(const SimpleFrame& frame) {
    static SimpleFrame s_PreviousFrame;
    // The caller may hand back the frame the last call returned, which is s_PreviousFrame itself.
    const SimpleFrame target = frame;
    s_PreviousFrame = camera.worldFrame;
    EngineUpdateCamera(target);
    return s_PreviousFrame;
}
