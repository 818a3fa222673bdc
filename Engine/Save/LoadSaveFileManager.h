// LoadSaveFileManager: the save-game file manager (g_LoadSaveFileManager) and the level-transition
// saves it holds in memory. It holds none until saves are built; the level's release reaches it
// here.
#pragma once

class LoadSaveFileManager {
public:
    virtual ~LoadSaveFileManager() = default;
    // Frees every level-transition save held in memory.
    virtual void FreeTransitionSaves();
    // Empties the manager and keeps it usable (its destructor, in place).
    virtual void Reset();
};

extern LoadSaveFileManager g_LoadSaveFileManager;
