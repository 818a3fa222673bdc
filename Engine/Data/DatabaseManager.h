// DatabaseManager: the databases a level names, and the data caches by type. Levels add their
// databases; those no level names any more are removed; new ones are loaded.
#pragma once

#include "Engine/Data/Database.h"
#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"

class DataCache;

class DatabaseManager {
public:
    static constexpr int kNumDataTypes = ::kNumDataTypes;
    // The cache of each type (group and template have none). Each cache enters itself here when it
    // is constructed, so that this layer does not depend on the subsystems that own the caches.
    static DataCache* m_aDataCaches[kNumDataTypes];

    DatabaseManager();
    virtual ~DatabaseManager();
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    virtual Database* FindByFileName(const char* name, int* index);
    virtual void GetDatabaseFileName(int index, EDataType type, char* out);
    virtual int GetNumPendingDataUnits() const;
    virtual Database* AddDatabaseFile(const char* name);
    virtual int LoadDatabases();

    static DataCache* GetDataCache(EDataType type) {
        return (type >= 0 && type < kNumDataTypes) ? m_aDataCaches[type] : nullptr;
    }
    // First cache of a type wins; tests replace it with SetDataCache (returns the previous one).
    static void RegisterDataCache(EDataType type, DataCache* cache);
    static void UnregisterDataCache(EDataType type, DataCache* cache);
    static DataCache* SetDataCache(EDataType type, DataCache* cache);
    // Puts back the caches that registered themselves in place of any a test set.
    static void RestoreDataCaches();

    Database* FindById(DatabaseID id);
    int FindIndexById(DatabaseID id);
    Database* operator()(DataUnitID id) { return FindById(DatabaseIDOf(id)); }
    Database* operator[](int index) { return m_Databases[index]; }
    int NumDatabases() const { return m_Databases.Count(); }
    intptr_t GetFileHandle(EDataType type, DataUnitID id);
    void Remove(int index);
    void Remove(DatabaseID id);
    void RemoveUnreferenced();
    void RemoveAll();
    void ReleaseAllDatabases();

private:
    static DataCache* s_aRegisteredCaches[kNumDataTypes];
    DynamicArray<Database*, 8> m_Databases;
};

extern DatabaseManager dbman;
extern DatabaseManager* g_pDBManager;
