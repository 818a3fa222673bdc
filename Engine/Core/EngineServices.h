// What the engine's start-up, frame loop, render pass and shutdown ask of the other subsystems:
// the services made at start-up, input, statistics, objects and the camera object, shadows,
// particles, lights, the landscape, sound and movies, rendered resources, and the steps that free a
// level. The engine's own implementation forwards to those services; tests put a recording one in
// its place (SetEngineServices). Calls on the display, the renderer, the music manager and the
// game library go straight to those objects.
#pragma once

class Display;
class Frame;
class Music;
class Object;
class RendererBase;
class RsrcCache;
class RsrcLoader;
class SimpleFrame;

class EngineServices {
public:
    virtual ~EngineServices() = default;

    // ---- made by EngineInit ----
    virtual Music* CreateMusic();
    virtual RsrcCache* CreateRsrcCache();
    virtual RsrcLoader* CreateRsrcLoader();
    virtual Display* CreateDisplay();
    virtual RendererBase* CreateRenderer();  // RendererBase::Create
    // The program's one shared inflate stream; 0 or zlib's code.
    virtual int InitializeInflateStream();
    virtual void EndInflateStream();

    // ---- input ----
    virtual bool InitializeInput();  // InputDeviceManager::Initialize
    virtual void InitializeInputProcessor();
    virtual void TerminateInput();
    // InputDeviceManager::Update(true), then InputProcessor::HandleInputs.
    virtual void UpdateInput();

    // ---- statistics, listings, developer menu ----
    virtual void InitStats();
    virtual void DisplayBasicStats();
    virtual void DisplayClosingStatistics();
    // The listing of a developer flag (Profile Data Loading, Profile Info, Object List, Object Links).
    virtual void RunListing(int flag);
    virtual void DrawDebugMenu();

    // ---- objects ----
    virtual void UpdateObjects();       // ObjectManager::UpdateObjects
    virtual void UpdateCameraObject();  // ObjectManager::UpdateCamera
    // The override camera object when set, else the level's camera object.
    virtual Object* GetCameraObject();
    virtual SimpleFrame GetObjectFrame(Object* object);
    virtual Object* GetNextObjectInLevel(int& iterator);
    virtual bool ObjectHasModel(Object* object);
    virtual void PrefetchObject(Object* object);  // Object::Prefetch(0)
    virtual void ClearVisibleLists();

    // ---- shadows, particles, lights ----
    virtual void UpdateShadows();
    virtual void UpdateParticles(const Frame& identity, bool noDraw);
    virtual void FreeNonVisSetParticleSystems();
    virtual void ClearLightMoves();

    // ---- landscape ----
    virtual int NumLandscapeLayers();
    virtual void PrefetchVisSet(int layer);  // the landscape's layer of that index, or none
    virtual void PrebuildVisSetSplats(int layer);
    // Landscape::RenderBegin, RenderZBuffer, then Layer::FreeOldSplatsLRU.
    virtual void RenderLandscape();
    virtual void EndLandscapeRender();

    // ---- sound and movies ----
    virtual void UpdateMovies();
    virtual void DisplaySoundVoices();  // SoundDataBase::DisplayVoices and DisplayMemory
    virtual void UpdateSound();         // SoundDataBase::Update

    // ---- rendered resources ----
    virtual void ReleaseQueuedRenderedResources();  // RenderedResourceManager::ReleaseResources

    // ---- freeing a level, in the order FreeLevelData takes them ----
    virtual void SyncRenderDMA();  // VU1 and GIF channels idle, render chains empty
    virtual void ReleaseAllRenderedResources();
    virtual void ClearCollision();
    virtual void FreeTransitionSaves();
    virtual void ClearParticlesAndShadows();
    virtual void FreeAllObjects();
    virtual void DeleteUnusedRenderedResources();
    virtual void FreeTemplates();  // templates, template bounding heap, parameter records
    virtual void StopSequences();  // stop every scripted scene, flush their cache
    virtual void ClearLightsAndLandscape();
    virtual void FlushLevelCaches();  // animations, models, textures, lighting, waveforms
    virtual void StopAndFlushSounds();
    virtual void ClearLevelNames();
    // With all: the save-game file manager, the temporary stream buffer, the string cache and
    // every database; else the databases are only released.
    virtual void FreeDatabases(bool all);
    virtual void FreeLinkNodes();
    virtual void ClearInstanceTable();
    virtual void FreeLinkTable();
    virtual void FreeLevelHeaps();  // data-unit heaps, cloth heaps, collision sweep cache

    // ---- closing ----
    virtual void ClearTextureDatabase();
    virtual void ClearSoundDatabase();
};

// The services the engine calls; null restores the engine's own.
void SetEngineServices(EngineServices* services);
EngineServices& GetEngineServices();
