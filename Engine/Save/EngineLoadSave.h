// The save-game engine. Only the memory-card directory operations that the file manager forwards
// to are declared so far; the save-game task completes the class.
#pragma once

// A memory-card port (the card slot is always 0).
enum ESaveGameDevice : int {
    SAVEGAME_DEVICE_0 = 0,
    SAVEGAME_DEVICE_1 = 1,
};

class EngineLoadSave {
public:
    virtual ~EngineLoadSave() = default;

    // Result of the directory's last delete; all = false keeps the directory and its icons.
    int DeleteMemCardDir(int port, char* dir, bool all);
    // True when every file matching the pattern was copied.
    bool CopyMemCardDir(ESaveGameDevice fromPort, char* fromDir, ESaveGameDevice toPort, char* toDir,
                        char* pattern, unsigned short iconId, char* title);
    virtual bool DeleteMemCardFile(int port, char* path);
};

extern EngineLoadSave g_EngineLoadSave;
