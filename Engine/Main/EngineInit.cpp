#include "Engine/Main/EngineInit.h"

#include <zlib.h>

#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/ClothObject.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/EngineSettings.h"
#include "Engine/Core/EventQueue.h"
#include "Engine/Core/FileManager.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/Timers.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/InflateStream.h"
#include "Engine/Data/RsrcCache.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Data/StringDatabase.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/DebugMenu/EngineStats.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Input/InputProcessor.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Light/LightManager.h"
#include "Engine/Data/LightingCache.h"
#include "Engine/Light/ShadowManager.h"
#include "Engine/Main/EngineControl.h"
#include "Engine/Main/PSX2Main.h"
#include "Engine/Math/Camera.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Particle/ParticleManager.h"
#include "Engine/Render/DMAChannel.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/DisplayInterfacePS2.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Save/DeveloperSaves.h"
#include "Engine/Save/LoadSaveFileManager.h"
#include "Engine/Sequence/SequenceDataBase.h"
#include "Engine/Sound/Music.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Sound/SoundSystem.h"
#include "Engine/Data/Waveform.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/Parameters.h"
#include "Engine/World/TemplateDataBase.h"
#include "Shared/DataResource.h"

void EngineSetupFPU() {}

namespace {

Output& Console() { return *g_Debug.GetOutput(); }

void DeleteDisplayAndRenderer() {
    delete g_pDisplay;
    g_pDisplay = nullptr;
    delete g_pRender;
    g_pRender = nullptr;
}

// Every way the display can fail ends here.
int DisplayFailure(int alert) {
    if (alert) AlertBox(alert, kInitAlertFlags);
    DeleteDisplayAndRenderer();
    return -12;
}

// Display initialisation, mode selection and the console's state: 0 or the display failure.
int InitializeDisplay() {
    Console().Print("About to Initialize Display");
    if (g_pDisplay->Initialize(false, g_fInitEnableConsoleMode != 0) != 0)
        return DisplayFailure(kAlertDisplayFailed);
    g_Settings.graphics.dwFlags |= 1;
    int index = g_pDisplay->FindMode(g_Settings.graphics.mode);
    if (index < 0) return DisplayFailure(kAlertNoDisplayMode);
    while (g_pDisplay->SetMode(index) != 0) {
        if (index == 0) return DisplayFailure(kAlertDisplayFailed);
        --index;
        g_pDisplay->GetMode(index, g_Settings.graphics.mode);
    }
    if (g_pDisplay->IsTextConsole() || (g_Settings.dev.dwFlags & DevSettings::kKeepConsoleOn) != 0) {
        Console().Enable(true);
        Console().KillOutput(false);
        ShowWindow_PS();
    } else {
        Console().KillOutput(true);
        Console().Enable(false);
    }
    Console().Print("Initialized Display");
    return 0;
}

}  // namespace

void EngineConnectAreas() {
    // The camera keeps to the landscape's layers through its look-up; the maths knows no land.
    g_pCameraLayerLookup = &CameraLayerBelow;
    Output::SetScreenCalls(Display::ConsoleScreen());
    // Vibrations placed in the world are heard by the sound system's listener.
    g_pfnVibrationListener = []() -> VibrationListener* { return g_pSoundSystem; };
    // The frame's timing counts the display's waits apart.
    g_DisplayWaitMarks = {&EngineFrameStatsDisplayWaitBegin, &EngineFrameStatsDisplayWaitEnd};
}

int EngineInit(char* commandLine) {
    EngineSetupFPU();
    EngineConnectAreas();
    g_pMusic = new Music();
    g_pRsrcCache = new RsrcCache();
    g_pRsrcCache->SetMemoryLimit(kRsrcCacheLimit);

    Console().Print("Attempting to initialize rpc loader\n");
    prsrcloader = CreateRsrcLoader();
    if (int result = prsrcloader->Initialize(); result != 0) return result;
    Console().Print("Rpc loader successfully initialized\n");

    g_Debug.SetDebugSettings(&g_DebugSettings);
    RegisterDeveloperSaveEntries();
    EngineInitStats();
    timers.Initialize();
    timers.Reset(true);

    g_pDisplay = CreateDisplay();
    if (int result = OpenGameQFL(g_tszQFLFile); result != 0) {
        if (result == -10 || result == -4)
            AlertBox(kAlertLibraryMissing, kInitAlertFlags);
        else if (result != -5)
            AlertBox(kAlertLibraryFailed, kInitAlertFlags);
        DeleteDisplayAndRenderer();
        return -5;
    }
    Console().Print("Opened Game QFL");

    int position = g_FileManager.GetFilePos(g_tszQFLFile);
    if (position > 0) {
        char directory[kQFLFileSize];
        for (int i = 0; i < position; ++i) directory[i] = g_tszQFLFile[i];
        directory[position] = 0;
        g_FileManager.SetCurrentDirectory(directory);
    }

    g_pMusic->Register(&StreamingMusic::Create);
    if (!g_pRender) g_pRender = RendererBase::Create();
    if (int result = InitializeDisplay(); result != 0) return result;

    if (g_pDisplay->IsTextConsole()) {
        g_pMusic->DisableAllMusic();
    } else if (!g_DeviceManager.Initialize()) {
        Console().Error("Input initialization failed");
        DeleteDisplayAndRenderer();
        return -6;
    } else {
        g_InputProcessor.Initialize();
    }
    Console().Print("TALVO Engine core initialized.");

    // Every failure once the display exists leaves neither display nor renderer behind.
    if (InitializeInflateStream() != Z_OK) {
        DeleteDisplayAndRenderer();
        return -6;
    }

    g_Debug.SetObjectDebugOutput(new ObjectDebugOutput());
    FileManager::Initialize();
    Console().Debug("Install directory: %s", g_FileManager.GetInstallDirectory());
    EngineSetupFPU();

    Console().Print("Attempting to start game");
    if (pQFL->StartGame(commandLine, QFLInterface::eQEXNormal) != 0) {
        Console().Error("QFL initialization failed!");
        // No close follows a failed start-up: the debug text's font goes before its renderer.
        g_Debug.CleanUp();
        DeleteDisplayAndRenderer();
        return -6;
    }
    Console().Print("Game started!!!!");
    return 0;
}

