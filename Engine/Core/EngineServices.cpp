#include "Engine/Core/EngineServices.h"

#include <zlib.h>

#include "Engine/Collide/Collide.h"
#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcCache.h"
#include "Engine/Data/RsrcLoader_PS2.h"
#include "Engine/Data/StringDatabase.h"
#include "Engine/Debug/EngineDebugSettings.h"
#include "Engine/Debug/DebugListings.h"
#include "Engine/Debug/EngineStats.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Input/InputProcessor.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Light/LightManager.h"
#include "Engine/Light/ShadowManager.h"
#include "Engine/Math/Camera.h"
#include "Engine/Particle/ParticleManager.h"
#include "Engine/Render/DMAChannel.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RenderedResource.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Sound/MovieDataBase.h"
#include "Engine/Sound/Music.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Sound/Waveform.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Include/ThreadSafe.h"
#include "Shared/DataResource.h"

z_stream zstrmInflate;

namespace {
EngineServices s_EngineServices;
EngineServices* s_pServices = &s_EngineServices;
}  // namespace

void SetEngineServices(EngineServices* services) { s_pServices = services ? services : &s_EngineServices; }

EngineServices& GetEngineServices() { return *s_pServices; }

// ---- made by EngineInit ----

Music* EngineServices::CreateMusic() { return new Music(); }

RsrcCache* EngineServices::CreateRsrcCache() { return new RsrcCache(); }

RsrcLoader* EngineServices::CreateRsrcLoader() { return new RsrcLoader_PS2(); }

Display* EngineServices::CreateDisplay() { return new Display(); }

RendererBase* EngineServices::CreateRenderer() { return RendererBase::Create(); }

// zlib's own allocation goes through the program heap.
namespace {
voidpf InflateAlloc(voidpf, uInt items, uInt size) {
    return ThreadSafeMalloc(static_cast<size_t>(items) * static_cast<size_t>(size));
}
void InflateFree(voidpf, voidpf address) { ThreadSafeFree(address); }
}  // namespace

int EngineServices::InitializeInflateStream() {
    zstrmInflate = z_stream{};
    zstrmInflate.zalloc = &InflateAlloc;
    zstrmInflate.zfree = &InflateFree;
    return inflateInit(&zstrmInflate);
}

void EngineServices::EndInflateStream() {
    if (zstrmInflate.state) inflateEnd(&zstrmInflate);
}

// ---- input ----

bool EngineServices::InitializeInput() { return g_DeviceManager.Initialize(); }
void EngineServices::InitializeInputProcessor() { g_InputProcessor.Initialize(); }
void EngineServices::TerminateInput() { g_DeviceManager.Terminate(); }

void EngineServices::UpdateInput() {
    g_DeviceManager.Update(true);
    g_InputProcessor.HandleInputs();
}

// ---- statistics, listings, developer menu ----

void EngineServices::InitStats() { EngineInitStats(); }
void EngineServices::DisplayBasicStats() { EngineDisplayBasicStats(); }
void EngineServices::DisplayClosingStatistics() { EngineDisplayClosingStatistics(); }

