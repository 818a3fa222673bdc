// The save-game engine (g_EngineLoadSave): writes the running world into a save stream and
// rebuilds it from one, numbers the objects of a save (the object pointer table) and writes their
// records, and makes, inspects, sizes, copies and deletes save directories on the memory card. It
// also keeps the current and previous level paths and the level name that the level loader fills,
// and the list of destroyed level objects a load must rebuild from the level file.
//
// A save is a resource container of two resources: type 0 the header (format, data version, save
// number, level path, thumbnail), type 0x401 the world state.
#pragma once

#include <ctime>

#include "Engine/Core/SaveGameDevice.h"
#include "Engine/World/LevelInstances.h"
#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"

class DataResource;
class Frame;
class Model;
class Object;
class Texture;
struct VECTOR3D;

// Objects, bytes and template of one row of the save statistics.
struct ObjectUpdateCount {
    int iTemplateIndex;
    int iCount;
    int iBytes;
};

// The objects of a save or load by save index: links are written as positions in it.
class ObjectPointerTable {
public:
    static constexpr int kStep = 50;

    ObjectPointerTable() = default;
    virtual ~ObjectPointerTable() { DeleteAll(); }
    ObjectPointerTable(const ObjectPointerTable&) = delete;
    ObjectPointerTable& operator=(const ObjectPointerTable&) = delete;

    // -1 gives null; an index outside the table is reported and gives null.
    virtual Object* operator[](int index);
    Object* Get(int index) { return (*this)[index]; }
    void Set(int index, Object* object) { m_Objects[index] = object; }
    int Size() const { return m_Objects.Count(); }
    void AddMany(int n) { m_Objects.Grow(n); }
    void Shrink(int n) {
        while (m_Objects.Count() > n && n >= 0) m_Objects.RemoveLast();
    }
    void DeleteAll() { m_Objects.Clear(); }
    // The first index of the object; -1 for null or one not in the table.
    int Find(const Object* object) const;

private:
    DynamicArrayND<Object*, kStep> m_Objects;
};

// Save results.
enum : int {
    kSaveOk = 0,
    kSaveFailed = 1,
    kSaveNoTemplate = -13,  // a record names a template the level does not have
};

// Restore methods of an object.
enum : int {
    eRestoreFull = 0,
    eRestoreFromLevel = 1,
    eRestoreNotSaved = 2,
    eRestoreFromLevelMinimal = 3,
};

constexpr unsigned short kSaveHeaderResource = 0;
constexpr unsigned short kSaveWorldResource = 0x401;
constexpr unsigned int kSaveFormat = 1;
constexpr unsigned int kSaveFormatAlso = 4;
constexpr unsigned int kSaveDataVersion = 1;

// The data version of the stream being written or read.
extern unsigned int g_dwLoadSaveDataVersion;

class EngineLoadSave {
public:
    static constexpr int kPathSize = 256;
    static constexpr int kNameSize = 128;
    static constexpr int kTitleSize = 68;  // with its terminating zero
    static constexpr int kIconSysSize = 964;
    static constexpr int kListMax = 20;
    static constexpr int kClusterSize = 1024;
    static constexpr unsigned short kIconResourceType = 1025;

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

    // ---- Memory-card save directories ----
    // 0 when the directory exists afterwards with both icon files, or existed already; 1 on failure.
    virtual int SetMemCardDir(ESaveGameDevice port, const char* dir, unsigned short iconId, const char* title,
                              int lineBreak);
    virtual bool MakeDirectory(ESaveGameDevice port, const char* dir, unsigned short iconId,
                               const char* title, int lineBreak);
    virtual bool FormatSaveDevice(ESaveGameDevice port);
    // A card put in or taken out since the last call (a removal is told once).
    virtual bool HasCardChanged(int port);
    // A console memory card: its free clusters and whether it is formatted through the out-values.
    virtual bool IsSaveDeviceValid(ESaveGameDevice port, int* freeClusters, bool* formatted);
    virtual bool FindMemCardSaveFile(const char* path, ESaveGameDevice port);
    // With a match of the pattern: the pattern becomes the first match's name (the part after the
    // last '/'), the time its creation time, 1. Else the time zeroed and 0.
    virtual int ReadMemCardDir(int port, char* pattern, tm* time);
    // False when a file of the directory was not closed properly.
    virtual bool AreFilesValid(int port, const char* dir);
    virtual bool PadSaveDir(ESaveGameDevice port, const char* dir, int size, bool exact);
    virtual int GetMemCardFreeSpace(int port);
    virtual int GetMemCardDirSize(int port, const char* dir);
    // The result of its last delete; all = false keeps the directory and its icons.
    virtual int DeleteMemCardDir(int port, const char* dir, bool all);
    virtual bool CopyMemCardDir(ESaveGameDevice fromPort, const char* fromDir, ESaveGameDevice toPort,
                                const char* toDir, const char* pattern, unsigned short iconId,
                                const char* title);
    virtual bool DeleteMemCardFile(int port, const char* path);
    virtual bool DeletePadding(int port, const char* dir);
    virtual bool DeleteQlt(int port, const char* dir);
    virtual tm ReadMemCardFileCreationTime(int port, const char* path);

