// The engine's steps of the machine reset between tests: every service a test may have filled is
// emptied in place, the hooks tests set are put back, and the start-up flags read as a fresh
// program has them.
#include "ConsoleSdk/Spu2/Spu2.h"
#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Core/EngineFlags.h"
#include "Engine/Core/EngineSettings.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/RandomStream.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Core/Timers.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/InflateStream.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Input/InputDevice.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Light/LightManager.h"
#include "Engine/Light/ShadowManager.h"
#include "Engine/Main/EngineInit.h"
#include "Engine/Math/Camera.h"
#include "Engine/Particle/ParticleManager.h"
#include "Engine/Render/Display.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Save/LoadSaveFileManager.h"
#include "Engine/Sound/MovieDataBase.h"
#include "Engine/Sound/PS2SoundSystem.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"
#include "Engine/Data/DataTestSupport.h"
#include "support/MachineReset.h"

namespace {
namespace enginemachinereset_cpp {

void ResetEngineServices() {
    ServiceTrace::Stop();
    // The effects' and sounds' draws start over as a fresh program's do, as rand() does.
    PresentationRandom().Seed(1);
    // The objects first: freeing them reaches the services below.
    g_ObjectManager.Reset();
    g_Templatedb.Reset();
    g_GameState.Reset();
    GameState::ResetLoadWatchdog();
    // The clocks too: a game timer based far from zero would leave a float too coarse for a
    // frame's step in every later test, and an injected animation clock would stand still.
    timers = Timers();
    AnimClock::Restore();
    camera = Camera();
    EngineConnectAreas();  // as start-up does, for the tests that run no start-up
    iEngineMode = 0;
    g_Settings = EngineSettings{};
    g_PS2Pad1.Reset();
    g_PS2Pad2.Reset();
    // The trace's room goes too: a volume run's trace holds megabytes of the console heap.
    std::vector<std::string>().swap(ServiceTrace::Entries());
    g_Debug.Reset();
    g_DebugSettings.Reset();
    // No frame is in flight between tests: what the last one's frames held goes, as at a level's end.
    g_RenderedResources.ReleaseAllResources();
    RenderedResource::DeleteUnusedResources();
    ErrorSink::Reset();
    g_pCollide = &g_Collide;
    g_pCollide->Reset();
    g_pCollide->ClearCollideSweepCache();
    g_pLand = &g_Land;
    g_pLand->Reset();
    g_pLand->SetSize(0, 0);  // a level's size outlives its layers; a fresh program has none
    g_Lights.Reset();
    g_Shadows.Reset();
    g_Particles.Reset();
    g_pSounddb = &g_Sounddb;
    g_Sounddb.Reset();
    // No movie is current, and the decoder is initialised again by the next one.
    g_pMoviedb = &g_Moviedb;
    g_Moviedb.Reset();
    SoundSystemPS2::UnpinVoiceAddresses();
    sdk::spu2::Reset();
    Actor::FreeSkinListMemory();
    levelobj.Reset();
    g_LoadSaveFileManager.Reset();
    g_EngineLoadSave.ClearLevelNames();
    SetDisplayMaker(nullptr);
    SetRsrcLoaderMaker(nullptr);
    FailNextInflateStreamInit(0);
    g_fEngineRunning = 1;
    g_iFrameCounter = 0;
    g_fInitEnableConsoleMode = 0;
    g_fInitForceOptions = 0;
    datatest::TestUnit::ResetStatics();
    // Every cached unit goes, and the databases with them, as after the last level's end.
    DatabaseManager::RestoreDataCaches();
    g_Texturedb.Reset();
    for (int type = 0; type < kNumDataTypes; ++type)
        if (DataCache* cache = DatabaseManager::GetDataCache(static_cast<EDataType>(type)))
            cache->FlushAll(true, 0);
    dbman.RemoveAll();
    Release_DataUnit_Heaps();
}

// The areas are connected as start-up connects them, once before the first test and again after
// each test (which may have disconnected them).
const bool s_bAdded =
    (EngineConnectAreas(), testsupport::AddResetStep("engine services", &ResetEngineServices));

}  // namespace enginemachinereset_cpp
}  // namespace
