#include "Engine/Save/EngineLoadSave.h"

EngineLoadSave g_EngineLoadSave;

// No memory-card service is wired in yet: every operation reports failure.
int EngineLoadSave::DeleteMemCardDir(int, char*, bool) { return -1; }

bool EngineLoadSave::CopyMemCardDir(ESaveGameDevice, char*, ESaveGameDevice, char*, char*, unsigned short,
                                    char*) {
    return false;
}

bool EngineLoadSave::DeleteMemCardFile(int, char*) { return false; }