int EngineClose() {
    EngineDisplayClosingStatistics();
    if (pQFL) pQFL->EndGame();
    if (g_pDisplay) {
        g_pDisplay->GetMode(g_pDisplay->GetCurrentMode(), g_Settings.graphics.mode);
        g_pDisplay->FreeSurface();
    }
    g_EngineInterface.FreeLevelData(4);
    g_Debug.CleanUp();
    g_Texturedb.Reset();
    delete g_pMusic;
    g_pMusic = nullptr;
    delete g_pRsrcCache;
    g_pRsrcCache = nullptr;
    g_Sounddb.Reset();
    g_eqTimedEvents.DeleteAll();
    g_GameState.ResetState();
    // The flip thread shows frames through the renderer at each blank: it ends before the renderer.
    if (g_pdi) g_pdi->StopFlipThread();
    delete g_pRender;
    g_pRender = nullptr;
    delete g_pDisplay;
    g_pDisplay = nullptr;
    delete prsrcloader;
    prsrcloader = nullptr;
    g_DeviceManager.Terminate();
    EndInflateStream();
    pQFL = nullptr;
    return 0;
}

namespace {

// The render chains still being walked hold the level's data: wait for both channels, then drop
// the chains. Without a renderer no chain was ever sent.
void SyncRenderDMA() {
    if (!g_pRender) return;
    g_DMAVU1.SyncDMA();
    g_DMAGIF.SyncDMA();
    if (auto* ps2 = dynamic_cast<RendererPS2*>(g_pRender)) ps2->ClearRenderChains();
}

}  // namespace

int TalvoEngineInterface::FreeLevelData(unsigned int flags) {
    const bool all = (flags & 4) != 0;
    SyncRenderDMA();
    Console().Debug("FreeLevelData");
    // Freeing the level under the objects' feet would leave the update walking freed records.
    if (g_GameState.IsUpdatingObjects()) {
        Console().Error("ERROR!!! FreeLevelData called during object update - WILL CRASH!\n");
        Console().Print("FreeLevelData refused during object update");
        return -1;
    }
    g_RenderedResources.ReleaseAllResources();
    if (!(flags & 1)) {
        g_pCollide->Reset();
        g_LoadSaveFileManager.FreeTransitionSaves();
    }
    g_Particles.Reset();
    g_Shadows.Reset();
    if (g_pRender) g_pRender->ReleaseAllHardwareTextures();
    camera.Reset();
    // The graph's nodes name the level's objects and layers: it lets them go while they still
    // exist, not when the next level's graph loads over nodes naming freed records.
    if (g_pSceneGraph) g_pSceneGraph->Reset();
    g_ObjectManager.FreeAllObjects();
    RenderedResource::DeleteUnusedResources();
    if (all) {
        g_Templatedb.Reset();
        FreeTemplateBoundingHeap();
        FreeTemplateParamHeap();
    }
    g_Sequencedb.StopAll();
    g_Sequencedb.FlushAll(true, 0);
    g_Lights.Reset();
    g_pLand->Reset();
    if (all) {
        g_Animdb.FlushAll(true, 0);
        g_Modeldb.FlushAll(true, 0);
        g_Texturedb.FreeAll();
        g_Lighting.FlushAll(true, 0);
        g_Waveformdb.FlushAll(true, 0);
    }
    g_Sounddb.StopAll(false);
    g_Sounddb.FlushAll(false, 0);
    if (!(flags & 2)) g_EngineLoadSave.ClearLevelNames();
    if (all) {
        g_LoadSaveFileManager.Reset();
        DataResource::FreeTempBuffer();
        g_Stringdb.FlushAll(true, 0);
        dbman.RemoveAll();
    } else {
        dbman.ReleaseAllDatabases();
    }
    Layer::FreeLinkNodeHeap();
    levelobj.Reset();
    g_GameState.ResetState();
    g_ObjectManager.GetLinkTable().FreeAll();
    if (g_pRender) g_pRender->FreeAlphaArrays();
    Cleanup_DataUnit_Heaps();
    ClothObject::CleanupMemoryHeaps();
    g_pCollide->ClearCollideSweepCache();

    g_iFrameCounter = 0;
    g_GameState.SetPendingPauseMode(true, false);
    g_GameState.PauseUntilNonePending();
    return 0;
}

void TalvoEngineInterface::SetCacheLimitsToDefaults() {
    struct {
        int type;
        unsigned int limit;
    } const kLimits[] = {{eDataTypeModel, kDefaultModelCacheLimit},
                         {eDataTypeTexture, kDefaultTextureCacheLimit},
                         {eDataTypeAnimation, kDefaultAnimationCacheLimit}};
    for (const auto& l : kLimits)
        if (DataCache* cache = DatabaseManager::m_aDataCaches[l.type]) cache->SetMemoryLimit(l.limit);
}

void TalvoEngineInterface::ResetTimers() { timers.Reset(false); }
