#include "Engine/Save/EngineLoadSave.h"

#include <cstring>

#include "Engine/Debug/ServiceTrace.h"

EngineLoadSave g_EngineLoadSave;

void EngineLoadSave::SetCurrentLevelFileName(const char* path) {
    std::memcpy(m_szPreviousLevel, m_szCurrentLevel, sizeof m_szPreviousLevel);
    std::strncpy(m_szCurrentLevel, path ? path : "", sizeof m_szCurrentLevel - 1);
    m_szCurrentLevel[sizeof m_szCurrentLevel - 1] = 0;
}

void EngineLoadSave::ClearLevelNames() {
    ServiceTrace::Record("EngineLoadSave::ClearLevelNames");
    m_szCurrentLevel[0] = m_szPreviousLevel[0] = m_szLevelName[0] = 0;
}

void EngineLoadSave::AddObjectToRestorableDestroyedList(int instanceId) {
    ObjectInst record;
    record.iInstanceId = instanceId;
    m_RestorableDestroyed.Add(record);
}

bool EngineLoadSave::IsDestroyedObjectRestorable(int instanceId) const {
    for (int i = 0; i < m_RestorableDestroyed.Count(); ++i)
        if (m_RestorableDestroyed[i].iInstanceId == instanceId) return true;
    return false;
}

// No memory-card service is wired in yet: every operation reports failure.
int EngineLoadSave::DeleteMemCardDir(int, char*, bool) { return -1; }

bool EngineLoadSave::CopyMemCardDir(ESaveGameDevice, char*, ESaveGameDevice, char*, char*, unsigned short,
                                    char*) {
    return false;
}

bool EngineLoadSave::DeleteMemCardFile(int, char*) { return false; }
