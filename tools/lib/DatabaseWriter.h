// Writers of databases: the descriptor ("<base>.db") and the data files ("<base>" + the type's
// extension). Every data file is a resource container holding its version in resource (0x402, 0)
// and each unit's resources under (resource type, unit number) in section 0.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Shared/DataTypes.h"

namespace tools {

constexpr uint16_t kDataFileVersionType = 0x402;
constexpr uint16_t kStringResourceType = 0x400;
constexpr int kNumLanguages = 5;  // English, German, French, Italian, Spanish

// Bytes in the encoding of the engine's typed resource streams (little-endian; a string is a
// u16 length and its characters without terminator).
class ResourceBytes {
public:
    ResourceBytes& U32(uint32_t value);
    ResourceBytes& U16(uint16_t value);
    ResourceBytes& Text(const std::string& text);  // at most 65535 characters (else length_error)
    ResourceBytes& Raw(const void* data, size_t size);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// The resource of a string unit: the common unit header (name, two empty strings around 8 zero
// bytes), then the text in each language.
std::vector<uint8_t> StringUnitResource(const std::string& name,
                                        const std::array<std::string, kNumLanguages>& texts);

class DatabaseWriter {
public:
    // `base` is the host path without extension; `version` is written as the descriptor says it.
    DatabaseWriter(std::string base, DatabaseID id, std::string version = "1.1");

    // False, adding nothing, when the unit already has that resource (a unit given twice).
    bool AddString(uint16_t unit, const std::string& name,
                   const std::array<std::string, kNumLanguages>& texts);
    // Any resource of a unit in the data file of its type.
    bool AddResource(EDataType type, uint16_t unit, uint16_t resourceType, std::vector<uint8_t> bytes,
                     uint16_t section = 0);
    // Writes a data file of this type with another version than its type's (for tests).
    void SetFileVersion(EDataType type, uint32_t version);

    // Writes every data file that holds a unit, then the descriptor, each replacing its old file
    // whole. Nothing is written when a data file would hold more than the format can (65,535
    // resources, 4 GiB). False with a message naming the file and the reason.
    bool Write(std::string* error) const;
    bool Write() const { return Write(nullptr); }
    std::string DescriptorPath() const { return m_base + ".db"; }
    std::string DataFilePath(EDataType type) const { return m_base + g_DataTypeInfo[type].pszExtension; }

private:
    std::string m_base;
    DatabaseID m_id;
    std::string m_version;
    struct UnitResource {
        uint16_t unit, type, section;
        std::vector<uint8_t> bytes;
    };
    std::map<int, std::vector<UnitResource>> m_files;
    std::map<int, uint32_t> m_versions;
    std::set<std::array<int, 4>> m_keys;  // data type, unit, resource type, section
};

}  // namespace tools
