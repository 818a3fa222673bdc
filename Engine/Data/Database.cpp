#include "Engine/Data/Database.h"

#include <cstring>

#include "Engine/Data/DataCache.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Debug/Debug.h"
#include "Include/FileIO_PSX2.h"
#include "Include/RsrcFile.h"

namespace {

// Types whose data files the resource server reads (model to waveform).
bool HasCache(int type) { return type >= eDataTypeModel && type <= eDataTypeWaveform; }

// Copies `name` without its extension (a dot after the last folder separator).
void StripExtension(const char* name, char* out, size_t size) {
    if (!name) name = "";
    size_t length = std::strlen(name);
    size_t cut = length;
    for (size_t i = length; i > 0; --i) {
        char c = name[i - 1];
        if (c == '/' || c == '\\') break;
        if (c == '.') {
            cut = i - 1;
            break;
        }
    }
    if (cut >= size) cut = size - 1;
    std::memcpy(out, name, cut);
    out[cut] = 0;
}

}  // namespace

Database::Database(DatabaseID id, const char* name)
    : m_dwID(id), m_szName{}, m_iReferenceCount(1), m_dwFlags(0), m_aFiles{} {
    StripExtension(name, m_szName, sizeof m_szName);
}

Database::~Database() { CloseAllFiles(); }

void Database::GetFilename(EDataType type, char* out) const {
    std::strcpy(out, m_szName);
    if (IsValidDataType(type)) std::strcat(out, g_DataTypeInfo[type].pszExtension);
}

const char* Database::ShortName() const {
    const char* slash = std::strrchr(m_szName, '/');
    if (slash) return slash + 1;
    const char* backslash = std::strrchr(m_szName, '\\');
    return backslash ? backslash + 1 : m_szName;
}

int Database::Load() {
    g_Debug.GetOutput()->Debug("+ Loading database '%s'...", ShortName());
    char name[kNameSize + 8];
    // A damaged file ends the level's load; the level's own message cannot name it.
    int result = g_pDatabaseTemplates->LoadDatabase(this);
    if (result != 0 && result != -4) {
        GetFilename(eDataTypeTemplate, name);
        g_Debug.GetOutput()->Error("Cannot read database file %s (%d)!", name, result);
        return result;
    }
    for (int type = 0; type < kNumDataTypes; ++type) {
        if (!HasCache(type)) continue;
        GetFilename(static_cast<EDataType>(type), name);
        int handle = 0;
        result = prsrcloader ? prsrcloader->OpenFile(name, handle, g_DataTypeInfo[type].dwVersion) : -3;
        if (result != 0 && result != -4) {
            g_Debug.GetOutput()->Error("Cannot read database file %s (%d)!", name, result);
            return result;
        }
        m_aFiles[type] = handle;
    }
    m_dwFlags |= kLoadedFlag;
    return 0;
}

int Database::OpenFile(EDataType type) {
    if (type != eDataTypeTemplate) return -4;
    if (m_aFiles[type]) return 0;
    char name[kNameSize + 8];
    GetFilename(type, name);
    auto* file = new RsrcFile(name);
    if (const int opened = file->Open(); opened != 0) {
        // No file is no template file; a file that does not open is a damaged one, named here
        // since the level's load fails later without it.
        if (opened != RSRC_ERR_CANNOT_OPEN)
            g_Debug.GetOutput()->Error("Cannot read database file %s (%d)!", name, opened);
        delete file;
        return -4;
    }
    file->SortDirectory();
    m_aFiles[type] = reinterpret_cast<intptr_t>(file);
    return 0;
}

void Database::CloseFile(EDataType type) {
    if (!IsValidDataType(type) || !m_aFiles[type]) return;
    if (HasCache(type)) {
        if (prsrcloader) prsrcloader->CloseFile(static_cast<int>(m_aFiles[type]));
    } else {
        auto* file = reinterpret_cast<RsrcFile*>(m_aFiles[type]);
        file->Close();
        delete file;
    }
    m_aFiles[type] = 0;
}

void Database::CloseAllFiles() {
    for (int type = 0; type < kNumDataTypes; ++type) CloseFile(static_cast<EDataType>(type));
}

void Database::Remove() const {
    DatabaseID id = GetID();
    // Identifier 0 owns no units (those are the unique ones), and to FlushAll it means every
    // database: a database whose descriptor was refused before its identifier was read would
    // free the units of every other one, those in use too.
    for (int type = 0; type < kNumDataTypes && id != 0; ++type)
        if (DataCache* cache = DatabaseManager::GetDataCache(static_cast<EDataType>(type)))
            cache->FlushAll(false, id);
    g_pDatabaseTemplates->RemoveDatabase(id);
}

// ---- Descriptor tokens ----------------------------------------------------------------------------

File& operator>>(File& file, char& c) {
    char value = 0;
    if (file.Read(&value, 1) != 1) value = 0;
    c = value;
    return file;
}
