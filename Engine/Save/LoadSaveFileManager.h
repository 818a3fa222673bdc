// LoadSaveFileManager: the save-game file manager (g_LoadSaveFileManager) that the game library and
// the front end save and load through. It reads the list of saves on the current memory card
// (each with its number, creation time and thumbnail), saves the running game as a new save or
// over an old one, loads and deletes saves, and keeps the level-transition saves held in memory.
//
// A save is never given up before its successor is on the card: an overwrite writes the new save
// directory first and deletes the old one only once the new save has closed well, and a save that
// fails takes its own directory with it. The save file is the last file a save writes, so a save
// reported good is whole on the card. Reading the list deletes only what it can tell is the
// game's own unfinished work: a folder whose save's container does not read, or that holds no
// save, and then only when every file in it is one the game writes.
#pragma once

#include <ctime>
#include <string>

#include "Engine/Save/EngineLoadSave.h"
#include "Shared/Dynarray.h"

class DataResource;
class Texture;

// A level left through a transition, saved whole into memory: its path relative to the install
// directory (forward slashes, no leading "./") and a compressed stream bound to no file.
struct TransitionSave {
    explicit TransitionSave(const char* path);
    ~TransitionSave();
    TransitionSave(const TransitionSave&) = delete;
    TransitionSave& operator=(const TransitionSave&) = delete;

    char szLevelPath[256];
    DataResource* pStream;
};

// What the game library hands over at start-up.
struct LoadSaveQFLInfo {
    int iIconId;             // the front-end icon resource (low 16 bits)
    int iMaxSaves;           // -1 for no limit
    char szSaveFolder[256];  // empty: saves at the top level of the card
    char szDirPrefix[256];   // every save directory's name starts with it
    char szTitle[256];       // the browser's title, Shift-JIS
};
static_assert(sizeof(LoadSaveQFLInfo) == 776);

// One entry of the list of saves.
struct SavedGameFile {
    char szPath[256];  // directory, '/', file name; empty for a blank entry
    char szName[40];   // display name
    unsigned int uNumber;
    tm Time;              // creation time, local, full year, month 1 to 12
    Texture* pThumbnail;  // one reference, or null
};

class LoadSaveFileManager {
public:
    // Results.
    enum : int {
        kOk = 0,
        kFailed = -10,  // a card or file operation failed
        kTransitionFailed = -6,
    };
    static constexpr int kNewSave = -2;

    LoadSaveFileManager();
    virtual ~LoadSaveFileManager();
    LoadSaveFileManager(const LoadSaveFileManager&) = delete;
    LoadSaveFileManager& operator=(const LoadSaveFileManager&) = delete;

    virtual int ReadSavedGameDirectory();
    virtual int LoadGame(int index);
    // Over the save of that index, or a new save for kNewSave; the thumbnail may be null.
    virtual int SaveGame(int index, Texture* thumbnail);
    virtual int DeleteGame(int index);
    // The current level saved into its transition save (made on its first exit): 0, or -6.
    virtual int MakeTransitionSave();
    // Enters the level: from its transition save unless `loadedFresh` is set or it has none, else
    // from its file, setting `loadedFresh`. 0, or kFailed when the file does not load.
    virtual int TransitionToLevel(char* path, bool& loadedFresh);
    // The current level path relative to the install directory.
    virtual void GetCurrentLevelName(char* out);
    virtual bool IsCurrentSaveDeviceValid(bool* formatted);
    virtual int EnumerateValidSaveDevices();
    virtual int FormatCurrentDevice();
    // Frees every level-transition save held in memory.
    virtual void FreeTransitionSaves();

