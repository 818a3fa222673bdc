// The save-game engine (g_EngineLoadSave): the memory-card directory operations that the file manager
// forwards to, the current and previous level paths and the level name that the level loader keeps here, and
// the list of destroyed level objects a load must rebuild from the level file.
#pragma once

#include "Shared/Dynarray.h"

// A memory-card port (the card slot is always 0).
enum ESaveGameDevice : int {
    SAVEGAME_DEVICE_0 = 0,
    SAVEGAME_DEVICE_1 = 1,
};

class Object;

// A level object that a saved game rebuilds from the level file instead of holding its record.
struct ObjectInst {
    int iInstanceId = -1;  // its id in the level's instance table, -1 none
    Object* pObject = nullptr;
    int iMinimal = 0;  // 1 when it also asked for a minimal record
};

class EngineLoadSave {
public:
    static constexpr int kPathSize = 256;
    static constexpr int kNameSize = 128;

    EngineLoadSave() { ClearLevelNames(); }
    virtual ~EngineLoadSave() = default;

    const char* GetCurrentLevelFileName() const { return m_szCurrentLevel; }
    const char* GetPreviousLevelFileName() const { return m_szPreviousLevel; }
    const char* GetLevelName() const { return m_szLevelName; }
    char* GetLevelNameBuffer() { return m_szLevelName; }
    // The level loader's step: the current path becomes the previous one, the new path current.
    void SetCurrentLevelFileName(const char* path);
    // Empties the three strings (freeing a level's data unless told to keep them).
    void ClearLevelNames();

    // Destroyed level objects that a load must rebuild from the level file.
    virtual void AddObjectToRestorableDestroyedList(int instanceId);
    virtual void ClearRestorableDestroyedList() { m_RestorableDestroyed.Clear(); }
    bool IsDestroyedObjectRestorable(int instanceId) const;
    int NumRestorableDestroyed() const { return m_RestorableDestroyed.Count(); }

    // The save's table of object pointers: links are saved as positions in it (-1 none).
    void SetObjectPointerTable(Object* const* table, int count) {
        m_ppObjectTable = table;
        m_iNumObjects = table ? count : 0;
    }
    int GetIndexFromObjectPointer(const Object* object) const {
        if (!object) return -1;
        for (int i = 0; i < m_iNumObjects; ++i)
            if (m_ppObjectTable[i] == object) return i;
        return -1;
    }
    Object* GetObjectPointerFromIndex(int index) const {
        return index >= 0 && index < m_iNumObjects ? m_ppObjectTable[index] : nullptr;
    }

    // Result of the directory's last delete; all = false keeps the directory and its icons.
    int DeleteMemCardDir(int port, char* dir, bool all);
    // True when every file matching the pattern was copied.
    bool CopyMemCardDir(ESaveGameDevice fromPort, char* fromDir, ESaveGameDevice toPort, char* toDir,
                        char* pattern, unsigned short iconId, char* title);
    virtual bool DeleteMemCardFile(int port, char* path);

private:
    char m_szCurrentLevel[kPathSize];
    char m_szPreviousLevel[kPathSize];
    char m_szLevelName[kNameSize];
    DynamicArrayND<ObjectInst, 128> m_RestorableDestroyed;
    Object* const* m_ppObjectTable = nullptr;
    int m_iNumObjects = 0;
};

extern EngineLoadSave g_EngineLoadSave;
