// OriginalObjectTable: the level's instance table. It reads the level file's object instances
// (resource 32), makes one world object per wanted instance, and then maps the level's instance ids
// to the live objects and back, for links between placed objects, scripted scenes and saves.
#pragma once

#include "Engine/World/LevelInstances.h"
#include "Engine/World/ObjectLink.h"
#include "Shared/Dynarray.h"

class DataResource;
class Object;
class RsrcFile;

class OriginalObjectTable {
public:
    static constexpr unsigned short kInstanceResourceType = 32;

    struct OriginalInstance {
        int iInstanceId = 0;
        ObjectLink object;
    };

    OriginalObjectTable() = default;
    virtual ~OriginalObjectTable() { Reset(); }
    OriginalObjectTable(const OriginalObjectTable&) = delete;
    OriginalObjectTable& operator=(const OriginalObjectTable&) = delete;

    // Empties the table between levels: every link released, the array freed, and the sorted mark
    // cleared, so that the next level's look-ups search its own order until it is sorted.
    void Reset();

    // Reads the level's instances and makes their objects. 0 (also when the file has no instance
    // resource), or -9 when a count, length or index of the resource does not fit what follows;
    // then every object made so far is freed and the table is empty.
    int ReadInstancesFromLevel(RsrcFile* file);

    // Appends n empty entries (none below 1); returns the old count.
    int Allocate(int n);
    int Size() const { return m_Instances.Count(); }
    int GetIdByIndex(int index) const { return m_Instances[index].iInstanceId; }
    void SetId(int index, int id) { m_Instances[index].iInstanceId = id; }
    void SetObject(int index, Object* object) { m_Instances[index].object.SetObject(object); }
    bool AreObjectsLoaded() const { return m_iObjectsLoaded != 0; }
    bool IsSorted() const { return m_iSorted != 0; }

    // Null for ids below 1, ids not in the table and instances whose object is gone.
    virtual Object* GetObjectByInstanceId(int id);
    // -1 for null or an object no entry names.
    int GetIdByObject(Object* object);
    // The first entry naming `from` names `to` instead (none when `to` is null).
    void SwapObjects(Object* from, Object* to);
    void SortInstances();
    static int InstanceIdCompare(const void* a, const void* b);

    // The saved form: the entry count, then each entry's instance id and the save index of its
    // object (-1 when the save does not hold it). Entries whose object is gone are dropped first,
    // unless the save loader rebuilds that instance as destroyed. 1, or 0 when a write failed.
    int Save(DataResource* res);
    // Reads the saved form into the empty table: an entry saved with -1 names the object of the
    // first unsaved instance with its id (none without one). Returns 1, or 0 when the count does
    // not fit what follows or a read fails (the table is then left empty).
    int Load(DataResource* res, DynamicArrayND<ObjectInst, 128> unsaved);

private:
    void RemoveEntry(int index);

    int m_iObjectsLoaded = 0;
    int m_iSorted = 0;
    DynamicArray<OriginalInstance, 128> m_Instances;
};

extern OriginalObjectTable levelobj;
extern OriginalObjectTable* g_pLevelObj;