void EngineServices::RunListing(int flag) {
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

void EngineServices::DrawDebugMenu() { g_DebugSettings.DrawOptions(); }

// ---- objects ----

void EngineServices::UpdateObjects() { g_ObjectManager.UpdateObjects(); }
void EngineServices::UpdateCameraObject() { g_ObjectManager.UpdateCamera(); }

Object* EngineServices::GetCameraObject() {
    if (Object* override = g_ObjectManager.GetOverrideCameraObject()) return override;
    return g_ObjectManager.GetCameraObject();
}

SimpleFrame EngineServices::GetObjectFrame(Object* object) { return object->GetFrame(); }

Object* EngineServices::GetNextObjectInLevel(int& iterator) {
    return g_ObjectManager.GetNextObjectInLevel(iterator);
}

bool EngineServices::ObjectHasModel(Object* object) { return object->HasModel(); }
// An object's data requests come with the model work.
void EngineServices::PrefetchObject(Object*) {}

void EngineServices::ClearVisibleLists() { g_ObjectManager.ClearVisibleLists(); }

// ---- shadows, particles, lights ----

void EngineServices::UpdateShadows() { g_Shadows.UpdateShadows(); }

void EngineServices::UpdateParticles(const Frame& identity, bool noDraw) {
    g_Particles.UpdateParticles(camera.viewTransform, identity, noDraw);
}

void EngineServices::FreeNonVisSetParticleSystems() { ParticleSystemInterface::FreeNonVisSetSystems(); }
void EngineServices::ClearLightMoves() { g_Lights.ClearMoves(); }

// ---- landscape ----

int EngineServices::NumLandscapeLayers() { return g_Land.NumLayers(); }
void EngineServices::PrefetchVisSet(int layer) { g_Land.PrefetchVisSet(g_Land.GetLayer(layer)); }
void EngineServices::PrebuildVisSetSplats(int layer) { g_Land.PrebuildVisSetSplats(g_Land.GetLayer(layer)); }

void EngineServices::RenderLandscape() {
    g_Land.RenderBegin();
    g_Land.RenderZBuffer();
    Layer::FreeOldSplatsLRU();
}

void EngineServices::EndLandscapeRender() { g_Land.RenderEnd(); }

// ---- sound and movies ----

void EngineServices::UpdateMovies() { g_Moviedb.Update(); }

void EngineServices::DisplaySoundVoices() {
    g_Sounddb.DisplayVoices();
    g_Sounddb.DisplayMemory();
}

void EngineServices::UpdateSound() { g_Sounddb.Update(); }

// ---- rendered resources ----

void EngineServices::ReleaseQueuedRenderedResources() { g_RenderedResources.ReleaseResources(); }

// ---- freeing a level ----

void EngineServices::SyncRenderDMA() {
    // Without a renderer no chain was ever sent.
    if (!g_pRender) return;
    g_DMAVU1.SyncDMA();
    g_DMAGIF.SyncDMA();
    if (auto* ps2 = dynamic_cast<RendererPS2*>(g_pRender)) ps2->ClearRenderChains();
}

void EngineServices::ReleaseAllRenderedResources() { g_RenderedResources.ReleaseAllResources(); }
void EngineServices::ClearCollision() { g_Collide.Reset(); }
// Transition saves come with the save-game file manager.
void EngineServices::FreeTransitionSaves() {}

void EngineServices::ClearParticlesAndShadows() {
    g_Particles.Reset();
    g_Shadows.Reset();
}

void EngineServices::FreeAllObjects() { g_ObjectManager.FreeAllObjects(); }
void EngineServices::DeleteUnusedRenderedResources() { RenderedResource::DeleteUnusedResources(); }
// The template records and parameter heaps come with the world-object work.
void EngineServices::FreeTemplates() {}
// Scripted scenes come with the scene work.
void EngineServices::StopSequences() {}

void EngineServices::ClearLightsAndLandscape() {
    g_Lights.Reset();
    g_Land.Reset();
}

// The animation, model and lighting caches are flushed here once their subsystems have them.
void EngineServices::FlushLevelCaches() {
    g_Texturedb.FreeAll();
    g_Waveformdb.FlushAll(true, 0);
}

void EngineServices::StopAndFlushSounds() {
    g_Sounddb.StopAll(false);
    g_Sounddb.FlushAll(false, 0);
}

void EngineServices::ClearLevelNames() { g_EngineLoadSave.ClearLevelNames(); }

void EngineServices::FreeDatabases(bool all) {
    if (all) {
        DataResource::FreeTempBuffer();
        g_Stringdb.FlushAll(true, 0);
        dbman.RemoveAll();
    } else {
        dbman.ReleaseAllDatabases();
    }
}

void EngineServices::FreeLinkNodes() { Layer::FreeLinkNodeHeap(); }
void EngineServices::ClearInstanceTable() { g_pLevelObj->Reset(); }
void EngineServices::FreeLinkTable() { g_ObjectManager.GetLinkTable().FreeAll(); }

void EngineServices::FreeLevelHeaps() {
    Cleanup_DataUnit_Heaps();
    g_Collide.ClearCollideSweepCache();
}

// ---- closing ----

void EngineServices::ClearTextureDatabase() {
    g_Texturedb.FreeAll();
    g_Texturedb.FreeTextureProperties();
}
void EngineServices::ClearSoundDatabase() { g_Sounddb.Reset(); }
