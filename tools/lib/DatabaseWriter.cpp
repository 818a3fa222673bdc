#include "DatabaseWriter.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "ConsoleSdk/ByteOrder.h"
#include "RsrcContainer.h"
#include "ToolSupport.h"

namespace tools {
ResourceBytes& ResourceBytes::U32(uint32_t value) {
    le::Append32(m_bytes, value);
    return *this;
}

ResourceBytes& ResourceBytes::U16(uint16_t value) {
    le::Append16(m_bytes, value);
    return *this;
}

ResourceBytes& ResourceBytes::Text(const std::string& text) {
    if (text.size() > 0xFFFF) throw std::length_error("a stream string holds at most 65535 characters");
    le::Append16(m_bytes, static_cast<uint16_t>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

ResourceBytes& ResourceBytes::Raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
    return *this;
}

std::vector<uint8_t> StringUnitResource(const std::string& name,
                                        const std::array<std::string, kNumLanguages>& texts) {
    ResourceBytes b;
    uint8_t reserved[8] = {};
    b.Text(name).Text("").Raw(reserved, sizeof reserved).Text("");
    for (const std::string& text : texts) b.Text(text);
    return b.Bytes();
}

DatabaseWriter::DatabaseWriter(std::string base, DatabaseID id, std::string version)
    : m_base(std::move(base)), m_id(id), m_version(std::move(version)) {}

bool DatabaseWriter::AddString(uint16_t unit, const std::string& name,
                               const std::array<std::string, kNumLanguages>& texts) {
    return AddResource(eDataTypeString, unit, kStringResourceType, StringUnitResource(name, texts));
}

bool DatabaseWriter::AddResource(EDataType type, uint16_t unit, uint16_t resourceType,
                                 std::vector<uint8_t> bytes, uint16_t section) {
    if (!IsValidDataType(type)) throw std::out_of_range("no such data type");
    // The engine finds a unit's resource by its key: a second one under the same key is dead.
    if (!m_keys.insert({type, unit, resourceType, section}).second) return false;
    m_files[type].push_back(UnitResource{unit, resourceType, section, std::move(bytes)});
    return true;
}

void DatabaseWriter::SetFileVersion(EDataType type, uint32_t version) { m_versions[type] = version; }

bool DatabaseWriter::Write(std::string* error) const {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& [type, resources] : m_files) {
        auto v = m_versions.find(type);
        uint32_t version = v != m_versions.end() ? v->second : g_DataTypeInfo[type].dwVersion;
        std::vector<RsrcInput> file;
        RsrcInput versionResource;
        versionResource.type = kDataFileVersionType;
        versionResource.data = ResourceBytes().U32(version).Bytes();
        file.push_back(versionResource);
        for (const UnitResource& r : resources) {
            RsrcInput in;
            in.type = r.type;
            in.id = r.unit;
            in.section = r.section;
            in.data = r.bytes;
            file.push_back(std::move(in));
        }
        const std::string path = DataFilePath(static_cast<EDataType>(type));
        Bytes bytes;
        std::string why;
        if (!BuildContainer(file, &bytes, &why)) {
            if (error)
                *error = path + ": " + why + " (" + std::to_string(resources.size()) +
                         " unit resources and the version); nothing written";
            return false;
        }
        files.emplace_back(path, std::move(bytes));
    }
    for (const auto& [path, bytes] : files)
        if (!WriteHostFileReplacing(path, bytes.data(), bytes.size(), error)) return false;
    // The descriptor last: it never names a database whose data files were not written.
    const std::string descriptor = "version " + m_version + "\nid " + std::to_string(m_id) + "\n";
    return WriteHostFileReplacing(DescriptorPath(), descriptor.data(), descriptor.size(), error);
}

}  // namespace tools
