#include "Engine/Core/EngineInit.h"

#include <zlib.h>

#include "Engine/Core/EngineControl.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/EngineServices.h"
#include "Engine/Core/EngineSettings.h"
#include "Engine/Core/EventQueue.h"
#include "Engine/Core/FileManager.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/PSX2Main.h"
#include "Engine/Core/Timers.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcCache.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/EngineDebugSettings.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Sound/Music.h"
#include "Engine/World/ObjectDebugOutput.h"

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

int EngineInit(char* commandLine) {
    EngineServices& services = GetEngineServices();
    EngineSetupFPU();
    g_pMusic = services.CreateMusic();
    g_pRsrcCache = services.CreateRsrcCache();
    g_pRsrcCache->SetMemoryLimit(kRsrcCacheLimit);

    Console().Print("Attempting to initialize rpc loader\n");
    prsrcloader = services.CreateRsrcLoader();
    if (int result = prsrcloader->Initialize(); result != 0) return result;
    Console().Print("Rpc loader successfully initialized\n");

    g_Debug.SetDebugSettings(&g_DebugSettings);
    services.InitStats();
    timers.Initialize();
    timers.Reset(true);

    g_pDisplay = services.CreateDisplay();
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
    if (!g_pRender) g_pRender = services.CreateRenderer();
    if (int result = InitializeDisplay(); result != 0) return result;

    if (g_pDisplay->IsTextConsole()) {
        g_pMusic->DisableAllMusic();
    } else if (!services.InitializeInput()) {
        Console().Error("Input initialization failed");
        DeleteDisplayAndRenderer();
        return -6;
    } else {
        services.InitializeInputProcessor();
    }
    Console().Print("TALVO Engine core initialized.");

    // Every failure once the display exists leaves neither display nor renderer behind.
    if (services.InitializeInflateStream() != Z_OK) {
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
        DeleteDisplayAndRenderer();
        return -6;
    }
    Console().Print("Game started!!!!");
    return 0;
}

int EngineClose() {
    EngineServices& services = GetEngineServices();
    services.DisplayClosingStatistics();
    if (pQFL) pQFL->EndGame();
    if (g_pDisplay) {
        g_pDisplay->GetMode(g_pDisplay->GetCurrentMode(), g_Settings.graphics.mode);
        g_pDisplay->FreeSurface();
    }
    g_EngineInterface.FreeLevelData(4);
    g_Debug.CleanUp();
    services.ClearTextureDatabase();
    delete g_pMusic;
    g_pMusic = nullptr;
    delete g_pRsrcCache;
    g_pRsrcCache = nullptr;
    services.ClearSoundDatabase();
    g_eqTimedEvents.DeleteAll();
    g_GameState.ResetState();
    delete g_pRender;
    g_pRender = nullptr;
    delete g_pDisplay;
    g_pDisplay = nullptr;
    delete prsrcloader;
    prsrcloader = nullptr;
    services.TerminateInput();
    services.EndInflateStream();
    pQFL = nullptr;
    return 0;
}

int TalvoEngineInterface::FreeLevelData(unsigned int flags) {
    EngineServices& services = GetEngineServices();
    services.SyncRenderDMA();
    Console().Debug("FreeLevelData");
    // Freeing the level under the objects' feet would leave the update walking freed records.
    if (g_GameState.IsUpdatingObjects()) {
        Console().Error("ERROR!!! FreeLevelData called during object update - WILL CRASH!\n");
        Console().Print("FreeLevelData refused during object update");
        return -1;
    }
    services.ReleaseAllRenderedResources();
    if (!(flags & 1)) {
        services.ClearCollision();
        services.FreeTransitionSaves();
    }
    services.ClearParticlesAndShadows();
    if (g_pRender) g_pRender->ReleaseAllHardwareTextures();
    camera.Reset();
    services.FreeAllObjects();
    services.DeleteUnusedRenderedResources();
    if (flags & 4) services.FreeTemplates();
    services.StopSequences();
    services.ClearLightsAndLandscape();
    if (flags & 4) services.FlushLevelCaches();
    services.StopAndFlushSounds();
    if (!(flags & 2)) services.ClearLevelNames();
    services.FreeDatabases((flags & 4) != 0);
    services.FreeLinkNodes();
    services.ClearInstanceTable();
    g_GameState.ResetState();
    services.FreeLinkTable();
    if (g_pRender) g_pRender->FreeAlphaArrays();
    services.FreeLevelHeaps();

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
