// What GameState asks of the rest of the engine: the object manager, the engine mode and loading
// progress, the data caches, the game library's fader, sound, the renderer and the camera. The
// engine's own implementation forwards to those services; tests put a recording one in its place
// (GameState::SetServices).
#pragma once

#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Math/PackedColor.h"

class GameStateServices {
public:
    virtual ~GameStateServices() = default;

    virtual void ClearObjectLists();         // ObjectManager::ClearAllLists
    virtual void DestroyQueuedObjects();     // ObjectManager::DestroyQueuedObjects
    virtual int GetEngineMode();             // TalvoEngineInterface::GetMode
    virtual void EnterEngineMode(int mode);  // TalvoEngineInterface::EnterMode
    virtual void UpdateLoadingProgress(EProgressStage stage, float fraction);
    virtual unsigned int NumPendingDataUnits();  // DatabaseManager::GetNumPendingDataUnits
    // DataCache::DebugDumpPending of the model, animation, sound, texture, sequence and string
    // caches, in that order.
    virtual void DumpPendingDataUnits();
    virtual void FadeStartFader();                // QFLInterface::FadeStartFader, when a library is bound
    virtual void PauseAllSounds();                // SoundDataBase::PauseAll
    virtual void ResumeAllSounds();               // SoundDataBase::ResumeAll
    virtual void UpdateSound();                   // SoundDataBase::Update
    virtual void SetFogColor(PackedColor color);  // RendererBase::HW_SetFogColor
    virtual void SetDetailTextureDropDistance(
        float distance);                    // RendererBase::HW_SetDetailTextureDropDistance
    virtual void ForceCameraLayerUpdate();  // the camera's landscape layer index becomes -1
};