    // ---- Saving and loading a game ----
    // Stream (bound and in write mode), thumbnail (may be null), save number: 0, or 1 on failure.
    virtual int SaveGame(DataResource* stream, Texture* thumbnail, unsigned int number);
    // Rebuilds the world from a stream in read mode: 0, or 1 on failure.
    virtual int LoadGame(DataResource* stream);
    // Reads resource 0: the thumbnail (the caller owns one reference) and the save number when asked.
    virtual bool ReadSaveGameHeader(DataResource* stream, Texture** thumbnail, unsigned int* number);
    bool SaveGameWriteResources(DataResource* stream, Texture* thumbnail, unsigned int number);
    bool WriteSaveGameThumbnail(DataResource* stream, Texture* thumbnail);
    bool SaveObjects(DataResource* stream);
    bool LoadObjects(DataResource* stream, int count);
    // The path a save stores for a level path: drive letter removed, from "Levels"/"LEVELS" on.
    static void MakeStoredLevelPath(const char* current, char* out, int size);

    // ---- Objects of a save ----
    virtual int SaveSingleObject(DataResource* stream, Object* object, int index);
    virtual bool SaveUniqueModel(DataResource* stream, Model* model);
    // 0, -13 for a template the database lacks, or the first error (the object is then freed).
    virtual int LoadSingleObject(DataResource* stream, Object* object, int index, bool& restored);
    // The new unique model (one reference), or null when the record does not fit.
    virtual Model* LoadUniqueModel(DataResource* stream);
    virtual int GetIndexFromObjectPointer(const Object* object) { return m_ObjectTable.Find(object); }
    virtual Object* GetObjectPointerFromIndex(int index) { return m_ObjectTable[index]; }
    virtual int GetActualSaveGameRestoreMethod(Object* object, int* instanceId);
    virtual void SwapLevelObjects(Object* from, Object* to);
    // Destroyed level objects that a load must rebuild from the level file.
    virtual void AddObjectToRestorableDestroyedList(Object* object);
    void AddObjectToRestorableDestroyedList(int instanceId);
    virtual void ClearRestorableDestroyedList() { m_RestorableDestroyed.Clear(); }
    bool IsDestroyedObjectRestorable(int instanceId) const;
    int NumRestorableDestroyed() const { return m_RestorableDestroyed.Count(); }

    void BuildObjectPointerTable();
    int SaveMinimalSingleObject(DataResource* stream, Object* object, int record, int number);
    int LoadMinimalSingleObject(DataResource* stream, int number);
    bool SaveMinimalObjects(DataResource* stream);
    bool LoadMinimalObjects(DataResource* stream);

    ObjectPointerTable& GetObjectPointerTable() { return m_ObjectTable; }
    // Fills the table with these objects (a test's or a tool's own numbering).
    void SetObjectPointerTable(Object* const* objects, int count);

private:
    char m_szCurrentLevel[kPathSize];
    char m_szPreviousLevel[kPathSize];
    char m_szLevelName[kNameSize];
    ObjectPointerTable m_ObjectTable;
    DynamicArrayND<ObjectInst, 128> m_RestorableDestroyed;
};

// A place read from a save that may be used: every number finite (SaveRecords.h) and the
// position within the level's reach, its ground grown by its own size on every side (a camera or
// a shot may stand beyond the ground's edge; a level without ground sets no bound). Reports the
// refusal, naming what the record belongs to.
bool IsLoadedPlaceUsable(const VECTOR3D& position, const char* what);
bool IsLoadedFrameUsable(const Frame& frame, const char* what);

// What the game library does before a load lets the running level go: it gives back the links
// it keeps outside the level's objects (a link released once the link table is emptied names
// another object of the loaded level). None does nothing.
using LevelLinksRelease = void (*)();
void SetLevelLinksRelease(LevelLinksRelease release);

extern EngineLoadSave g_EngineLoadSave;
extern EngineLoadSave* g_pEngineLoadSave;

// The temporary arrays of one save or load.
extern DynamicArrayND<ObjectInst, 128> daUnsavedObjects;
extern DynamicArrayND<Object*, 128> daSavedObjects;
extern DynamicArrayND<ObjectUpdateCount, 128> daSavedObjectCount;
extern DynamicArrayND<ObjectUpdateCount, 128> daMinSavedObjectCount;
void CleanupTempArrays();
// A record of the object of `bytes` bytes, into the statistics of full or minimal records.
void AddSavedObjectCount(Object* object, int bytes, bool minimal);
void OutputSavedGameStatistics();
void OutputMinSavedGameStatistics();
