#include "Engine/Core/GameStateServices.h"

#include "Engine/Core/QFLInterface.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/ObjectManager.h"

void GameStateServices::ClearObjectLists() { g_ObjectManager.ClearAllLists(); }

void GameStateServices::DestroyQueuedObjects() { g_ObjectManager.DestroyQueuedObjects(); }

int GameStateServices::GetEngineMode() { return g_EngineInterface.GetMode(); }

void GameStateServices::EnterEngineMode(int mode) { g_EngineInterface.EnterMode(mode); }

void GameStateServices::UpdateLoadingProgress(EProgressStage stage, float fraction) {
    g_EngineInterface.UpdateLoadingProgress(stage, fraction);
}

unsigned int GameStateServices::NumPendingDataUnits() { return dbman.GetNumPendingDataUnits(); }

void GameStateServices::DumpPendingDataUnits() {
    // Model, animation, sound, texture, sequence and string caches, by their data types.
    static constexpr int kOrder[] = {2, 4, 5, 3, 6, 7};
    for (int type : kOrder)
        if (DataCache* cache = DatabaseManager::m_aDataCaches[type]) cache->DebugDumpPending();
}

void GameStateServices::FadeStartFader() {
    if (pQFL) pQFL->FadeStartFader();
}

void GameStateServices::PauseAllSounds() { g_Sounddb.PauseAll(); }

void GameStateServices::ResumeAllSounds() { g_Sounddb.ResumeAll(); }

void GameStateServices::UpdateSound() { g_Sounddb.Update(); }

// Before the engine has made its renderer there is nothing to tell.
void GameStateServices::SetFogColor(PackedColor color) {
    if (g_pRender) g_pRender->HW_SetFogColor(color);
}

void GameStateServices::SetDetailTextureDropDistance(float distance) {
    if (g_pRender) g_pRender->HW_SetDetailTextureDropDistance(distance);
}

// The camera's layer is looked up again before the next frame is drawn.
void GameStateServices::ForceCameraLayerUpdate() { camera.layer = -1; }