    // The transition saves travel at the end of a saved game's world state: a count and each save
    // (its stream's buffers, then its level path). Loading replaces the list; -1 when the block is
    // cut short or damaged, leaving the list as it was.
    int SaveTransitionSaves(DataResource* stream);
    int LoadTransitionSaves(DataResource* stream);
    int GetNumTransitionSaves() const { return m_TransitionSaves.Count(); }
    const char* GetTransitionSavePath(int i) const { return m_TransitionSaves[i]->szLevelPath; }
    // The transition save of a level path, compared without regard to letter case; null for none.
    TransitionSave* FindTransitionSave(const char* path) const;
    // Empties the manager and keeps it usable (its destructor, in place).
    virtual void Reset();

    void SetQFLInfo(const LoadSaveQFLInfo& info) { m_Info = info; }
    const LoadSaveQFLInfo& GetQFLInfo() const { return m_Info; }
    void PopulateSaveGameList(const char* folder, const char* prefix, const char* extension);
    void AddNewSaveGameEntry(const char* path, tm time);
    // The port holding the current save (0 with none), -1 when neither card has it.
    int FindCurrentSavedGamePort();

    const char* GetCurrentSaveName() const { return m_szCurrentSave; }
    int GetCurrentSaveGameIndex() const { return m_iCurrentIndex; }
    int GetNumberOfSaves() const { return m_Saves.Count(); }
    const char* GetSaveName(int i) const { return m_Saves[i].szName; }
    const char* GetSavePath(int i) const { return m_Saves[i].szPath; }
    unsigned int GetSaveNumber(int i) const { return m_Saves[i].uNumber; }
    const tm& GetSaveTime(int i) const { return m_Saves[i].Time; }
    Texture* GetSaveThumbnail(int i) const { return m_Saves[i].pThumbnail; }
    ESaveGameDevice GetCurrentDevice() const { return m_eDevice; }
    void SetCurrentDevice(ESaveGameDevice device) {
        m_eDevice = device;
        m_iListStale = 1;
    }
    int GetNumberOfDevices() const { return m_Devices.Count(); }
    int GetDeviceEntry(int i) const { return m_Devices[i]; }
    int GetFreeSpaceOnSaveDevice() const { return m_iFreeSpace; }
    const char* GetLastWritten() const { return m_szLastWritten; }
    // Why the last save failed, in words, naming the host folder of the card; empty after a save
    // that succeeded.
    const char* GetLastFailure() const { return m_Failure.c_str(); }
    // The host file or folder a card path names on the current device (for messages).
    void HostPath(const char* cardPath, char* out, int size) const;
    // The manager's compressed save stream, made on first use.
    DataResource* Stream();

private:
    void ReleaseThumbnail(SavedGameFile& entry);
    void ClearList();
    // The directory of a save path (no trailing slash).
    static void DirectoryOf(const char* path, char* out, int size);
    enum class SaveFileState { eReads, eTorn, eUnknown };
    // Whether a save file's own container reads (its directory is written last, when the save
    // closes); eUnknown when the card failed meanwhile.
    SaveFileState CheckSaveFile(const char* path);
    // One folder of the list: listed, deleted as unfinished, or left with a message.
    void ListSaveFolder(const char* dir, const char* name, const char* extension);
    // A failed save: the reason goes to m_Failure, the error sink and standard error.
    int FailSave(const char* step, const char* what, unsigned long long failuresBefore);

    int m_iCheckDevices = 0;
    int m_iListStale = 1;
    ESaveGameDevice m_eDevice = SAVEGAME_DEVICE_0;
    int m_iFullPath = 0;
    int m_iFreeSpace = 0;
    int m_iCurrentIndex = -1;
    char m_szCurrentSave[256] = {};
    char m_szLastWritten[256] = {};
    std::string m_Failure;
    DynamicArrayND<int, 0> m_Devices;
    DynamicArrayND<SavedGameFile, 8> m_Saves;
    DynamicArrayND<TransitionSave*, 0> m_TransitionSaves;
    tm m_CurrentTime{};
    LoadSaveQFLInfo m_Info{};
    DataResource* m_pStream = nullptr;
};

extern LoadSaveFileManager g_LoadSaveFileManager;
extern LoadSaveFileManager* g_pLoadSaveFileManager;
