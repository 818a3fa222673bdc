#include "Engine/Data/DatabaseManager.h"

#include <cstdio>
#include <cstring>

#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DatabaseDescriptor.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Include/FileIO_PSX2.h"

DataCache* DatabaseManager::m_aDataCaches[DatabaseManager::kNumDataTypes] = {};
DataCache* DatabaseManager::s_aRegisteredCaches[DatabaseManager::kNumDataTypes] = {};
DatabaseManager dbman;
DatabaseManager* g_pDBManager = &dbman;

namespace {

// The file-name part of a path without its extension.
void BaseName(const char* path, const char*& start, size_t& length) {
    if (!path) path = "";
    start = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') start = p + 1;
    const char* dot = std::strrchr(start, '.');
    length = dot ? static_cast<size_t>(dot - start) : std::strlen(start);
}

char LowerAZ(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameBaseName(const char* a, const char* b) {
    const char* sa;
    const char* sb;
    size_t la, lb;
    BaseName(a, sa, la);
    BaseName(b, sb, lb);
    if (la != lb) return false;
    for (size_t i = 0; i < la; ++i)
        if (LowerAZ(sa[i]) != LowerAZ(sb[i])) return false;
    return true;
}

}  // namespace

DatabaseManager::DatabaseManager() = default;

DatabaseManager::~DatabaseManager() { RemoveAll(); }

void DatabaseManager::RegisterDataCache(EDataType type, DataCache* cache) {
    if (type < 0 || type >= kNumDataTypes) return;
    if (!m_aDataCaches[type]) m_aDataCaches[type] = cache;
    if (!s_aRegisteredCaches[type]) s_aRegisteredCaches[type] = cache;
}

void DatabaseManager::UnregisterDataCache(EDataType type, DataCache* cache) {
    if (type < 0 || type >= kNumDataTypes) return;
    if (m_aDataCaches[type] == cache) m_aDataCaches[type] = nullptr;
    if (s_aRegisteredCaches[type] == cache) s_aRegisteredCaches[type] = nullptr;
}

void DatabaseManager::RestoreDataCaches() {
    for (int type = 0; type < kNumDataTypes; ++type) m_aDataCaches[type] = s_aRegisteredCaches[type];
}

DataCache* DatabaseManager::SetDataCache(EDataType type, DataCache* cache) {
    if (type < 0 || type >= kNumDataTypes) return nullptr;
    DataCache* previous = m_aDataCaches[type];
    m_aDataCaches[type] = cache;
    return previous;
}

Database* DatabaseManager::FindByFileName(const char* name, int* index) {
    for (int i = 0; i < m_Databases.Count(); ++i) {
        if (SameBaseName(m_Databases[i]->GetName(), name)) {
            if (index) *index = i;
            return m_Databases[i];
        }
    }
    return nullptr;
}

void DatabaseManager::GetDatabaseFileName(int index, EDataType type, char* out) {
    m_Databases[index]->GetFilename(type, out);
}

int DatabaseManager::GetNumPendingDataUnits() const {
    int pending = 0;
    for (DataCache* cache : m_aDataCaches)
        if (cache) pending += cache->NumPending();
    return pending;
}

Database* DatabaseManager::AddDatabaseFile(const char* name) {
    ServiceTrace::Record("DatabaseManager::AddDatabaseFile", name ? name : "");
    if (Database* found = FindByFileName(name, nullptr)) {
        found->AddReference();
        return found;
    }
    auto* database = new Database(0, name ? name : "");
    m_Databases.Add(database);
    return database;
}

int DatabaseManager::LoadDatabases() {
    ServiceTrace::Record("DatabaseManager::LoadDatabases");
    Output* out = g_Debug.GetOutput();
    for (int i = 0; i < m_Databases.Count(); ++i) {
        Database* database = m_Databases[i];
        if (database->IsLoaded()) continue;

        char descriptor[Database::kNameSize + 8];
        std::snprintf(descriptor, sizeof descriptor, "%s.db", database->GetName());
        File file;
        if (!file.Open(descriptor, FILETYPE_READ)) {
            out->Error("Cannot open database %s!", descriptor);
            return -4;
        }
        int id = 0;
        const int format = ReadDatabaseDescriptor(file, &id);
        if (format == -14) {
            out->Error("Unrecognized database format: %s!", descriptor);
            file.Close();
            return -14;
        }
        if (format != 0) {
            out->Error("Cannot find database ID! %s!", descriptor);
            file.Close();
            return -6;
        }
        database->SetID(static_cast<DatabaseID>(id));
        file.Close();

        if (g_pEngineInterface)
            g_pEngineInterface->UpdateLoadingProgress(eProgressDatabases,
                                                      float(i + 1) / float(m_Databases.Count()));
        int result = database->Load();
        if (result != 0) {
            // Out of the list, and freed with the files it opened so far.
            m_Databases.Remove(i);
            delete database;
            return result;
        }
    }
    return 0;
}

Database* DatabaseManager::FindById(DatabaseID id) {
    int index = FindIndexById(id);
    return index < 0 ? nullptr : m_Databases[index];
}

int DatabaseManager::FindIndexById(DatabaseID id) {
    for (int i = m_Databases.Count() - 1; i >= 0; --i)
        if (m_Databases[i]->GetID() == id) return i;
    return -1;
}

intptr_t DatabaseManager::GetFileHandle(EDataType type, DataUnitID id) {
    Database* database = FindById(DatabaseIDOf(id));
    return database ? database->GetFile(type) : 0;
}

void DatabaseManager::Remove(int index) {
    if (index < 0 || index >= m_Databases.Count()) return;
    Database* database = m_Databases[index];
    g_Debug.GetOutput()->Debug("- Removing Database '%s'", database->ShortName());
    database->Remove();
    database->CloseAllFiles();
    delete database;
    m_Databases.Remove(index);
}

void DatabaseManager::Remove(DatabaseID id) { Remove(FindIndexById(id)); }

void DatabaseManager::RemoveUnreferenced() {
    for (int i = m_Databases.Count() - 1; i >= 0; --i)
        if (m_Databases[i]->GetReferenceCount() == 0) Remove(i);
}

void DatabaseManager::RemoveAll() {
    ServiceTrace::Record("DatabaseManager::RemoveAll");
    for (Database* database : m_Databases) {
        database->CloseAllFiles();
        delete database;
    }
    m_Databases.Clear();
}

void DatabaseManager::ReleaseAllDatabases() {
    ServiceTrace::Record("DatabaseManager::ReleaseAllDatabases");
    for (Database* database : m_Databases) database->Release();
}
