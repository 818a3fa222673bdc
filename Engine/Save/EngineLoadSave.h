// The save-game engine (g_EngineLoadSave): the memory-card directory operations that the file
// manager forwards to, the object pointer table of a save, and the level paths and name.
#pragma once

// A memory-card port (the card slot is always 0).
enum ESaveGameDevice : int {
    SAVEGAME_DEVICE_0 = 0,
    SAVEGAME_DEVICE_1 = 1,
};

class Object;

class EngineLoadSave {
public:
    virtual ~EngineLoadSave() = default;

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

    // The current and previous level paths and the level name; the level's release empties them
    // unless it keeps the names.
    static constexpr int kLevelPathSize = 256;
    static constexpr int kLevelNameSize = 128;
    const char* GetCurrentLevelPath() const { return m_szCurrentLevel; }
    const char* GetPreviousLevelPath() const { return m_szPreviousLevel; }
    const char* GetLevelName() const { return m_szLevelName; }
    void ClearLevelNames();

private:
    char m_szCurrentLevel[kLevelPathSize] = {};
    char m_szPreviousLevel[kLevelPathSize] = {};
    char m_szLevelName[kLevelNameSize] = {};
    Object* const* m_ppObjectTable = nullptr;
    int m_iNumObjects = 0;
};

extern EngineLoadSave g_EngineLoadSave;
