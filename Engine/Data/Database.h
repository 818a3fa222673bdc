// Database: a named collection of data units on the disc: a text descriptor ("<name>.db") that
// declares the database's identifier, and one data file per data type ("<name>" + extension).
#pragma once

#include <cstdint>

#include "Engine/Data/DatabaseDescriptor.h"
#include "Shared/DataTypes.h"

class RsrcFile;
class File;

class Database {
public:
    static constexpr int kNameSize = 256;
    static constexpr uint32_t kLoadedFlag = 0x80000000u;

    Database(DatabaseID id, const char* name);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    int Load();
    int OpenFile(EDataType type);  // the template type only: the container read on this CPU
    intptr_t GetFile(EDataType type) const { return IsValidDataType(type) ? m_aFiles[type] : 0; }
    RsrcFile* GetTemplateFile() const { return reinterpret_cast<RsrcFile*>(m_aFiles[eDataTypeTemplate]); }
    void CloseFile(EDataType type);
    void CloseAllFiles();
    void GetFilename(EDataType type, char* out) const;  // out holds kNameSize + 4 characters
    const char* ShortName() const;
    int AddReference() { return ++m_iReferenceCount; }
    int Release() { return --m_iReferenceCount; }
    void Remove() const;

    DatabaseID GetID() const { return static_cast<DatabaseID>(m_dwID); }
    void SetID(DatabaseID id) { m_dwID = id; }
    const char* GetName() const { return m_szName; }
    int GetReferenceCount() const { return m_iReferenceCount; }
    bool IsLoaded() const { return (m_dwFlags & kLoadedFlag) != 0; }

private:
    uint32_t m_dwID;
    char m_szName[kNameSize];
    int32_t m_iReferenceCount;
    uint32_t m_dwFlags;
    // The loader's handle for a type with a cache; the open container for the template type.
    intptr_t m_aFiles[kNumDataTypes];
};

// Reads one character of a descriptor.
File& operator>>(File& file, char& c);

// The template rows of a database are read, found and dropped by the template cache
// (Engine/World/TemplateDataBase.h), which the areas below it reach through this seam.
class DatabaseTemplates {
public:
    // 0, -4 when the database has no template file, else the read's failure.
    virtual int LoadDatabase(Database* database) = 0;
    virtual void RemoveDatabase(DatabaseID id) = 0;
    // The row of a template's id, -1 for none.
    virtual int GetIndexFromId(DataUnitID id) const = 0;

protected:
    ~DatabaseTemplates() = default;
};

// The template cache (g_Templatedb).
extern DatabaseTemplates* g_pDatabaseTemplates;
