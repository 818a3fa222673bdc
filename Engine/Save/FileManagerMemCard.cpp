// The file manager's memory-card calls are the save engine's: they live with it, so the core
// area does not reach up into the save area.
#include "Engine/Core/FileManager.h"
#include "Engine/Save/EngineLoadSave.h"

bool FileManager::DeleteFile(char* name, ESaveGameDevice device) {
    return g_EngineLoadSave.DeleteMemCardFile(device, name);
}

int FileManager::DeleteAllFiles(char* dir, ESaveGameDevice device) {
    return g_EngineLoadSave.DeleteMemCardDir(device, dir, true);
}

int FileManager::DeleteMemCardDir(char* dir, ESaveGameDevice device) {
    return g_EngineLoadSave.DeleteMemCardDir(device, dir, true);
}

bool FileManager::CopyDirectory(ESaveGameDevice from, ESaveGameDevice to, char* fromDir, char* toDir,
                                char* pattern, unsigned short iconId, char* title) {
    return g_EngineLoadSave.CopyMemCardDir(from, fromDir, to, toDir, pattern, iconId, title);
}
