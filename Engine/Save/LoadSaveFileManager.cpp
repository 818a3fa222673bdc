#include "Engine/Save/LoadSaveFileManager.h"

#include "Engine/Debug/ServiceTrace.h"

LoadSaveFileManager g_LoadSaveFileManager;

void LoadSaveFileManager::FreeTransitionSaves() {
    ServiceTrace::Record("LoadSaveFileManager::FreeTransitionSaves");
}
void LoadSaveFileManager::Reset() { ServiceTrace::Record("LoadSaveFileManager::Reset"); }
