// The object manager's part of a saved game: the player and camera by save index, the level's
// instance table and the game timers.
#include "Engine/World/GameMessage.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Core/Timers.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Shared/DataResource.h"

int ObjectManager::Save(DataResource* res) {
    if (res->Write(g_EngineLoadSave.GetIndexFromObjectPointer(m_pPlayer)) != 0) return 0;
    if (res->Write(g_EngineLoadSave.GetIndexFromObjectPointer(m_pCamera)) != 0) return 0;
    if (!g_pLevelObj->Save(res)) return 0;
    if (m_ToDestroy.Count() > 0)
        g_Debug.GetOutput()->Error(
            "There are still some objects to be destroyed in the daObjToBeDestroyed List when we are "
            "saving!\n");
    return timers.Save(res) == 0 ? 1 : 0;
}

int ObjectManager::Load(DataResource* res) {
    int player = -1, camera = -1;
    if (res->Read(&player) != 0 || res->Read(&camera) != 0) return 0;
    m_pPlayer = g_EngineLoadSave.GetObjectPointerFromIndex(player);
    m_pCamera = g_EngineLoadSave.GetObjectPointerFromIndex(camera);
    if (!g_pLevelObj->Load(res, daUnsavedObjects)) return 0;
    m_RunAlways.Clear();
    m_RunVisible.Clear();
    m_DetectAlways.Clear();
    m_DetectVisible.Clear();
    g_pEngineInterface->UpdateLoadingProgress(eProgressObjects, 0.15f);
    m_TransformedNodes.Clear();
    m_TransformedNodes.Add(nullptr);
    if (timers.Load(res) != 0) return 0;
    timers.Pause();
    g_Message.PauseDelayedMessages();
    return 1;
}
