#include "Engine/Main/EngineControl.h"
#include "Engine/Save/DeveloperSaves.h"

#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/EngineSettings.h"
#include "Engine/Core/EventQueue.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/DebugListings.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/DebugMenu/EngineStats.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Input/InputProcessor.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Light/ShadowManager.h"
#include "Engine/Math/Camera.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/DisplayInterfacePS2.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Sound/MovieDataBase.h"
#include "Engine/Sound/Music.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/Debug/ServiceTrace.h"

namespace {

bool Flag(int flag) { return g_DebugSettings.GetState(flag) != 0; }

bool GameRuns() { return (iEngineMode & kEngineModeGame) != 0; }

// The camera follows the override camera object when set, else the level's camera object.
void FollowCameraObject() {
    Object* object = g_ObjectManager.GetOverrideCameraObject();
    if (!object) object = g_ObjectManager.GetCameraObject();
    camera.followedObject = object;
    if (object) EngineUpdateCamera(object->GetFrame());
}

void WarmUpStep() {
    g_GameState.DecrementPendingPauseCount();
    const int count = g_GameState.GetPendingPauseCount();
    if (camera.layer != -1) {
        // The layer of the camera's index, or none outside the landscape's list.
        Layer* layer = g_pLand->GetLayer(camera.layer);
        if (count == 7) g_pLand->PrefetchVisSet(layer);
        if (count == 2) {
            int iterator = 0;
            while (Object* object = g_ObjectManager.GetNextObjectInLevel(iterator)) {
                if (!object->HasModel()) continue;
                VECTOR3D d = object->GetPosition() - camera.position;
                if (d.x * d.x + d.y * d.y + d.z * d.z <= kWarmUpPrefetchRadiusSquared) object->Prefetch(0);
            }
        }
        if (count < 8) g_pLand->PrebuildVisSetSplats(layer);
    }
    g_GameState.PauseUntilNonePending();
}

// The listing of a developer-menu state, in the frame's priority.
void RunListing(int flag) {
    switch (flag) {
        case DEBUGFLAG_PROFILE_DATA_LOADING:
            ListDataProfile();
            break;
        case DEBUGFLAG_PROFILE_INFO:
            ListRunningObjects();
            break;
        case DEBUGFLAG_OBJECT_LIST:
            ListAllObjects();
            break;
        case DEBUGFLAG_OBJECT_LINKS:
            ListAllLinks();
            break;
        default:
            break;
    }
}

}  // namespace

void EngineUpdateCamera(const SimpleFrame& frame) {
    camera.SetFromFrame(frame);
    if (g_pDisplay) g_pDisplay->NeedsCameraUpdate(true);
}

int EngineControl() {
    Output* console = g_Debug.GetOutput();
    if (iEngineMode == 0) {
        if (console && console->RenderOutputText(-1) && g_pDisplay) g_pDisplay->UpdateFrame();
        if (pQFL) pQFL->UpdateNullMode();
        return 0;
    }

    EngineFrameStatsBegin();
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
    if (Flag(DEBUGFLAG_ENABLE_ENGINE_STATS) && !profiler->IsFullScreenListing()) EngineDisplayBasicStats();

    if (GameRuns()) pQFL->UpdateGameTimers();
    g_eqTimedEvents.ProcessQueuedEvents();
    pQFL->UpdateGameEventQueue();
    if (GameRuns()) {
        pQFL->UpdateGameMiscellany();
        for (const auto& listing : listings) {
            if (listing[0]) {
                RunListing(listing[1]);
                break;
            }
        }
    }
    g_GameState.UpdateWind();

    g_DeviceManager.Update(true);
    g_InputProcessor.HandleInputs();
    if (g_DebugSettings.IsMenuActive()) g_DebugSettings.DrawOptions();
    if (g_GameState.IsGamePaused()) g_GameState.UpdatePausedState();

    EngineFrameStatsMark(kFramePhaseMisc);
    if (GameRuns() && !g_GameState.IsGamePaused()) {
        if (Flag(DEBUGFLAG_ENABLE_OBJECT_UPDATE)) g_ObjectManager.UpdateObjects();
    } else if (Flag(DEBUGFLAG_FLY_PAUSE_MODE)) {
        g_ObjectManager.UpdateCamera();
    }

    if (g_Settings.graphics.iShadowSetting != 0) g_Shadows.UpdateShadows();
    FollowCameraObject();
    if (!g_GameState.IsPendingPauseMode()) g_Moviedb.Update();
    EngineFrameStatsMark(kFramePhaseObjects);

    if (int result = EngineRenderFrame(); result != 0) return result;
    g_DebugSettings.TakePendingScreenShot();
    EngineFrameStatsMark(kFramePhaseRender);
    if (!g_DebugSettings.IsMenuActive()) {
        g_Sounddb.DisplayVoices();
        g_Sounddb.DisplayMemory();
    }
    EngineFrameStatsMark(kFramePhaseText);
    if (g_pRender) g_pRender->SetDefaultRenderStates();
    if (iEngineMode & kEngineModeGUI) pQFL->HandleGUIEvents();
    if (int result = g_pDisplay->UpdateFrame(); result != 0) return result;
    EngineFrameStatsMark(kFramePhaseRender);

    if (!Flag(DEBUGFLAG_TURBO_MODE) && !Flag(DEBUGFLAG_DISABLE_SOUND)) {
        g_Sounddb.Update();
        if (g_pMusic) g_pMusic->Update();
    }
    EngineFrameStatsMark(kFramePhaseSound);
    if (!g_GameState.IsGamePaused() && g_GameState.GetPendingPauseCount() > 0 && GameRuns()) WarmUpStep();
    EngineFrameStatsMark(kFramePhaseMisc);
    EngineFrameStatsEnd(g_EngineStats.m_FrameRendering.m_iCounters[0]);
    if (Flag(DEBUGFLAG_SINGLE_STEP)) g_GameState.Pause(true, false);
    if (GameRuns()) RunDeveloperSaveRequests(static_cast<unsigned int>(g_iFrameCounter));
    return 0;
}

// ---- the engine interface's mode, exit and camera ----------------------------------------------

int TalvoEngineInterface::EnterMode(int mode) {
    ServiceTrace::Record("TalvoEngineInterface::EnterMode", mode);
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
