#include "Engine/Save/EngineLoadSave.h"

#include "Engine/Debug/ServiceTrace.h"

EngineLoadSave g_EngineLoadSave;

void EngineLoadSave::ClearLevelNames() {
    ServiceTrace::Record("EngineLoadSave::ClearLevelNames");
    m_szCurrentLevel[0] = 0;
    m_szPreviousLevel[0] = 0;
    m_szLevelName[0] = 0;
}

// No memory-card service is wired in yet: every operation reports failure.
int EngineLoadSave::DeleteMemCardDir(int, char*, bool) { return -1; }

bool EngineLoadSave::CopyMemCardDir(ESaveGameDevice, char*, ESaveGameDevice, char*, char*, unsigned short,
                                    char*) {
    return false;
}

bool EngineLoadSave::DeleteMemCardFile(int, char*) { return false; }
